// A local preset list's six navigation receivers fed by liblo's oscsend through a real OSC
// input on 127.0.0.1: every recall goes out through the list's OSC data sender and the index
// receiver's echo, both read back by oscdump; numbers that are not finite or out of range are
// ignored or clamped with a log line. A preset's own trigger receiver recalls it too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "app/devices/J5OSCManager.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/OscLoopTest.h"
#include "tests/app/elements/LocalPresetTestSupport.h"
#include "tests/support/UniquePath.h"

namespace {
using devtest::freeUDPPort;
// Generous: the tools start as processes on a loaded machine.
bool waitFor(const std::function<bool()>& done) { return devtest::waitFor(done, 20000); }

class LocalPresetOscsendTest : public devtest::OscLoopTest {};

TEST_F(LocalPresetOscsendTest, NavigationFromOscsendRecallsSendsAndEchoes) {
    // Addresses of their own: run again, the nodes would hand the first run's last values to the
    // receivers as they bind (recalls too many).
    const std::string lp = testenv::uniquePath("/lp");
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
        {list->moveUpReceiver(), "/up"},    {list->moveDownReceiver(), "/down"}, {list->randomReceiver(), "/random"},
        {list->floatPosReceiver(), "/pos"}, {list->indexReceiver(), "/index"},   {list->itemNameReceiver(), "/name"},
    };
    for (const auto& [r, path] : receivers) {
        r->setSrcString("/OSC" + lp + path);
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
        {"/down f 1", 1, nullptr},
        {"/down f 1", 2, nullptr},
        {"/up f 1", 1, nullptr},
        {"/up f 1", 0, nullptr},
        {"/up f 1", 4, nullptr},  // wraps
        {"/index f 2", 2, nullptr},
        {"/name s 4", 3, nullptr},
        {"/pos f 0.1", 0, nullptr},
        {"/pos f 1e12", 4, "out of range"},    // clamped to the last preset
        {"/index f 1e12", 4, "out of range"},  // clamped past the end: nothing
        {"/index f nan", -1, nullptr},         // no control value: dropped on the way
        {"/pos f inf", -1, nullptr},
        {"/index f 1", 1, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.send);
        logging::Capture log;
        const int loads = target->loads;
        const std::string send = lp + s.send;
        oscsend(send);
        // A press is followed by its release.
        if (send.ends_with(" f 1") && send.find("index") == std::string::npos)
            oscsend(send.substr(0, send.size() - 1) + "0");
        if (s.expected < 0) continue;  // the next step shows it changed nothing
        if (s.logged) {
            EXPECT_TRUE(waitFor([&] { return log.contains(s.logged) && current() == s.expected; })) << current();
            continue;
        }
        EXPECT_TRUE(waitFor([&] { return current() == s.expected && target->loads > loads; })) << current();
        EXPECT_EQ(target->value, s.expected);
        EXPECT_TRUE(waitFor([&] {
            return dumped().find("/lp/out i " + std::to_string(s.expected)) != std::string::npos;
        })) << dumped();
    }
    EXPECT_EQ(target->loads, 10) << "only the steps that name a new preset recalled one";
    // The index receiver echoed every place back to its source's address.
    const std::string printed = dumped();
    for (int place : {0, 1, 2, 3, 4})
        EXPECT_NE(printed.find(lp + "/index f " + std::to_string(place)), std::string::npos) << place << "\n"
                                                                                             << printed;

    const int before = target->loads;
    oscsend(lp + "/random f 1");
    EXPECT_TRUE(waitFor([&] { return target->loads > before; }));

    // A preset's own trigger receiver recalls it on the main thread.
    Ref<BoolNodeReceiver> trigger = list->presetAtIndex(3)->nodeReceiver();
    trigger->setSrcString("/OSC" + lp + "/p3");
    trigger->setEnabled(true);
    list->presetTriggered(list->presetAtIndex(0));
    oscsend(lp + "/p3 f 1");
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return current() == 3; }, 20)) << current();
    EXPECT_EQ(target->value, 3);
    list->prepareToBeDeleted();
}
}  // namespace
