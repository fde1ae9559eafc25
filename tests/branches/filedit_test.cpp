// The branch registry driven by keys as a user would, its table read back by Perl XBase.
#include "branches/filedit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "branches/filrules.h"
#include "data/dialog_support.h"
#include "demo/backoffice.h"
#include "evaluation/dictedit.h"
#include "evaluation/evaltexts.h"
#include "export/artoutput.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "platform/value/runtimeset.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/file_rights.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"
#include "support/watchdog.h"
#include "support/xbase_perl.h"

namespace {

namespace tbl = plat::table;
using testsupport::whenWaiting;

constexpr const char* kTitle = " Filial-Verzeichnisse und Einstellungen:";

QWidget* registry() { return testsupport::shownWindow(kTitle); }
QWidget* picker() { return testsupport::shownWindowStartingWith("Daten-Ordner "); }

std::string recordLine() {
    for (QLabel* l : registry()->findChildren<QLabel*>())
        if (l->text().startsWith("Satz ")) return l->text().toStdString();
    return {};
}

QPushButton* button(QWidget* dlg, const QString& caption) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

// A click on a visible cell of the browse (0-based row and column).
void clickCell(int row, int col) {
    auto* view = registry()->findChild<QTableView*>();
    const QRect r = view->visualRect(view->model()->index(row, col));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

void key(Qt::Key k) { QTest::keyClick(registry()->windowHandle(), k); }
void type(const char* text) { testsupport::typeText(registry()->windowHandle(), text); }

struct Row {
    std::string filnr, filname, zemnum = {}, filpfad = {}, output = {};
};

// What the last evaluation call got, and the branch the export would then carry.
struct Evaluation {
    int calls = 0;
    std::string path;
    bool central = true;
    bool branch = false;
    vok::ExportBranch exported;
    std::string output;
};
Evaluation gEval;

void recordEvaluation(const vok::EvaluationScope& scope) {
    ++gEval.calls;
    gEval.path = scope.dataFolder;
    gEval.central = scope.central;
    gEval.branch = scope.branch.has_value();
    gEval.exported = scope.exportBranch();
    gEval.output = plat::RTRIM(gEval.exported.output);
}

class BranchRegistry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }

    BranchRegistry() {
        cwd_.mkdirs("c/prog");
        cwd_.mkdirs("c/filiale2/daten");
        cwd_.mkdirs("c/vokdaten");
        cwd_.mapDrive('c', "c");
        plat::releaseAllMemvars();
        vok::MEMVARS();
        vok::settings::set(vok::settings::Text::ProgramFolder, "C:\\PROG");
        vok::settings::set(vok::settings::Text::DataFolder, "C:\\VOKDATEN");
        file_ = cwd_.path("c/prog/FILPFAD.DBF");
        gEval = {};
        plat::setInsertMode(false);  // typing overwrites the field's blanks
        vok::FILEDIT::evaluate = recordEvaluation;
    }
    ~BranchRegistry() override {
        tbl::DBCLOSEALL();
        plat::releaseAllMemvars();
    }

    void make(const std::vector<Row>& rows) {
        tbl::DBCREATE(file_, vok::branches::registryStructure());
        tbl::DBSELECTAREA(1);
        ASSERT_TRUE(tbl::DBUSEAREA(file_, "T", tbl::OpenMode::Exclusive));
        for (const Row& r : rows) {
            tbl::DBAPPEND();
            tbl::FIELDPUT("FILNR", plat::Value(r.filnr));
            tbl::FIELDPUT("FILNAME", plat::Value(r.filname));
            tbl::FIELDPUT("ZEMNUM", plat::Value(r.zemnum));
            tbl::FIELDPUT("FILPFAD", plat::Value(r.filpfad));
            tbl::FIELDPUT("OUTPUT", plat::Value(r.output));
        }
        tbl::DBCLOSEAREA();
    }
    void five() {
        make({{"1", "Eins"}, {"2", "Zwei"}, {"3", "Drei"}, {"4", "Vier"}, {"5", "Fuenf"}});
    }

