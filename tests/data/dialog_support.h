// Driving the table opening's dialogs in a test: waiting for a window by its title, and a second
// process that holds a table.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <string>

#include "support/child_process.h"
#include "support/gui_app.h"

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
    later(10, [title, fn, triesLeft] {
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
    later(10, [pred, fn, triesLeft] {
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
    TableHolder(const std::string& program, const std::string& table) : child_(program, {table}) {
        if (!child_.ready()) ADD_FAILURE() << "holder not ready";
    }

  private:
    ChildProcess child_;
};

}  // namespace testsupport
