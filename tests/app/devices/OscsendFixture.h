/*
 * Forks oscdump with its standard output sent to a file, and reads that file to see what the
 * program sent. SetUp() starts the managers and the input, forks the tool, makes the output and
 * returns only when a first message has shown up in the file, so tests begin with a working path.
 * TearDown() ends the child before the managers are shut down.
 */
#pragma once
// A fixture for items fed by liblo's oscsend through a real OSC input on 127.0.0.1 ("surface")
// whose output goes to an oscdump process through an OSC output ("dump"); both tools start as
// processes, so every wait is generous.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "app/devices/J5OSCManager.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"

namespace devtest {
// Gives an empty string when the file can't be opened, so it can be polled before oscdump has
// created the file.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class OscsendFixture : public ::testing::Test {
protected:
    static bool waitLong(const std::function<bool()>& done) { return devtest::waitFor(done, 20000); }
    void SetUp() override {
        managers = startWithLoopbackMIDI();
        ASSERT_TRUE(managers.osc);
        for (int i = 0; i < 20 && !input; ++i) input = managers.osc->createNewInputForPort(freeUDPPort(), "surface");
        ASSERT_TRUE(input);
        dumpPort = freeUDPPort();
        // The process id and the test's name keep test processes and tests from reading each
        // other's printout.
        dumpFile = ::testing::TempDir() + "/oscdump-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        dumper = fork();
        if (dumper == 0) {
            FILE* f = std::freopen(dumpFile.c_str(), "w", stdout);
            (void)f;
            // -L makes oscdump flush after each line. With standard output going to a file, the
            // text would otherwise wait in a buffer and polling wouldn't see it.
            execlp("oscdump", "oscdump", "-L", std::to_string(dumpPort).c_str(), static_cast<char*>(nullptr));
            // Reached only if oscdump couldn't be started. _exit() ends the child without running
            // the exit handlers it inherited from the test program.
            _exit(127);
        }
        ASSERT_GT(dumper, 0);
        output = managers.osc->createNewOutputToAddress("127.0.0.1", dumpPort, "dump");
        ASSERT_TRUE(output);
        // oscdump may still be binding its port.
        auto hello = OSCMessage::createWithAddress("/hello");
        // Sends again on each poll because a datagram sent before oscdump has bound its port is
        // lost. The file may therefore hold more than one "/hello".
        ASSERT_TRUE(waitLong([&] {
            output->sendThisMessage(hello);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return fileText(dumpFile).find("/hello") != std::string::npos;
        }));
    }
    void TearDown() override {
        // The process id stays -1 when SetUp() fails before the fork, and kill() with -1 would
        // signal every process it may reach. waitpid() then collects the child so that no zombie
        // stays.
        if (dumper > 0) {
            kill(dumper, SIGTERM);
            waitpid(dumper, nullptr, 0);
        }
        devices::shutDown();
    }
    void oscsend(const std::string& args) {
        const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string dumped() const { return fileText(dumpFile); }
    long outputPortIndex() const {
        const auto ports = SenderOutputs::shared()->oscOutputs();
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].get() == output.get()) return long(i);
        return -1;
    }

    devices::Managers managers;
    Ref<J5OSCInPort> input;
    Ref<J5OSCOutPort> output;
    uint16_t dumpPort = 0;
    std::string dumpFile;
    pid_t dumper = -1;
};
}  // namespace devtest
