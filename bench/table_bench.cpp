// Table engine speed over a journal of a million 150-byte lines (about 80,000 a month, date
// field KDAT, DTOS index), as the evaluation run reads the back office's journals:
//  (a) a month, and a year, read in index order from a soft seek, five fields a line (typed
//      reads, and values), against the physical limit: a plain read() of the whole table file in
//      the same run ("month_vs_raw", "year_vs_raw": medians of 7 interleaved runs); a sequential
//      read that decodes the same fields of the same lines is shown too, and the shares of the
//      index walk alone and of the walk with its records but only the date read;
//  (b) building the DTOS index;
//  (c) 100,000 random exact seeks, each with a record read, on the table opened shared and
//      opened exclusive;
//  (d) resident memory of a process that only opens the table and scans the year.
// Usage: table_bench [folder]   (the journal is built there once, default a temp folder)
//        table_bench --loop folder what times   (one path only, for a profiler; see loop())
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace {

using namespace plat;
using namespace plat::table;
namespace fs = std::filesystem;

constexpr std::uint32_t kLines = 1000000;
constexpr std::uint32_t kPerDay = 2700;  // ~80,000 a month

const std::vector<FieldSpec> kFields = {
    {"KDAT", 'D', 8, 0},    {"ARTNR", 'C', 13, 0}, {"ARTIKEL", 'C', 50, 0}, {"GRUPP", 'C', 13, 0},
    {"PREIS", 'N', 12, 2},  {"STEUER", 'N', 5, 2}, {"STINK", 'L', 1, 0},    {"ANZAL", 'N', 10, 2},
    {"BELNUM", 'N', 8, 0},  {"ZEIT", 'C', 5, 0},   {"KART", 'C', 1, 0},     {"EKPR", 'N', 10, 2},
    {"FILLER", 'C', 13, 0},
};
// The five fields a line of the run reads here: KDAT, ARTNR, PREIS, STEUER, ANZAL.
const int kRead[5] = {0, 1, 4, 5, 7};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

Date dayDate(std::uint32_t day) { return Date::fromYmd(2023, 1, 1).addDays(static_cast<int>(day)); }

// Writes the journal straight into the file: the header from the engine, then the lines in date
// order with a few late postings (up to four days back), as the back office appends them.
void buildJournal(const fs::path& file) {
    DbfFile::create(file, kFields);
    std::string header;
    {
        std::ifstream in(file, std::ios::binary);
        header.assign(std::istreambuf_iterator<char>(in), {});
    }
    header.pop_back();  // the end mark
    const std::uint32_t count = kLines;
    std::memcpy(header.data() + 4, &count, 4);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << header;
    std::mt19937 rng(1);
    std::string rec;
    for (std::uint32_t i = 0; i < kLines; ++i) {
        std::uint32_t day = i / kPerDay;
        if (rng() % 20 == 0 && day > 4) day -= rng() % 5;
        char buf[256];
        const double preis = (rng() % 100000) / 100.0;
        std::snprintf(buf, sizeof buf, " %s%-13u%-50s%-13s%12.2f%5.2f%c%10.2f%8u%-5s%c%10.2f%-13s",
                      DTOS(dayDate(day)).c_str(), 4000000u + static_cast<unsigned>(rng() % 90000),
                      "Artikeltext", "GR", preis, 19.0, rng() % 2 ? 'T' : 'F',
                      static_cast<double>(1 + rng() % 5), i, "12:00", 'K', preis / 1.19, "");
        out.write(buf, 150);
    }
    out.put(0x1A);
}

struct Sums {
    double a = 0;
    std::size_t lines = 0;
    std::size_t textBytes = 0;
};

void addLine(Sums& s, const Value v[5]) {
    s.a += v[2].number() * v[4].number() + v[3].number();
    s.textBytes += v[1].text().size() + static_cast<std::size_t>(v[0].date().day());
    ++s.lines;
}

// The run's way over typed reads: soft seek on DTOS(from), then index order while the record's
// DTOS(KDAT) <= DTOS(to), compared as bytes; numbers parsed in place, texts as views.
Sums typedScan(WorkArea& w, Date from, Date to) {
    Sums s;
    const int kdat = kRead[0] + 1, artnr = kRead[1] + 1, preis = kRead[2] + 1,
              steuer = kRead[3] + 1, anzal = kRead[4] + 1;
    const std::string end = DTOS(to);
    w.seek(Value(DTOS(from)), true);
    while (!w.eof()) {
        const std::string_view d = w.fieldDtos(kdat);
        if (d > end) break;
        s.a += w.fieldNumber(preis) * w.fieldNumber(anzal) + w.fieldNumber(steuer);
        s.textBytes +=
            w.fieldText(artnr).size() + static_cast<std::size_t>((d[6] - '0') * 10 + (d[7] - '0'));
        ++s.lines;
        w.skip(1);
    }
    return s;
}

// What typedScan costs before its field reads: the same walk and records, the date compared only.
std::size_t datesOnly(WorkArea& w, Date from, Date to) {
    const std::string end = DTOS(to);
    std::size_t lines = 0;
    for (w.seek(Value(DTOS(from)), true); !w.eof() && w.fieldDtos(1) <= end; w.skip(1)) ++lines;
    return lines;
}

// The physical limit: read() of the whole table file in 1 MiB pieces, nothing decoded.
double rawRead(const fs::path& file) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        total += static_cast<std::size_t>(n) + static_cast<unsigned char>(buf[0]) * 0;
    }
    ::close(fd);
    return total == 0 ? 0 : seconds(t0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The run's way with values: soft seek on DTOS(from), then index order while KDAT <= to.
Sums indexScan(WorkArea& w, Date from, Date to) {
    Sums s;
    w.seek(Value(DTOS(from)), true);
    while (!w.eof()) {
        Value v[5];
        v[0] = w.fieldGet(kRead[0] + 1);
        if (v[0].date() > to) break;
        for (int k = 1; k < 5; ++k) v[k] = w.fieldGet(kRead[k] + 1);
        addLine(s, v);
        w.skip(1);
    }
    return s;
}

// The plain sequential read: large reads over the records that hold the period, the same
// fields of the same lines decoded the same way.
Sums sequentialScan(const fs::path& file, const std::vector<FieldInfo>& fields, std::uint32_t hl,
                    std::uint32_t first, std::uint32_t last, Date from, Date to) {
    Sums s;
    const int fd = ::open(file.c_str(), O_RDONLY);
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buf(kChunk / 150 * 150);
    const std::uint64_t end = hl + static_cast<std::uint64_t>(last) * 150;
    std::uint64_t at = hl + static_cast<std::uint64_t>(first - 1) * 150;
    while (at < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - at));
        const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
        if (got <= 0) break;
        for (std::size_t r = 0; r + 150 <= static_cast<std::size_t>(got); r += 150) {
            Value v[5];
            v[0] = DbfFile::decode(fields[0], buf.data() + r);
            if (v[0].date() < from || v[0].date() > to) continue;
            for (int k = 1; k < 5; ++k)
                v[k] = DbfFile::decode(fields[static_cast<std::size_t>(kRead[k])], buf.data() + r);
            addLine(s, v);
        }
        at += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return s;
}

