// The DBF/DBT files: layout on disk, values in and out, damage, shared readers, pack and zap.
#include "platform/table/dbf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "platform/file/file.h"
#include "platform/table/dbf_testutil.h"
#include "platform/table/dbfcache.h"
#include "platform/table/dbt.h"
#include "platform/table/ntx.h"

namespace plat::table {
namespace {

using testing::raised;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::vector<FieldSpec> kJournal = {
    {"kdat", 'D', 8, 0},  {"ArtNr", 'C', 13, 0}, {"PREIS", 'N', 10, 2},
    {"STINK", 'L', 1, 0}, {"ANZAL", 'N', 10, 0}, {"NOTIZ", 'M', 10, 0},
};

std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
           static_cast<unsigned char>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

TEST(DbfFile, CreateWritesTheDbaseThreeLayout) {
    TempDir dir;
    DbfFile::create(dir / "J.DBF", kJournal);
    const std::string b = readFile(dir / "J.DBF");
    const std::size_t hl = 32 + 32 * kJournal.size() + 1;
    ASSERT_EQ(b.size(), hl + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x83);  // with memo
    const Date t = today();
    EXPECT_EQ(static_cast<unsigned char>(b[1]), t.year() - 1900);
    EXPECT_EQ(b[2], t.month());
    EXPECT_EQ(b[3], t.day());
    EXPECT_EQ(le32(b, 4), 0u);
    EXPECT_EQ(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8, hl);
    EXPECT_EQ(static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8,
              1 + 8 + 13 + 10 + 1 + 10 + 10);
    EXPECT_EQ(std::string(b.data() + 32, 11), std::string("KDAT\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(b[32 + 11], 'D');
    EXPECT_EQ(std::string(b.data() + 64, 5), "ARTNR");
    EXPECT_EQ(b[96 + 16], 10);  // PREIS width
    EXPECT_EQ(b[96 + 17], 2);   // and decimals
    EXPECT_EQ(b[hl - 1], 0x0D);
    EXPECT_EQ(b[hl], 0x1A);
    const std::string dbt = readFile(dir / "J.DBT");
    ASSERT_EQ(dbt.size(), 512u);
    EXPECT_EQ(le32(dbt, 0), 1u);

    DbfFile::create(dir / "plain.dbf", {{"A", 'C', 300, 0}});
    const std::string p = readFile(dir / "plain.dbf");
    EXPECT_EQ(p[0], 0x03);
    EXPECT_EQ(static_cast<unsigned char>(p[32 + 16]), 300 % 256);  // wide C: high byte in decimals
    EXPECT_EQ(p[32 + 17], 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.dbt"));
    auto t2 = DbfFile::open(dir / "plain.dbf", OpenMode::Exclusive);
    EXPECT_EQ(t2->fields()[0].width, 300);
}

// The cache against the file itself: scans, random reads and writes, past its capacity many
// times over, must always give what the file holds.
TEST(BlockCache, AlwaysGivesWhatTheFileHolds) {
    TempDir dir;
    std::mt19937 rng(9);
    std::string content(6 * 1024 * 1024 + 123, '\0');
    for (char& c : content) c = static_cast<char>(rng());
    writeFile(dir / "C.BIN", content);
    const int fd = ::open((dir / "C.BIN").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    BlockCache cache(fd, content.size());
    std::string buf;
    const auto check = [&](std::uint64_t at, std::size_t n, bool walk = false) {
        buf.assign(n, '?');
        const std::int64_t got = cache.read(at, buf.data(), n, walk);
        const std::size_t want = at >= content.size() ? 0 : std::min(n, content.size() - at);
        ASSERT_EQ(got, static_cast<std::int64_t>(want)) << at;
        if (want > 0) {
            ASSERT_EQ(buf.substr(0, want), content.substr(at, want)) << at;
        }
        // Without a copy: given whenever the range lies inside one block the file fills.
        const char* p = cache.view(at, n, walk);
        const bool inOneBlock = at % BlockCache::kBlock + n <= BlockCache::kBlock;
        ASSERT_EQ(p != nullptr, inOneBlock && want == n) << at;
        if (p != nullptr) {
            ASSERT_EQ(std::string(p, n), content.substr(at, n)) << at;
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (std::uint64_t at = 0; at < content.size() + 200; at += 150) check(at, 150);
        for (int i = 0; i < 20000; ++i) {
            const std::uint64_t at = rng() % (content.size() + 100);
            if (i % 5 == 0) {
                std::string bytes(1 + rng() % 300, static_cast<char>(rng()));
                if (at + bytes.size() > content.size()) continue;
                ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                          static_cast<ssize_t>(bytes.size()));
                cache.written(at, bytes.data(), bytes.size());
                content.replace(at, bytes.size(), bytes);
            } else {
                check(at, 1 + rng() % 9000);
            }
        }
        // Forward with jumps a little ahead, as an index walk over late postings does.
        for (std::uint64_t at = 0; at + 5000 < content.size(); at += 150) {
            check(at, 150, true);
            if (rng() % 20 == 0)
                check(at + 150 * (rng() % 10000) % (content.size() - at), 150, true);
        }
    }
    ::close(fd);
}

// A record across two blocks read at different times, rewritten by another program in between,
// comes back whole (all new), never half old, half new.
TEST(BlockCache, ARangeAcrossBlocksReadApartIsReadInOnePiece) {
    TempDir dir;
    const std::size_t edge = 32 * BlockCache::kBlock;  // where one read-ahead run ends
    writeFile(dir / "C.BIN", std::string(edge + 4 * BlockCache::kBlock, 'o'));
    const int fd = ::open((dir / "C.BIN").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    BlockCache cache(fd, edge + 4 * BlockCache::kBlock);
    ASSERT_NE(cache.view(edge - 100, 10, true), nullptr);  // the block before the edge is held
    ASSERT_EQ(::pwrite(fd, std::string(40, 'n').data(), 40, static_cast<off_t>(edge - 20)), 40);
    std::string buf(40, '?');
    ASSERT_EQ(cache.read(edge - 20, buf.data(), 40, true), 40);
    EXPECT_EQ(buf, std::string(40, 'n'));
    ::close(fd);
}

TEST(DbfFile, CreateRefusesBadStructures) {
    TempDir dir;
    const std::vector<std::vector<FieldSpec>> bad = {
        {},
        {{"NAMEISELEVEN", 'C', 5, 0}},
        {{"A B", 'C', 5, 0}},
        {{"1A", 'C', 5, 0}},
        {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}},
        {{"A", 'X', 5, 0}},
        {{"A", 'C', 0, 0}},
        {{"A", 'N', 21, 0}},
        {{"A", 'N', 5, 4}},
    };
    for (const auto& fields : bad) {
        const ErrorInfo e = raised([&] { DbfFile::create(dir / "B.DBF", fields); });
        EXPECT_EQ(e.genCode, gencode::kCreate) << (fields.empty() ? "" : fields[0].name);
        EXPECT_NE(e.filename.find("B.DBF"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "B.DBF"));
}

TEST(DbfFile, ValuesGoInAndComeBackAsTheFieldHoldsThem) {
    TempDir dir;
    DbfFile::create(dir / "V.DBF", {{"C5", 'C', 5, 0},
                                    {"N102", 'N', 10, 2},
                                    {"N50", 'N', 5, 0},
                                    {"N31", 'N', 3, 1},
                                    {"D", 'D', 8, 0},
                                    {"L", 'L', 1, 0}});
    auto t = DbfFile::open(dir / "V.DBF", OpenMode::Exclusive);
    t->append();
    struct Case {
        int field;
        Value in;
        std::string stored;
        Value out;
    };
    const std::vector<Case> cases = {
        {0, Value("ab"), "ab   ", Value("ab   ")},
        {0, Value("abcdefg"), "abcde", Value("abcde")},
        {0, Value(""), "     ", Value("     ")},
        {1, Value(0.945), "      0.95", Value(0.95)},  // the decimal value, not the binary one
        {1, Value(-0.945), "     -0.95", Value(-0.95)},
        {1, Value(1.005), "      1.01", Value(1.01)},
        {1, Value(99.995), "    100.00", Value(100.0)},
        {1, Value(-0.001), "      0.00", Value(0.0)},
        {1, Value(1234567.891), "1234567.89", Value(1234567.89)},
        {2, Value(2.5), "    3", Value(3.0)},
        {2, Value(-2.5), "   -3", Value(-3.0)},
        {2, Value(99999.4), "99999", Value(99999.0)},
        {3, Value(0.05), "0.1", Value(0.1)},
        {4, Value(Date::fromYmd(2024, 2, 29)), "20240229", Value(Date::fromYmd(2024, 2, 29))},
        {4, Value(Date()), "        ", Value(Date())},
        {5, Value(true), "T", Value(true)},
        {5, Value(false), "F", Value(false)},
    };
    for (const Case& c : cases) {
        t->put(c.field, c.in);
        EXPECT_EQ(std::string(t->raw(c.field)), c.stored) << c.stored;
        t->flush();
        t->load(1);
        EXPECT_EQ(t->get(c.field), c.out) << c.stored;
    }
    // Too wide, or of another type: refused, and the field keeps its value.
    struct Bad {
        int field;
        Value in;
    };
    for (const Bad& b : std::vector<Bad>{{1, Value(12345678.9)},
                                         {2, Value(-99999.0)},
                                         {2, Value(1e300)},
                                         {0, Value(1.0)},
                                         {1, Value("1")},
                                         {4, Value("20240101")},
                                         {5, Value()}}) {
        const std::string before(t->raw(b.field));
        EXPECT_EQ(raised([&] { t->put(b.field, b.in); }).genCode, gencode::kArgument);
        EXPECT_EQ(std::string(t->raw(b.field)), before);
    }
}

TEST(DbfFile, ReadsWhatOtherWritersLeaveInFields) {
    TempDir dir;
    DbfFile::create(dir / "R.DBF", {{"N", 'N', 6, 2}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0}});
    struct Case {
        std::string record;  // flag byte + fields
        double n;
        bool l;
        Date d;
    };
    const std::vector<Case> cases = {
        {"   1.50T20231231", 1.5, true, Date::fromYmd(2023, 12, 31)},
        {"       y        ", 0, true, Date()},
        {"  -3   t20230230", -3, true, Date()},  // no such day: the empty date
        {"*******?2023123 ", 0, false, Date()},
        {"   +.5 N00000000", 0.5, false, Date()},
        {" 12abc  ", 0, false, Date()},
    };
    for (const Case& c : cases) {
        std::string rec = c.record;
        rec.resize(16, ' ');
        const FieldInfo n{"N", 'N', 6, 2, 1}, l{"L", 'L', 1, 0, 7}, d{"D", 'D', 8, 0, 8};
        EXPECT_EQ(DbfFile::decode(n, rec.data()).number(), c.n) << c.record;
        EXPECT_EQ(DbfFile::decode(l, rec.data()).logical(), c.l) << c.record;
        EXPECT_EQ(DbfFile::decode(d, rec.data()).date(), c.d) << c.record;
    }
}

// Only blanks, a sign, digits and one point make a number; the rest reads 0, however a text
// parser would take it.
TEST(DbfFile, NumericFieldsReadOnlyPlainDecimals) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"  12.50", 12.5},
        {"12.5   ", 12.5},
        {"  -0.01", -0.01},
        {"   +3", 3},
        {"    .5", 0.5},
        {"   7. ", 7},
        {"-.25", -0.25},
        {"", 0},
        {"      ", 0},
        {"     -", 0},
        {"     .", 0},
        {"   nan", 0},
        {"   inf", 0},
        {"  -inf", 0},
        {"   1e5", 0},
        {" 1e308", 0},
        {"1.2.3", 0},
        {"- 5", 0},
        {"1 000", 0},
        {"1,5", 0},
        {"+-1", 0},
        {"******", 0},
        {"0x1A", 0},
        // Longer than the fast path's 19 digits, and values it must round exactly.
        {"12345678901234567890", 12345678901234567890.0},
        {".1234567890123456789", 0.1234567890123456789},
        {"9007199254740993", 9007199254740993.0},
        {"0.1", 0.1},
        {"1234567.89", 1234567.89},
        {"-999999999.99", -999999999.99},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(numericField(text), expected) << '"' << text << '"';
    }
    EXPECT_FALSE(std::signbit(numericField("  -0.00")));
}

// The same rule, telling damage apart: a field of blanks is 0, every text that is not a number
// (the overflow mark, a blank or comma inside, a sign or point alone) is no number at all.
TEST(DbfFile, NumericTextTellsDamageFromBlank) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"", 0},
        {"          ", 0},
        {"     12.50", 12.5},
        {"12.5      ", 12.5},
        {"  -0.00   ", 0},
        {"        +3", 3},
        {"     1234567890123456789", 1234567890123456789.0},
        {"**********", std::nullopt},
        {"  1 0.00  ", std::nullopt},
        {"     12,50", std::nullopt},
        {"         -", std::nullopt},
        {"         .", std::nullopt},
        {"        -.", std::nullopt},
        {"       nan", std::nullopt},
        {"       1e5", std::nullopt},
        {"     - 5.0", std::nullopt},
        {"  12.5.0  ", std::nullopt},
        {std::string("  12\0", 5), std::nullopt},
        {std::string(10, '\0'), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(numericText(text.data(), text.size()), expected) << '"' << text << '"';
        EXPECT_EQ(numericField(text), expected.value_or(0)) << '"' << text << '"';
    }
}

// The plain digit-by-digit reading with from_chars for long texts: what numericField() must give
// bit for bit, whichever way it takes.
double referenceNumericField(const char* p, std::size_t n) {
    const char* end = p + n;
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* digitsFrom = p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (digits < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return 0;
        }
    }
    if (digits == 0 || (mantissa == 0 && digits < 19)) return 0;
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double v = 0;
    if (digits < 19 && mantissa <= (1ull << 53)) {
        v = static_cast<double>(mantissa) / kPow10[decimals];
    } else {
        std::from_chars(digitsFrom, end, v);
    }
    return negative ? -v : v;
}

