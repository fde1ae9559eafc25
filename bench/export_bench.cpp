// The export file over ZEMART tables of 10,000 and 100,000 records. The baseline does the least
// any export must: read the table file and write, sync and rename as many bytes as the export
// file holds. Memory: the peak resident size during one export above the size before it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "evaltable/artcreate.h"
#include "export/exportfile.h"
#include "platform/table/table.h"

#ifdef VOK_BENCH_DIALOG
#include "export/artoutput.h"
#include "platform/gui/events.h"
#include "platform/memvar/memvar.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#endif

namespace {

namespace tbl = plat::table;

// A working folder with drive C:, and ZEMART of n records in C:\N<n>\.
struct Setup {
    // Temporary working folder; the destructor removes it with everything under it.
    std::filesystem::path root;
    Setup() {
        // mkdtemp fills in the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/vok-export-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        std::filesystem::create_directories(root / "drive");
        std::filesystem::create_directories(root / "out");
        std::filesystem::create_directories(root / "dosdevices");
        std::filesystem::create_directory_symlink(root / "drive", root / "dosdevices" / "c:");
        // The working folder becomes root, the folder that holds dosdevices.
        if (::chdir(root.c_str()) != 0) std::perror("chdir");
        // Both table sizes are built at the first call of setup(), before that benchmark's timed
        // loop starts.
        for (long n : {10000L, 100000L}) make(n);
    }
    // Closes every open table before the folder under it is removed; removal errors are ignored
    // through ec.
    ~Setup() {
        tbl::DBCLOSEALL();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // For example, folder(10000) gives "C:\N10000\", with the trailing backslash.
    static std::string folder(long n) { return "C:\\N" + std::to_string(n) + "\\"; }
    std::filesystem::path table(long n) const {
        return root / "drive" / ("N" + std::to_string(n)) / "ZEMART.DBF";
    }
    void make(long n) {
        std::filesystem::create_directories(root / "drive" / ("N" + std::to_string(n)));
        // Opens ZEMART in the new folder; the loop below then appends n records to it.
        vok::openEvaluationTable(folder(n), vok::ZemartOpener::Tables);
        const plat::Date from = plat::Date::fromYmd(2026, 5, 1);
        for (long i = 0; i < n; ++i) {
            tbl::DBAPPEND();
            char art[16];
            // Article number "40" plus 11 zero-padded digits, 13 characters in all: i = 3 gives 3
            // * 7919 = 23757 and "4000000023757". The modulo keeps the number within 11 digits.
            std::snprintf(art, sizeof art, "40%011ld", i * 7919 % 100000000000L);
            tbl::FIELDPUT("EMONAT", plat::Value(" 5"));
            tbl::FIELDPUT("ARTNR", plat::Value(art));
            tbl::FIELDPUT("AGRUP", plat::Value(std::to_string(1000 + i % 300)));
            tbl::FIELDPUT("LFNAME", plat::Value("Lieferant M\x81ller"));
            tbl::FIELDPUT("RFLNUM", plat::Value(std::to_string(i)));
            tbl::FIELDPUT("ARTBE", plat::Value("Artikel K\x84se " + std::to_string(i)));
            // The literal is split because a hex escape takes every hex digit after it, and 'e'
            // would otherwise become part of it.
            tbl::FIELDPUT("ARTTX", plat::Value("Lagertext Gr\x94\xe1"
                                               "e " +
                                               std::to_string(i)));
            tbl::FIELDPUT("BEST", plat::Value(static_cast<double>(i % 50)));
            tbl::FIELDPUT("ANZAL", plat::Value(static_cast<double>(i % 17 + 1)));
            tbl::FIELDPUT("PREIS", plat::Value(static_cast<double>(i % 1000) * 1.25));
            tbl::FIELDPUT("DATA", plat::Value(from));
            tbl::FIELDPUT("DATB", plat::Value(from.addDays(30)));
        }
        // Closes the table so that each benchmark opens it again itself.
        tbl::DBCLOSEALL();
    }
};

// A function-local static, so the tables are built once per process and removed at exit.
Setup& setup() {
    static Setup s;
    return s;
}

// Returns the kB number after the field name, or 0 if the field is missing. For "VmRSS:   12345
// kB", atol skips the spaces and stops at " kB", giving 12345.
long residentKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    }
    return 0;
}

