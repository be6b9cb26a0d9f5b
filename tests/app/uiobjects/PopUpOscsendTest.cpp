// A pop-up's navigation receivers fed by liblo's oscsend through a real OSC input on
// 127.0.0.1: every choice goes out through the pop-up's OSC data sender and the index
// receiver's echo, both read back by oscdump. Numbers that are not finite or far out of range
// are ignored or clamped, and nothing else goes out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/control/senders/SenderOutputs.h"
#include "app/devices/Devices.h"
#include "app/devices/J5OSCManager.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/net/NetAddress.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/devices/OscLoopTest.h"

namespace {
using devtest::freeUDPPort;
// Generous: the tools start as processes on a loaded machine.
bool waitFor(const std::function<bool()>& done) { return devtest::waitFor(done, 20000); }

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class PopUpOscsendTest : public devtest::OscLoopTest {
protected:
    // A pop-up of five items whose choices go out as their position to the dump at `address`.
    Ref<PopUpButtonUIObject> popUpSendingTo(const std::string& address) {
        auto p = PopUpButtonUIObject::make();
        p->addItemsWithTitles({"item 0", "item 1", "item 2", "item 3", "item 4"});
        auto ds = p->createNewSender();
        ds->useOSC();
        EXPECT_GE(outputPortIndex(), 0);
        ds->switchToOutPortAtIndex(outputPortIndex());
        ds->oscSender()->setSenderType(2);  // integer: the position
        ds->oscSender()->setMsgAddress(address);
        return p;
    }
};

TEST_F(PopUpOscsendTest, NavigationFromOscsendGoesOutAndEchoesBack) {
    Ref<PopUpButtonUIObject> p = popUpSendingTo("/popup/out");
    const std::pair<Ref<KXNodeReceiver>, const char*> receivers[] = {
        {p->moveUpReceiver(), "/popup/up"},     {p->moveDownReceiver(), "/popup/down"},
        {p->randomReceiver(), "/popup/random"}, {p->floatPosReceiver(), "/popup/pos"},
        {p->indexReceiver(), "/popup/index"},   {p->itemNameReceiver(), "/popup/name"},
    };
    for (const auto& [r, path] : receivers) {
        r->setSrcString(std::string("/OSC") + path);
        r->setEnabled(true);
    }
    p->indexReceiver()->setEchoOutPortName("dump");
    p->indexReceiver()->setEchoEnabled(true);

    struct Step {
        const char* send;
        int expected;
        const char* logged;
    };
    const Step steps[] = {
        {"/popup/down f 1", 0, nullptr},
        {"/popup/down f 1", 1, nullptr},
        {"/popup/up f 1", 0, nullptr},
        {"/popup/up f 1", 4, nullptr},  // wraps
        {"/popup/index f 2", 2, nullptr},
        {"/popup/name s \"item 3\"", 3, nullptr},
        {"/popup/pos f 0.1", 0, nullptr},
        {"/popup/index f 1e30", 4, "out of range"},  // clamped
        {"/popup/pos f -1e30", 0, "out of range"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.send);
        logging::Capture log;
        const size_t before = occurrences(dumped(), "/popup/out i " + std::to_string(s.expected));
        oscsend(s.send);
        // A press is followed by its release.
        if (std::string(s.send).ends_with(" f 1")) oscsend(std::string(s.send, std::strlen(s.send) - 1) + "0");
        EXPECT_TRUE(waitFor([&] { return p->selectedItemIndex() == s.expected; })) << p->selectedItemIndex();
        EXPECT_TRUE(waitFor([&] {
            return occurrences(dumped(), "/popup/out i " + std::to_string(s.expected)) > before;
        })) << dumped();
        if (s.logged) {
            EXPECT_TRUE(log.contains(s.logged));
        }
    }
    // The index receiver echoed every position back to its source's address.
    const std::string printed = dumped();
    for (int position : {0, 1, 2, 3, 4})
        EXPECT_NE(printed.find("/popup/index f " + std::to_string(position)), std::string::npos) << position << "\n"
                                                                                                 << printed;

    // Random: some position, from nothing chosen.
    p->selectItemAtIndex(-1);
    oscsend("/popup/random f 1");
    EXPECT_TRUE(waitFor([&] { return p->selectedItemIndex() >= 0; }));
    EXPECT_LE(p->selectedItemIndex(), 4);
    p->prepareToBeDeleted();
}

TEST_F(PopUpOscsendTest, NumbersThatAreNotFiniteOrHugeAreIgnoredOrClamped) {
    Ref<PopUpButtonUIObject> p = popUpSendingTo("/bad/out");
    // Chosen before the dump is read: that choice has gone out once it shows there.
    p->selectItemAtIndex(1, false);
    ASSERT_TRUE(waitFor([&] { return occurrences(dumped(), "/bad/out i 1") > 0; })) << dumped();
    std::atomic<int> fired{0};
    p->setTarget(p);
    p->setAction([&fired](const Ref<Object>&, const Ref<Object>&) { ++fired; });
    p->indexReceiver()->setSrcString("/OSC/bad/index");
    p->indexReceiver()->setEnabled(true);

    struct Step {
        const char* send;
        int expected;  // the position afterwards; a change goes out and fires once
    };
    const Step steps[] = {
        {"/bad/index f nan", 1},   {"/bad/index d nan", 1},   {"/bad/index f inf", 1},    {"/bad/index f -inf", 1},
        {"/bad/index d 1e300", 4}, {"/bad/index d 1e300", 4}, {"/bad/index d -1e300", 0}, {"/bad/index f 2", 2},
    };
    Ref<OSCNode> barrier = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/bad/barrier", true);
    int32_t mark = 0;
    bool loggedNotFinite = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.send);
        const int before = p->selectedItemIndex();
        const int firedBefore = fired;
        const size_t out = occurrences(dumped(), "/bad/out");
        logging::Capture log;
        oscsend(s.send);
        // The input delivers in order: the barrier's value arriving shows the step was taken.
        oscsend("/bad/barrier i " + std::to_string(++mark));
        EXPECT_TRUE(waitFor([&] {
            Ref<OSCMessage> m = barrier->lastReceivedMessage();
            return m && m->value() && m->value()->calculateIntValue() == mark;
        }));
        EXPECT_EQ(p->selectedItemIndex(), s.expected);
        const bool finite = std::string(s.send).find("inf") == std::string::npos &&
                            std::string(s.send).find("nan") == std::string::npos;
        // The first number ignored leaves a line; its repeats from the same sender within the
        // second are counted, not logged again.
        if (finite) {
            EXPECT_FALSE(log.contains("is not finite, ignored"));
        } else if (!loggedNotFinite) {
            EXPECT_TRUE(log.contains("is not finite, ignored")) << "a number ignored leaves a line";
        }
        loggedNotFinite = loggedNotFinite || !finite;
        if (s.expected != before) {
            EXPECT_EQ(fired, firedBefore + 1);
            EXPECT_TRUE(waitFor([&] {
                return occurrences(dumped(), "/bad/out i " + std::to_string(s.expected)) > 0 &&
                       occurrences(dumped(), "/bad/out") > out;
            })) << dumped();
            continue;
        }
        EXPECT_EQ(fired, firedBefore);
        EXPECT_EQ(occurrences(dumped(), "/bad/out"), out) << dumped();
    }
    p->prepareToBeDeleted();
}
}  // namespace
