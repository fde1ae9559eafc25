// The stand-in for the evaluation run that the window tests link: it records each request and
// answers through gRun (nullptr: a completed run that writes nothing).
#pragma once

#include <functional>
#include <vector>

#include "evaluation/zemrun.h"

namespace evaltest {

extern std::function<vok::RunResult(const vok::RunRequest&, vok::RunView&)> gRun;
extern std::vector<vok::RunRequest> gRequests;

}  // namespace evaltest
