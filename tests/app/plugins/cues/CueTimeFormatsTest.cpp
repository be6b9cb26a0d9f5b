// The cue list's time texts in every time-signature mode, typed text read back (signs, bad
// text), the start-time change that offers to shift the cues, sync offsets and the settings'
// limits.

#include <gtest/gtest.h>

#include "app/plugins/cues/CuesPlugin.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "tests/app/plugins/cues/FullscreenCanvas.h"

namespace {
using M = CueTimeSignatureMode;

// Each test gets a list of its own, while the alert answer is set through free functions and
// outlives a list. TearDown therefore clears it first, so an answer left by one test cannot reply
// to an alert in the next.
struct CueTimeFormats : ::testing::Test {
    void SetUp() override { list = CuesPlugin::make(); }
    void TearDown() override {
        clearAlertTestAnswer();
        list->prepareToBeDeleted();
    }
    Ref<CuesPlugin> list;
};
}  // namespace

// In Beats and Measures the start time counts measures, and the text counts from 1. With four
// beats to a measure, 2.5 gives 2.5 x 4 + 1 = beat 11, or measure 3, beat 3, division 1. SMPTE
// turns the half second of 75.5 into frame 15 of 30. Index cuts 7.9 to 7. As a double, 1.005 lies
// just below its decimal value and so prints as 1.00.
TEST_F(CueTimeFormats, StartTimesShowInEveryMode) {
    struct Case {
        M mode;
        double time;
        const char* text;
    } cases[] = {
        {M::SMPTE, 75.5, "00:01:15.15"}, {M::Beats, 2.5, "11"},
        {M::Measures, 2.5, "3:3:1"},     {M::Index, 7.9, "7"},
        {M::Seconds, 1.005, "1.00"},     {M::Seconds, 12.345, "12.35"},
        {M::Measures, 0, "1:1:1"},       {M::Beats, 0, "1"},
    };
    for (const auto& cs : cases) {
        list->setTimeSignatureMode(cs.mode);
        list->setStartTime(cs.time);
        EXPECT_EQ(list->startTimeDisplayString(), cs.text) << int(cs.mode) << " " << cs.time;
    }
}

// The start time set before typing tells text that is ignored from text read as 0. An empty string
// or a lone sign keeps the 4, while "banana", "nan" and the overflowing "1e400" give 0. Beats
// reverses the display: "9" is (9 - 1) / 4 = 2 measures.
TEST_F(CueTimeFormats, TypedTextIsReadByTheMode) {
    struct Case {
        M mode;
        const char* typed;
        double before, want;
    } cases[] = {
        {M::Beats, "9", 0, 2.0},      {M::Seconds, "-3", 5, 5},  // negative start times are ignored
        {M::Seconds, "+1.5", 0, 1.5}, {M::Seconds, "", 4, 4},
        {M::Seconds, "-", 4, 4},      {M::Seconds, "banana", 4, 0},
        {M::Seconds, "nan", 4, 0},    {M::Seconds, "1e400", 4, 0},
        {M::Index, "7.9", 0, 7},      {M::SMPTE, "00:01:15.15", 0, 75.5},
        {M::SMPTE, "::", 3, 0},       {M::Measures, "3:3:1", 0, 2.5},
        {M::Measures, "x:y", 3, 0},
    };
    for (const auto& cs : cases) {
        list->setTimeSignatureMode(cs.mode);
        list->setStartTime(cs.before);
        list->setStartTimeWithDisplayString(cs.typed);
        EXPECT_NEAR(list->startTime(), cs.want, 1e-6) << int(cs.mode) << " \"" << cs.typed << "\"";
    }
}

