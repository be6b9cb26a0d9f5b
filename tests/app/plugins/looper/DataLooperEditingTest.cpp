// The track editor's edits on value lists, its undo steps, and the views' geometry.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "app/foundation/containers/KXPasteboard.h"
#include "app/plugins/looper/DataLooperTrackDrawing.h"
#include "app/plugins/looper/DataLooperTrackEditing.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "tests/support/TestEnvironment.h"

using trackediting::Edit;

namespace {
DataLooperTrackValues ramp(double length, int points) {
    DataLooperTrackValues v;
    for (int i = 0; i <= points; ++i) v.push_back({length * i / points, double(i) / points});
    return v;
}

// A track whose teardown asks for another track's session, as a closing editor does.
struct TrackAskingOnTeardown : DataLooperTrack {
    Ref<DataLooperTrack> other;
    ~TrackAskingOnTeardown() override { DataLooperEditSession::forTrack(other); }
};

void expectSorted(const DataLooperTrackValues& v) {
    for (size_t i = 1; i < v.size(); ++i) ASSERT_LE(v[i - 1].time, v[i].time) << i;
}
}  // namespace

TEST(DataLooperEditingTest, InsertValueAtTimeKeepsTheCurve) {
    struct Case {
        DataLooperTrackValues list;
        double t;
        DataLooperTrackValues want;
    } cases[] = {
        {{}, 2, {{2, 0}}},
        {{{0, 0}, {1, 1}}, 0.25, {{0, 0}, {0.25, 0.25}, {1, 1}}},
        {{{0, 0}, {1, 1}}, 1, {{0, 0}, {1, 1}}},
        {{{0, 0}, {1, 1}}, 3, {{0, 0}, {1, 1}, {3, 1}}},
        {{{1, 0.5}}, 0, {{0, 0.5}, {1, 0.5}}},
    };
    for (Case& c : cases) {
        trackediting::insertValueAtTime(c.list, c.t);
        EXPECT_EQ(c.list, c.want) << c.t;
    }
}

TEST(DataLooperEditingTest, WarpStretchesOneSideAndCompressesTheOther) {
    const DataLooperTrackValues v = ramp(4, 8);  // 0, 0.5, ... 4
    // The warp point at 2 moved to 3 between 0 and 4: [0,2] stretched over [0,3].
    const DataLooperTrackValues w = trackediting::warp(v, 0, 2, 3, 4);
    expectSorted(w);
    EXPECT_NEAR(interpolatedValueForTime(w, 3), interpolatedValueForTime(v, 2), 1e-12);
    EXPECT_NEAR(interpolatedValueForTime(w, 1.5), interpolatedValueForTime(v, 1), 1e-12);
    EXPECT_NEAR(interpolatedValueForTime(w, 3.5), interpolatedValueForTime(v, 3), 1e-12);
    EXPECT_DOUBLE_EQ(w.back().time, 4);
    // Pushed onto its previous neighbour: the material between them goes.
    const DataLooperTrackValues onto = trackediting::warp(v, 1, 2, 1, 3);
    for (const auto& p : onto) EXPECT_FALSE(p.time > 1 && p.time < 1.5 && p.value < 0.375) << p.time;
    EXPECT_NEAR(interpolatedValueForTime(onto, 3.5), interpolatedValueForTime(v, 3.5), 1e-12);
    EXPECT_EQ(trackediting::warp(v, 0, 2, 2, 4), v);
}

