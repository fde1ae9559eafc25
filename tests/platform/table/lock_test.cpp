// Locks against a real second process: exclusive against shared opens, record against file locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/table/dbf.h"
#include "platform/table/dbf_testutil.h"
#include "platform/table/workarea.h"

namespace plat::table {
namespace {

using testing::raised;
using testing::TempDir;

// A second process that runs one step per byte it reads from the parent and answers with a byte.
class Other {
  public:
    // Forks a child that reads one byte at a time from the parent, runs step on it and writes back
    // the one-byte answer, until it reads 'q' or the pipe fails. The child then calls _exit(0) so
    // it never returns into the test. Because step runs in the child, anything the lambda captures
    // by reference (such as theirs) is the child's own copy, and files it opens are held by a
    // separate process.
    explicit Other(std::function<char(char)> step) {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            char c;
            while (::read(toChild_[0], &c, 1) == 1 && c != 'q') {
                const char answer = step(c);
                if (::write(toParent_[1], &answer, 1) != 1) break;
            }
            ::_exit(0);
        }
    }
    // Sends 'q' so the child leaves its loop, then waits for it so the child is reaped before the
    // test goes on.
    ~Other() {
        ask('q');
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Other(const Other&) = delete;
    Other& operator=(const Other&) = delete;
    // Returns '!' when the write or the read fails. For 'q' it does not wait for an answer,
    // because the child exits without writing one.
    char ask(char c) {
        if (::write(toChild_[1], &c, 1) != 1) return '!';
        if (c == 'q') return 'q';
        char answer = '!';
        if (::read(toParent_[0], &answer, 1) != 1) return '!';
        return answer;
    }

  private:
    // The parent writes to toChild_[1] and the child reads toChild_[0]; toParent_ carries the
    // answers the other way.
    int toChild_[2];
    int toParent_[2];
    pid_t pid_ = -1;
};

TEST(Locks, ExclusiveOpenKeepsAnotherProgramOutAndTheOtherWayRound) {
    TempDir dir;
    DbfFile::create(dir / "X.DBF", {{"A", 'C', 1, 0}});
    std::unique_ptr<DbfFile> theirs;
    // 's' and 'x' replace theirs with a shared or exclusive open, and 'c' closes it. The answer is
    // 'y' when theirs is open, 'h' when the open failed and reported the table as held, and 'n'
    // otherwise.
    Other other([&](char c) -> char {
        bool held = false;
        switch (c) {
            case 's':
                theirs = DbfFile::open(dir / "X.DBF", OpenMode::Shared, &held);
                break;
            case 'x':
                theirs = DbfFile::open(dir / "X.DBF", OpenMode::Exclusive, &held);
                break;
            case 'c':
                theirs.reset();
                return 'y';
        }
        return theirs ? 'y' : (held ? 'h' : 'n');
    });

    {
        Workspace ws;
        ASSERT_TRUE(ws.use(dir / "X.DBF", "X", OpenMode::Exclusive));
        // While our exclusive open lasts, both kinds of open in the other process fail with held
        // set.
        EXPECT_EQ(other.ask('s'), 'h');
        EXPECT_EQ(other.ask('x'), 'h');
    }
    // The workspace closed at the end of the block above, so their shared open succeeds and stays
    // open for the next steps.
    EXPECT_EQ(other.ask('s'), 'y');  // free again once we closed
    Workspace ws;
    // Their shared open keeps our exclusive open out and sets netErr, yet our own shared open
    // beside theirs succeeds.
    EXPECT_FALSE(ws.use(dir / "X.DBF", "X", OpenMode::Exclusive));
    EXPECT_TRUE(ws.netErr());
    EXPECT_TRUE(ws.use(dir / "X.DBF", "X", OpenMode::Shared));
    EXPECT_FALSE(ws.netErr());
    ws.closeAll();
    // They close and reopen exclusively, so now even our shared open fails.
    EXPECT_EQ(other.ask('c'), 'y');
    EXPECT_EQ(other.ask('x'), 'y');
    EXPECT_FALSE(ws.use(dir / "X.DBF", "X", OpenMode::Shared));
    EXPECT_TRUE(ws.netErr());
}

// A create does not rename a new file over a table that is open, here or in another program: the
// holder's writes would go into a file without a name. Retry tries again; once nobody holds the
// file it is replaced.
TEST(Locks, ACreateDoesNotReplaceATableInUse) {
    TempDir dir;
    const std::filesystem::path file = dir / "BUSY.DBF";
    const std::vector<FieldSpec> fields = {{"A", 'C', 4, 0}};
    std::unique_ptr<DbfFile> theirs;
    // Every command first drops whatever the child held, so 'c' only closes. 'f' opens shared and
    // then takes a file lock, answering 'n' when the lock fails.
    Other other([&](char c) -> char {
        theirs.reset();
        if (c == 's' || c == 'f') theirs = DbfFile::open(file, OpenMode::Shared);
        if (c == 'x') theirs = DbfFile::open(file, OpenMode::Exclusive);
        if (c == 'f' && theirs && !theirs->lockFile()) return 'n';
        return theirs || c == 'c' ? 'y' : 'n';
    });
    struct Case {
        const char* name;
        // hold is called once per case; the function it returns undoes the hold.
        std::function<std::function<void()>()> hold;  // holds the file; returns the release
    };
    Workspace ws;
    // Each mode gives a hold that opens the table in our workspace; its release closes every open
    // in that workspace.
    const auto ours = [&](OpenMode mode) {
        return [&ws, &file, mode]() -> std::function<void()> {
            EXPECT_TRUE(ws.use(file, "BUSY", mode));
            return [&ws] { ws.closeAll(); };
        };
    };
    // Each command gives a hold that asks the other process to take the table; its release sends
    // 'c'.
    const auto another = [&](char how) {
        return [&other, how]() -> std::function<void()> {
            EXPECT_EQ(other.ask(how), 'y');
            return [&other] { other.ask('c'); };
        };
    };
    const std::vector<Case> cases = {
        {"shared here", ours(OpenMode::Shared)},
        {"exclusive here", ours(OpenMode::Exclusive)},
        {"read-only here", ours(OpenMode::ReadOnly)},
        {"shared in another program", another('s')},
        {"file-locked in another program", another('f')},
        {"exclusive in another program", another('x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh table holding one record. A create that got through would
        // leave zero records, so the unchanged bytes below show that it did not.
        DbfFile::create(file, fields);
        {
            auto t = DbfFile::open(file, OpenMode::Exclusive);
            t->append();
            t->put(0, Value("kept"));
        }
        const std::string before = testing::readFile(file);
        std::function<void()> release = c.hold();
        const ErrorInfo e = raised([&] { DbfFile::create(file, fields); });
        EXPECT_EQ(e.genCode, gencode::kLock);
        EXPECT_EQ(e.description, "Datei wird von einem anderen Programm benutzt");
        EXPECT_EQ(e.filename, file.string());
        EXPECT_EQ(e.operation, "DBCREATE");
        EXPECT_TRUE(e.canRetry);
        EXPECT_EQ(testing::readFile(file), before);

        // The holder lets go while the box is up: Retry replaces the file.
        int asked = 0;
        {
            // The handler runs once, releases the hold and asks for Retry, so the second attempt
            // finds the file free and replaces it with an empty table.
            ScopedErrorHandler retry([&](const ErrorInfo&) {
                ++asked;
                release();
                return ErrorAction::Retry;
            });
            DbfFile::create(file, fields);
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(DbfFile::open(file, OpenMode::ReadOnly)->recordCount(), 0u);
    }
}

// The start and length of the lock another open holds over [start, start + length), or {-1, 0}.
std::pair<off_t, off_t> heldLock(const std::filesystem::path& file, off_t start, off_t length) {
    // F_OFD_GETLK reports a lock held through another open that would conflict with a write lock
    // over the range, or sets l_type to F_UNLCK when there is none.
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    ::fcntl(fd, F_OFD_GETLK, &fl);
    ::close(fd);
    if (fl.l_type == F_UNLCK) return {-1, 0};
    return {fl.l_start, fl.l_len};
}

TEST(Locks, RecordAndFileLocksExcludeEachOtherAcrossPrograms) {
    TempDir dir;
    DbfFile::create(dir / "L.DBF", {{"A", 'C', 1, 0}});
    {
        auto t = DbfFile::open(dir / "L.DBF", OpenMode::Exclusive);
        for (int i = 0; i < 10; ++i) t->append();
    }
    std::unique_ptr<DbfFile> theirs;
    // The first command opens the table shared in the child, and later commands reuse that open.
    Other other([&](char c) -> char {
        if (!theirs) theirs = DbfFile::open(dir / "L.DBF", OpenMode::Shared);
        switch (c) {
            case '5':
                return theirs->lockRecord(5) ? 'y' : 'n';
            case '6':
                return theirs->lockRecord(6) ? 'y' : 'n';
            case 'f':
                return theirs->lockFile() ? 'y' : 'n';
            case 'u':
                theirs->unlockAll();
                return 'y';
        }
        return '?';
    });
    auto ours = DbfFile::open(dir / "L.DBF", OpenMode::Shared);
    ASSERT_EQ(other.ask('5'), 'y');
    // Lock mode 1, offset 1: record 5 is the byte at 6.
    EXPECT_EQ(heldLock(dir / "L.DBF", 2, 100), (std::pair<off_t, off_t>(6, 1)));
    // Their lock on record 5 keeps ours out, but record 6 is free.
    EXPECT_FALSE(ours->lockRecord(5));
    EXPECT_TRUE(ours->lockRecord(6));
    EXPECT_FALSE(ours->lockFile());  // their record 5 is inside the file range
    // Now our lock on record 6 blocks them, and so does our file lock attempt being refused? No:
    // their file lock fails because our record 6 lies inside the file range.
    EXPECT_EQ(other.ask('6'), 'n');
    EXPECT_EQ(other.ask('f'), 'n');
    ours->unlockAll();
    // After our unlockAll, record 6 is free for them.
    EXPECT_EQ(other.ask('6'), 'y');
    EXPECT_EQ(other.ask('u'), 'y');
    EXPECT_TRUE(ours->lockFile());
    // A length of 0 asks about everything from offset 1 on. Our file lock is reported as starting
    // at 2 with a length of 1,000,000,000.
    EXPECT_EQ(heldLock(dir / "L.DBF", 1, 0), (std::pair<off_t, off_t>(2, 1'000'000'000)));
    EXPECT_TRUE(ours->lockRecord(3));  // covered by our file lock
    EXPECT_EQ(other.ask('5'), 'n');
    EXPECT_EQ(other.ask('f'), 'n');
    ours->unlockAll();
    EXPECT_EQ(other.ask('f'), 'y');
    // Their file lock taken just before still covers record 1.
    EXPECT_FALSE(ours->lockRecord(1));
}

}  // namespace
}  // namespace plat::table
