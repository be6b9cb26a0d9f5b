#include "tests/platform/uitoolbox/XWorkArea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace xshot {
bool setWorkArea(int x, int y, int width, int height) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const Atom workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
    const Window root = DefaultRootWindow(dpy);
    if (width > 0 && height > 0) {
        long area[4] = {x, y, width, height};
        XChangeProperty(dpy, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area),
                        4);
    } else {
        XDeleteProperty(dpy, root, workArea);
    }
    XCloseDisplay(dpy);
    return true;
}
}  // namespace xshot