TEST(DataLooperEditingTest, SectionsMoveTradePlacesAndCopiesOverwrite) {
    const Edit in{{{0, 0.1}, {1, 0.9}, {2, 0.1}, {3, 0.5}, {4, 0.5}}, {{1, 0}, {2, 0}}};
    struct Case {
        double delta;
        bool copy;
        double at, want;  // the value at a time afterwards
        double warp0;
    } cases[] = {
        {1, false, 2.0, 0.9, 2},   // moved right by one: its start lands on 2
        {1, false, 1.0, 0.1, 2},   // what it passed over lands at the old start
        {-5, false, 0.0, 0.9, 0},  // clamped at 0
        {9, false, 3.0, 0.9, 3},   // clamped at the rounded length
        {1, true, 1.0, 0.9, 2},    // a copy leaves the section where it was
        {1, true, 2.0, 0.9, 2},    // and overwrites the destination
    };
    for (const Case& c : cases) {
        const Edit out = trackediting::moveSection(in, 1, 2, c.delta, c.copy);
        expectSorted(out.values);
        EXPECT_NEAR(interpolatedValueForTime(out.values, c.at), c.want, 1e-12) << c.delta << c.copy << c.at;
        ASSERT_EQ(out.warps.size(), 2u);
        EXPECT_DOUBLE_EQ(out.warps[0].time, c.warp0) << c.delta;
        EXPECT_DOUBLE_EQ(out.values.back().time, 4);
    }
}

TEST(DataLooperEditingTest, LengthChangesAtEitherEnd) {
    const Edit in{ramp(2, 4), {{1, 0}}};
    struct Case {
        double len;
        bool atStart;
        double last, firstValueAfter1;
        double warp;
    } cases[] = {
        {3, true, 3, 0.0, 2},  {1, true, 1, 1.0, 0},    {3, false, 3, 0.5, 1},
        {1, false, 1, 0.5, 1}, {0.2, false, 1, 0.5, 1},
    };
    for (const Case& c : cases) {
        const Edit out = trackediting::changeLength(in, c.len, c.atStart);
        expectSorted(out.values);
        EXPECT_DOUBLE_EQ(out.values.back().time, c.last) << c.len << c.atStart;
        EXPECT_NEAR(interpolatedValueForTime(out.values, 1), c.firstValueAfter1, 1e-12) << c.len << c.atStart;
        ASSERT_EQ(out.warps.size(), 1u);
        EXPECT_DOUBLE_EQ(out.warps[0].time, c.warp);
    }
}

TEST(DataLooperEditingTest, CopyAndPasteBlocks) {
    const DataLooperTrackValues track = {{0, 0.1}, {0.5, 0.2}, {1, 0.3}, {1.5, 0.4}, {2, 0.5}};
    EXPECT_EQ(trackediting::blockOfSection(track, 1, 2).size(), 48u);
    const DataLooperTrackValues block = ramp(2, 2);  // 0, 1, 2
    const Edit four{ramp(4, 4), {{1, 0}, {3, 0}}};

    auto inserted = trackediting::pasteByInserting(four, block);
    ASSERT_TRUE(inserted);
    EXPECT_DOUBLE_EQ(inserted->values.back().time, 6);
    EXPECT_NEAR(interpolatedValueForTime(inserted->values, 1), 0.5, 1e-12);
    EXPECT_EQ(inserted->warps, (DataLooperTrackValues{{0, 0}, {2, 0}, {3, 0}, {5, 0}}));

    auto section = trackediting::pasteByReplacingSection(four, block, 1, 2);
    ASSERT_TRUE(section);
    EXPECT_DOUBLE_EQ(section->values.back().time, 4);
    EXPECT_NEAR(interpolatedValueForTime(section->values, 1.5), 0.5, 1e-12);  // twice as fast
    EXPECT_EQ(section->warps, four.warps);

    auto replaced = trackediting::pasteByReplacingTrack({{3, 0.1}, {4.5, 0.7}});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->values, (DataLooperTrackValues{{0, 0.1}, {1.5, 0.7}, {2, 0.7}}));
    EXPECT_TRUE(replaced->warps.empty());
    EXPECT_FALSE(trackediting::pasteByInserting(four, {{1, 0.5}}));  // a span of 0

    // Through the internal pasteboard, also after it was saved and loaded again.
    KXPasteboard::storeObject(Value(Value::Data(10, 0)), trackediting::kPasteboardKey, trackediting::kPasteboardName);
    EXPECT_FALSE(trackediting::storedBlock());
    trackediting::storeBlock(looperdata::encode(block));
    auto defaults = UserDefaults::openAt(::testing::TempDir() + "/looper_pasteboard.plist");
    ASSERT_TRUE(defaults);
    KXPasteboard::_saveToDefaults(*defaults);
    KXPasteboard::pasteboardNamed(trackediting::kPasteboardName)->dataDict()->lockRemoveAllObjects();
    EXPECT_FALSE(trackediting::storedBlock());
    KXPasteboard::_loadFromDefaults(*defaults);
    EXPECT_EQ(trackediting::storedBlock(), block);
}