// Field texts as tables hold them (right-aligned numbers of every width and decimals, signs,
// leading zeros, long mantissas) and damaged ones (blanks inside or after, stray characters,
// two points): the same double, sign of zero included, as the reference reading.
TEST(DbfFile, NumericFieldsReadBitForBitAsTheReference) {
    std::mt19937_64 rng(15);
    const char kStray[] = " .-+0123456789e*,xN\x1A\xB5";
    for (int width = 1; width <= 20; ++width) {
        for (int dec = 0; dec <= std::max(0, width - 2); ++dec) {
            for (int i = 0; i < 4000; ++i) {
                std::string t;
                const int form = static_cast<int>(rng() % 8);
                if (form <= 3) {
                    // A stored number: integer and fraction digits, right-aligned.
                    const int intDigits = static_cast<int>(rng() % 17);
                    std::string num;
                    if (rng() % 4 == 0) num += rng() % 2 ? '-' : '+';
                    for (int k = 0; k < intDigits; ++k) num += static_cast<char>('0' + rng() % 10);
                    if (dec > 0 && rng() % 8 != 0) {
                        num += '.';
                        for (int k = 0; k < dec; ++k) num += static_cast<char>('0' + rng() % 10);
                    }
                    if (form == 3 && !num.empty()) num += std::string(rng() % 3, ' ');
                    t = num.size() >= static_cast<std::size_t>(width)
                            ? num.substr(0, static_cast<std::size_t>(width))
                            : std::string(static_cast<std::size_t>(width) - num.size(), ' ') + num;
                } else if (form == 4) {
                    // A double as the back office writes it.
                    const double v = std::ldexp(static_cast<double>(rng() % 100000000) - 5e7,
                                                static_cast<int>(rng() % 40) - 20);
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
                    t = buf;
                    if (t.size() > static_cast<std::size_t>(width)) t.assign(width, '*');
                } else {
                    // Any mix of the characters a number is made of, and some that are not.
                    for (int k = 0; k < width; ++k) t += kStray[rng() % (sizeof kStray - 1)];
                    if (form == 5) t[0] = ' ';
                }
                if (rng() % 50 == 0) t[rng() % t.size()] = static_cast<char>(rng() % 256);
                const double want = referenceNumericField(t.data(), t.size());
                const double got = numericField(t.data(), t.size());
                ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                    << '"' << t << "\" width " << width << " decimals " << dec;
            }
        }
    }
}

