#include "platform/capture/X11ScreenWatcher.h"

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

#include "platform/foundation/Retry.h"
#include "platform/gl/ScreenChanges.h"

namespace x11capture {

namespace {
// The root's substructure: its children (the top-level windows) made, destroyed, mapped,
// unmapped or configured. Only the root is asked, which never goes away, so no request can fail.
bool takeTopWindowEvent(const XEvent& e) {
    switch (e.type) {
        case CreateNotify:
        case ConfigureNotify:
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
        case ReparentNotify: return true;
        default: return false;
    }
}
}  // namespace

struct ScreenWatcher::State {
    std::function<void()> changed;
    Follow follow = Follow::Screens;
    std::string name;  // of the server
    Display* display = nullptr;
    int eventBase = -1, wake = -1;
    std::promise<bool> setUp;
    std::shared_future<bool> watching = setUp.get_future().share();
    std::thread thread;

    // The connection and the events asked for (round trips, so on this thread, not the caller's).
    bool connect() {
        display = retry::briefly([&] { return XOpenDisplay(name.c_str()); });
        if (!display) return false;
        if (follow == Follow::TopWindows) {
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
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
            relevant = (follow == Follow::TopWindows ? takeTopWindowEvent(e) : gl::screenchanges::take(e, eventBase)) ||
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
    if (state_->display) XCloseDisplay(state_->display);
}

bool ScreenWatcher::watching() const { return state_->thread.joinable() && state_->watching.get(); }

}  // namespace x11capture
