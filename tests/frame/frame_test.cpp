// Start-up, the main window, the main loop, quitting and the about box, driven by keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/windowvars.h"
#include "data/dialog_support.h"
#include "frame/aboutbox.h"
#include "frame/appsys.h"
#include "frame/instance.h"
#include "frame/mainwindow.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "resources/images.h"
#include "support/file_rights.h"
#include "support/gui_app.h"
#include "support/path_guard.h"
#include "support/temp_cwd.h"

extern char** environ;

namespace {

using plat::Pos;
using plat::Size;
using testsupport::ProgramEnded;

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The default data folder C:\VOKDATEN, so that the start-up opening finds it.
        cwd.mkdirs("drive/VOKDATEN");
        cwd.mapDrive('c', "drive");
        testsupport::startGui();
        vok::registerResources();
        plat::setEndHook([](int code) { throw ProgramEnded{code}; });
    }
    void TearDown() override { plat::setEndHook({}); }

    static QWindow* mainWin() { return testsupport::windowOf(vok::mainWindow()->widget()); }

    // Runs the main loop until the program ends; returns the exit code.
    static int runMain() {
        try {
            vok::MAIN();
        } catch (const ProgramEnded& e) {
            return e.code;
        }
    }

    // What a start that shows one message box said, its Enter answered; ended is the code the
    // program ended with, -1 when it went on.
    struct Start {
        QString text, title;
        int ended = -1;
    };
    static Start startAnsweringTheBox() {
        Start s;
        testsupport::onNextMessageBox([&](QMessageBox* box) {
            s.text = box->text();
            s.title = box->windowTitle();
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        });
        try {
            vok::APPSYS();
        } catch (const ProgramEnded& e) {
            s.ended = e.code;
        }
        return s;
    }

    testsupport::TempCwd cwd;
};

// {x, y} from the bottom left of the parent, as the widget geometry shows it.
Pos bottomLeft(const plat::Window* w) {
    const QWidget* q = w->widget();
    return {q->x(), q->parentWidget()->height() - q->y() - q->height()};
}

