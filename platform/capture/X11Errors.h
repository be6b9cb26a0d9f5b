#pragma once
// X errors met on purpose: a request about another client's window fails with BadWindow (or
// BadDrawable, BadMatch) when that window went away meanwhile, and Xlib's default handler ends
// the process on any error. Within a scope the errors of one connection, met on the thread that
// opened the scope, are noted there and go no further; the errors of other connections and
// threads, and those outside any scope, go on to the handler that was there before.
//
// The handler is process-wide: it is put in place by the first scope and again by a scope that
// finds another one there (which it then forwards to).

#include <X11/Xlib.h>

namespace x11errors {

class Tolerated {
public:
    explicit Tolerated(Display* display);
    // Waits for the server's answer to every request of the scope (XSync), so that none of their
    // errors arrives after it.
    ~Tolerated();
    Tolerated(const Tolerated&) = delete;
    Tolerated& operator=(const Tolerated&) = delete;
    // The code of the first error noted since the scope opened or was last cleared (0: none).
    // Requests without a reply are answered only once the connection is synced.
    int error() const { return error_; }
    void clear() { error_ = 0; }
    // Syncs the connection, then answers error().
    int sync();

private:
    friend int noteOrForward(Display*, XErrorEvent*);
    Display* display_;
    Tolerated* outer_;
    int error_ = 0;
};

}  // namespace x11errors
