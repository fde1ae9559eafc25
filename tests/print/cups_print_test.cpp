// The printed evaluation through a real CUPS scheduler of the test's own: a private cupsd on a
// free port with its configuration, spool and backend in a temporary folder. Its queues are raw
// queues on a backend script that copies every job into a folder, so the test finds the PDF the
// program sent.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/gui/errorbox.h"
#include "platform/gui/msgbox.h"
#include "print/print_fixture.h"
#include "support/pdf_words.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::kTitle;

// Asks the shell builtin `command -v` and discards its output, so only the exit status decides: 0
// means the program was found.
bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// execve in launch does not search PATH, so cupsd is run by the full path that `command -v`
// prints; the bare name is the fallback when it printed nothing.
std::string programPath(const std::string& program) {
    const auto lines = testsupport::commandLines("command -v " + program);
    return lines.empty() ? program : lines.front();
}

// Binding to port 0 on loopback lets the kernel pick an unused port, which getsockname reads back.
// The socket is closed before cupsd binds, so the port is only free at that moment. A failed bind
// or getsockname gives 0.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

void write(const fs::path& file, const std::string& text) { testsupport::writeFile(file, text); }

// cupsd in the foreground with everything in one temporary folder; stopped by the destructor.
class Scheduler {
  public:
    // Empty when it runs; otherwise why it could not start.
    std::string start() {
        if (pid_ > 0) return {};
        // After stop(), port_ stays set and the configuration files are still in place, so only
        // the process is started again. It listens on the same port that CUPS_SERVER, and the
        // library in this process, already name.
        if (port_ != 0) return launch();  // again, on the same port and folder
        if (::geteuid() != 0) return "cupsd needs root here (it changes to the user lp)";
        if (!onPath("cupsd") || !onPath("lpadmin") || !onPath("lpstat"))
            return "cupsd or the CUPS client tools are not installed (cups-daemon, cups-client)";
        ::chmod(dir_.path().c_str(), 0755);
        for (const char* d : {"root", "bin/backend", "bin/filter", "bin/daemon", "spool", "tmp",
                              "cache", "state", "log", "out"})
            fs::create_directories(dir_ / d);
        ::chmod((dir_ / "out").c_str(), 0777);
        // ServerBin points into the temporary folder, so the system's cups-exec helper is linked
        // into its daemon folder for cupsd to find.
        fs::create_symlink("/usr/lib/cups/daemon/cups-exec", dir_ / "bin/daemon/cups-exec");
        // The backend script: called with no arguments it only prints its device line. Otherwise
        // it copies the job file (argument 6, or stdin when absent) to out/<queue>-<job id>.pdf,
        // so job 7 on Zweiter becomes out/Zweiter-7.pdf.
        const fs::path backend = dir_ / "bin/backend/pdfcopy";
        write(backend,
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'direct pdfcopy \"Unknown\" \"PDF copy\"'; exit 0; }\n"
              "cat \"${6:--}\" > \"" +
                  (dir_ / "out").string() + "/$PRINTER-$1.pdf\"\n");
        ::chmod(backend.c_str(), 0755);
        port_ = freePort();
        // Listens only on loopback at the chosen port, with browsing, web interface and
        // authentication off. /admin is open to all, so lpadmin, cupsaccept and the like need no
        // password.
        write(dir_ / "root/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                            "\nLogLevel warn\nBrowsing Off\nWebInterface No\n"
                                            "DefaultAuthType None\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n<Location /admin>\n  Order allow,deny\n"
                                            "  Allow all\n</Location>\n");
        std::string files;
        const std::pair<const char*, const char*> dirs[] = {
            {"ServerRoot", "root"},          {"ServerBin", "bin"},
            {"RequestRoot", "spool"},        {"TempDir", "tmp"},
            {"CacheDir", "cache"},           {"StateDir", "state"},
            {"AccessLog", "log/access_log"}, {"ErrorLog", "log/error_log"},
            {"PageLog", "log/page_log"}};
        // Each pair puts a writable location into the temporary folder: {"RequestRoot", "spool"}
        // becomes "RequestRoot <folder>/spool".
        for (const auto& [key, rel] : dirs)
            files += std::string(key) + " " + (dir_ / rel).string() + "\n";
        // DataDir stays the system's own; the user and group lp must exist on the machine.
        files += "DataDir /usr/share/cups\nUser lp\nGroup lp\n";
        write(dir_ / "root/cups-files.conf", files);

