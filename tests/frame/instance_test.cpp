// The single-instance marker against markers of other users and other programs. Another user is
// the user nobody: the test runs as root and acquires the marker in a child that gives root up.
#include "frame/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vok {
void PrintTo(InstanceMarker::Result r, std::ostream* out) {
    static const char* const names[] = {"Held", "Taken", "NotWritable", "Stranded", "Unchecked"};
    *out << names[static_cast<int>(r)];
}
}  // namespace vok

namespace {

using R = vok::InstanceMarker::Result;
constexpr uid_t kNobody = 65534;

// What acquire() gave: the result and the owner it named.
struct Outcome {
    R result = R::Taken;
    std::string owner;
};

// Acquires the marker in a child process running as `uid` (root: as it is), which then ends
// without releasing it, as a killed run would.
Outcome acquireAs(uid_t uid, const std::string& marker) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0)) ::_exit(2);
        vok::InstanceMarker m;
        const std::string said =
            std::to_string(static_cast<int>(m.acquire(marker))) + ":" + m.owner();
        (void)!::write(out[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    const std::size_t colon = said.find(':');
    if (colon == std::string::npos) return {};
    return {static_cast<R>(std::stoi(said.substr(0, colon))), said.substr(colon + 1)};
}

// A running instance of root in another process: holds the marker until the object goes.
class RunningInstance {
  public:
    explicit RunningInstance(const std::string& marker) {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            vok::InstanceMarker m;
            const char held = m.acquire(marker) == R::Held ? 'h' : 'n';
            (void)!::write(ready[1], &held, 1);
            char c;
            (void)!::read(stop[0], &c, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        char held = 0;
        held_ = ::read(ready[0], &held, 1) == 1 && held == 'h';
        ::close(ready[0]);
    }
    ~RunningInstance() {
        ::close(stop_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int stop_ = -1;
    bool held_ = false;
};

struct FileState {
    uid_t owner = 0;
    mode_t mode = 0;
    std::string bytes;
    bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& s, std::ostream* out) {
    *out << "owner " << s.owner << ", mode " << std::oct << s.mode << std::dec << ", \"" << s.bytes
         << "\"";
}

FileState stateOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    return {st.st_uid, st.st_mode & 07777, std::string(std::istreambuf_iterator<char>(in), {})};
}

class Folder {
  public:
    Folder() {
        char tmpl[] = "/tmp/vok-marker-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) root_ = tmpl;
        ::chmod(root_.c_str(), 0755);  // the other user must reach the folders below
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // A new folder below with the given mode.
    std::string make(const std::string& name, mode_t mode) const {
        const std::string dir = root_ + "/" + name;
        std::filesystem::create_directory(dir);
        ::chmod(dir.c_str(), mode);
        return dir;
    }

  private:
    std::string root_;
};

void writeOwned(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A marker that no program holds is taken over, also another user's: written again where it may
// be, else removed and created anew. Where the folder allows neither (the sticky bit), or the
// marker cannot even be read to see whether a program holds it, the owner is named; a marker a
// running instance holds is taken by nobody. A file with a second name is no marker of ours,
// whoever starts: nothing is changed on it.
TEST(InstanceMarker, OtherUsersMarkersAreTakenOverWhenNoProgramHoldsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user is played by root giving its rights up";
    Folder f;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t markerOwner;  // of the left-over marker
        mode_t markerMode;  // 0: no left-over marker; the name is a second name of "victim"
        bool running;       // a running instance of root holds it
        uid_t startedBy;
        R result;
        const char* owner;  // named in the outcome
    };
    const std::vector<Case> cases = {
        {"root's, left in a shared folder", 0777, 0, 0644, false, kNobody, R::Held, ""},
        {"root's, held by a running instance", 0777, 0, 0644, true, kNobody, R::Taken, ""},
        {"root's, left in a sticky folder", 01777, 0, 0644, false, kNobody, R::Stranded, "root"},
        {"root's, unreadable", 0777, 0, 0600, false, kNobody, R::Unchecked, "root"},
        {"own, left read-only", 0777, kNobody, 0444, false, kNobody, R::Held, ""},
        {"second name of a read-only file", 0777, kNobody, 0, false, kNobody, R::Taken, ""},
        {"second name, started by root", 0777, kNobody, 0, false, 0, R::Taken, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = f.make(std::to_string(&c - cases.data()), c.folderMode);
        const std::string marker = dir + "/" + vok::kMarkerFile;
        const std::string victim = dir + "/victim";
        if (c.markerMode == 0) {
            writeOwned(victim, "precious", c.markerOwner, 0444);
            ASSERT_EQ(::link(victim.c_str(), marker.c_str()), 0);
        } else if (!c.running) {
            writeOwned(marker, "", c.markerOwner, c.markerMode);
        }
        std::unique_ptr<RunningInstance> running;
        if (c.running) {
            running = std::make_unique<RunningInstance>(marker);
            ASSERT_TRUE(running->held());
        }
        const FileState before = stateOf(c.markerMode == 0 ? victim : marker);

        const Outcome got = acquireAs(c.startedBy, marker);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.owner, c.owner);
        if (c.result == R::Held) {
            EXPECT_EQ(stateOf(marker).owner, c.startedBy);
            EXPECT_EQ(std::filesystem::file_size(marker), 0u);
        } else {
            EXPECT_EQ(stateOf(c.markerMode == 0 ? victim : marker), before);
            if (c.markerMode == 0) {
                EXPECT_EQ(std::filesystem::hard_link_count(victim), 2u);
            }
        }
    }
}

// A run killed under a strict umask (077) leaves a marker that other users may still read: they
// can see that no program holds it, and take it over.
TEST(InstanceMarker, AMarkerLeftUnderAStrictUmaskCanBeTakenOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user is played by root giving its rights up";
    Folder f;
    const std::string marker = f.make("shared", 0777) + "/" + vok::kMarkerFile;
    const mode_t saved = ::umask(077);  // the child's too
    const Outcome killed = acquireAs(0, marker);
    ::umask(saved);
    ASSERT_EQ(killed.result, R::Held);
    EXPECT_EQ(acquireAs(kNobody, marker).result, R::Held);
    EXPECT_EQ(stateOf(marker).owner, kNobody);
}

}  // namespace
