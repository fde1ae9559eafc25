// The help object: a viewer from the PATH, or failure.
#include "platform/help/help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_cwd.h"

namespace {

class PathGuard {
  public:
    explicit PathGuard(const std::string& path)
        : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

// A viewer that writes its arguments into a file next to it.
void fakeViewer(const testsupport::TempCwd& cwd, const std::string& name) {
    cwd.mkdirs("bin");
    const std::string script = cwd.path("bin/" + name);
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << cwd.path("args.txt") << "\n";
    ::chmod(script.c_str(), 0755);
}

std::string waitForArgs(const testsupport::TempCwd& cwd) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(cwd.path("args.txt"));
        std::stringstream s;
        s << in.rdbuf();
        if (!s.str().empty()) return s.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(Help, ShowsTheTopicWithAViewerFromThePath) {
    testsupport::TempCwd cwd;
    cwd.write("vok2zem.chm", "ITSF");
    fakeViewer(cwd, "kchmviewer");
    PathGuard path(cwd.path("bin"));
    plat::HelpObject help("vok2zem.chm", "vok2zem.html");
    ASSERT_TRUE(help.showHelp("vok2Zem.html#start"));
    EXPECT_EQ(waitForArgs(cwd), "-showPage\nvok2Zem.html#start\n" + cwd.path("vok2zem.chm") + "\n");
}

TEST(Help, FailsWithoutHelpFileOrViewer) {
    testsupport::TempCwd cwd;
    fakeViewer(cwd, "kchmviewer");
    {
        PathGuard path(cwd.path("bin"));
        plat::HelpObject help("vok2zem.chm", "vok2zem.html");
        EXPECT_FALSE(help.showHelp());  // no help file
    }
    cwd.write("vok2zem.chm", "ITSF");
    PathGuard path(cwd.path("nothing-here"));
    plat::HelpObject help("vok2zem.chm", "vok2zem.html");
    EXPECT_TRUE(help.viewerCommand("x").empty());
    EXPECT_FALSE(help.showHelp());
}

// Without the .chm or a viewer, the program's own HTML page (any case of its name) is shown by
// the page viewer at the topic's anchor; without the page, nothing is.
TEST(Help, TheProgramsOwnPageAtItsAnchor) {
    testsupport::TempCwd cwd;
    PathGuard path(cwd.path("nothing-here"));
    std::vector<std::string> shown;
    plat::setPageViewer([&shown](const std::filesystem::path& page, const std::string& anchor) {
        shown.push_back(page.filename().string() + "|" + anchor);
        return true;
    });
    plat::HelpObject help("vok2zem.chm", "vok2zem.html");
    EXPECT_FALSE(help.showHelp("vok2Zem.html#neu"));
    cwd.write("VOK2ZEM.HTML", "<html><body><a name=\"neu\"></a>Hilfe</body></html>");
    EXPECT_TRUE(help.showHelp("vok2Zem.html#neu"));
    EXPECT_TRUE(help.showHelp());
    EXPECT_FALSE(help.showHelp("other.html"));
    plat::setPageViewer({});
    EXPECT_FALSE(help.showHelp());
    EXPECT_EQ(shown, (std::vector<std::string>{"VOK2ZEM.HTML|neu", "VOK2ZEM.HTML|"}));
}

}  // namespace
