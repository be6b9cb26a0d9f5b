// What a button's data senders send: MIDI, OSC and DMX messages for momentary presses and
// toggle states, and the echo velocities kept within MIDI's range.

#include <thread>

#include "platform/foundation/Log.h"
#include "tests/app/uiobjects/ButtonTestSupport.h"

namespace {
using namespace uitest;
using ButtonOutputTest = ButtonFixture;

TEST_F(ButtonOutputTest, MIDIMessagesByTypeAndState) {
    // Each expected message starts with the MIDI status, 176 for a control change and 144 for a
    // note on, and ends with the two data bytes: {176, 0, 7, 127} is controller 7 at full value.
    struct Case {
        const char* what;
        int64_t buttonType;
        int32_t senderType;
        // May be empty, which leaves the sender as it was made; the controller case without a
        // setup therefore expects controller number 0.
        std::function<void(MIDISender&)> setup;
        bool value;
        KXMIDIMessage expected;
    } cases[] = {
        {"momentary controller",
         ButtonUIObject::kMomentary,
         4,
         [](MIDISender& m) { m.setCtrl(7); },
         true,
         {176, 0, 7, 127}},
        {"toggle controller off", ButtonUIObject::kToggle, 4, nullptr, false, {176, 0, 0, 0}},
        {"momentary single note",
         ButtonUIObject::kMomentary,
         1,
         [](MIDISender& m) {
             m.setSingleNote(60);
             m.setStaticVelFlag(false);
         },
         true,
         {144, 0, 60, 127}},
        {"toggle single note off with its velocity",
         ButtonUIObject::kToggle,
         1,
         [](MIDISender& m) {
             // The off state of a single note still goes out with status 144, and its velocity is
             // the one set here: note 60 with 20.
             m.setSingleNote(60);
             m.setNoteOffVel(20);
         },
         false,
         {144, 0, 60, 20}},
        {"toggle note range on",
         ButtonUIObject::kToggle,
         2,
         [](MIDISender& m) {
             // A range sends one note, not a run of them: its high end, 48, for on and its low
             // end, 36, for off.
             m.setNoteRangeLow(36);
             m.setNoteRangeHigh(48);
             m.setStaticVelFlag(false);
         },
         true,
         {144, 0, 48, 127}},
        {"toggle note range off, static velocity",
         ButtonUIObject::kToggle,
         2,
         [](MIDISender& m) {
             m.setNoteRangeLow(36);
             m.setNoteRangeHigh(48);
             // With the static velocity flag set, the off message carries the static velocity, 90,
             // too.
             m.setStaticVelFlag(true);
             m.setStaticVel(90);
         },
         false,
         {144, 0, 36, 90}},
    };
    for (const auto& c : cases) {
        auto b = button(c.buttonType);
        // The opposite state is set before the sender exists, because senders get a toggle's state
        // even without output. The call under test is then a real change of state for a toggle.
        b->setBoolValueAndOutput(!c.value, false);
        auto ds = sender(b, kDataSenderTypeMIDI, c.senderType);
        if (c.setup) c.setup(*ds->midiSender());
        // Cleared after the setup, so that the first message in the list comes from the value set
        // next.
        outputs->midi[0]->clear();
        b->setBoolValueAndOutput(c.value, true);
        auto sent = outputs->midi[0]->sent();
        ASSERT_FALSE(sent.empty()) << c.what;
        EXPECT_EQ(sent.front(), c.expected) << c.what << ": " << int(sent.front().status) << " "
                                            << int(sent.front().data1) << " " << int(sent.front().data2);
    }
}

TEST_F(ButtonOutputTest, MomentaryPressesAlwaysGoOutTogglesSendTheirState) {
    auto m = button(ButtonUIObject::kMomentary);
    sender(m, kDataSenderTypeMIDI, 4);
    m->setBoolValueAndOutput(true, true);
    m->setBoolValueAndOutput(true, true);
    m->setBoolValueAndOutput(false, true);
    EXPECT_EQ(outputs->midi[0]->sent().size(), 2u) << "every press is forced past the repeat filter";
    EXPECT_EQ(fired, 2);

    auto t = button(ButtonUIObject::kToggle);
    sender(t, kDataSenderTypeMIDI, 4);
    // Both buttons send to the same output, which still holds the two messages of the momentary
    // one.
    outputs->midi[0]->clear();
    t->setBoolValueAndOutput(true, false);
    EXPECT_EQ(outputs->midi[0]->sent().size(), 1u) << "senders get the state even without output";
    t->setBoolValueAndOutput(true, true);
    EXPECT_EQ(outputs->midi[0]->sent().size(), 1u) << "a repeat is dropped by the controller sender";
    // Two momentary presses and the toggle's repeat with output: the action runs even where the
    // controller sender drops the message as a repeat. The call without output adds nothing.
    EXPECT_EQ(fired, 3);
}

TEST_F(ButtonOutputTest, OSCAndDMXValues) {
    struct Case {
        const char* what;
        int64_t buttonType;
        int32_t senderType;
        std::function<void(OSCSender&)> setup;
        bool value;
        // Picks the accessor used to read the sent value back. The result is widened to double so
        // that one expected column serves bools, ints and floats.
        OSCValueType type;
        double expected;
    } cases[] = {
        {"bool", ButtonUIObject::kToggle, 1, nullptr, true, OSCValueType::Bool, 1},
        {"bool inverted", ButtonUIObject::kToggle, 1, [](OSCSender& o) { o.setBoolInvertFlag(true); }, true,
         OSCValueType::Bool, 0},
        {"int high", ButtonUIObject::kToggle, 2,
         [](OSCSender& o) {
             // For an int sender the state picks one of two numbers: on sends the high value, 9
             // here, and off sends the low one, 3.
             o.setLowIntVal(3);
             o.setHighIntVal(9);
         },
         true, OSCValueType::Int, 9},
        {"int low", ButtonUIObject::kToggle, 2, [](OSCSender& o) { o.setLowIntVal(3); }, false, OSCValueType::Int, 3},
        {"float", ButtonUIObject::kToggle, 4, nullptr, true, OSCValueType::Float, 1},
        {"momentary float", ButtonUIObject::kMomentary, 4, nullptr, true, OSCValueType::Float, 1},
    };
    for (const auto& c : cases) {
        auto b = button(c.buttonType);
        b->setBoolValueAndOutput(!c.value, false);
        auto ds = sender(b, kDataSenderTypeOSC, c.senderType);
        if (c.setup) c.setup(*ds->oscSender());
        outputs->osc[0]->clear();
        b->setBoolValueAndOutput(c.value, true);
        auto sent = outputs->osc[0]->sent();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        auto v = sent[0]->valueAtIndex(0);
        ASSERT_TRUE(v) << c.what;
        EXPECT_EQ(v->type(), c.type) << c.what;
        const double got = c.type == OSCValueType::Bool  ? double(v->boolValue())
                           : c.type == OSCValueType::Int ? double(v->intValue())
                                                         : double(v->floatValue());
        EXPECT_EQ(got, c.expected) << c.what;
    }

    auto m = button(ButtonUIObject::kMomentary);
    sender(m, kDataSenderTypeOSC, 32);
    outputs->osc[0]->clear();
    // The second call repeats the first, yet each gives a message of its own.
    m->setBoolValue(true);
    m->setBoolValue(true);
    EXPECT_EQ(outputs->osc[0]->sent().size(), 2u) << "momentary messages";

    auto t = button(ButtonUIObject::kToggle);
    auto dmx = sender(t, kDataSenderTypeDMX, 1);
    dmx->dmxSender()->setIntNormalizeAndScaleFlag(false);
    t->setBoolValue(true);
    EXPECT_EQ(outputs->dmx[0]->channelValue(1), 1);
    dmx->dmxSender()->setIntNormalizeAndScaleFlag(true);
    dmx->dmxSender()->setHighIntVal(200);
    // The toggle is already on, but setting the same state again still reaches the DMX sender,
    // which then applies its new settings: on is 1 unscaled, 200 when scaled to the high value,
    // and 0 once inverted.
    t->setBoolValue(true);
    EXPECT_EQ(outputs->dmx[0]->channelValue(1), 200);
    dmx->dmxSender()->setIntInvertFlag(true);
    t->setBoolValue(true);
    EXPECT_EQ(outputs->dmx[0]->channelValue(1), 0);
}

TEST_F(ButtonOutputTest, EchoVelocitiesStayWithinMIDIRange) {
    struct Case {
        // Finite numbers are cut to 0..127 and lose their fraction, so 300 gives 127 and 64.9
        // gives 64. Infinity is not cut to the nearest end: as an off velocity it gives 0, where
        // 127 would be the nearest.
        Value on, off;
        int32_t expectOn, expectOff;
        // Whether loading the snapshot leaves a log line. Dropping a fraction, as with 64.9, is
        // not logged; the other cases are.
        bool logged;
    } cases[] = {
        {Value(300), Value(-1), 127, 0, true},
        {Value(64.9), Value(12), 64, 12, false},
        {Value(std::nan("")), Value(INFINITY), 127, 0, true},
        {Value(1e300), Value(-1e300), 127, 0, true},
    };
    for (const auto& c : cases) {
        logging::Capture log;
        auto b = button(ButtonUIObject::kToggle);
        b->loadSnapshot(Value::dictionary({{"echNOn", c.on}, {"echNOff", c.off}}));
        EXPECT_EQ(b->echoNoteOnVel(), c.expectOn) << c.on.toString();
        EXPECT_EQ(b->echoNoteOffVel(), c.expectOff) << c.off.toString();
        EXPECT_EQ(log.contains("echo velocity"), c.logged) << c.on.toString();

        // The address of c minus the start of the array is the case's index, which gives each case
        // its own defaults file. This needs c to be a reference into the array, not a copy.
        auto dir = ::testing::TempDir() + "/button-defaults-" + std::to_string(&c - cases) + ".plist";
        auto defaults = UserDefaults::openAt(dir);
        defaults->setObject("buttonEchoMIDINoteOn", c.on);
        defaults->setObject("buttonEchoMIDINoteOff", c.off);
        // The settings land in two globals that outlive the case, so the next case's button starts
        // from them. Its snapshot holds both keys and overrides them.
        ButtonUIObject::loadClassSettings(*defaults);
        EXPECT_EQ(gButtonEchoMIDINoteOn.load(), c.expectOn);
        EXPECT_EQ(gButtonEchoMIDINoteOff.load(), c.expectOff);
        EXPECT_EQ(button(ButtonUIObject::kToggle)->echoNoteOnVel(), c.expectOn) << "new buttons take the default";
    }
    auto b = button(ButtonUIObject::kToggle);
    // The setters keep the same limits as the snapshot and the defaults.
    b->setEchoNoteOnVel(300);
    b->setEchoNoteOffVel(-1);
    EXPECT_EQ(b->echoNoteOnVel(), 127);
    EXPECT_EQ(b->echoNoteOffVel(), 0);
}

TEST_F(ButtonOutputTest, TogglesFromSeveralThreadsNeverGetLost) {
    auto t = button(ButtonUIObject::kToggle);
    sender(t, kDataSenderTypeOSC, 1);  // the toggles meet in the sender as they do in use
    auto view = FakeView::make();
    t->addView(view);
    const int before = view->renders.load();
    // Two toggles reading the same state leave the count of flips odd; an even number of lost
    // flips hides them, so a few rounds make a lost one show.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        // Both threads spin until the other has arrived, so that their toggles overlap and one
        // thread does not finish before the other starts. The counter is made anew each round;
        // left at 2 it would let them through at once.
        std::atomic<int> ready{0};
        auto flip = [&] {
            ++ready;
            while (ready.load() < 2) {}
            for (int i = 0; i < 10000; ++i) t->toggle();
        };
        std::thread a(flip), b(flip);
        a.join();
        b.join();
        EXPECT_FALSE(t->boolValue()) << "20 000 toggles come back to off, round " << round;
    }
    // A lost flip sets the state that is already there, and that redraws nothing. So this count
    // falls short of 100 000 even when an even number of flips was lost and the final state looks
    // right.
    EXPECT_EQ(view->renders.load() - before, kRounds * 20000) << "every toggle changed the state";
    // A repeat with output fires as well, so this count shows that no toggle went without its
    // action, while the renders show that none was lost.
    EXPECT_EQ(fired, kRounds * 20000);
}

}  // namespace
