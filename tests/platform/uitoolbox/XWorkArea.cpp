/*
 * Plays the desktop's part by writing window manager hints as X properties, each call over its own
 * short connection, with empty values deleting the property instead of storing zeros.
 */
#include "tests/platform/uitoolbox/XWorkArea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace xshot {
namespace {
// Sets a CARDINAL or ATOM list property, or deletes it for no values.
void setList(Display* dpy, Window w, const char* name, Atom type, const long* values, int count) {
    // Passing False creates the atom if no client has used the name yet. Format 32 data is handed
    // to Xlib as an array of long, even where long has 64 bits, so the values must not become
    // int32_t.
    const Atom property = XInternAtom(dpy, name, False);
    if (count > 0)
        XChangeProperty(dpy, w, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values),
                        count);
    else
        XDeleteProperty(dpy, w, property);
}
}  // namespace

bool setWorkArea(int x, int y, int width, int height) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const long area[4] = {x, y, width, height};
    // One side of zero or less is enough to count as empty: (0, 0, 800, 0) deletes the property.
    setList(dpy, DefaultRootWindow(dpy), "_NET_WORKAREA", XA_CARDINAL, area, width > 0 && height > 0 ? 4 : 0);
    XCloseDisplay(dpy);
    return true;
}

bool setFrameExtents(uint64_t window, int left, int right, int top, int bottom) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const bool any = left || right || top || bottom;
    const long supported[1] = {long(XInternAtom(dpy, "_NET_FRAME_EXTENTS", False))};
    // The announced list becomes this single atom, replacing whatever _NET_SUPPORTED held before.
    setList(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTED", XA_ATOM, supported, any ? 1 : 0);
    const long extents[4] = {left, right, top, bottom};
    setList(dpy, Window(window), "_NET_FRAME_EXTENTS", XA_CARDINAL, extents, any ? 4 : 0);
    XCloseDisplay(dpy);
    return true;
}
}  // namespace xshot