// The physical record range that holds every line of [from, to] (late postings lie a little
// after their day's block).
std::pair<std::uint32_t, std::uint32_t> physicalRange(Date from, Date to) {
    const std::uint32_t d0 = static_cast<std::uint32_t>(from.dayNumber() - dayDate(0).dayNumber());
    const std::uint32_t d1 = static_cast<std::uint32_t>(to.dayNumber() - dayDate(0).dayNumber());
    return {d0 * kPerDay + 1, std::min(kLines, (d1 + 5) * kPerDay)};
}

long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// (d): a fresh process that opens the table shared with its index and scans the year.
int scanOnly(const fs::path& dir) {
    Workspace& ws = workspace();
    ws.select(6);
    if (!ws.use(dir / "KJOURN.DBF", "F1", OpenMode::Shared)) return 1;
    ws.current().setIndex({dir / "KDAT.NTX"});
    const Sums s = indexScan(ws.current(), Date::fromYmd(2023, 2, 1), Date::fromYmd(2024, 1, 31));
    std::printf("%ld %zu\n", residentKb(), s.lines);
    return 0;
}

// The index file's share: walking the same entries without reading a record.
double indexWalk(const fs::path& ntxFile, Date from, Date to) {
    auto x = NtxFile::open(ntxFile, NtxFile::Mode::Shared);
    const std::string end = DTOS(to);
    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t sum = 0;
    for (x->seek(DTOS(from), true); !x->eof() && x->key().substr(0, 8) <= end; x->skip(1)) {
        sum += x->recno();
    }
    return sum == 0 ? 0 : seconds(t0);
}