        // Points the CUPS client tools and the CUPS library in this process at the private
        // scheduler; the 1 replaces any value already set.
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port_)).c_str(), 1);
        return launch();
    }
    std::string launch() {
        const std::string conf = (dir_ / "root/cupsd.conf").string();
        const std::string filesConf = (dir_ / "root/cups-files.conf").string();
        const std::string log = (dir_ / "log/stdout").string();
        const std::string program = programPath("cupsd");
        // -f keeps cupsd in the foreground, so pid_ is cupsd itself and stop() can wait for it. -c
        // and -s name the two configuration files. The casts only satisfy execve's char* array
        // type.
        char* argv[] = {const_cast<char*>(program.c_str()),
                        const_cast<char*>("-f"),
                        const_cast<char*>("-c"),
                        const_cast<char*>(conf.c_str()),
                        const_cast<char*>("-s"),
                        const_cast<char*>(filesConf.c_str()),
                        nullptr};
        // O_CLOEXEC closes this descriptor on exec; the copies dup2 makes as stdout and stderr
        // stay open in cupsd.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The scheduler goes with the test, however the test ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(argv[0], argv, environ);
            ::_exit(127);
        }
        ::close(out);
        // A failed fork returns -1.
        if (pid_ <= 0) return "cupsd could not be started";
        // Polls up to 100 times, 100 ms apart (10 s), until lpstat -r succeeds against the new
        // scheduler.
        for (int i = 0; i < 100; ++i) {
            if (run("lpstat -r")) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The reason carries both cupsd's own output and its error log.
        return "cupsd did not answer within 10 s: " + testsupport::readFile(dir_ / "log/stdout") +
               testsupport::readFile(dir_ / "log/error_log");
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Reset so that start() launches again and the destructor does not signal a process that
        // has already been reaped.
        pid_ = -1;
    }
    ~Scheduler() { stop(); }

    // Runs a CUPS command against this scheduler; true when it succeeded.
    static bool run(const std::string& cmd) {
        return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
    }
    // An administration command, repeated while the scheduler is still busy with the last one;
    // its output when it never succeeded.
    static std::string admin(const std::string& cmd) {
        // Up to 30 tries, 100 ms apart (about 3 s). The output is cleared on each try, so only the
        // last attempt's text is returned. Success returns "", which is why callers compare with
        // "".
        std::string out;
        for (int i = 0; i < 30; ++i) {
            FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
            out.clear();
            char buf[512];
            while (p && std::fgets(buf, sizeof buf, p)) out += buf;
            // A failed popen counts as a failed try.
            if (p && ::pclose(p) == 0) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return cmd + ": " + out;
    }
    void addQueue(const std::string& name) {
        // -m raw passes jobs through without filters, and the device URI pdfcopy:/ selects the
        // backend script; -E makes the queue accepting and enabled. Running it for an existing
        // queue only modifies that queue.
        EXPECT_EQ(admin("lpadmin -p " + name + " -E -v pdfcopy:/ -m raw"), "");
    }

    // The job file a queue wrote, waited for (at most 15 s); empty when none came.
    fs::path job(const std::string& queue, int seconds = 15) const {
        // Checks every 100 ms, seconds*10 times. The name must start with "<queue>-" so one queue
        // never matches another. An empty file is skipped, since the shell creates it by the
        // redirection before cat has written anything.
        for (int i = 0; i < seconds * 10; ++i) {
            for (const auto& e : fs::directory_iterator(dir_ / "out"))
                if (e.path().filename().string().rfind(queue + "-", 0) == 0 &&
                    fs::file_size(e.path()) > 0)
                    return e.path();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    bool noJobs() const { return fs::is_empty(dir_ / "out"); }
    void clearJobs() const {
        // Cancels and purges every job first, so a job held by a stopped queue in an earlier test
        // cannot print later; then removes the files already written.
        run("cancel -a -x");
        for (const auto& e : fs::directory_iterator(dir_ / "out")) fs::remove(e.path());
    }

  private:
    testsupport::ScratchDir dir_;
    // 0 until start() has configured the scheduler once.
    int port_ = 0;
    pid_t pid_ = -1;
};

// One scheduler for the process (the CUPS library keeps the server it first talked to); every
// test finds both queues accepting, enabled and empty, Buero the default.
class CupsPrint : public testsupport::PrintFixture {
  protected:
    // Destroying the scheduler stops cupsd after the suite's last test.
    static void TearDownTestSuite() { scheduler().reset(); }
    static std::unique_ptr<Scheduler>& scheduler() {
        static std::unique_ptr<Scheduler> s;
        return s;
    }
    static Scheduler& shared() {
        // Created on first use and kept for the whole suite.
        if (!scheduler()) scheduler() = std::make_unique<Scheduler>();
        return *scheduler();
    }
    void SetUp() override {
        // Also relaunches the scheduler after a test stopped it.
        const std::string why = cups_.start();
        if (!why.empty()) GTEST_SKIP() << "no private CUPS scheduler: " << why;
        // Each test may leave a queue rejecting or disabled, so both are re-added, accepted and
        // enabled every time; the results of cupsaccept and cupsenable are not checked.
        for (const char* q : {"Buero", "Zweiter"}) {
            cups_.addQueue(q);
            Scheduler::admin(std::string("cupsaccept ") + q);
            Scheduler::admin(std::string("cupsenable ") + q);
        }
        ASSERT_EQ(Scheduler::admin("lpadmin -d Buero"), "");
        cups_.clearJobs();
        // Emplaced last, so the handler is in place only once the scheduler is ready; it lives as
        // long as the fixture.
        errorBox_.emplace(plat::errorBox);
    }

    // Every test object refers to the one shared Scheduler.
    Scheduler& cups_ = shared();
    std::optional<plat::ScopedErrorHandler> errorBox_;
};

TEST_F(CupsPrint, PrintsThroughTheRealDialogIntoTheChosenQueue) {
    // 63 records: with 62 per page that makes two pages, and record A0063 lands alone on the
    // second.
    fill(63);
    QStringList items;
    int row = -1;
    printAnswering([&](QWidget* dlg) {
        auto* list = dlg->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        row = list->currentRow();
        // Down moves from Buero to Zweiter. Return is sent only once the status line names
        // Zweiter, so it confirms the new choice.
        QTest::keyClick(dlg->windowHandle(), Qt::Key_Down);
        testsupport::whenTrue([dlg] { return statusNames(dlg, "Zweiter"); },
                              [dlg] { QTest::keyClick(dlg->windowHandle(), Qt::Key_Return); });
    });
    EXPECT_EQ(items, (QStringList{"01.  Buero", "02.  Zweiter"}));
    EXPECT_EQ(row, 0) << "CUPS's default is marked";
    const fs::path job = cups_.job("Zweiter");
    ASSERT_FALSE(job.empty()) << "no job reached the queue";
    // rfind with position 0 only tests whether the file begins with "%PDF".
    EXPECT_EQ(testsupport::readFile(job).rfind("%PDF", 0), 0u) << "the queue gets PDF";
    if (testsupport::havePdftotext()) {
        const auto pages = testsupport::pdfPages(job);
        ASSERT_EQ(pages.size(), 2u);
        // The second page holds one sheet heading and the one record A0063.
        EXPECT_EQ(pages[1].find("Blatt").size(), 1u);
        EXPECT_EQ(pages[1].find("A0063").size(), 1u);
    }
}

// A queue that refuses jobs: a German box over the print's status window names the printer and
// offers Wiederholen and Abbrechen, the scheduler's own text only as its last line; no runtime
// error box.
TEST_F(CupsPrint, RefusedJobIsReportedAndCanBeRetried) {
    fill(3);
    ASSERT_EQ(Scheduler::admin("cupsreject Buero"), "");
    QString report, title, owner;
    QStringList buttons;
    int boxes = 0;
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        report = box->text();
        title = box->windowTitle();
        if (QWidget* w = testsupport::ownerOf(box)) owner = w->windowTitle();
        for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
        ++boxes;
        // Once the queue takes jobs again, Retry sends the same job.
        Scheduler::admin("cupsaccept Buero");
        testsupport::clickButton(testsupport::buttonOf(box, "Wiederholen"));
    });
    printAnswering([](QWidget* dlg) { QTest::keyClick(dlg->windowHandle(), Qt::Key_Return); });
    EXPECT_EQ(boxes, 1);
    const QStringList lines = report.split('\n');
    EXPECT_EQ(lines.front().toStdString(), "Der Drucker Buero nimmt keine Aufträge an.");
    EXPECT_TRUE(lines.back().startsWith("Meldung des Drucksystems: ")) << report.toStdString();
    EXPECT_FALSE(report.contains("PRINT") || report.contains("endDoc")) << report.toStdString();
    buttons.sort();
    EXPECT_EQ(buttons.join('|').toStdString(), "Abbrechen|Wiederholen");
    EXPECT_EQ(title.toStdString(), "Drucken");
    EXPECT_EQ(owner.toStdString(), " Auswertung Druck:") << "the box belongs to the print's window";
    EXPECT_FALSE(cups_.job("Buero").empty());
}

