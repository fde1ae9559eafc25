// The evaluation run over the demo back office of a million journal lines (a year: invoices,
// delivery notes, main and till journal, all groups), with a view that does what the evaluation
// window does at each refresh (status text, the browse's visible rows read from ZEMART), against:
//  (a) a plain sequential read of the same four tables' record bytes, in the same process, and
//      the engine's index walks alone, without and with the run's checks of each record against
//      its index entry (what the checks cost the run);
//  (b) a straightforward script doing the same sums through Perl's XBase (tests/evaluation/
//      zemart_expect.pl, which also reads the ZEMART it checks);
//  (c) one month of the same tables: time per line against the year's, and one day;
//  (d) resident memory of a fresh process that runs the year;
//  (e) a fresh process that opens the back office and runs one month: what a user waits for.
// Medians of repeated, alternated rounds; ratios are taken within this run.
// Usage: zemrun_bench [folder] [rounds]   (the back office is written there once)
//        zemrun_bench --year-once folder  (one run in this process; prints peak RSS in KiB)
//        zemrun_bench --month-once folder (opens and runs the month; prints its ms and lines)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/dbfiles.h"
#include "demo/backoffice.h"
#include "evaltable/artcreate.h"
#include "evaluation/indexwalk.h"
#include "evaluation/zemrun.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

#ifndef ZEMART_EXPECT_SCRIPT
#error "define ZEMART_EXPECT_SCRIPT"
#endif

namespace {

namespace fs = std::filesystem;
namespace tbl = plat::table;
using plat::Date;

const char* const kJournals[] = {"RECHDAT.DBF", "LIEFER.DBF", "HJOURN.DBF", "KJOURN.DBF"};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the evaluation window does when the run asks it to refresh: keep the status text and read
// the browse's visible rows (six columns, 20 rows) from ZEMART's current order.
class WindowLikeView : public vok::RunView {
  public:
    void phase(std::string_view) override {}
    void hint(std::string_view) override {}
    void status(std::string_view t) override { status_.assign(t); }
    void progressRange(long, long, long) override {}
    void progress(long p) override { position_ = p; }
    void refreshBrowse() override {
        ++refreshes;
        tbl::WorkArea& art = tbl::workspace().area(vok::kArtArea);
        const std::uint32_t keep = art.recno();
        art.goTop();
        for (int row = 0; row < 20 && !art.eof(); ++row) {
            for (const char* f : {"AGRUP", "ARTNR", "ARTBE", "ANZAL", "DATUM", "PREIS"}) {
                cells_ += plat::TRANSFORM(art.fieldGet(f)).size();
            }
            art.skip(1);
        }
        art.goTo(keep);
    }
    bool pollCancel() override { return true; }

    long refreshes = 0;

  private:
    std::string status_;
    long position_ = 0;
    std::size_t cells_ = 0;
};

void openBackOffice(const fs::path& dir) {
    tbl::DBCLOSEALL();
    const auto open = [&](int area, const char* alias, const char* table, const char* index) {
        tbl::DBSELECTAREA(area);
        if (!tbl::DBUSEAREA(dir / table, alias, tbl::OpenMode::Shared)) std::exit(1);
        tbl::DBSETINDEX(dir / index);
    };
    open(vok::kAreaC1, "C1", "RECHDAT.DBF", "RDDAT.NTX");
    open(vok::kAreaL1, "L1", "LIEFER.DBF", "LDAT.NTX");
    open(vok::kAreaHJ, "HJ", "HJOURN.DBF", "HJOURN.NTX");
    open(vok::kAreaF1, "F1", "KJOURN.DBF", "KDAT.NTX");
    open(vok::kAreaD1, "D1", "MLAGER.DBF", "MLAGER.NTX");
    vok::openEvaluationTable(dir.string() + "/", vok::ZemartOpener::Tables);
}

struct Timed {
    double seconds;
    long lines;
    long refreshes;
};

Timed runOnce(Date from, Date to) {
    vok::RunRequest r;
    r.from = from;
    r.to = to;
    r.article = std::string(13, ' ');
    r.group = std::string(13, ' ');
    r.mainJournal = true;
    WindowLikeView view;
    const auto t0 = std::chrono::steady_clock::now();
    const vok::RunResult result = vok::ZEMJOB(r, view);
    return {seconds(t0), result.count, view.refreshes};
}

// Every record byte of the four journals, read in large sequential chunks and touched once.
double sequentialRead(const fs::path& dir, std::uint64_t& sink) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<char> buf(1 << 20);
    for (const char* name : kJournals) {
        const int fd = ::open((dir / name).c_str(), O_RDONLY);
        if (fd < 0) std::exit(1);
        ssize_t got = 0;
        while ((got = ::read(fd, buf.data(), buf.size())) > 0) {
            std::uint64_t x = 0;
            for (ssize_t i = 0; i < got; i += 64) x += static_cast<unsigned char>(buf[i]);
            sink += x;
        }
        ::close(fd);
    }
    return seconds(t0);
}

