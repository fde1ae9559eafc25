// The mail hand-off: the stub opener's arguments exactly, and every way it can fail told.
#include "export/inet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <filesystem>
#include <string>

#include "export/mailto.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/gui_app.h"
#include "support/path_guard.h"
#include "support/temp_cwd.h"

namespace {

using Text = vok::settings::Text;

class Inet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }
    Inet() : path_(cwd_.path("bin")) {
        plat::releaseAllMemvars();
        vok::MEMVARS();
        cwd_.mkdirs("bin");
    }
    ~Inet() override { plat::releaseAllMemvars(); }

    // An opener on the PATH that writes its arguments, one a line, and ends with exitCode.
    void stub(int exitCode = 0) const {
        cwd_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + cwd_.path("args.txt") +
                                       "\nexit " + std::to_string(exitCode) + "\n");
        ::chmod(cwd_.path("bin/xdg-open").c_str(), 0755);
    }
    std::string args() const {
        for (int i = 0; i < 500 && !std::filesystem::exists(cwd_.path("args.txt")); ++i)
            QTest::qWait(10);
        return cwd_.read("args.txt");
    }
    // INET with the address; the text of the box it showed, "" when none.
    static std::string inet(const std::string& address) {
        vok::settings::set(Text::IntakeAddress, address);
        const int before = plat::messageBoxCount();
        plat::setNextAnswer(plat::MBID_OK);
        vok::INET(nullptr);
        if (plat::messageBoxCount() == before) {
            plat::setNextAnswer(0);  // unused: take it back
            return "";
        }
        EXPECT_EQ(plat::lastMessageBox().title, vok::kMailBoxTitle);
        return plat::lastMessageBox().text;
    }

    testsupport::TempCwd cwd_;
    testsupport::PathGuard path_;
};

TEST_F(Inet, HandsTheAddressOverAsOneArgument) {
    stub();
    EXPECT_EQ(inet("daten@zem-institut.de"), "");
    EXPECT_EQ(args(), "mailto:daten@zem-institut.de\n");
}

TEST_F(Inet, RefusedAddressesStartNothing) {
    stub();
    for (const char* address : {"a b@c", "x&y@z", "a;reboot@x", "$(id)@x"}) {
        EXPECT_EQ(inet(address), vok::mailAddressRefusedText(address)) << address;
    }
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(cwd_.path("args.txt")));
}

TEST_F(Inet, FailuresAreTold) {
    EXPECT_EQ(inet("daten@zem.de"), vok::mailOpenerMissingText());  // no opener on the PATH

    cwd_.write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
    ::chmod(cwd_.path("bin/xdg-open").c_str(), 0644);  // there, but not executable
    EXPECT_EQ(inet("daten@zem.de"), vok::mailOpenerMissingText());

    stub(3);  // no mail program set up: xdg-open gives up at once
    EXPECT_EQ(inet("daten@zem.de"), vok::mailOpenerFailedText(3));
}

}  // namespace
