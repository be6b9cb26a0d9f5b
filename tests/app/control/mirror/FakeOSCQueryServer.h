#pragma once
// A remote OSCQuery server named "remote" for drops of its values: an empty mirror space and an
// out port that sends nowhere (127.0.0.1:9100 on the loopback outputs).

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/senders/LoopbackOSCOutPort.h"

namespace mirrortest {
class FakeOSCQueryServer : public J5OSCQueryServerProtocol {
public:
    std::string fullName() const override { return "remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space = J5OSCAddressSpace::make();
    Ref<OSCOutPort> port = LoopbackOSCOutPort::make("Remote", "127.0.0.1", 9100);
};
}  // namespace mirrortest
