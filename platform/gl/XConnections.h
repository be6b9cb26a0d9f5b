#pragma once
// One process-wide lock for our own X connections. libXext keeps, for the whole process, a list
// of the connections each extension was first used on; the generic-event extension's list is
// made on the first such use and freed when the last connection on it closes, with no lock at
// all (Xlib's global lock covers only the links). Opening and closing a connection and the first
// use of an extension on one (XRRQueryExtension or any other XRR call, XShmQueryExtension,
// XCompositeQueryExtension, ...) therefore run under this lock, on every thread.

#include <mutex>

#include "platform/foundation/Retry.h"

namespace gl::xconnections {

std::recursive_mutex& lock();

// Runs `f` under the lock and returns what it returns.
template <class F>
auto locked(F&& f) -> decltype(f()) {
    std::lock_guard hold(lock());
    return f();
}

// Opens a connection with `open` (an XOpenDisplay) under the lock, retried briefly: a server
// refuses a connection now and then when clients come and go quickly.
template <class Open>
auto open(Open&& open) -> decltype(open()) {
    return retry::briefly([&] { return locked(open); });
}

}  // namespace gl::xconnections
