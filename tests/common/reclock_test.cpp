// Record and file locks against a lock that a real second program holds.
#include "common/reclock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common/lockretry.h"
#include "data/dialog_support.h"
#include "platform/gui/controls.h"
#include "platform/table/dbf.h"
#include "platform/table/table.h"
#include "support/gui_app.h"
#include "support/holdlock.h"
#include "support/scratch_dir.h"

namespace {

using namespace plat::table;
using Clock = std::chrono::steady_clock;

// LockRetry counts polls: every tenth poll is a lock attempt, and the count is over at 101, which
// gives ten attempts. The status shows the count divided by ten, so 101 gives 10 and 140 gives 14.
TEST(LockRetry, CountsPollsAttemptsAndTheCancelButton) {
    vok::LockRetry none;
    std::vector<int> attempts;
    while (!none.over())
        if (none.poll()) attempts.push_back(none.count());
    EXPECT_EQ(attempts, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(none.count(), 101);
    // File and record statuses differ in their spacing after "Versuch", and the texts must match
    // exactly.
    EXPECT_EQ(none.status(vok::LockRetry::Kind::File),
              "10. Versuch  Dateisperre, zur Zeit nicht möglich ");

    // Pressed after 37 polls: 138, over without a further attempt.
    vok::LockRetry early;
    for (int i = 0; i < 37; ++i) early.poll();
    // After cancel the next poll is the last one, and it is an attempt only if it lands on a
    // multiple of ten.
    early.cancel();
    EXPECT_FALSE(early.poll());
    EXPECT_TRUE(early.over());
    // Pressed after 39 polls: the poll lands on 140 and makes one last attempt.
    vok::LockRetry late;
    for (int i = 0; i < 39; ++i) late.poll();
    late.cancel();
    EXPECT_TRUE(late.poll());
    EXPECT_EQ(late.status(vok::LockRetry::Kind::Record),
              "14. Versuch    Datensatzsperre, zur Zeit nicht möglich ");
}

using testsupport::Holder;

// What the lock window showed: its titles when shown, the texts of its status line.
class WindowWatch : public QObject {
  public:
    // Filters events for the whole application, so windows that the lock code creates are seen
    // without a handle to them.
    WindowWatch() { qApp->installEventFilter(this); }
    ~WindowWatch() override { qApp->removeEventFilter(this); }
    // Records the titles of shown top-level windows titled " Netzwerk Info:..." and the texts of
    // labels painted inside them; returning false lets every event go on.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Show && obj->isWidgetType()) {
            auto* w = static_cast<QWidget*>(obj);
            if (w->isWindow() && w->windowTitle().startsWith(" Netzwerk Info:"))
                titles.push_back(w->windowTitle().toStdString());
        }
        if (auto* label = qobject_cast<QLabel*>(obj); label && ev->type() == QEvent::Paint) {
            if (label->window()->windowTitle().startsWith(" Netzwerk Info:"))
                statuses.insert(label->text().toStdString());
        }
        return false;
    }
    std::vector<std::string> titles;
    // A set, so repeated paints of one text count once.
    std::set<std::string> statuses;
};

QWidget* lockWindow() { return testsupport::shownWindowStartingWith(" Netzwerk Info:"); }

class LockTest : public ::testing::Test {
  protected:
    // An owner dialog holds the application focus, so tests can check that the lock window hands
    // it back.
    void SetUp() override {
        testsupport::startGui();
        watch = std::make_unique<WindowWatch>();
        owner = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, plat::Pos{100, 100},
                                               plat::Size{300, 200});
        owner->create();
        owner->show();
        plat::SETAPPFOCUS(owner.get());
        DBCREATE(dir / "T.DBF", {{"A", 'C', 4, 0}});
        DBSELECTAREA(1);
        ASSERT_TRUE(DBUSEAREA(dir / "T.DBF", "T", OpenMode::Shared));
        // The two records are appended under a file lock, and DBUNLOCK releases it, so the table
        // starts unlocked.
        ASSERT_TRUE(FLOCK());
        DBAPPEND();
        DBAPPEND();
        DBUNLOCK();
        // Record 2 is current: RECLOCK locks it, and the holders lock r2 against it.
        DBGOTO(2);
    }
    void TearDown() override {
        DBCLOSEALL();
        owner.reset();
        watch.reset();
    }
    // Times one call and hands its result back through result.
    double secondsOf(const std::function<bool()>& call, bool& result) {
        const auto start = Clock::now();
        result = call();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The ten status texts, numbered 1 to 10, that one retry series may paint.
    std::set<std::string> attempts(const char* text) {
        std::set<std::string> s;
        for (int i = 1; i <= 10; ++i) s.insert(std::to_string(i) + text);
        return s;
    }

    testsupport::ScratchDir dir;
    std::unique_ptr<plat::Dialog> owner;
    std::unique_ptr<WindowWatch> watch;
};

