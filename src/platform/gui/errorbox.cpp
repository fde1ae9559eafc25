/*
 * Handles runtime errors in the GUI: it builds a text report from ErrorInfo, the thread id and the
 * call chain, shows it in a modal box, and turns the pressed button into an ErrorAction. Retry and
 * Ignore return to the caller. Every other outcome writes the error log into the working directory
 * and ends by throwing RuntimeError, unless the user confirms ending the program. On a thread
 * other than the GUI thread, no box is shown. A full disk gets a plain explanation instead of the
 * report, and cancelling it throws without the question. installErrorBox registers errorBox as the
 * handler.
 */
#include "platform/gui/errorbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <ctime>
#include <filesystem>

#include "platform/error/callchain.h"
#include "platform/fs/fs.h"
#include "platform/gui/application.h"
#include "platform/gui/msgbox.h"
#include "platform/gui/window.h"
#include "platform/thread/thread.h"

namespace plat {
namespace {

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no GUI thread, so the answer is false.
    return app && QThread::currentThread() == app->thread();
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    // Produces day.month.year hours:minutes:seconds in local time, which fits easily in 32 bytes.
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

}  // namespace

std::string errorReport(const ErrorInfo& info, int thread, const std::vector<std::string>& chain) {
    std::string r;
    r += "Subsystem:     " + info.subsystem + "\n";
    r += "Fehlercode:    " + std::to_string(info.genCode) + "\n";
    r += "Beschreibung:  " + info.description + "\n";
    // Optional lines are left out when they are empty, or when the OS code is 0.
    if (!info.filename.empty()) r += "Datei:         " + info.filename + "\n";
    if (!info.operation.empty()) r += "Operation:     " + info.operation + "\n";
    if (info.osCode != 0) r += "Systemfehler:  " + std::to_string(info.osCode) + "\n";
    r += "Thread:        " + std::to_string(thread) + "\n";
    r += "Aufrufkette:";
    // An empty call chain stays on the heading's line as " -".
    if (chain.empty()) {
        r += " -\n";
    } else {
        r += "\n";
        for (const auto& c : chain) r += "   " + c + "\n";
    }
    return r;
}

bool writeErrorLog(const ErrorInfo& info) {
    std::string text = "Fehlerprotokoll VOK->ZEM  " + timeStamp() + "\n\n";
    text += errorReport(info, currentThreadId(), callChain());
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::current_path(ec) / kErrorLogName;
    // Fails when the working directory cannot be determined or the atomic write reports non-zero.
    return !ec && writeFileAtomic(path.string(), text) == 0;
}

// The error stops whatever the user works in: its boxes belong to the newest modal window (a
// dialog, the evaluation window), so that the main window does not come to the front.
Window* errorOwner() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? Window::fromWidget(modal) : nullptr;
}

ErrorAction errorBox(const ErrorInfo& info) {
    // A box cannot be shown from a worker thread, so only the log is written and the error is
    // thrown there.
    if (!onGuiThread()) {
        writeErrorLog(info);
        throw RuntimeError(info);
    }
    std::vector<std::string> buttons;
    // Parallel to buttons: the 1-based pressed index selects the action, and cancel is always the
    // last button.
    std::vector<int> answers;  // 1 retry, 2 ignore, 3 cancel
    if (info.canRetry) {
        buttons.emplace_back("Wiederholen");
        answers.push_back(1);
    }
    if (info.canIgnore) {
        buttons.emplace_back("Ignorieren");
        answers.push_back(2);
    }
    buttons.emplace_back("Abbrechen");
    answers.push_back(3);
    // A full disk is no fault of the program: the user is told in plain words what to do, and
    // cancelling gives the operation up without the question whether to end the program.
    const bool full = diskFull(info.osCode);
    const std::string text =
        full ? diskFullText(info.filename, info.unchanged) +
                   (info.canRetry ? "\n\nBitte Platz schaffen (Dateien löschen oder "
                                    "verschieben) und dann „Wiederholen“ wählen."
                                  : "")
             : "Ein Laufzeitfehler ist aufgetreten:\n\n" +
                   errorReport(info, currentThreadId(), callChain());
    const int pressed =
        messageBox(errorOwner(), text, full ? kDiskFull : "Laufzeitfehler", buttons, 1,
                   static_cast<int>(buttons.size()), full ? MB_ICONEXCLAMATION : MB_ICONHAND);
    // A result below 1, with no button pressed, counts as cancel.
    const int answer = pressed >= 1 ? answers[pressed - 1] : 3;
    if (answer == 1) return ErrorAction::Retry;
    if (answer == 2) return ErrorAction::Ignore;

    const bool logged = writeErrorLog(info);
    // A full disk needs no question about ending the program: the operation is abandoned straight
    // away.
    if (full) throw RuntimeError(info);
    const std::string question =
        (logged ? std::string("Das Fehlerprotokoll steht in ") + kErrorLogName + ".\n\n"
                : std::string(kErrorLogName) + " konnte nicht geschrieben werden.\n\n") +
        "Programm beenden ?";
    // On Yes, endProgram(1) is called. The throw below is reached when the answer is No.
    if (CONFIRMBOX(errorOwner(), question, "Programm Ende:", MB_YESNO,
                   MB_ICONQUESTION | MB_SETFOREGROUND, MB_DEFBUTTON1) == MBID_YES) {
        endProgram(1);
    }
    throw RuntimeError(info);
}

void installErrorBox() { setErrorHandler(errorBox); }

}  // namespace plat