TEST(DataLooperEditingTest, EditsAreOneUndoStepAndRefusedWhileRecordingOrLocked) {
    auto track = DataLooperTrack::make();
    ASSERT_TRUE(track->editCompleteLoadTrackVals(ramp(2, 4)));
    const DataLooperTrackValues loop = track->values();
    auto session = DataLooperEditSession::make();
    session->setTrack(track);
    ASSERT_TRUE(session->addWarpPoint(1));
    auto pasted = trackediting::pasteByReplacingTrack({{0, 0.9}, {1, 0.9}});
    ASSERT_TRUE(session->complete(*pasted));
    EXPECT_EQ(track->values(), pasted->values);
    ASSERT_TRUE(session->undo());
    EXPECT_EQ(track->values(), loop);
    EXPECT_EQ(session->current().warps, (DataLooperTrackValues{{1, 0}}));
    ASSERT_TRUE(session->redo());
    EXPECT_EQ(track->values(), pasted->values);
    ASSERT_TRUE(session->undo());

    // Recording or locked: no edit, no undo, no redo.
    track->setMode(DataLooperTrack::kRecAdd);
    EXPECT_FALSE(session->complete(*pasted));
    EXPECT_FALSE(session->redo());
    track->setMode(DataLooperTrack::kSolo);
    track->lockButton()->setBoolValue(true);
    EXPECT_FALSE(session->redo());
    track->lockButton()->setBoolValue(false);
    EXPECT_TRUE(session->redo());

    // The end of a recording is one step back to the values before it.
    const DataLooperTrackValues beforeRecording = track->values();
    track->setMode(DataLooperTrack::kRecNew);
    track->applyClockTime(0.3);
    track->applyClockTime(0.6);
    track->setMode(DataLooperTrack::kPlay);
    session->recordingEnded();
    EXPECT_NE(track->values(), beforeRecording);
    ASSERT_TRUE(session->undo());
    EXPECT_EQ(track->values(), beforeRecording);
    track->prepareToBeDeleted();
}

