#pragma once
// Start-up of the OSCQuery server on the running OSC manager (after devices::startUp). The
// user default "oscqEnabled" (on when absent) decides whether it starts; "oscqWebPort" is
// the first TCP port tried. Start-up also begins listing the remote OSCQuery servers that
// zero-conf finds; shut-down lets them go.

#include "app/oscquery/KXOSCQueryServer.h"

namespace oscquery {
Ref<KXOSCQueryServer> startUp();
void shutDown();
}  // namespace oscquery