TEST_F(FrameTest, MainWindowMatchesItsTable) {
    vok::APPSYS();
    plat::Dialog* dlg = vok::mainWindow();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(vok::windowvars::mainDialog(), dlg);
    EXPECT_EQ(plat::SETAPPWINDOW(), dlg);
    EXPECT_EQ(dlg->widget()->windowTitle(), "VOK->ZEM");
    EXPECT_EQ(dlg->currentSize(), (Size{640, 480}));
    EXPECT_EQ(dlg->currentPos(), (Pos{192, 144}));  // {(1024 - 640) / 2, (768 - 480) / 2}
    EXPECT_EQ(vok::windowvars::mainPos(), (Pos{192, 144}));
    EXPECT_EQ(vok::windowvars::mainSize(), (Size{640, 480}));
    EXPECT_EQ(plat::memvarGet("_version"), plat::Value("6.02  "));
    EXPECT_FALSE(dlg->widget()->windowIcon().isNull());
    EXPECT_EQ(dlg->widget()->minimumSize(), dlg->widget()->maximumSize());  // fixed size
    EXPECT_NE(vok::APPMENU(), nullptr);

    plat::Window* area = dlg->drawingArea();
    const int w = area->currentSize().w;
    EXPECT_EQ(area->widget()->palette().color(QPalette::Window), QColor(192, 192, 192));

    // Children in the order of creation; path = indexes from the drawing area down.
    struct Row {
        int no;
        std::vector<int> path;
        int type;
        Pos pos;
        Size size;
        const char* caption;  // nullptr: not checked
        int fg, bg;           // -1: not set
        int fontPx;           // 0: inherited
    };
    const Row rows[] = {
        {1, {0}, plat::STATIC_GROUPBOX, {10, 110}, {190, 45}, "Datenpfad :", -1, -1, 0},
        {2, {0, 0}, plat::STATIC_RECESSEDBOX, {6, 6}, {178, 24}, nullptr, -1, -1, 0},
        {3, {0, 0, 0}, plat::STATIC_TEXT, {2, 2}, {173, 20}, " C:\\VOKDATEN", 0, 10, 12},
        {4, {1}, plat::STATIC_GROUPBOX, {220, 110}, {190, 45}, "Info :", -1, -1, 0},
        {5, {1, 0}, plat::STATIC_RECESSEDBOX, {6, 6}, {178, 24}, nullptr, -1, -1, 0},
        {6, {1, 0, 0}, plat::STATIC_TEXT, {2, 2}, {173, 20}, " ZEM Artikel-Auswertung", 0, 10, 12},
        {7, {2}, plat::STATIC_GROUPBOX, {430, 110}, {190, 45}, "Name :", -1, -1, 0},
        {8, {2, 0}, plat::STATIC_RECESSEDBOX, {6, 6}, {178, 24}, nullptr, -1, -1, 0},
        {9, {2, 0, 0}, plat::STATIC_TEXT, {2, 2}, {173, 20}, " ", 0, 10, 12},
        {10, {3}, plat::STATIC_RECESSEDBOX, {2, 2}, {w - 4, 20}, nullptr, -1, -1, 0},
        {11, {3, 0}, plat::STATIC_TEXT, {1, 1}, {w - 6, 18}, nullptr, 15, 9, 0},
        {12, {4}, plat::STATIC_GROUPBOX, {10, 32}, {610, 72}, "Message :", 2, -1, 0},
        {13, {4, 0}, plat::STATIC_RECESSEDBOX, {6, 6}, {598, 52}, nullptr, -1, -1, 0},
        {14, {4, 0, 0}, plat::STATIC_TEXT, {2, 34}, {593, 16}, "", 0, 12, 0},
        {15, {4, 0, 1}, plat::STATIC_TEXT, {2, 18}, {593, 18}, "", 0, 12, 13},
        {16, {4, 0, 2}, plat::STATIC_TEXT, {2, 2}, {593, 16}, "", 0, 12, 0},
        {17, {5}, plat::STATIC_RECESSEDBOX, {35, 190}, {563, 206}, nullptr, -1, -1, 0},
        {18, {5, 0}, plat::STATIC_BITMAP, {3, 3}, {557, 200}, nullptr, -1, -1, 0},
    };
    ASSERT_EQ(area->children().size(), 6u);
    for (const Row& r : rows) {
        SCOPED_TRACE("control " + std::to_string(r.no));
        const plat::Window* c = area;
        for (int i : r.path) {
            ASSERT_LT(static_cast<size_t>(i), c->children().size());
            c = c->children()[i].get();
        }
        auto* s = dynamic_cast<const plat::Static*>(c);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, r.type);
        EXPECT_EQ(bottomLeft(s), r.pos);
        EXPECT_EQ(Size(s->widget()->width(), s->widget()->height()), r.size);
        if (r.caption) {
            if (auto* g = qobject_cast<QGroupBox*>(s->widget())) {
                EXPECT_EQ(g->title().toStdString(), r.caption);
            } else {
                EXPECT_EQ(qobject_cast<QLabel*>(s->widget())->text().toStdString(), r.caption);
            }
        }
        const QPalette pal = s->widget()->palette();
        if (r.fg >= 0) {
            EXPECT_EQ(pal.color(QPalette::WindowText), plat::paletteColor(r.fg));
        }
        if (r.bg >= 0) {
            EXPECT_EQ(pal.color(QPalette::Window), plat::paletteColor(r.bg));
        }
        if (r.fontPx) {
            EXPECT_EQ(s->widget()->font().pixelSize(), r.fontPx);
        }
    }
    const auto* status = qobject_cast<QLabel*>(area->children()[3]->children()[0]->widget());
    EXPECT_EQ(status->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    // The maker's line (83 characters), the free memory as STR gives it (13 places with two
    // decimals), then the fixed words and the date.
    const std::string shown = status->text().toStdString();
    const std::string tail = " Mb Arbeitsspeicher            Datum " + plat::DTOC(plat::today());
    ASSERT_EQ(shown.size(), 83u + 13u + tail.size());
    EXPECT_EQ(shown.substr(0, 83), vok::statusText().substr(0, 83));
    EXPECT_EQ(shown.substr(83 + 10, 1), ".");
    EXPECT_EQ(shown.substr(83 + 13), tail);
    EXPECT_EQ(plat::memvarObject<plat::Static>("oMsg2")->getCaption(), "");
    EXPECT_EQ(plat::memvarObject<plat::Static>("oPfad"),
              area->children()[0]->children()[0]->children()[0].get());
    ASSERT_TRUE(dlg->helpLink().has_value());
    EXPECT_EQ(dlg->helpLink()->topic, "vok2Zem.html#start");
    EXPECT_THROW(vok::APPQUIT(true), ProgramEnded);
}

