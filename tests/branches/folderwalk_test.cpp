// The folder picker's line of descent, over real folders on a mapped drive.
#include "branches/folderwalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "support/temp_cwd.h"

namespace {

using vok::FolderLevel;

// One level as "CAPTION=path" items, the one that leads on marked with "*".
std::vector<std::string> shown(const FolderLevel& level) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < level.folders.size(); ++i) {
        const auto& f = level.folders[i];
        out.push_back((static_cast<int>(i) == level.next ? "*" : "") + plat::oemToUtf8(f.caption) +
                      "=" + plat::oemToUtf8(f.data));
    }
    return out;
}

class FolderWalk : public ::testing::Test {
  protected:
    FolderWalk() {
        for (const char* d : {"drive/alpha", "drive/VokDaten/x", "drive/VokDaten/Y",
                              "drive/a/b/c/deep", "drive/a/b/sibling", "drive/a/other"})
            cwd_.mkdirs(d);
        cwd_.write("drive/a/file.txt", "x");
        cwd_.mapDrive('c', "drive");
    }
    testsupport::TempCwd cwd_;
};

TEST_F(FolderWalk, OneLevelDownWrittenInAnyCase) {
    const auto levels = vok::walkToFolder("C:", "C:\\vokdaten");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(shown(levels[0]),
              (std::vector<std::string>{"A=C:\\A", "ALPHA=C:\\ALPHA", "*VOKDATEN=C:\\VOKDATEN"}));
    // Below the start folder the path keeps the start folder as it was written; "Y" comes
    // before "x" as listed.
    EXPECT_EQ(shown(levels[1]),
              (std::vector<std::string>{"Y=C:\\vokdaten\\Y", "X=C:\\vokdaten\\X"}));
}

TEST_F(FolderWalk, ThreeLevelsDownListOnlyTheTargetsSubfolders) {
    const auto levels = vok::walkToFolder("C:", "C:\\A\\B\\C");
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0].next, 0);
    EXPECT_EQ(shown(levels[1]), (std::vector<std::string>{"*B=C:\\A\\B", "OTHER=C:\\A\\OTHER"}));
    EXPECT_EQ(shown(levels[2]),
              (std::vector<std::string>{"*C=C:\\A\\B\\C", "SIBLING=C:\\A\\B\\SIBLING"}));
    EXPECT_EQ(shown(levels[3]), std::vector<std::string>{"DEEP=C:\\A\\B\\C\\DEEP"});
}

TEST_F(FolderWalk, EndsWhereTheTargetLeavesTheDrive) {
    struct Case {
        const char* target;
        std::size_t levels;
    } cases[] = {
        {"C:", 1},                 // the drive itself: its folders
        {"C:\\", 1},               // the same with a backslash
        {"C:\\NOPE\\DEEP", 1},     // a folder that does not exist: the drive's folders
        {"D:\\VOKDATEN", 1},       // another drive: no match
        {"\\\\server\\share", 1},  // no drive at all
        {"C:\\VOKDATEN\\", 2},     // a trailing backslash opens the folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto levels = vok::walkToFolder("C:", c.target);
        ASSERT_EQ(levels.size(), c.levels);
        EXPECT_EQ(levels.back().next, -1);
    }
    EXPECT_EQ(vok::walkToFolder("C:", "C:")[0].folders.size(), 3u);
}

// Above the target the order is that of the upper-case names; in the target's own list that of
// the names as on disk, although they are shown upper case.
TEST_F(FolderWalk, OrderAboveAndInTheTarget) {
    for (const char* d : {"drive/m/b", "drive/m/C", "drive/m/a", "drive/M2"}) cwd_.mkdirs(d);
    EXPECT_EQ(shown(vok::walkToFolder("C:", "C:\\m")[1]),
              (std::vector<std::string>{"C=C:\\m\\C", "A=C:\\m\\A", "B=C:\\m\\B"}));
    cwd_.mkdirs("drive/b");
    const auto top = vok::walkToFolder("C:", "C:\\m\\a")[0];
    std::vector<std::string> captions;
    for (const auto& f : top.folders) captions.push_back(f.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"A", "ALPHA", "B", "M", "M2", "VOKDATEN"}));
}

TEST_F(FolderWalk, NonAsciiNamesAreShownAndOpenOnEveryLevel) {
    cwd_.mkdirs("drive/Übung/größe");
    const auto levels = vok::walkToFolder("C:", plat::utf8ToOem("C:\\übung"));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(shown(levels[0]).back(), "*ÜBUNG=C:\\ÜBUNG");
    EXPECT_EQ(shown(levels[1]), std::vector<std::string>{"GRÖßE=C:\\übung\\GRÖßE"});
}

// A name with characters the OEM code page lacks is shown readably, upper case where the code
// page has the letter, but marked as not storable: its path spells them "?" and names nothing.
TEST_F(FolderWalk, NamesOutsideTheCodePageAreShownButNotStorable) {
    cwd_.mkdirs("drive/\u65e5\u672c/unten");
    cwd_.mkdirs("drive/B\u00fcro\u20ac");
    cwd_.mkdirs("drive/??");  // a folder really named so: storable
    std::vector<std::string> shown, refused;
    const auto drive = vok::walkToFolder("C:", "C:");
    for (const auto& f : drive[0].folders) (f.storable ? shown : refused).push_back(f.shown);
    // The drive's own list, in the order of the names on disk.
    EXPECT_EQ(refused, (std::vector<std::string>{"\u65e5\u672c", "B\u00dcRO\u20ac"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"??", "VOKDATEN", "A", "ALPHA"}));

    // The path of such a folder ("C:\\??") leads to the folder of that name, never into it.
    const auto levels = vok::walkToFolder("C:", "C:\\??");
    ASSERT_EQ(levels.size(), 2u);
    const FolderLevel& top = levels[0];
    ASSERT_GE(top.next, 0);
    EXPECT_TRUE(top.folders[top.next].storable);
    EXPECT_TRUE(levels[1].folders.empty());
}

TEST_F(FolderWalk, FolderHoldsNothing) {
    cwd_.mkdirs("drive/empty");
    EXPECT_TRUE(vok::folderHoldsNothing("C:\\EMPTY"));
    EXPECT_FALSE(vok::folderHoldsNothing("C:\\A"));  // subfolders
    EXPECT_TRUE(vok::folderHoldsNothing("C:\\A\\B\\C\\DEEP"));
    cwd_.write("drive/empty/f.txt", "x");
    EXPECT_FALSE(vok::folderHoldsNothing("C:\\EMPTY"));  // a file
}

}  // namespace
