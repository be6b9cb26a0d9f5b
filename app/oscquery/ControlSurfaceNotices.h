#pragma once
// Control surfaces' OSCQuery subtrees (/OSCQUERY/<surface>) kept in the OSC manager's OSCQuery
// address space and announced to the clients of the application's OSCQuery server; their items'
// values streamed to the clients listening.

namespace oscquery {
// Installs ControlSurface::oscQueryNotice, oscQueryAddressSpace and oscQueryStream (the shell,
// at launch).
void installControlSurfaceNotices();
}  // namespace oscquery
