#include "settings/memvars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/error/error.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/intake.h"
#include "support/temp_cwd.h"

namespace vok {
namespace {

using plat::memvarAssign;
using plat::memvarGet;
using plat::PADR;
using plat::Value;

// The program runs from C:\PROG\EVAL, drive C: being the folder drive_c.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::releaseAllMemvars();
        t.mkdirs("drive_c/PROG/EVAL");
        t.mapDrive('c', "drive_c", "drive_c/PROG/EVAL");
        t.cd("drive_c/PROG/EVAL");
    }
    void TearDown() override { plat::releaseAllMemvars(); }

    // Writes a settings file that holds the given values only.
    void storeOnly(const std::vector<std::pair<const char*, Value>>& values) {
        plat::releaseAllMemvars();
        for (const auto& [name, v] : values) plat::declarePublic(name, v);
        ASSERT_TRUE(saveSettings());
        plat::releaseAllMemvars();
    }

    testsupport::TempCwd t;
    const std::string kFile = "drive_c/PROG/EVAL/OLVAPRV.XPF";
};

TEST_F(Settings, FirstStartDeclaresTheDefaultsAndWritesThem) {
    ASSERT_FALSE(std::filesystem::exists(t.path(kFile)));
    MEMVARS();
    const std::string lpfad = PADR("C:\\PROG\\EVAL", 80);
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"_PR_NPFAD", PADR("C:\\VOKDATEN", 80)},
        {"_PR_DFUPFAD", PADR("A:", 80)},
        {"_PR_DFUOUT", PADR("VOK2ZEM.TXT", 40)},
        {"_PR_INTADR", PADR(kIntakeAddress, 80)},
        {"_PR_LPFAD", lpfad},
        {"_PR_VERSION", "2.01"},
        {"_PR_KUNDNAM", std::string(80, ' ')},
        {"_PR_FINAME", std::string(20, ' ')},
        {"_PR_FINUM", std::string(6, ' ')},
        {"_PR_GESNR", std::string(6, ' ')},
        {"_PR_SAVEPFAD", PADR("C:\\OLVASAVE", 80)},
        {"_PR_WSYSMB", std::string(4, ' ')},
        {"_PR_LZENTR", false},
        {"_PR_LHJOUR", false},
        {"_PR_LINDX", false},
        {"_PR_ASPREIS", false},
        {"_PR_PRFONT", PADR("8.Arial", 30)},
    };
    for (const auto& k : cases) EXPECT_EQ(memvarGet(k.name), k.value) << k.name;
    EXPECT_EQ(memvarGet("_PR_NPFAD").text().size(), 80u);

    // The file holds exactly these 17, in the order of declaration.
    std::istringstream file(t.read(kFile));
    std::string line;
    std::vector<std::string> names;
    std::getline(file, line);  // magic line
    while (std::getline(file, line) && !line.starts_with("END ")) {
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    ASSERT_EQ(names.size(), std::size(cases));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], cases[i].name);
}

TEST_F(Settings, StoredValuesComeBackWithTheirFullWidth) {
    MEMVARS();
    memvarAssign("_PR_NPFAD", PADR("D:\\DATEN", 80));
    memvarAssign("_PR_DFUOUT", PADR("EXPORT.TXT", 40));
    memvarAssign("_PR_PRFONT", PADR("10.Arial", 30));
    memvarAssign("_PR_FINAME", PADR("M\x81nchen", 20));  // OEM text
    memvarAssign("_PR_LHJOUR", true);
    ASSERT_TRUE(saveSettings());

    plat::releaseAllMemvars();
    MEMVARS();
    EXPECT_EQ(memvarGet("_PR_NPFAD"), Value(PADR("D:\\DATEN", 80)));
    EXPECT_EQ(memvarGet("_PR_DFUOUT"), Value(PADR("EXPORT.TXT", 40)));
    EXPECT_EQ(memvarGet("_PR_DFUOUT").text().size(), 40u);
    EXPECT_EQ(memvarGet("_PR_PRFONT"), Value(PADR("10.Arial", 30)));
    EXPECT_EQ(memvarGet("_PR_PRFONT").text().size(), 30u);
    EXPECT_EQ(memvarGet("_PR_FINAME"), Value(PADR("M\x81nchen", 20)));
    EXPECT_EQ(memvarGet("_PR_LHJOUR"), Value(true));
    EXPECT_EQ(memvarGet("_PR_LZENTR"), Value(false));

    // Running again (the settings dialog does) drops unsaved changes.
    memvarAssign("_PR_LHJOUR", false);
    MEMVARS();
    EXPECT_EQ(memvarGet("_PR_LHJOUR"), Value(true));
}

