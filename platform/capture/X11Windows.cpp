#include "platform/capture/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

#include "platform/foundation/Retry.h"

namespace x11windows {
namespace {
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// An X server refuses a connection now and then when clients connect and leave in quick succession, so a refused
// open is tried again briefly (not without a display to name).
DisplayPtr open() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    return DisplayPtr(retry::briefly([&] { return XOpenDisplay(name); }));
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
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes attr{};
        if (!XGetWindowAttributes(d.get(), children[i], &attr) || attr.map_state != IsViewable) continue;
        TopWindow t{int32_t(children[i]), utf8Title(d.get(), children[i]), application(d.get(), children[i])};
        if (t.title.empty()) continue;
        if (t.application.empty()) t.application = t.title;
        out.push_back(t);
    }
    if (children) XFree(children);
    return out;
}
}  // namespace x11windows