// Resets the peak resident size, so VmHWM afterwards is the peak of what follows.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Export(benchmark::State& state) {
    Setup& s = setup();
    // n is 10000 or 100000, the two sizes Setup builds; any other argument would find no table.
    const long n = state.range(0);
    // The table is opened once, outside the timed loop; every iteration exports from it.
    vok::openEvaluationTable(Setup::folder(n), vok::ZemartOpener::Tables);
    const vok::ExportContext ctx{"Kunde", "1", "Filiale", "0815", "EUR", plat::today()};
    const std::string target = (s.root / "out" / "VOK2ZEM.TXT").string();
    long growth = 0;
    for (auto _ : state) {
        // RSS is read before the peak reset, so the difference below is the growth during this
        // export alone.
        const long before = residentKb("VmRSS:");
        resetPeak();
        const vok::ExportWrite done = vok::writeExportFile(target, ctx, "12:00:00", [](long) {});
        // Keeps the largest growth over all iterations.
        growth = std::max(growth, residentKb("VmHWM:") - before);
        // A run counts only if it writes exactly n records without an error.
        if (done.error != 0 || done.records != n) state.SkipWithError("export failed");
    }
    tbl::DBCLOSEALL();
    state.counters["records"] = static_cast<double>(n);
    state.counters["peak_growth_kB"] = static_cast<double>(growth);
}

// Read the table file, write as many bytes as the export holds, sync, rename.
void BM_RawBaseline(benchmark::State& state) {
    Setup& s = setup();
    const long n = state.range(0);
    const std::string table = s.table(n).string();
    const std::string tmp = (s.root / "out" / "raw.tmp").string();
    const std::string target = (s.root / "out" / "RAW.TXT").string();
    // The export's size is taken as 61 + 2 + 291 bytes a record; n = 10000 gives 2,910,063 bytes.
    const std::size_t bytes = 61 + 2 + static_cast<std::size_t>(n) * 291;
    std::vector<char> buf(64 * 1024, 'x');
    for (auto _ : state) {
        const int in = ::open(table.c_str(), O_RDONLY);
        // Reads to end of file or error and discards the data; the buffer is then written out as
        // it stands.
        while (::read(in, buf.data(), buf.size()) > 0) {
        }
        ::close(in);
        const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t chunk = std::min(buf.size(), bytes - done);
            // A short write ends the loop early.
            if (::write(out, buf.data(), chunk) != static_cast<ssize_t>(chunk)) break;
            done += chunk;
        }
        ::fsync(out);
        ::close(out);
        ::rename(tmp.c_str(), target.c_str());
    }
    state.counters["records"] = static_cast<double>(n);
}

#ifdef VOK_BENCH_DIALOG
// ARTOUTPUT as after a run: the dialog opens, writes with its progress bar and status line, and
// closes by itself.
void BM_ExportDialog(benchmark::State& state) {
    setup();
    // The lambda runs once per process: offscreen Qt unless QT_QPA_PLATFORM is already set, then
    // the GUI and memory variables.
    static bool gui = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        plat::initGui();
        vok::MEMVARS();
        return true;
    }();
    (void)gui;
    const long n = state.range(0);
    vok::settings::set(vok::settings::Text::ExportFolder, "C:\\");
    vok::openEvaluationTable(Setup::folder(n), vok::ZemartOpener::Tables);
    for (auto _ : state) vok::ARTOUTPUT(plat::APPDESKTOP(), nullptr, {"1", "Filiale", ""}, true);
    tbl::DBCLOSEALL();
    state.counters["records"] = static_cast<double>(n);
}
BENCHMARK(BM_ExportDialog)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// UseRealTime reports wall-clock time, which includes the file I/O and fsync waits that CPU time
// leaves out.
BENCHMARK(BM_RawBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