    // Runs the registry; each step runs once the dialog waits for input again.
    static void run(std::vector<std::function<void()>> steps) {
        auto next = std::make_shared<std::function<void(std::size_t)>>();
        *next = [steps, next](std::size_t i) {
            if (i >= steps.size()) return;
            // Not while a picker or box of the registry is up (it disables the registry).
            whenWaiting([] { return registry() != nullptr && registry()->isEnabled(); },
                        [steps, next, i] {
                            steps[i]();
                            (*next)(i + 1);
                        });
        };
        (*next)(0);
        vok::FILPFAD();
    }

    // Opens the registry where it cannot open: one box, answered OK; that box's text.
    static std::string refusedOpening() {
        const int before = plat::messageBoxCount();
        plat::setNextAnswer(plat::MBID_OK);
        vok::FILPFAD();
        EXPECT_EQ(plat::messageBoxCount(), before + 1);
        return plat::lastMessageBox().text;
    }

    // The records as Perl XBase reads them: the five fields joined by "|".
    std::vector<std::string> records() {
        std::vector<std::string> out;
        for (const std::string& l : testsupport::xbaseLines(testsupport::xbaseDump(file_), "REC"))
            out.push_back(l.substr(l.find(' ') + 1));  // "deleted flag values"

        return out;
    }

    testsupport::TempCwd cwd_;
    std::string file_;
    testsupport::Watchdog watchdog_{[] {
        return "last box: " + plat::lastMessageBox().text +
               ", picker: " + (picker() ? picker()->windowTitle().toStdString() : "-");
    }};
};

TEST_F(BranchRegistry, EmptyTableShowsOneBlankRecord) {
    make({});
    std::string line;
    run({[&] { line = recordLine(); }, [] { key(Qt::Key_Escape); }});
    EXPECT_EQ(line, "Satz    1    Feld:  Filialnummer:");
    EXPECT_EQ(records(), (std::vector<std::string>{"0 ||||"}));
    EXPECT_FALSE(tbl::workspace().find("FIP") && tbl::workspace().find("FIP")->used());
}

// Enter, Esc and a move to another column each commit the open edit; Esc with no edit closes.
TEST_F(BranchRegistry, EditCommitsOnEnterEscAndColumnChange) {
    make({{"1", "Nord"}, {"2", "Sued"}});
    bool openAfterEsc = false;
    std::string line;
    run({
        [] { key(Qt::Key_Right); },
        [] { key(Qt::Key_Right); },
        [&] {
            line = recordLine();
            key(Qt::Key_Return);
        },
        [] { type("z1"); },
        [] { key(Qt::Key_Return); },  // ZEMNUM of record 1
        [] { key(Qt::Key_Down); },
        [] { key(Qt::Key_Return); },
        [] { type("z2"); },
        [] { key(Qt::Key_Escape); },  // ZEMNUM of record 2, the dialog stays
        [&] {
            openAfterEsc = registry() != nullptr;
            key(Qt::Key_Return);
        },
        [] { type("ab"); },
        [] { clickCell(1, 3); },  // same record, folder column: commits
        [] { key(Qt::Key_Escape); },
    });
    EXPECT_EQ(line, "Satz    1    Feld:  Zem-Filialnummer:");
    EXPECT_TRUE(openAfterEsc);
    EXPECT_FALSE(vok::FILEDIT::editing());
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1|Nord|Z1||", "0 2|Sued|AB||"}));
}

TEST_F(BranchRegistry, InsertAfterSecondOfFiveMakesTheBlankRecordCurrent) {
    five();
    std::string line;
    run({[] { key(Qt::Key_Down); }, [] { key(Qt::Key_F7); },
         [&] {
             line = recordLine();
             key(Qt::Key_Escape);
         }});
    EXPECT_EQ(line, "Satz    3    Feld:  Filialnummer:");
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1|Eins|||", "0 2|Zwei|||", "0 ||||",
                                                   "0 3|Drei|||", "0 4|Vier|||", "0 5|Fuenf|||"}));
}

