#include "platform/fs/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/file/file.h"
#include "support/temp_cwd.h"

namespace plat {
namespace {

using testsupport::TempCwd;

// A working folder "work" with drive C: on "drive_c" (which holds vokdaten/kjourn.dbf), D: on a
// folder that is gone, and no Z: entry.
class DosPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        t.mkdirs("work");
        t.mkdirs("drive_c/vokdaten");
        t.mkdirs("drive_c/PROG/EVAL");
        t.write("drive_c/vokdaten/kjourn.dbf", "0123456789");
        t.write("drive_c/vokdaten/KDAT.NTX", "ab");
        t.mapDrive('c', "drive_c", "work");
        t.mapDrive('d', "gone", "work");
        t.cd("work");
    }
    TempCwd t;
};

TEST_F(DosPaths, ResolvesThroughDriveMapWithoutCase) {
    const std::string c = t.path("drive_c");
    struct Case {
        const char* path;
        std::string host;
    } cases[] = {
        {"C:\\VOKDATEN\\KJOURN.DBF", c + "/vokdaten/kjourn.dbf"},
        {"c:/VokDaten\\kjourn.Dbf", c + "/vokdaten/kjourn.dbf"},  // mixed separators
        {"C:\\VOKDATEN\\", c + "/vokdaten"},
        {"C:\\", c},
        {"C:\\VOKDATEN\\NEU\\Datei.TXT", c + "/vokdaten/NEU/Datei.TXT"},  // missing: as given
        {"C:\\VOKDATEN\\NEU\\..\\kdat.ntx", c + "/vokdaten/KDAT.NTX"},
        {"C:\\..\\..\\VOKDATEN", c + "/vokdaten"},  // never above the drive's root
        {"C:\\.\\VOKDATEN\\.\\KJOURN.DBF", c + "/vokdaten/kjourn.dbf"},
        {"Z:\\", "/"},  // no z: entry: the host root
        {"Z:\\TMP", "/tmp"},
    };
    for (const auto& k : cases) {
        const auto host = resolvePath(k.path);
        ASSERT_TRUE(host.has_value()) << k.path;
        EXPECT_EQ(*host, k.host) << k.path;
    }
}

TEST_F(DosPaths, HostPathsResolveWithoutCaseToo) {
    // A folder typed into an upper-casing field still finds the host folder.
    const std::string up = t.path("DRIVE_C/VOKDATEN/KJOURN.DBF");
    EXPECT_EQ(resolvePath(up), t.path("drive_c/vokdaten/kjourn.dbf"));
    EXPECT_EQ(resolvePath("/tmp/x-vok-does-not-exist"), "/tmp/x-vok-does-not-exist");
    std::string backslashed = t.path("drive_c/vokdaten");
    backslashed += "\\kjourn.dbf";
    EXPECT_EQ(resolvePath(backslashed), t.path("drive_c/vokdaten/kjourn.dbf"));
}

TEST_F(DosPaths, NamesOutsideAsciiGoThroughTheOemCodePage) {
    t.mkdirs("drive_c/B\u00fcro");  // UTF-8 on disk
    // OEM 0x9A is U+00DC, the capital of the folder's U+00FC (OEM 0x81).
    EXPECT_EQ(resolvePath("C:\\B\x9aRO\\NEU.TXT"), t.path("drive_c/B\u00fcro/NEU.TXT"));
    const auto list = DIRECTORY("C:\\B*", "D");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "B\x81ro");
    EXPECT_EQ(list[0].hostName, "B\u00fcro");
    EXPECT_TRUE(list[0].oemName());

    // A name the code page lacks characters of is listed with "?", and says so.
    t.mkdirs("drive_c/\u65e5\u672c");
    t.mkdirs("drive_c/B\u00fcro\u20ac");
    std::map<std::string, DirEntry> byHost;
    for (DirEntry& e : DIRECTORY("C:\\", "D")) byHost[e.hostName] = e;
    ASSERT_EQ(byHost.count("\u65e5\u672c"), 1u);
    ASSERT_EQ(byHost.count("B\u00fcro\u20ac"), 1u);
    EXPECT_EQ(byHost["\u65e5\u672c"].name, "??");
    EXPECT_EQ(byHost["B\u00fcro\u20ac"].name, "B\x81ro?");
    EXPECT_FALSE(byHost["\u65e5\u672c"].oemName());
    EXPECT_FALSE(byHost["B\u00fcro\u20ac"].oemName());
    EXPECT_TRUE(byHost["B\u00fcro"].oemName());
}

