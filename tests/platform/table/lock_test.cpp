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

using testing::TempDir;

// A second process that runs one step per byte it reads from the parent and answers with a byte.
class Other {
  public:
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
    ~Other() {
        ask('q');
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Other(const Other&) = delete;
    Other& operator=(const Other&) = delete;
    char ask(char c) {
        if (::write(toChild_[1], &c, 1) != 1) return '!';
        if (c == 'q') return 'q';
        char answer = '!';
        if (::read(toParent_[0], &answer, 1) != 1) return '!';
        return answer;
    }

  private:
    int toChild_[2];
    int toParent_[2];
    pid_t pid_ = -1;
};

TEST(Locks, ExclusiveOpenKeepsAnotherProgramOutAndTheOtherWayRound) {
    TempDir dir;
    DbfFile::create(dir / "X.DBF", {{"A", 'C', 1, 0}});
    std::unique_ptr<DbfFile> theirs;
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
        EXPECT_EQ(other.ask('s'), 'h');
        EXPECT_EQ(other.ask('x'), 'h');
    }
    EXPECT_EQ(other.ask('s'), 'y');  // free again once we closed
    Workspace ws;
    EXPECT_FALSE(ws.use(dir / "X.DBF", "X", OpenMode::Exclusive));
    EXPECT_TRUE(ws.netErr());
    EXPECT_TRUE(ws.use(dir / "X.DBF", "X", OpenMode::Shared));
    EXPECT_FALSE(ws.netErr());
    ws.closeAll();
    EXPECT_EQ(other.ask('c'), 'y');
    EXPECT_EQ(other.ask('x'), 'y');
    EXPECT_FALSE(ws.use(dir / "X.DBF", "X", OpenMode::Shared));
    EXPECT_TRUE(ws.netErr());
}

// The start and length of the lock another open holds over [start, start + length), or {-1, 0}.
std::pair<off_t, off_t> heldLock(const std::filesystem::path& file, off_t start, off_t length) {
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
    EXPECT_FALSE(ours->lockRecord(5));
    EXPECT_TRUE(ours->lockRecord(6));
    EXPECT_FALSE(ours->lockFile());  // their record 5 is inside the file range
    EXPECT_EQ(other.ask('6'), 'n');
    EXPECT_EQ(other.ask('f'), 'n');
    ours->unlockAll();
    EXPECT_EQ(other.ask('6'), 'y');
    EXPECT_EQ(other.ask('u'), 'y');
    EXPECT_TRUE(ours->lockFile());
    EXPECT_EQ(heldLock(dir / "L.DBF", 1, 0), (std::pair<off_t, off_t>(2, 1'000'000'000)));
    EXPECT_TRUE(ours->lockRecord(3));  // covered by our file lock
    EXPECT_EQ(other.ask('5'), 'n');
    EXPECT_EQ(other.ask('f'), 'n');
    ours->unlockAll();
    EXPECT_EQ(other.ask('f'), 'y');
    EXPECT_FALSE(ours->lockRecord(1));
}

}  // namespace
}  // namespace plat::table
