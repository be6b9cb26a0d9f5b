/*
 * Reads back what the X server really displays and nudges its pointer and windows from outside the
 * application under test. Each public call opens its own connection to the default display and
 * closes it before returning, so no display state is kept between calls. Window lookups by name go
 * through one helper that walks the root window's children and hands the match to a callback. The
 * stacking report walks the same children itself and samples the root image under each mapped one,
 * so a covered window is described by whatever covers it.
 */
#include "tests/platform/uitoolbox/XScreenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace xshot {
namespace {
// A region off the screen answers BadMatch; report it as no pixels instead of exiting.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// What the screen shows of a window's frame: the share of black pixels and the mean colour of
// each quarter across (left to right), so a failure tells a window never drawn from one drawn
// in part.
std::string describeShown(Display* dpy, const XWindowAttributes& a) {
    // The frame is clipped to the screen first, because XGetImage refuses a region that reaches
    // past the root window. On a 1024 wide screen a window at x = -100 with width 300 is read from
    // 0 to 200.
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    const int x0 = std::max(0, a.x), y0 = std::max(0, a.y);
    const int x1 = std::min(sw, a.x + a.width), y1 = std::min(sh, a.y + a.height);
    if (x1 <= x0 || y1 <= y0) return "off screen";
    // Xlib keeps one error handler for the whole process, so the earlier one goes back as soon as
    // the image call returns. XGetImage waits for the server's reply, so its own error has arrived
    // by then.
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    XImage* img =
        XGetImage(dpy, DefaultRootWindow(dpy), x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    XSetErrorHandler(previous);
    if (!img) return "not readable";
    long black = 0;
    uint64_t sum[4][3] = {};
    long count[4] = {};
    for (int y = 0; y < y1 - y0; ++y)
        for (int x = 0; x < x1 - x0; ++x) {
            // The mask drops whatever sits above the low 24 bits, so a filled top byte does not
            // stop a pixel from counting as black. The shifts below take red from bits 16 to 23,
            // green from 8 to 15 and blue from 0 to 7.
            const uint32_t px = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFFu;
            black += px == 0;
            // Multiplying before dividing keeps the result between 0 and 3. With a width of 200, x
            // = 49 gives 196 / 200 = 0 and x = 50 gives 200 / 200 = 1.
            const int q = x * 4 / (x1 - x0);
            sum[q][0] += px >> 16 & 0xFF;
            sum[q][1] += px >> 8 & 0xFF;
            sum[q][2] += px & 0xFF;
            ++count[q];
        }
    XDestroyImage(img);
    std::ostringstream out;
    out << black * 100 / (long(x1 - x0) * (y1 - y0)) << " % black, quarters";
    // Six hex digits and the terminating null need seven bytes.
    char hex[8];
    for (int q = 0; q < 4; ++q) {
        // A region narrower than four pixels leaves some quarters empty: at width 2 only quarters
        // 0 and 2 are hit. The floor of 1 avoids a division by zero and prints those as 000000.
        const long n = std::max(1L, count[q]);
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", unsigned(sum[q][0] / n), unsigned(sum[q][1] / n),
                      unsigned(sum[q][2] / n));
        out << " " << hex;
    }
    return out.str();
}
}  // namespace

// The pixel at (col, row) ends up at index row * width + col. A region only partly on screen also
// gives an empty result, since nothing is clipped here, unlike in describeShown.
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
    // Any error still on its way is collected while ignoreError is installed; after the next line
    // it would reach the previous handler, and Xlib's default one ends the process.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return out;
}

bool warpPointer(int x, int y) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    // With no source window the move is unconditional, and the root as destination makes x and y
    // screen coordinates.
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

namespace {
// Calls fn with the display and the first mapped top-level window of that name; false when
// there is none.
template <typename Fn>
bool withWindowNamed(const std::string& name, Fn fn) {
    // fn runs while the connection is open and at most once, so it must not keep the display
    // pointer or the attributes reference after it returns.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    bool found = false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        // XQueryTree lists children from the bottom of the stack up, so among windows sharing a
        // name the lowest viewable one wins.
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
            // The title stays null for a window without a name, which the comparison and the XFree
            // below both check.
            char* title = nullptr;
            XFetchName(dpy, children[i], &title);
            if (title && name == title) {
                found = true;
                fn(dpy, children[i], a);
            }
            if (title) XFree(title);
        }
        if (children) XFree(children);
    }
    // Waits until the server has processed what fn asked for, so a caller can look at the outcome
    // over another connection.
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return found;
}
}  // namespace

// True means that the window was found and the request sent, not that the new frame was taken;
// windowNamedHasSize can be polled for the size.
bool moveResizeWindowNamed(const std::string& name, int x, int y, int width, int height) {
    return withWindowNamed(name, [&](Display* dpy, Window w, const XWindowAttributes&) {
        XMoveResizeWindow(dpy, w, x, y, unsigned(width), unsigned(height));
    });
}

// A missing window or display leaves the answer false, the same as a different size. The size
// compared is the window's inside, without its X border.
bool windowNamedHasSize(const std::string& name, int width, int height) {
    bool same = false;
    withWindowNamed(
        name, [&](Display*, Window, const XWindowAttributes& a) { same = a.width == width && a.height == height; });
    return same;
}

std::string stacking() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return "no X display";
    std::ostringstream out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        // Named windows that are not viewable are gathered apart and printed on one line after the
        // mapped ones, which keeps the stacking order readable.
        std::ostringstream unmapped;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
            char* name = nullptr;
            XFetchName(dpy, children[i], &name);
            if (a.map_state != IsViewable) {
                if (name) unmapped << " 0x" << std::hex << children[i] << std::dec << " \"" << name << "\"";
            } else {
                Window r = 0, p = 0, *inner = nullptr;
                unsigned innerCount = 0;
                // Only the number of child windows is wanted, so the list is freed at once.
                if (XQueryTree(dpy, children[i], &r, &p, &inner, &innerCount) && inner) XFree(inner);
                out << "  0x" << std::hex << children[i] << std::dec << " \"" << (name ? name : "") << "\" " << a.width
                    << "x" << a.height << " at " << a.x << "," << a.y << " depth " << a.depth << ", " << innerCount
                    << " child windows, " << describeShown(dpy, a) << "\n";
            }
            if (name) XFree(name);
        }
        if (!unmapped.str().empty()) out << "  unmapped named:" << unmapped.str() << "\n";
        if (children) XFree(children);
    }
    Window focus = 0;
    int revert = 0;
    // The focus can also be one of two special values instead of a window: 0x0 for None and 0x1
    // for PointerRoot.
    XGetInputFocus(dpy, &focus, &revert);
    out << "  input focus 0x" << std::hex << focus << std::dec << "\n";
    XCloseDisplay(dpy);
    return out.str();
}
}  // namespace xshot
