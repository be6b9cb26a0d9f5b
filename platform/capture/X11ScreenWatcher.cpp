#include "platform/capture/X11ScreenWatcher.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/foundation/Retry.h"

namespace x11capture {

struct ScreenWatcher::State {
    std::function<void()> changed;
    Display* display = nullptr;
    int eventBase = 0, wake = -1;
    std::thread thread;

    // Reads the events waiting; whether one of them was a screen change.
    bool drain() {
        bool relevant = false;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == eventBase + RRScreenChangeNotify) XRRUpdateConfiguration(&e);
            relevant = relevant || e.type == eventBase + RRScreenChangeNotify || e.type == eventBase + RRNotify;
        }
        return relevant;
    }

    void run() {
        const int fd = ConnectionNumber(display);
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (XPending(display) == 0 && ::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the server went away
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

ScreenWatcher::ScreenWatcher(std::function<void()> changed) : state_(std::make_unique<State>()) {
    state_->changed = std::move(changed);
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    state_->display = retry::briefly([&] { return XOpenDisplay(name); });
    int errorBase = 0;
    if (!state_->display || !XRRQueryExtension(state_->display, &state_->eventBase, &errorBase)) return;
    state_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state_->wake < 0) return;
    XRRSelectInput(state_->display, DefaultRootWindow(state_->display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XSync(state_->display, False);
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

bool ScreenWatcher::watching() const { return state_->thread.joinable(); }

}  // namespace x11capture
