// The folder picker and its drive list, driven by keys and clicks as a user would.
#include "branches/fildir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "branches/dirselector.h"
#include "data/dialog_support.h"
#include "platform/codepage/codepage.h"
#include "platform/error/error.h"
#include "platform/gui/msgbox.h"
#include "platform/gui/treeview.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"
#include "support/watchdog.h"

namespace {

using testsupport::whenWaiting;

// The picker while it is up.
QWidget* picker() { return testsupport::shownWindowStartingWith("Daten-Ordner "); }

QTreeWidget* treeOf(QWidget* dlg) { return dlg->findChild<QTreeWidget*>(); }

plat::TreeView* treeView(QWidget* dlg) {
    return dynamic_cast<plat::TreeView*>(plat::Window::fromWidget(treeOf(dlg)));
}

// The tree, one line per node, indented by level: "+" expanded, "*" marked.
void dump(const plat::TreeViewItem* item, const plat::TreeView* tree, int depth,
          std::vector<std::string>& out) {
    for (const auto& c : item->items()) {
        out.push_back(std::string(depth * 2, ' ') + c->caption() + (c->isExpanded() ? "+" : "") +
                      (tree->getData() == c.get() ? "*" : ""));
        dump(c.get(), tree, depth + 1, out);
    }
}

std::vector<std::string> treeLines(QWidget* dlg) {
    std::vector<std::string> out;
    plat::TreeView* t = treeView(dlg);
    dump(t->rootItem(), t, 0, out);
    return out;
}

QPushButton* button(QWidget* dlg, const QString& caption) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

class FolderPicker : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }

    FolderPicker() {
        for (const char* d : {"c/alpha", "c/VokDaten/X", "c/VokDaten/y", "c/a/b/c/deep",
                              "c/a/b/sibling", "c/a/other", "c/empty", "c/files", "d/dtop"})
            cwd_.mkdirs(d);
        cwd_.write("c/files/one.txt", "1");
        cwd_.mapDrive('c', "c");
        cwd_.mapDrive('d', "d");
        plat::releaseAllMemvars();
        vok::MEMVARS();
    }
    ~FolderPicker() override { plat::releaseAllMemvars(); }

    // Runs the picker at start; once it shows a marked folder, hands it to act.
    static std::string pick(const std::string& start, std::function<void(QWidget*)> act) {
        whenWaiting([] { return picker() && picker()->windowTitle() != "Daten-Ordner suchen:"; },
                    [act] { act(picker()); });
        return vok::FILDIR(start, {}, 80);
    }
    static QWindow* win(QWidget* w) { return w->windowHandle(); }

    testsupport::TempCwd cwd_;
    testsupport::Watchdog watchdog_;
};

TEST_F(FolderPicker, AcceptAtOnceGivesTheStartFolderAsListed) {
    std::string title;
    std::vector<std::string> lines;
    const std::string got = pick("C:\\vokdaten", [&](QWidget* dlg) {
        title = dlg->windowTitle().toStdString();
        lines = treeLines(dlg);
        testsupport::clickButton(button(dlg, "Auswahl OK"));
    });
    EXPECT_EQ(got, "C:\\VOKDATEN");
    EXPECT_EQ(title, "Daten-Ordner C:\\VOKDATEN");
    EXPECT_EQ(lines, (std::vector<std::string>{"C:+", "  A", "  ALPHA", "  EMPTY", "  FILES",
                                               "  VOKDATEN+*", "    X", "    Y"}));
}

TEST_F(FolderPicker, ThreeLevelsDownOpensEachFolderOnTheWay) {
    std::vector<std::string> lines;
    const std::string got = pick("C:\\A\\B\\C", [&](QWidget* dlg) {
        lines = treeLines(dlg);
        QTest::keyClick(win(dlg), Qt::Key_Return);  // opens the marked folder again
        testsupport::clickButton(button(dlg, "Auswahl OK"));
    });
    EXPECT_EQ(got, "C:\\A\\B\\C");
    EXPECT_EQ(lines, (std::vector<std::string>{"C:+", "  A+", "    B+", "      C+*", "        DEEP",
                                               "      SIBLING", "    OTHER", "  ALPHA", "  EMPTY",
                                               "  FILES", "  VOKDATEN"}));
}

// Esc, "Abbruch ESC" and the close box all cancel, also after another folder was marked.
TEST_F(FolderPicker, EveryCancelGivesNothing) {
    const std::vector<std::function<void(QWidget*)>> cancels = {
        [](QWidget* dlg) { QTest::keyClick(win(dlg), Qt::Key_Escape); },
        [](QWidget* dlg) { testsupport::clickButton(button(dlg, "Abbruch ESC")); },
        [](QWidget* dlg) { dlg->close(); },
    };
    for (std::size_t i = 0; i < cancels.size(); ++i) {
        SCOPED_TRACE(i);
        std::string title;
        const std::string got = pick("C:\\VOKDATEN", [&, i](QWidget* dlg) {
            QTest::keyClick(win(dlg), Qt::Key_Down);  // marks X
            whenWaiting([dlg] { return dlg->windowTitle().endsWith("\\X"); },
                        [&, dlg, i] {
                            title = dlg->windowTitle().toStdString();
                            cancels[i](dlg);
                        });
        });
        EXPECT_EQ(got, "");
        EXPECT_EQ(title, "Daten-Ordner C:\\VOKDATEN\\X");
        EXPECT_EQ(picker(), nullptr);
    }
}