TEST_F(DosPaths, UnmappedOrBrokenDrivesDoNotExist) {
    for (const char* p : {"X:\\VOKDATEN", "D:\\", "D:\\X.DBF", "x:"}) {
        EXPECT_FALSE(resolvePath(p).has_value()) << p;
        EXPECT_FALSE(folderExists(p)) << p;
        EXPECT_FALSE(fileExists(p)) << p;
    }
    EXPECT_EQ(mappedDrives(), "CDZ");
    EXPECT_TRUE(DISKREADYW("C:"));
    EXPECT_TRUE(DISKREADYW("c"));
    EXPECT_FALSE(DISKREADYW("D:"));  // present, target gone: not ready
    EXPECT_FALSE(DISKREADYW("A:"));
    EXPECT_FALSE(DISKREADYW(""));
}

TEST_F(DosPaths, RelativePathsFollowTheWorkingFolder) {
    t.mapDrive('c', "drive_c", "drive_c/vokdaten");
    t.cd("drive_c/vokdaten");
    EXPECT_EQ(resolvePath("KJOURN.DBF"), t.path("drive_c/vokdaten/kjourn.dbf"));
    EXPECT_EQ(resolvePath("..\\PROG\\eval"), t.path("drive_c/PROG/EVAL"));
    EXPECT_EQ(resolvePath("\\PROG"), t.path("drive_c/PROG"));  // root of the current drive
    EXPECT_EQ(resolvePath("C:kdat.ntx"), t.path("drive_c/vokdaten/KDAT.NTX"));
    EXPECT_EQ(resolvePath(""), t.path("drive_c/vokdaten"));
}

TEST_F(DosPaths, CurrentDriveAndFolder) {
    struct Case {
        const char* cwd;
        char drive;
        std::string folder;
    } cases[] = {
        {"drive_c/PROG/EVAL", 'C', "PROG\\EVAL"},
        {"drive_c", 'C', ""},
        {"drive_c/vokdaten", 'C', "vokdaten"},  // as spelt on disk
    };
    for (const auto& k : cases) {
        t.mapDrive('c', "drive_c", k.cwd);
        t.cd(k.cwd);
        EXPECT_EQ(currentDrive(), k.drive) << k.cwd;
        EXPECT_EQ(currentFolder(), k.folder) << k.cwd;
    }

    // Under no mapped drive: Z: with the host path.
    t.cd("work");
    EXPECT_EQ(currentDrive(), 'Z');
    std::string expected = t.path("work").substr(1);
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(currentFolder(), expected);

    // Two drives hold the folder: the deeper mapping wins.
    t.mapDrive('e', "drive_c/PROG", "drive_c/PROG/EVAL");
    t.cd("drive_c/PROG/EVAL");
    EXPECT_EQ(currentDrive(), 'E');
    EXPECT_EQ(currentFolder(), "EVAL");
}

