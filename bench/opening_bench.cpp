// The table opening over a back office of a million journal lines: with the back office's indexes
// (what every new evaluation pays) and with the local indexes rebuilt (Flag::LocalIndexes), where
// each opening reads the journals and the store in full.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/dbfiles.h"
#include "demo/backoffice.h"
#include "platform/gui/events.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "settings/memvars.h"
#include "settings/settings.h"

namespace {

// A working folder with drive C: and the back office in C:\VOKDATEN, made once per run.
struct Setup {
    std::filesystem::path root;
    Setup() {
        char tmpl[] = "/tmp/vok-opening-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        std::filesystem::create_directories(root / "drive" / "VOKDATEN");
        std::filesystem::create_directories(root / "dosdevices");
        std::filesystem::create_directory_symlink(root / "drive", root / "dosdevices" / "c:");
        demo::Options o;
        o.lines = 1000000;
        o.untilYear = 2024;
        o.untilMonth = 5;
        demo::writeBackOffice(root / "drive" / "VOKDATEN", o);
        if (::chdir(root.c_str()) != 0) std::perror("chdir");
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        plat::initGui();
        vok::MEMVARS();
    }
    ~Setup() {
        plat::table::DBCLOSEALL();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void open(benchmark::State& state, bool local) {
    setup();
    vok::settings::set(vok::settings::Flag::LocalIndexes, local);
    for (auto _ : state) {
        const bool ok = vok::DBFILES(true, "C:\\VOKDATEN", false);
        if (!ok) state.SkipWithError("the journals did not open");
        benchmark::DoNotOptimize(ok);
    }
    state.counters["lines"] = 1000000;
}

void BM_OpenWithBackOfficeIndexes(benchmark::State& state) { open(state, false); }
void BM_OpenRebuildingLocalIndexes(benchmark::State& state) { open(state, true); }

BENCHMARK(BM_OpenWithBackOfficeIndexes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRebuildingLocalIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setup();  // the million lines are written before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
