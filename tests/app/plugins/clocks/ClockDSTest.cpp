// The clock engine on a fake clock: published nodes at known times, measures counted across
// stalls, tempo changes that keep the phase, bounded settings, node lists that follow the
// settings, and the tempo-sharing re-sync.

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/Log.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;

namespace {
class ClockDSTest : public ClockFixture {
protected:
    void tickAt(double t) {
        advanceTo(t);
        ds_->clockDSProc();
    }
};

class FakeLink : public ClockLinkProtocol {
public:
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override { enabled_ = e; }
    int numberOfPeers() const override { return 1; }
    void setBeatsPerMeasure(double) override {}
    bool getBeatAndBPM(double& beat, double& bpm) override {
        beat = beat_;
        bpm = bpm_;
        return true;
    }
    void setBeatAndBPM(double, double, bool) override { ++pushes; }

    bool enabled_ = false;
    double beat_ = 0, bpm_ = 120;
    int pushes = 0;
};
}  // namespace

TEST_F(ClockDSTest, NewEngineNodes) {
    EXPECT_FLOAT_EQ(value("BPM"), 120.0f);
    EXPECT_FLOAT_EQ(value("Running"), 1.0f);
    for (int k = 1; k <= 8; ++k) EXPECT_FLOAT_EQ(value("Beats/Beat0" + std::to_string(k)), 0.0f) << k;
    EXPECT_FALSE(nodeExists(root_ + "/Beats/Beat09"));
    for (const char* bars : {"02 Bars", "04 Bars", "08 Bars", "16 Bars", "32 Bars"})
        EXPECT_FLOAT_EQ(value(std::string("Bars/") + bars), 0.0f) << bars;
    EXPECT_EQ(ds_->stringOfDownbeatDataSource(), root_ + "/Beats/Beat01");
}

// 120 BPM, 4 beats of 4 divisions: a 2 s measure of sixteen 0.125 s divisions.
TEST_F(ClockDSTest, NodesAtKnownTimes) {
    ds_->setDivisions(4);
    ASSERT_EQ(ds_->subdivisionNodes()->count(), 16u);
    struct Case {
        double t, position, time;
        int division;
        double everyBeat;
    };
    const Case cases[] = {
        {0.30, 0.15, 0.15, 2, 0.0},  // third division, not on a beat
        {0.50, 0.25, 0.25, 4, 1.0},  // second beat
        {1.99, 0.995, 0.995, 15, 0.0},
        {5.00, 0.50, 2.50, 8, 1.0},  // two measures later, third beat
    };
    for (const auto& c : cases) {
        tickAt(c.t);
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(value("MeasurePosition"), c.position, 1e-5);
        EXPECT_NEAR(value("Time"), c.time, 1e-5);
        EXPECT_EQ(ds_->currentDivision(), c.division);
        char name[32];
        std::snprintf(name, sizeof name, "Beats/Beat%02d", c.division + 1);
        EXPECT_FLOAT_EQ(value(name), 1.0f);
        EXPECT_FLOAT_EQ(value("Every Division"), 1.0f);
        EXPECT_FLOAT_EQ(value("Every Beat"), c.everyBeat);
    }
    EXPECT_FLOAT_EQ(value("Beats/Beat03"), 0.0f);  // earlier divisions fell back
    EXPECT_NEAR(value("Bars/02 Bars"), 0.25, 1e-5);
    EXPECT_NEAR(value("Bars/04 Bars"), 0.625, 1e-5);
    EXPECT_NEAR(value("Bars/32 Bars"), 2.5 / 32, 1e-5);
    tickAt(5.01);  // same division: the division pulse falls
    EXPECT_FLOAT_EQ(value("Every Division"), 0.0f);
}

TEST_F(ClockDSTest, StallCountsMeasuresAtOnce) {
    tickAt(7.0);  // 3.5 measures of 2 s
    EXPECT_EQ(ds_->measuresElapsed(), 3);
    EXPECT_NEAR(ds_->measurePosition(), 0.5, 1e-9);
    // A stall of any length ends in one step.
    testenv::finishWithin(std::chrono::seconds(30), "counting the measures of a long stall one by one",
                          [&] { tickAt(1e12); });
    EXPECT_EQ(ds_->measuresElapsed(), std::numeric_limits<int>::max());
    EXPECT_GE(ds_->measurePosition(), 0.0);
    EXPECT_LE(ds_->measurePosition(), 1.0);
}