// A disk that fills up under F7 (the file size limit at the table's size stands in for it): a
// German box says that the record was not inserted, and the table is as it was.
TEST_F(BranchRegistry, FullDiskDuringInsertIsToldAndLosesNothing) {
    five();
    const std::vector<std::string> before = records();
    struct sigaction ignore {
    }, oldAction{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction);
    rlimit normal{};
    ::getrlimit(RLIMIT_FSIZE, &normal);
    int boxes = 0;
    plat::MessageBoxRecord told;
    run({[] { key(Qt::Key_Down); },
         [&] {
             rlimit full = normal;
             full.rlim_cur = std::filesystem::file_size(file_);
             ::setrlimit(RLIMIT_FSIZE, &full);
             boxes = plat::messageBoxCount();
             plat::setNextAnswer(plat::MBID_OK);
             key(Qt::Key_F7);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &normal);
             boxes = plat::messageBoxCount() - boxes;
             told = plat::lastMessageBox();
             key(Qt::Key_Escape);
         }});
    ::setrlimit(RLIMIT_FSIZE, &normal);
    ::sigaction(SIGXFSZ, &oldAction, nullptr);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(told.text,
              "Der Satz konnte nicht eingefügt werden.\n\nDie Datei  [ C:\\PROG\\FILPFAD.DBF ]  "
              "konnte nicht geschrieben werden:\nder Datenträger ist voll.\n\nDas "
              "Filial-Verzeichnis ist unverändert.");
    EXPECT_EQ(records(), before);
}

// A FILPFAD.DBF that cannot be written (for root too: the test's thread gives up root's
// override) opens after a German notice, for looking only: Enter opens no edit, F7, F8 and F4
// do nothing, and F2 still evaluates the branch.
TEST_F(BranchRegistry, ReadOnlyTableIsToldAndOnlyShown) {
    make({{"1", "Zentrale", "100", "C:\\VOKDATEN"}, {"2", "Zwei"}});
    const std::string before = cwd_.read("c/prog/FILPFAD.DBF");
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    testsupport::WithoutRootOverride readOnly;
    const int boxes = plat::messageBoxCount();
    plat::setNextAnswer(plat::MBID_OK);
    plat::MessageBoxRecord notice;
    bool editOpened = true;
    bool pickerShown = true;
    std::vector<bool> enabled;
    int boxesInside = -1;
    run({[&] {
             notice = plat::lastMessageBox();
             for (const char* b : {"bearbeiten ENTER", "Auswertung F2", "Ordner suchen F4",
                                   "Satz einfügen F7", "Satz löschen F8", "beenden  ESC"})
                 enabled.push_back(button(registry(), QString::fromUtf8(b))->isEnabled());
             key(Qt::Key_Return);
         },
         [&] {
             editOpened = vok::FILEDIT::editing();
             boxesInside = plat::messageBoxCount();
             key(Qt::Key_F7);
         },
         [] { key(Qt::Key_F8); },
         [] {
             for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
         },
         [] { key(Qt::Key_F4); },
         [&] {
             pickerShown = picker() != nullptr;
             boxesInside = plat::messageBoxCount() - boxesInside;
             key(Qt::Key_F2);
         },
         [] { key(Qt::Key_Escape); }});
    EXPECT_EQ(plat::messageBoxCount() - boxes, 1);
    EXPECT_EQ(notice.text,
              "Das Filial-Verzeichnis C:\\PROG\\FILPFAD.DBF ist schreibgeschützt.\n\nEs kann "
              "nur angesehen werden: Bearbeiten, Einfügen, Löschen und Ordner suchen sind "
              "gesperrt. Die Auswertung einer Filiale (F2) ist möglich.");
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, false, true}));
    EXPECT_FALSE(editOpened);
    EXPECT_FALSE(pickerShown);
    EXPECT_EQ(boxesInside, 0);
    EXPECT_EQ(gEval.calls, 1);
    EXPECT_EQ(gEval.path, "C:\\VOKDATEN\\");
    EXPECT_EQ(cwd_.read("c/prog/FILPFAD.DBF"), before);
}