TEST_F(FrameTest, EscAsksEnterSaysNoTypeAheadIsFlushedAndYesEnds) {
    vok::APPSYS();
    ASSERT_TRUE(std::filesystem::exists(cwd.path(vok::kMarkerFile)));
    const int boxesBefore = plat::messageBoxCount();
    std::vector<QString> texts, titles;

    // Three quick Esc presses: only the first one may ask.
    for (int i = 0; i < 3; ++i) QTest::keyClick(mainWin(), Qt::Key_Escape);
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        texts.push_back(box->text());
        titles.push_back(box->windowTitle());
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);  // No is the default
        // Then the close box, which asks again; this time Yes.
        testsupport::later(100, [&] {
            EXPECT_EQ(plat::messageBoxCount(), boxesBefore + 1);
            testsupport::onNextMessageBox([&](QMessageBox* again) {
                texts.push_back(again->text());
                testsupport::clickButton(testsupport::buttonOf(again, "Ja"));
            });
            vok::mainWindow()->widget()->close();
        });
    });
    EXPECT_EQ(runMain(), 0);
    EXPECT_EQ(plat::messageBoxCount(), boxesBefore + 2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].toStdString(), vok::kQuitQuestion);
    EXPECT_EQ(texts[1].toStdString(), vok::kQuitQuestion);
    EXPECT_EQ(titles[0], "Programm Ende:");
    EXPECT_EQ(plat::lastMessageBox().buttons, (std::vector<std::string>{"Ja", "Nein"}));
    EXPECT_FALSE(std::filesystem::exists(cwd.path(vok::kMarkerFile)));
    EXPECT_EQ(plat::memvarObject<plat::Static>("oMsg2")->getCaption(),
              "    Programm zur Warengruppen-Auswertung         Daten-Output Email:  "
              "daten@zem-institut.example");
}

TEST_F(FrameTest, MainOpensTheEvaluationTableInTheDataFolder) {
    vok::APPSYS();
    bool open = false;
    // Esc only once the main loop waits: sent while the tables still open, it is lost on a slow
    // machine and the loop waits for ever.
    const auto opened = [] { return plat::table::workspace().area(15).used(); };
    testsupport::whenWaiting(opened, [&] {
        open = plat::table::workspace().area(15).alias() == "ART";
        testsupport::onNextMessageBox(
            [](QMessageBox* box) { testsupport::clickButton(testsupport::buttonOf(box, "Ja")); });
        QTest::keyClick(mainWin(), Qt::Key_Escape);
    });
    EXPECT_EQ(runMain(), 0);
    EXPECT_TRUE(open);
    EXPECT_TRUE(std::filesystem::exists(cwd.path("drive/VOKDATEN/ZEMART.DBF")));
    EXPECT_TRUE(std::filesystem::exists(cwd.path("drive/VOKDATEN/ZEMART.NTX")));
    EXPECT_FALSE(plat::table::workspace().area(15).used());
}

