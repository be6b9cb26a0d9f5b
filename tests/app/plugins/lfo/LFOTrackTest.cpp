/*
 * Tests an LFO waveform track end to end through the main OSC address space. A track is bound to
 * an address node and an owner, publishes evaluated values to that node, and records a new curve
 * from messages arriving at its record receiver's source. The tests steer recording with a fake
 * clock: set the time, dispatch a sample, then tick the track so it can end the recording, and
 * compare the resulting nodes. The last test runs recording, drawing and clicking on three threads
 * against one track.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/plugins/lfo/LFOPluginWaveformDS.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Event.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/control/ControlTestSupport.h"

using controltest::FakeSlider;

namespace {
// One address space serves the whole process, so each test uses its own plug-in name to keep its
// nodes apart from those of the others.
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

struct Owner : Object, WaveformDelegateProtocol {
    // Atomic because the stress test alters the waveform from more than one thread, and the
    // callback may arrive on either.
    std::atomic<int> changes{0};
    void waveformDidChange(KXWaveform&) override { ++changes; }
};

// A track at /<plug-in>/<name> with a fake clock and an enabled record receiver on its own source.
struct Track {
    // Declared before the track, so it is built first and destroyed last.
    Ref<Owner> owner = std::make_shared<Owner>();
    Ref<LFOPluginWaveformDS> track;
    double now = 100;
    std::string source;
    Track(const std::string& plugin, const std::string& name) {
        track =
            LFOPluginWaveformDS::createWithNode(space()->findNodeForAddress("/" + plugin + "/" + name, true), owner);
        // The lambda captures this, so a Track must stay at the address where it was built; a
        // copy's clock would still read the original's time.
        track->setClock([this] { return now; });
        // The source sits under a separate "Src" branch because a track refuses its own node as a
        // record source.
        source = "/" + plugin + "Src/" + name;
        space()->findNodeForAddress(source, true);
        track->recordNode()->setSrcString(source);
        track->recordNode()->setEnabled(true);
    }
    ~Track() { track->prepareToBeDeleted(); }
    // Sends v to the record source at t seconds since the recording started.
    void send(double t, double v) {
        // Moves the clock before dispatching, so the sample is taken at 100 + t; a negative t
        // gives a time before a recording that starts at 100.
        now = 100 + t;
        auto msg = OSCMessage::createWithAddress(source);
        // Values travel as floats, which is why recorded heights are compared with a tolerance of
        // 1e-6 rather than exactly.
        msg->addFloat(static_cast<float>(v));
        space()->dispatchMessage(msg);
    }
    std::vector<std::pair<double, double>> points() const {
        std::vector<std::pair<double, double>> out;
        for (const auto& n : track->nodes()) out.emplace_back(n->x(), n->y());
        return out;
    }
};

// Passes whatever is published at path on to slider, whose received() then lists it. The caller
// keeps the receiver and ends it with prepareToBeDeleted.
Ref<FloatNodeReceiver> listen(const std::string& path, const Ref<FakeSlider>& slider) {
    auto r = FloatNodeReceiver::createWithSrc(path, true);
    r->setDelegate(slider);
    return r;
}
}  // namespace

TEST(LFOTrack, PublishesToItsNodeAndRemovesItWhenDeleted) {
    auto owner = std::make_shared<Owner>();
    // A missing node or a missing owner yields no track at all.
    EXPECT_FALSE(LFOPluginWaveformDS::createWithNode(nullptr, owner));
    EXPECT_FALSE(LFOPluginWaveformDS::createWithNode(space()->findNodeForAddress("/LFO pub/x", true), nullptr));
    auto track = LFOPluginWaveformDS::createWithNode(space()->findNodeForAddress("/LFO pub/Ramp", true), owner);
    track->resetToDefaultForType(2);
    auto slider = FakeSlider::make();
    auto r = listen("/LFO pub/Ramp", slider);
    // The type 2 curve rises with time, so a quarter of the way through it reads 0.25, and the
    // listener gets that same value once.
    EXPECT_DOUBLE_EQ(track->evaluateAndPublishResultForTime(0.25), 0.25);
    EXPECT_EQ(slider->received(), std::vector<double>{0.25});
    // The track's own node is no record source.
    track->recordNode()->setSrcString("/LFO pub/Ramp");
    EXPECT_EQ(track->recordNode()->srcString(), "/Mouse/X");
    track->prepareToBeDeleted();
    // Without the second argument the lookup does not create the node, so a null result shows that
    // deleting the track removed it.
    EXPECT_FALSE(space()->findNodeForAddress("/LFO pub/Ramp"));
    EXPECT_EQ(track->createSnapshot(), Value());
    r->prepareToBeDeleted();
}

// A copy loading its original's snapshot keeps its own unique name: the original's node and its
// receivers are left alone.
TEST(LFOTrack, LoadingASiblingsNameIsRefused) {
    auto owner = std::make_shared<Owner>();
    auto sine = LFOPluginWaveformDS::createWithNode(space()->findNodeForAddress("/LFO dup/Sine", true), owner);
    sine->resetToDefaultForType(3);
    auto copy = LFOPluginWaveformDS::createWithNode(space()->findNodeForAddress("/LFO dup/Sine 1", true), owner);
    // The snapshot carries the name "Sine", which is already taken by a live sibling.
    copy->loadSnapshot(sine->createSnapshot());
    EXPECT_EQ(copy->trackName(), "Sine 1");
    EXPECT_FALSE(copy->setTrackName("Sine"));
    auto slider = FakeSlider::make();
    auto r = listen("/LFO dup/Sine", slider);
    sine->evaluateAndPublishResultForTime(0.25);
    copy->evaluateAndPublishResultForTime(0.75);
    // Both tracks publish, but only the first may reach this listener: had the copy taken over the
    // address, there would be two values. The size is asserted before indexing.
    ASSERT_EQ(slider->received().size(), 1u);
    EXPECT_NEAR(slider->received()[0], 1.0, 1e-6);
    // The copy goes first, to show that its teardown leaves the sibling's node in place.
    copy->prepareToBeDeleted();
    EXPECT_TRUE(space()->findNodeForAddress("/LFO dup/Sine"));
    sine->prepareToBeDeleted();
    r->prepareToBeDeleted();
}

TEST(LFOTrack, RecordingKeepsStepsPeaksAndTroughs) {
    using Points = std::vector<std::pair<double, double>>;
    // Expected x is seconds divided by the 2 s duration: the peak sampled at 0.6 s lands at 0.3,
    // and the last sample at 1.2 s lands at 0.6. Samples between turning points leave no nodes. In
    // the step case the value 0.5 from 0.2 s is held until 1.0 s, giving nodes at 0.1 and 0.5
    // before the drop to 0.2 at the same x.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> samples;  // (seconds, value) over a 2 s recording
        double endAt;                                    // the tick that ends it
        Points expected;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing arrives", {}, 2.0, {{0, 0.3}, {0, 0.3}}},
        {"steady rise", {}, 2.0, {{0, 0.4}, {0.95, 0.78}}},
        {"rise then fall: a peak",
         {{0.02, 0.4}, {0.1, 0.45}, {0.2, 0.5}, {0.3, 0.6}, {0.4, 0.7}, {0.5, 0.8}, {0.6, 0.9},
          {0.7, 0.8}, {0.8, 0.7}, {0.9, 0.6}, {1.0, 0.5}, {1.1, 0.4}, {1.2, 0.3}},
         2.0, {{0, 0.4}, {0.3, 0.9}, {0.6, 0.3}}},
        {"fall then rise: a trough",
         {{0.02, 0.6}, {0.1, 0.55}, {0.2, 0.5}, {0.3, 0.4}, {0.4, 0.3}, {0.5, 0.2}, {0.6, 0.1},
          {0.7, 0.2}, {0.8, 0.3}, {0.9, 0.4}, {1.0, 0.5}, {1.1, 0.6}, {1.2, 0.7}},
         2.0, {{0, 0.6}, {0.3, 0.1}, {0.6, 0.7}}},
        {"hold then step", {{0.02, 0.4}, {0.1, 0.45}, {0.2, 0.5}, {1.0, 0.2}}, 2.0,
         {{0, 0.4}, {0.1, 0.5}, {0.5, 0.5}, {0.5, 0.2}, {0.5, 0.2}}},
    };
    // clang-format on
    for (Case c : cases) {
        // This case's samples are generated into the loop's own copy of the table row. The last
        // one is at 1.9 s with 0.4 + 0.02 * 19 = 0.78, hence the node at (0.95, 0.78).
        if (std::string(c.what) == "steady rise") {
            c.samples = {{0.02, 0.4}};
            for (int i = 1; i <= 19; ++i) c.samples.emplace_back(0.1 * i, 0.4 + 0.02 * i);
        }
        Track t("LFO rec", "T");
        t.send(-1, 0.3);  // before the start: the value the recording starts from
        // The early sample left the clock at 99; the recording has to start at 100 for the sample
        // times to count from zero.
        t.now = 100;
        t.track->prepareToRecordNewWaveformForDuration(2);
        ASSERT_TRUE(t.track->recording()) << c.what;
        EXPECT_DOUBLE_EQ(t.track->recordTime(), 0);
        for (auto [s, v] : c.samples) t.send(s, v);
        t.now = 100 + c.endAt;
        t.track->finishRecordIfNeeded();
        EXPECT_FALSE(t.track->recording()) << c.what;
        // A record time of -1 means no recording is running, as distinct from 0 at its start.
        EXPECT_DOUBLE_EQ(t.track->recordTime(), -1);
        Points got = t.points();
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-6) << c.what << " node " << i;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-6) << c.what << " node " << i;
        }
    }
}

TEST(LFOTrack, RecordingNeedsAnUnlockedCurveAndAnEnabledReceiver) {
    Track t("LFO lock", "T");
    t.track->resetToDefaultForType(0);
    t.track->setLocked(true);
    t.track->prepareToRecordNewWaveformForDuration(2);
    EXPECT_FALSE(t.track->recording());
    // Unlocked again so that the disabled receiver is the sole reason for the second refusal.
    t.track->setLocked(false);
    t.track->recordNode()->setEnabled(false);
    t.track->prepareToRecordNewWaveformForDuration(2);
    EXPECT_FALSE(t.track->recording());
    // The refused starts must leave the three nodes of the type 0 curve untouched.
    EXPECT_EQ(t.track->nodes().size(), 3u);
}

// A duration in measures of a clock records for that many measures of its tempo.
TEST(LFOTrack, RecordDurationInMeasuresRunsInSeconds) {
    struct Case {
        double measures;
        int beats;
        double bpm, seconds;
    };
    // Seconds are measures * beats * 60 / bpm: 2 measures of 3 beats at 90 give 4 s. A zero or
    // negative tempo, or a negative measure count, gives 0.
    const Case cases[] = {{1, 4, 120, 2}, {2, 3, 90, 4}, {0.5, 4, 60, 2}, {1, 4, 0, 0}, {1, 4, -5, 0}, {-1, 4, 120, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LFOPluginWaveformDS::recordSecondsForMeasures(c.measures, c.beats, c.bpm), c.seconds)
            << c.measures << " measures of " << c.beats << " at " << c.bpm;

    Track t("LFO measures", "T");
    t.now = 100;
    t.track->prepareToRecordNewWaveformForDuration(LFOPluginWaveformDS::recordSecondsForMeasures(1, 4, 120));
    // At 1.9 s of 2 the tick must not end the recording; at exactly 2 s it must.
    t.now = 101.9;
    t.track->finishRecordIfNeeded();
    EXPECT_TRUE(t.track->recording());
    t.now = 102;
    t.track->finishRecordIfNeeded();
    EXPECT_FALSE(t.track->recording());
}

// Recordings start and end on an input thread (each removing every node and redrawing the
// curve's points) while the editor lays out and walks its sprites on the draw thread and the
// main thread Option-clicks nodes away and onto the background (run under the thread sanitizer).
TEST(LFORecordingStress, RecordingsWhileTheEditorDrawsAndNodesAreOptionClicked) {
    Track t("LFO stress", "Waveform");
    // Replaces the fixture's plain double clock, since the time is now written on the recorder
    // thread while other threads use the track.
    std::atomic<double> now{0};
    t.track->setClock([&] { return now.load(); });
    t.track->resetToDefaultForType(1);
    auto view = KXWaveformGLView::initWithFrame(gfx::Rect(0, 0, 228, 100));
    view->setWaveforms({t.track});
    KXWaveformInspector::instance()->inspectThisObject(t.track);
    view->updateSprites();

    std::atomic<bool> stop{false};
    std::atomic<int> draws{0}, recordings{0};
    std::thread drawer([&] {
        while (!stop.load()) {
            view->updateSprites();
            // Walks a copy of the sprite array, whose references keep the sprites alive while the
            // other threads change the curve.
            for (const Ref<KXSprite>& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy())
                if (auto node = std::dynamic_pointer_cast<KXWaveformNode>(s->NRUserInfo())) (void)node->y();
            ++draws;
        }
    });
    std::thread recorder([&] {
        while (!stop.load()) {
            now = 0;
            t.track->prepareToRecordNewWaveformForDuration(2);
            // Rises, falls and holds, 0.2 s apart; the eleventh sample is past the end.
            for (int i = 1; i <= 11; ++i) {
                now = 0.2 * i;
                // Built by hand instead of through Track::send, which would write the fixture's
                // non-atomic clock.
                auto msg = OSCMessage::createWithAddress(t.source);
                msg->addFloat(float(i % 4) / 4);
                space()->dispatchMessage(msg);
            }
            t.track->finishRecord();
            ++recordings;
        }
    });

    int clicks = 0;
    // The loop goes on until recordings, draws and clicks have each reached 200, with 60 seconds
    // as the limit for a run that makes too little progress.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((recordings.load() < 200 || draws.load() < 200 || clicks < 200) &&
           std::chrono::steady_clock::now() < deadline) {
        for (const Ref<KXSprite>& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy()) {
            // Only node sprites and sprites with an action callback are clicked; the rest do not
            // count towards the total.
            if (!std::dynamic_pointer_cast<KXWaveformNode>(s->NRUserInfo()) && !s->hasActionCallback()) continue;
            const gfx::Point at{s->rect().midX(), s->rect().midY()};
            // Press and release go to the sprite's centre as a pair. The sprite may already have
            // been dropped from the view by then, which is part of what is exercised.
            s->receivedEvent(kKXSpriteMouseDown, at, ui::kAlternateKeyMask);
            s->receivedEvent(kKXSpriteMouseUp, at, ui::kAlternateKeyMask);
            ++clicks;
        }
    }
    // Both workers must be joined before the final checks and before the locals they capture by
    // reference go out of scope.
    stop = true;
    recorder.join();
    drawer.join();
    EXPECT_GE(recordings.load(), 200) << "stalled";
    EXPECT_GE(clicks, 200) << "stalled";
    view->updateSprites();
    // Whatever nodes the race left behind, the curve must still evaluate to finite numbers, both
    // ends included.
    for (const double u : {0.0, 0.3, 0.7, 1.0}) EXPECT_TRUE(std::isfinite(t.track->evaluateAtTime(u))) << u;
    // The inspector is a shared instance that outlives this test, so it lets go of the track
    // before the view and the track are torn down.
    KXWaveformInspector::instance()->uninspectAll();
    view->prepareToBeDeleted();
}
