/*
 * Checks what a slider hands to its MIDI, OSC and DMX senders and to the echo of its receivers. A
 * set changes the value, each enabled sender converts it by its type and settings, and fake
 * outputs keep the result for comparison. Only a change of value is sent, so the cases first move
 * the slider away from the value they test.
 */
#include "tests/app/control/ControlTestSupport.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;
using SliderOutputTest = SliderFixture;

TEST_F(SliderOutputTest, NewSenderIsSetUpForTheSlider) {
    auto s = slider();
    auto ds = s->createNewSender();
    // The types used in these tests, 1, 2 and 4, are single bits, and a mask of 7 admits all
    // three. The DMX mask of 1 admits only type 1.
    EXPECT_EQ(ds->oscSenderTypesMask(), 7);
    EXPECT_EQ(ds->oscSenderType(), 4);
    EXPECT_EQ(ds->midiSenderTypesMask(), 7);
    EXPECT_EQ(ds->midiSenderType(), 4);
    EXPECT_EQ(ds->dmxSenderTypesMask(), 1);
    EXPECT_EQ(ds->dmxSenderType(), 1);
}

TEST_F(SliderOutputTest, MIDIMessagesByType) {
    struct Case {
        const char* what;
        int type;
        std::function<void(MIDISender&)> setup;
        double value;
        KXMIDIMessage expected;
    } cases[] = {
        {"controller 0.5",
         4,
         [](MIDISender& m) {
             m.setChannel(2);
             m.setCtrl(7);
         },
         0.5,
         {176, 2, 7, 63}},
        {"controller 1.0", 4, nullptr, 1.0, {176, 0, 0, 127}},
        {"controller 0.999", 4, nullptr, 0.999, {176, 0, 0, 126}},
        {"note range middle",
         2,
         [](MIDISender& m) {
             m.setNoteRangeLow(36);
             m.setNoteRangeHigh(48);
             m.setStaticVelFlag(false);
         },
         0.5,
         {144, 0, 42, 63}},
        {"note range top",
         2,
         [](MIDISender& m) {
             m.setNoteRangeLow(36);
             m.setNoteRangeHigh(48);
         },
         1.0,
         {144, 0, 48, 127}},
        {"single note on",
         1,
         [](MIDISender& m) {
             m.setSingleNote(60);
             m.setSingleNoteThresh(64);
             m.setStaticVelFlag(false);
         },
         0.51,
         {144, 0, 60, 64}},
        {"single note off",
         1,
         [](MIDISender& m) {
             m.setSingleNote(60);
             m.setSingleNoteThresh(64);
             m.setNoteOffVel(0);
         },
         0.2,
         {128, 0, 60, 0}},
        {"note-on never velocity 0",
         1,
         [](MIDISender& m) {
             m.setSingleNoteThresh(0);
             m.setStaticVelFlag(false);
         },
         0.005,
         {144, 0, 0, 1}},
        // Settings out of MIDI's range are clamped rather than wrapped into status bytes.
        {"static velocity 200",
         1,
         [](MIDISender& m) {
             m.setSingleNoteThresh(0);
             m.setStaticVel(200);
         },
         0.7,
         {144, 0, 0, 127}},
        {"channel 20, controller 300",
         4,
         [](MIDISender& m) {
             m.setChannel(20);
             m.setCtrl(300);
         },
         0.5,
         {176, 15, 127, 63}},
        {"note range past 127",
         2,
         [](MIDISender& m) {
             m.setNoteRangeLow(100);
             m.setNoteRangeHigh(400);
         },
         1.0,
         {144, 0, 127, 127}},
    };
    for (const auto& c : cases) {
        auto s = slider();
        // A new slider already stands at 0.5, so without this the 0.5 cases would change nothing
        // and send nothing.
        s->setDoubleValue(0, false);
        auto ds = midiSender(s, c.type);
        if (c.setup) c.setup(*ds->midiSender());
        // Drops whatever was sent while the sender was set up, so that front() belongs to the set
        // below.
        outputs->midi[0]->clear();
        s->setDoubleValue(c.value);
        auto sent = midiSent();
        ASSERT_FALSE(sent.empty()) << c.what;
        EXPECT_EQ(sent.front(), c.expected)
            << c.what << ": " << int(sent.front().status) << " " << int(sent.front().channel) << " "
            << int(sent.front().data1) << " " << int(sent.front().data2);
    }
}