TEST_F(DosPaths, FileAndFolderTests) {
    struct Case {
        const char* path;
        bool file, folder;
    } cases[] = {
        {"C:\\VOKDATEN\\KJOURN.DBF", true, false},
        {"C:\\VOKDATEN", false, true},
        {"C:\\vokdaten\\", false, true},
        {"C:", false, true},
        {"C:\\", false, true},
        {"C:\\VOKDATEN\\RECHDAT.DBF", false, false},
        {"C:\\VOKDATEN\\*.DBF", true, false},
        {"C:\\VOKDATEN\\K???.NTX", true, false},
        {"C:\\VOKDATEN\\*.CDX", false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(fileExists(k.path), k.file) << k.path;
        EXPECT_EQ(folderExists(k.path), k.folder) << k.path;
    }
}

TEST_F(DosPaths, DirectoryListsWithAttributes) {
    t.mkdirs("drive_c/vokdaten/SUB");
    t.write("drive_c/vokdaten/.hidden", "");
    t.write("drive_c/vokdaten/ro.dbf", "xyz");
    ASSERT_EQ(SETFATTR("C:\\VOKDATEN\\RO.DBF", fattr::kReadOnly | fattr::kArchive), 0);

    auto names = [](const std::vector<DirEntry>& list) {
        std::string s;
        for (const auto& e : list) s += e.name + "[" + e.attributes() + "] ";
        return s;
    };
    EXPECT_EQ(names(DIRECTORY("C:\\VOKDATEN\\")), "KDAT.NTX[] kjourn.dbf[] ro.dbf[R] ");
    EXPECT_EQ(names(DIRECTORY("C:\\VOKDATEN\\", "D")),
              ".[D] ..[D] KDAT.NTX[] kjourn.dbf[] ro.dbf[R] SUB[D] ");
    EXPECT_EQ(names(DIRECTORY("C:\\VOKDATEN\\*.*", "DH")),
              ".[D] ..[D] .hidden[H] KDAT.NTX[] kjourn.dbf[] ro.dbf[R] SUB[D] ");
    EXPECT_EQ(names(DIRECTORY("C:\\VOKDATEN\\*.DBF")), "kjourn.dbf[] ro.dbf[R] ");
    EXPECT_EQ(names(DIRECTORY("C:\\VOKDATEN\\SUB\\", "D")), ".[D] ..[D] ");  // empty folder
    EXPECT_EQ(names(DIRECTORY("C:\\", "D")), "PROG[D] vokdaten[D] ");        // no dots at a root
    EXPECT_TRUE(DIRECTORY("C:\\NIRGENDS\\").empty());
    EXPECT_TRUE(DIRECTORY("X:\\").empty());

    const auto one = DIRECTORY("C:\\VOKDATEN\\KJOURN.DBF");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size, 10u);
    EXPECT_FALSE(one[0].date.empty());
    EXPECT_EQ(one[0].time.size(), 8u);
}

TEST_F(DosPaths, SetAttributesAndErase) {
    const std::string host = t.path("drive_c/vokdaten/kjourn.dbf");
    struct stat st {};
    EXPECT_EQ(SETFATTR("C:\\VOKDATEN\\KJOURN.DBF", fattr::kReadOnly), 0);
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(SETFATTR("C:\\VOKDATEN\\KJOURN.DBF", fattr::kArchive | fattr::kHidden), 0);
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);

    EXPECT_EQ(SETFATTR("C:\\VOKDATEN\\FEHLT.DBF", fattr::kArchive), -2);
    EXPECT_EQ(SETFATTR("C:\\FEHLT\\FEHLT.DBF", fattr::kArchive), -3);
    EXPECT_EQ(SETFATTR("X:\\A.DBF", fattr::kArchive), -3);

    EXPECT_FALSE(eraseFile("C:\\VOKDATEN"));  // a folder is not erased
    EXPECT_TRUE(eraseFile("C:\\VOKDATEN\\KJOURN.DBF"));
    EXPECT_FALSE(fileExists("C:\\VOKDATEN\\KJOURN.DBF"));
    EXPECT_FALSE(eraseFile("C:\\VOKDATEN\\KJOURN.DBF"));
}

TEST(Wildcards, MatchLikeDos) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"_PR*", "_PR_FOLDER", true},
        {"_pr*", "_PR_FOLDER", true},
        {"_PR*", "X_PR", false},
        {"_PR*", "_P", false},
        {"?B", "ab", true},
        {"A?C", "AC", false},
        {"*.DBF", "kjourn.dbf", true},
        {"*.DBF", "a.ntx", false},
        {"*.*", "NAME", true},
        {"X.*", "X", true},
        {"X.*", "XY", false},
        {"*", "", true},
        {"", "", true},
        {"", "A", false},
        {"A*B*C", "AxxBxxBxC", true},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(wildcardMatch(k.mask, k.name), k.match) << k.mask << " ~ " << k.name;
    }
}

