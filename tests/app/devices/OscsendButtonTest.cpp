// Buttons over real OSC on 127.0.0.1: liblo's oscsend drives toggle and momentary buttons
// through their receivers, values that are no usable number change nothing, and a button's OSC
// data sender is read back by oscdump.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DevicesTestSupport.h"
#include "app/devices/J5OSCManager.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "tests/support/UniquePath.h"

namespace {
class OscsendButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = devtest::freeUDPPort();
        osc = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input; ++i) input = osc->createNewInputForPort(devtest::freeUDPPort(), "btn");
        ASSERT_TRUE(input);
    }
    void TearDown() override {
        SenderOutputs::setShared(nullptr);
        if (osc) osc->prepareToBeDeleted();
    }
    Ref<ButtonUIObject> button(int64_t type, const std::string& path) {
        auto b = ButtonUIObject::make();
        b->setButtonType(type);
        b->setTarget(b);
        b->setAction([this](const Ref<Object>&, const Ref<Object>&) { ++fired; });
        auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(b->createNewReceiver());
        r->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
        r->setSrcString("/OSC" + path);
        r->setEnabled(true);
        return b;
    }
    // The number of messages the input has taken, to wait for each one.
    void send(const std::string& path, const std::string& type, const std::string& value) {
        const auto before = input->receivedMessages();
        ASSERT_EQ(devtest::oscsend(input->port(), path, type, value), 0);
        ASSERT_TRUE(devtest::waitFor([&] { return input->receivedMessages() > before; }, 10000));
    }
    Ref<J5OSCManager> osc;
    Ref<J5OSCInPort> input;
    std::atomic<int> fired{0};
};
}  // namespace

TEST_F(OscsendButtonTest, TogglesAndMomentaryButtonsFollowOscsend) {
    // Addresses of their own: a node that held a value already would hand it over as a receiver
    // binds (one use too many).
    const std::string btn = testenv::uniquePath("/btn");
    auto toggle = button(ButtonUIObject::kToggle, btn + "/toggle");
    auto momentary = button(ButtonUIObject::kMomentary, btn + "/momentary");
    struct Case {
        const char* path;
        const char* type;
        const char* value;
        bool toggleOn;
        int fired;
    } cases[] = {
        {"/toggle", "f", "1", true, 1},
        {"/toggle", "f", "0", false, 2},
        {"/toggle", "i", "1", true, 3},
        {"/momentary", "f", "1", true, 4},
        {"/momentary", "f", "0", true, 4},
        {"/momentary", "f", "1", true, 5},
        // Values that are no usable number change nothing.
        {"/toggle", "f", "nan", true, 5},
        {"/toggle", "f", "inf", true, 5},
        {"/toggle", "d", "1e300", true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.value);
        send(btn + c.path, c.type, c.value);
        EXPECT_EQ(toggle->boolValue(), c.toggleOn);
        EXPECT_EQ(fired, c.fired);
        EXPECT_FALSE(momentary->boolValue()) << "a momentary button keeps no state";
    }
    toggle->prepareToBeDeleted();
    momentary->prepareToBeDeleted();
}

TEST_F(OscsendButtonTest, ABooleanSenderIsReadByOscdump) {
    devtest::OscDump dump(::testing::TempDir() + "/button-oscdump-" + std::to_string(getpid()) + ".txt");
    const uint16_t port = dump.port();
    ASSERT_TRUE(dump.started());
    auto out = osc->createNewOutputToAddress("127.0.0.1", port, "dump");
    ASSERT_TRUE(out);
    SenderOutputs::setShared(std::make_shared<devtest::OneOSCOutput>(out));
    auto toggle = ButtonUIObject::make();
    toggle->setButtonType(ButtonUIObject::kToggle);
    auto ds = toggle->createNewSender();
    ds->useOSC();
    ds->switchToOutPortAtIndex(0);
    ds->oscSender()->setSenderType(1);
    ds->oscSender()->setMsgAddress("/button/state");
    // oscdump may still be binding its port: send until it has printed a message.
    bool on = false;
    const bool seen = devtest::waitFor(
        [&] {
            on = !on;
            toggle->setBoolValue(on);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string text = dump.contents();
            return text.find("/button/state T") != std::string::npos &&
                   text.find("/button/state F") != std::string::npos;
        },
        20000);  // oscdump starts slowly on a loaded machine
    dump.stop();
    EXPECT_TRUE(seen) << dump.contents();
    toggle->prepareToBeDeleted();
}