TEST_F(LockTest, AFreeRecordOrTableIsLockedAtOnceWithoutAWindow) {
    bool ok = false;
    // Under 0.2 s means no retry wait happened.
    EXPECT_LT(secondsOf([] { return vok::RECLOCK("ART"); }, ok), 0.2);
    EXPECT_TRUE(ok);
    EXPECT_LT(secondsOf([] { return vok::FILLOCK(); }, ok), 0.2);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(watch->titles.empty());
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(SELECT(), 1);
    // Both stay held: the other program is kept out.
    auto other = DbfFile::open(dir / "T.DBF", OpenMode::Shared);
    // FILLOCK still holds the file, so another open cannot lock even record 1.
    EXPECT_FALSE(other->lockRecord(1));
}

TEST_F(LockTest, ARecordHeldThroughoutIsRetriedTenTimesForAboutASecond) {
    // r2 and -1 as holdlock takes them: record 2 is held and never released, so all ten attempts
    // fail.
    Holder holder(dir / "T.DBF", "r2", -1);
    ASSERT_TRUE(holder.ready());
    bool ok = true;
    // RECLOCK without an alias gives a title with nothing after the colon and blank.
    const double s = secondsOf([] { return vok::RECLOCK(); }, ok);
    EXPECT_FALSE(ok);
    EXPECT_GT(s, 0.9);
    EXPECT_LT(s, 3.0);
    EXPECT_EQ(watch->titles, std::vector<std::string>{" Netzwerk Info: "});
    // The painted status lines count the attempts from 1 to 10.
    const auto expected = attempts(". Versuch    Datensatzsperre, zur Zeit nicht möglich ");
    // Empty label texts are allowed; any other painted text must be one of the ten.
    for (const std::string& t : watch->statuses) EXPECT_TRUE(t.empty() || expected.count(t)) << t;
    EXPECT_TRUE(watch->statuses.count("1. Versuch    Datensatzsperre, zur Zeit nicht möglich "));
    EXPECT_TRUE(watch->statuses.count("10. Versuch    Datensatzsperre, zur Zeit nicht möglich "));
    EXPECT_EQ(lockWindow(), nullptr);
    // Once the window closes, the focus is back on the owner dialog.
    EXPECT_EQ(plat::SETAPPFOCUS(), owner.get());
}

TEST_F(LockTest, ALockReleasedHalfWayIsTakenAtTheNextAttempt) {
    // Released after 450 ms, so an attempt at about half a second takes the lock.
    Holder holder(dir / "T.DBF", "r2", 450);
    ASSERT_TRUE(holder.ready());
    bool ok = false;
    const double s = secondsOf([] { return vok::RECLOCK("KUNDEN"); }, ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(s, 0.4);
    EXPECT_LT(s, 1.5);
    EXPECT_EQ(watch->titles, std::vector<std::string>{" Netzwerk Info: KUNDEN"});
    EXPECT_EQ(lockWindow(), nullptr);
}

TEST_F(LockTest, EscGivesUpAndGivesTheFocusBack) {
    Holder holder(dir / "T.DBF", "r2", -1);
    ASSERT_TRUE(holder.ready());
    // Esc at 250 ms, while the retries run, ends them well before the ten attempts' full second.
    testsupport::later(250, [] {
        if (QWidget* w = lockWindow()) QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    });
    bool ok = true;
    const double s = secondsOf([] { return vok::RECLOCK(); }, ok);
    EXPECT_FALSE(ok);
    EXPECT_LT(s, 0.7);
    EXPECT_EQ(lockWindow(), nullptr);
    EXPECT_EQ(plat::SETAPPFOCUS(), owner.get());
}

TEST_F(LockTest, TheButtonGivesUp) {
    Holder holder(dir / "T.DBF", "f", -1);
    ASSERT_TRUE(holder.ready());
    testsupport::later(250, [] {
        if (QWidget* w = lockWindow()) testsupport::clickButton(w->findChild<QPushButton*>());
    });
    bool ok = true;
    const double s = secondsOf([] { return vok::FILLOCK(); }, ok);
    EXPECT_FALSE(ok);
    EXPECT_LT(s, 0.7);
    // FILLOCK's window title has nothing after the colon.
    EXPECT_EQ(watch->titles, std::vector<std::string>{" Netzwerk Info:"});
}

// First a lock on record 1 must block FILLOCK through all ten attempts; then a file lock released
// after 450 ms must let it through, with record 2 still current.
TEST_F(LockTest, ATableHeldThroughoutOrReleasedHalfWay) {
    {
        Holder holder(dir / "T.DBF", "r1", -1);  // one record lock keeps the file lock out
        ASSERT_TRUE(holder.ready());
        bool ok = true;
        const double s = secondsOf([] { return vok::FILLOCK(); }, ok);
        EXPECT_FALSE(ok);
        EXPECT_GT(s, 0.9);
        EXPECT_LT(s, 3.0);
        EXPECT_TRUE(watch->statuses.count("10. Versuch  Dateisperre, zur Zeit nicht möglich "));
    }
    Holder holder(dir / "T.DBF", "f", 450);
    ASSERT_TRUE(holder.ready());
    bool ok = false;
    const double s = secondsOf([] { return vok::FILLOCK(); }, ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(s, 0.4);
    EXPECT_EQ(RECNO(), 2u);
}

}  // namespace
