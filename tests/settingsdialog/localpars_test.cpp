// The settings dialog, driven by keys and clicks as a user would, over a working folder with a
// small back office in C:\VOKDATEN and another in C:\FIL2.
#include "settingsdialog/localpars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <map>

#include "common/xbpget.h"
#include "data/opening_fixture.h"
#include "frame/menu.h"
#include "platform/gui/errorbox.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "settingsdialog/fontsel.h"

namespace {

using testsupport::OpeningTest;
using testsupport::whenShown;
using testsupport::whenTrue;
using testsupport::whenWaiting;

const QString kTitle = " Parameter und Einstellungen VOK->ZEM:";

namespace s = vok::settings;
using s::Text;

// Runs the steps one after the other, each once the loop waits with everything before it taken.
void script(std::vector<std::function<void()>> steps, std::size_t i = 0) {
    if (i >= steps.size()) return;
    whenWaiting([] { return plat::queuedEvents() == 0; },
                [steps = std::move(steps), i] {
                    steps[i]();
                    script(steps, i + 1);
                });
}

class SettingsDialog : public OpeningTest {
  protected:
    SettingsDialog() { writeBackOffice("FIL2"); }

    // Runs the dialog; once it waits for input, hands it to act.
    void run(std::function<void(vok::LOCALPARS&)> act) {
        vok::LOCALPARS dlg;
        whenWaiting([&dlg] { return dlg.window()->created() && dlg.fields().size() == 13; },
                    [&dlg, act] { act(dlg); });
        dlg.CREATE();
    }
    static QWindow* win(vok::LOCALPARS& d) { return d.window()->widget()->windowHandle(); }
    static void key(vok::LOCALPARS& d, Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(win(d), k, m);
    }
    // The number (1 to 13) of the field with the focus, 0 for none.
    static int focused(vok::LOCALPARS& d) {
        for (std::size_t i = 0; i < d.fields().size(); ++i)
            if (d.fields()[i]->hasFocus()) return static_cast<int>(i) + 1;
        return 0;
    }
    // A button of the dialog by its caption.
    static QPushButton* button(vok::LOCALPARS& d, const QString& caption) {
        for (QPushButton* b : d.window()->widget()->findChildren<QPushButton*>())
            if (b->text().remove('&') == caption) return b;
        return nullptr;
    }
    static vok::XBPGET* field(vok::LOCALPARS& d, int n) {
        return static_cast<vok::XBPGET*>(d.fields()[n - 1]);
    }
    // Clears the focused entry field and types text.
    static void retype(vok::LOCALPARS& d, const char* text) {
        key(d, Qt::Key_Home);
        key(d, Qt::Key_Y, Qt::ControlModifier);
        testsupport::typeText(win(d), text);
    }
    // The settings as the file gives them back.
    static void reload() {
        plat::releaseAllMemvars();
        vok::MEMVARS();
    }
    std::string file() const { return cwd_.read("OLVAPRV.XPF"); }
};

TEST_F(SettingsDialog, OpensWithTheFileValuesAndTheFocusOnTheDataFolder) {
    s::set(Text::CustomerName, "Aus der Datei");
    vok::saveSettings();
    s::set(Text::CustomerName, "Nur im Speicher");
    std::string shown;
    int focus = -1, current = -1;
    bool folderButton = false;
    run([&](vok::LOCALPARS& d) {
        shown = plat::TRIM(field(d, 2)->editBuffer());
        focus = focused(d);
        current = vok::currentSettingsField();
        folderButton = button(d, "Ordner suchen F4")->isEnabled();
        key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(shown, "Aus der Datei");
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(folderButton);
}

// Enter, Down and Tab go on (from 13 back to 1), Up goes back; Up in the first field saves and
// stays; Space ticks a check box.
TEST_F(SettingsDialog, NavigationAmongTheFields) {
    struct Step {
        Qt::Key key;
        int to;  // field focused afterwards
    };
    const std::vector<Step> steps = {
        {Qt::Key_Return, 2}, {Qt::Key_Down, 3},  {Qt::Key_Tab, 4},   {Qt::Key_Up, 3},
        {Qt::Key_Tab, 4},    {Qt::Key_Tab, 5},   {Qt::Key_Tab, 6},   {Qt::Key_Tab, 7},
        {Qt::Key_Tab, 8},    {Qt::Key_Tab, 9},   {Qt::Key_Tab, 10},  {Qt::Key_Tab, 11},
        {Qt::Key_Up, 10},    {Qt::Key_Down, 11}, {Qt::Key_Down, 12}, {Qt::Key_Down, 13},
        {Qt::Key_Return, 1},
    };
    std::vector<int> seen;
    std::vector<bool> folderButton;
    bool ticked = false;
    run([&](vok::LOCALPARS& d) {
        std::vector<std::function<void()>> acts;
        for (const Step& st : steps) {
            acts.push_back([&d, k = st.key] { key(d, k); });
            acts.push_back([&] {
                seen.push_back(focused(d));
                folderButton.push_back(button(d, "Ordner suchen F4")->isEnabled());
            });
        }
        // Space on field 11 (main journal), then Esc.
        for (int i = 0; i < 10; ++i) acts.push_back([&d] { key(d, Qt::Key_Tab); });
        acts.push_back([&d] { key(d, Qt::Key_Space); });
        acts.push_back([&] {
            ticked = static_cast<plat::CheckBox*>(d.fields()[10])->getChecked();
            key(d, Qt::Key_Escape);
        });
        script(acts);
    });
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], steps[i].to);
        EXPECT_EQ(folderButton[i], steps[i].to == 1 || steps[i].to == 8);
    }
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(s::get(s::Flag::MainJournal));  // Esc took nothing
}