TEST(AtomicWrite, ReplacesWholeOrNotAtAll) {
    TempCwd t;
    const std::string file = t.path("data.txt");
    ASSERT_EQ(writeFileAtomic(file, "old contents"), 0);
    ::chmod(file.c_str(), 0640);
    ASSERT_EQ(writeFileAtomic(file, "new"), 0);
    EXPECT_EQ(t.read("data.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions

    for (std::size_t cut : {0u, 1u, 5u}) {
        testing::failAtomicWritesAfter(cut);
        EXPECT_EQ(writeFileAtomic(file, "replacement text"), ENOSPC);
        testing::failAtomicWritesAfter(std::nullopt);
        EXPECT_EQ(t.read("data.txt"), "new");
    }
    // Nothing but the file is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.root())) ++entries;
    EXPECT_EQ(entries, 1u);

    EXPECT_NE(writeFileAtomic(t.path("missing/x.txt"), "x"), 0);
}

// A file created by name never goes through a link there: the link is refused (or, for a file
// written whole, replaced), and what it points to keeps its bytes and its permissions. New files
// get the one rule, 0666 less the umask, never a link's bits.
TEST(NewFiles, NeverGoThroughALinkAndFollowTheOneRule) {
    TempCwd t;
    t.write("victim", "precious");
    ::chmod(t.path("victim").c_str(), 0444);
    std::filesystem::create_symlink(t.path("victim"), t.path("link"));
    std::filesystem::create_symlink(t.path("nowhere"), t.path("dangling"));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const auto modeOf = [](const std::string& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 0777;
    };

    for (const char* name : {"link", "dangling"}) {
        for (bool exclusive : {false, true}) {
            SCOPED_TRACE(std::string(name) + (exclusive ? " exclusive" : ""));
            const int fd = file::createFile(t.path(name), exclusive);
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, exclusive ? EEXIST : ELOOP);
            if (fd >= 0) ::close(fd);
        }
    }
    EXPECT_EQ(t.read("victim"), "precious");
    EXPECT_EQ(modeOf(t.path("victim")), 0444u);
    EXPECT_FALSE(std::filesystem::exists(t.path("nowhere")));

    // Written whole under the link's name: the link goes, the file it named stays as it was.
    ASSERT_EQ(writeFileAtomic(t.path("link"), "new"), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(t.path("link")));
    EXPECT_EQ(t.read("link"), "new");
    EXPECT_EQ(modeOf(t.path("link")), 0666u & ~mask);
    EXPECT_EQ(t.read("victim"), "precious");
    EXPECT_EQ(modeOf(t.path("victim")), 0444u);

    int fd = file::createFile(t.path("fresh"), true);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(file::writeAt(fd, "x", 1, 0));
    ::close(fd);
    EXPECT_EQ(modeOf(t.path("fresh")), 0666u & ~mask);
    EXPECT_EQ(file::createFile(t.path("fresh"), true), -1);
    EXPECT_EQ(errno, EEXIST);
    fd = file::createFile(t.path("fresh"), false);  // an existing file opens as it is
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(t.read("fresh"), "x");

    ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(file::createFile(t.path("fifo"), false), -1);  // refused, not waited on
    EXPECT_EQ(errno, EINVAL);
}

// A file with a second name (a hard link) is never changed in place through either name: every
// open that would write or empty it is refused, reading still works, and a file written whole
// takes the name over by rename, leaving the other name's file as it was.
TEST(NewFiles, AFileWithASecondNameIsNotWrittenThroughIt) {
    TempCwd t;
    t.write("victim", "precious");
    ::chmod(t.path("victim").c_str(), 0444);
    ASSERT_EQ(::link(t.path("victim").c_str(), t.path("second").c_str()), 0);
    const auto victimIntact = [&] {
        struct stat st {};
        return t.read("victim") == "precious" && ::stat(t.path("victim").c_str(), &st) == 0 &&
               (st.st_mode & 0777) == 0444;
    };
    struct Case {
        const char* name;
        std::function<int()> open;
    };
    const std::vector<Case> refused = {
        {"create", [&] { return file::createFile(t.path("second"), false); }},
        {"read and write", [&] { return file::openRegular(t.path("second"), O_RDWR); }},
        {"write", [&] { return file::openRegular(t.path("second"), O_WRONLY); }},
        {"truncate", [&] { return file::openRegular(t.path("second"), O_RDONLY | O_TRUNC); }},
        {"the first name", [&] { return file::openRegular(t.path("victim"), O_RDWR | O_TRUNC); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const int fd = c.open();
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, EMLINK);
        if (fd >= 0) ::close(fd);
        EXPECT_TRUE(victimIntact());
    }
    const int reader = file::openRegular(t.path("second"), O_RDONLY);
    EXPECT_GE(reader, 0);
    if (reader >= 0) ::close(reader);

    ASSERT_EQ(writeFileAtomic(t.path("second"), "new"), 0);
    EXPECT_EQ(t.read("second"), "new");
    EXPECT_TRUE(victimIntact());
    EXPECT_EQ(std::filesystem::hard_link_count(t.path("victim")), 1u);
}

// A save killed (kill -9) leaves its temporary file. The sweep of its folder removes those of
// processes that are gone and untouched for a minute, whatever file they were for; it keeps those
// of a running process, fresh ones, and every name that is not a temporary file's.
TEST(TempFiles, TheSweepOfAFolderRemovesThoseOfKilledProcesses) {
    TempCwd t;
    const std::string dir = t.path("");
    // A process that starts its saves and waits; the first is killed, the second runs on.
    const auto startSaving = [&](std::vector<std::string> targets) {
        int ready[2];
        if (::pipe(ready) != 0) return pid_t{-1};
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<std::unique_ptr<file::TempFile>> temps;
            for (const std::string& target : targets) {
                temps.push_back(std::make_unique<file::TempFile>());
                if (temps.back()->create(t.path(target)) != 0 ||
                    !file::writeAt(temps.back()->fd(), "halb", 4, 0))
                    ::_exit(1);
            }
            (void)!::write(ready[1], "r", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        const bool ok = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        return ok ? pid : pid_t{-1};
    };
    const pid_t killed = startSaving({"VOK2ZEM.TXT", "FILPFAD.DBF", "FILPFAD.DBF"});
    const pid_t running = startSaving({"OLVAPRV.XPF"});
    ASSERT_GT(killed, 0);
    ASSERT_GT(running, 0);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);

    const std::string dead = std::to_string(killed);
    for (const std::string& name :
         {".ZEMART.DBF." + dead + ".x.tmp", "ZEMART.DBF." + dead + ".0.tmp", "." + dead + ".0.tmp",
          ".ZEMART.DBF." + dead + ".0.TMP", ".ZEMART.DBF." + dead + ".0.tmp.bak"})
        t.write(name, "fremd");
    t.mkdirs(".ORDNER." + dead + ".0.tmp");
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        before.push_back(e.path().filename().string());
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
        std::filesystem::last_write_time(e.path(), old);
    }
    t.write(".FRISCH.DBF." + dead + ".0.tmp", "eben erst");  // a minute has not passed

    EXPECT_EQ(file::removeStaleTempsIn(dir), 3);
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        after.push_back(e.path().filename().string());
    std::vector<std::string> expected;
    for (const std::string& name : before)
        if (!name.starts_with(".VOK2ZEM.TXT." + dead + ".") &&
            !name.starts_with(".FILPFAD.DBF." + dead + "."))
            expected.push_back(name);
    expected.push_back(".FRISCH.DBF." + dead + ".0.tmp");
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::string& n) {
        return n.starts_with(".OLVAPRV.XPF." + std::to_string(running) + ".");
    }));

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

