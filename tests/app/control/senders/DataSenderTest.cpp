/*
 * Checks the object that sends data over OSC, MIDI or DMX, first through its switching between
 * protocols and then through the protocol senders by themselves. The outer object holds at most
 * one protocol sender; a switch tears that one down and makes the next from settings remembered
 * for its protocol. Snapshots carry the type number and the current protocol's settings, and
 * loading one goes through the same switch. What was really sent is read back from the fixture's
 * loopback outputs, which the senders choose by index.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Log.h"
#include "tests/app/control/senders/SenderTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {

using namespace sendertest;
using DataSenderTest = LoopbackFixture;

// A new sender has no protocol yet, so its snapshot holds just type 0 and the enabled flag.
// Without an owner, creation gives null and logs a line instead of returning a half-made object.
TEST_F(DataSenderTest, NewSenderAndOwnerless) {
    auto owner = CountingOwner::make();
    auto ds = DataSender::createWithDelegate(owner);
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->createSnapshot(), Value::dictionary({{"dataSenderType", 0}, {"enabled", true}}));
    Value list;
    ds->addSnapshotToArray(list);
    EXPECT_EQ(list.size(), 1u);

    logging::Capture log;
    EXPECT_FALSE(DataSender::createWithDelegate(nullptr));
    EXPECT_TRUE(log.contains("\t\terr: -[DataSender initWithDelegate:] - BAIL"));
}

TEST_F(DataSenderTest, SwitchingProtocolsRemembersEachOnesSettings) {
    auto owner = CountingOwner::make();
    auto ds = DataSender::createWithDelegate(owner);
    // The settings arrive while there is no protocol sender to take them. They are remembered and
    // applied when useOSC() and useMIDI() make one.
    ds->setOscSenderType(4);
    ds->setOscSenderTypesMask(7);
    ds->setMidiSenderType(2);
    ds->setMidiSenderTypesMask(6);
    ds->useOSC();
    ds->switchToOutPortAtIndex(1);
    ds->oscSender()->setMsgAddress("/dest/x");
    // Holding the old sender lets the test see that the switch tore it down, and that the later
    // return to OSC makes a new object instead of reviving this one.
    auto firstOSC = ds->oscSender();

    ds->useMIDI();
    EXPECT_FALSE(ds->oscSender());
    EXPECT_TRUE(firstOSC->objectDeleted());
    ASSERT_TRUE(ds->midiSender());
    EXPECT_EQ(ds->midiSender()->senderType(), 2);
    EXPECT_EQ(ds->midiSender()->supportedTypesMask(), 6);
    EXPECT_EQ(ds->midiSender()->staticVel(), 127);
    // Only the current protocol writes its keys: a MIDI note range is there, and the OSC address
    // is not, although it is still remembered.
    Value midiSnap = ds->createSnapshot();
    EXPECT_EQ(midiSnap["dataSenderType"], Value(1));
    EXPECT_TRUE(midiSnap.has("noteRangeHigh"));
    EXPECT_FALSE(midiSnap.has("msgAddress"));

    // The address and port come back although the sender is new, because they were saved when the
    // switch to MIDI removed the first one.
    ds->useOSC();
    ASSERT_TRUE(ds->oscSender());
    EXPECT_NE(ds->oscSender(), firstOSC);
    EXPECT_EQ(ds->oscSender()->msgAddress(), "/dest/x");
    EXPECT_EQ(ds->oscSender()->outputLabel(), "B");
    EXPECT_EQ(ds->oscSender()->outputPort(), 7001);
    EXPECT_EQ(ds->createSnapshot()["msgAddress"], Value("/dest/x"));
    EXPECT_GT(owner->changes.load(), 0);

    ds->useNone();
    EXPECT_FALSE(ds->currentSender());
    EXPECT_EQ(ds->createSnapshot(), Value::dictionary({{"dataSenderType", 0}, {"enabled", true}}));
}

TEST_F(DataSenderTest, InspectionFollowsTheSwitch) {
    auto osc = std::make_shared<RecordingInspector>();
    auto midi = std::make_shared<RecordingInspector>();
    const ScopedInspectorHook showOSC(OSCSender::inspectorSlot(), osc);
    const ScopedInspectorHook showMIDI(MIDISender::inspectorSlot(), midi);
    auto ds = DataSender::createWithDelegate(CountingOwner::make());
    ds->useOSC();
    // The OSC sender has to be under inspection before the switch. The switch then empties the OSC
    // inspector and shows the new MIDI sender in its own, so inspection never stays on a sender
    // that was torn down.
    OSCSender::inspectThisObject(ds->oscSender());
    ds->oscSender()->setInspected(true);
    ds->useMIDI();
    EXPECT_FALSE(osc->shown);
    EXPECT_EQ(midi->shown, ds->midiSender());
}

TEST_F(DataSenderTest, EnabledAndSnapshotLoads) {
    auto owner = CountingOwner::make();
    auto ds = DataSender::createWithDelegate(owner);
    int before = owner->changes;
    // The owner hears of real changes only: setting the value already held leaves the count alone,
    // and the next call raises it by one.
    ds->setEnabled(true);
    EXPECT_EQ(owner->changes, before);
    ds->setEnabled(false);
    EXPECT_EQ(owner->changes, before + 1);

    ds->useOSC();
    auto osc = ds->oscSender();
    // The snapshot has the type already in use, so the sender object is kept and updated in place.
    // The other case follows below, where a fresh object has to make its sender while loading.
    ds->loadSnapshot(Value::dictionary({{"dataSenderType", 2}, {"msgAddress", "/loaded"}, {"enabled", true}}));
    EXPECT_EQ(ds->oscSender(), osc);
    EXPECT_EQ(osc->msgAddress(), "/loaded");
    EXPECT_TRUE(ds->enabled());

    auto copy = DataSender::createWithDelegate(owner);
    copy->loadSnapshot(ds->createSnapshot());
    ASSERT_TRUE(copy->oscSender());
    EXPECT_EQ(copy->oscSender()->msgAddress(), "/loaded");

    // An unknown type number is kept and written back as it came, but it gives no protocol sender.
    // The unreadable flag leaves the sender enabled.
    copy->loadSnapshot(Value::dictionary({{"dataSenderType", 7}, {"enabled", "junk"}}));
    EXPECT_EQ(copy->dataSenderType(), 7);
    EXPECT_FALSE(copy->currentSender());
    EXPECT_EQ(copy->createSnapshot(), Value::dictionary({{"dataSenderType", 7}, {"enabled", true}}));
    // With no protocol sender there is no port to choose, and the call must not create one.
    copy->switchToOutPortAtIndex(0);
    EXPECT_FALSE(copy->currentSender());
}

// The expression a dropped float node's range gives ("($VAL * range) + minimum") and the
// edge cases: the identity text, a text that does not parse, a result that is not finite.
TEST_F(DataSenderTest, AnOSCSendersExpressionShapesEachFloatItSends) {
    struct Case {
        const char* expr;
        bool on;
        double in, out;
        bool storesText;
    };
    // The range rows work out as 0.3 * 10 + 0 = 3 and 0.25 * 4 - 2 = -1. With the flag off, with a
    // text that does not parse or with a division by zero, the input goes out unchanged, so a bad
    // expression never stops the sending.
    const Case cases[] = {
        {"($VAL * 10.000000) + 0.000000", true, 0.3, 3.0, true},
        {"($VAL * 4.000000) + -2.000000", true, 0.25, -1.0, true},
        {"($VAL * 10.000000) + 0.000000", false, 0.3, 0.3, true},
        {"$VAL", true, 0.3, 0.3, false},
        {"($VAL *", true, 0.3, 0.3, true},
        {"$VAL / 0", true, 0.3, 0.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        auto ds = DataSender::createWithDelegate(CountingOwner::make());
        ds->loadSnapshot(Value::dictionary({{"dataSenderType", 2},
                                            {"enabled", true},
                                            {"msgAddress", "/out"},
                                            {"senderType", 4},
                                            {"exprF", c.on},
                                            {"expr", c.expr}}));
        auto osc = ds->oscSender();
        ASSERT_TRUE(osc);
        osc->switchToOutPortAtIndex(0);
        // The count is taken after the port is chosen, so only the message from the next call is
        // measured.
        const size_t before = outputs->osc[0]->sent().size();
        osc->sendFloat(c.in);
        auto sent = outputs->osc[0]->sent();
        ASSERT_EQ(sent.size(), before + 1);
        ASSERT_TRUE(sent.back()->value());
        EXPECT_NEAR(sent.back()->value()->floatValue(), c.out, 1e-6);
        osc->sendInt(7);  // integers never pass it
        EXPECT_EQ(outputs->osc[0]->sent().back()->value()->intValue(), 7);

        // The identity text is left out of the snapshot while a broken one is stored, yet the
        // loaded copy has the same expression in each row, since a missing entry reads as the
        // identity.
        Value snap = ds->createSnapshot();
        EXPECT_EQ(snap["exprF"].toBool(false), c.on);
        EXPECT_EQ(snap.has("expr"), c.storesText);
        auto copy = DataSender::createWithDelegate(CountingOwner::make());
        copy->loadSnapshot(snap);
        ASSERT_TRUE(copy->oscSender());
        EXPECT_EQ(copy->oscSender()->exprString(), osc->exprString());
        EXPECT_EQ(copy->oscSender()->exprFlag(), c.on);
    }
}

// Deleting the outer object also tears down its protocol sender. Every later call, snapshot loads
// included, is then ignored, so nothing can bring a sender back to life.
TEST_F(DataSenderTest, NothingChangesOnceDeleted) {
    auto ds = DataSender::createWithDelegate(CountingOwner::make());
    ds->useDMX();
    auto dmx = ds->dmxSender();
    ds->prepareToBeDeleted();
    EXPECT_TRUE(dmx->objectDeleted());
    EXPECT_FALSE(ds->enabled());
    ds->useOSC();
    ds->setEnabled(true);
    ds->loadSnapshot(Value::dictionary({{"dataSenderType", 1}}));
    EXPECT_FALSE(ds->currentSender());
    EXPECT_FALSE(ds->enabled());
}

// The DMX integer range follows the bit depth: a new depth moves the high end to its largest
// value, and both ends stay within it.
TEST_F(DataSenderTest, DMXIntegerRangeFollowsTheBitDepth) {
    auto dmx = DMXSender::make();
    dmx->setLowIntVal(7);
    // A new DMX sender has a depth of one byte, so 300 is cut to 255 just as -4 is raised to 0
    // below.
    dmx->setHighIntVal(300);
    EXPECT_EQ(dmx->highIntVal(), 255);
    dmx->setLowIntVal(-4);
    EXPECT_EQ(dmx->lowIntVal(), 0);
    dmx->setLowIntVal(7);
    struct Case {
        int64_t depth;
        int32_t high;
    };
    // The depth counts the bytes beyond the first, so the largest value is 2 to the power 8 *
    // (depth + 1), minus 1: depth 1 gives 65535 and depth 2 gives 16777215. The order goes up and
    // then down, so the high end is seen to move both ways while the low end stays at 7.
    for (const Case& c : {Case{1, 65535}, Case{2, 16777215}, Case{0, 255}}) {
        dmx->setBitDepth(c.depth);
        EXPECT_EQ(dmx->bitDepth(), c.depth);
        EXPECT_EQ(dmx->highIntVal(), c.high) << c.depth;
        EXPECT_EQ(dmx->lowIntVal(), 7) << c.depth;
    }
    dmx->setBitDepth(1);
    // A high end below the maximum is needed here, since otherwise a reset to the maximum could
    // not be noticed.
    dmx->setHighIntVal(1000);
    dmx->setBitDepth(1);
    EXPECT_EQ(dmx->highIntVal(), 1000) << "the same depth again changes nothing";
    dmx->setHighIntVal(70000);
    EXPECT_EQ(dmx->highIntVal(), 65535);
    dmx->prepareToBeDeleted();
    dmx->setBitDepth(2);
    dmx->setLowIntVal(1);
    EXPECT_EQ(dmx->bitDepth(), 1);
    EXPECT_EQ(dmx->lowIntVal(), 7);
}

// Senders are read and used on sending threads while the user interface switches types.
TEST_F(DataSenderTest, SendingWhileTheTypeSwitches) {
    auto ds = DataSender::createWithDelegate(CountingOwner::make());
    ds->setOscSenderType(4);
    ds->useOSC();
    ds->switchToOutPortAtIndex(0);
    std::atomic<bool> stop{false};
    std::thread sending([&] {
        int n = 0;
        while (!stop) {
            // The local reference keeps the sender alive through the send even if the other thread
            // switches type meanwhile. Each protocol is asked for separately, because the type may
            // change between the two lines.
            if (auto osc = ds->oscSender()) osc->sendFloat(++n);
            // The changing value keeps the sends from being dropped as repeats, and the mask holds
            // it in the MIDI data range of 0 to 127.
            if (auto midi = ds->midiSender()) midi->sendMIDI(KXMIDIMessage::createFromVals(176, 0, 1, n & 127), false);
        }
    });
    for (int i = 0; i < 300; ++i) {
        ds->useMIDI();
        ds->useOSC();
        ds->switchToOutPortAtIndex(i % 2);
    }
    stop = true;
    sending.join();
    EXPECT_TRUE(ds->oscSender());
}

TEST_F(DataSenderTest, ProtocolSendersDropRepeatsUnlessForced) {
    auto osc = OSCSender::make();
    osc->switchToOutPortAtIndex(0);
    osc->setMsgAddress("/out");
    osc->sendFloat(0.5);
    osc->sendFloat(0.5);
    osc->sendFloat(0.5, true);
    osc->sendInt(3);
    osc->setSendAsLongLong(true);
    osc->sendInt(4);
    auto sent = outputs->osc[0]->sent();
    // Four of the six calls go out: the first 0.5, the forced 0.5 and the two integers. The second
    // 0.5 is a repeat, and the sixth call is the switch to 64-bit integers, shown by the ",h" tag.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3]->typeTagString(), ",h");
    osc->setMsgAddress("not an address");
    osc->sendFloat(9);
    EXPECT_EQ(outputs->osc[0]->sent().size(), 4u);

    auto midi = MIDISender::make();
    midi->switchToOutPortAtIndex(1);
    midi->setSenderType(4);
    midi->sendMIDI(KXMIDIMessage::createFromVals(176, 0, 7, 10), false);
    midi->sendMIDI(KXMIDIMessage::createFromVals(176, 0, 7, 10), false);
    midi->sendMIDI(KXMIDIMessage::createFromVals(144, 0, 7, 10), false);
    // The second control change is a repeat and the note does not fit sender type 4, so one
    // message is left. It also goes to the common output.
    EXPECT_EQ(outputs->midi[1]->sent().size(), 1u);
    EXPECT_EQ(outputs->common->sent().size(), 1u);
    midi->setSenderType(1);
    midi->setNoteOffVel(20);
    midi->sendMIDI(KXMIDIMessage::createFromVals(128, 0, 60, 20), false);
    // The note-off leaves as status 144 with the velocity 20 it was given, not as status 128.
    EXPECT_EQ(outputs->midi[1]->sent().back(), KXMIDIMessage::createFromVals(144, 0, 60, 20));

    auto dmx = DMXSender::make();
    // No output has been chosen yet, so the value is dropped and not written to output 0.
    dmx->sendInt(5);
    EXPECT_EQ(outputs->dmx[0]->writeCount(), 0u);
    dmx->switchToOutPortAtIndex(0);
    dmx->setChannel(10);
    dmx->setBitDepth(1);
    // The value is cut to 65535 and split over two channels, 10 and 11, both at 0xFF.
    dmx->sendInt(70000);
    EXPECT_EQ(outputs->dmx[0]->channelValue(10), 0xFF);
    EXPECT_EQ(outputs->dmx[0]->channelValue(11), 0xFF);
    dmx->setBitDepth(0);
    // A colour takes three channels from the sender's own: 1 gives 255, 0.5 gives 127.5 and is
    // rounded to 128, and NaN gives 0.
    dmx->sendColor(OSCColor{1, 0.5, std::numeric_limits<double>::quiet_NaN(), 1});
    EXPECT_EQ(outputs->dmx[0]->channelValue(10), 255);
    EXPECT_EQ(outputs->dmx[0]->channelValue(11), 128);
    EXPECT_EQ(outputs->dmx[0]->channelValue(12), 0);
    Value snap = dmx->createSnapshot();
    EXPECT_EQ(snap["portNumber"], Value(0));
    auto restored = DMXSender::make();
    // A channel outside the range is not taken, so the sender stays on channel 1, while a port
    // number of -1 is accepted and means no output.
    restored->loadSnapshot(Value::dictionary({{"channel", 999}, {"portNumber", -1}}));
    EXPECT_EQ(restored->channel(), 1);
    EXPECT_EQ(restored->portNumber(), -1);

    logging::Capture log;
    osc->setDelegate(outputs->osc[0]);
    EXPECT_TRUE(log.contains("delegate doesn't conform"));
}

// A DMX sender keeps the output it was given: deleting an output before it moves the numbers,
// and the values still land on the chosen output (a number moved over would reach another
// fixture). The number counts only where a snapshot gives it.
TEST_F(DataSenderTest, DMXSendersKeepTheirOutputWhenAnEarlierOneIsDeleted) {
    outputs->dmx = {LoopbackDMXOutput::make(), LoopbackDMXOutput::make(), LoopbackDMXOutput::make()};
    // These references keep the outputs readable after they are erased from the list.
    const auto second = outputs->dmx[1], third = outputs->dmx[2];
    auto chosen = DMXSender::make();
    chosen->switchToOutPortAtIndex(1);
    auto loaded = DMXSender::make();
    loaded->loadSnapshot(Value::dictionary({{"portNumber", 2}, {"channel", 5}}));
    // Erasing the first output moves the others down by one: the chosen one goes from 1 to 0 and
    // the loaded one from 2 to 1. Both sends below must still reach the same objects as before.
    outputs->dmx.erase(outputs->dmx.begin());
    chosen->sendInt(7);
    loaded->sendInt(9);
    EXPECT_EQ(second->channelValue(1), 7);
    EXPECT_EQ(third->channelValue(5), 9);
    EXPECT_EQ(third->channelValue(1), 0) << "not on the output that took number 1";
    EXPECT_EQ(chosen->portNumber(), 0);
    EXPECT_EQ(chosen->createSnapshot()["portNumber"], Value(0));
    EXPECT_EQ(loaded->portNumber(), 1);

    // Its own output deleted: the sender sends nowhere rather than to the next one.
    outputs->dmx.erase(outputs->dmx.begin());
    chosen->sendInt(11);
    EXPECT_EQ(third->channelValue(1), 0);
    EXPECT_EQ(chosen->portNumber(), -1);
}

}  // namespace