TEST_F(FolderPicker, MarkingFollowsTheTitleAndIsTheResult) {
    const std::string got = pick("C:\\VOKDATEN", [](QWidget* dlg) {
        QTest::keyClick(win(dlg), Qt::Key_Down);
        QTest::keyClick(win(dlg), Qt::Key_Down);
        whenWaiting([dlg] { return dlg->windowTitle().endsWith("\\Y"); },
                    [dlg] { testsupport::clickButton(button(dlg, "Auswahl OK")); });
    });
    EXPECT_EQ(got, "C:\\VOKDATEN\\Y");
}

// Enter on a folder opens the tree there; on a folder that holds nothing it changes nothing; a
// folder with files but no subfolders opens with no children.
TEST_F(FolderPicker, SelectingAFolderOpensTheTreeThere) {
    struct Case {
        const char* start;
        int downs;  // from the start folder's node
        std::vector<std::string> after;
    } cases[] = {
        // The drive's own list is in the order of the names on disk: "VokDaten" first.
        {"C:\\",
         2,
         {"C:+", "  A+*", "    B", "    OTHER", "  ALPHA", "  EMPTY", "  FILES", "  VOKDATEN"}},
        {"C:\\", 4, {"C:+", "  VOKDATEN", "  A", "  ALPHA", "  EMPTY*", "  FILES"}},
        {"C:\\", 5, {"C:+", "  A", "  ALPHA", "  EMPTY", "  FILES+*", "  VOKDATEN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downs);
        std::vector<std::string> lines;
        pick(c.start, [&](QWidget* dlg) {
            for (int i = 0; i < c.downs; ++i) QTest::keyClick(win(dlg), Qt::Key_Down);
            QTest::keyClick(win(dlg), Qt::Key_Return);
            // Once the queue is through, the tree shows what the choice made of it.
            whenWaiting([] { return plat::queuedEvents() == 0; },
                        [&, dlg] {
                            lines = treeLines(dlg);
                            QTest::keyClick(win(dlg), Qt::Key_Escape);
                        });
        });
        EXPECT_EQ(lines, c.after);
    }
}

TEST_F(FolderPicker, ChoosingAnotherDriveOpensItsTopLevel) {
    std::vector<std::string> lines;
    const std::string got = pick("C:\\VOKDATEN", [&](QWidget* dlg) {
        auto* combo = dlg->findChild<QComboBox*>();
        EXPECT_EQ(combo->currentText(), "C:");
        combo->setFocus();
        QTest::keyClick(win(dlg), Qt::Key_Down);  // the next drive, D:
        whenWaiting([dlg] { return dlg->windowTitle() == "Daten-Ordner D:"; },
                    [&, dlg] {
                        lines = treeLines(dlg);
                        testsupport::clickButton(button(dlg, "Auswahl OK"));
                    });
    });
    EXPECT_EQ(got, "D:");
    EXPECT_EQ(lines, (std::vector<std::string>{"D:+*", "  DTOP"}));
}

// A start folder that is not on the listed drive: the walk ends, the tree opens at what it found.
TEST_F(FolderPicker, StartFolderOffTheDrives) {
    struct Case {
        const char* start;
        std::string result;
        std::size_t nodes;
    } cases[] = {
        {"C:\\NOPE\\DEEP", "C:", 6},  // the drive with its folders, the drive marked
        {"X:\\FOO", "X:\\FOO", 0},    // a drive not in the list: no drive chosen, empty tree
        {"c:\\vokdaten", "c:\\vokdaten", 0},  // a lower-case letter finds no entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::size_t nodes = 99;
        whenWaiting([] { return picker() != nullptr; },
                    [&] {
                        nodes = treeLines(picker()).size();
                        testsupport::clickButton(button(picker(), "Auswahl OK"));
                    });
        EXPECT_EQ(vok::FILDIR(c.start, {}, 80), c.result);
        EXPECT_EQ(nodes, c.nodes);
    }
}

// "Auswahl OK" on a folder longer than the caller's field: a box says so and the picker stays
// open, so nothing is cut into another folder; a folder that fits goes through.
TEST_F(FolderPicker, FolderLongerThanTheFieldIsRefused) {
    struct Case {
        std::size_t width;
        std::string result;
        const char* refusal;
    } cases[] = {
        {13, "C:\\VOKDATEN\\X", nullptr},  // 13 characters: fits
        {12, "", "ist 13 Zeichen lang; das Feld fasst höchstens 12 Zeichen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::string refusal;
        bool stayed = false;
        whenWaiting(
            [] { return picker() && picker()->windowTitle() == "Daten-Ordner C:\\VOKDATEN"; },
            [&] {
                QTest::keyClick(win(picker()), Qt::Key_Down);  // X
                whenWaiting([] { return picker()->windowTitle().endsWith("\\X"); },
                            [&] {
                                if (c.refusal)
                                    testsupport::onNextMessageBox([&](QMessageBox* box) {
                                        refusal = box->text().toStdString();
                                        testsupport::clickButton(testsupport::buttonOf(box, "OK"));
                                        whenWaiting([] { return plat::queuedEvents() == 0; },
                                                    [&] {
                                                        stayed = picker() != nullptr;
                                                        if (stayed)
                                                            QTest::keyClick(win(picker()),
                                                                            Qt::Key_Escape);
                                                    });
                                    });
                                testsupport::clickButton(button(picker(), "Auswahl OK"));
                            });
            });
        EXPECT_EQ(vok::FILDIR("C:\\VOKDATEN", {}, c.width), c.result);
        if (c.refusal) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("C:\\VOKDATEN\\X"), std::string::npos) << refusal;
            EXPECT_TRUE(stayed);
        }
    }
}

// Folder names the OEM code page cannot spell are shown as they are, but cannot be chosen (a box
// says why) nor opened: their path would name no folder.
TEST_F(FolderPicker, NamesOutsideTheCodePageAreShownButRefused) {
    cwd_.mkdirs("c/\u65e5\u672c/unten");
    cwd_.mkdirs("c/B\u00fcro\u20ac");
    std::vector<std::string> lines, afterEnter;
    std::string title;
    plat::MessageBoxRecord refusal;
    bool stayed = false;
    const std::string got = pick("C:\\", [&](QWidget* dlg) {
        lines = treeLines(dlg);
        QTest::keyClick(win(dlg), Qt::Key_Down);  // the first folder: 日本
        whenWaiting(
            [dlg] { return dlg->windowTitle().endsWith("\u65e5\u672c"); },
            [&, dlg] {
                title = dlg->windowTitle().toStdString();
                QTest::keyClick(win(dlg), Qt::Key_Return);  // opens nothing
                whenWaiting(
                    [] { return plat::queuedEvents() == 0; },
                    [&, dlg] {
                        afterEnter = treeLines(dlg);
                        plat::setNextAnswer(plat::MBID_OK);
                        testsupport::clickButton(button(dlg, "Auswahl OK"));
                        whenWaiting(
                            [] { return plat::queuedEvents() == 0; },
                            [&, dlg] {
                                refusal = plat::lastMessageBox();
                                stayed = picker() != nullptr;
                                // Another folder goes through.
                                for (int i = 0; i < 3; ++i) QTest::keyClick(win(dlg), Qt::Key_Down);
                                whenWaiting(
                                    [dlg] { return dlg->windowTitle().endsWith("\\A"); },
                                    [dlg] { testsupport::clickButton(button(dlg, "Auswahl OK")); });
                            });
                    });
            });
    });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"C:+*", "  \u65e5\u672c", "  B\u00dcRO\u20ac", "  VOKDATEN",
                                        "  A", "  ALPHA", "  EMPTY", "  FILES"}));
    EXPECT_EQ(title, "Daten-Ordner C:\\\u65e5\u672c");
    // Enter on it opened nothing: the same tree, the folder marked.
    EXPECT_EQ(afterEnter,
              (std::vector<std::string>{"C:+", "  \u65e5\u672c*", "  B\u00dcRO\u20ac", "  VOKDATEN",
                                        "  A", "  ALPHA", "  EMPTY", "  FILES"}));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(refusal.title, "Ordner nicht wählbar");
    EXPECT_EQ(refusal.text,
              "Der Ordner\nC:\\\u65e5\u672c\nhat Zeichen im Namen, die VOK->ZEM nicht speichern "
              "kann.\n\nBitte einen anderen Ordner wählen.");
    EXPECT_EQ(got, "C:\\A");
}

