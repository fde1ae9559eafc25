/*
 * Drives INVISIBLEGET, an edit buffer over a variable reached through a getter-setter, with
 * scripted cursor and editing calls. It then compares the buffer, the cursor place and the value
 * read back. The run helper turns a blank-separated script into calls. EditTest checks buffer and
 * position for text, date and number cases, and UnTransformTest checks the Value that unTransform
 * builds from the buffer. Each test calls setFocus before editing, and later plain tests cover
 * updateBuffer, setBuffer and undo.
 */
#include "common/invisibleget.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vok {
namespace {

using plat::Date;
using plat::Value;

// Runs a script of edit-buffer calls, separated by blanks:
//   H home, E _end, > right, < left, W wordRight, w wordLeft, . toDecPos, U undo,
//   B backSpace, D del, Y delEnd, T delWordRight, K delWordLeft, pN setPos(N),
//   i:abc insert each character, o:abc overStrike each character.
void run(INVISIBLEGET& get, const std::string& script) {
    // Reads one blank-separated operation at a time; an empty script leaves the buffer as setFocus
    // made it.
    std::istringstream in(script);
    std::string op;
    while (in >> op) {
        // The text after the two-character prefix, so "o:abc" gives "abc"; only i: and o: use it.
        const std::string arg = op.size() > 2 ? op.substr(2) : "";
        switch (op[0]) {
            case 'H':
                get.home();
                break;
            case 'E':
                get._end();
                break;
            case '>':
                get.right();
                break;
            case '<':
                get.left();
                break;
            case 'W':
                get.wordRight();
                break;
            case 'w':
                get.wordLeft();
                break;
            case '.':
                get.toDecPos();
                break;
            case 'U':
                get.undo();
                break;
            case 'B':
                get.backSpace();
                break;
            case 'D':
                get.del();
                break;
            case 'Y':
                get.delEnd();
                break;
            case 'T':
                get.delWordRight();
                break;
            case 'K':
                get.delWordLeft();
                break;
            case 'p':
                // The number starts right after p, so "p10" sets place 10; places count from 1.
                get.setPos(std::stoi(op.substr(1)));
                break;
            case 'i':
                for (char c : arg) get.insert(c);
                break;
            case 'o':
                for (char c : arg) get.overStrike(c);
                break;
            // FAIL returns from run at once, so an unknown letter ends the script there.
            default:
                FAIL() << "unknown op " << op;
        }
    }
}

// One edit case: the start value, an optional picture, a script, and the buffer and cursor place
// expected afterwards.
struct EditCase {
    const char* what;
    Value value;
    std::optional<std::string> picture;
    std::string script;
    std::string buffer;
    // The cursor place counted from 1; width + 1 means behind the last place.
    int pos;
};

// Names a failing case by its description instead of printing the Value.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class EditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTest, Keys) {
    const EditCase& c = GetParam();
    Value var = c.value;
    int writes = 0;
    // The getter-setter reads when called with NIL and writes otherwise; writes counts the writes,
    // which editing must leave at 0.
    INVISIBLEGET get(
        [&](const Value& x) {
            if (!x.isNil()) {
                ++writes;
                var = x;
            }
            return var;
        },
        "", c.picture);
    // setFocus loads the buffer from the variable before the script runs.
    get.setFocus();
    run(get, c.script);
    EXPECT_EQ(get.buffer(), c.buffer);
    EXPECT_EQ(get.pos(), c.pos);
    // Whatever the script does, the buffer keeps the width fixed at setFocus.
    EXPECT_EQ(static_cast<int>(get.buffer().size()), get.width());
    EXPECT_EQ(writes, 0) << "editing must never write the variable";
}

// Six places and no blank, so an insert has nowhere to shift to.
const Value kText6 = std::string("ABCDEF");
// Words start at places 1, 4 and 7; places 9 and 10 are trailing blanks.
const Value kWords = std::string("AB CD EF  ");

