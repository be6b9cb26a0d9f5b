#pragma once
// Control surfaces' OSCQuery subtrees (/OSCQUERY/<surface>) kept in the OSC manager's OSCQuery
// address space and announced to the clients of the application's OSCQuery server.

namespace oscquery {
// Installs ControlSurface::oscQueryNotice (the shell, at launch).
void installControlSurfaceNotices();
}  // namespace oscquery
