#pragma once
// A node delegate whose first message after arm() throws: a std::runtime_error ("bad receiver")
// or, asked for another type, an int. Later messages pass. For passes that must survive a
// receiver throwing whatever it throws.

#include <atomic>
#include <stdexcept>

#include "platform/osc/OSCNode.h"

namespace testenv {
struct ThrowingNodeDelegate : OSCNodeDelegateProtocol {
    void arm(bool standardException) {
        standard = standardException;
        calls = 0;
    }
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override {
        if (calls++ > 0) return;
        if (standard) throw std::runtime_error("bad receiver");
        throw 7;
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}

    std::atomic<bool> standard{true};
    std::atomic<int> calls{0};
};
}  // namespace testenv
