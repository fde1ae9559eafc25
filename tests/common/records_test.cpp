// Key groups, record copies and look-ups on the selected work area.
#include "common/records.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/keygroup.h"
#include "platform/table/dbf.h"
#include "platform/table/table.h"
#include "support/scratch_dir.h"

namespace {

using namespace plat::table;
using plat::Value;

// Each test gets its own fixture and so its own ScratchDir; TearDown closes every work area so
// that no table stays open into the next test.
class TableTest : public ::testing::Test {
  protected:
    void TearDown() override { DBCLOSEALL(); }

    // A table of KEY C(3) in area 1, indexed on KEY, holding keys in the record order given.
    void keyTable(const std::vector<std::string>& keys) {
        // NUM is filled with 1, 2, 3 in append order, so it equals the record number.
        DBCREATE(dir / "K.DBF", {{"KEY", 'C', 3, 0}, {"NUM", 'N', 4, 0}});
        DBSELECTAREA(1);
        // An ASSERT failure here returns only from keyTable; the calling test still runs its own
        // expectations.
        ASSERT_TRUE(DBUSEAREA(dir / "K.DBF", "K", OpenMode::Exclusive));
        int n = 0;
        for (const std::string& k : keys) {
            DBAPPEND();
            FIELDPUT("KEY", Value(k));
            FIELDPUT("NUM", Value(++n));
        }
        // The index is built after all appends, so it covers every key; the look-ups in the tests
        // walk this index order, not record order.
        DBCREATEINDEX(dir / "K.NTX", "KEY");
    }
    std::string key() { return RTRIM(FIELDGET("KEY").text()); }
    static std::string RTRIM(const std::string& s) {
        // For "AB " find_last_not_of gives 1 and the result is "AB"; for all blanks it gives npos,
        // npos + 1 wraps to 0 and the result is empty.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    testsupport::ScratchDir dir;
};

TEST_F(TableTest, TheGroupEndsAreFoundAndNeverLeft) {
    keyTable({"AC1", "AB2", "AB1"});  // index order AB1 AB2 AC1; AB1 is the table's first
    // TOPINDEX goes to the first index entry whose key begins with "AB" and reports success.
    EXPECT_TRUE(vok::TOPINDEX(Value("AB")));
    EXPECT_EQ(key(), "AB1");
    // Asked for 5 steps, SKIPINDEX stops on the group's last entry AB2 and returns the 1 step it
    // made instead of moving onto AC1.
    EXPECT_EQ(vok::SKIPINDEX(Value("AB"), 5), 1);
    EXPECT_EQ(key(), "AB2");
    // Backwards the same: of -3 steps only -1 is made, back to AB1.
    EXPECT_EQ(vok::SKIPINDEX(Value("AB"), -3), -1);
    EXPECT_EQ(key(), "AB1");

    // On a match BOTTOMINDEX returns the key it was given and rests on the last entry of the
    // group.
    EXPECT_EQ(vok::BOTTOMINDEX(Value("AB")), Value("AB"));
    EXPECT_EQ(key(), "AB2");
    // An empty key returns false yet still moves to the last entry of the whole index, AC1.
    EXPECT_EQ(vok::BOTTOMINDEX(Value("")), Value(false));
    EXPECT_EQ(key(), "AC1");
    // A key with no entries returns the key and leaves the area at end of file, as TOPINDEX does
    // below.
    EXPECT_EQ(vok::BOTTOMINDEX(Value("ZZ")), Value("ZZ"));
    EXPECT_TRUE(DBEOF());
    vok::TOPINDEX(Value("ZZ"));
    EXPECT_TRUE(DBEOF());
}

TEST_F(TableTest, AGroupInTheMiddleStopsAtBothItsEnds) {
    // Index order is AA1, AB1, AB2, AB3, AC1, so the AB group has a neighbour on each side.
    keyTable({"AC1", "AB2", "AA1", "AB1", "AB3"});
    vok::BOTTOMINDEX(Value("AB"));
    EXPECT_EQ(key(), "AB3");
    // From AB3 ten steps back stop after two at AB1, not on AA1.
    EXPECT_EQ(vok::SKIPINDEX(Value("AB"), -10), -2);
    EXPECT_EQ(key(), "AB1");
    // Ten steps forward stop after two at AB3, not on AC1.
    EXPECT_EQ(vok::SKIPINDEX(Value("AB"), 10), 2);
    EXPECT_EQ(key(), "AB3");
}

TEST_F(TableTest, SkippingNothingOrFromOutsideTheGroupDoesNotMove) {
    keyTable({"AB1", "AB2", "AC1"});
    // Zero steps inside the group, and one step either way from AC1, which lies outside "AB".
    const struct {
        const char* from;
        std::int64_t skip;
    } cases[] = {{"AB1", 0}, {"AB2", 0}, {"AC1", 1}, {"AC1", -1}};
    for (const auto& c : cases) {
        // DBSEEK puts the area on the start key; its record number is kept to check that SKIPINDEX
        // left it there.
        DBSEEK(Value(c.from));
        const auto rec = RECNO();
        EXPECT_EQ(vok::SKIPINDEX(Value("AB"), c.skip), 0) << c.from << " " << c.skip;
        EXPECT_EQ(RECNO(), rec) << c.from << " " << c.skip;
    }
}

TEST_F(TableTest, NumberAndDateKeysMustBeEqual) {
    DBCREATE(dir / "N.DBF", {{"NUM", 'N', 6, 2}, {"DAT", 'D', 8, 0}});
    DBSELECTAREA(1);
    ASSERT_TRUE(DBUSEAREA(dir / "N.DBF", "N", OpenMode::Exclusive));
    // Records 1 to 4 hold 5, 12.5, 12.5 and -3; values over 10 get 2 January, the others 1
    // January, so records 1 and 4 share a date.
    for (double n : {5.0, 12.5, 12.5, -3.0}) {
        DBAPPEND();
        FIELDPUT("NUM", Value(n));
        FIELDPUT("DAT", Value(plat::Date::fromYmd(2024, 1, n > 10 ? 2 : 1)));
    }
    DBCREATEINDEX(dir / "N.NTX", "NUM");
    vok::TOPINDEX(Value(12.5));
    // From the first 12.5 only the second 12.5 is left in the group, so 5 steps give 1.
    EXPECT_EQ(vok::SKIPINDEX(Value(12.5), 5), 1);
    // 12.0 is not equal to 12.5, so a number key is not matched by prefix the way "AB" matches
    // "AB1".
    EXPECT_FALSE(vok::keyMatches(Value(12.0)));
    EXPECT_FALSE(vok::keyMatches(Value("12")));  // another type never matches
    // The look-ups below go by the DAT index just built.
    DBCREATEINDEX(dir / "D.NTX", "DAT");
    vok::BOTTOMINDEX(Value(plat::Date::fromYmd(2024, 1, 1)));
    EXPECT_EQ(FIELDGET("NUM"), Value(-3.0));  // records 1 and 4 have the date
}

// A table with a field of every type, record 1 filled, open in area 1 (shared: another open of
// the file can hold its locks).
class CopyTest : public TableTest {
  protected:
    // Area 1 is opened shared, so the two appends run under FLOCK; DBUNLOCK and DBCOMMIT then
    // leave both records written and no lock held when each test starts.
    void SetUp() override {
        DBCREATE(dir / "R.DBF", {{"TXT", 'C', 5, 0},
                                 {"NUM", 'N', 8, 2},
                                 {"DAT", 'D', 8, 0},
                                 {"LOG", 'L', 1, 0},
                                 {"MEM", 'M', 10, 0}});
        DBSELECTAREA(1);
        ASSERT_TRUE(DBUSEAREA(dir / "R.DBF", "R", OpenMode::Shared));
        ASSERT_TRUE(FLOCK());
        // Record 1 has a leap-day date and a memo, so every field type carries a non-blank value.
        fill("abc", 12.5, plat::Date::fromYmd(2024, 2, 29), true, "memo text");
        fill("xyz", 1, plat::Date::fromYmd(2000, 1, 1), false, "other");
        DBUNLOCK();
        DBCOMMIT();
    }
    void fill(const char* t, double n, plat::Date d, bool l, const char* m) {
        DBAPPEND();
        FIELDPUT("TXT", Value(t));
        FIELDPUT("NUM", Value(n));
        FIELDPUT("DAT", Value(d));
        FIELDPUT("LOG", Value(l));
        FIELDPUT("MEM", Value(m));
    }
    // Moves area 1 to recno and returns its fields by position, 1 to FCOUNT; the area stays on
    // recno afterwards.
    std::vector<Value> row(std::uint32_t recno) {
        DBGOTO(recno);
        std::vector<Value> v;
        for (int i = 1; i <= FCOUNT(); ++i) v.push_back(FIELDGET(i));
        return v;
    }
    // Another program's open of the same file, holding record `recno` locked.
    std::unique_ptr<DbfFile> otherHolding(std::uint32_t recno) {
        // A second, separate open of R.DBF; EXPECT_TRUE is used because ASSERT_TRUE works only in
        // functions returning void, and a failed open is returned as a null pointer.
        auto other = DbfFile::open(dir / "R.DBF", OpenMode::Shared);
        EXPECT_TRUE(other && other->lockRecord(recno));
        return other;
    }
};

TEST_F(CopyTest, BlankRecEmptiesEveryFieldAsItsTypeHasIt) {
    DBGOTO(1);
    vok::BLANKREC();
    DBCOMMIT();
    const std::vector<Value> blank = row(1);
    // The first four fields compare as the blank of each type: five blanks, 0, an empty date and
    // false; the memo is checked on its trimmed text.
    EXPECT_EQ(std::vector<Value>(blank.begin(), blank.begin() + 4),
              (std::vector<Value>{Value("     "), Value(0.0), Value(plat::Date()), Value(false)}));
    EXPECT_EQ(RTRIM(row(1)[4].text()), "");
}

// Whether another program can lock record `recno` of `file` now (it lets go at once): the
// program from the lock tests, which ends with 0 when it got the lock and 1 when it did not.
bool anotherProgramCanLock(const std::filesystem::path& file, std::uint32_t recno) {
    // The file name is single-quoted for the shell and the record goes as "r" plus its number,
    // e.g. "r2"; input and output go to /dev/null.
    const std::string cmd = std::string(HOLDLOCK_PROGRAM) + " '" + file.string() + "' r" +
                            std::to_string(recno) + " 0 </dev/null >/dev/null";
    const int status = std::system(cmd.c_str());
    // A signal or an exit code above 1 means the helper itself failed, which fails the test
    // instead of counting as a held lock.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << cmd << ": " << status;
    // Only exit code 0 counts as a lock got; exit code 1 gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The caller releases BLANKREC's lock, after it has committed.
TEST_F(CopyTest, BlankRecKeepsItsRecordLock) {
    EXPECT_TRUE(anotherProgramCanLock(dir / "R.DBF", 1));
    DBGOTO(1);
    vok::BLANKREC();
    // Record 1 is now locked by this program while record 2 stays free, so the lock is on the
    // record, not on the file.
    EXPECT_FALSE(anotherProgramCanLock(dir / "R.DBF", 1));
    EXPECT_TRUE(anotherProgramCanLock(dir / "R.DBF", 2));
    DBCOMMIT();
    DBUNLOCK();
    // Only DBUNLOCK lets record 1 go.
    EXPECT_TRUE(anotherProgramCanLock(dir / "R.DBF", 1));
}

TEST_F(CopyTest, NothingIsWrittenUnderAnotherProgramsLock) {
    const std::vector<Value> one = row(1), two = row(2);
    // The other open holds record 1 for the rest of the test.
    auto other = otherHolding(1);
    DBGOTO(1);
    vok::BLANKREC();
    // This would copy record 2 onto record 1, the argument order the next test shows.
    vok::COPYREC(2, 1);
    DBCOMMIT();
    EXPECT_EQ(row(1), one);
    EXPECT_EQ(row(2), two);
}

TEST_F(CopyTest, CopyRecOverwritesTheTargetAndKeepsItsLock) {
    const std::vector<Value> one = row(1), two = row(2);
    // Copying a record onto itself leaves it as it was.
    vok::COPYREC(1, 1);
    EXPECT_EQ(row(1), one);
    vok::COPYREC(1, 2);
    // After the copy the area stands on the target record.
    EXPECT_EQ(RECNO(), 2u);
    DBCOMMIT();
    EXPECT_EQ(row(2), one);
    auto other = DbfFile::open(dir / "R.DBF", OpenMode::Shared);
    EXPECT_FALSE(other->lockRecord(2));  // still ours
}

TEST_F(CopyTest, CopyDbRecCopiesByNameAndLeavesNoLockAndTheSelection) {
    // The target has the fields in another order and one more.
    DBCREATE(dir / "T.DBF", {{"MEM", 'M', 10, 0},
                             {"EXTRA", 'C', 2, 0},
                             {"LOG", 'L', 1, 0},
                             {"DAT", 'D', 8, 0},
                             {"NUM", 'N', 8, 2},
                             {"TXT", 'C', 5, 0}});
    // T's two records get only EXTRA, so its other fields are blank before the copy.
    DBSELECTAREA(2);
    ASSERT_TRUE(DBUSEAREA(dir / "T.DBF", "T", OpenMode::Shared));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(FLOCK());
        DBAPPEND();
        FIELDPUT("EXTRA", Value("ex"));
    }
    DBUNLOCK();
    // R and T are each put on record 1, the source and target records; area 7 is then selected so
    // the test can see whether the selection comes back.
    DBSELECTAREA(1);
    DBGOTO(1);
    DBSELECTAREA(2);
    DBGOTO(1);
    DBSELECTAREA(7);

    // Source by alias, target by area number: the current record of R is copied into the current
    // record of T, field by field by name.
    vok::COPYDBREC(Value("R"), Value(2));
    EXPECT_EQ(SELECT(), 7);
    auto other = DbfFile::open(dir / "T.DBF", OpenMode::Shared);
    EXPECT_TRUE(other->lockRecord(1));  // no lock left behind
    DBSELECTAREA("T");
    // TXT keeps its five-character width; EXTRA has no field of that name in R and keeps "ex".
    EXPECT_EQ(FIELDGET("TXT"), Value("abc  "));
    EXPECT_EQ(FIELDGET("NUM"), Value(12.5));
    EXPECT_EQ(FIELDGET("MEM"), Value("memo text"));
    EXPECT_EQ(FIELDGET("EXTRA"), Value("ex"));

    // Under another program's lock nothing is copied; still no lock, selection kept.
    DBGOTO(2);
    // T now stands on record 2; the other open drops record 1 and locks record 2.
    other->unlockAll();
    ASSERT_TRUE(other->lockRecord(2));
    DBSELECTAREA(1);
    // This time the source is given by area number and the target by alias.
    vok::COPYDBREC(Value(1), Value("T"));
    EXPECT_EQ(SELECT(), 1);
    DBSELECTAREA("T");
    // TXT of record 2 is still blank, so nothing was copied.
    EXPECT_EQ(FIELDGET("TXT"), Value("     "));
    other->unlockAll();
    // A file lock by the other open succeeds only if this program holds no lock on T.
    EXPECT_TRUE(other->lockFile());
}

TEST_F(TableTest, PlzSeekFindsTheTownAndKeepsOrderAndRecord) {
    DBCREATE(dir / "ADR.DBF", {{"NAME1", 'C', 10, 0}, {"PLZ", 'C', 5, 0}, {"ORT", 'C', 20, 0}});
    DBSELECTAREA(3);
    ASSERT_TRUE(DBUSEAREA(dir / "ADR.DBF", "A1", OpenMode::Exclusive));
    const char* rows[][3] = {{"Zabel", "80331", "München"}, {"Adam", "10115", "Berlin"}};
    for (const auto& r : rows) {
        DBAPPEND();
        FIELDPUT("NAME1", Value(r[0]));
        FIELDPUT("PLZ", Value(r[1]));
        FIELDPUT("ORT", Value(r[2]));
    }
    // Orders 1 to 3 on other keys; the postal code is order 4.
    const char* orders[][2] = {{"I1", "NAME1"}, {"I2", "ORT"}, {"I3", "NAME1"}, {"I4", "PLZ"}};
    for (const auto& o : orders) DBCREATEINDEX(dir / o[0], o[1]);
    // Closing and reopening the indexes in list order makes PLZ order 4.
    DBCLEARINDEX();
    for (const auto& o : orders) DBSETINDEX(dir / o[0]);
    // The ORT order and record 2 are set so the test can see that the look-up puts both back.
    ORDSETFOCUS(2);
    DBGOTO(2);

    // 80331 is in record 1, yet record and order are as before.
    EXPECT_EQ(vok::PLZSEEK("80331"), "München");
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(ORDNUMBER(), 2);
    EXPECT_EQ(vok::PLZSEEK("99999"), "");
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(ORDNUMBER(), 2);
    EXPECT_EQ(vok::PLZSEEK("101"), "Berlin");  // a shorter code is a prefix
}

TEST_F(TableTest, DbfFileSizeCountsHeaderRecordsAndEndMark) {
    DBCREATE(dir / "S.DBF", {{"A", 'C', 10, 0}, {"B", 'N', 5, 0}});
    DBSELECTAREA(1);
    ASSERT_TRUE(DBUSEAREA(dir / "S.DBF", "S", OpenMode::Exclusive));
    // An empty table of two fields: a 32-byte header, 32 bytes per field, one terminator and one
    // end-of-file mark, 32 + 64 + 1 + 1 = 98.
    EXPECT_EQ(vok::DBFFILESIZE(), 32 + 2 * 32 + 1 + 1);
    for (int i = 0; i < 3; ++i) DBAPPEND();
    DBCOMMIT();
    // With three records of 1 + 10 + 5 = 16 bytes this is 98 + 48 = 146, which must match the file
    // on disk.
    EXPECT_EQ(vok::DBFFILESIZE(), static_cast<double>(std::filesystem::file_size(dir / "S.DBF")));
    // TELREC hands back the value it is given.
    EXPECT_EQ(vok::TELREC(Value("x")), Value("x"));
}

}  // namespace