// A valid two-field header; tests break one thing at a time.
std::string header(std::uint32_t count, std::uint16_t recordLength = 1 + 4 + 3) {
    std::string h(32 + 64 + 1, '\0');
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 1;
    h[3] = 2;
    std::memcpy(h.data() + 4, &count, 4);
    const std::uint16_t hl = static_cast<std::uint16_t>(h.size());
    std::memcpy(h.data() + 8, &hl, 2);
    std::memcpy(h.data() + 10, &recordLength, 2);
    std::memcpy(h.data() + 32, "NAME", 4);
    h[32 + 11] = 'C';
    h[32 + 16] = 4;
    std::memcpy(h.data() + 64, "NUM", 3);
    h[64 + 11] = 'N';
    h[64 + 16] = 3;
    h[96] = 0x0D;
    return h;
}

TEST(DbfFile, DamagedHeadersAreReportedWithTheFileName) {
    TempDir dir;
    const std::string records = " abcd  1 efgh  2\x1A";
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", ""});
    cases.push_back({"header cut", header(2).substr(0, 20)});
    cases.push_back({"descriptors cut", header(2).substr(0, 70)});
    {
        std::string h = header(2);
        h[0] = 0x30;  // Visual FoxPro
        cases.push_back({"version", h + records});
    }
    {
        std::string h = header(2);
        h[8] = static_cast<char>(h.size() + 5);  // length not 32 per field + 33
        cases.push_back({"header length", h + records});
    }
    {
        std::string h = header(2);
        h[8] = static_cast<char>(h.size() + 32);  // one field more than described
        h += std::string(32, '\0');
        cases.push_back({"field count", h + records});
    }
    {
        std::string h = header(2);
        h[96] = ' ';  // terminator missing
        cases.push_back({"terminator", h + records});
    }
    cases.push_back({"record length", header(2, 9) + records});
    {
        std::string h = header(2);
        h[32 + 11] = 'X';
        cases.push_back({"field type", h + records});
    }
    {
        std::string h = header(2);
        h[64 + 16] = 0;  // N of width 0
        h[10] = 5;
        cases.push_back({"field width", h + records});
    }
    {
        std::string h = header(2);
        h[64 + 17] = 3;  // 3 decimals in N(3)
        cases.push_back({"decimals", h + records});
    }
    {
        std::string h = header(2);
        h[32] = '\0';  // no name
        cases.push_back({"field name", h + records});
    }
    for (const Case& c : cases) {
        writeFile(dir / "BAD.DBF", c.bytes);
        for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
            const ErrorInfo e = raised([&] { DbfFile::open(dir / "BAD.DBF", mode); });
            EXPECT_EQ(e.genCode, gencode::kCorrupt) << c.what;
            EXPECT_EQ(e.subsystem, "DBFNTX");
            EXPECT_EQ(e.filename, (dir / "BAD.DBF").string()) << c.what;
            EXPECT_FALSE(e.description.empty());
        }
    }
    // The filler byte some writers put after the terminator is no damage.
    std::string h = header(2);
    h[8] = static_cast<char>(h.size() + 1);
    writeFile(dir / "OK.DBF", h + '\0' + records);
    auto t = DbfFile::open(dir / "OK.DBF", OpenMode::Shared);
    ASSERT_EQ(t->recordCount(), 2u);
    t->load(2);
    EXPECT_EQ(t->get(0), Value("efgh"));
}

