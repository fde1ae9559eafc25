#include "settings/memvars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/error/error.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/intake.h"
#include "settings/settings.h"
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

// The program folder must name the working folder whole: a DOS path longer than the setting, or
// a name the OEM code page cannot spell, is refused (cut or spelled with "?", it names another
// folder). Each refusal ends with the advice that helps against it, and only with that one.
TEST_F(Settings, ProgramFolderThatCannotNameTheWorkingFolderIsRefused) {
    const std::string shorter = "Bitte VOK->ZEM aus einem Ordner mit kürzerem Pfad starten.";
    const std::string spelled =
        "Bitte VOK->ZEM aus einem Ordner starten, in dessen Pfad nur westeuropäische Buchstaben, "
        "Ziffern und Satzzeichen vorkommen, oder den Ordner umbenennen.";
    struct Case {
        std::string folder;   // under drive_c
        const char* refusal;  // part of the text, nullptr: none
        const std::string* advice;
    } cases[] = {
        {"PROG/" + std::string(72, 'L'), nullptr, nullptr},  // C:\PROG\ + 72 = 80
        {"PROG/" + std::string(73, 'L'), "81 Zeichen lang", &shorter},
        {"B\xc3\xbcro", nullptr, nullptr},  // Büro: in the code page
        {"\xe6\x97\xa5\xe6\x9c\xac", "Zeichen, die VOK->ZEM nicht speichern kann",
         &spelled},  // 日本
        {"KUNDE/\xe6\x95\xb0\xe6\x8d\xae", "Zeichen, die VOK->ZEM nicht speichern kann",
         &spelled},  // a short path with 数据
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        t.mkdirs("drive_c/" + c.folder);
        t.mapDrive('c', "drive_c", "drive_c/" + c.folder);
        t.cd("drive_c/" + c.folder);
        const std::string why = programFolderRefusal();
        if (c.refusal == nullptr) {
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        EXPECT_TRUE(why.ends_with("\n\n" + *c.advice)) << why;
        EXPECT_EQ(why.find(c.advice == &shorter ? spelled : shorter), std::string::npos) << why;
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
    {
        const plat::ScopedErrorHandler ignore(
            [](const plat::ErrorInfo&) { return plat::ErrorAction::Ignore; });
        plat::releaseAllMemvars();
        MEMVARS();
    }
    EXPECT_EQ(memvarGet("_PR_NPFAD"), Value(PADR("C:\\VOKDATEN", 80)));
    EXPECT_EQ(memvarGet("_PR_LPFAD"), Value(PADR("C:\\PROG\\EVAL", 80)));
    EXPECT_EQ(t.read(kFile), "");  // the damaged file is left for the user to look at
}

// Errors seen by the handler, which lets each one pass.
struct Recorder {
    std::vector<plat::ErrorInfo> seen;
    plat::ScopedErrorHandler handler{[this](const plat::ErrorInfo& e) {
        seen.push_back(e);
        return plat::ErrorAction::Ignore;
    }};
};

// Anyone can write a settings file with a valid checksum: only the 17 settings come from it, never
// another variable of the program (the version of the about box, the main window, the data-path
// panel) nor a new one.
TEST_F(Settings, OnlyTheSettingsAreTakenFromTheFile) {
    plat::releaseAllMemvars();
    plat::declarePublic("_VERSION", "9.99XX");
    plat::declarePublic("MAINDLG", true);
    plat::declarePublic("OPFAD", 1);
    plat::declarePublic("_PR_EXTRA", "fremd");
    plat::declarePublic("_PR_FINAME", PADR("Filiale", 20));
    ASSERT_TRUE(plat::SYMSAVE("OLVAPRV", true, "*"));
    plat::releaseAllMemvars();

    int mainWindow = 0, panel = 0;
    plat::declarePublic("_version", "6.02  ");
    plat::declarePublicObject("maindlg", &mainWindow);
    plat::declarePublicObject("oPfad", &panel);
    MEMVARS();
    EXPECT_EQ(memvarGet("_version"), Value("6.02  "));
    EXPECT_EQ(plat::memvarObject<int>("maindlg"), &mainWindow);
    EXPECT_EQ(plat::memvarObject<int>("oPfad"), &panel);
    EXPECT_FALSE(plat::memvarExists("_PR_EXTRA"));
    EXPECT_EQ(settings::get(settings::Text::BranchName), PADR("Filiale", 20));

    // Saved again, the file holds the 17 settings and nothing else.
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(t.read(kFile).find("_PR_EXTRA"), std::string::npos);
    EXPECT_EQ(t.read(kFile).find(" _VERSION "), std::string::npos);
}

// A settings file damaged while the program runs: reading it again (the settings dialog does)
// leaves the running settings as they were, whatever the handler answers, and writes nothing.
TEST_F(Settings, AFileThatCannotBeReadLeavesTheRunningSettings) {
    MEMVARS();
    settings::set(settings::Text::CustomerName, "Foto Meier");
    settings::set(settings::Text::PrintFont, "10.Courier");
    settings::set(settings::Flag::Central, true);
    settings::set(settings::Text::DataFolder, "C:\\FIL2");
    ASSERT_TRUE(saveSettings());
    const std::string good = t.read(kFile);
    const std::string damaged = good.substr(0, good.size() - 5);
    t.write(kFile, damaged);
    auto running = [] {
        EXPECT_EQ(settings::trimmed(settings::Text::CustomerName), "Foto Meier");
        EXPECT_EQ(settings::trimmed(settings::Text::PrintFont), "10.Courier");
        EXPECT_TRUE(settings::get(settings::Flag::Central));
        EXPECT_EQ(settings::trimmed(settings::Text::DataFolder), "C:\\FIL2");
    };
    {
        Recorder r;  // Ignore
        MEMVARS();
        EXPECT_EQ(r.seen.size(), 1u);
        running();
    }
    EXPECT_THROW(MEMVARS(), plat::RuntimeError);  // Cancel
    running();
    EXPECT_EQ(t.read(kFile), damaged);

    // Mended, the file is read again as it stands.
    t.write(kFile, good);
    settings::set(settings::Text::CustomerName, "nur im Speicher");
    MEMVARS();
    running();
}

// Every setting, with its key's typed read of the default and a value of another type.
struct TypedCase {
    const char* name;
    std::function<Value()> read;
    Value wrong;
};

std::vector<TypedCase> typedCases() {
    using settings::Flag;
    using settings::Text;
    const auto text = [](Text k) { return [k] { return Value(settings::get(k)); }; };
    const auto flag = [](Flag k) { return [k] { return Value(settings::get(k)); }; };
    return {
        {"_PR_NPFAD", text(Text::DataFolder), true},
        {"_PR_DFUPFAD", text(Text::ExportFolder), 1},
        {"_PR_DFUOUT", text(Text::ExportFile), plat::Date::fromYmd(2024, 1, 1)},
        {"_PR_INTADR", text(Text::IntakeAddress), Value()},
        {"_PR_LPFAD", text(Text::ProgramFolder), false},
        {"_PR_VERSION", text(Text::Version), 2.01},
        {"_PR_KUNDNAM", text(Text::CustomerName), true},
        {"_PR_FINAME", text(Text::BranchName), 7},
        {"_PR_FINUM", text(Text::BranchNumber), 123456},
        {"_PR_GESNR", text(Text::CompanyNumber), 42},
        {"_PR_SAVEPFAD", text(Text::SaveFolder), Value()},
        {"_PR_WSYSMB", text(Text::CurrencySymbol), false},
        {"_PR_LZENTR", flag(Flag::Central), "J"},
        {"_PR_LHJOUR", flag(Flag::MainJournal), 1},
        {"_PR_LINDX", flag(Flag::LocalIndexes), Value()},
        {"_PR_ASPREIS", flag(Flag::StorePrice), "T"},
        {"_PR_PRFONT", text(Text::PrintFont), 8},
    };
}

// A hand-edited or foreign file may give any setting another type. Reading it reports the file
// once through the error path and leaves the default in place, so that no later reader meets a
// value of the wrong type.
TEST_F(Settings, WrongTypeInTheFileGoesToTheErrorPathAndKeepsTheDefault) {
    MEMVARS();
    std::vector<std::pair<const char*, Value>> defaults;
    for (const TypedCase& c : typedCases()) defaults.emplace_back(c.name, c.read());

    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        storeOnly({{c.name, c.wrong}});
        {
            Recorder r;
            MEMVARS();
            ASSERT_EQ(r.seen.size(), 1u);
            EXPECT_EQ(r.seen[0].genCode, plat::gencode::kCorrupt);
            EXPECT_EQ(r.seen[0].filename, "OLVAPRV.XPF");
            EXPECT_NE(r.seen[0].description.find(std::string(c.name) + " ("), std::string::npos)
                << r.seen[0].description;
            for (const auto& [name, value] : defaults) EXPECT_EQ(memvarGet(name), value) << name;
            EXPECT_EQ(c.read(), memvarGet(c.name));
            EXPECT_EQ(r.seen.size(), 1u) << "a typed read after the load raised again";
        }

        // The default handler throws the runtime's error, never std::bad_variant_access.
        plat::releaseAllMemvars();
        EXPECT_THROW(MEMVARS(), plat::RuntimeError);
        EXPECT_EQ(c.read(), memvarGet(c.name));
    }
}

TEST_F(Settings, OtherSettingsStillComeFromTheFile) {
    storeOnly({{"_PR_LZENTR", "J"}, {"_PR_FINAME", PADR("Filiale", 20)}, {"_PR_LINDX", true}});
    Recorder r;
    MEMVARS();
    EXPECT_EQ(r.seen.size(), 1u);
    EXPECT_FALSE(settings::get(settings::Flag::Central));
    EXPECT_EQ(settings::get(settings::Text::BranchName), PADR("Filiale", 20));
    EXPECT_TRUE(settings::get(settings::Flag::LocalIndexes));
}

TEST_F(Settings, EveryWrongTypeIsNamedInOneReport) {
    std::vector<std::pair<const char*, Value>> all;
    for (const TypedCase& c : typedCases()) all.emplace_back(c.name, c.wrong);
    storeOnly(all);
    Recorder r;
    MEMVARS();
    ASSERT_EQ(r.seen.size(), 1u);
    for (const TypedCase& c : typedCases()) {
        EXPECT_NE(r.seen[0].description.find(c.name), std::string::npos) << c.name;
    }
    EXPECT_NE(r.seen[0].description.find("_PR_LZENTR (C statt L)"), std::string::npos);
    EXPECT_EQ(settings::get(settings::Text::DataFolder), PADR("C:\\VOKDATEN", 80));
    EXPECT_EQ(settings::get(settings::Text::ProgramFolder), PADR("C:\\PROG\\EVAL", 80));
    EXPECT_FALSE(settings::get(settings::Flag::MainJournal));
}

TEST_F(Settings, RetryReadsTheFileAgain) {
    storeOnly({{"_PR_LHJOUR", "ja"}});
    int calls = 0;
    const plat::ScopedErrorHandler handler([&](const plat::ErrorInfo&) {
        ++calls;
        plat::memvarAssign("_PR_LHJOUR", true);  // the user mends the file meanwhile
        saveSettings();
        return plat::ErrorAction::Retry;
    });
    MEMVARS();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(settings::get(settings::Flag::MainJournal));
}

TEST_F(Settings, TextsKeepTheirWidth) {
    MEMVARS();
    struct Case {
        settings::Text key;
        std::string given;
        std::string stored;
    } cases[] = {
        {settings::Text::BranchNumber, "12", "12    "},
        {settings::Text::BranchNumber, "1234567", "123456"},
        {settings::Text::CurrencySymbol, "", "    "},
        {settings::Text::DataFolder, "D:\\DATEN  ", PADR("D:\\DATEN", 80)},
    };
    for (const Case& c : cases) {
        settings::set(c.key, c.given);
        EXPECT_EQ(settings::get(c.key), c.stored) << c.given;
        EXPECT_EQ(settings::trimmed(c.key), plat::TRIM(c.stored)) << c.given;
        EXPECT_EQ(static_cast<int>(settings::get(c.key).size()), settings::width(c.key));
    }
}

// The data link of an entry field: NIL reads, a value writes, a value of another type is an
// error that leaves the setting alone.
TEST_F(Settings, LinksReadAndWriteTheSetting) {
    MEMVARS();
    const settings::Link folder = settings::link(settings::Text::DataFolder);
    EXPECT_EQ(folder(Value()), Value(PADR("C:\\VOKDATEN", 80)));
    EXPECT_EQ(folder(Value("E:\\OLVA")), Value(PADR("E:\\OLVA", 80)));
    EXPECT_EQ(settings::trimmed(settings::Text::DataFolder), "E:\\OLVA");

    const settings::Link central = settings::link(settings::Flag::Central);
    EXPECT_EQ(central(Value(true)), Value(true));
    EXPECT_TRUE(settings::get(settings::Flag::Central));

    Recorder r;
    EXPECT_EQ(folder(Value(3)), Value(PADR("E:\\OLVA", 80)));
    EXPECT_EQ(central(Value("N")), Value(true));
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].description, "Einstellung _PR_NPFAD hat den falschen Typ (N statt C)");
}

// A typed read never meets a value it cannot hold: before MEMVARS, or after a foreign assignment,
// it goes through the error path and gives the default.
TEST_F(Settings, TypedReadOfAMissingOrForeignValueGivesTheDefault) {
    EXPECT_THROW(settings::get(settings::Flag::Central), plat::RuntimeError);
    {
        Recorder r;
        EXPECT_EQ(settings::get(settings::Text::PrintFont), PADR("8.Arial", 30));
        EXPECT_EQ(r.seen.size(), 1u);
    }
    MEMVARS();
    plat::memvarAssign("_PR_ASPREIS", "ja");
    EXPECT_THROW(settings::get(settings::Flag::StorePrice), plat::RuntimeError);
    Recorder r;
    EXPECT_FALSE(settings::get(settings::Flag::StorePrice));
    EXPECT_EQ(r.seen.size(), 1u);
}

}  // namespace
}  // namespace vok