// Written in pieces larger and smaller than the writer's buffer: the same bytes arrive, and a
// failure part-way (or a writer dropped before commit) leaves the old file alone.
TEST(AtomicWrite, PieceByPiece) {
    TempCwd t;
    const std::string file = t.path("export.txt");
    std::string expected;
    {
        AtomicFileWriter out(file);
        for (int i = 0; i < 3000; ++i) {
            const std::string piece(static_cast<std::size_t>(i % 97) + 1, char('a' + i % 26));
            expected += piece;
            ASSERT_TRUE(out.write(piece));
        }
        const std::string big(200000, 'z');
        expected += big;
        ASSERT_TRUE(out.write(big));
        EXPECT_FALSE(std::filesystem::exists(file));  // nothing under the name before commit
        ASSERT_EQ(out.commit(), 0);
    }
    EXPECT_EQ(t.read("export.txt"), expected);

    testing::failAtomicWritesAfter(100000);
    {
        AtomicFileWriter out(file);
        for (int i = 0; i < 10000 && out.write("0123456789abcdef\r\n"); ++i) {
        }
        EXPECT_EQ(out.error(), ENOSPC);
        EXPECT_FALSE(out.write("more"));
        EXPECT_EQ(out.commit(), ENOSPC);
    }
    testing::failAtomicWritesAfter(std::nullopt);
    {
        AtomicFileWriter out(file);
        out.write("never committed");
    }
    EXPECT_EQ(t.read("export.txt"), expected);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.root())) ++entries;
    EXPECT_EQ(entries, 1u);

    AtomicFileWriter nowhere(t.path("missing/x.txt"));
    EXPECT_EQ(nowhere.error(), ENOENT);
    EXPECT_FALSE(nowhere.write("x"));
    EXPECT_EQ(nowhere.commit(), ENOENT);
}

}  // namespace
}  // namespace plat