void compare(WorkArea& w, const fs::path& file, const char* what, Date from, Date to) {
    const auto [first, last] = physicalRange(from, to);
    constexpr int kRounds = 7;  // interleaved; medians, the machine is shared
    std::vector<double> typed, values, seq, raw, walk, dates;
    Sums a, b, c;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        a = typedScan(w, from, to);
        typed.push_back(seconds(t0));
        t0 = std::chrono::steady_clock::now();
        c = indexScan(w, from, to);
        values.push_back(seconds(t0));
        t0 = std::chrono::steady_clock::now();
        b = sequentialScan(file, w.table().fields(), w.table().headerLength(), first, last, from,
                           to);
        seq.push_back(seconds(t0));
        raw.push_back(rawRead(file));
        walk.push_back(indexWalk(file.parent_path() / "KDAT.NTX", from, to));
        t0 = std::chrono::steady_clock::now();
        if (datesOnly(w, from, to) != a.lines) std::printf("(DATES ONLY DIFFER)\n");
        dates.push_back(seconds(t0));
    }
    const bool same = a.lines == b.lines && c.lines == b.lines &&
                      std::abs(a.a - b.a) < 1e-6 * std::abs(a.a) && a.textBytes == c.textBytes;
    std::printf(
        "(a) %-5s %7zu lines, medians of %d: typed reads in index order %7.1f ms, with values "
        "%7.1f ms, sequential decode %7.1f ms, raw read() of the file %7.1f ms, index walk alone "
        "%.1f ms, index order with records (dates only) %.1f ms%s\n",
        what, a.lines, kRounds, median(typed) * 1e3, median(values) * 1e3, median(seq) * 1e3,
        median(raw) * 1e3, median(walk) * 1e3, median(dates) * 1e3, same ? "" : "  (SUMS DIFFER)");
    std::printf("%s_vs_raw %.2f\n", what, median(typed) / median(raw));
    std::printf("%s_values_vs_raw %.2f\n", what, median(values) / median(raw));
}