TEST(DbfFile, ACountBeyondTheFileReadsOnlyWhatIsThere) {
    TempDir dir;
    // Five records claimed, two and a half present.
    writeFile(dir / "T.DBF", header(5) + " abcd  1 efgh  2 ij");
    auto shared = DbfFile::open(dir / "T.DBF", OpenMode::Shared);
    EXPECT_EQ(shared->recordCount(), 2u);
    EXPECT_TRUE(shared->load(2));
    EXPECT_FALSE(shared->load(3));
    EXPECT_EQ(shared->get(0), Value("    "));
    shared.reset();

    // Exclusive: nobody is appending, so it is damage; Ignore reads what is there.
    EXPECT_EQ(raised([&] { DbfFile::open(dir / "T.DBF", OpenMode::Exclusive); }).genCode,
              gencode::kCorrupt);
    ScopedErrorHandler ignore([](const ErrorInfo&) { return ErrorAction::Ignore; });
    auto t = DbfFile::open(dir / "T.DBF", OpenMode::Exclusive);
    EXPECT_EQ(t->recordCount(), 2u);
    // An append goes after the last whole record and repairs the count.
    EXPECT_EQ(t->append(), 3u);
    t->commit();
    const std::string b = readFile(dir / "T.DBF");
    EXPECT_EQ(le32(b, 4), 3u);
    EXPECT_EQ(b.size(), 97u + 3 * 8 + 1);
    EXPECT_EQ(b.back(), 0x1A);
}

