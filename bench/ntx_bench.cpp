// NTX index speed: building a date index over a million keys, random exact seeks, and a month's
// scan in index order. The index lives in the temp folder; it is built once per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/table/ntx.h"

namespace {

using plat::table::NtxFile;

constexpr std::uint32_t kKeys = 1000000;

// A journal of a million lines, about 80,000 a month, appended in date order with a little
// disorder (late postings), as the back office writes it.
std::string dateOf(std::uint32_t recno, std::mt19937& rng) {
    const std::uint32_t day = recno / 2700 + (rng() % 10 == 0 ? rng() % 5 : 0);  // ~370 days
    const int year = 2023 + static_cast<int>(day / 336);
    const int month = 1 + static_cast<int>(day % 336 / 28);
    const int dom = 1 + static_cast<int>(day % 28);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, dom);
    return buf;
}

std::filesystem::path indexPath() {
    return std::filesystem::temp_directory_path() /
           ("ntx_bench_" + std::to_string(::getpid()) + ".ntx");
}

std::unique_ptr<NtxFile> build(const std::filesystem::path& p) {
    std::mt19937 rng(1);
    std::uint32_t recno = 0;
    return NtxFile::create(p, {"DTOS(DATUM)", 'C', 8, 0, false},
                           [&](std::string& key, std::uint32_t& r) {
                               if (recno == kKeys) return false;
                               r = ++recno;
                               key = dateOf(r, rng);
                               return true;
                           });
}

struct Shared {
    std::filesystem::path path = indexPath();
    std::vector<std::array<char, 8>> keys;  // key of record r at r - 1
    Shared() {
        build(path).reset();
        std::mt19937 rng(1);
        for (std::uint32_t r = 1; r <= kKeys; ++r) {
            const std::string k = dateOf(r, rng);
            keys.emplace_back();
            std::copy(k.begin(), k.end(), keys.back().begin());
        }
    }
    ~Shared() { std::filesystem::remove(path); }
};

Shared& shared() {
    static Shared s;
    return s;
}

void BM_CreateDateIndex1M(benchmark::State& state) {
    const auto p = std::filesystem::temp_directory_path() /
                   ("ntx_bench_build_" + std::to_string(::getpid()) + ".ntx");
    for (auto _ : state) {
        auto f = build(p);
        benchmark::DoNotOptimize(f.get());
    }
    std::filesystem::remove(p);
}
BENCHMARK(BM_CreateDateIndex1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Shared re-reads the header on every seek (the back office may have changed the file);
// Exclusive trusts its cache.
void BM_RandomExactSeeks100k(benchmark::State& state) {
    Shared& s = shared();
    auto f = NtxFile::open(s.path,
                           state.range(0) == 0 ? NtxFile::Mode::Shared : NtxFile::Mode::Exclusive);
    state.SetLabel(state.range(0) == 0 ? "shared" : "exclusive");
    std::mt19937 rng(2);
    std::vector<std::uint32_t> picks(100000);
    for (auto& p : picks) p = static_cast<std::uint32_t>(rng() % kKeys);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint32_t p : picks) {
            f->seek(std::string_view(s.keys[p].data(), 8), false);
            sum += f->recno();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RandomExactSeeks100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory of the process in KiB.
double residentKb() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_ScanOneMonth(benchmark::State& state) {
    Shared& s = shared();
    const double before = residentKb();
    auto f = NtxFile::open(s.path, NtxFile::Mode::Shared);
    std::uint64_t entries = 0;
    for (auto _ : state) {
        std::uint64_t sum = 0, n = 0;
        f->seek("20230301", true);
        for (; !f->eof() && f->key() < std::string_view("20230401"); f->skip(1), ++n)
            sum += f->recno();
        entries = n;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["rss_growth_KiB"] = residentKb() - before;
}
BENCHMARK(BM_ScanOneMonth)->Unit(benchmark::kMillisecond);

void BM_ScanWholeIndex(benchmark::State& state) {
    Shared& s = shared();
    auto f = NtxFile::open(s.path, NtxFile::Mode::Shared);
    for (auto _ : state) {
        std::uint64_t n = 0;
        for (f->goTop(); !f->eof(); f->skip(1)) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ScanWholeIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