// PgDn in any field and Up in the first take every field and write the file, the dialog stays.
TEST_F(SettingsDialog, PgDnAndUpInTheFirstFieldSave) {
    for (Qt::Key k : {Qt::Key_PageDown, Qt::Key_Up}) {
        SCOPED_TRACE(k);
        std::filesystem::remove(cwd_.path("OLVAPRV.XPF"));
        std::string written;
        int stays = 0, current = -1;
        run([&](vok::LOCALPARS& d) {
            script({[&d] { key(d, Qt::Key_Down); },
                    [&d, k] {
                        retype(d, k == Qt::Key_Up ? "Laden Oben" : "Laden Unten");
                        if (k == Qt::Key_Up) key(d, Qt::Key_Up);  // to the first field
                    },
                    [&d, k] { key(d, k); },
                    [&] {
                        written = file();
                        stays = focused(d);
                        current = vok::currentSettingsField();
                        key(d, Qt::Key_Escape);
                    }});
        });
        EXPECT_NE(written.find(k == Qt::Key_Up ? "Laden Oben" : "Laden Unten"), std::string::npos);
        EXPECT_EQ(stays, k == Qt::Key_Up ? 1 : 2);
        EXPECT_EQ(current, 0);
        reload();
        EXPECT_EQ(s::trimmed(Text::CustomerName), k == Qt::Key_Up ? "Laden Oben" : "Laden Unten");
    }
}

// F4 and the folder button work only in fields 1 and 8, not after PgDn until a field is focused
// again; in field 8 the picker opens at the data folder.
TEST_F(SettingsDialog, FolderSearchOnlyInTheFolderFields) {
    std::vector<std::string> pickers;
    auto picked = [&pickers] {
        whenShown("Daten-Ordner C:\\VOKDATEN", [&pickers](QWidget* p) {
            pickers.push_back(p->windowTitle().toStdString());
            QTest::keyClick(p->windowHandle(), Qt::Key_Escape);
        });
    };
    run([&](vok::LOCALPARS& d) {
        script({[&d] { key(d, Qt::Key_Down); },  // field 2
                [&d] { key(d, Qt::Key_F4); }, [&d] { key(d, Qt::Key_PageDown); },
                [&d] { testsupport::clickButton(button(d, "Ordner suchen F4")); },
                [&d] {
                    // Nothing opened: a click on field 8 makes F4 work again there.
                    const QWidget* w = field(d, 8)->widget();
                    QTest::mouseClick(win(d), Qt::LeftButton, {},
                                      w->mapTo(w->window(), w->rect().center()));
                },
                [&] {
                    picked();
                    key(d, Qt::Key_F4);
                },
                [&d] { key(d, Qt::Key_Escape); }});
    });
    EXPECT_EQ(pickers, std::vector<std::string>{"Daten-Ordner C:\\VOKDATEN"});
    EXPECT_EQ(s::trimmed(Text::ExportFolder), "A:");  // a cancelled picker changes nothing
}

