// The address memo window and the name turned round for letters.
#include "common/adrmemo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/letters.h"
#include "data/dialog_support.h"
#include "platform/table/dbf.h"
#include "platform/table/table.h"
#include "support/gui_app.h"
#include "support/scratch_dir.h"

namespace {

using namespace plat::table;
using plat::Value;

// Each case is a NAME1 text and its letter form. The part after the first comma, trimmed, moves to
// the front. A third part such as a title is dropped. A blank after the comma leaves the text
// unchanged. The surname keeps its own trailing blanks, so "Meier ,  Anna  " ends in one blank.
TEST(NamTok, TurnsSurnameCommaFirstNameRound) {
    const struct {
        const char *name, *expected;
    } cases[] = {
        {"Meier, Anna", "Anna Meier"},      {"Meier", "Meier"}, {"Meier, Anna, Dr.", "Anna Meier"},
        {"Meier ,  Anna  ", "Anna Meier "},  // the first part keeps its blanks
        {"Meier,   ", "Meier,   "},         {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vok::NAMTOK(c.name), c.expected) << c.name;
}

// Null while no shown window's title starts so; the wait in whenOpen and the closing checks rely
// on that.
QWidget* memoWindow() { return testsupport::shownWindowStartingWith(" Memo:"); }

class AdrMemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        // MEMO is the fourth field, so storedMemo reads it as index 3. Its texts go to ADR.DBT,
        // which the untouched-files test reads as well.
        DBCREATE(
            dir / "ADR.DBF",
            {{"NAME1", 'C', 20, 0}, {"PLZ", 'C', 6, 0}, {"ORT", 'C', 20, 0}, {"MEMO", 'M', 10, 0}});
        DBSELECTAREA(3);
        ASSERT_TRUE(DBUSEAREA(dir / "ADR.DBF", "A1", OpenMode::Shared));
        // Appending to a shared table needs the file lock; DBUNLOCK releases it so other handles
        // in the tests can lock records or the file.
        ASSERT_TRUE(FLOCK());
        const char* rows[][4] = {{"Meier, Anna", "80331", "Muenchen", "alt"},
                                 {"Adam, Karl", "10115", "Berlin", "zwei"}};
        for (const auto& r : rows) {
            DBAPPEND();
            FIELDPUT("NAME1", Value(r[0]));
            FIELDPUT("PLZ", Value(r[1]));
            FIELDPUT("ORT", Value(r[2]));
            FIELDPUT("MEMO", Value(r[3]));
        }
        DBUNLOCK();
        // ADRMEMO works on the current record, so the window opens on "Meier, Anna".
        DBGOTO(1);
        owner = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, plat::Pos{100, 100},
                                               plat::Size{500, 400});
        owner->create();
        owner->show();
        plat::SETAPPFOCUS(owner.get());
    }
    void TearDown() override {
        DBCLOSEALL();
        owner.reset();
    }
    // The memo of a record as the file holds it.
    std::string storedMemo(std::uint32_t recno) {
        // A handle of its own reads what the file holds, not the work area's buffer.
        auto t = DbfFile::open(dir / "ADR.DBF", OpenMode::ReadOnly);
        t->load(recno);
        return t->get(3).text();
    }
    // Once the window is up: fn with it.
    void whenOpen(std::function<void(QWidget*)> fn) {
        // ADRMEMO blocks until its window closes, so the action is queued to run as soon as the
        // window shows, and set up before the call.
        testsupport::whenWaiting([] { return memoWindow() != nullptr; },
                                 [fn] { fn(memoWindow()); });
    }

    testsupport::ScratchDir dir;
    std::unique_ptr<plat::Dialog> owner;
};

TEST_F(AdrMemoTest, EscWithoutTypingWritesNothing) {
    QString title, shown;
    QRect geometry;
    whenOpen([&](QWidget* w) {
        title = w->windowTitle();
        shown = w->findChild<QPlainTextEdit*>()->toPlainText();
        geometry = w->geometry();
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    });
    vok::ADRMEMO(owner.get());
    // The name is trimmed and followed by two blanks; the six-wide PLZ "80331 " plus two blanks
    // gives three blanks before ORT.
    EXPECT_EQ(title, " Memo:  Meier, Anna  80331   Muenchen");
    EXPECT_EQ(shown, "alt");
    EXPECT_EQ(geometry.size(), QSize(428 - 8, 278 - 28));
    EXPECT_EQ(memoWindow(), nullptr);
    EXPECT_EQ(storedMemo(1), "alt");
    // Closing leaves the record pointer where it was.
    EXPECT_EQ(RECNO(), 1u);
}

