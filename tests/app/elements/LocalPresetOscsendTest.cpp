// A local preset list's six navigation receivers fed by liblo's oscsend through a real OSC
// input on 127.0.0.1: every recall goes out through the list's OSC data sender and the index
// receiver's echo, both read back by oscdump; numbers that are not finite or out of range are
// ignored or clamped with a log line. A preset's own trigger receiver recalls it too.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "app/devices/J5OSCManager.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/OscsendFixture.h"
#include "tests/app/elements/LocalPresetTestSupport.h"

namespace {
using devtest::freeUDPPort;
// Generous: the tools start as processes on a loaded machine.
bool waitFor(const std::function<bool()>& done) { return devtest::waitFor(done, 20000); }

using devtest::fileText;

class LocalPresetOscsendTest : public devtest::OscsendFixture {};

TEST_F(LocalPresetOscsendTest, NavigationFromOscsendRecallsSendsAndEchoes) {
    auto list = LocalPresetUIObject::make();
    auto target = lptest::Target::make();
    list->addPresetTarget(target, "t");
    for (int k = 0; k < 5; ++k) {
        target->value = k;
        list->plusButtonUsed();
    }
    list->loadSnapshot(list->createSnapshot());  // nothing triggered
    auto ds = list->createNewSender();
    ds->useOSC();
    ASSERT_GE(outputPortIndex(), 0);
    ds->switchToOutPortAtIndex(outputPortIndex());
    ds->oscSender()->setSenderType(2);  // integer: (high - low) x position + low
    ds->oscSender()->setLowIntVal(0);
    ds->oscSender()->setHighIntVal(4);
    ds->oscSender()->setMsgAddress("/lp/out");
    const std::pair<Ref<KXNodeReceiver>, const char*> receivers[] = {
        {list->moveUpReceiver(), "/lp/up"},     {list->moveDownReceiver(), "/lp/down"},
        {list->randomReceiver(), "/lp/random"}, {list->floatPosReceiver(), "/lp/pos"},
        {list->indexReceiver(), "/lp/index"},   {list->itemNameReceiver(), "/lp/name"},
    };
    for (const auto& [r, path] : receivers) {
        r->setSrcString(std::string("/OSC") + path);
        r->setEnabled(true);
    }
    list->indexReceiver()->setEchoOutPortName("dump");
    list->indexReceiver()->setEchoEnabled(true);
    auto current = [&] { return list->presetArray()->lockIndexOfIdenticalPtr(list->lastTriggeredPreset().get()); };

    struct Step {
        const char* send;
        long expected;  // -1: nothing happens
        const char* logged;
    };
    const Step steps[] = {
        {"/lp/down f 1", 1, nullptr},
        {"/lp/down f 1", 2, nullptr},
        {"/lp/up f 1", 1, nullptr},
        {"/lp/up f 1", 0, nullptr},
        {"/lp/up f 1", 4, nullptr},  // wraps
        {"/lp/index f 2", 2, nullptr},
        {"/lp/name s 4", 3, nullptr},
        {"/lp/pos f 0.1", 0, nullptr},
        {"/lp/pos f 1e12", 4, "out of range"},    // clamped to the last preset
        {"/lp/index f 1e12", 4, "out of range"},  // clamped past the end: nothing
        {"/lp/index f nan", -1, nullptr},         // no control value: dropped on the way
        {"/lp/pos f inf", -1, nullptr},
        {"/lp/index f 1", 1, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.send);
        logging::Capture log;
        const int loads = target->loads;
        oscsend(s.send);
        // A press is followed by its release.
        if (std::string(s.send).ends_with(" f 1") && std::string(s.send).find("index") == std::string::npos)
            oscsend(std::string(s.send, std::strlen(s.send) - 1) + "0");
        if (s.expected < 0) continue;  // the next step shows it changed nothing
        if (s.logged) {
            EXPECT_TRUE(waitFor([&] { return log.contains(s.logged) && current() == s.expected; })) << current();
            continue;
        }
        EXPECT_TRUE(waitFor([&] { return current() == s.expected && target->loads > loads; })) << current();
        EXPECT_EQ(target->value, s.expected);
        EXPECT_TRUE(waitFor([&] {
            return fileText(dumpFile).find("/lp/out i " + std::to_string(s.expected)) != std::string::npos;
        })) << fileText(dumpFile);
    }
    EXPECT_EQ(target->loads, 10) << "only the steps that name a new preset recalled one";
    // The index receiver echoed every place back to its source's address.
    const std::string dumped = fileText(dumpFile);
    for (int place : {0, 1, 2, 3, 4})
        EXPECT_NE(dumped.find("/lp/index f " + std::to_string(place)), std::string::npos) << place << "\n" << dumped;

    const int before = target->loads;
    oscsend("/lp/random f 1");
    EXPECT_TRUE(waitFor([&] { return target->loads > before; }));

    // A preset's own trigger receiver recalls it on the main thread.
    Ref<BoolNodeReceiver> trigger = list->presetAtIndex(3)->nodeReceiver();
    trigger->setSrcString("/OSC/lp/p3");
    trigger->setEnabled(true);
    list->presetTriggered(list->presetAtIndex(0));
    oscsend("/lp/p3 f 1");
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return current() == 3; }, 20)) << current();
    EXPECT_EQ(target->value, 3);
    list->prepareToBeDeleted();
}
}  // namespace
