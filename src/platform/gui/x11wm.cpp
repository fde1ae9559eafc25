/*
 * Asks the X server, through Qt's own xcb connection, whether a window manager has put a window id
 * in the root window's _NET_SUPPORTING_WM_CHECK property. Any other platform, a missing screen or
 * a failed reply counts as no window manager.
 */
#include "platform/gui/x11wm.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat::gui {

bool x11WindowManagerRuns() {
    // Only the xcb platform plugin has an X connection, so Wayland, offscreen or no application at
    // all answer false before any X call is made.
    if (!qGuiApp || QGuiApplication::platformName() != "xcb") return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return false;
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(kCheck), kCheck), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    // One 32-bit item is asked for. A reply with at least 4 bytes of value means a window id is
    // set on the root; an absent property gives length 0.
    return property && xcb_get_property_value_length(property.get()) >= 4;
}

}  // namespace plat::gui