TEST_F(BranchRegistry, DeleteAsksAndOnlyYesDeletes) {
    five();
    plat::MessageBoxRecord asked;
    std::string line;
    run({[] { key(Qt::Key_Down); },
         [] {
             plat::setNextAnswer(plat::MBID_NO);
             key(Qt::Key_F8);
         },
         [&] {
             asked = plat::lastMessageBox();
             plat::setNextAnswer(plat::MBID_YES);
             key(Qt::Key_F8);
         },
         [&] {
             line = recordLine();
             key(Qt::Key_Escape);
         }});
    EXPECT_EQ(asked.text, "wollen Sie Daten-Satz Zwei wirklich löschen ?   ");
    EXPECT_EQ(asked.title, "Achtung!  Datensatz löschen:");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Ja", "Nein"}));
    EXPECT_EQ(asked.defaultButton, 2);
    EXPECT_EQ(line, "Satz    2    Feld:  Filialnummer:");
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1|Eins|||", "0 3|Drei|||", "0 4|Vier|||",
                                                   "0 5|Fuenf|||"}));
}

TEST_F(BranchRegistry, FolderSearchOnlyInTheFolderColumn) {
    make({{"2", "Filiale 2", "", "C:\\FILIALE2\\DATEN"}});
    bool pickerInColumnOne = true;
    bool enabledInColumnOne = true;
    bool enabledInColumnFour = false;
    std::string startTitle;
    run({[&] {
             enabledInColumnOne = button(registry(), "Ordner suchen F4")->isEnabled();
             key(Qt::Key_F4);
         },
         [&] {
             pickerInColumnOne = picker() != nullptr;
             for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
         },
         [&] {
             enabledInColumnFour = button(registry(), "Ordner suchen F4")->isEnabled();
             whenWaiting(
                 [] { return picker() && picker()->windowTitle() != "Daten-Ordner suchen:"; },
                 [&] {
                     startTitle = picker()->windowTitle().toStdString();
                     testsupport::clickButton(button(picker(), "Auswahl OK"));
                 });
             key(Qt::Key_F4);
         },
         [] { key(Qt::Key_Escape); }});
    EXPECT_FALSE(pickerInColumnOne);
    EXPECT_FALSE(enabledInColumnOne);
    EXPECT_TRUE(enabledInColumnFour);
    EXPECT_EQ(startTitle, "Daten-Ordner C:\\FILIALE2");
    // The picker started one folder up; accepting at once writes that folder.
    EXPECT_EQ(records(), (std::vector<std::string>{"0 2|Filiale 2||C:\\FILIALE2|"}));
}

// A folder longer than the registry's folder field: cut, it named another folder. The picker
// refuses it with a message and stays open; the record keeps its folder.
TEST_F(BranchRegistry, FolderLongerThanTheFieldIsRefused) {
    make({{"2", "Filiale 2", "", "C:\\FILIALE2\\DATEN"}});
    const std::string longName(188, 'Z');  // C:\FILIALE2\ and 188: 200 characters
    cwd_.mkdirs("c/filiale2/" + longName);
    std::string refusal;
    bool pickerStayed = false;
    run({[&] {
             for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
         },
         [&] {
             whenWaiting(
                 [] { return picker() && picker()->windowTitle() == "Daten-Ordner C:\\FILIALE2"; },
                 [&] {
                     // The long one: listed before "daten", as on disk.
                     QTest::keyClick(picker()->windowHandle(), Qt::Key_Down);
                     whenWaiting([] { return picker()->windowTitle().endsWith("ZZZZ"); },
                                 [&] {
                                     testsupport::onNextMessageBox([&](QMessageBox* box) {
                                         refusal = box->text().toStdString();
                                         QTest::keyClick(box->windowHandle(), Qt::Key_Return);
                                         whenWaiting([] { return plat::queuedEvents() == 0; },
                                                     [&] {
                                                         pickerStayed = picker() != nullptr;
                                                         if (picker())
                                                             QTest::keyClick(
                                                                 picker()->windowHandle(),
                                                                 Qt::Key_Escape);
                                                     });
                                     });
                                     testsupport::clickButton(button(picker(), "Auswahl OK"));
                                 });
                 });
             key(Qt::Key_F4);
         },
         [] { key(Qt::Key_Escape); }});
    EXPECT_NE(refusal.find("ist 200 Zeichen lang; das Feld fasst höchstens 80 Zeichen"),
              std::string::npos)
        << refusal;
    EXPECT_TRUE(pickerStayed);
    EXPECT_EQ(records(), (std::vector<std::string>{"0 2|Filiale 2||C:\\FILIALE2\\DATEN|"}));
}