// The table engine's share: the same four index walks from the same soft seeks, reading only each
// line's date; Checked adds the run's check of every record against its index entry (its key from
// its own fields, and no record twice): what the checks add to a run. A template, so that the
// walk without checks carries no test for them.
template <bool Checked>
double indexWalks(Date from, Date to, long& lines) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string toText = plat::DTOS(to);
    lines = 0;
    for (const auto& [area, field] : {std::pair{vok::kAreaC1, "DATUM"},
                                      {vok::kAreaL1, "DATUM"},
                                      {vok::kAreaHJ, "KDAT"},
                                      {vok::kAreaF1, "KDAT"}}) {
        tbl::WorkArea& a = tbl::workspace().area(area);
        a.setOrder(1);
        const auto& f = a.table().fields()[static_cast<std::size_t>(a.fieldPos(field) - 1)];
        a.seek(plat::Value(plat::DTOS(from)), true);
        std::optional<vok::IndexWalk> check;
        if constexpr (Checked) check.emplace(a);
        for (; !a.eof(); a.skip(1)) {
            if constexpr (Checked) {
                if (!check->check()) continue;
            }
            if (std::string_view(a.table().buffer() + f.offset, 8) > toText) break;
            ++lines;
        }
    }
    return seconds(t0);
}

long peakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

const Date kYearFrom = Date::fromYmd(2023, 6, 1);
const Date kYearTo = Date::fromYmd(2024, 5, 31);
const Date kMonthFrom = Date::fromYmd(2024, 3, 1);
const Date kMonthTo = Date::fromYmd(2024, 3, 31);
const Date kDay = Date::fromYmd(2024, 3, 15);

int yearOnce(const fs::path& dir) {
    openBackOffice(dir);
    const Timed t = runOnce(kYearFrom, kYearTo);
    tbl::DBCLOSEALL();
    std::printf("%ld %ld\n", peakRssKb(), t.lines);
    return 0;
}

int monthOnce(const fs::path& dir) {
    const auto t0 = std::chrono::steady_clock::now();
    openBackOffice(dir);
    const Timed t = runOnce(kMonthFrom, kMonthTo);
    tbl::DBCLOSEALL();
    std::printf("%.3f %ld\n", seconds(t0) * 1e3, t.lines);
    return 0;
}

