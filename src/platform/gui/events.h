// events: the runtime's event queue and focus.
//
// Stands in for the event functions of the original runtime (AppEvent, PostAppEvent,
// SetAppFocus, SetAppWindow, AppDesktop). Input is not dispatched by Qt to our windows: one
// application-wide filter turns every key press and release, close request and double click on
// a window of ours into an entry of this queue, and a dialog's loop (modalloop.h, the only one)
// fetches entries and hands each to its target's handleEvent.
//
// Callbacks (buttons, menus, keyboard callbacks, close requests) run inside handleEvent, never
// inside Qt's own dispatch, so a dialog started from a callback runs its own loop as plain C++.
// Keys addressed to a window that is not ours (a message box) stay with that window.
// Contract:
//  - Everything here is for the GUI thread only, except POSTAPPEVENT and runOnGuiThread.
//  - Time-outs count in hundredths of a second. REQUIRES: initGui() has run.
#pragma once

#include <functional>

#include "platform/gui/keys.h"
#include "platform/value/value.h"

namespace plat {

class Window;

// Creates the application object once (Fusion style, the program's default font, the event
// filter). Later calls do nothing. argc/argv must outlive the program (main's own, or none).
void initGui(int& argc, char** argv);
void initGui();  // for tests: no arguments
bool guiReady();

// Next event of the queue: its number, parameters and target (nullptr for events posted without
// one). timeout 0 waits for ever; a timeout below 1 only takes what is waiting (never waits);
// otherwise waits at most that many hundredths and returns EVT_NONE (0) when nothing came.
int APPEVENT(Value& mp1, Value& mp2, Window*& target, double timeout = 0);

// Appends an event. Thread-safe: from another thread it is queued to the GUI thread and wakes a
// waiting APPEVENT. A target that is destroyed before the event is fetched drops the event.
void POSTAPPEVENT(int nEvent, const Value& mp1 = {}, const Value& mp2 = {},
                  Window* target = nullptr);

// The window (control) that has the keyboard focus; with an argument, gives it the focus and
// returns the previous one. A window that no longer exists is ignored.
Window* SETAPPFOCUS(Window* window);
Window* SETAPPFOCUS();

// The application window: default owner of dialogs and message boxes. Before one is set it is
// the desktop. With an argument sets it and returns the previous one.
Window* SETAPPWINDOW(Window* window);
Window* SETAPPWINDOW();

// The desktop: parent of top-level dialogs; its currentSize() is the screen size.
Window* APPDESKTOP();

// Pauses for n hundredths while the windows keep painting; input stays queued.
void SLEEP(double hundredths);

// Throws away the type-ahead: every keyboard event that is queued, after taking in what the
// window system has waiting.
void clearTypeAhead();

// True while APPEVENT waits for an event: a loop is idle and everything typed now will reach it
// (tests schedule their keys for that moment).
bool appEventWaiting();

// Number of queued events (tests and diagnostics).
int queuedEvents();

// Runs fn on the GUI thread, soon (queued; does not wait). Thread-safe.
void runOnGuiThread(std::function<void()> fn);

}  // namespace plat
