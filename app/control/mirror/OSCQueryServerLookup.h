#pragma once
// The remote OSCQuery servers as drop targets find them by full name: each with the local
// mirror of its tree and the OSC output that sends to it. The OSCQuery client installs the
// finder; until then no server is found.

#include <functional>
#include <string>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "platform/foundation/Hook.h"
#include "platform/osc/OSCOutPort.h"

class J5OSCQueryServerProtocol {
public:
    virtual ~J5OSCQueryServerProtocol() = default;
    virtual std::string fullName() const = 0;
    virtual Ref<J5OSCAddressSpace> addressSpace() const = 0;
    // nullptr when there is no output to the server.
    virtual Ref<OSCOutPort> outPort() const = 0;
};

namespace oscqueryservers {
// The server with that full name, or nullptr.
extern Hook<Ref<J5OSCQueryServerProtocol>(const std::string& fullName)> finder;
}  // namespace oscqueryservers