TEST_F(ClockDSTest, TempoChangeKeepsThePhase) {
    tickAt(1.0);  // halfway through a 2 s measure
    ds_->setMeasureDuration(1.0);
    EXPECT_NEAR(ds_->measureEndTime(), 1.5, 1e-9);
    EXPECT_FLOAT_EQ(value("BPM"), 240.0f);
    tickAt(1.0);
    EXPECT_NEAR(ds_->measurePosition(), 0.5, 1e-9);
    tickAt(1.25);
    EXPECT_NEAR(ds_->measurePosition(), 0.75, 1e-9);
    EXPECT_EQ(ds_->measuresElapsed(), 0);
    tickAt(1.75);
    EXPECT_EQ(ds_->measuresElapsed(), 1);
    EXPECT_NEAR(ds_->measurePosition(), 0.25, 1e-9);
}

TEST_F(ClockDSTest, BadTemposAreRefusedOrClamped) {
    struct Case {
        double seconds;
        double expected;  // the duration afterwards
        const char* log;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, 2.0, "refusing measure duration"},  // tempo of infinity
        {-1.0, 2.0, "refusing measure duration"},
        {nan, 2.0, "refusing measure duration"},
        {inf, 2.0, "refusing measure duration"},              // tempo of 0
        {240.0 / 1e9, 240.0 / 999.0, "outside 1...999 BPM"},  // 1e9 BPM
        {1000.0, 240.0, "outside 1...999 BPM"},               // below 1 BPM
    };
    for (bool withPosition : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.seconds);
            ds_->setMeasureDuration(2.0);
            logging::Capture log;
            if (withPosition)
                ds_->setMeasureDurationNormalizedMeasurePosition(c.seconds, 0.5);
            else
                ds_->setMeasureDuration(c.seconds);
            EXPECT_DOUBLE_EQ(ds_->measureDuration(), c.expected);
            EXPECT_TRUE(log.contains(c.log));
            EXPECT_TRUE(std::isfinite(value("BPM")));
            tickAt(now_ + 0.01);  // the advance still ends
        }
}

TEST_F(ClockDSTest, BeatsAndDivisionsAreBoundedAndShapeTheNodes) {
    {
        logging::Capture log;
        ds_->setBeatsPerMeasure(0);
        ds_->setDivisions(-3);
        EXPECT_EQ(log.count("is outside 1...64"), 2u);
    }
    EXPECT_EQ(ds_->beatsPerMeasure(), 1);
    EXPECT_EQ(ds_->divisions(), 1);
    EXPECT_EQ(ds_->subdivisionNodes()->count(), 1u);
    tickAt(0.7);  // one division per beat and one beat: no division by zero
    EXPECT_EQ(ds_->currentDivision(), 0);
    ds_->setBeatsPerMeasure(1000);
    EXPECT_EQ(ds_->beatsPerMeasure(), 64);

    ds_->setBeatsPerMeasure(5);
    ds_->setDivisions(2);
    EXPECT_EQ(ds_->subdivisionNodes()->count(), 10u);
    EXPECT_TRUE(nodeExists(root_ + "/Beats/Beat10"));
    ds_->setBeatsPerMeasure(4);
    EXPECT_EQ(ds_->subdivisionNodes()->count(), 8u);
    EXPECT_FALSE(nodeExists(root_ + "/Beats/Beat09"));
    EXPECT_FALSE(nodeExists(root_ + "/Beats/Beat10"));
    EXPECT_EQ(ds_->barNodes()->count(), 5u);
}

TEST_F(ClockDSTest, DivisionIndexBeyondAShrunkListIsHarmless) {
    ds_->setDivisions(8);  // 32 divisions
    tickAt(1.95);
    EXPECT_EQ(ds_->currentDivision(), 31);
    ds_->setDivisions(1);  // 4 nodes: the current index now lies past the end
    ds_->setCurrentDivision(100);
    EXPECT_FLOAT_EQ(value("Every Division"), 1.0f);
    tickAt(2.5);
    EXPECT_EQ(ds_->currentDivision(), 1);
    EXPECT_FLOAT_EQ(value("Beats/Beat02"), 1.0f);
}

TEST_F(ClockDSTest, EveryBeatWithOneDivisionStaysUp) {
    ds_->setDivisions(1);
    for (double t : {0.6, 1.1, 1.6}) {
        tickAt(t);
        EXPECT_FLOAT_EQ(value("Every Beat"), 1.0f) << t;
    }
}

TEST_F(ClockDSTest, ResetAndDownbeatPulseAtDivisionZero) {
    for (auto action : {&ClockDS::reset, &ClockDS::downBeat}) {
        tickAt(now_ + 0.01);
        tickAt(now_ + 0.01);  // same division: the pulse falls
        ASSERT_FLOAT_EQ(value("Every Division"), 0.0f);
        ((*ds_).*action)();
        EXPECT_EQ(ds_->currentDivision(), 0);
        EXPECT_FLOAT_EQ(value("Every Division"), 1.0f);
        EXPECT_FLOAT_EQ(value("Every Beat"), 1.0f);
    }
    EXPECT_EQ(ds_->measuresElapsed(), 1);  // the downbeat starts the next measure
}

