/*
 * Publishes cue values through a CueValueDataSource and checks both places they come out: the cue
 * node, where a listener collects messages, and the data senders, whose fake OSC, MIDI and DMX
 * ports record what was sent. A publication gets the cue being left, the next cue or null, and a
 * timeline time. That time is an argument, while the control clock is replaced by a field that
 * only tick() moves. Taking from the listener or calling oscSent() empties the record, so a check
 * sees just what came since the last one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/control/ground/ControlClock.h"
#include "tests/app/control/cues/CueTestSupport.h"

namespace {

using namespace cuetest;
using namespace sendertest;

class CuePublicationTest : public LoopbackFixture {
protected:
    void SetUp() override {
        LoopbackFixture::SetUp();
        controlclock::setNowForTesting([this] { return clock.load(); });
    }
    void TearDown() override {
        // The installed lambda captures this fixture, so it has to be removed before the fixture
        // goes away.
        controlclock::setNowForTesting(nullptr);
        LoopbackFixture::TearDown();
    }
    Ref<CueValueDataSource> make(int64_t type) {
        auto ds = CueValueDataSource::createWithNode(freshCueNode("var"), type);
        ds->cueNode()->addDelegate(listener);
        return ds;
    }
    // The single float the node received in the last publication.
    float lastFloat() {
        auto got = listener->take();
        EXPECT_FALSE(got.empty());
        // NAN equals nothing, so the caller's comparison fails too, instead of the test crashing
        // on a missing message.
        if (got.empty() || !got.back().second->value()) return NAN;
        return got.back().second->value()->floatValue();
    }
    Ref<DataSender> oscOut(const Ref<CueValueDataSource>& ds, int32_t kind) {
        auto sender = ds->createDataSender();
        sender->setOscSenderType(kind);
        sender->useOSC();
        sender->switchToOutPortAtIndex(0);
        return sender;
    }
    Ref<DataSender> midiOut(const Ref<CueValueDataSource>& ds, int32_t kind, long dest) {
        auto sender = ds->createDataSender();
        sender->setMidiSenderType(kind);
        sender->useMIDI();
        sender->switchToOutPortAtIndex(dest);
        return sender;
    }
    void tick(const Ref<CueValueDataSource>& ds, const FakeCue& from, const FakeCue* to, double t) {
        // Moves the control clock by 1/60 s whatever t does, so two publications at the same t
        // still lie one interval apart.
        clock = clock + 1.0 / 60;
        ds->publishInterpolatedFromCueValue(&from, to, t);
    }
    std::vector<OSCValue> oscSent(size_t port = 0) {
        std::vector<OSCValue> out;
        for (const auto& msg : outputs->osc[port]->sent()) out.push_back(*msg->value());
        outputs->osc[port]->clear();
        return out;
    }

    std::atomic<double> clock{100};
    Ref<NodeListener> listener = NodeListener::make();
};

TEST_F(CuePublicationTest, FadesHoldsAndClamps) {
    struct Case {
        int64_t curve;
        double t;
        float expected;
    };
    // The fade runs from 0 at time 2 to 10 at time 6, so t 3 is x = 0.25 and t 4 is x = 0.5. Curve
    // 1 is linear, 2 fits x * x (10 * 0.25 = 2.5), 3 the square root, and 4 fits x*x / (x*x +
    // (1-x)*(1-x)), which is 0.1 at 0.25 and 0.9 at 0.75. Curve 0 holds the old value until the
    // next cue starts. Times 1 and 8 lie outside the fade and give its end values.
    const Case cases[] = {{1, 3, 2.5f}, {1, 4, 5},    {2, 4, 2.5f}, {3, 4, 7.0710678f}, {4, 3, 1},
                          {4, 5, 9},    {0, 5.99, 0}, {0, 6, 10},   {1, 1, 0},          {1, 8, 10}};
    auto ds = make(kCueTypeFloat);
    FakeCue from = FakeCue::at(2, 0), to = FakeCue::at(6, 10);
    for (const auto& c : cases) {
        ds->setFadeCurve(c.curve);
        ds->publishInterpolatedFromCueValue(&from, &to, c.t);
        EXPECT_NEAR(lastFloat(), c.expected, 1e-5) << c.curve << " at " << c.t;
    }
    ds->publishInterpolatedFromCueValue(&from, nullptr, 9);
    EXPECT_EQ(lastFloat(), 0);

    ds->setHasMax(true);
    ds->setMaxVal(8);
    ds->publishInterpolatedFromCueValue(&from, &to, 6);
    EXPECT_EQ(lastFloat(), 8);
    // With a list of possible values the cue's listIndex picks the entry, and entry 1 is published
    // as 10 although the maximum of 8 is still set.
    ds->setPossibleVals(std::vector<OSCValue>{OSCValue::createWithFloat(0), OSCValue::createWithFloat(10)});
    ds->setUsePossibleVals(true);
    from.listIndex = 0;
    to.listIndex = 1;
    ds->publishInterpolatedFromCueValue(&from, &to, 6);
    EXPECT_EQ(lastFloat(), 10);
    // Index 5 is past the two entries, so the cue's own number is published instead.
    to.listIndex = 5;
    to.number = 4;
    ds->publishInterpolatedFromCueValue(&from, &to, 6);
    EXPECT_EQ(lastFloat(), 4);
}

TEST_F(CuePublicationTest, IndexBoolAndSinglePrecisionEndpoints) {
    auto f = make(kCueTypeFloat);
    f->setFadeCurve(1);
    oscOut(f, 4)->oscSender()->setSendAsDouble(true);
    FakeCue a = FakeCue::at(0, 0.1), b = FakeCue::at(2, 0.3);
    f->publishInterpolatedFromCueValue(&a, &b, 1);
    auto sent = oscSent();
    ASSERT_EQ(sent.size(), 1u);
    // Both ends are rounded to float before the fade: 0.1f is 0.10000000149 and 0.3f is
    // 0.30000001192, with the mean 0.20000000671. A fade between doubles would give 0.2 and miss
    // the tolerance.
    EXPECT_NEAR(sent[0].doubleValue(), 0.20000000671, 5e-12);

    auto index = make(kCueTypeIndex);
    index->setFadeCurve(1);
    FakeCue i0 = FakeCue::at(0, 0), i3 = FakeCue::at(2, 3);
    index->publishInterpolatedFromCueValue(&i0, &i3, 1);
    EXPECT_EQ(lastFloat(), 1.5f);
    index->setHasMax(true);
    // Halfway, 1.5 went out with its fraction. At the end, 3 meets the limit of 2.5 and comes out
    // as the whole number 2.
    index->setMaxVal(2.5);
    index->publishInterpolatedFromCueValue(&i0, &i3, 2);
    EXPECT_EQ(lastFloat(), 2);

    auto boolean = make(kCueTypeBool);
    FakeCue off = FakeCue::at(0, 0), on = FakeCue::at(4, 1);
    // A fading bool publishes the fraction, 1/4 here; with curve 0 it stays off until the next cue
    // starts at 4.
    boolean->setFadeCurve(1);
    boolean->publishInterpolatedFromCueValue(&off, &on, 1);
    EXPECT_EQ(lastFloat(), 0.25f);
    boolean->setFadeCurve(0);
    boolean->publishInterpolatedFromCueValue(&off, &on, 3.9);
    EXPECT_EQ(lastFloat(), 0);
}

TEST_F(CuePublicationTest, ColourSubNodesAndStrings) {
    auto colour = make(kCueTypeColor);
    colour->setColorMode(3);
    for (const char* l : {"R", "G", "B", "H", "S", "V", "A"}) colour->colorSubNode(l)->addDelegate(listener);
    FakeCue red;
    red.colour = OSCColor{1, 0, 0, 0.5};
    colour->publishInterpolatedFromCueValue(&red, nullptr, 1);
    auto got = listener->take();
    ASSERT_EQ(got.size(), 8u);
    std::map<std::string, float> byNode;
    for (auto& [path, msg] : got) {
        // Of the eight messages, seven come from the sub-nodes and are keyed by the last letter of
        // their path. The cue node's own message doesn't start with a float and is left out.
        if (msg->value() && msg->value()->type() == OSCValueType::Float)
            byNode[path.substr(path.size() - 1)] = msg->value()->floatValue();
    }
    EXPECT_EQ(byNode.size(), 7u);
    EXPECT_EQ(byNode["R"], 1.0f);
    EXPECT_EQ(byNode["A"], 0.5f);
    EXPECT_EQ(byNode["V"], 1.0f);

    auto text = make(kCueTypeString);
    oscOut(text, 8);
    FakeCue s1, s2 = FakeCue::at(5, 0);
    s1.text = "A";
    s2.text = "B";
    text->setFadeCurve(1);
    // Time 6 is past the start of s2 at 5, so B goes out whole, once to the node and once to the
    // sender.
    text->publishInterpolatedFromCueValue(&s1, &s2, 6);
    got = listener->take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second->value()->stringValue(), "B");
    auto sent = oscSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stringValue(), "B");
}

TEST_F(CuePublicationTest, EventsFireOncePerPass) {
    auto ev = make(kCueTypeEvent);
    auto cc = midiOut(ev, 4, 0);
    auto range = midiOut(ev, 2, 1);
    range->midiSender()->setStaticVelFlag(false);
    range->midiSender()->setNoteRangeSendNoteoffs(false);
    range->midiSender()->setNoteRangeLow(10);
    range->midiSender()->setNoteRangeHigh(20);
    oscOut(ev, 4)->oscSender()->setFloatInvertFlag(true);
    auto dmx = ev->createDataSender();
    dmx->useDMX();
    dmx->switchToOutPortAtIndex(0);

    FakeCue before = FakeCue::at(5, 0), cue = FakeCue::at(10, 0);
    struct Step {
        const FakeCue* from;
        const FakeCue* to;
        double t;
        bool fires;
    };
    // Publications every 1/60 s: only the one within an interval after the cue's start fires.
    const Step steps[] = {{&before, &cue, 9.993, false},
                          {&cue, nullptr, 10.01, true},
                          {&cue, nullptr, 10.027, false},
                          {&cue, nullptr, 10.027, false}};
    int fired = 0;
    for (const auto& s : steps) {
        tick(ev, *s.from, s.to, s.t);
        auto got = listener->take();
        ASSERT_EQ(got.size(), 1u);
        // Each publication reaches the node, but one that doesn't fire carries no value. An
        // interval is about 0.0167 s: 10.01 is 0.01 after the start and fires, 10.027 is 0.027
        // after it and doesn't.
        EXPECT_EQ(got[0].second->valueCount(), s.fires ? 1 : 0) << s.t;
        fired += s.fires ? 1 : 0;
        // The DMX pulse stays on for at least two refresh periods.
        EXPECT_EQ(outputs->dmx[0]->channelValue(1), s.t > 10 ? 255 : 0) << s.t;
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(outputs->midi[0]->sent(), std::vector<KXMIDIMessage>{KXMIDIMessage::createFromVals(176, 0, 0, 127)});
    // One event runs through the note range as low, high, low. Velocity 1 at the low end keeps it
    // a note-on, since MIDI reads a note-on with velocity 0 as a note-off.
    EXPECT_EQ(outputs->midi[1]->sent(), (std::vector<KXMIDIMessage>{KXMIDIMessage::createFromVals(144, 0, 10, 1),
                                                                    KXMIDIMessage::createFromVals(144, 0, 20, 127),
                                                                    KXMIDIMessage::createFromVals(144, 0, 10, 1)}));
    auto osc = oscSent();
    ASSERT_EQ(osc.size(), 1u);
    EXPECT_EQ(osc[0].floatValue(), 0.0f);

    // A stopped timeline does not fire again; the pulse ends at the first publication after it.
    ev->setLastTime(10.01);
    // Last time and t are both 10.01, so no time has passed and nothing fires, although 10.01 is
    // within an interval of the start. This is the third clock step after the firing, beyond the
    // two periods the pulse is held for.
    tick(ev, cue, nullptr, 10.01);
    EXPECT_EQ(listener->take().at(0).second->valueCount(), 0);
    EXPECT_EQ(outputs->dmx[0]->channelValue(1), 0);
}

TEST_F(CuePublicationTest, DecimalValuesToSenderKinds) {
    auto ds = make(kCueTypeFloat);
    auto boolOut = oscOut(ds, 1)->oscSender();
    auto cc = midiOut(ds, 4, 0)->midiSender();
    auto note = midiOut(ds, 1, 1)->midiSender();
    note->setStaticVelFlag(false);
    note->setSingleNoteThresh(64);
    note->setSingleNote(60);

    struct Case {
        double v;
        double thresh;
        bool invert;
        bool sentBool;
    };
    // The comparison is strict: 0.5 against a threshold of 0.5 is false, against 0.4 true. The
    // invert flag then flips the result.
    const Case cases[] = {
        {0.5, 0.5, false, false}, {0.5, 0.4, false, true}, {0.5, 0.4, true, false}, {0.5, 0.5, true, true}};
    for (const auto& c : cases) {
        boolOut->setBoolThreshVal(c.thresh);
        boolOut->setBoolInvertFlag(c.invert);
        FakeCue cue = FakeCue::at(0, c.v);
        ds->publishInterpolatedFromCueValue(&cue, nullptr, 1);
        auto sent = oscSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].boolValue(), c.sentBool) << c.thresh << " " << c.invert;
    }
    outputs->midi[1]->clear();
    // 0.6 * 127 is 76.2, a note-on with velocity 76; 0.5 * 127 is 63.5, under the threshold of 64,
    // and gives the note-off.
    for (double v : {0.6, 0.5}) {
        FakeCue cue = FakeCue::at(0, v);
        ds->publishInterpolatedFromCueValue(&cue, nullptr, 1);
    }
    EXPECT_EQ(outputs->midi[1]->sent(), (std::vector<KXMIDIMessage>{KXMIDIMessage::createFromVals(144, 0, 60, 76),
                                                                    KXMIDIMessage::createFromVals(128, 0, 60, 0)}));

    // Values outside 0..1 reach MIDI clamped, never as stray status bytes.
    outputs->midi[0]->clear();
    // Channel 20 and controller 300 are out of range and end up as 15 and 127, the highest MIDI
    // allows when channels count from 0.
    cc->loadSnapshot(Value::dictionary({{"channel", 20}, {"ctrl", 300}}));
    for (double v : {10.0, -3.0, std::nan("")}) {
        FakeCue cue = FakeCue::at(0, v);
        ds->publishInterpolatedFromCueValue(&cue, nullptr, 1);
    }
    // Three publications leave two messages: 10 is clamped to 127, and -3 and NaN give a single 0
    // between them.
    EXPECT_EQ(outputs->midi[0]->sent(), (std::vector<KXMIDIMessage>{KXMIDIMessage::createFromVals(176, 15, 127, 127),
                                                                    KXMIDIMessage::createFromVals(176, 15, 127, 0)}));
}

TEST_F(CuePublicationTest, OneCueAndTeardown) {
    auto ds = make(kCueTypeFloat);
    FakeCue cue = FakeCue::at(0, 3);
    cue.kind = kCueTypeIndex;
    ds->publishCueValue(&cue);
    EXPECT_EQ(lastFloat(), 3);
    // A cue without a type, like a null cue, publishes nothing, not even an empty message.
    cue.kind = kCueTypeNone;
    ds->publishCueValue(&cue);
    ds->publishCueValue(nullptr);
    EXPECT_TRUE(listener->take().empty());

    auto none = make(kCueTypeNone);
    none->publishInterpolatedFromCueValue(&cue, nullptr, 1);
    ds->prepareToBeDeleted();
    ds->publishInterpolatedFromCueValue(&cue, nullptr, 1);
    EXPECT_TRUE(listener->take().empty());
}

// The tick and a jump to a cue publish the same data source from two threads.
TEST_F(CuePublicationTest, TickAndJumpDoNotOverlap) {
    auto ds = make(kCueTypeFloat);
    oscOut(ds, 4);
    listener->spin = 20;
    FakeCue a = FakeCue::at(0, 0), b = FakeCue::at(10, 1);
    ds->setFadeCurve(1);
    // The two runs cover times 0 to 2.99 and 5 to 7.99, both inside the fade from 0 to 10, so
    // their calls all interpolate.
    auto run = [&](double offset) {
        for (int n = 0; n < 300; ++n) ds->publishInterpolatedFromCueValue(&a, &b, offset + n * 0.01);
    };
    std::thread tickThread(run, 0.0), jumpThread(run, 5.0);
    tickThread.join();
    jumpThread.join();
    // No two publications may be inside the listener at once, yet all 2 * 300 must arrive: a call
    // that meets the other thread's publication has to wait, not be dropped.
    EXPECT_EQ(listener->maxInside.load(), 1);
    EXPECT_EQ(listener->take().size(), 600u);
}

}  // namespace
