#include "platform/capture/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "platform/capture/X11Errors.h"
#include "platform/capture/X11ShmImage.h"
#include "platform/gl/XConnections.h"

namespace x11windows {
namespace {
struct DisplayCloser {
    void operator()(Display* d) const {
        gl::xconnections::locked([&] { XCloseDisplay(d); });
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// An X server refuses a connection now and then when clients connect and leave in quick succession, so a refused
// open is tried again briefly (not without a display to name).
DisplayPtr open() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    return DisplayPtr(gl::xconnections::open([&] { return XOpenDisplay(name); }));
}

std::string utf8Title(Display* d, Window w) {
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && type == utf8 && format == 8)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (!out.empty()) return out;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

std::string application(Display* d, Window w) {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_class && *hint.res_class)
            out = hint.res_class;
        else if (hint.res_name)
            out = hint.res_name;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return out;
}
}  // namespace

bool available() { return bool(open()); }

std::vector<TopWindow> topLevelWindows() {
    std::vector<TopWindow> out;
    DisplayPtr d = open();
    if (!d) return out;
    Window root = DefaultRootWindow(d.get()), parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d.get(), root, &root, &parent, &children, &n)) return out;
    // A window that closes after the listing fails the requests about it: it is left out.
    x11errors::Tolerated tolerated(d.get());
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes attr{};
        tolerated.clear();
        if (!XGetWindowAttributes(d.get(), children[i], &attr) || attr.map_state != IsViewable) continue;
        TopWindow t{int32_t(children[i]),
                    utf8Title(d.get(), children[i]),
                    application(d.get(), children[i]),
                    attr.x,
                    attr.y,
                    attr.width,
                    attr.height,
                    true};
        if (t.title.empty() || tolerated.error()) continue;
        if (t.application.empty()) t.application = t.title;
        out.push_back(t);
    }
    if (children) XFree(children);
    return out;
}

struct WindowGrabber::Connection {
    DisplayPtr display = open();
    std::unique_ptr<x11capture::X11ShmImage> shm;  // of the last window's size
    // With the composite extension, windows are redirected (automatically: the server still
    // shows them) and read from their own pixmaps, so covered parts grab what the window drew.
    bool composite = false;
    std::set<Window> redirected;  // on this connection; undone when it closes
    Connection() {
        int event = 0, error = 0, major = 0, minor = 2;
        composite = display && gl::xconnections::locked([&] {
                        return XCompositeQueryExtension(display.get(), &event, &error) &&
                               XCompositeQueryVersion(display.get(), &major, &minor);
                    }) &&
                    (major > 0 || minor >= 2);
    }
    // The window's own pixmap (None without the extension or for a window of another depth);
    // the caller frees it.
    Pixmap windowPixmap(Window w, const XWindowAttributes& attr) {
        Display* d = display.get();
        if (!composite || attr.depth != DefaultDepth(d, DefaultScreen(d))) return None;
        if (redirected.insert(w).second) XCompositeRedirectWindow(d, w, CompositeRedirectAutomatic);
        return XCompositeNameWindowPixmap(d, w);
    }
};

WindowGrabber::WindowGrabber() : connection_(std::make_unique<Connection>()) {}
WindowGrabber::~WindowGrabber() = default;

bool WindowGrabber::grab(int32_t window, std::vector<uint8_t>& bgra, int& width, int& height, std::string& error) {
    Display* d = connection_->display.get();
    if (!d) {
        error = "no X server";
        return false;
    }
    // X errors of a grab (a window closed meanwhile) fail it.
    x11errors::Tolerated tolerated(d);
    XWindowAttributes attr{};
    XImage* image = nullptr;
    bool plain = false;
    if (XGetWindowAttributes(d, Window(window), &attr) && attr.map_state == IsViewable && attr.width > 0 &&
        attr.height > 0) {
        auto& shm = connection_->shm;
        if (!shm || shm->width() != attr.width || shm->height() != attr.height)
            shm = std::make_unique<x11capture::X11ShmImage>(d, attr.width, attr.height);
        const Pixmap own = connection_->windowPixmap(Window(window), attr);
        const Drawable from = own != None && !tolerated.sync() ? Drawable(own) : Drawable(window);
        tolerated.clear();
        if (shm->ok()) {
            image = shm->grab(from, 0, 0);
        } else {
            image = XGetImage(d, from, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
            plain = true;
        }
        if (own != None) XFreePixmap(d, own);
    }
    const int lastError = tolerated.sync();
    if (lastError) connection_->redirected.erase(Window(window));
    if (!image || lastError) {
        if (image && plain) XDestroyImage(image);
        error =
            lastError ? "the window went away (X error " + std::to_string(lastError) + ")" : "the window is not shown";
        return false;
    }
    width = image->width;
    height = image->height;
    x11capture::copyBGRA(*image, bgra);
    if (plain) XDestroyImage(image);
    return true;
}
}  // namespace x11windows
