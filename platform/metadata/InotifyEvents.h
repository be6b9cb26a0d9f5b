#pragma once
// Reads every event waiting on a non-blocking inotify descriptor and hands each to fn.

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

namespace inotifyevents {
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
