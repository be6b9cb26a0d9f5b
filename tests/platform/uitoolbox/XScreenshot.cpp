#include "tests/platform/uitoolbox/XScreenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sstream>

namespace xshot {
namespace {
// A region off the screen answers BadMatch; report it as no pixels instead of exiting.
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::vector<uint32_t> grab(int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return out;
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (img) {
        out.reserve(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) out.push_back(uint32_t(XGetPixel(img, col, row)) & 0xFFFFFFu);
        XDestroyImage(img);
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return out;
}

bool warpPointer(int x, int y) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

std::string stacking() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return "no X display";
    std::ostringstream out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
            char* name = nullptr;
            XFetchName(dpy, children[i], &name);
            out << "  0x" << std::hex << children[i] << std::dec << " \"" << (name ? name : "") << "\" " << a.width
                << "x" << a.height << " at " << a.x << "," << a.y << "\n";
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    out << "  input focus 0x" << std::hex << focus << std::dec << "\n";
    XCloseDisplay(dpy);
    return out.str();
}
}  // namespace xshot