TEST(DbfFile, SharedReaderSeesAppendsAndChangedRecords) {
    TempDir dir;
    DbfFile::create(dir / "S.DBF", {{"A", 'C', 4, 0}});
    auto writer = DbfFile::open(dir / "S.DBF", OpenMode::Shared);
    auto reader = DbfFile::open(dir / "S.DBF", OpenMode::Shared);
    writer->append();
    writer->put(0, Value("one"));
    writer->flush();
    EXPECT_EQ(reader->recordCount(), 1u);
    ASSERT_TRUE(reader->load(1));
    EXPECT_EQ(reader->get(0), Value("one "));

    // Record 1 rewritten and a record appended: the header changed, so the cached block goes.
    writer->load(1);
    writer->put(0, Value("ONE"));
    writer->append();
    writer->put(0, Value("two"));
    writer->flush();
    // Loading past the known count re-reads the header.
    ASSERT_TRUE(reader->load(2));
    EXPECT_EQ(reader->get(0), Value("two "));
    reader->load(1);
    EXPECT_EQ(reader->get(0), Value("ONE "));
}

// Another program that moves the end mark and raises the count before it writes the record: a
// reader in between finds the record's bytes not there yet, and must read them once they are,
// though the header does not change again.
TEST(DbfFile, AnAppendReadHalfWayIsReadAgainOnceWritten) {
    TempDir dir;
    writeFile(dir / "T.DBF", header(2) + " abcd  1 efgh  2\x1A");
    auto reader = DbfFile::open(dir / "T.DBF", OpenMode::Shared);
    ASSERT_TRUE(reader->load(2));

    const int fd = ::open((dir / "T.DBF").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::uint64_t third = 97 + 2 * 8;
    const std::uint32_t three = 3;
    ASSERT_EQ(::pwrite(fd, "\x1A", 1, static_cast<off_t>(third + 8)), 1);
    ASSERT_EQ(::pwrite(fd, &three, 4, 4), 4);
    // The record is a hole behind the old end mark; it reads as what is there.
    ASSERT_TRUE(reader->load(3));
    EXPECT_EQ(reader->raw(0), std::string_view("\0\0\0\0", 4));

    ASSERT_EQ(::pwrite(fd, " ijkl  3", 8, static_cast<off_t>(third)), 8);
    ::close(fd);
    for (const std::uint32_t recno : {3u, 1u, 3u}) {
        ASSERT_TRUE(reader->load(recno));
        EXPECT_EQ(reader->raw(0), recno == 3 ? "ijkl" : "abcd") << recno;
    }
    EXPECT_FALSE(reader->deleted());
}

TEST(DbfFile, HeaderDateAndEndMarkFollowWrites) {
    TempDir dir;
    DbfFile::create(dir / "H.DBF", {{"A", 'C', 2, 0}});
    std::string b = readFile(dir / "H.DBF");
    b[1] = 80;  // 1980-01-01
    b[2] = 1;
    b[3] = 1;
    writeFile(dir / "H.DBF", b);
    {
        auto t = DbfFile::open(dir / "H.DBF", OpenMode::Exclusive);
        for (const char* v : {"a", "b", "c"}) {
            t->append();
            t->put(0, Value(v));
        }
    }
    b = readFile(dir / "H.DBF");
    const Date d = today();
    EXPECT_EQ(static_cast<unsigned char>(b[1]), d.year() - 1900);
    EXPECT_EQ(b[2], d.month());
    EXPECT_EQ(b[3], d.day());
    EXPECT_EQ(le32(b, 4), 3u);
    EXPECT_EQ(b.substr(65), " a  b  c \x1A");
}

TEST(DbfFile, PackAndZapNeedExclusiveUse) {
    TempDir dir;
    DbfFile::create(dir / "P.DBF", {{"A", 'C', 1, 0}, {"M", 'M', 10, 0}});
    {
        auto t = DbfFile::open(dir / "P.DBF", OpenMode::Exclusive);
        for (const char* v : {"a", "b", "c", "d", "e"}) {
            t->append();
            t->put(0, Value(v));
            t->put(1, Value(std::string("memo ") + v));
        }
        for (std::uint32_t r : {1u, 3u, 4u}) {
            t->load(r);
            t->setDeleted(true);
        }
        t->pack();
        ASSERT_EQ(t->recordCount(), 2u);
        t->load(1);
        EXPECT_EQ(t->get(0), Value("b"));
        EXPECT_EQ(t->get(1), Value("memo b"));
        t->load(2);
        EXPECT_EQ(t->get(0), Value("e"));
        EXPECT_EQ(t->get(1), Value("memo e"));
    }
    std::string b = readFile(dir / "P.DBF");
    const std::size_t hl = 32 + 64 + 1;
    EXPECT_EQ(b.size(), hl + 2 * 12 + 1);
    EXPECT_EQ(b.back(), 0x1A);

    auto shared = DbfFile::open(dir / "P.DBF", OpenMode::Shared);
    EXPECT_EQ(raised([&] { shared->pack(); }).genCode, gencode::kLock);
    EXPECT_EQ(raised([&] { shared->zap(); }).genCode, gencode::kLock);
    shared.reset();

    auto t = DbfFile::open(dir / "P.DBF", OpenMode::Exclusive);
    t->zap();
    EXPECT_EQ(t->recordCount(), 0u);
    t.reset();
    b = readFile(dir / "P.DBF");
    EXPECT_EQ(b.size(), hl + 1);
    EXPECT_EQ(le32(b, 4), 0u);
    EXPECT_EQ(readFile(dir / "P.DBT").size(), 512u);
}

// A rewrite puts a new file whole in place of the old one: the records it was handed, the memos
// where they were, no temporary file left, and the exclusive hold on the new file.
TEST(DbfFile, RewriteReplacesTheFileWholeAndKeepsTheHold) {
    TempDir dir;
    DbfFile::create(dir / "R.DBF", {{"A", 'C', 1, 0}, {"M", 'M', 10, 0}});
    auto t = DbfFile::open(dir / "R.DBF", OpenMode::Exclusive);
    for (const char* v : {"a", "b", "c"}) {
        t->append();
        t->put(0, Value(v));
        t->put(1, Value(std::string("memo ") + v));
    }
    t->flush();
    std::vector<std::string> records;
    for (std::uint32_t r : {3u, 1u}) {
        t->load(r);
        records.emplace_back(t->buffer(), t->recordLength());
    }
    records.insert(records.begin() + 1, std::string(t->recordLength(), ' '));
    std::size_t next = 0;
    t->rewrite([&](std::string& rec) {
        if (next == records.size()) return false;
        rec = records[next++];
        return true;
    });
    EXPECT_EQ(t->recordCount(), 3u);
    bool held = false;
    EXPECT_EQ(DbfFile::open(dir / "R.DBF", OpenMode::Shared, &held), nullptr);
    EXPECT_TRUE(held);
    t->load(2);
    t->put(0, Value("x"));
    t.reset();

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"R.DBF", "R.DBT"}));
    const std::string b = readFile(dir / "R.DBF");
    EXPECT_EQ(le32(b, 4), 3u);
    EXPECT_EQ(b.size(), 32 + 64 + 1 + 3 * 12 + 1u);
    EXPECT_EQ(b.back(), 0x1A);
    auto again = DbfFile::open(dir / "R.DBF", OpenMode::Shared);
    const std::pair<const char*, const char*> expected[] = {
        {"c", "memo c"}, {"x", ""}, {"a", "memo a"}};
    for (std::uint32_t r = 1; r <= 3; ++r) {
        again->load(r);
        EXPECT_EQ(again->get(0), Value(expected[r - 1].first)) << r;
        EXPECT_EQ(again->get(1), Value(expected[r - 1].second)) << r;
    }
    EXPECT_EQ(raised([&] { again->rewrite([](std::string&) { return false; }); }).genCode,
              gencode::kLock);
}