TEST_F(CupsPrint, RefusedJobGivenUpPrintsNothing) {
    fill(3);
    ASSERT_EQ(Scheduler::admin("cupsreject Buero"), "");
    testsupport::onNextMessageBox([](QMessageBox* box) {
        testsupport::clickButton(testsupport::buttonOf(box, "Abbrechen"));
    });
    printAnswering([](QWidget* dlg) { QTest::keyClick(dlg->windowHandle(), Qt::Key_Return); });
    // Waits only 2 s, since the job is expected never to come.
    EXPECT_TRUE(cups_.job("Buero", 2).empty());
    EXPECT_EQ(testsupport::shownWindow(" Auswertung Druck:"), nullptr) << "status window gone";
}

TEST_F(CupsPrint, StoppedQueueKeepsTheJobAndSaysSo) {
    fill(3);
    // A disabled queue takes the job but holds it, so nothing reaches the out folder until
    // cupsenable.
    ASSERT_EQ(Scheduler::admin("cupsdisable Buero"), "");
    QString note;
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        note = box->text();
        testsupport::clickButton(testsupport::buttonOf(box, "OK"));
    });
    printAnswering([](QWidget* dlg) { QTest::keyClick(dlg->windowHandle(), Qt::Key_Return); });
    EXPECT_TRUE(note.contains("angehalten")) << note.toStdString();
    EXPECT_TRUE(cups_.noJobs());
    ASSERT_EQ(Scheduler::admin("cupsenable Buero"), "");
    EXPECT_FALSE(cups_.job("Buero").empty()) << "the job prints once the queue is resumed";
}

TEST_F(CupsPrint, WithoutSchedulerThereIsNoPrinter) {
    fill(3);
    // CUPS_SERVER still names the stopped scheduler's port, so no printer is found; the next SetUp
    // starts it again on that port.
    cups_.stop();
    plat::setNextAnswer(plat::MBID_OK);
    vok::ARTPRINT(nullptr);
    EXPECT_EQ(plat::lastMessageBox().text, "Fehler - Es sind keine Drucker installiert!");
}

}  // namespace
