// Buttons fed by liblo's oscsend through a real OSC input on 127.0.0.1 and by notes from the
// MIDI loopback: a toggle follows its receivers, the mouse path and code to one state, a
// momentary fires once per press; every change goes out through the OSC data senders (read
// back by oscdump) and the MIDI ones (read from the loopback), and echoes back to where the
// value came from. Numbers that are not finite or far out of range are ignored or clamped,
// and change nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/devices/OscLoopTest.h"

namespace {
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ButtonOscsendTest : public devtest::OscLoopTest {
protected:
    ButtonOscsendTest() { midiSources = {"Pad"}; }
    void SetUp() override {
        OscLoopTest::SetUp();
        ASSERT_TRUE(midi);
        midi->addDestination({"Synth", "Synth", "Synth"});
        midi->addDestination({"Pad", "Pad", "Pad"});
        ASSERT_TRUE(waitLong([&] { return (synthPort = midiPortNamed("Synth")) >= 0 && midiPortNamed("Pad") >= 0; }));
    }
    void TearDown() override {
        for (const Ref<ButtonUIObject>& b : buttons) b->prepareToBeDeleted();
        OscLoopTest::TearDown();
    }
    long midiPortNamed(const std::string& name) const {
        const auto outs = SenderOutputs::shared()->midiDestinations();
        for (size_t i = 0; i < outs.size(); ++i)
            if (outs[i]->fullName() == name) return long(i);
        return -1;
    }
    Ref<ButtonUIObject> button(int64_t type, std::atomic<int>& fired) {
        auto b = ButtonUIObject::make();
        b->setButtonType(type);
        b->setTarget(b);
        b->setAction([&fired](const Ref<Object>&, const Ref<Object>&) { ++fired; });
        buttons.push_back(b);
        return b;
    }
    // An enabled receiver of b on src; follow: it takes the value (else a rise toggles).
    Ref<BoolNodeReceiver> receiver(const Ref<ButtonUIObject>& b, const std::string& src, bool follow,
                                   const std::string& echoTo) {
        auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(b->createNewReceiver());
        if (!r) return nullptr;
        if (follow) r->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
        r->setSrcString(src);
        r->setEnabled(true);
        r->setEchoOutPortName(echoTo);
        r->setEchoEnabled(true);
        return r;
    }
    void oscSender(const Ref<ButtonUIObject>& b, int32_t type, const std::string& address) {
        auto ds = b->createNewSender();
        ds->useOSC();
        ds->switchToOutPortAtIndex(outputPortIndex());
        ds->oscSender()->setSenderType(type);
        ds->oscSender()->setMsgAddress(address);
    }
    void noteSender(const Ref<ButtonUIObject>& b, int note) {
        auto ds = b->createNewSender();
        ds->useMIDI();
        ds->switchToOutPortAtIndex(synthPort);
        ds->midiSender()->setSenderType(1);  // a single note
        ds->midiSender()->setSingleNote(note);
        ds->midiSender()->setStaticVelFlag(false);
    }

    long synthPort = -1;
    std::vector<Ref<ButtonUIObject>> buttons;
};

using Bytes = std::vector<uint8_t>;

TEST_F(ButtonOscsendTest, TogglesAndMomentariesFromEveryRoadGoOutAndEchoBack) {
    std::atomic<int> toggleFired{0}, momentaryFired{0};
    Ref<ButtonUIObject> toggle = button(ButtonUIObject::kToggle, toggleFired);
    Ref<ButtonUIObject> momentary = button(ButtonUIObject::kMomentary, momentaryFired);
    ASSERT_GE(outputPortIndex(), 0);
    ASSERT_TRUE(receiver(toggle, "/OSC/btn/t", true, "dump"));
    ASSERT_TRUE(receiver(toggle, "/MIDI/ch. 1/note [60]", true, "Pad"));
    ASSERT_TRUE(receiver(momentary, "/OSC/btn/m", false, "dump"));
    oscSender(toggle, 1, "/btn/t/out");  // a boolean
    noteSender(toggle, 64);
    oscSender(momentary, 4, "/btn/m/out");  // a float

    // How a step reaches the buttons.
    enum Road { kOSC, kMIDI, kMouse, kCode };
    struct Step {
        const char* what;
        Road road;
        std::string send;  // the oscsend arguments, or nothing
        bool value;        // MIDI, mouse and code: the value given
        bool toggleOn;
        int toggleFires, momentaryFires;
    };
    const Step steps[] = {
        {"OSC on", kOSC, "/btn/t f 1", true, true, 1, 0},
        {"OSC off", kOSC, "/btn/t f 0", false, false, 2, 0},
        {"MIDI note on", kMIDI, "", true, true, 3, 0},
        {"mouse off", kMouse, "", false, false, 4, 0},
        {"code on", kCode, "", true, true, 5, 0},
        {"MIDI note off", kMIDI, "", false, false, 6, 0},
        {"momentary press", kOSC, "/btn/m f 1", true, false, 6, 1},
        {"momentary release", kOSC, "/btn/m f 0", false, false, 6, 1},
        {"momentary again", kOSC, "/btn/m f 1", true, false, 6, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const bool onToggle = s.send.rfind("/btn/m", 0) != 0;
        const std::string out = onToggle ? std::string("/btn/t/out ") + (s.value ? "T" : "F") : "/btn/m/out f 1";
        const size_t before = occurrences(dumped(), out);
        midi->clearSent();
        switch (s.road) {
            case kOSC: oscsend(s.send); break;
            case kMIDI: midi->inject("Pad", {uint8_t(s.value ? 0x90 : 0x80), 60, uint8_t(s.value ? 100 : 0)}); break;
            case kMouse: toggle->setLastReceivedMouseValue(s.value); break;
            case kCode: toggle->setBoolValue(s.value); break;
        }
        EXPECT_TRUE(waitLong([&] { return toggleFired == s.toggleFires && momentaryFired == s.momentaryFires; }))
            << toggleFired << " " << momentaryFired;
        EXPECT_EQ(toggle->boolValue(), s.toggleOn);
        EXPECT_FALSE(momentary->boolValue()) << "a momentary button keeps no state";
        if (s.road != kOSC || s.value || onToggle) {
            EXPECT_TRUE(waitLong([&] { return occurrences(dumped(), out) == before + 1; })) << dumped();
        }
        if (!onToggle) continue;
        // The note sender, and the echo of the state to the pad the note receiver listens to.
        const uint8_t velocity = s.value ? 127 : 0;
        const Bytes note = s.value ? Bytes{0x90, 64, 127} : Bytes{0x80, 64, 0};
        EXPECT_TRUE(devtest::waitFor([&] { return midi->sentTo("Synth") == note; }))
            << ::testing::PrintToString(midi->sentTo("Synth"));
        EXPECT_TRUE(devtest::waitFor([&] {
            return midi->sentTo("Pad") == Bytes{0x90, 60, velocity};
        })) << ::testing::PrintToString(midi->sentTo("Pad"));
    }
    EXPECT_EQ(occurrences(dumped(), "/btn/m/out"), 2u) << "a release sends nothing";
    // The OSC receivers echoed the states to their sources' addresses.
    const std::string printed = dumped();
    EXPECT_NE(printed.find("/btn/t T"), std::string::npos) << printed;
    EXPECT_NE(printed.find("/btn/t F"), std::string::npos) << printed;
}

TEST_F(ButtonOscsendTest, NumbersThatAreNotFiniteOrHugeAreIgnoredOrClamped) {
    std::atomic<int> toggleFired{0}, momentaryFired{0};
    Ref<ButtonUIObject> toggle = button(ButtonUIObject::kToggle, toggleFired);
    Ref<ButtonUIObject> momentary = button(ButtonUIObject::kMomentary, momentaryFired);
    ASSERT_GE(outputPortIndex(), 0);
    ASSERT_TRUE(receiver(toggle, "/OSC/bad/t", true, "dump"));
    ASSERT_TRUE(receiver(momentary, "/OSC/bad/m", false, "dump"));
    oscSender(toggle, 1, "/bad/t/out");
    oscSender(momentary, 4, "/bad/m/out");
    noteSender(toggle, 64);

    struct Step {
        const char* send;
        bool toggleOn;
        int toggleFires, momentaryFires;
        const char* logged;  // the line a value that is ignored leaves
    };
    const Step steps[] = {
        {"/bad/m f nan", false, 0, 0, nullptr},
        {"/bad/t f nan", false, 0, 0, "not a number"},
        // A repeat from the same sender within the second is counted, not logged again.
        {"/bad/t f inf", true, 1, 0, nullptr},
        {"/bad/t f nan", true, 1, 0, nullptr},
        {"/bad/t d -1e300", false, 2, 0, nullptr},
        {"/bad/t d 1e300", true, 3, 0, nullptr},
        {"/bad/t f -inf", false, 4, 0, nullptr},
        {"/bad/m f inf", false, 4, 1, nullptr},
        {"/bad/m d 1e300", false, 4, 1, nullptr},  // no fall between: no new rise
        {"/bad/m d -1e300", false, 4, 1, nullptr},
        {"/bad/m d 1e300", false, 4, 2, nullptr},
    };
    Ref<OSCNode> barrier = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/bad/barrier", true);
    int32_t mark = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.send);
        logging::Capture log;
        const size_t toggleOut = occurrences(dumped(), "/bad/t/out"),
                     momentaryOut = occurrences(dumped(), "/bad/m/out");
        const int fires = toggleFired + momentaryFired;
        oscsend(s.send);
        // The input delivers in order: the barrier's value arriving shows the step was taken.
        oscsend("/bad/barrier i " + std::to_string(++mark));
        EXPECT_TRUE(waitLong([&] {
            Ref<OSCMessage> m = barrier->lastReceivedMessage();
            return m && m->value() && m->value()->calculateIntValue() == mark;
        }));
        EXPECT_EQ(toggleFired, s.toggleFires);
        EXPECT_EQ(momentaryFired, s.momentaryFires);
        EXPECT_EQ(toggle->boolValue(), s.toggleOn);
        EXPECT_FALSE(momentary->boolValue());
        if (s.logged) {
            EXPECT_TRUE(log.contains(s.logged));
        }
        if (s.toggleFires + s.momentaryFires != fires) {
            // The dump lags: the next step counts from after this one's output.
            EXPECT_TRUE(waitLong([&] {
                return occurrences(dumped(), "/bad/t/out") > toggleOut ||
                       occurrences(dumped(), "/bad/m/out") > momentaryOut;
            })) << dumped();
            continue;
        }
        // Nothing fired: nothing went out either.
        EXPECT_EQ(occurrences(dumped(), "/bad/t/out"), toggleOut) << dumped();
        EXPECT_EQ(occurrences(dumped(), "/bad/m/out"), momentaryOut) << dumped();
    }
}
}  // namespace
