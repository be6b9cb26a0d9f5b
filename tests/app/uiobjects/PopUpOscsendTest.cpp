// A pop-up's navigation receivers fed by liblo's oscsend through a real OSC input on
// 127.0.0.1: every choice goes out through the pop-up's OSC data sender and the index
// receiver's echo, both read back by oscdump.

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
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/net/NetAddress.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/devices/OscsendFixture.h"

namespace {
using devtest::freeUDPPort;
// Generous: the tools start as processes on a loaded machine.
bool waitFor(const std::function<bool()>& done) { return devtest::waitFor(done, 20000); }

using devtest::fileText;

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class PopUpOscsendTest : public devtest::OscsendFixture {};

TEST_F(PopUpOscsendTest, NavigationFromOscsendGoesOutAndEchoesBack) {
    auto p = PopUpButtonUIObject::make();
    p->addItemsWithTitles({"item 0", "item 1", "item 2", "item 3", "item 4"});
    auto ds = p->createNewSender();
    ds->useOSC();
    ASSERT_GE(outputPortIndex(), 0);
    ds->switchToOutPortAtIndex(outputPortIndex());
    ds->oscSender()->setSenderType(2);  // integer: the position
    ds->oscSender()->setMsgAddress("/popup/out");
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
        const size_t before = occurrences(fileText(dumpFile), "/popup/out i " + std::to_string(s.expected));
        oscsend(s.send);
        // A press is followed by its release.
        if (std::string(s.send).ends_with(" f 1")) oscsend(std::string(s.send, std::strlen(s.send) - 1) + "0");
        EXPECT_TRUE(waitFor([&] { return p->selectedItemIndex() == s.expected; })) << p->selectedItemIndex();
        EXPECT_TRUE(waitFor([&] {
            return occurrences(fileText(dumpFile), "/popup/out i " + std::to_string(s.expected)) > before;
        })) << fileText(dumpFile);
        if (s.logged) {
            EXPECT_TRUE(log.contains(s.logged));
        }
    }
    // The index receiver echoed every position back to its source's address.
    const std::string dumped = fileText(dumpFile);
    for (int position : {0, 1, 2, 3, 4})
        EXPECT_NE(dumped.find("/popup/index f " + std::to_string(position)), std::string::npos) << position << "\n"
                                                                                                << dumped;

    // Random: some position, from nothing chosen.
    p->selectItemAtIndex(-1);
    oscsend("/popup/random f 1");
    EXPECT_TRUE(waitFor([&] { return p->selectedItemIndex() >= 0; }));
    EXPECT_LE(p->selectedItemIndex(), 4);
    p->prepareToBeDeleted();
}
}  // namespace