TEST_F(Settings, ProgramFolderIsRecomputedNeverRestored) {
    storeOnly({{"_PR_LPFAD", PADR("D:\\ANDERS", 80)}, {"_PR_NPFAD", PADR("E:\\OLVA", 80)}});
    MEMVARS();
    EXPECT_EQ(memvarGet("_PR_LPFAD"), Value(PADR("C:\\PROG\\EVAL", 80)));
    EXPECT_EQ(memvarGet("_PR_NPFAD"), Value(PADR("E:\\OLVA", 80)));
    // A file without the other settings leaves their defaults standing.
    EXPECT_EQ(memvarGet("_PR_PRFONT"), Value(PADR("8.Arial", 30)));
}

TEST_F(Settings, ProgramFolderFollowsTheStartFolder) {
    struct Case {
        const char* cwd;
        std::string lpfad;
    } cases[] = {
        {"drive_c/PROG/EVAL", "C:\\PROG\\EVAL"},
        {"drive_c", "C:\\"},
        {"", "Z:" + t.root()},  // under no mapped drive
    };
    std::replace(cases[2].lpfad.begin(), cases[2].lpfad.end(), '/', '\\');
    for (const auto& k : cases) {
        if (k.cwd[0] != '\0') t.mapDrive('c', "drive_c", k.cwd);
        t.cd(k.cwd);
        EXPECT_EQ(programFolder(), PADR(k.lpfad, 80)) << k.cwd;
        MEMVARS();
        EXPECT_EQ(memvarGet("_PR_LPFAD"), Value(PADR(k.lpfad, 80))) << k.cwd;
    }
}

TEST_F(Settings, BlankDataFolderBecomesTheProgramFolder) {
    for (const std::string& blank : {std::string(80, ' '), std::string(), std::string(3, ' ')}) {
        storeOnly({{"_PR_NPFAD", blank}});
        MEMVARS();
        EXPECT_EQ(memvarGet("_PR_NPFAD"), Value(PADR("C:\\PROG\\EVAL", 80)));
        EXPECT_EQ(memvarGet("_PR_NPFAD"), memvarGet("_PR_LPFAD"));
    }
}

TEST_F(Settings, DamagedSettingsFileGoesToTheErrorPath) {
    MEMVARS();
    const std::string good = t.read(kFile);
    const std::string cases[] = {
        good.substr(0, good.size() / 2),  // truncated
        good.substr(0, good.size() - 1),  // last byte missing
        "garbage\n",
        std::string(100, '\0'),
        "",
    };
    for (const auto& bytes : cases) {
        t.write(kFile, bytes);
        plat::releaseAllMemvars();
        try {
            MEMVARS();
            ADD_FAILURE() << "no error";
        } catch (const plat::RuntimeError& e) {
            EXPECT_EQ(e.info().filename, "OLVAPRV.XPF");
            EXPECT_EQ(e.info().genCode, plat::gencode::kCorrupt);
        }
    }

    // When the handler lets it pass, the program goes on with the defaults.
    const auto old =
        plat::setErrorHandler([](const plat::ErrorInfo&) { return plat::ErrorAction::Ignore; });
    plat::releaseAllMemvars();
    MEMVARS();
    plat::setErrorHandler(old);
    EXPECT_EQ(memvarGet("_PR_NPFAD"), Value(PADR("C:\\VOKDATEN", 80)));
    EXPECT_EQ(memvarGet("_PR_LPFAD"), Value(PADR("C:\\PROG\\EVAL", 80)));
    EXPECT_EQ(t.read(kFile), "");  // the damaged file is left for the user to look at
}

}  // namespace
}  // namespace vok