TEST(DataLooperEditingTest, APressOnThePreviewPicksTheNearestMeasure) {
    struct Case {
        double p, maxDuration, lastTime;
        int64_t want;
    } cases[] = {{2.7 / 4, 4, 1.25, 2}, {0.0, 4, 0.5, 0}, {0.99, 4, 0.9, 3}, {0.5, 1, 0.25, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DataLooperTrackPreviewView::measureForPress(c.p, c.maxDuration, c.lastTime), c.want) << c.p;
}

TEST(DataLooperEditingTest, EveryOtherBeatIsShadedWhenMeasuresAreWideEnough) {
    struct Case {
        double width, span;
        int beats;
        size_t quads;
    } cases[] = {{800, 4, 4, 8}, {500, 4, 4, 0}, {800, 4, 3, 8}, {800, 0, 4, 0}, {800, 4, 0, 0}};
    for (const Case& c : cases) {
        const auto shading = looperdrawing::beatShading(c.span, c.beats, gfx::Rect(0, 0, c.width, 40));
        EXPECT_EQ(shading.size(), c.quads) << c.width << " " << c.beats;
        if (!shading.empty()) {
            EXPECT_FLOAT_EQ(shading[1].first, float(c.width / (c.span * c.beats) * 2));
            EXPECT_LE(shading.back().second, c.width);
        }
    }
}

TEST(DataLooperEditingTest, GuidesLaidOutFromTheRightStayWithTheFixedEnd) {
    const gfx::Rect r(10, 0, 400, 40);
    struct Case {
        double span;
        bool fromRight;
        std::vector<float> lines;
    } cases[] = {{3.5, false, {10 + 400 / 3.5f, 10 + 800 / 3.5f, 10 + 1200 / 3.5f}},
                 {3.5, true, {410 - 400 / 3.5f, 410 - 800 / 3.5f, 410 - 1200 / 3.5f}},
                 {1, true, {}}};
    for (const Case& c : cases) {
        const std::vector<float> lines = looperdrawing::measureLineXs(c.span, r, c.fromRight);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.span << c.fromRight;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(lines[i], c.lines[i], 1e-3) << i;
    }
    // One measure of four beats, 100 pixels each: beats 1 and 3 from the left; from the right
    // each quad starts b·K left of the end and runs K to the right (the first one has no width).
    using Ranges = std::vector<std::pair<float, float>>;
    EXPECT_EQ(looperdrawing::beatShading(1, 4, r, false), (Ranges{{10, 110}, {210, 310}}));
    EXPECT_EQ(looperdrawing::beatShading(1, 4, r, true), (Ranges{{410, 410}, {210, 310}}));
}

TEST(DataLooperEditingTest, ViewGeometryStaysFiniteAndBounded) {
    const gfx::Rect r(0, 0, 600, 40);
    struct Case {
        DataLooperTrackValues values;
        size_t maxVertices, maxLines;
    } cases[] = {
        {{}, 0, 0},
        {{{0, 0.5}}, 601, 0},                 // a whole Rec(New) pass: length 0
        {{{0, 0.5}, {1e12, 0}}, 601, 0},      // far more measures than pixels
        {ramp(4, 10000), 601, 3},             // more values than pixel columns
        {{{0, NAN}, {1, INFINITY}}, 601, 0},  // not finite: clamped
    };
    for (const Case& c : cases) {
        const double span = looperdrawing::span(c.values);
        EXPECT_TRUE(std::isfinite(span) && span >= 1);
        const std::vector<float> curve = looperdrawing::curveVertices(c.values, span, r);
        EXPECT_LE(curve.size() / 2, c.maxVertices);
        for (float f : curve) ASSERT_TRUE(std::isfinite(f));
        EXPECT_LE(looperdrawing::measureLineXs(span, r).size(), c.maxLines);
        EXPECT_TRUE(std::isfinite(looperdrawing::xForTime(1e300, span, r)));
    }
}

TEST(DataLooperEditingTest, SnappingFindsTheTurningPointNearTheMiddle) {
    // A peak at 2.0 in a tent of 41 values over 4 measures.
    DataLooperTrackValues tent;
    for (int i = 0; i <= 40; ++i) tent.push_back({i * 0.1, 1.0 - std::abs(i * 0.1 - 2.0) / 2.0});
    struct Case {
        double t, window, want;
    } cases[] = {
        {2.12, 0.4, 2.0},   // the peak inside the window
        {2.05, 0.1, 2.05},  // fewer than five values in the window: unchanged
        {1.0, 0.4, 1.0},    // no turning point near the middle: unchanged
    };
    for (const Case& c : cases) EXPECT_NEAR(trackediting::snappedTime(tent, c.t, c.window), c.want, 1e-9) << c.t;
}

// A session dropped for its deleted track holds the track's last reference; the track goes
// after the sessions' lock is given up, so its teardown may ask for a session.
TEST(DataLooperEditingTest, ADroppedSessionReleasesItsTrackOutsideTheSessionsLock) {
    auto other = DataLooperTrack::make();
    {
        auto track = makeObject<TrackAskingOnTeardown>();
        track->other = other;
        ASSERT_TRUE(DataLooperEditSession::forTrack(track));
        track->prepareToBeDeleted();
    }
    testenv::finishWithin(std::chrono::seconds(10), "a session asked for while a dropped one's track goes",
                          [&] { EXPECT_EQ(DataLooperEditSession::forTrack(other)->track(), other); });
}