// A name typed and left with Esc is lost; the file is written all the same.
TEST_F(SettingsDialog, EscLosesTypedValues) {
    std::filesystem::remove(cwd_.path("OLVAPRV.XPF"));
    run([](vok::LOCALPARS& d) {
        script({[&d] { key(d, Qt::Key_Down); }, [&d] { retype(d, "Verloren"); },
                [&d] { key(d, Qt::Key_Escape); }});
    });
    EXPECT_EQ(s::trimmed(Text::CustomerName), "");
    EXPECT_TRUE(std::filesystem::exists(cwd_.path("OLVAPRV.XPF")));
    EXPECT_EQ(file().find("Verloren"), std::string::npos);
    EXPECT_EQ(openAreas(), std::vector<int>{});  // the data folder did not change
}

// A folder chosen with F4 stays in force after Esc: written, and the tables reopened from it.
TEST_F(SettingsDialog, PickedFolderSurvivesEscAndReopensTheTables) {
    run([](vok::LOCALPARS& d) {
        whenShown("Daten-Ordner C:\\VOKDATEN", [](QWidget* p) {
            QTest::keyClick(p->windowHandle(), Qt::Key_Up);  // marks C:\FIL2
            whenTrue([p] { return p->windowTitle() == "Daten-Ordner C:\\FIL2"; },
                     [p] {
                         for (QPushButton* b : p->findChildren<QPushButton*>())
                             if (b->text() == "Auswahl OK") testsupport::clickButton(b);
                     });
        });
        key(d, Qt::Key_F4);
        whenWaiting([&d] { return plat::TRIM(field(d, 1)->editBuffer()) == "C:\\FIL2"; },
                    [&d] { key(d, Qt::Key_Escape); });
    });
    EXPECT_EQ(s::trimmed(Text::DataFolder), "C:\\FIL2");
    EXPECT_EQ(openAreas(), std::vector<int>{15});
    EXPECT_EQ(folderOf(15), "FIL2");
    reload();
    EXPECT_EQ(s::trimmed(Text::DataFolder), "C:\\FIL2");
}

// A folder of 102 characters picked with F4: cut to the field's 80 it named another folder. The
// picker refuses it with a message, the field and the setting keep their folder.
TEST_F(SettingsDialog, FolderLongerThanTheFieldIsRefused) {
    const std::string longName(99, 'A');  // C:\ and 99: 102 characters, listed first
    cwd_.mkdirs("drive/" + longName);
    plat::setNextAnswer(plat::MBID_OK);  // the refusal
    std::string shown;
    run([&](vok::LOCALPARS& d) {
        whenShown("Daten-Ordner C:\\VOKDATEN", [](QWidget* p) {
            QTest::keyClick(p->windowHandle(), Qt::Key_Up);  // C:\FIL2
            QTest::keyClick(p->windowHandle(), Qt::Key_Up);  // the long one
            whenTrue([p] { return p->windowTitle().endsWith("AAAA"); },
                     [p] {
                         for (QPushButton* b : p->findChildren<QPushButton*>())
                             if (b->text() == "Auswahl OK") testsupport::clickButton(b);
                         whenWaiting([] { return plat::queuedEvents() == 0; },
                                     [p] { QTest::keyClick(p->windowHandle(), Qt::Key_Escape); });
                     });
        });
        key(d, Qt::Key_F4);
        whenWaiting([] { return plat::lastMessageBox().title == "Ordner nicht wählbar"; },
                    [&] {
                        whenWaiting([&d] { return d.window()->isEnabled(); },
                                    [&] {
                                        shown = plat::TRIM(field(d, 1)->editBuffer());
                                        key(d, Qt::Key_Escape);
                                    });
                    });
    });
    EXPECT_NE(plat::lastMessageBox().text.find("ist 102 Zeichen lang"), std::string::npos)
        << plat::lastMessageBox().text;
    EXPECT_EQ(shown, "C:\\VOKDATEN");
    EXPECT_EQ(s::trimmed(Text::DataFolder), "C:\\VOKDATEN");
    reload();
    EXPECT_EQ(s::trimmed(Text::DataFolder), "C:\\VOKDATEN");
    EXPECT_EQ(openAreas(), std::vector<int>{});
}