// For a profiler: zemrun_bench --loop folder year|month|day|walk|checks times
int loop(const fs::path& dir, const std::string& what, int times) {
    openBackOffice(dir);
    const bool year = what == "year";
    double total = 0;
    long lines = 0;
    for (int i = 0; i < times; ++i) {
        total += year               ? runOnce(kYearFrom, kYearTo).seconds
                 : what == "month"  ? runOnce(kMonthFrom, kMonthTo).seconds
                 : what == "walk"   ? indexWalks<false>(kYearFrom, kYearTo, lines)
                 : what == "checks" ? indexWalks<true>(kYearFrom, kYearTo, lines)
                                    : runOnce(kDay, kDay).seconds;
    }
    std::printf("%s: %.1f ms a run\n", what.c_str(), total / times * 1e3);
    tbl::DBCLOSEALL();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--year-once") return yearOnce(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--month-once") return monthOnce(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--loop")
        return loop(argv[2], argv[3], std::atoi(argv[4]));
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "zemrun_bench";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!fs::exists(dir / "KJOURN.DBF") || !fs::exists(dir / "MLAGER.NTX")) {
        demo::Options o;
        o.lines = 1000000;
        o.seed = 7;
        o.untilYear = 2024;
        o.untilMonth = 5;
        o.months = 12;
        std::printf("writing the back office into %s ...\n", dir.c_str());
        demo::writeBackOffice(dir, o);
    }
    openBackOffice(dir);

    std::uint64_t sink = 0;
    std::vector<double> year, seq, month, walk, checked, day;
    long walked = 0, walkedChecked = 0;
    Timed y{}, m{}, d{};
    sequentialRead(dir, sink);  // warm the page cache
    runOnce(kYearFrom, kYearTo);
    for (int i = 0; i < rounds; ++i) {
        seq.push_back(sequentialRead(dir, sink));
        y = runOnce(kYearFrom, kYearTo);
        year.push_back(y.seconds);
        m = runOnce(kMonthFrom, kMonthTo);
        month.push_back(m.seconds);
        walk.push_back(indexWalks<false>(kYearFrom, kYearTo, walked));
        checked.push_back(indexWalks<true>(kYearFrom, kYearTo, walkedChecked));
        d = runOnce(kDay, kDay);
        day.push_back(d.seconds);
    }
    const double my = median(year), ms = median(seq), mm = median(month);
    std::printf(
        "(a) year, %ld lines, %ld window refreshes: run %.1f ms, sequential read of the "
        "record bytes %.1f ms, ratio %.2f (goal <= 3)\n",
        y.lines, y.refreshes, my * 1e3, ms * 1e3, my / ms);
    std::printf(
        "    of which the engine's index walks alone (%ld lines, dates only): %.1f ms, "
        "ratio %.2f\n",
        walked, median(walk) * 1e3, median(walk) / ms);
    const double mc = median(checked), mw = median(walk);
    std::printf(
        "    the same walks checking every record against its index entry (%ld lines): %.1f "
        "ms, ratio %.2f; the checks add %.1f ms, %.1f %% of the year's run (goal: a few %%)\n",
        walkedChecked, mc * 1e3, mc / ms, (mc - mw) * 1e3, (mc - mw) / my * 100);
    std::printf(
        "(c) month, %ld lines: %.1f ms; %.0f ns a line against the year's %.0f ns "
        "(ratio %.2f)\n",
        m.lines, mm * 1e3, mm / static_cast<double>(m.lines) * 1e9,
        my / static_cast<double>(y.lines) * 1e9,
        (mm / static_cast<double>(m.lines)) / (my / static_cast<double>(y.lines)));
    std::printf(
        "    one day, %ld lines: %.1f ms (what a run costs besides its lines: emptying and "
        "writing ZEMART, the store pass)\n",
        d.lines, median(day) * 1e3);

    // (d) a fresh process that runs the year once.
    tbl::DBCLOSEALL();
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (FILE* p = ::popen(("'" + self + "' --year-once '" + dir.string() + "'").c_str(), "r")) {
        long kb = 0, lines = 0;
        if (std::fscanf(p, "%ld %ld", &kb, &lines) == 2) {
            std::printf(
                "(d) peak resident memory of a year's run (%ld lines): %.1f MB (goal < "
                "40 MB)\n",
                lines, static_cast<double>(kb) / 1024);
        }
        ::pclose(p);
    }

    // (e) fresh processes that open the back office and run the month, each once.
    {
        std::vector<double> fresh;
        long lines = 0;
        for (int i = 0; i < rounds; ++i) {
            if (FILE* p =
                    ::popen(("'" + self + "' --month-once '" + dir.string() + "'").c_str(), "r")) {
                double msRun = 0;
                if (std::fscanf(p, "%lf %ld", &msRun, &lines) == 2) fresh.push_back(msRun / 1e3);
                ::pclose(p);
            }
        }
        if (!fresh.empty()) {
            std::printf(
                "(e) a fresh process opening the back office and running the month (%ld lines): "
                "%.1f ms, ratio %.2f to the sequential read\n",
                lines, median(fresh) * 1e3, median(fresh) / ms);
        }
    }

    // (b) the script, fewer rounds: it takes a while. ZEMART is left from the year's run.
    if (std::getenv("ZEMRUN_BENCH_NO_SCRIPT") == nullptr) {
        openBackOffice(dir);
        runOnce(kYearFrom, kYearTo);
        tbl::DBCLOSEALL();
        std::vector<double> script, run;
        const std::string cmd = "perl '" ZEMART_EXPECT_SCRIPT "' '" + dir.string() + "' " +
                                plat::DTOS(kYearFrom) + " " + plat::DTOS(kYearTo) +
                                " '' 1 0 MLAGER > /dev/null";
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (std::system(cmd.c_str()) != 0) std::printf("the script failed\n");
            script.push_back(seconds(t0));
            openBackOffice(dir);
            run.push_back(runOnce(kYearFrom, kYearTo).seconds);
            tbl::DBCLOSEALL();
        }
        std::printf(
            "(b) year through Perl XBase: %.1f s, the run %.1f ms: %.0fx faster (goal >= "
            "10x)\n",
            median(script), median(run) * 1e3, median(script) / median(run));
    }
    tbl::DBCLOSEALL();
    return sink == 42 ? 1 : 0;
}