TEST_F(BranchRegistry, EvaluationNeedsAnExistingFolder) {
    make({{"1", "Leer"}, {"2", "Weg", "", "C:\\WEG"}});
    std::vector<std::string> texts;
    run({[] {
             plat::setNextAnswer(plat::MBID_OK);
             key(Qt::Key_F2);
         },
         [&] {
             texts.push_back(plat::lastMessageBox().text);
             plat::setNextAnswer(plat::MBID_OK);
             key(Qt::Key_Down);
         },
         [] { key(Qt::Key_F2); },
         [&] {
             texts.push_back(plat::lastMessageBox().text + "|" + plat::lastMessageBox().title);
             key(Qt::Key_Escape);
         }});
    EXPECT_EQ(gEval.calls, 0);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "der Ordner [  ]  existiert nicht!\n\n       bitte gültigen "
                         "Daten-Ordner suchen ... ",
                         "der Ordner [ C:\\WEG ]  existiert nicht!\n\n       bitte gültigen "
                         "Daten-Ordner suchen ... |Fehler"}));
}

// The evaluation runs in branch mode on the branch's folder, with the registry open on the
// branch's record: the export takes that branch's number, name and file name.
TEST_F(BranchRegistry, EvaluationRunsInBranchModeOnTheBranchRecord) {
    make({{"1", "Zentrale", "100", "C:\\VOKDATEN", "ZENTRAL.TXT"},
          {"2", "Filiale Zwei", "200", "C:\\FILIALE2", "FIL2.TXT"}});
    vok::settings::set(vok::settings::Flag::Central, true);
    run({[] { key(Qt::Key_Down); }, [] { key(Qt::Key_F2); }, [] { key(Qt::Key_Escape); }});
    EXPECT_EQ(gEval.calls, 1);
    EXPECT_EQ(gEval.path, "C:\\FILIALE2\\");
    EXPECT_FALSE(gEval.central);
    EXPECT_TRUE(gEval.branch);
    EXPECT_EQ(plat::RTRIM(gEval.exported.number), "200");
    EXPECT_EQ(plat::RTRIM(gEval.exported.name), "Filiale Zwei");
    EXPECT_EQ(gEval.output, "FIL2.TXT");
}

// An edit left open while the record changes keeps its value for the record it began on.
TEST_F(BranchRegistry, OpenEditBelongsToItsRecord) {
    make({{"1", "Alt"}, {"2", "Zwei"}});
    run({[] { key(Qt::Key_Right); }, [] { key(Qt::Key_Return); }, [] { type("neu"); },
         [] { key(Qt::Key_F7); },  // the blank record 2 becomes current
         [] { key(Qt::Key_Return); }, [] { key(Qt::Key_Escape); }});
    EXPECT_EQ(records(), (std::vector<std::string>{"0 1|NEU|||", "0 ||||", "0 2|Zwei|||"}));
}