// F3: a font followed by Esc is lost; followed by F2 the file holds it, upper case.
TEST_F(SettingsDialog, FontChoiceTakesEffectOnlyWithF2) {
    for (Qt::Key end : {Qt::Key_Escape, Qt::Key_F2}) {
        SCOPED_TRACE(end);
        int focusAfter = 0;
        run([&](vok::LOCALPARS& d) {
            testsupport::whenTrue(
                [] { return qobject_cast<QFontDialog*>(QApplication::activeModalWidget()); },
                [] {
                    auto* fd = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
                    fd->setCurrentFont(QFont("Liberation Sans", 9));
                    testsupport::clickButton(
                        fd->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
                });
            script({[&d] { key(d, Qt::Key_Down); }, [&d] { key(d, Qt::Key_F3); },
                    [&, &d = d, end] {
                        focusAfter = focused(d);
                        key(d, end);
                    }});
        });
        EXPECT_EQ(focusAfter, 1);
        reload();
        EXPECT_EQ(s::get(Text::PrintFont),
                  end == Qt::Key_F2 ? vok::fontText(9, "ARIAL") : vok::fontText(8, "Arial"));
    }
}

// After F2 the settings file holds exactly what was typed: upper case where the field's picture
// says so, the customer name and the address as typed, every text at its width.
TEST_F(SettingsDialog, F2SavesExactlyWhatWasTyped) {
    struct Entry {
        int field;
        const char* typed;
        Text setting;
        const char* stored;
    } entries[] = {
        {2, "Laden am Markt", Text::CustomerName, "Laden am Markt"},
        {3, "12ab", Text::BranchNumber, "12AB"},
        {4, "Mitte", Text::BranchName, "MITTE"},
        {5, "g7", Text::CompanyNumber, "G7"},
        {6, "eur", Text::CurrencySymbol, "EUR"},
        {7, "zem.txt", Text::ExportFile, "ZEM.TXT"},
        {8, "c:\\out", Text::ExportFolder, "C:\\OUT"},
        {9, "Daten@Zem.example", Text::IntakeAddress, "Daten@Zem.example"},
    };

    run([&](vok::LOCALPARS& d) {
        std::vector<std::function<void()>> acts;
        for (const Entry& e : entries) {
            acts.push_back([&d, n = e.field] { d.LEDIT(plat::KEY_GOTO, n); });
            acts.push_back([&d, t = e.typed] { retype(d, t); });
        }
        acts.push_back([&d] { d.LEDIT(plat::KEY_GOTO, 13); });
        acts.push_back([&d] { key(d, Qt::Key_Space); });
        acts.push_back([&d] { testsupport::clickButton(button(d, "speichern   F2")); });
        script(acts);
    });
    reload();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.stored);
        EXPECT_EQ(s::trimmed(e.setting), e.stored);
        EXPECT_EQ(s::get(e.setting).size(), static_cast<std::size_t>(s::width(e.setting)));
    }
    EXPECT_TRUE(s::get(s::Flag::StorePrice));
    EXPECT_EQ(openAreas(), std::vector<int>{});
}

