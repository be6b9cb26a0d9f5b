#pragma once
// What the inotify watcher threads share: an inotify descriptor with an eventfd that wakes the
// thread, reading every waiting event, and ending the thread.

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace inotifyevents {

// Both non-blocking; false (nothing left open) when either cannot be made.
inline bool openPair(int& inotifyFD, int& wakeFD) {
    inotifyFD = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeFD = inotifyFD < 0 ? -1 : ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFD >= 0) return true;
    if (inotifyFD >= 0) ::close(inotifyFD);
    inotifyFD = -1;
    return false;
}

inline void signal(int wakeFD) {
    uint64_t one = 1;
    ssize_t n = ::write(wakeFD, &one, sizeof one);
    (void)n;
}

inline void drain(int wakeFD) {
    uint64_t v;
    ssize_t n = ::read(wakeFD, &v, sizeof v);
    (void)n;
}

// Joins, or detaches when called on the thread itself (its last owner let go there).
inline void joinOrDetach(std::thread& t) {
    if (!t.joinable()) return;
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
}

inline void readAll(int fd, const std::function<void(const inotify_event&)>& fn) {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t off = 0; off + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            off += ssize_t(sizeof(inotify_event) + e->len);
            fn(*e);
        }
    }
}

}  // namespace inotifyevents