// Text cases. An insert drops the last blank to make room, so inserting x at place 1 of "ABCDE "
// gives "xABCDE"; with no blank left it is refused. Overstrike on place 6 of six moves the cursor
// to 7, behind the end, where more typing is refused. wordRight from EF at 7 goes to 9, the first
// blank behind it.
INSTANTIATE_TEST_SUITE_P(
    Text, EditTest,
    ::testing::Values(
        EditCase{"overstrike types and advances", std::string(6, ' '), {}, "o:abc", "abc   ", 4},
        EditCase{"@! upper-cases typed letters", std::string(6, ' '), "@!", "o:abc", "ABC   ", 4},
        EditCase{"@! upper-cases CP850 umlauts", std::string(4, ' '), "@!", "o:\x84\x94\x81\xe1",
                 "\x8e\x99\x9a\xe1", 5},
        EditCase{"insert shifts the rest right", std::string("ABCD  "), {}, "p2 i:x", "AxBCD ", 3},
        EditCase{"insert may fill the last blank", std::string("ABCDE "), {}, "i:x", "xABCDE", 2},
        EditCase{"insert into a full buffer is refused", kText6, {}, "p2 i:x", "ABCDEF", 2},
        EditCase{"overstrike on the last place goes behind it", kText6, {}, "p6 o:z", "ABCDEz", 7},
        EditCase{"typing behind the last place is refused", kText6, {}, "p6 o:zq", "ABCDEz", 7},
        EditCase{"right stops behind the last place", kText6, {}, "p6 > > >", "ABCDEF", 7},
        EditCase{"left stops at the first place", kText6, {}, "p2 < < <", "ABCDEF", 1},
        EditCase{"setPos clamps below", kText6, {}, "p0", "ABCDEF", 1},
        EditCase{"setPos clamps above", kText6, {}, "p99", "ABCDEF", 7},
        EditCase{"backspace removes left of the cursor", kText6, {}, "p3 B", "ACDEF ", 2},
        EditCase{"backspace at the start does nothing", kText6, {}, "H B", "ABCDEF", 1},
        EditCase{"backspace behind the end removes the last", kText6, {}, "E B", "ABCDE ", 6},
        EditCase{"delete removes under the cursor", kText6, {}, "p2 D", "ACDEF ", 2},
        EditCase{"delete behind the end does nothing", kText6, {}, "p7 D", "ABCDEF", 7},
        EditCase{"delEnd blanks from the cursor", kText6, {}, "p3 Y", "AB    ", 3},
        EditCase{"end goes behind the last non-blank", std::string("AB    "), {}, "E", "AB    ", 3},
        EditCase{"end of a blank buffer is home", std::string(4, ' '), {}, "p3 E", "    ", 1},
        EditCase{"end of a full buffer is behind it", kText6, {}, "E", "ABCDEF", 7},
        EditCase{"home after moves", kText6, {}, "p5 H", "ABCDEF", 1},
        EditCase{"wordRight to the next word", kWords, {}, "W", "AB CD EF  ", 4},
        EditCase{"wordRight twice", kWords, {}, "W W", "AB CD EF  ", 7},
        EditCase{
            "wordRight from the last word goes behind it", kWords, {}, "p7 W", "AB CD EF  ", 9},
        EditCase{"wordRight in trailing blanks stays", kWords, {}, "p10 W", "AB CD EF  ", 10},
        EditCase{"wordLeft from inside a word", kWords, {}, "p5 w", "AB CD EF  ", 4},
        EditCase{"wordLeft from a word start", kWords, {}, "p7 w", "AB CD EF  ", 4},
        EditCase{"wordLeft from trailing blanks", kWords, {}, "p10 w", "AB CD EF  ", 7},
        EditCase{"wordLeft at the start stays", kWords, {}, "w", "AB CD EF  ", 1},
        EditCase{"delWordRight takes word and blank", kWords, {}, "T", "CD EF     ", 1},
        EditCase{"delWordRight in the last word", kWords, {}, "p8 T", "AB CD E   ", 8},
        EditCase{"delWordLeft takes the word left", kWords, {}, "p7 K", "AB EF     ", 4},
        EditCase{"delWordLeft at the start does nothing", kWords, {}, "K", "AB CD EF  ", 1},
        EditCase{"template literals are skipped", std::string("ABCD"), "XX-XX", "o:123", "12-3D",
                 5},
        EditCase{"a NIL value has an empty buffer", Value(), {}, "o:abc B D", "", 1}));

// 1 February 2024, shown as 01.02.2024 with points at places 3 and 6.
const Value kFeb1 = Date::fromYmd(2024, 2, 1);

