// Driving the table opening's dialogs in a test: waiting for a window by its title, and a second
// process that holds a table.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

extern char** environ;

namespace testsupport {

// The visible top-level window with that title, or nullptr.
inline QWidget* shownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title) return w;
    }
    return nullptr;
}

// The visible top-level window whose title begins with that text, or nullptr.
inline QWidget* shownWindowStartingWith(const QString& start) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().startsWith(start)) return w;
    }
    return nullptr;
}

// Runs fn(window) once a window with that title is shown (checked every 10 ms, for at most 5 s;
// the test fails when it never comes).
inline void whenShown(const QString& title, std::function<void(QWidget*)> fn, int triesLeft = 500) {
    QTimer::singleShot(10, QCoreApplication::instance(), [title, fn, triesLeft] {
        if (QWidget* w = shownWindow(title)) {
            fn(w);
        } else if (triesLeft > 0) {
            whenShown(title, fn, triesLeft - 1);
        } else {
            ADD_FAILURE() << "window never shown: " << title.toStdString();
        }
    });
}

// Runs fn once pred() holds (checked every 10 ms, for at most 5 s).
inline void whenTrue(std::function<bool()> pred, std::function<void()> fn, int triesLeft = 500) {
    QTimer::singleShot(10, QCoreApplication::instance(), [pred, fn, triesLeft] {
        if (pred()) {
            fn();
        } else if (triesLeft > 0) {
            whenTrue(pred, fn, triesLeft - 1);
        } else {
            ADD_FAILURE() << "condition never met";
        }
    });
}

// Another process that opens a table exclusively and holds it for the life of this object.
class TableHolder {
  public:
    TableHolder(const std::string& program, const std::string& table) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(table.c_str()),
                        nullptr};
        if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        char buf[8] = {};
        const ssize_t n = ::read(out[0], buf, 6);
        ::close(out[0]);
        if (pid_ < 0 || n != 6 || std::string(buf, 5) != "ready")
            ADD_FAILURE() << "holder not ready";
    }
    ~TableHolder() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    TableHolder(const TableHolder&) = delete;
    TableHolder& operator=(const TableHolder&) = delete;

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

}  // namespace testsupport
