// A program that is killed in the middle of a run, as by kill -9 or a power cut: in the working
// folder of the test (drive C: mapped there) it opens the till journal and the invoice lines of
// argv[1] (a host folder) and ZEMART of C:\VOKDATEN\, runs the evaluation over the period
// argv[2]-argv[3] (YYYYMMDD) with the window brought up to date at every poll, prints "ready" at
// the second cancel poll and waits there until it is killed.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "evaltable/artcreate.h"
#include "evaltable/workareas.h"
#include "evaluation/zemrun.h"
#include "platform/table/table.h"

namespace {

namespace tbl = plat::table;

class StopAtSecondPoll : public vok::RunView {
  public:
    void phase(std::string_view) override {}
    void hint(std::string_view) override {}
    void status(std::string_view) override {}
    void progressRange(long, long, long) override {}
    void progress(long) override {}
    void refreshBrowse() override {}
    bool pollCancel() override {
        if (++polls_ == 2) {
            std::puts("ready");
            std::fflush(stdout);
            for (;;) ::pause();
        }
        return true;
    }

  private:
    int polls_ = 0;
};

void open(int area, const char* alias, const std::string& table, const std::string& index) {
    tbl::DBSELECTAREA(area);
    tbl::DBUSEAREA(table, alias, tbl::OpenMode::Shared);
    tbl::DBSETINDEX(index);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    try {
        const std::string dir = std::string(argv[1]) + "/";
        open(vok::kAreaF1, "F1", dir + "KJOURN.DBF", dir + "KDAT.NTX");
        open(vok::kAreaC1, "C1", dir + "RECHDAT.DBF", dir + "RDDAT.NTX");
        vok::openEvaluationTable("C:\\VOKDATEN\\", vok::ZemartOpener::Tables);
        vok::RunRequest r;
        r.from = plat::Date::fromDtos(argv[2]);
        r.to = plat::Date::fromDtos(argv[3]);
        r.refreshMs = 0;
        StopAtSecondPoll view;
        vok::ZEMJOB(r, view);
    } catch (const std::exception&) {
        return 1;
    }
    return 3;  // the run ended before its second poll
}
