#include "platform/gl/Screens.h"

#include "platform/gl/ScreenChanges.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/gl/XConnections.h"
#include "platform/gl/XRandRApi.h"

namespace gl {
namespace {

#ifdef JEXO_GL_HAVE_XRANDR
using xrandr::api;

double modeRate(const XRRModeInfo& mode) {
    const double lines = double(mode.hTotal) * double(mode.vTotal);
    if (lines <= 0 || mode.dotClock == 0) return 0;
    double rate = double(mode.dotClock) / lines;
    if (mode.modeFlags & RR_DoubleScan) rate /= 2;
    if (mode.modeFlags & RR_Interlace) rate *= 2;
    return rate;
}

// Screens in X coordinates (origin top left, y down), read on `dpy`.
std::vector<ScreenInfo> readScreens(::Display* dpy) {
    std::vector<ScreenInfo> screens;
    const xrandr::Api& x = api();
    Window root = x.defaultRootWindow(dpy);
    RROutput primary = x.getOutputPrimary ? x.getOutputPrimary(dpy, root) : 0;
    XRRScreenResources* res = x.getResources(dpy, root);
    if (!res) return screens;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo* out = x.getOutputInfo(dpy, res, res->outputs[i]);
        if (!out) continue;
        XRRCrtcInfo* crtc =
            (out->connection == RR_Connected && out->crtc) ? x.getCrtcInfo(dpy, res, out->crtc) : nullptr;
        if (crtc && crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
            ScreenInfo s;
            s.displayID = int32_t(res->outputs[i]);
            s.x = crtc->x;
            s.y = crtc->y;
            s.width = crtc->width;
            s.height = crtc->height;
            s.name.assign(out->name, size_t(out->nameLen));
            s.isMain = res->outputs[i] == primary;
            for (int m = 0; m < res->nmode; ++m) {
                if (res->modes[m].id == crtc->mode) s.refreshRate = modeRate(res->modes[m]);
            }
            if (s.refreshRate <= 0) s.refreshRate = Screens::kDefaultRefreshRate;
            screens.push_back(s);
        }
        if (crtc) x.freeCrtcInfo(crtc);
        x.freeOutputInfo(out);
    }
    x.freeResources(res);
    return screens;
}

// A connection of the list's own, kept with XRandR's change events asked for, and the list last
// read on it. Opening a connection takes a dozen round trips to the server and the list is asked
// for many times as a show opens; a kept one answers with one round trip (the XSync, after which
// every change event the server sent before it has arrived) and reads the list again only after a
// change. A connection the server has closed is left (Xlib would end the process on any call on
// it) and another opened.
class KeptConnection {
public:
    std::vector<ScreenInfo> screens() {
        const char* env = std::getenv("DISPLAY");
        const std::string name = env ? env : "";
        const xrandr::Api& x = api();
        if (name.empty() || !x.usable) return {};
        std::lock_guard hold(mutex_);
        if (dpy_ && (name != name_ || hungUp())) drop();
        if (!dpy_ && !connect(name)) return {};
        if (eventBase_ < 0) return readScreens(dpy_);
        x.sync(dpy_, False);
        while (x.pending(dpy_) > 0) {
            XEvent e;
            x.nextEvent(dpy_, &e);
            if (screenchanges::take(e, eventBase_)) read_ = false;
        }
        if (!read_) {
            screens_ = readScreens(dpy_);
            read_ = true;
        }
        return screens_;
    }

private:
    bool connect(const std::string& name) {
        const xrandr::Api& x = api();
        dpy_ = xconnections::open([&] { return x.openDisplay(name.c_str()); });
        if (!dpy_) return false;
        int eventBase = 0, errorBase = 0;
        if (!xconnections::locked([&] { return x.queryExtension(dpy_, &eventBase, &errorBase); })) {
            xconnections::locked([&] { x.closeDisplay(dpy_); });
            dpy_ = nullptr;
            return false;
        }
        name_ = name;
        read_ = false;
        // Without the calls for the events the list is read on each call, on the kept connection.
        eventBase_ = x.pending && x.nextEvent ? screenchanges::select(dpy_) : -1;
        return true;
    }

    bool hungUp() const {
        pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL));
    }

    void drop() {
        if (!hungUp()) xconnections::locked([&] { api().closeDisplay(dpy_); });
        dpy_ = nullptr;
        screens_.clear();
    }

    std::mutex mutex_;
    std::string name_;
    ::Display* dpy_ = nullptr;
    int eventBase_ = -1;
    bool read_ = false;
    std::vector<ScreenInfo> screens_;
};

std::vector<ScreenInfo> queryXRandR() {
    // Never destroyed: a display link may still ask while the process exits.
    static auto* kept = new KeptConnection;
    return kept->screens();
}
#else
std::vector<ScreenInfo> queryXRandR() { return {}; }
#endif

}  // namespace

namespace screenchanges {
#ifdef JEXO_GL_HAVE_XRANDR
int select(::Display* display) {
    const xrandr::Api& x = api();
    int eventBase = 0, errorBase = 0;
    if (!display || !x.defaultRootWindow || !x.queryExtension || !x.selectInput || !x.updateConfiguration ||
        !xconnections::locked([&] { return x.queryExtension(display, &eventBase, &errorBase); }))
        return -1;
    x.selectInput(display, x.defaultRootWindow(display),
                  RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return eventBase;
}

bool take(XEvent& event, int eventBase) {
    if (eventBase < 0) return false;
    if (event.type == eventBase + RRScreenChangeNotify) {
        api().updateConfiguration(&event);
        return true;
    }
    return event.type == eventBase + RRNotify;
}
#else
int select(_XDisplay*) { return -1; }
bool take(_XEvent&, int) { return false; }
#endif
}  // namespace screenchanges

ScreenInfo Screens::virtualScreen() {
    ScreenInfo s;
    s.displayID = kVirtualDisplayID;
    s.width = 1920;
    s.height = 1080;
    s.refreshRate = kDefaultRefreshRate;
    s.name = "Virtual";
    s.isMain = true;
    return s;
}

std::vector<ScreenInfo> Screens::list() {
    std::vector<ScreenInfo> screens = queryXRandR();
    if (screens.empty()) return {virtualScreen()};
    // Without a primary output the screen at the X origin (else the first) is the main one.
    auto main = std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.isMain; });
    if (main == screens.end()) {
        main = std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.x == 0 && s.y == 0; });
        if (main == screens.end()) main = screens.begin();
        main->isMain = true;
    }
    const ScreenInfo m = *main;
    for (ScreenInfo& s : screens) {
        const double top = s.y;
        s.x -= m.x;
        s.y = (m.y + m.height) - (top + s.height);
    }
    std::stable_sort(screens.begin(), screens.end(), [](const ScreenInfo& a, const ScreenInfo& b) {
        if (a.isMain != b.isMain) return a.isMain;
        return a.x < b.x;
    });
    return screens;
}

ScreenInfo Screens::mainScreen() { return list().front(); }

std::optional<ScreenInfo> Screens::screenWithID(int32_t displayID) {
    for (const ScreenInfo& s : list()) {
        if (s.displayID == displayID) return s;
    }
    return std::nullopt;
}

}  // namespace gl