// A registry that two working folders share through symbolic links: cell edits, F7 and F8 in one
// folder all write the one shared file (its links stay links, no copy parts from it), and the
// other folder sees every change and changes it in turn. Perl XBase reads the shared file.
TEST_F(BranchRegistry, RegistrySharedThroughLinksStaysOneFile) {
    five();
    cwd_.mkdirs("c/shared");
    cwd_.mkdirs("c/prog2");
    const std::string shared = cwd_.path("c/shared/FILPFAD.DBF");
    std::filesystem::rename(file_, shared);
    std::filesystem::create_symlink("../shared/FILPFAD.DBF", file_);
    std::filesystem::create_symlink("../shared/FILPFAD.DBF", cwd_.path("c/prog2/FILPFAD.DBF"));
    const auto sharedRecords = [&] {
        std::vector<std::string> out;
        for (const std::string& l : testsupport::xbaseLines(testsupport::xbaseDump(shared), "REC"))
            out.push_back(l.substr(l.find(' ') + 1));
        return out;
    };
    const auto names = [&](const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(cwd_.path(folder)))
            out.push_back(e.path().filename().string() + (e.is_symlink() ? "@" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };

    run({[] { key(Qt::Key_Return); }, [] { type("n1"); }, [] { key(Qt::Key_Return); },
         [] { key(Qt::Key_Down); }, [] { key(Qt::Key_F7); }, [] { key(Qt::Key_Down); },
         [] {
             plat::setNextAnswer(plat::MBID_YES);
             key(Qt::Key_F8);
         },
         [] { key(Qt::Key_Escape); }});
    EXPECT_EQ(sharedRecords(), (std::vector<std::string>{"0 N1|Eins|||", "0 2|Zwei|||", "0 ||||",
                                                         "0 4|Vier|||", "0 5|Fuenf|||"}));

    // The other working folder sees all of it, and its F8 and edit reach the first folder.
    vok::settings::set(vok::settings::Text::ProgramFolder, "C:\\PROG2");
    std::string line;
    run({[] { key(Qt::Key_Down); }, [] { key(Qt::Key_Down); },
         [] {
             plat::setNextAnswer(plat::MBID_YES);
             key(Qt::Key_F8);
         },
         [] { key(Qt::Key_Right); }, [] { key(Qt::Key_Return); }, [] { type("vier"); },
         [] { key(Qt::Key_Return); },
         [&] {
             line = recordLine();
             key(Qt::Key_Escape);
         }});
    EXPECT_EQ(line, "Satz    3    Feld:  Filial-Name:");
    EXPECT_EQ(sharedRecords(), (std::vector<std::string>{"0 N1|Eins|||", "0 2|Zwei|||",
                                                         "0 4|VIER|||", "0 5|Fuenf|||"}));
    EXPECT_EQ(records(), sharedRecords());  // read through the first folder's link
    EXPECT_EQ(names("c/prog"), std::vector<std::string>{"FILPFAD.DBF@"});
    EXPECT_EQ(names("c/prog2"), std::vector<std::string>{"FILPFAD.DBF@"});
    EXPECT_EQ(names("c/shared"), std::vector<std::string>{"FILPFAD.DBF"});
}

// A link whose file is gone (the shared folder not mounted) is no missing registry: making a
// local one would part the folders without a word. The user is told, and the link stays.
TEST_F(BranchRegistry, LinkToAMissingRegistryIsToldAndLeftAlone) {
    std::filesystem::create_symlink("../shared/FILPFAD.DBF", file_);
    const std::string text = refusedOpening();
    EXPECT_NE(text.find("C:\\PROG\\FILPFAD.DBF"), std::string::npos) << text;
    EXPECT_NE(text.find("../shared/FILPFAD.DBF"), std::string::npos) << text;
    EXPECT_EQ(plat::lastMessageBox().buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(registry(), nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_FALSE(std::filesystem::exists(cwd_.path("c/shared")));
}

TEST_F(BranchRegistry, MissingTableIsCreatedOnlyWhenWanted) {
    plat::setNextAnswer(plat::MBID_NO);
    vok::FILPFAD();
    EXPECT_FALSE(std::filesystem::exists(file_));
    EXPECT_EQ(plat::lastMessageBox().buttons, (std::vector<std::string>{"Ja", "Nein"}));
    EXPECT_NE(plat::lastMessageBox().text.find("C:\\PROG\\FILPFAD.DBF"), std::string::npos);

    plat::setNextAnswer(plat::MBID_YES);
    run({[] { key(Qt::Key_Escape); }});
    EXPECT_EQ(records(), (std::vector<std::string>{"0 ||||"}));
}

TEST_F(BranchRegistry, DamagedTableIsNamedAndTheProgramGoesOn) {
    cwd_.write("c/prog/FILPFAD.DBF", std::string(40, '\x03'));
    EXPECT_NE(refusedOpening().find("C:\\PROG\\FILPFAD.DBF"), std::string::npos);
    EXPECT_EQ(registry(), nullptr);
}

// Held by another program, the registry does not open: the user is told why, nothing hangs,
// and the next try after that program let go opens it.
TEST_F(BranchRegistry, HeldByAnotherProgramIsReportedAndOpensAfterwards) {
    five();
    {
        testsupport::TableHolder holder(HOLDTABLE_PROGRAM, file_);
        const std::string text = refusedOpening();
        EXPECT_NE(text.find("C:\\PROG\\FILPFAD.DBF"), std::string::npos) << text;
        EXPECT_NE(text.find("anderen Programm"), std::string::npos) << text;
        EXPECT_EQ(registry(), nullptr);
        tbl::DBSELECTAREA(vok::branches::kRegistryArea);
        EXPECT_FALSE(tbl::USED());
    }
    std::string line;
    run({[&] {
        line = recordLine();
        key(Qt::Key_Escape);
    }});
    EXPECT_EQ(line, "Satz    1    Feld:  Filialnummer:");
}

// F2 on a branch runs the real evaluation of that branch's back office; the export written at
// the end of the run carries the branch's ZEM number and name, under the branch's file name.
TEST_F(BranchRegistry, BranchEvaluationWritesTheExportOfThatBranch) {
    const vok::Period month = vok::previousMonth(plat::today());
    demo::Options options;
    options.lines = 300;
    options.untilYear = month.from.year();
    options.untilMonth = month.from.month();
    options.months = 1;
    demo::writeBackOffice(cwd_.path("c/filiale2"), options);
    cwd_.mkdirs("c/export");
    vok::settings::set(vok::settings::Text::ExportFolder, "C:\\EXPORT");
    vok::settings::set(vok::settings::Text::BranchNumber, "999");
    vok::settings::set(vok::settings::Text::BranchName, "Zentrale laut Einst.");
    make({{"1", "Zentrale", "100", "C:\\VOKDATEN", "ZENTRAL.TXT"},
          {"2", "Filiale Zwei", "200", "C:\\FILIALE2", "FIL2.TXT"}});
    vok::FILEDIT::evaluate = &vok::AUSWERTUNG;

    const QString window = QString::fromUtf8(" Auswertung  für ZEM:   C:\\FILIALE2\\");
    const QString dialog = QString::fromUtf8("Auswertung neu C:\\FILIALE2\\");
    auto keyIn = [](const QString& title, Qt::Key k) {
        QTest::keyClick(testsupport::shownWindow(title)->windowHandle(), k);
    };
    auto waitingIn = [](const QString& title, std::function<void()> fn) {
        whenWaiting([title] { return testsupport::shownWindow(title) != nullptr; }, fn);
    };
    std::string phase;
    run({[] { key(Qt::Key_Down); },
         [&] {
             waitingIn(window, [&] {
                 keyIn(window, Qt::Key_F2);
                 waitingIn(dialog, [&] {
                     keyIn(dialog, Qt::Key_F2);
                     // The run, then the export, then the dialog waits again.
                     testsupport::whenTrue(
                         [&] {
                             for (QLabel* l :
                                  testsupport::shownWindow(dialog)->findChildren<QLabel*>())
                                 if (l->text() == QString::fromUtf8(vok::kRunCompleted))
                                     return plat::appEventWaiting();
                             return false;
                         },
                         [&] {
                             phase = vok::kRunCompleted;
                             keyIn(dialog, Qt::Key_Escape);
                             waitingIn(window, [&] { keyIn(window, Qt::Key_Escape); });
                         });
                 });
             });
             key(Qt::Key_F2);
         },
         [] { key(Qt::Key_Escape); }});
    ASSERT_EQ(phase, vok::kRunCompleted);

    const std::string exported = cwd_.read("c/export/FIL2.TXT");
    ASSERT_FALSE(exported.empty());
    EXPECT_FALSE(std::filesystem::exists(cwd_.path("c/export/VOK2ZEM.TXT")));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < exported.size();) {
        const std::size_t end = exported.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(exported.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 52), "ZEM2VOK  Auswertung vom  " + plat::DTOC(month.from) +
                                          "  bis  " + plat::DTOC(month.to));
    EXPECT_EQ(lines[1], "");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 289u);
        EXPECT_EQ(lines[i].substr(20, 23), "200Filiale Zwei        ") << i;
    }
}

}  // namespace
