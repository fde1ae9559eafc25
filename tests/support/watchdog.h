// A dialog that nobody answers would wait for ever: the watchdog ends the test run instead, and
// says which test hung and which windows were shown then.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/gui/events.h"

namespace testsupport {

class Watchdog {
  public:
    // more: what else the fixture knows about where its test waits (empty: nothing).
    explicit Watchdog(std::function<std::string()> more = {}, int ms = 60000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [more = std::move(more)] {
            const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string shown;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) shown += " \"" + w->windowTitle().toStdString() + "\"";
            std::fprintf(stderr, "%s.%s hangs in a dialog; shown:%s; queued %d%s%s\n",
                         t ? t->test_suite_name() : "?", t ? t->name() : "?", shown.c_str(),
                         plat::queuedEvents(), more ? "; " : "", more ? more().c_str() : "");
            std::fflush(stderr);
            std::_Exit(1);
        });
        timer_.start(ms);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    QTimer timer_;
};

}  // namespace testsupport
