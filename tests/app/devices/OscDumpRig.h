#pragma once
// A loopback OSC set-up for tests of senders and receivers: an OSC manager bound to 127.0.0.1
// with one input on a free port, liblo's oscdump on another, and one output to it that the
// data senders use (their only output). ready() waits until oscdump prints.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "tests/app/devices/DevicesTestSupport.h"

namespace devtest {
class OscDumpRig {
public:
    explicit OscDumpRig(const std::string& name)
        : dump(::testing::TempDir() + "/" + name + "-oscdump-" + std::to_string(getpid()) + ".txt"),
          dumpPort_(dump.port()) {
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = freeUDPPort();
        osc = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input; ++i) input = osc->createNewInputForPort(freeUDPPort(), name);
        out = osc->createNewOutputToAddress("127.0.0.1", dumpPort_, "dump");
        if (out) SenderOutputs::setShared(std::make_shared<OneOSCOutput>(out));
    }
    ~OscDumpRig() {
        dump.stop();
        SenderOutputs::setShared(nullptr);
        osc->prepareToBeDeleted();
    }
    // The input, oscdump and the output exist, and oscdump prints what reaches it.
    bool ready() {
        if (!input || !dump.started() || !out) return false;
        auto hello = OSCMessage::createWithAddress("/ready");
        hello->addInt(1);
        return dump.sendUntilPrinted([&] { out->sendThisMessage(hello); }, "/ready");
    }

public:
    OscDump dump;

private:
    uint16_t dumpPort_;

public:
    Ref<J5OSCManager> osc;
    Ref<J5OSCInPort> input;
    Ref<J5OSCOutPort> out;
};
}  // namespace devtest
