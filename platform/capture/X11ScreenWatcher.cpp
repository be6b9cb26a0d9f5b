#include "platform/capture/X11ScreenWatcher.h"

#include "platform/capture/X11Errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/ScreenChanges.h"
#include "platform/gl/XConnections.h"

namespace x11capture {

size_t followTitleChanges(_XDisplay* display, const std::vector<unsigned long>& windows) {
    if (!display) return 0;
    size_t followed = 0;
    x11errors::Tolerated tolerated(display);
    for (const unsigned long w : windows) {
        tolerated.clear();
        XSelectInput(display, Window(w), PropertyChangeMask);
        if (!tolerated.sync()) ++followed;
    }
    return followed;
}

namespace {
// The root's substructure: its children (the top-level windows) made, destroyed, mapped,
// unmapped or configured; and the title of a child. The root never goes away; a child may be gone
// before its title changes are asked for, which is then no error.
bool takeTopWindowEvent(Display* d, const XEvent& e, Atom netName) {
    switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == DefaultRootWindow(d)) followTitleChanges(d, {e.xcreatewindow.window});
            return true;
        case ConfigureNotify:
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify: return true;
        case ReparentNotify:
            if (e.xreparent.parent == DefaultRootWindow(d)) followTitleChanges(d, {e.xreparent.window});
            return true;
        case PropertyNotify: return e.xproperty.atom == XA_WM_NAME || e.xproperty.atom == netName;
        default: return false;
    }
}
}  // namespace

struct ScreenWatcher::State {
    std::function<void()> changed;
    Follow follow = Follow::Screens;
    std::string name;  // of the server
    Display* display = nullptr;
    Atom netName = None;
    int eventBase = -1, wake = -1;
    std::promise<bool> setUp;
    std::shared_future<bool> watching = setUp.get_future().share();
    std::thread thread;

    // The connection and the events asked for (round trips, so on this thread, not the caller's).
    bool connect() {
        display = gl::xconnections::open([&] { return XOpenDisplay(name.c_str()); });
        if (!display) return false;
        if (follow == Follow::TopWindows) {
            netName = XInternAtom(display, "_NET_WM_NAME", False);
            const Window root = DefaultRootWindow(display);
            XSelectInput(display, root, SubstructureNotifyMask);
            // The windows there before: a child made from now on is told by CreateNotify.
            Window rootBack = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            std::vector<unsigned long> listed;
            if (XQueryTree(display, root, &rootBack, &parent, &children, &n)) listed.assign(children, children + n);
            if (children) XFree(children);
            followTitleChanges(display, listed);
        } else {
            eventBase = gl::screenchanges::select(display);
            if (eventBase < 0) return false;
        }
        XSync(display, False);
        return true;
    }

    // Reads the events waiting; whether one of them was a screen change.
    bool drain() {
        bool relevant = false;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            relevant = (follow == Follow::TopWindows ? takeTopWindowEvent(display, e, netName)
                                                     : gl::screenchanges::take(e, eventBase)) ||
                       relevant;
        }
        return relevant;
    }

    void run() {
        const bool connected = connect();
        setUp.set_value(connected);
        if (!connected) return;
        const int fd = ConnectionNumber(display);
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (XPending(display) == 0 && ::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            // A broken connection seen before Xlib reads it (reading it, Xlib's handler exits).
            if (fds[0].revents & (POLLERR | POLLHUP)) return;
            // One mode change sends several events (screen, CRTC, output): tell once for them.
            bool relevant = drain();
            for (;;) {
                pollfd again[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                if (::poll(again, 2, 50) <= 0 || again[1].revents) break;
                relevant = drain() || relevant;
            }
            if (relevant && changed) changed();
        }
    }
};

ScreenWatcher::ScreenWatcher(std::function<void()> changed, Follow follow) : state_(std::make_unique<State>()) {
    state_->changed = std::move(changed);
    state_->follow = follow;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    state_->name = name;
    state_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state_->wake < 0) return;
    state_->thread = std::thread([s = state_.get()] { s->run(); });
}

ScreenWatcher::~ScreenWatcher() {
    if (state_->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(state_->wake, &one, sizeof one);
        state_->thread.join();
    }
    if (state_->wake >= 0) ::close(state_->wake);
    if (state_->display) gl::xconnections::locked([&] { XCloseDisplay(state_->display); });
}

bool ScreenWatcher::watching() const { return state_->thread.joinable() && state_->watching.get(); }

}  // namespace x11capture
