// Starting programs: the argument vector arrives untouched, and every failure is reported.
#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/path_guard.h"
#include "support/temp_cwd.h"

namespace {

using testsupport::PathGuard;

// The default mode 0755 makes the script executable; a test passes 0644 to make a script that is
// not.
void writeScript(const testsupport::TempCwd& cwd, const std::string& rel, const std::string& body,
                 mode_t mode = 0755) {
    cwd.write(rel, "#!/bin/sh\n" + body);
    ::chmod(cwd.path(rel).c_str(), mode);
}

// Waits (at most 10 s) for the program to end and returns its exit code.
std::optional<int> waitForExit(plat::Process& p) {
    // poll() gives nullopt while the program runs; 1000 tries 10 ms apart make the bound.
    for (int i = 0; i < 1000; ++i) {
        if (auto code = p.poll()) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(Shell, ArgumentsArriveAsGivenWithoutAShell) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("bin");
    // Each argument on its own line, written by the stub itself.
    writeScript(cwd, "bin/stub",
                "for a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > " +
                    cwd.path("args.txt") + "\n");
    // The PATH entry "empty" is never created, so the lookup must pass over a missing folder to
    // reach bin.
    PathGuard path(cwd.path("empty") + ":" + cwd.path("bin"));
    // The arguments hold shell metacharacters; the stub writes back each one as it arrives, so any
    // splitting or expansion would show in args.txt.
    plat::Process p = plat::Process::start({"stub", "mailto:x&y@z", "a b; rm -rf /", "$HOME `id`"});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.error(), 0);
    EXPECT_EQ(waitForExit(p), 0);
    EXPECT_EQ(cwd.read("args.txt"),
              "[" + cwd.path("bin/stub") + "]\n[mailto:x&y@z]\n[a b; rm -rf /]\n[$HOME `id`]\n");
}

TEST(Shell, FindsTheFirstExecutableOnThePath) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("one");
    cwd.mkdirs("two");
    writeScript(cwd, "one/tool", "exit 0\n", 0644);  // not executable: passed over
    writeScript(cwd, "two/tool", "exit 0\n");
    PathGuard path(cwd.path("one") + ":" + cwd.path("two"));
    EXPECT_EQ(plat::findOnPath("tool"), cwd.path("two/tool"));
    // A name found nowhere on the PATH, or an empty name, gives an empty path.
    EXPECT_EQ(plat::findOnPath("nothing"), "");
    EXPECT_EQ(plat::findOnPath(""), "");
}

TEST(Shell, FailuresAreReported) {
    testsupport::TempCwd cwd;
    writeScript(cwd, "plain", "exit 0\n", 0644);
    // The PATH holds only a folder that does not exist, so xdg-open cannot be found.
    PathGuard path(cwd.path("nothing-here"));

    plat::Process missing = plat::Process::start({"xdg-open", "mailto:a@b"});
    EXPECT_EQ(missing.status(), plat::StartStatus::NotFound);
    EXPECT_NE(missing.error(), 0);

    // A full path to no file reports NotFound, as a PATH miss does.
    plat::Process gone = plat::Process::start({cwd.path("no/such/program")});
    EXPECT_EQ(gone.status(), plat::StartStatus::NotFound);

    // A file that exists but may not be run reports Failed, not NotFound.
    plat::Process notExecutable = plat::Process::start({cwd.path("plain")});
    EXPECT_EQ(notExecutable.status(), plat::StartStatus::Failed);
    EXPECT_NE(notExecutable.error(), 0);
}

TEST(Shell, ExitCodeOfAnEarlyEnd) {
    testsupport::TempCwd cwd;
    writeScript(cwd, "fails", "exit 3\n");
    plat::Process p = plat::Process::start({cwd.path("fails")});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(waitForExit(p), 3);
    EXPECT_EQ(p.poll(), 3);  // stays known once reaped
}

TEST(Shell, ARunningProgramIsLeftRunning) {
    testsupport::TempCwd cwd;
    writeScript(cwd, "slow", "sleep 0.3; echo done > " + cwd.path("out.txt") + "\n");
    {
        plat::Process p = plat::Process::start({cwd.path("slow")});
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.poll(), std::nullopt);
    }
    // Waits up to 10 s for the script to write its file.
    for (int i = 0; i < 1000 && cwd.read("out.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(cwd.read("out.txt"), "done\n");
}

}  // namespace
