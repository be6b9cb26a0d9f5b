#pragma once
// XRandR's screen-change events on an X connection of the caller's, through the libraries the
// screen list opens at run time (gl::Screens): without libXrandr or the extension there are none.

struct _XDisplay;
union _XEvent;

namespace gl::screenchanges {

// Asks the server for screen, CRTC and output change events on the default root window (a round
// trip); the extension's event base, or -1 without it.
int select(_XDisplay* display);
// Whether an event read from that connection is one of them; a screen change also brings Xlib's
// size of the screen up to date.
bool take(_XEvent& event, int eventBase);

}  // namespace gl::screenchanges
