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
}  // namespace shellxvfb