// Closed without a change, the window writes nothing, not even the same memo again: the
// table and the memo file keep their bytes and their time of last change.
TEST_F(AdrMemoTest, ClosingWithoutAChangeLeavesTheFilesUntouched) {
    // Contents plus the nanosecond time of last change of both files, so a write of identical
    // bytes still changes the string.
    const auto bytes = [this] {
        std::string all;
        for (const char* name : {"ADR.DBF", "ADR.DBT"}) {
            std::ifstream in(dir / name, std::ios::binary);
            struct stat st {};
            ::stat((dir / name).c_str(), &st);
            all += std::string(std::istreambuf_iterator<char>(in), {}) + '|' +
                   std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) +
                   '|';
        }
        return all;
    };
    // Both ways of closing are tried in turn, each against a fresh snapshot; findChild takes the
    // first push button.
    const std::function<void(QWidget*)> closers[] = {
        [](QWidget* w) { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); },
        [](QWidget* w) { testsupport::clickButton(w->findChild<QPushButton*>()); },
    };
    for (const auto& close : closers) {
        const std::string before = bytes();
        ASSERT_GT(before.size(), 2u);
        whenOpen(close);
        vok::ADRMEMO(owner.get());
        EXPECT_EQ(memoWindow(), nullptr);
        EXPECT_TRUE(bytes() == before) << "the files were written";
    }
}

TEST_F(AdrMemoTest, TypingAndTheButtonWriteUnderALockReleasedAtOnce) {
    whenOpen([](QWidget* w) {
        // Ctrl+End puts the cursor after "alt", so " neu" is appended; the click waits so the
        // typed keys are handled first.
        QTest::keyClick(w->windowHandle(), Qt::Key_End, Qt::ControlModifier);
        testsupport::typeText(w->windowHandle(), " neu");
        testsupport::later(30, [w] { testsupport::clickButton(w->findChild<QPushButton*>()); });
    });
    vok::ADRMEMO(owner.get());
    EXPECT_EQ(storedMemo(1), "alt neu");
    auto other = DbfFile::open(dir / "ADR.DBF", OpenMode::Shared);
    // Locking the whole file through a second handle succeeds only if ADRMEMO let its lock go.
    EXPECT_TRUE(other->lockFile());  // no lock of ours left
}

TEST_F(AdrMemoTest, AnEditIsDroppedWhenAnotherProgramHoldsTheRecord) {
    auto other = DbfFile::open(dir / "ADR.DBF", OpenMode::Shared);
    // The other handle keeps record 1 locked while the text is typed and the window closes.
    ASSERT_TRUE(other->lockRecord(1));
    whenOpen([](QWidget* w) {
        testsupport::typeText(w->windowHandle(), "x");
        testsupport::later(30, [w] { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); });
    });
    vok::ADRMEMO(owner.get());
    EXPECT_EQ(storedMemo(1), "alt");
}

TEST_F(AdrMemoTest, TheWindowFollowsTheRecordPointer) {
    QString title, shown;
    whenOpen([&](QWidget* w) {
        testsupport::typeText(w->windowHandle(), "verworfen");
        testsupport::later(30, [&, w] {
            // The typed "verworfen" is thrown away when the event makes the window reload from
            // record 2; neither record is written, as the last two checks show.
            DBGOTO(2);  // as another window of the program would move it
            plat::POSTAPPEVENT(plat::EVT_USER);
            testsupport::later(30, [&, w] {
                title = w->windowTitle();
                shown = w->findChild<QPlainTextEdit*>()->toPlainText();
                QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
            });
        });
    });
    vok::ADRMEMO(owner.get());
    EXPECT_EQ(title, " Memo:  Adam, Karl  10115   Berlin");
    EXPECT_EQ(shown, "zwei");
    EXPECT_EQ(storedMemo(1), "alt");
    EXPECT_EQ(storedMemo(2), "zwei");
}

}  // namespace