// Date cases: the points stay fixed and only digit places take input. Insert overwrites rather
// than shifts, so i:3 on 01.02.2024 gives 31.02.2024. Typing 9 with the cursor on the point at
// place 3 writes place 4 and leaves the cursor at 5.
INSTANTIATE_TEST_SUITE_P(
    DatePicture, EditTest,
    ::testing::Values(
        EditCase{"overstrike a whole date", kFeb1, "99.99.9999", "o:15032023", "15.03.2023", 11},
        EditCase{"only digits at digit places", kFeb1, "99.99.9999", "o:a- ", "01.02.2024", 1},
        EditCase{"insert overwrites in a date", kFeb1, "99.99.9999", "i:3", "31.02.2024", 2},
        EditCase{"insert of a whole day", kFeb1, "99.99.9999", "i:28", "28.02.2024", 4},
        EditCase{"right skips the point", kFeb1, "99.99.9999", "p2 >", "01.02.2024", 4},
        EditCase{"left skips the point", kFeb1, "99.99.9999", "p4 <", "01.02.2024", 2},
        EditCase{"typing on a point goes to the next digit", kFeb1, "99.99.9999", "p3 o:9",
                 "01.92.2024", 5},
        EditCase{"backspace over the point blanks the digit", kFeb1, "99.99.9999", "p4 B",
                 "0 .02.2024", 2},
        EditCase{"delete blanks without shifting", kFeb1, "99.99.9999", "D", " 1.02.2024", 1},
        EditCase{"delete on a point does nothing", kFeb1, "99.99.9999", "p6 D", "01.02.2024", 6},
        EditCase{"delEnd keeps the points", kFeb1, "99.99.9999", "p4 Y", "01.  .    ", 4},
        EditCase{"wordRight goes to the month", kFeb1, "99.99.9999", "W", "01.02.2024", 4},
        EditCase{"wordLeft to the start of the year", kFeb1, "99.99.9999", "p8 w", "01.02.2024", 7},
        EditCase{"delWordRight blanks the day", kFeb1, "99.99.9999", "T", "  .02.2024", 1},
        EditCase{"an empty date shows its points", Date(), "99.99.9999", "E", "  .  .    ", 1},
        EditCase{"typing into an empty date", Date(), "99.99.9999", "o:0103", "01.03.    ", 7},
        EditCase{
            "a date without a picture has the same mask", kFeb1, {}, "p3 o:9", "01.92.2024", 5}));

const Value kAmount = 12.5;  // STR gives "        12.50"

// Number cases, 13 places wide with the point at place 11. The first key typed at home clears the
// digits but keeps the point; a cursor move first keeps them. Typing 1 then 2 from place 10 writes
// place 10, skips the point and writes place 12, giving "        11.20" with the cursor at 13.
// Pressing the point right-aligns the typed whole part, so 34 becomes "        34.00" with the
// cursor at 12.
INSTANTIATE_TEST_SUITE_P(
    Number, EditTest,
    ::testing::Values(
        EditCase{"the buffer is STR of the value", kAmount, {}, "", "        12.50", 1},
        EditCase{"the first key at home clears the number", kAmount, {}, "o:3", "3         .  ", 2},
        EditCase{"insert at home clears too", kAmount, {}, "i:3", "3         .  ", 2},
        EditCase{"a move keeps the number", kAmount, {}, "> < o:3", "3       12.50", 2},
        EditCase{
            "the point right-aligns the whole part", kAmount, {}, "o:34 .", "        34.00", 12},
        EditCase{"decimals after the point", kAmount, {}, "o:34 . o:5", "        34.50", 13},
        EditCase{"the point jumps over the decimals", kAmount, {}, "p9 .", "        12.50", 12},
        EditCase{"letters are refused", kAmount, {}, "p9 o:a", "        12.50", 9},
        EditCase{"the minus sign is taken", kAmount, {}, "o:-7", "-7        .  ", 3},
        EditCase{"a full whole part refuses an insert", kAmount, {}, "> < i:9", "        12.50", 1},
        EditCase{"typing skips the point", kAmount, {}, "p10 o:12", "        11.20", 13},
        EditCase{"delete stays in the whole part", kAmount, {}, "p9 D", "        2 .50", 9},
        EditCase{"an integer has no point", 42, {}, "o:7 .", "         7", 11},
        EditCase{"undo after typing", kAmount, {}, "o:99 U", "        12.50", 1},
        EditCase{"a template sets the shape", 3.5, "999.99", "", "  3.50", 1},
        EditCase{"@Z shows zero blank", 0, "@Z 999.99", "o:4 .", "  4.00", 5}));

// The value that the buffer gives back, by type.
struct BackCase {
    // Like EditCase, but the expected result is the Value that unTransform builds rather than the
    // buffer.
    const char* what;
    Value value;
    std::optional<std::string> picture;
    std::string script;
    Value expected;
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.what; }

class UnTransformTest : public ::testing::TestWithParam<BackCase> {};