// The settings file is damaged while the program runs. Whatever the user answers in the error
// box, the running settings stay as they were; "Ignorieren" shows them in the dialog and its end
// writes them; "Abbrechen", "Nein" opens no dialog and writes nothing. A good file is shown.
TEST_F(SettingsDialog, DamagedFileKeepsTheRunningSettings) {
    const plat::ScopedErrorHandler box(plat::errorBox);
    s::set(Text::CustomerName, "Foto Meier");
    s::set(Text::PrintFont, "10.ARIAL");
    s::set(s::Flag::Central, true);
    vok::saveSettings();
    const std::string good = file();
    const std::string damaged = good.substr(0, good.size() - 4);
    auto running = [] {
        EXPECT_EQ(s::trimmed(Text::CustomerName), "Foto Meier");
        EXPECT_EQ(s::trimmed(Text::PrintFont), "10.ARIAL");
        EXPECT_TRUE(s::get(s::Flag::Central));
    };
    struct Shown {
        std::string customer, font;
        bool central = false;
    };
    auto look = [](vok::LOCALPARS& d) {
        return Shown{plat::TRIM(field(d, 2)->editBuffer()),
                     plat::TRIM(d.printerFontField()->editBuffer()),
                     static_cast<plat::CheckBox*>(d.fields()[9])->getChecked()};
    };

    // "Ignorieren", then Esc.
    cwd_.write("OLVAPRV.XPF", damaged);
    testsupport::onNextMessageBox(
        [](QMessageBox* b) { testsupport::clickButton(testsupport::buttonOf(b, "Ignorieren")); });
    Shown shown;
    run([&](vok::LOCALPARS& d) {
        shown = look(d);
        key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(shown.customer, "Foto Meier");
    EXPECT_EQ(shown.font, "10.ARIAL");
    EXPECT_TRUE(shown.central);
    running();
    EXPECT_EQ(file(), good);

    // "Abbrechen", then "Nein" to ending the program: the opening is given up.
    cwd_.write("OLVAPRV.XPF", damaged);
    testsupport::onNextMessageBox([](QMessageBox* b) {
        testsupport::onNextMessageBox(
            [](QMessageBox* q) { testsupport::clickButton(testsupport::buttonOf(q, "Nein")); });
        testsupport::clickButton(testsupport::buttonOf(b, "Abbrechen"));
    });
    EXPECT_THROW(vok::LOCLPARS(), plat::RuntimeError);
    running();
    EXPECT_EQ(file(), damaged);

    // A good file that differs from memory: the dialog shows the file, and Esc writes it back.
    cwd_.write("OLVAPRV.XPF", good);
    s::set(s::Flag::Central, false);
    run([&](vok::LOCALPARS& d) {
        shown = look(d);
        key(d, Qt::Key_Escape);
    });
    EXPECT_TRUE(shown.central);
    running();
    EXPECT_EQ(file(), good);
}

TEST_F(SettingsDialog, CloseBoxIsEscAndPostsOneMoreCloseRequest) {
    run([](vok::LOCALPARS& d) {
        script({[&d] { key(d, Qt::Key_Down); }, [&d] { retype(d, "Verloren"); },
                [&d] { d.window()->widget()->close(); }});
    });
    EXPECT_EQ(s::trimmed(Text::CustomerName), "");
    plat::Value mp1, mp2;
    plat::Window* target = nullptr;
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.5), plat::EVT_CLOSE);
    EXPECT_EQ(target, nullptr);
}

// The menu entry gives the focus back to the control that had it.
TEST_F(SettingsDialog, LoclparsRestoresTheFocus) {
    plat::Dialog owner(plat::APPDESKTOP(), nullptr, {100, 100}, {300, 200}, {}, true);
    owner.create();
    auto* b = owner.drawingArea()->add<plat::PushButton>(plat::Pos{10, 10}, plat::Size{80, 24});
    b->create();
    plat::SETAPPFOCUS(b);
    whenShown(kTitle, [](QWidget* w) {
        whenWaiting([] { return true; },
                    [w] { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); });
    });
    vok::LOCLPARS();
    EXPECT_TRUE(b->hasFocus());
}