// A real second process: the program itself, started in the test's working folder.
pid_t startProgram(const std::string& folder) {
    const std::string bin = VOK2ZEM_BINARY;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(bin.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// True when some process holds a lock on the file.
bool markerHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool running(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

TEST_F(FrameTest, OneInstanceAtATimeAndAStaleMarkerDoesNotBlock) {
    const pid_t first = startProgram(cwd.root());
    ASSERT_GT(first, 0);
    const std::string marker = cwd.path(vok::kMarkerFile);
    for (int i = 0; i < 500 && !markerHeld(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(markerHeld(marker)) << "the first instance did not start";

    plat::Dialog* const before = vok::mainWindow();
    const Start second = startAnsweringTheBox();
    EXPECT_EQ(second.ended, 0) << "the second instance went on";
    EXPECT_EQ(second.text.toStdString(), vok::kAlreadyRunning);
    EXPECT_EQ(second.title, "VOK Info:");
    EXPECT_EQ(plat::lastMessageBox().style, 65600);
    EXPECT_EQ(vok::mainWindow(), before);  // no window was opened
    EXPECT_TRUE(running(first));
    EXPECT_TRUE(markerHeld(marker));

    // The first instance is killed: its marker stays behind, held by nobody.
    ::kill(first, SIGKILL);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(markerHeld(marker));

    const int boxes = plat::messageBoxCount();
    vok::APPSYS();
    EXPECT_EQ(plat::messageBoxCount(), boxes);
    ASSERT_NE(vok::mainWindow(), nullptr);
    EXPECT_TRUE(markerHeld(marker));
    EXPECT_EQ(std::filesystem::file_size(marker), 0u);
    try {
        vok::APPQUIT(true);  // no question
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(plat::messageBoxCount(), boxes);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A working folder whose DOS path the program folder setting (80 characters) cannot hold whole:
// cut, it named the parent folder, where the branch registry was then created. The start says
// why and ends before anything is written there; a path of 80 characters still starts.
TEST_F(FrameTest, WorkingFolderLongerThanTheProgramFolderSettingIsRefused) {
    for (const std::size_t length : {81u, 80u}) {
        SCOPED_TRACE(length);
        // C:\KUNDE\ and one folder that makes up the rest.
        const std::string rel = "KUNDE/" + std::string(length - 9, 'X');
        cwd.mkdirs("drive/" + rel);
        cwd.mapDrive('c', "drive", "drive/" + rel);
        cwd.cd("drive/" + rel);
        plat::releaseAllMemvars();
        QString text, title;
        const int boxes = plat::messageBoxCount();
        if (length > 80) {
            testsupport::onNextMessageBox([&](QMessageBox* box) {
                text = box->text();
                title = box->windowTitle();
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            });
        }
        int ended = -1;
        try {
            vok::APPSYS();
        } catch (const ProgramEnded& e) {
            ended = e.code;
        }
        const auto here = [&](const char* name) {
            return std::filesystem::exists(cwd.path("drive/" + rel + "/" + name));
        };
        if (length > 80) {
            EXPECT_EQ(ended, 1);
            EXPECT_EQ(title, vok::kFolderRefusedTitle);
            EXPECT_TRUE(text.startsWith("VOK->ZEM kann nicht aus diesem Ordner gestartet werden"))
                << text.toStdString();
            EXPECT_TRUE(text.contains("81 Zeichen")) << text.toStdString();
            EXPECT_FALSE(here("OLVAPRV.XPF"));
            EXPECT_FALSE(here(vok::kMarkerFile));
            EXPECT_FALSE(std::filesystem::exists(cwd.path("drive/KUNDE/FILPFAD.DBF")));
            continue;
        }
        EXPECT_EQ(ended, -1);
        EXPECT_EQ(plat::messageBoxCount(), boxes);
        EXPECT_EQ(plat::TRIM(plat::memvarGet("_PR_LPFAD").text()),
                  "C:\\KUNDE\\" + std::string(71, 'X'));
        EXPECT_TRUE(here("OLVAPRV.XPF"));
        try {
            vok::APPQUIT(true);
        } catch (const ProgramEnded&) {
        }
    }
}

// What stands where the marker belongs decides: a link, a folder or a FIFO is a marker this
// program cannot take, refused as another instance's (and what a link points to is not touched);
// a folder that does not let the marker be created is the folder's fault, said as such.
TEST_F(FrameTest, TheMarkerIsNeverALinkAndAnUnwritableFolderIsSaidSo) {
    cwd.write("victim", "precious");
    ::chmod(cwd.path("victim").c_str(), 0444);
    cwd.write("plain", "");
    using R = vok::InstanceMarker::Result;
    struct Case {
        const char* name;
        std::function<void(const std::string& marker)> put;
        std::string marker;
        R result;
    };
    const std::vector<Case> cases = {
        {"link to a file",
         [&](const std::string& m) { std::filesystem::create_symlink(cwd.path("victim"), m); },
         cwd.path("a/" + std::string(vok::kMarkerFile)), R::Taken},
        {"link to nowhere",
         [&](const std::string& m) { std::filesystem::create_symlink(cwd.path("nowhere"), m); },
         cwd.path("b/" + std::string(vok::kMarkerFile)), R::Taken},
        {"folder", [](const std::string& m) { std::filesystem::create_directory(m); },
         cwd.path("c/" + std::string(vok::kMarkerFile)), R::Taken},
        {"fifo", [](const std::string& m) { ::mkfifo(m.c_str(), 0600); },
         cwd.path("d/" + std::string(vok::kMarkerFile)), R::Taken},
        {"folder that is a file",
         {},
         cwd.path("plain/" + std::string(vok::kMarkerFile)),
         R::NotWritable},
        {"folder that is gone",
         {},
         cwd.path("gone/" + std::string(vok::kMarkerFile)),
         R::NotWritable},
        {"nothing there", {}, cwd.path("e/" + std::string(vok::kMarkerFile)), R::Held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.put) {
            std::filesystem::create_directories(std::filesystem::path(c.marker).parent_path());
            c.put(c.marker);
        } else if (c.result == R::Held) {
            std::filesystem::create_directories(std::filesystem::path(c.marker).parent_path());
        }
        vok::InstanceMarker m;
        EXPECT_EQ(m.acquire(c.marker), c.result);
        EXPECT_EQ(m.held(), c.result == R::Held);
        EXPECT_EQ(cwd.read("victim"), "precious");
        EXPECT_EQ(
            std::filesystem::status(cwd.path("victim")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0444));
        EXPECT_FALSE(std::filesystem::exists(cwd.path("nowhere")));
    }
}

// The start in a working folder with a link where the marker belongs: refused as another
// instance's marker. In a working folder where nothing can be created (here: one that is gone,
// which holds for root too): said so, and the program ends without a window.
TEST_F(FrameTest, AStartThatCannotHaveItsMarkerEndsWithItsReason) {
    cwd.write("victim", "precious");
    std::filesystem::create_symlink(cwd.path("victim"), cwd.path(vok::kMarkerFile));
    cwd.mkdirs("gone");
    struct Case {
        const char* name;
        std::function<void()> enter;
        std::string text;
        int style;
    };
    const std::vector<Case> cases = {
        {"link", [] {}, vok::kAlreadyRunning, 65600},
        {"folder gone",
         [&] {
             cwd.cd("gone");
             std::filesystem::remove(cwd.path("gone"));
         },
         vok::folderNotWritableText(""), plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.enter();
        plat::Dialog* const before = vok::mainWindow();
        const Start start = startAnsweringTheBox();
        EXPECT_EQ(start.ended, 0) << "the start went on";
        EXPECT_FALSE(start.text.isEmpty());
        EXPECT_EQ(plat::lastMessageBox().text, c.text);
        EXPECT_EQ(start.title, "VOK Info:");
        EXPECT_EQ(plat::lastMessageBox().style, c.style);
        EXPECT_EQ(vok::mainWindow(), before);
        EXPECT_EQ(cwd.read("victim"), "precious");
    }
    cwd.cd("");
}

// Another user's marker that no program holds, in a folder with the sticky bit that lets it be
// neither overwritten nor removed, or one that cannot even be read to see whether a program holds
// it: the start names the file and its owner and ends; it does not claim another instance runs.
// (Root plays the other user by giving up its rights over other users' files.)
TEST_F(FrameTest, AMarkerLeftByAnotherUserIsNamedWithItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a marker of another user";
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* name;
        mode_t markerMode;
        std::function<std::string(std::string_view, std::string_view)> text;
    };
    const std::vector<Case> cases = {
        {"sticky folder", 0644, vok::markerStrandedText},
        {"unreadable", 0600, vok::markerUncheckedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = cwd.path(c.name);
        cwd.mkdirs(c.name);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        const std::string marker = folder + "/" + vok::kMarkerFile;
        cwd.write(std::string(c.name) + "/" + vok::kMarkerFile, "");
        ASSERT_EQ(::chown(marker.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(marker.c_str(), c.markerMode), 0);
        cwd.cd(c.name);
        Start start;
        {
            const testsupport::WithoutRootOverride asAnotherUser(true);
            start = startAnsweringTheBox();
        }
        EXPECT_EQ(start.ended, 0);
        EXPECT_EQ(start.title, "VOK Info:");
        EXPECT_EQ(start.text.toStdString(), c.text(marker, "nobody"));
        EXPECT_NE(start.text.toStdString().find(marker), std::string::npos);
        EXPECT_EQ(plat::lastMessageBox().style, plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
        struct stat st {};
        ASSERT_EQ(::stat(marker.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_FALSE(std::filesystem::exists(folder + "/OLVAPRV.XPF"));
    }
    cwd.cd("");
}

// A save that a kill stopped leaves its temporary file; the next start removes those of processes
// that are gone from the working, data and export folder, and leaves a running process's alone.
TEST_F(FrameTest, TheStartRemovesTemporaryFilesOfKilledSaves) {
    cwd.mkdirs("drive_a");
    cwd.mapDrive('a', "drive_a");
    pid_t killed = 0;
    char sleeper[] = "sleep";
    char seconds[] = "1000";
    char* argv[] = {sleeper, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&killed, "sleep", nullptr, nullptr, argv, environ), 0);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    const std::string dead = std::to_string(killed);
    const std::string alive = std::to_string(::getppid());
    struct Left {
        std::string file;
        bool removed;
    };
    const std::vector<Left> left = {
        {".OLVAPRV.XPF." + dead + ".0.tmp", true},
        {".FILPFAD.DBF." + dead + ".3.tmp", true},
        {"drive/VOKDATEN/.ZEMART.DBF." + dead + ".1.tmp", true},
        {"drive/VOKDATEN/.ZEMART.NTX." + dead + ".2.tmp", true},
        {"drive_a/.VOK2ZEM.TXT." + dead + ".4.tmp", true},
        {"drive_a/.VOK2ZEM.TXT." + alive + ".0.tmp", false},
        {"drive/.ZEMART.DBF." + dead + ".1.tmp", false},  // no folder the program writes
    };
    for (const Left& l : left) {
        cwd.write(l.file, "halb");
        std::filesystem::last_write_time(
            cwd.path(l.file),
            std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    vok::APPSYS();
    for (const Left& l : left)
        EXPECT_EQ(std::filesystem::exists(cwd.path(l.file)), !l.removed) << l.file;
    try {
        vok::APPQUIT(true);
    } catch (const ProgramEnded&) {
    }
}

QWidget* aboutBox() { return testsupport::shownWindow(vok::kAboutTitle); }

TEST_F(FrameTest, AboutBoxLiesCentredAndClosesEveryWay) {
    plat::declarePublic("_version", vok::kProgramVersion);
    const std::function<void(QWidget*)> closers[] = {
        [](QWidget* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Return); },
        [](QWidget* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Escape); },
        [](QWidget* box) {
            auto* ok = box->findChild<QPushButton*>();
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                              ok->mapTo(box, ok->rect().center()));
        },
        [](QWidget* box) { box->close(); },
    };
    for (size_t i = 0; i < std::size(closers); ++i) {
        SCOPED_TRACE("way " + std::to_string(i));
        QWidget* seen = nullptr;
        Pos pos;
        QString version;
        bool okHasFocus = false;
        // Once the box is up (under a window manager a moment after it shows).
        testsupport::whenWaiting(
            [] { return testsupport::isUp(aboutBox()); },
            [&, i] {
                seen = aboutBox();
                ASSERT_NE(seen, nullptr);
                pos = plat::Window::fromWidget(seen)->currentPos();
                for (auto* l : seen->findChildren<QLabel*>())
                    if (l->text().startsWith("Version")) version = l->text();
                okHasFocus = qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr;
                EXPECT_EQ(testsupport::frameCorner(seen), QPoint(387, 768 - 269 - 230));
                closers[i](seen);
            });
        vok::ABOUTBOX("");
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(pos, (Pos{387, 269}));
        EXPECT_EQ(version, "Version  6.02  ");
        EXPECT_TRUE(okHasFocus);
        EXPECT_EQ(aboutBox(), nullptr);
    }
}

// A key that waits behind the Enter that closes the box (handed to the window below, as the
// window system does once the box is gone) is not left over for that window.
TEST_F(FrameTest, AboutBoxLeavesNoTypeAheadForTheWindowBelow) {
    plat::Dialog below(plat::APPDESKTOP(), nullptr, {100, 100}, {300, 200});
    below.create();
    below.show();
    testsupport::whenWaiting([] { return aboutBox() != nullptr; },
                             [&below] {
                                 QTest::keyClick(aboutBox()->windowHandle(), Qt::Key_Return);
                                 plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::Value(double('x')),
                                                    {}, &below);
                             });
    vok::ABOUTBOX("");
    EXPECT_EQ(aboutBox(), nullptr);
    std::vector<int> left;
    plat::Value mp1, mp2;
    plat::Window* target = nullptr;
    for (int e; (e = plat::APPEVENT(mp1, mp2, target, 0.01)) != plat::EVT_NONE;)
        if (e == plat::EVT_KEYBOARD) left.push_back(static_cast<int>(mp1.number()));
    EXPECT_EQ(left, std::vector<int>{});
}

TEST_F(FrameTest, ChangePosMovesByTheDistance) {
    plat::Dialog d(plat::APPDESKTOP(), nullptr, {100, 100}, {200, 150});
    d.create();
    auto* s = d.drawingArea()->add<plat::Static>(Pos{10, 20}, Size{50, 20});
    s->create();
    vok::CHANGEPOS(s, {5, -7});
    EXPECT_EQ(s->currentPos(), (Pos{15, 13}));
    vok::CHANGEPOS(&d, {-50, 30});
    EXPECT_EQ(d.currentPos(), (Pos{50, 130}));
}

// The export's menu items: "Auswertung ~Output " opens the export dialog, "~Email versenden" hands
// the intake address to the mail program (a stub on the PATH).
TEST_F(FrameTest, ExportAndMailMenuItems) {
    cwd.mkdirs("bin");
    cwd.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + cwd.path("args.txt") + "\n");
    ::chmod(cwd.path("bin/xdg-open").c_str(), 0755);
    testsupport::PathGuard path(cwd.path("bin"));
    vok::APPSYS();
    plat::MenuBar* bar = vok::APPMENU();
    ASSERT_NE(bar, nullptr);
    const auto find = [bar](const std::string& caption) -> std::pair<plat::Menu*, int> {
        for (int m = 1; m <= bar->numItems(); ++m)
            for (int i = 1; i <= bar->menu(m)->numItems(); ++i)
                if (bar->menu(m)->itemCaption(i) == caption) return {bar->menu(m), i};
        return {nullptr, 0};
    };
    const auto output = find("Auswertung ~Output ");
    const auto mail = find("~Email versenden");
    ASSERT_NE(output.first, nullptr);
    ASSERT_NE(mail.first, nullptr);
    const auto exportDialog = [] {
        return testsupport::shownWindowStartingWith(" Auswertung  Output ");
    };
    bool seen = false;
    const std::string args = cwd.path("args.txt");
    testsupport::whenWaiting(
        [] { return true; },
        [&] {
            output.first->selectItem(output.second);
            testsupport::whenWaiting(
                [&] { return exportDialog() != nullptr; },
                [&] {
                    seen = true;
                    QTest::keyClick(exportDialog()->windowHandle(), Qt::Key_Escape);
                    testsupport::whenWaiting(
                        [&] { return exportDialog() == nullptr; },
                        [&] {
                            mail.first->selectItem(mail.second);
                            testsupport::whenWaiting(
                                [&] { return std::filesystem::exists(args); },
                                [] {
                                    testsupport::onNextMessageBox([](QMessageBox* box) {
                                        testsupport::clickButton(testsupport::buttonOf(box, "Ja"));
                                    });
                                    QTest::keyClick(mainWin(), Qt::Key_Escape);
                                });
                        });
                });
        });
    EXPECT_EQ(runMain(), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(cwd.read("args.txt"), "mailto:daten@zem-institut.example\n");
}

}  // namespace
