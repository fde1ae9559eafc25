// Internal to the gui module: the queue's state, the key mapping, the OEM edge.
#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/window.h"

namespace plat::gui {

// The frame a top-level window asks of Qt, from its settings (dialogs and text windows alike).
template <class W>
Qt::WindowFlags frameFlags(const W& w) {
    Qt::WindowFlags flags = w.taskList ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (w.titleBar) flags |= Qt::WindowTitleHint;
    if (w.sysMenu) flags |= Qt::WindowSystemMenuHint;
    if (w.sysMenu && w.closable) flags |= Qt::WindowCloseButtonHint;
    if (w.minButton) flags |= Qt::WindowMinimizeButtonHint;
    const bool fixed = w.border == BORDER_FIXED_SUNKEN || w.border == BORDER_FIXED_SUNKEN2;
    if (w.maxButton && !fixed) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// The first heading or cell text that a browse cuts; w is the browse's view, its header or the
// viewport of either. Empty when all shows whole or w is no part of a browse.
QString browseCutText(const QWidget* w);

// A caption with "~" before its mnemonic letter as Qt writes it ("&").
QString mnemonicText(const std::string& caption);

// OEM bytes <-> Qt text.
QString oemToQString(std::string_view oem);
std::string qStringToOem(const QString& s);
// OEM code of one character, -1 when the code page has none.
int oemCode(char32_t u);
char32_t unicodeOf(unsigned char oem);

// A key event as the program sees it; 0 when the key has no code (a lone modifier).
int keyCodeOf(const QKeyEvent& e);
// The Qt key event that a key code stands for (for posted key codes).
std::unique_ptr<QKeyEvent> keyEventOf(int code, QEvent::Type type);

// Copy of a Qt key event, re-delivered to its widget in handleEvent.
struct RawKey {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat;
    quint32 scanCode, virtualKey, nativeModifiers;
    QPointer<QWidget> widget;
};

// Delivers a key event to a widget past the filter.
void deliverKey(QWidget* w, QKeyEvent& e);
// The raw key of the event APPEVENT handed out last, if it matches.
std::optional<RawKey> takeRawKey(int nEvent, Window* target);

// Hands one fetched event to its target under the modal loop's error rule (modalloop.h); false
// when the handling raised an error, which has been reported and is dropped.
bool dispatchEvent(int nEvent, const Value& mp1, const Value& mp2, Window* target);

// Registry of window objects (for focus and targets kept across loops).
void registerWindow(Window* w);
void unregisterWindow(Window* w);
// Drops queued events addressed to w.
void purgeEvents(Window* w);

bool isLive(const Window* w);

// Registers the help module's page viewer (a window of its own).
void installHelpViewer();

// Makes a top-level widget the active window (and keeps Qt's two notions of it in step).
void activate(QWidget* top);

// The widget with the keyboard focus: Qt's focus widget, or, while no window of the program is
// active, the one given the focus in the window that SETAPPFOCUS last activated (a window
// manager activates it a moment after the program asked).
QWidget* focusedWidget();

// Marks a widget as belonging to a window object.
void tagWidget(QWidget* widget, Window* w);

// Gives a top-level window application or no modality; a shown one is hidden for it (Qt takes a
// new modality only then), placed by `place` and shown and activated again with the focus where it
// was.
void setModality(QWidget* top, bool application, const std::function<void()>& place);

// Keeps a top-level window above its owner's window (the window manager's transient parent).
// Called as the window is shown, not before: once its native window exists, Qt places a hidden
// window's move by the client area, as it cannot know the window manager's frame yet.
void stayAbove(QWidget* top, const Window* owner);

// Lets the window system put a shown top-level window on the screen: under a window manager it is
// framed and mapped a moment after it is shown (and unframed and framed again when shown anew).
// Keys and clicks wait meanwhile; a window that does not come up is given up on after 2 s.
void awaitOnScreen(const QWidget* top);

// Where a top-level window's frame has its top-left corner, as the window system has it.
QPoint frameCorner(const QWidget* top);

// Puts a top-level window's frame (not its client area) with its top-left corner at a point,
// shown or hidden.
void placeFrame(QWidget* top, QPoint corner);

// Where a top-level window of ours goes for a bottom-left position and outer size.
QPoint topLevelOrigin(Pos pos, Size size);
int desktopHeight();

}  // namespace plat::gui
