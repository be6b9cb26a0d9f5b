/*
 * Keeps a per-thread chain of scopes, innermost first, which the process-wide handler searches for
 * one on the failing connection.
 */
#include "platform/capture/X11Errors.h"

#include <mutex>

namespace x11errors {

namespace {
thread_local Tolerated* innermost = nullptr;
std::mutex installLock;
XErrorHandler forwardTo = nullptr;  // under installLock
}  // namespace

int noteOrForward(Display* display, XErrorEvent* e) {
    for (Tolerated* t = innermost; t; t = t->outer_) {
        if (t->display_ != display) continue;
        // Later errors do not replace the first one until clear().
        if (!t->error_) t->error_ = e->error_code;
        return 0;
    }
    XErrorHandler next = nullptr;
    {
        // The lock covers only the copy, so the forwarded handler may itself open a scope without
        // deadlock.
        std::lock_guard guard(installLock);
        next = forwardTo;
    }
    return next ? next(display, e) : 0;
}

Tolerated::Tolerated(Display* display) : display_(display), outer_(innermost) {
    {
        std::lock_guard guard(installLock);
        const XErrorHandler there = XSetErrorHandler(noteOrForward);
        // Storing noteOrForward here would make it forward to itself endlessly.
        if (there != noteOrForward) forwardTo = there;
    }
    innermost = this;
}

Tolerated::~Tolerated() {
    // Not again when every request has been answered (the last sync was the last request).
    if (display_ && NextRequest(display_) - 1 != LastKnownRequestProcessed(display_)) XSync(display_, False);
    // Unlinked only after the sync, so late errors still land here; scopes must close in reverse
    // order of opening.
    innermost = outer_;
}

int Tolerated::sync() {
    if (display_) XSync(display_, False);
    return error_;
}

}  // namespace x11errors
