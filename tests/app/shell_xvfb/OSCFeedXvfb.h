#pragma once
// OSC on 127.0.0.1 into the main address space under "/OSC/items", sent by liblo's oscsend.

#include <cstdlib>
#include <string>

#include "app/devices/J5OSCManager.h"
#include "tests/app/devices/DevicesTestSupport.h"

namespace shellxvfb {
struct OSCFeed {
    Ref<J5OSCManager> manager;
    Ref<J5OSCInPort> input;
    bool open() {
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "items");
        return input != nullptr;
    }
    // oscsend's exit status is 0.
    bool send(const std::string& path, const std::string& args) const {
        const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " " + path + " " + args;
        return std::system(cmd.c_str()) == 0;
    }
    ~OSCFeed() {
        if (manager) manager->prepareToBeDeleted();
    }
};

// The node an input address delivers to, made afresh before a receiver is bound to it: a node an
// earlier case left keeps the last value it got, and a press sent again to a button already on
// there is no change.
inline void freshInputNode(const std::string& address) {
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
}
}  // namespace shellxvfb
