#pragma once
// A fixture for tests driven by liblo's tools on 127.0.0.1: the device managers with loopback
// MIDI (its backend kept to inject and read bytes), an OSC input that oscsend talks to, and an
// OSC output to an oscdump whose printout the test reads back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "app/devices/J5OSCManager.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"

namespace devtest {

class OscLoopTest : public ::testing::Test {
protected:
    // Generous: the tools start as processes on a loaded machine.
    static bool waitLong(const std::function<bool()>& done) { return devtest::waitFor(done, 20000); }
    void SetUp() override {
        managers = startWithLoopbackMIDI(midiSources, &midi);
        ASSERT_TRUE(managers.osc);
        for (int i = 0; i < 20 && !input; ++i) input = managers.osc->createNewInputForPort(freeUDPPort(), "surface");
        ASSERT_TRUE(input);
        dump = std::make_unique<OscDump>(::testing::TempDir() + "/oscdump-" + std::to_string(getpid()) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt");
        ASSERT_TRUE(dump->started());
        const uint16_t dumpPort = dump->port();
        output = managers.osc->createNewOutputToAddress("127.0.0.1", dumpPort, "dump");
        ASSERT_TRUE(output);
        auto hello = OSCMessage::createWithAddress("/hello");
        ASSERT_TRUE(dump->sendUntilPrinted([&] { output->sendThisMessage(hello); }, "/hello"));
    }
    void TearDown() override {
        dump.reset();
        devices::shutDown();
    }
    // Runs oscsend to the input with the arguments as a shell would split them (quotes keep
    // spaces in a string argument).
    void oscsend(const std::string& args) {
        const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // What oscdump has printed so far.
    std::string dumped() const { return dump ? dump->contents() : std::string(); }
    // The output's index among the senders' OSC outputs; -1 when not listed.
    long outputPortIndex() const {
        const auto ports = SenderOutputs::shared()->oscOutputs();
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].get() == output.get()) return long(i);
        return -1;
    }

    // MIDI sources the backend offers from the start (set before SetUp).
    std::vector<std::string> midiSources;
    devices::Managers managers;
    midi::LoopbackMIDIBackend* midi = nullptr;
    Ref<J5OSCInPort> input;
    Ref<J5OSCOutPort> output;
    std::unique_ptr<OscDump> dump;
};

}  // namespace devtest