TEST_F(ClockDSTest, PhaseDistanceWrapsAround) {
    struct Case {
        double a, b, beats, distance;
    };
    const Case cases[] = {
        {3.999, 0.001, 4, 0.002}, {0.001, 3.999, 4, 0.002}, {2.0, 0.0, 4, 2.0},
        {1.0, 1.005, 4, 0.005},   {0.5, 0.5, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ClockDS::phaseDistance(c.a, c.b, c.beats), c.distance, 1e-9) << c.a << " " << c.b;
}

TEST_F(ClockDSTest, LinkReanchorsOnlyWhenThePhaseReallyDiffers) {
    auto link = std::make_shared<FakeLink>();
    ds_->setLink(link);
    link->enabled_ = true;
    // Beat 3.999 of the clock against the session's 0.001: the same place across the bar line.
    link->beat_ = 0.001;
    tickAt(6.0 + 1.9995);
    EXPECT_EQ(ds_->measuresElapsed(), 3);
    EXPECT_NEAR(ds_->measurePosition(), 0.99975, 1e-6);
    // Half a bar apart, once the check interval has passed: re-anchored to the session's
    // phase without pushing back, and no position update in that tick.
    link->beat_ = 0.0;
    tickAt(13.0);
    EXPECT_EQ(ds_->measuresElapsed(), 6);
    EXPECT_NEAR(ds_->measurePosition(), 0.99975, 1e-6);
    EXPECT_NEAR(ds_->measureStartTime(), 13.0, 1e-9);
    EXPECT_EQ(link->pushes, 0);
    tickAt(13.5);
    EXPECT_NEAR(ds_->measurePosition(), 0.25, 1e-9);
}

// The session's bar begins just after ours ends (or the other way round): re-anchored to its
// phase, the measure is counted rather than played again.
TEST_F(ClockDSTest, LinkReanchorAcrossTheBarLineKeepsTheMeasureCount) {
    auto link = std::make_shared<FakeLink>();
    ds_->setLink(link);
    link->enabled_ = true;
    link->beat_ = 3.98;  // in phase with the clock
    tickAt(7.99);        // measure 3, position 0.995
    ASSERT_EQ(ds_->measuresElapsed(), 3);
    link->beat_ = 4.02;  // the session's phase 0.02 into its next bar (beats past the quantum wrap)
    ds_->linkShimPropertiesUpdated();
    tickAt(7.99);
    EXPECT_EQ(ds_->measuresElapsed(), 4);
    EXPECT_NEAR(ds_->measurePosition(), 0.005, 1e-6);
    link->beat_ = 3.98;  // and back before the bar line
    ds_->linkShimPropertiesUpdated();
    tickAt(7.99);
    EXPECT_EQ(ds_->measuresElapsed(), 3);
    EXPECT_NEAR(ds_->measurePosition(), 0.995, 1e-6);
}

TEST_F(ClockDSTest, TempoSharingIsOffInMIDISlaveMode) {
    auto link = std::make_shared<FakeLink>();
    ds_->setLink(link);
    ds_->setMode(ClockDS::kModeMIDISlave);
    EXPECT_FLOAT_EQ(value("Running"), 0.0f);
    ds_->setAbletonLinkEnabled(true);
    EXPECT_FALSE(ds_->abletonLinkEnabled());
    {
        logging::Capture log;
        ds_->setMode(ClockDS::kModeOSC);
        EXPECT_TRUE(log.contains("err: OSC Clock not implemented!!!"));
    }
    EXPECT_EQ(ds_->mode(), ClockDS::kModeMIDISlave);
}

TEST_F(ClockDSTest, PresetRestoreHoldsTheClock) {
    NotificationCenter::defaultCenter().post("PresetStartNotification");
    tickAt(0.7);
    EXPECT_TRUE(std::isnan(value("Time")));
    NotificationCenter::defaultCenter().post("PresetDoneNotification");
    tickAt(0.7);
    EXPECT_NEAR(value("Time"), 0.35, 1e-6);
}

TEST_F(ClockDSTest, RenameMovesNodesAndDeletionRemovesThem) {
    clock_->setPluginName("Tempo");
    EXPECT_FALSE(nodeExists(root_));
    EXPECT_TRUE(nodeExists("/Tempo/Beats/Beat01"));
    tickAt(0.3);
    EXPECT_NEAR(nodeValue("/Tempo/MeasurePosition"), 0.15, 1e-6);
    // A refused name moves nothing.
    clock_->setPluginName("");
    EXPECT_EQ(clock_->pluginName(), "Tempo");
    EXPECT_TRUE(nodeExists("/Tempo/BPM"));
    EXPECT_FALSE(nodeExists("/BPM"));
    list_->deleteAllPlugins();
    EXPECT_FALSE(nodeExists("/Tempo"));
}