// For a profiler: one path only, many times over. Needs the journal and its index in place.
int loop(const fs::path& dir, const std::string& what, int times) {
    Workspace& ws = workspace();
    ws.select(6);
    if (!ws.use(dir / "KJOURN.DBF", "F1", OpenMode::Shared)) return 1;
    WorkArea& w = ws.current();
    w.setIndex({dir / "KDAT.NTX"});
    const bool year = what.find("year") != std::string::npos;
    const Date from = year ? Date::fromYmd(2023, 2, 1) : Date::fromYmd(2023, 6, 1);
    const Date to = year ? Date::fromYmd(2024, 1, 31) : Date::fromYmd(2023, 6, 30);
    const auto [first, last] = physicalRange(from, to);
    std::size_t lines = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        if (what.rfind("index", 0) == 0) {
            lines += indexScan(w, from, to).lines;
        } else if (what.rfind("dates", 0) == 0) {
            lines += datesOnly(w, from, to);
        } else if (what.rfind("typed", 0) == 0) {
            lines += typedScan(w, from, to).lines;
        } else if (what.rfind("seq", 0) == 0) {
            lines += sequentialScan(dir / "KJOURN.DBF", w.table().fields(),
                                    w.table().headerLength(), first, last, from, to)
                         .lines;
        } else if (what.rfind("seek", 0) == 0) {
            for (std::uint32_t k = 0; k < 100000; ++k) {
                lines += w.seek(Value(DTOS(dayDate(k * 7919 % (kLines / kPerDay))))) ? 1 : 0;
                lines += w.fieldGet(2).text().size() > 0 ? 0 : 1;
            }
        } else {
            lines += indexWalk(dir / "KDAT.NTX", from, to) > 0 ? 1 : 0;
        }
    }
    std::printf("%s: %.2f ms a round (%zu)\n", what.c_str(), seconds(t0) * 1e3 / times, lines);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--scan-only") return scanOnly(argv[2]);
    // table_bench --loop FOLDER typed-month|index-month|seq-month|walk-month|dates-month|
    // index-year|...|seeks
    // TIMES
    if (argc == 5 && std::string(argv[1]) == "--loop")
        return loop(argv[2], argv[3], std::atoi(argv[4]));
    const bool temp = argc < 2;
    const fs::path dir =
        temp ? fs::temp_directory_path() / ("table_bench_" + std::to_string(::getpid()))
             : fs::path(argv[1]);
    fs::create_directories(dir);
    const fs::path file = dir / "KJOURN.DBF";
    if (!fs::exists(file)) {
        const auto t0 = std::chrono::steady_clock::now();
        buildJournal(file);
        std::printf("journal of %u lines written in %.2f s (%.0f MB)\n", kLines, seconds(t0),
                    static_cast<double>(fs::file_size(file)) / 1e6);
    }

    Workspace& ws = workspace();
    ws.select(6);
    if (!ws.use(file, "F1", OpenMode::Shared)) return 1;
    WorkArea& w = ws.current();

    // (b) index build, with the per-record callback the opening's progress bar hangs on.
    std::uint32_t calls = 0;
    const auto t0 = std::chrono::steady_clock::now();
    w.createIndex(dir / "KDAT.NTX", "DTOS(F1->KDAT)", [&](std::uint32_t) { ++calls; });
    std::printf("(b) DTOS index over %u records built in %.3f s (goal < 1.5 s)\n", calls,
                seconds(t0));

    compare(w, file, "month", Date::fromYmd(2023, 6, 1), Date::fromYmd(2023, 6, 30));
    compare(w, file, "year", Date::fromYmd(2023, 2, 1), Date::fromYmd(2024, 1, 31));

    // (c) random exact seeks, each reading its record: shared, as the program opens the back
    // office's tables (the index header is checked on every seek), and exclusive.
    std::mt19937 rng(3);
    std::vector<std::string> keys;
    for (int i = 0; i < 100000; ++i) keys.push_back(DTOS(dayDate(rng() % (kLines / kPerDay))));
    for (const OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        ws.closeAll();
        if (!ws.use(file, "F1", mode)) return 1;
        ws.current().setIndex({dir / "KDAT.NTX"});
        WorkArea& a = ws.current();
        double best = 1e9;
        std::size_t found = 0, bytes = 0;
        for (int round = 0; round < 3; ++round) {
            found = 0;
            const auto t1 = std::chrono::steady_clock::now();
            for (const auto& k : keys) {
                if (a.seek(Value(k))) {
                    ++found;
                    bytes += a.fieldGet(2).text().size();
                }
            }
            best = std::min(best, seconds(t1));
        }
        std::printf(
            "(c) 100,000 exact seeks with a record read, %-9s: %.3f s, %zu found (goal < "
            "0.3 s)\n",
            mode == OpenMode::Shared ? "shared" : "exclusive", best, found + bytes * 0);
    }
    ws.closeAll();

    // (d) memory of a process that does nothing but the year's scan.
    const std::string cmd =
        "'" + fs::canonical("/proc/self/exe").string() + "' --scan-only '" + dir.string() + "'";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        long kb = 0;
        std::size_t lines = 0;
        if (std::fscanf(p, "%ld %zu", &kb, &lines) == 2) {
            std::printf(
                "(d) resident memory of the year's scan (%zu lines): %.1f MB peak (goal < 16 MB)\n",
                lines, static_cast<double>(kb) / 1024);
        }
        ::pclose(p);
    }
    if (temp) fs::remove_all(dir);
    return 0;
}