// Opened through a symbolic link, the table is the file the link names: a rewrite replaces that
// file in its own folder and the link stays a link. A link turned to another file since the open
// is not followed to it: the rewrite is refused and both files stay as they were.
TEST(DbfFile, RewriteThroughALinkReplacesTheFileItNames) {
    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    DbfFile::create(dir / "shared" / "T.DBF", {{"A", 'C', 1, 0}});
    std::filesystem::create_symlink("shared/T.DBF", dir / "L.DBF");
    const auto oneRecord = [](char value) {
        return [value, done = false](std::string& rec) mutable {
            rec = std::string(" ") + value;
            return !std::exchange(done, true);
        };
    };
    auto t = DbfFile::open(dir / "L.DBF", OpenMode::Exclusive);
    t->rewrite(oneRecord('x'));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "L.DBF"));
    EXPECT_EQ(le32(readFile(dir / "shared" / "T.DBF"), 4), 1u);
    const std::string before = readFile(dir / "shared" / "T.DBF");

    DbfFile::create(dir / "shared" / "U.DBF", {{"A", 'C', 1, 0}});
    std::filesystem::remove(dir / "L.DBF");
    std::filesystem::create_symlink("shared/U.DBF", dir / "L.DBF");
    const std::string other = readFile(dir / "shared" / "U.DBF");
    EXPECT_EQ(raised([&] { t->rewrite(oneRecord('y')); }).genCode, gencode::kWrite);
    t.reset();
    EXPECT_EQ(readFile(dir / "shared" / "T.DBF"), before);
    EXPECT_EQ(readFile(dir / "shared" / "U.DBF"), other);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"L.DBF", "T.DBF", "U.DBF", "shared"}));
}