TEST_P(UnTransformTest, Value) {
    const BackCase& c = GetParam();
    Value var = c.value;
    INVISIBLEGET get(linkTo(var), "", c.picture);
    get.setFocus();
    run(get, c.script);
    EXPECT_EQ(get.unTransform(), c.expected) << get.buffer();
}

// A blank or incomplete date buffer reads back as an empty Date: p4 Y blanks month and year. o:30
// over 01.02.2024 gives 30.02.2024, a day February never has, so it is empty too. D blanks only
// the first day digit, and that buffer still reads as 1 February 2024. A blank number reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Types, UnTransformTest,
    ::testing::Values(
        BackCase{"text as typed", std::string(5, ' '), {}, "o:abc", std::string("abc  ")},
        BackCase{"@! text in upper case", std::string(5, ' '), "@!", "o:abc", std::string("ABC  ")},
        BackCase{"a date", kFeb1, "99.99.9999", "o:15032023", Date::fromYmd(2023, 3, 15)},
        BackCase{"a date with a blank day digit", kFeb1, "99.99.9999", "D", kFeb1},
        BackCase{"a partial date is empty", kFeb1, "99.99.9999", "p4 Y", Date()},
        BackCase{"an impossible date is empty", kFeb1, "99.99.9999", "o:30", Date()},
        BackCase{"a number unchanged", kAmount, {}, "", 12.5},
        BackCase{"a number typed at home", kAmount, {}, "o:34 . o:25", 34.25},
        BackCase{"a number typed left-aligned", kAmount, {}, "o:7", 7},
        BackCase{"a negative number", kAmount, {}, "o:-7 . o:5", -7.5},
        BackCase{"a blank number is zero", kAmount, {}, "Y", 0},
        BackCase{"a NIL value stays NIL", Value(), {}, "", Value()}));

// The width of 3 comes from the value at setFocus. updateBuffer and setBuffer both cut or pad
// later values to it, and unTransform applies @!, so xyz reads back as XYZ.
TEST(InvisibleGet, SetFocusFixesWidthAndOriginal) {
    Value var = std::string("ABC");
    INVISIBLEGET get(linkTo(var), "name", "@!");
    EXPECT_FALSE(get.hasFocus());
    get.setFocus();
    EXPECT_TRUE(get.hasFocus());
    EXPECT_EQ(get.type(), 'C');
    EXPECT_EQ(get.picture(), std::optional<std::string>("@!"));
    EXPECT_EQ(get.name(), "name");
    EXPECT_EQ(get.original(), Value("ABC"));

    var = std::string("abcdefgh");
    get.updateBuffer();
    EXPECT_EQ(get.buffer(), "ABC") << "a longer value is cut to the width";
    var = std::string("");
    get.updateBuffer();
    EXPECT_EQ(get.buffer(), "   ") << "a shorter value is padded";
    EXPECT_EQ(get.original(), Value("ABC")) << "updateBuffer does not renew the original";

    get.setBuffer("xyzzy");
    EXPECT_EQ(get.buffer(), "xyz");
    EXPECT_EQ(get.unTransform(), Value("XYZ"));
    get.setBuffer("q");
    EXPECT_EQ(get.buffer(), "q  ");
}

// undo reloads the original taken at setFocus, not the variable's current NEW, puts the cursor at
// place 1 and leaves the variable alone.
TEST(InvisibleGet, UndoRestoresTheOriginalWithoutWriting) {
    Value var = std::string("OLD ");
    INVISIBLEGET get(linkTo(var), "", "@!");
    get.setFocus();
    var = std::string("NEW ");
    get.updateBuffer();
    get.setPos(3);
    get.undo();
    EXPECT_EQ(get.buffer(), "OLD ");
    EXPECT_EQ(get.pos(), 1);
    EXPECT_EQ(var, Value("NEW ")) << "only the field's getData writes the variable";
}

TEST(InvisibleGet, NumberBufferKeepsItsPointWhenAssigned) {
    Value var = 12.5;
    INVISIBLEGET get(linkTo(var), "", std::nullopt);
    get.setFocus();
    get.setBuffer("7");  // what the field assigns for a value formatted without the decimals
    EXPECT_EQ(get.buffer(), "         7.00");
    EXPECT_EQ(get.unTransform(), Value(7));
    get.setBuffer("123456789012345");
    EXPECT_EQ(get.buffer(), "*************") << "too wide: asterisks, never cut digits";
    var = 1.25;
    get.updateBuffer();
    EXPECT_EQ(get.buffer(), "         1.25");
}

}  // namespace
}  // namespace vok