TEST_F(FolderPicker, EmptyStartIsTheDataFolder) {
    vok::settings::set(vok::settings::Text::DataFolder, "C:\\A");
    const std::string got =
        pick("", [](QWidget* dlg) { testsupport::clickButton(button(dlg, "Auswahl OK")); });
    EXPECT_EQ(got, "C:\\A");
}

// The drive list: drives that can be made current, a present drive that is not ready (its folder
// is gone), and the current drive; once each, sorted.
TEST_F(FolderPicker, AvailableDrives) {
    cwd_.mapDrive('g', "gone");     // points nowhere: listed as not ready
    cwd_.mapDrive('e', "c/alpha");  // a second drive on a folder of the first
    EXPECT_EQ(vok::AVAILDRIVES(), "CDEGZ");
    cwd_.mapDrive('a', "");  // the working folder's drive: A: is current
    EXPECT_EQ(vok::AVAILDRIVES(), "ACDEGZ");

    // The runtime's error handler is the same afterwards.
    int calls = 0;
    plat::ScopedErrorHandler counting([&calls](const plat::ErrorInfo&) {
        ++calls;
        return plat::ErrorAction::Ignore;
    });
    vok::AVAILDRIVES();
    plat::ErrorInfo info;
    info.canIgnore = true;
    plat::raiseError(info);
    EXPECT_EQ(calls, 1);
}

}  // namespace