TEST(DbfFile, MemosLiveInTheDbt) {
    TempDir dir;
    DbfFile::create(dir / "M.DBF", {{"M", 'M', 10, 0}});
    auto t = DbfFile::open(dir / "M.DBF", OpenMode::Exclusive);
    t->append();
    EXPECT_EQ(t->get(0), Value(""));
    const std::string long1(700, 'x');
    t->put(0, Value(long1));  // two blocks, from block 1
    EXPECT_EQ(std::string(t->raw(0)), "         1");
    t->put(0, Value("short"));  // fits the old blocks: stays
    EXPECT_EQ(std::string(t->raw(0)), "         1");
    t->put(0, Value(std::string(1100, 'y')));  // does not: goes to the end
    EXPECT_EQ(std::string(t->raw(0)), "         3");
    t->flush();
    t->load(1);
    EXPECT_EQ(t->get(0), Value(std::string(1100, 'y')));
    t->put(0, Value(""));
    EXPECT_EQ(std::string(t->raw(0)), "          ");
    EXPECT_EQ(raised([&] {
                  t->put(0, Value(std::string("a\x1A"
                                              "b")));
              }).genCode,
              gencode::kArgument);
    t->flush();
    t.reset();
    const std::string dbt = readFile(dir / "M.DBT");
    EXPECT_EQ(dbt.size(), 512u * 6);
    EXPECT_EQ(le32(dbt, 0), 6u);
    EXPECT_EQ(dbt.substr(3 * 512 + 1100, 2), "\x1A\x1A");

    // Damage: a block past the end, a memo without its end mark, no DBT at all.
    auto r = DbfFile::open(dir / "M.DBF", OpenMode::Exclusive);
    r->load(1);
    std::string rec = " " + std::string("        99");
    std::string b = readFile(dir / "M.DBF");
    b.replace(32 + 32 + 1, 11, rec);
    r.reset();
    writeFile(dir / "M.DBF", b);
    r = DbfFile::open(dir / "M.DBF", OpenMode::Exclusive);
    r->load(1);
    ErrorInfo e = raised([&] { r->get(0); });
    EXPECT_EQ(e.genCode, gencode::kCorrupt);
    EXPECT_EQ(e.filename, (dir / "M.DBT").string());
    r.reset();
    b.replace(32 + 32 + 1, 11, " " + std::string("         5"));
    writeFile(dir / "M.DBF", b);
    writeFile(dir / "M.DBT", readFile(dir / "M.DBT").substr(0, 5 * 512) + "no end");
    r = DbfFile::open(dir / "M.DBF", OpenMode::Exclusive);
    r->load(1);
    EXPECT_EQ(raised([&] { r->get(0); }).genCode, gencode::kCorrupt);
    r.reset();
    std::filesystem::remove(dir / "M.DBT");
    e = raised([&] { DbfFile::open(dir / "M.DBF", OpenMode::Shared); });
    EXPECT_EQ(e.genCode, gencode::kOpen);
}

