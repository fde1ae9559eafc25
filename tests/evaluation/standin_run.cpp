/*
 * Stands in for the evaluation run. ZEMJOB records every request in gRequests and passes it to
 * gRun, or reports a completed run when gRun is empty. The status and result texts are short,
 * fixed-form strings that tests can compare.
 */
#include "evaluation/standin_run.h"

#include <string>

#include "platform/value/runtime.h"

namespace evaltest {
std::function<vok::RunResult(const vok::RunRequest&, vok::RunView&)> gRun;
std::vector<vok::RunRequest> gRequests;
}  // namespace evaltest

namespace vok {
RunResult ZEMJOB(const RunRequest& request, RunView& view) {
    evaltest::gRequests.push_back(request);
    // The request is recorded before gRun runs, so it is kept even when gRun throws.
    return evaltest::gRun ? evaltest::gRun(request, view) : RunResult{RunOutcome::Completed};
}
std::string runStatusText(plat::Date, plat::Date, double, double, long count) {
    return "running " + std::to_string(count);
}
std::string dialogResultText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                             long records) {
    return "result " + plat::DTOC(from) + "-" + plat::DTOC(to) + " " +
           plat::LTRIM(plat::STR(nStueck, 12)) + " " + plat::LTRIM(plat::STR(nNetto, 12, 2)) + " " +
           std::to_string(records);
}
}  // namespace vok
