/*
 * Plays messages into one MIDISender at a time and compares what reaches the loopback outputs,
 * which the fixture installs before each test and withdraws after it. A sender is given a port and
 * a sender type before it sends: 1 for a single note, 2 for a note range, 4 for a controller. The
 * sender remembers what it sent last and which note sounds, so the order of sends and setting
 * changes within a test matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/app/control/senders/SenderTestSupport.h"

namespace {

using namespace sendertest;
using MIDISenderTest = LoopbackFixture;

KXMIDIMessage msg(int status, int channel, int d1, int d2) {
    return KXMIDIMessage::createFromVals(status, channel, d1, d2);
}

TEST_F(MIDISenderTest, SettersClampAndChangesResendTheNextValue) {
    auto midi = MIDISender::make();
    midi->setChannel(16);
    EXPECT_EQ(midi->channel(), 15);
    midi->setChannel(-3);
    EXPECT_EQ(midi->channel(), 0);
    midi->setSingleNote(300);
    midi->setSingleNoteThresh(-1);
    midi->setNoteRangeLow(-9);
    midi->setNoteRangeHigh(128);
    midi->setCtrl(1000);
    EXPECT_EQ(midi->singleNote(), 127);
    EXPECT_EQ(midi->singleNoteThresh(), 0);
    EXPECT_EQ(midi->noteRangeLow(), 0);
    EXPECT_EQ(midi->noteRangeHigh(), 127);
    EXPECT_EQ(midi->ctrl(), 127);

    midi->switchToOutPortAtIndex(0);
    midi->setSenderType(4);
    midi->sendMIDI(msg(176, 0, 127, 64), false);
    midi->sendMIDI(msg(176, 0, 127, 64), false);
    EXPECT_EQ(outputs->midi[0]->sent().size(), 1u);
    midi->setCtrl(5);
    // The value is still 64, yet it has to go out: changing the controller clears the memory that
    // suppresses repeats.
    midi->sendMIDI(msg(176, 0, 5, 64), false);
    EXPECT_EQ(outputs->midi[0]->sent().size(), 2u);
}

TEST_F(MIDISenderTest, OutOfRangeBytesGoOutClamped) {
    auto midi = MIDISender::make();
    midi->switchToOutPortAtIndex(0);
    midi->setSenderType(4);
    // Built directly, not through msg(), so the raw numbers enter as written. Channel 20 comes out
    // as 15, and 200 and 255 as 127.
    midi->sendMIDI(KXMIDIMessage{176, 20, 200, 255}, false);
    ASSERT_EQ(outputs->midi[0]->sent().size(), 1u);
    EXPECT_EQ(outputs->midi[0]->sent()[0], (KXMIDIMessage{176, 15, 127, 127}));
    EXPECT_EQ(outputs->common->sent()[0], (KXMIDIMessage{176, 15, 127, 127}));
}

// The single note goes on once and off once; a note-off with a velocity goes out as a note-on
// carrying it, and the first note-off after creation goes out.
TEST_F(MIDISenderTest, TheSingleNoteGoesOnAndOffOnce) {
    auto midi = MIDISender::make();
    midi->switchToOutPortAtIndex(0);
    midi->setSenderType(1);
    midi->sendMIDI(msg(128, 0, 60, 0), false);
    midi->sendMIDI(msg(144, 0, 60, 90), false);
    midi->sendMIDI(msg(144, 0, 60, 90), false);
    // Velocity 20 turns this note-off into 144, 0, 60, 20, after which the note counts as off. The
    // plain note-off that follows is therefore a repeat and is dropped.
    midi->sendMIDI(msg(128, 0, 60, 20), false);
    midi->sendMIDI(msg(128, 0, 60, 0), false);
    EXPECT_EQ(outputs->midi[0]->sent(),
              (std::vector<KXMIDIMessage>{msg(128, 0, 60, 0), msg(144, 0, 60, 90), msg(144, 0, 60, 20)}));
}

// A sounding note gets its note-off, on the old note, channel and destination, before a change.
TEST_F(MIDISenderTest, ASoundingNoteIsSwitchedOffBeforeAChange) {
    struct Case {
        const char* name;
        int senderType;
        std::function<void(MIDISender&)> change;
    };
    const Case cases[] = {
        {"channel", 1, [](MIDISender& s) { s.setChannel(3); }},
        {"note", 1, [](MIDISender& s) { s.setSingleNote(61); }},
        {"destination", 1, [](MIDISender& s) { s.switchToOutPortAtIndex(0); }},
        {"label", 1, [](MIDISender& s) { s.setOutputLabel("Dev 1 Out"); }},
        {"type", 1, [](MIDISender& s) { s.setSenderType(4); }},
        {"delete", 1, [](MIDISender& s) { s.prepareToBeDeleted(); }},
        {"mutex range channel", 2, [](MIDISender& s) { s.setChannel(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto midi = MIDISender::make();
        // Starting on port 1 makes the destination and label cases, which both move to port 0,
        // real changes. The note-off is still expected on port 1.
        midi->switchToOutPortAtIndex(1);
        midi->setSenderType(c.senderType);
        midi->setChannel(2);
        midi->setSingleNote(60);
        midi->setNoteRangeMutexNoteoffs(true);
        // A one-note range keeps the mutex case short: 128 clears note 60, 144 starts it, and the
        // change adds the closing 128.
        midi->setNoteRangeLow(60);
        midi->setNoteRangeHigh(60);
        // All passes of the loop share these outputs, so the records of earlier cases must go
        // first.
        outputs->midi[1]->clear();
        outputs->common->clear();
        midi->sendMIDI(msg(144, 2, 60, 100), false);
        c.change(*midi);
        auto sent = outputs->midi[1]->sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), msg(128, 2, 60, 0));
        EXPECT_EQ(outputs->common->sent().back(), msg(128, 2, 60, 0));
        // The note is off: the next note-on goes out again, and a change with nothing sounding
        // sends nothing.
        const size_t before = outputs->midi[1]->sent().size();
        midi->setChannel(4);
        EXPECT_EQ(outputs->midi[1]->sent().size(), before);
    }

    auto midi = MIDISender::make();
    midi->switchToOutPortAtIndex(1);
    midi->setSenderType(1);
    midi->setNoteOffVel(10);
    // Note 0 is a valid note and must count as sounding. With a note-off velocity of 10 its
    // release is 144, 0, 0, 10 instead of a 128.
    midi->sendMIDI(msg(144, 0, 0, 100), false);
    midi->setSingleNote(5);
    EXPECT_EQ(outputs->midi[1]->sent().back(), msg(144, 0, 0, 10));
    midi->sendMIDI(msg(144, 0, 5, 100), false);
    EXPECT_EQ(outputs->midi[1]->sent().back(), msg(144, 0, 5, 100));
}

}  // namespace

namespace {

using MIDISenderRangeTest = sendertest::LoopbackFixture;

TEST_F(MIDISenderRangeTest, MutexNoteOffsClearTheRangeFirst) {
    auto midi = MIDISender::make();
    midi->switchToOutPortAtIndex(0);
    midi->setSenderType(2);
    midi->setNoteRangeMutexNoteoffs(true);
    midi->setNoteRangeLow(60);
    midi->setNoteRangeHigh(62);
    midi->sendMIDI(msg(144, 1, 61, 90), false);
    midi->sendMIDI(msg(144, 1, 62, 90), false);
    midi->sendMIDI(msg(144, 1, 62, 90), false);
    // With no note known to sound, 61 first clears the whole range from 60 to 62. Note 62 then
    // only has to release 61, and its repeat adds nothing.
    const std::vector<KXMIDIMessage> want = {msg(128, 1, 60, 0),  msg(128, 1, 61, 0), msg(128, 1, 62, 0),
                                             msg(144, 1, 61, 90), msg(128, 1, 61, 0), msg(144, 1, 62, 90)};
    EXPECT_EQ(outputs->midi[0]->sent(), want);

    outputs->midi[0]->clear();
    midi->setNoteRangeMutexNoteoffs(false);
    midi->setNoteOffVel(10);
    // With the flag off no range is cleared. The note-on is followed at once by its release, sent
    // as a note-on because the note-off velocity is 10.
    midi->sendMIDI(msg(144, 1, 60, 90), false);
    EXPECT_EQ(outputs->midi[0]->sent(), (std::vector<KXMIDIMessage>{msg(144, 1, 60, 90), msg(144, 1, 60, 10)}));
}

// A range edit switches the sounding note off; the next note then needs no note-offs.
TEST_F(MIDISenderRangeTest, ARangeEditReleasesTheSoundingNote) {
    const std::function<void(MIDISender&)> edits[] = {[](MIDISender& s) { s.setNoteRangeLow(58); },
                                                      [](MIDISender& s) { s.setNoteRangeHigh(64); }};
    for (const auto& edit : edits) {
        auto midi = MIDISender::make();
        midi->switchToOutPortAtIndex(0);
        midi->setSenderType(2);
        midi->setChannel(1);
        midi->setNoteRangeMutexNoteoffs(true);
        midi->setNoteRangeLow(60);
        midi->setNoteRangeHigh(62);
        midi->sendMIDI(msg(144, 1, 60, 90), false);
        // The first note cleared the range; this one swaps 60 for 61, leaving 61 as the only note
        // to release.
        midi->sendMIDI(msg(144, 1, 61, 90), false);
        outputs->midi[0]->clear();
        edit(*midi);
        EXPECT_EQ(outputs->midi[0]->sent(), (std::vector<KXMIDIMessage>{msg(128, 1, 61, 0)}));
        outputs->midi[0]->clear();
        // Nothing sounds after the release, so 63 starts without clearing. It goes out even when
        // the range ends at 62, as after the first edit: the bounds do not filter notes.
        midi->sendMIDI(msg(144, 1, 63, 90), false);
        midi->sendMIDI(msg(144, 1, 60, 90), false);
        EXPECT_EQ(outputs->midi[0]->sent(),
                  (std::vector<KXMIDIMessage>{msg(144, 1, 63, 90), msg(128, 1, 63, 0), msg(144, 1, 60, 90)}));
        // An edit that changes nothing sends nothing.
        outputs->midi[0]->clear();
        // Note 60 is sounding here, so a setter that released it without comparing values would
        // leave a record.
        midi->setNoteRangeLow(midi->noteRangeLow());
        EXPECT_TRUE(outputs->midi[0]->sent().empty());
    }
}

}  // namespace