// A memo whose end mark is missing in a huge (sparse) memo file is read block-wise up to the
// stated bound and reported as damage of that file, in a process whose memory is held far below
// the file's size.
TEST(DbfFile, AMemoWithoutItsEndMarkIsReadOnlyUpToTheBound) {
    TempDir dir;
    DbfFile::create(dir / "N.DBF", {{"ARTNR", 'C', 4, 0}, {"NOTIZ", 'M', 10, 0}});
    {
        auto t = DbfFile::open(dir / "N.DBF", OpenMode::Exclusive);
        t->append();
        t->put(1, Value("ok"));
    }
    struct Case {
        const char* name;
        std::uint64_t size;  // of the memo file, after its first memo lost its end mark
        char fill;           // the bytes after the memo text
    };
    const std::uint64_t huge = 4'500'000'000ull;
    for (const Case& c :
         {Case{"sparse 4.5 GB", huge, '\0'},
          Case{"just past the bound", DbtFile::kBlockSize + DbtFile::kMaxMemo + 1, 'x'},
          Case{"to the end of a small file", 3 * DbtFile::kBlockSize, 'x'}}) {
        SCOPED_TRACE(c.name);
        {
            const int fd = ::open((dir / "N.DBT").c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(DbtFile::kBlockSize)), 0);
            if (c.fill != '\0') {
                const std::string bytes(c.size - DbtFile::kBlockSize, c.fill);
                ASSERT_TRUE(
                    plat::file::writeAt(fd, bytes.data(), bytes.size(), DbtFile::kBlockSize));
            } else {
                ASSERT_TRUE(plat::file::writeAt(fd, "ok", 2, DbtFile::kBlockSize));
                ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
            }
            ::close(fd);
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit cap{256u << 20, 256u << 20};
            ::setrlimit(RLIMIT_AS, &cap);
            int code = 3;
            try {
                auto t = DbfFile::open(dir / "N.DBF", OpenMode::Shared);
                t->load(1);
                t->get(1);
                code = 4;
            } catch (const RuntimeError& e) {
                code = e.info().genCode == gencode::kCorrupt &&
                               e.info().description == "Memo ohne Endezeichen" &&
                               e.info().filename == (dir / "N.DBT").string()
                           ? 0
                           : 1;
            } catch (const std::bad_alloc&) {
                code = 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another error, 2: out of memory, 4: no error";
    }
    std::filesystem::resize_file(dir / "N.DBT", DbtFile::kBlockSize);
}

TEST(DbfFile, MemoFileNameFollowsTheTablesCase) {
    TempDir dir;
    EXPECT_EQ(DbtFile::pathFor(dir / "a.dbf"), dir / "a.dbt");
    EXPECT_EQ(DbtFile::pathFor(dir / "A.DBF"), dir / "A.DBT");
    writeFile(dir / "b.Dbt", "");
    EXPECT_EQ(DbtFile::pathFor(dir / "B.DBF"), dir / "b.Dbt");
}

// A file we may not write opens for reading, even when asked for exclusive use, and refuses
// writes. Root may write any file: as root the open runs in a child process that has given root
// up for the file's owner (CI runs as root).
TEST(DbfFile, AReadOnlyFileOpensForReading) {
    TempDir dir;
    const std::filesystem::path file = dir / "RO.DBF";
    DbfFile::create(file, {{"A", 'C', 1, 0}});
    EXPECT_FALSE(DbfFile::open(file, OpenMode::ReadOnly)->writable());
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const auto opensForReadingOnly = [&file] {
        auto t = DbfFile::open(file, OpenMode::Exclusive);
        const bool writable = t->writable();
        const int genCode = raised([&] { t->append(); }).genCode;
        if (writable || genCode != gencode::kWrite)
            std::fprintf(stderr, "writable %d, append error %d\n", writable, genCode);
        return !writable && genCode == gencode::kWrite;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(opensForReadingOnly());
        return;
    }
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::geteuid() == 0) {
                std::fprintf(stderr, "cannot give up root\n");
                std::_Exit(2);
            }
            std::_Exit(opensForReadingOnly() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A FIFO under a table's or index's name is refused at once; a plain open would wait for a
// writer for ever.
TEST(DbfFile, NamedPipesAreRefusedWithoutWaiting) {
    TempDir dir;
    for (const char* name : {"T.DBF", "T.NTX"}) {
        const std::filesystem::path fifo = dir / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::atomic<bool> done{false}, blocked{false};
        std::thread guard([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done) return;
            blocked = true;  // set the waiting open free
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const ErrorInfo e = raised([&] {
            if (std::string(name) == "T.DBF")
                DbfFile::open(fifo, OpenMode::ReadOnly);
            else
                NtxFile::open(fifo, NtxFile::Mode::ReadOnly);
        });
        done = true;
        guard.join();
        EXPECT_FALSE(blocked) << name;
        EXPECT_EQ(e.genCode, gencode::kOpen) << name;
        EXPECT_EQ(e.filename, fifo.string());
    }
}

TEST(DbfFile, MissingFileIsAnOpenError) {
    TempDir dir;
    const ErrorInfo e = raised([&] { DbfFile::open(dir / "NONE.DBF", OpenMode::Shared); });
    EXPECT_EQ(e.genCode, gencode::kOpen);
    EXPECT_EQ(e.filename, (dir / "NONE.DBF").string());
    EXPECT_EQ(e.osCode, ENOENT);
}

}  // namespace
}  // namespace plat::table