TEST_F(SliderOutputTest, OSCAndDMXConversions) {
    auto s = slider();
    auto boolean = oscSender(s, 1);
    boolean->oscSender()->setBoolThreshVal(0.5);
    s->setDoubleValue(0.51);
    // The threshold itself counts as false; only a value above it is true.
    s->setDoubleValue(0.5);
    auto sent = outputs->osc[0]->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0]->valueAtIndex(0)->boolValue());
    EXPECT_FALSE(sent[1]->valueAtIndex(0)->boolValue());

    // Switched off so that only the integer sender adds to the list counted below.
    boolean->setEnabled(false);
    auto integer = oscSender(s, 2);
    integer->oscSender()->setLowIntVal(10);
    integer->oscSender()->setHighIntVal(20);
    integer->oscSender()->setIntInvertFlag(true);
    outputs->osc[0]->clear();
    s->setDoubleValue(0.25);
    sent = outputs->osc[0]->sent();
    ASSERT_EQ(sent.size(), 1u);
    // Inverted, 0.25 of the way from 10 to 20 is 20 - 2.5 = 17.5, cut to 17.
    EXPECT_EQ(sent[0]->valueAtIndex(0)->intValue(), 17);

    auto t = slider();
    t->setMaxRange(255);
    auto dmx = dmxSender(t);
    dmx->dmxSender()->setIntNormalizeAndScaleFlag(false);
    // Without scaling, DMX takes the ranged value: 0.5 * 255 = 127.5, cut to 127. The step to
    // 0.501 is needed because the slider already stands at 0.5.
    t->setDoubleValue(0.5, false);
    t->setDoubleValue(0.501);
    t->setDoubleValue(0.5);
    EXPECT_EQ(outputs->dmx[0]->channelValue(1), 127);
    dmx->dmxSender()->setIntNormalizeAndScaleFlag(true);
    dmx->dmxSender()->setBitDepth(1);
    dmx->dmxSender()->setHighIntVal(65535);
    t->setDoubleValue(0.25);
    t->setDoubleValue(0.5);
    // At this depth the level fills two channels, high byte first: 0.5 * 65535 is cut to 32767,
    // sent as 127 and 255.
    EXPECT_EQ(outputs->dmx[0]->channelValue(1) * 256 + outputs->dmx[0]->channelValue(2), 32767);
    // A scale past the bit depth is held at its top rather than wrapping.
    dmx->dmxSender()->setBitDepth(0);
    dmx->dmxSender()->setHighIntVal(1000);
    t->setDoubleValue(1);
    EXPECT_EQ(outputs->dmx[0]->channelValue(1), 255);
}

TEST_F(SliderOutputTest, OnlyChangesReachSendersAndEchoFollowsTheTarget) {
    auto s = slider();
    auto ds = midiSender(s, 4);
    s->setDoubleValue(0.2, false);
    EXPECT_EQ(midiSent().size(), 1u);  // restored without output, still sent
    EXPECT_EQ(actions.count, 0);
    s->setDoubleValue(0.2);
    EXPECT_EQ(midiSent().size(), 1u);
    ds->setEnabled(false);
    s->setDoubleValue(0.9);
    EXPECT_EQ(midiSent().size(), 1u);

    auto echoes = std::make_shared<controltest::FakeEchoOutputs>();
    EchoOutputs::setShared(echoes);
    auto valueR = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->createNewReceiver());
    auto maxR = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->createNewReceiver());
    for (const auto& r : {valueR, maxR}) {
        r->setSrcString(uniquePath("/OSC/echo"));
        r->setEchoOutPortName("Port A");
        r->setEchoEnabled(true);
        r->setEnabled(true);
    }
    // This receiver now follows the envelope's max instead of the value.
    maxR->setDelegateTarget(2);
    echoes->osc->sent.clear();
    s->setDoubleValue(0.4);
    ASSERT_EQ(echoes->osc->sent.size(), 1u);
    EXPECT_EQ("/OSC" + echoes->osc->sent[0]->address(), valueR->srcString());
    // The value 0.4 lies below the new max and does not move, so only the max receiver echoes.
    s->setMaxEnv(0.8);
    ASSERT_EQ(echoes->osc->sent.size(), 2u);
    EXPECT_EQ("/OSC" + echoes->osc->sent[1]->address(), maxR->srcString());
    // The echo outputs are shared by the whole process, so the fake is taken out again for later
    // tests.
    EchoOutputs::setShared(nullptr);
}

}  // namespace