// The menu entry "Parameter " of the menu "~Parameter" opens the dialog.
TEST_F(SettingsDialog, MenuEntryOpensTheDialog) {
    plat::Dialog main(plat::APPDESKTOP(), nullptr, {100, 100}, {640, 480}, {}, true);
    vok::MENUCREATE(main.menuBar());
    main.create();
    plat::Menu* menu = main.menuBar()->menu(2);
    ASSERT_EQ(menu->itemCaption(1), "Parameter ");
    bool shown = false;
    whenShown(kTitle, [&shown](QWidget* w) {
        shown = true;
        whenWaiting([] { return true; },
                    [w] { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); });
    });
    menu->selectItem(1);
    plat::Value mp1, mp2;
    plat::Window* target = nullptr;
    for (int i = 0; i < 10 && !shown; ++i) {
        const int nEvent = plat::APPEVENT(mp1, mp2, target, 10);
        if (target) target->handleEvent(nEvent, mp1, mp2);
    }
    EXPECT_TRUE(shown);
}

// A company number longer than the export's four columns is not taken, whichever key takes the
// fields: a box names the setting and the columns, the dialog stays on that field with what was
// typed, and the setting and the file keep the number they had.
TEST_F(SettingsDialog, CompanyNumberTheExportCannotCarryIsRefused) {
    enum class By { F2, PgDn, UpInTheFirstField };
    for (By by : {By::F2, By::PgDn, By::UpInTheFirstField}) {
        SCOPED_TRACE(static_cast<int>(by));
        s::set(Text::CompanyNumber, "0815");
        vok::saveSettings();
        const int boxes = plat::messageBoxCount();
        std::string shown;
        int focus = 0, current = 0;
        run([&](vok::LOCALPARS& d) {
            script({[&d] { d.LEDIT(plat::KEY_GOTO, 5); },
                    [&d, by] {
                        retype(d, "12345");
                        plat::setNextAnswer(plat::MBID_OK);
                        if (by == By::UpInTheFirstField) d.LEDIT(plat::KEY_GOTO, 1);
                    },
                    [&d, by] {
                        key(d, by == By::F2     ? Qt::Key_F2
                               : by == By::PgDn ? Qt::Key_PageDown
                                                : Qt::Key_Up);
                    },
                    [&] {
                        shown = plat::TRIM(field(d, 5)->editBuffer());
                        focus = focused(d);
                        current = vok::currentSettingsField();
                        key(d, Qt::Key_Escape);
                    }});
        });
        ASSERT_EQ(plat::messageBoxCount(), boxes + 1);
        EXPECT_EQ(plat::lastMessageBox().title, vok::kFieldRefusedTitle);
        EXPECT_EQ(
            plat::lastMessageBox().text.rfind("Die ZEM Ges.-Nummer \"12345\" hat 5 Zeichen", 0), 0u)
            << plat::lastMessageBox().text;
        EXPECT_NE(plat::lastMessageBox().text.find("Spalten 44-47"), std::string::npos);
        EXPECT_EQ(shown, "12345");
        EXPECT_EQ(focus, 5);
        EXPECT_EQ(current, 5);
        EXPECT_EQ(s::trimmed(Text::CompanyNumber), "0815");
        reload();
        EXPECT_EQ(s::trimmed(Text::CompanyNumber), "0815");
    }
}

// A settings file of an older version may hold a longer company number: it is loaded and shown
// as it stands, so nothing is lost, and the dialog takes nothing until it is corrected.
TEST_F(SettingsDialog, AnOlderLongerCompanyNumberIsShownAndMustBeCorrected) {
    s::set(Text::CompanyNumber, "123456");
    vok::saveSettings();
    reload();
    EXPECT_EQ(s::trimmed(Text::CompanyNumber), "123456");
    const int boxes = plat::messageBoxCount();
    std::string shown;
    run([&](vok::LOCALPARS& d) {
        shown = plat::TRIM(field(d, 5)->editBuffer());
        plat::setNextAnswer(plat::MBID_OK);
        script({[&d] { key(d, Qt::Key_F2); },  // refused
                [&d] { retype(d, "1234"); }, [&d] { key(d, Qt::Key_F2); }});
    });
    EXPECT_EQ(shown, "123456");
    EXPECT_EQ(plat::messageBoxCount(), boxes + 1);
    reload();
    EXPECT_EQ(s::trimmed(Text::CompanyNumber), "1234");
}

}  // namespace
