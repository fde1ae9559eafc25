// Perl's XBase reads every table our engine writes, and XBase::Index every index our work areas
// keep: field values and deleted flags equal, all keys in order, every record indexed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/table/dbf_testutil.h"
#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "support/command_lines.h"

namespace plat::table {
namespace {

using testing::TempDir;

// Equal line lists; a failure names the first line that differs.
::testing::AssertionResult sameLines(const std::vector<std::string>& perl,
                                     const std::vector<std::string>& ours) {
    for (std::size_t i = 0; i < std::max(perl.size(), ours.size()); ++i) {
        const std::string a = i < perl.size() ? perl[i] : "(none)";
        const std::string b = i < ours.size() ? ours[i] : "(none)";
        if (a != b) {
            // Both lengths, the first 200 bytes and the last up to 60 bytes of each line are
            // shown, so a difference deep inside a long hex memo line stays visible; the min keeps
            // substr's start inside lines shorter than 60 bytes.
            return ::testing::AssertionFailure()
                   << "line " << i << " (" << a.size() << " / " << b.size()
                   << " bytes)\n perl: " << a.substr(0, 200) << " ... "
                   << a.substr(a.size() - std::min<std::size_t>(a.size(), 60))
                   << "\n ours: " << b.substr(0, 200) << " ... "
                   << b.substr(b.size() - std::min<std::size_t>(b.size(), 60));
        }
    }
    return ::testing::AssertionSuccess();
}

// Only trailing blanks go; leading and inner blanks stay part of the compared text, and an
// all-blank value becomes empty.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Our own reading of a table, in the dump's form.
std::vector<std::string> ourDump(const std::filesystem::path& file) {
    // A table that cannot be opened gives an empty list, which sameLines then reports against
    // perl's lines.
    auto t = DbfFile::open(file, OpenMode::ReadOnly);
    std::vector<std::string> lines;
    if (!t) return lines;
    // The first line is the field types joined by "|", e.g. "D|C|C|N|N|L|M" for the journal table.
    std::string types;
    for (const FieldInfo& f : t->fields())
        types += (types.empty() ? "" : "|") + std::string(1, f.type);
    lines.push_back(types);
    // Records are numbered from 1 to recordCount and loaded before their flag and fields are read;
    // each line starts with "1" for a deleted record and "0" otherwise.
    for (std::uint32_t r = 1; r <= t->recordCount(); ++r) {
        t->load(r);
        std::string line = t->deleted() ? "1" : "0";
        for (std::size_t i = 0; i < t->fields().size(); ++i) {
            const Value v = t->get(static_cast<int>(i));
            // The raw bytes tell an empty field from a value: an all-blank N field prints "-"
            // whatever number get gives, and so does an L field holding one blank.
            const std::string_view raw = t->raw(static_cast<int>(i));
            line += '|';
            // A field type outside these five adds only its "|" separator.
            switch (t->fields()[i].type) {
                case 'C':
                    // Texts are compared as hex bytes, so the OEM umlaut bytes written below are
                    // compared exactly, with no code page conversion on either side.
                    line += testsupport::hexBytes(rtrim(v.text()));
                    break;
                case 'M':
                    line += v.text().empty() ? "-" : testsupport::hexBytes(rtrim(v.text()));
                    break;
                case 'N': {
                    if (raw.find_first_not_of(' ') == std::string_view::npos) {
                        line += '-';
                    } else {
                        char buf[64];
                        // Six decimals, so 12.5 in a two-decimal field reads "12.500000".
                        std::snprintf(buf, sizeof buf, "%.6f", v.number());
                        line += buf;
                    }
                    break;
                }
                case 'D':
                    // An empty date prints "-", any other its eight-digit DTOS text.
                    line += v.date().empty() ? "-" : DTOS(v.date());
                    break;
                case 'L':
                    line += raw == " " ? "-" : (v.logical() ? "1" : "0");
                    break;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> perlTable(const std::filesystem::path& file) {
    return testsupport::perlLines(DBF_PERL_DUMP, {file.string()});
}

// XBase::Index's walk of an index, as "HEXKEY RECNO" lines (numeric keys as "VALUE RECNO").
std::vector<std::string> perlIndex(const std::filesystem::path& file, char type) {
    // The key type letter, 'C' or 'N' in these tests, goes to the script as its second argument.
    return testsupport::perlLines(NTX_PERL_DUMP, {file.string(), std::string(1, type)});
}

// What the index must hold, computed from the table's values, not from our key code.
std::vector<std::string> expectedIndex(const std::filesystem::path& table,
                                       const std::function<std::string(DbfFile&)>& key,
                                       bool numeric = false) {
    auto t = DbfFile::open(table, OpenMode::ReadOnly);
    std::vector<std::pair<std::string, std::uint32_t>> all;
    // A table that cannot be opened gives an empty expectation.
    if (!t) return {};
    // Every record, deleted ones too, is paired with the key the given function computes from its
    // loaded fields.
    for (std::uint32_t r = 1; r <= t->recordCount(); ++r) {
        t->load(r);
        all.emplace_back(key(*t), r);
    }
    // stable_sort keeps equal keys in record-number order; numeric keys compare as parsed values,
    // so "-2.00" comes before "-1.00" although their text compares the other way.
    if (numeric) {
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return std::stod(a.first) < std::stod(b.first);
        });
    } else {
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<std::string> out;
    for (const auto& [k, r] : all)
        out.push_back((numeric ? k : testsupport::hexBytes(k)) + " " + std::to_string(r));
    return out;
}

TEST(PerlCrossCheck, XBaseReadsOurTablesAndIndexes) {
    TempDir dir;
    const auto journal = dir / "KJOURN.DBF";
    DBCREATE(journal, {{"KDAT", 'D', 8, 0},
                       {"ARTNR", 'C', 13, 0},
                       {"ARTIKEL", 'C', 30, 0},
                       {"PREIS", 'N', 10, 2},
                       {"ANZAL", 'N', 6, 0},
                       {"STINK", 'L', 1, 0},
                       {"Notiz", 'M', 10, 0}});
    DBSELECTAREA(6);
    ASSERT_TRUE(DBUSEAREA(journal, "F1", OpenMode::Exclusive));
    // Indexes made first, so that every record below goes in by insertion.
    DBCREATEINDEX(dir / "KDAT.NTX", "DTOS(F1->KDAT)");
    DBCREATEINDEX(dir / "ART.NTX", "ARTNR");
    DBCREATEINDEX(dir / "PREIS.NTX", "PREIS");
    DBSETINDEX(dir / "KDAT.NTX");
    DBSETINDEX(dir / "ART.NTX");
    // Order 2 is ART.NTX, so the replacement loop below walks in ARTNR order while KDAT.NTX is
    // kept up to date alongside.
    ORDSETFOCUS(2);
    std::mt19937 rng(11);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Seed 11 makes every run write the same data: about one record in 20 keeps an empty KDAT, one
    // in 10 gets a memo and one in 15 is deleted.
    for (int i = 0; i < 1500; ++i) {
        DBAPPEND();
        if (pick(20) != 0)
            FIELDPUT("KDAT", Value(Date::fromYmd(2023 + pick(2), 1 + pick(12), 1 + pick(28))));
        FIELDPUT("ARTNR", Value(std::to_string(pick(300))));
        FIELDPUT("ARTIKEL", Value("Artikel \x81\x84\x94 " + std::to_string(i)));  // OEM umlauts
        // PREIS runs from -50.000 to 149.999, so the two-decimal field stores rounded and negative
        // values.
        FIELDPUT("PREIS", Value((pick(200000) - 50000) / 1000.0));
        FIELDPUT("ANZAL", Value(static_cast<double>(pick(40) - 5)));
        FIELDPUT("STINK", Value(pick(2) == 0));
        if (pick(10) == 0) {
            // XBase looks for the 0x1A 0x1A end within each block, so it misses one that a
            // block boundary splits (a text of 511 bytes modulo 512); other readers stop at
            // the first 0x1A. Such lengths are left out here.
            std::size_t n = static_cast<std::size_t>(pick(1200));
            // For example n = 1023 gives 1023 % 512 = 511 and becomes 1024.
            if (n % 512 == 511) ++n;
            FIELDPUT("NOTIZ", Value(std::string(n, 'm')));
        }
        if (pick(15) == 0) DBDELETE();
    }
    // Replacements of key fields through the order, as a browse would make them.
    for (DBGOTOP(); !DBEOF(); DBSKIP(37)) {
        FIELDPUT("ARTNR", Value("R" + std::to_string(pick(100))));
        // Every replaced record gets the same date, so KDAT.NTX holds many equal keys whose order
        // must follow the record number, as expectedIndex's stable sort does.
        FIELDPUT("KDAT", Value(Date::fromYmd(2024, 2, 29)));
    }
    // Closing writes everything out before the perl script reads the files.
    DBCLOSEALL();

    EXPECT_TRUE(sameLines(perlTable(journal), ourDump(journal)));
    EXPECT_TRUE(sameLines(perlIndex(dir / "KDAT.NTX", 'C'), expectedIndex(journal, [](DbfFile& t) {
                              return DTOS(t.get(0).date());
                          })));
    EXPECT_TRUE(sameLines(perlIndex(dir / "ART.NTX", 'C'),
                          expectedIndex(journal, [](DbfFile& t) { return t.get(1).text(); })));

    // A pack rebuilds the open orders; an export writes a new table of the same structure.
    DBSELECTAREA(6);
    ASSERT_TRUE(DBUSEAREA(journal, "F1", OpenMode::Exclusive));
    DBSETINDEX(dir / "ART.NTX");
    // Only ART.NTX is open, so only that order is rebuilt by the pack; KDAT.NTX is not checked
    // afterwards.
    DBPACK();
    // ANZAL runs from -5 to 34, so records of 11 to 34 are exported, roughly three in five.
    DBEXPORT(dir / "EXPORT.DBF", [] { return FIELDGET("ANZAL").number() > 10; });
    DBCLOSEALL();
    EXPECT_TRUE(sameLines(perlTable(journal), ourDump(journal)));
    EXPECT_TRUE(sameLines(perlIndex(dir / "ART.NTX", 'C'),
                          expectedIndex(journal, [](DbfFile& t) { return t.get(1).text(); })));
    EXPECT_TRUE(sameLines(perlTable(dir / "EXPORT.DBF"), ourDump(dir / "EXPORT.DBF")));
    // The dump's count includes the type line, so this asks for more than 99 exported records.
    EXPECT_GT(ourDump(dir / "EXPORT.DBF").size(), 100u);

    // The numeric index was left out of the kept orders: rebuild it from the packed table.
    DBSELECTAREA(6);
    ASSERT_TRUE(DBUSEAREA(journal, "F1", OpenMode::Exclusive));
    DBCREATEINDEX(dir / "PREIS.NTX", "PREIS");
    DBCLOSEAREA();
    EXPECT_TRUE(sameLines(perlIndex(dir / "PREIS.NTX", 'N'),
                          expectedIndex(
                              journal,
                              [](DbfFile& t) {
                                  char buf[64];
                                  // "%.2f" matches PREIS's two decimals, and the true below makes
                                  // expectedIndex sort these texts by value.
                                  std::snprintf(buf, sizeof buf, "%.2f", t.get(3).number());
                                  return std::string(buf);
                              },
                              true)));
}

TEST(PerlCrossCheck, XBaseReadsTheEvaluationTableAfterARun) {
    TempDir dir;
    const auto zemart = dir / "ZEMART.DBF";
    DBCREATE(zemart, {{"KNUMM", 'N', 8, 0},
                      {"DATUM", 'D', 8, 0},
                      {"EMONAT", 'C', 2, 0},
                      {"ARTNR", 'C', 13, 0},
                      {"EKPRE", 'N', 10, 2},
                      {"PREIS", 'N', 10, 2},
                      {"ANZAL", 'N', 10, 0},
                      {"STEUER", 'N', 6, 2}});
    DBSELECTAREA(15);
    ASSERT_TRUE(DBUSEAREA(zemart, "ART", OpenMode::Exclusive));
    DBCREATEINDEX(dir / "ZEMART.NTX", "(ART->ARTNR)");
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        const std::string key = std::to_string(rng() % 700);
        // ARTNR is 13 wide, so the key is padded by PADR, "42" becoming "42" and eleven blanks; a
        // missing key appends a record, so 700 possible keys give at most 700 records over 3000
        // passes.
        if (!DBSEEK(Value(PADR(key, 13)))) {
            DBAPPEND();
            FIELDPUT("ARTNR", Value(key));
            FIELDPUT("STEUER", Value(19.0));
        }
        const double net = (rng() % 10000) / 119.0;
        // Each pass adds to the found or new record's sums, PREIS growing by 1.19 times what EKPRE
        // grows by.
        FIELDPUT("EKPRE", Value(FIELDGET("EKPRE").number() + net));
        FIELDPUT("PREIS", Value(FIELDGET("PREIS").number() + net * 1.19));
        FIELDPUT("ANZAL", Value(FIELDGET("ANZAL").number() + 1));
        FIELDPUT("DATUM", Value(Date::fromYmd(2024, 5, 1 + static_cast<int>(rng() % 31))));
    }
    // DBGOTOP follows the ARTNR order, so KNUMM is set on the record with the lowest key.
    DBGOTOP();
    FIELDPUT("KNUMM", Value(3000.0));
    DBCLOSEALL();
    EXPECT_TRUE(sameLines(perlTable(zemart), ourDump(zemart)));
    // The expectation uses ARTNR's full text with its trailing blanks, as the key holds it.
    EXPECT_TRUE(sameLines(perlIndex(dir / "ZEMART.NTX", 'C'),
                          expectedIndex(zemart, [](DbfFile& t) { return t.get(3).text(); })));
}

}  // namespace
}  // namespace plat::table