TEST_F(CueTimeFormats, AStartTimeChangeOffersToShiftTheCues) {
    list->setTimeSignatureMode(M::Seconds);
    list->deleteCues(list->cues());
    list->setStartTime(10);
    auto cue = list->createCueAtTime(1);
    auto locked = list->createCueAtTime(20);
    locked->setLocked(true);
    struct Case {
        int answer;
        double wantStart, wantCue;
    } cases[] = {
        {kAlertOtherReturn, 10, 1},      // Cancel
        {kAlertAlternateReturn, 12, 1},  // No: only the start time
    };
    // Both answers leave the cue at 1, so only the start time has to be put back for each round.
    for (const auto& cs : cases) {
        list->setStartTime(10);
        setAlertTestAnswer(cs.answer);
        // A new capture each round keeps the alert text of the previous answer from satisfying
        // this check.
        logging::Capture log;
        list->setStartTimeWithDisplayString("12", true);
        EXPECT_TRUE(log.contains("Automatically adjust the time stamp of existing cues from 10.00 to 12?"));
        EXPECT_EQ(list->startTime(), cs.wantStart);
        EXPECT_EQ(cue->startTime(), cs.wantCue);
    }
    // Accepting comes last because it really moves the cue: the start goes from 10 to 12, so the
    // cue goes from 1 to 3. The locked one stays at 20.
    list->setStartTime(10);
    setAlertTestAnswer(kAlertDefaultReturn);
    list->setStartTimeWithDisplayString("12", true);
    EXPECT_EQ(list->startTime(), 12);
    EXPECT_EQ(cue->startTime(), 3);
    EXPECT_EQ(locked->startTime(), 20);
    // The same value or no dialog asked: no alert.
    clearAlertTestAnswer();
    // This capture stays open to the end of the test, so the later check covers the full-screen
    // case too.
    logging::Capture log;
    list->setStartTimeWithDisplayString("12", true);
    list->setStartTimeWithDisplayString("14", false);
    EXPECT_FALSE(log.contains("Automatically adjust"));
    EXPECT_EQ(list->startTime(), 14);
    // A full-screen output would hide the alert: the typed time is taken without asking.
    {
        cuestest::FullscreenCanvas fullscreen;
        // Cancel would keep the start at 14, so reaching 16 also shows that the answer was not
        // used.
        setAlertTestAnswer(kAlertOtherReturn);
        list->setStartTimeWithDisplayString("16", true);
    }
    EXPECT_FALSE(log.contains("Automatically adjust"));
    EXPECT_EQ(list->startTime(), 16);
    EXPECT_EQ(cue->startTime(), 3) << "the cues keep their times";
}

TEST_F(CueTimeFormats, SyncOffsetsAndSettingLimits) {
    list->setTimeSignatureMode(M::Seconds);
    list->setSyncOffsetWithDisplayString("-0.5");
    EXPECT_EQ(list->syncOffset(), -0.5);
    EXPECT_EQ(list->syncOffsetDisplayString(), "-2.00");  // no source: offset x beats per measure
    list->setSyncOffsetWithDisplayString("+");
    EXPECT_EQ(list->syncOffset(), -0.5);

    // The rows pin the frame rate to 1 to 100, beats and divisions to 1 to 9, and the tempo to at
    // least 1. NaN ends at the upper limit for the frame rate but at the lower one for the tempo.
    struct Limit {
        double fps;
        int64_t beats, divisions;
        double bpm;
        double wantFPS;
        int32_t wantBeats, wantDivisions;
        double wantBPM;
    } limits[] = {
        {0, 0, 0, 0.5, 1, 1, 1, 1},
        {240, 12, 12, -5, 100, 9, 9, 1},
        {NAN, 3, 2, NAN, 100, 3, 2, 1},
        {25, 4, 4, 140, 25, 4, 4, 140},
    };
    for (const auto& l : limits) {
        list->setDisplayFPS(l.fps);
        list->setClockBeatsPerMeasure(l.beats);
        list->setClockDivisions(l.divisions);
        list->setClockBPM(l.bpm);
        EXPECT_EQ(list->displayFPS(), l.wantFPS);
        EXPECT_EQ(list->clockBeatsPerMeasure(), l.wantBeats);
        EXPECT_EQ(list->clockDivisions(), l.wantDivisions);
        EXPECT_EQ(list->clockBPM(), l.wantBPM);
    }
    list->setLoopMode(7);
    EXPECT_EQ(list->loopMode(), 2);
    list->setLoopMode(1);
    EXPECT_EQ(list->loopMode(), 1);
}

TEST_F(CueTimeFormats, TheFlattenedListFollowsGroupFlags) {
    list->deleteCues(list->cues());
    auto a = list->createCueAtTime(1), b = list->createCueAtTime(1);
    auto g = list->createGroupForCues({a, b});
    // With both cues out of the top-level array, they can be reached only through the group.
    // Turning the group off then empties the result, although a itself was never disabled.
    list->cuesArray()->lockRemoveObject(a);
    list->cuesArray()->lockRemoveObject(b);
    b->setEnabled(false);
    EXPECT_EQ(list->createFlattenedEnabledCuesArray().size(), 2u);
    g->setEnabled(false);
    EXPECT_TRUE(list->createFlattenedEnabledCuesArray().empty());
}
