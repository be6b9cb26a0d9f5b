/*
 * Runs number filters, made by class name, inside chains on a fake value holder and compares what
 * comes out with values worked out by hand. The holder carries a number in, the chain's pass
 * changes it in place, and the test reads it back. Filters with memory depend on the order of
 * passes, so a sequence of inputs goes through one chain with one filter instance. Other tests
 * save a filter as a snapshot, load it through the chain manager, and expect the copy to have the
 * same settings and outputs. The curve tests also edit nodes directly and read an older node list
 * format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/control/ground/ControlClock.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/filters/DelayNumFX.h"
#include "app/control/numfx/filters/Fall.h"
#include "app/control/numfx/filters/LookupCurve.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "tests/app/control/ControlTestSupport.h"

using namespace controltest;

namespace {
// A value holder like the decimal receiver's.
class Holder : public NumFXPassedPtrProtocol {
public:
    double persistentNumFXVal() const override { return value; }
    void setPersistentNumFXVal(double v) override { value = v; }
    double lastReceivedVal() const override { return last; }
    Ref<Object> delegate() const override { return owner; }
    // A pass writes its result to value alone; last keeps what the test put there, so a filter
    // that compares against it sees the same number on each pass.
    double value = 0, last = 0;
    // Empty unless a test sets it; the Crop and Snap rows put a slider here so that the filter can
    // reach its marks.
    Ref<Object> owner;
};

Ref<NumFXObject> makeFilter(const std::string& className) {
    // The result is dropped: the call is there so that the manager exists before the registry is
    // asked for a class by name.
    NumFXChainManager::mainManager();
    return ClassRegistry::shared().createAs<NumFXObject>(className);
}

// ASSERT_TRUE returns from the function it stands in, so a missing slider fails the test and skips
// the set, but the calling test carries on. It also needs this helper to return void.
void setSlider(NumFXObject& fx, const std::string& key, double ranged) {
    auto s = fx.slider(key);
    ASSERT_TRUE(s) << key;
    // The value is in the slider's own range, not 0..1: the tables below pass 2 for a multiplier
    // and -0.3 for an offset.
    s->setRangedValue(ranged, true);
}

// Passes each input through a chain holding only fx; answers the outputs.
std::vector<double> passAll(const Ref<NumFXObject>& fx, const std::vector<double>& inputs, Holder& holder) {
    // One chain serves the whole list, so what a filter remembers from one input affects the next
    // output.
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(fx);
    std::vector<double> out;
    for (double v : inputs) {
        holder.value = v;
        chain->passHolderThruChain(&holder);
        out.push_back(holder.value);
    }
    // Taking the filter out lets a caller pass it in again later, as the curve snapshot test does
    // with its copy.
    chain->removeObject(fx);
    return out;
}

// Replaces the control clock for as long as it lives and restores it on destruction. The installed
// function holds this object's address, so the object must stay where it is; declare it before the
// filters that read the time, so that it is destroyed after them.
class FakeClock {
public:
    FakeClock() {
        controlclock::setNowForTesting([this] { return now.load(); });
    }
    ~FakeClock() { controlclock::setNowForTesting(nullptr); }
    std::atomic<double> now{1000};
};
}  // namespace

TEST(NumFXFilters, OutputsForInputs) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* filter;
        std::vector<std::pair<const char*, double>> sliders;
        std::vector<double> inputs, expected;
        // Goes to the holder's last received value; only the Fall row needs it to differ from 0.
        double last = 0;
    };
    // AverageWith: 0.2 * 0.75 + 1.0 * 0.25 = 0.4. MinMax with crossed limits gives the maximum for
    // each input. OffsetWrap: -3.75 - 0.3 = -4.05, which wraps to 0.95. Smooth passes its first
    // input as it is, then halves the gap: 0, 0.5, 0.75, 0.875. SmoothWrap takes the short way
    // round the 0..1 circle: from 0.9 to 0.1 is 0.2 upward through 1, so half of it gives 1.0, and
    // the next step gives 0.05. Fall halves its output on each repeated 1 and lets the 0.3
    // straight through.
    const Case cases[] = {
        {"AverageWith", {{"valSlider", 1.0}, {"weightSlider", 0.25}}, {0.2}, {0.4}},
        {"MinMax", {{"minSlider", 0.7}, {"maxSlider", 0.3}}, {0.1, 0.5, 0.9}, {0.3, 0.3, 0.3}},
        {"Modulus", {{"modSlider", 0.5}}, {0.8, 0.4, -0.7, 1.5, 1e20}, {0.3, 0.9, -0.2, 1.0, 1.0}},
        {"OffsetWrap", {{"offsetSlider", -0.3}}, {0.1, 0.5, -3.75}, {0.8, 0.2, 0.95}},
        {"OffsetWrap", {{"offsetSlider", 1.25}}, {0.9, 1e20}, {0.15, 1.0}},
        {"Offset", {{"offsetSlider", 0.25}}, {0.3}, {0.55}},
        {"Multiply", {{"multiplySlider", 2}}, {0.3}, {0.6}},
        {"Threshold", {{"threshSlider", 0.5}}, {0.5, 0.500001}, {0, 1}},
        {"Randomize", {{"randomSlider", 0}}, {0.42}, {0.42}},
        {"Smooth", {{"smoothSlider", 0.5}}, {0, 1, 1, 1}, {0, 0.5, 0.75, 0.875}},
        {"SmoothWrap", {{"smoothSlider", 0.5}}, {0.9, 0.1, 0.1, 0.1}, {0.9, 1.0, 0.05, 0.075}},
        {"SmoothWrap", {{"smoothSlider", 0.5}}, {0.1, 0.9, 0.9}, {0.1, 0.0, 0.95}},
        {"Fall", {{"speedSlider", 0.5}}, {1, 1, 1, 1, 0.3}, {1, 0.5, 0.25, 0.125, 0.3}, 1.0},
        {"LookupCurve", {}, {0.3, -1, 2}, {0.3, 0, 1}},
        // Non-finite values are left alone by every filter.
        {"Modulus", {{"modSlider", 0.5}}, {inf, -inf}, {inf, -inf}},
        {"Threshold", {{"threshSlider", 0.5}}, {inf}, {inf}},
    };
    for (const auto& c : cases) {
        // Each row gets a new filter, so no state from an earlier row reaches it.
        auto fx = makeFilter(c.filter);
        ASSERT_TRUE(fx) << c.filter;
        for (auto [key, v] : c.sliders) setSlider(*fx, key, v);
        Holder holder;
        holder.last = c.last;
        auto got = passAll(fx, c.inputs, holder);
        for (size_t i = 0; i < got.size(); ++i) {
            // Two equal infinities differ by NaN, which is within no tolerance, so infinite
            // outputs are compared by equality.
            if (std::isinf(c.expected[i]))
                EXPECT_EQ(got[i], c.expected[i]) << c.filter << " #" << i;
            else
                EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.filter << " #" << i;
        }
    }
    auto randomize = makeFilter("Randomize");
    setSlider(*randomize, "randomSlider", 1);
    Holder holder;
    // The input 5 lies outside 0..1, so a pass that let even part of it through would be likely to
    // fail the range check.
    for (double v : passAll(randomize, {5, 5, 5}, holder)) EXPECT_TRUE(v >= 0 && v <= 1) << "the input is ignored";

    auto smooth = makeFilter("Smooth");
    setSlider(*smooth, "smoothSlider", 0.5);
    // After the starting 0, sixty half steps would in exact arithmetic leave a gap of 2 to the
    // power -60. The check below is for exact equality, so the output has to arrive at 1.0 and not
    // merely come close.
    std::vector<double> toward(60, 1.0);
    toward.insert(toward.begin(), 0.0);
    EXPECT_EQ(passAll(smooth, toward, holder).back(), 1.0) << "the last small step lands on the input";
}

TEST(NumFXFilters, SliderMarksCropAndSnap) {
    struct Case {
        const char* filter;
        std::vector<double> marks;  // ranged, slider range 0..100
        double input, expected;
    };
    // Marks 20 and 60 on a 0..100 slider are 0.2 and 0.6. Crop stretches that span to 0..1: (0.4 -
    // 0.2) / 0.4 = 0.5, and 0.1 gives -0.25 because nothing is clamped. Equal, reversed or single
    // marks leave the input as it is. Snap pulls 0.21 onto the mark at 0.2, but 0.3 is too far
    // from either.
    const Case cases[] = {
        {"Crop", {20, 60}, 0.4, 0.5}, {"Crop", {20, 60}, 0.1, -0.25}, {"Crop", {30, 30}, 0.4, 0.4},
        {"Crop", {60, 20}, 0.4, 0.4}, {"Crop", {50}, 0.4, 0.4},       {"Snap", {20, 60}, 0.21, 0.2},
        {"Snap", {20, 60}, 0.3, 0.3},
    };
    for (const auto& c : cases) {
        auto slider = FakeSlider::make(0, 100);
        slider->marks = c.marks;
        Holder holder;
        holder.owner = slider;
        EXPECT_NEAR(passAll(makeFilter(c.filter), {c.input}, holder)[0], c.expected, 1e-9) << c.filter;
    }
    Holder alone;
    EXPECT_EQ(passAll(makeFilter("Crop"), {0.4}, alone)[0], 0.4) << "no slider owns the holder";
}

TEST(NumFXFilters, DelayHandsOnTheValueOfAboutDelaySecondsAgo) {
    FakeClock clock;
    // Set before the filter is made, so that time does not run backwards from the clock's initial
    // 1000 to the first pass at 0.05.
    clock.now = 0;
    auto fx = makeFilter("DelayNumFX");
    // Passes are 0.1 s apart, so entry ages are multiples of 0.1 and 0.95 falls midway between two
    // of them; rounding cannot change which entry is chosen. At the last pass, time 2.05, entry 11
    // is 0.9 s old and entry 10 is 1.0 s old, hence the 11 expected below.
    setSlider(*fx, "delaySlider", 0.95);
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(fx);
    Holder holder;
    std::vector<double> out;
    for (int k = 0; k <= 20; ++k) {
        clock.now = 0.05 + 0.1 * k;
        holder.value = k;
        chain->passHolderThruChain(&holder);
        out.push_back(holder.value);
    }
    EXPECT_EQ(out[0], 0) << "a fresh delay answers 0 while its starting entries are younger than the delay";
    EXPECT_EQ(out[20], 11) << "the oldest pass still younger than 0.95 s";
    setSlider(*fx, "delaySlider", 0);
    holder.value = 42;
    chain->passHolderThruChain(&holder);
    EXPECT_EQ(holder.value, 42) << "no delay passes the input";
}

TEST(NumFXFilters, BypassKeepsStateAndSnapshotsRestoreControls) {
    auto fall = makeFilter("Fall");
    setSlider(*fall, "speedSlider", 0.5);
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(fall);
    Holder holder;
    // Matches the 1 passed repeatedly below, which is what makes Fall decay, as in its row of the
    // table above.
    holder.last = 1;
    auto pass = [&](double v) {
        holder.value = v;
        chain->passHolderThruChain(&holder);
        return holder.value;
    };
    pass(1);
    EXPECT_EQ(pass(1), 0.5);
    fall->enableButton()->setBoolValue(false, true);
    EXPECT_TRUE(fall->bypass());
    EXPECT_EQ(pass(1), 1) << "bypassed: the value passes untouched";
    fall->enableButton()->setBoolValue(true, true);
    // The sequence is 1, 0.5, bypassed, 0.25: the bypassed pass neither advances the decay nor
    // restarts it.
    EXPECT_EQ(pass(1), 0.25) << "and the old state goes on";

    NumFXChainManager::mainManager();
    for (const char* name :
         {"AverageWith", "Crop", "DelayNumFX", "Fall", "LookupCurve", "MinMax", "Modulus", "Multiply", "Offset",
          "OffsetWrap", "Randomize", "Smooth", "SmoothWrap", "Snap", "Threshold"}) {
        auto fx = makeFilter(name);
        ASSERT_TRUE(fx) << name;
        // Filters start enabled, so switching this one off makes a copy that merely kept its
        // defaults fail the checks below.
        fx->enableButton()->setBoolValue(false, true);
        Value snap = fx->createSnapshot();
        EXPECT_EQ(snap["className"].asString(), name);
        auto copy = std::dynamic_pointer_cast<NumFXObject>(NumFXChainManager::mainManager()->allocObjectFromSnap(snap));
        ASSERT_TRUE(copy) << name;
        EXPECT_EQ(copy->createSnapshot(), snap) << name;
        EXPECT_TRUE(copy->bypass()) << name;
    }

    // 0.7 is below the saved 0.8 and so must give 0. The pass uses the restored object, whose
    // slider was set by loading and not by a call from the test.
    auto threshold = makeFilter("Threshold");
    setSlider(*threshold, "threshSlider", 0.8);
    auto restored = std::dynamic_pointer_cast<NumFXObject>(
        NumFXChainManager::mainManager()->allocObjectFromSnap(threshold->createSnapshot()));
    Holder h;
    EXPECT_EQ(passAll(restored, {0.7}, h)[0], 0) << "the cached threshold follows the loaded slider";

    // An older lookup curve stored its nodes as a list of [x, y, type]: read as straight segments.
    Value older = makeFilter("LookupCurve")->createSnapshot();
    older["waveform"] = Value::dictionary({{"nodes", Value::array({Value::array({0, 1}), Value::array({1, 0})})}});
    auto curve = std::dynamic_pointer_cast<NumFXObject>(NumFXChainManager::mainManager()->allocObjectFromSnap(older));
    // Saving and loading the converted curve once more shows that the conversion survives in the
    // current format. The nodes (0, 1) and (1, 0) give y = 1 - x, so 0.3 becomes 0.7.
    auto curveCopy = NumFXChainManager::mainManager()->allocObjectFromSnap(curve->createSnapshot());
    EXPECT_NEAR(passAll(std::dynamic_pointer_cast<NumFXObject>(curveCopy), {0.3}, h)[0], 0.7, 1e-6);
    EXPECT_FALSE(
        NumFXChainManager::mainManager()->allocObjectFromSnap(Value::dictionary({{"className", "KXNodeReceiver"}})));
}

namespace {
// The filter's curve holding only the given nodes: (x, y, shape).
Ref<LookupCurve> curveWith(std::initializer_list<std::tuple<double, double, KXWaveformNodeType>> nodes) {
    auto fx = std::dynamic_pointer_cast<LookupCurve>(makeFilter("LookupCurve"));
    const Ref<KXWaveform> w = fx->waveform();
    // A new curve already has nodes that make it the identity; they have to go, or they would mix
    // with the given ones.
    for (const auto& n : w->nodes()) w->removeNode(n);
    for (auto [x, y, type] : nodes) w->addNodeAtPoint(x, y, static_cast<int64_t>(type));
    // Segments run between neighbours in x, so the nodes are put in order once all are added.
    w->sortPointsArray();
    return fx;
}
}  // namespace

TEST(LookupCurveFilter, PassedValuesFollowTheCurvesSegmentShapes) {
    using T = KXWaveformNodeType;
    struct Case {
        const char* what;
        std::initializer_list<std::tuple<double, double, T>> nodes;
        std::vector<double> inputs, expected;
    };
    // A node's shape governs the segment that starts at it, so the last node's shape plays no part
    // before x = 1. Hold keeps the left node's y: 0.49 still gives 0.2, and 0.5 gives 0.9. Sine
    // swings around the middle, up to 1 at a quarter and down to 0 at three quarters. Square gives
    // y in the first half and 1 - y in the second. Inputs outside 0..1 take the value at the
    // nearer end.
    const Case cases[] = {
        {"the default identity", {}, {0.25, 0.8, -1, 2}, {0.25, 0.8, 0, 1}},
        {"straight down", {{0, 1, T::Bezier}, {1, 0, T::Bezier}}, {0.25, 0.5}, {0.75, 0.5}},
        {"hold", {{0, 0.2, T::Hold}, {0.5, 0.9, T::Hold}}, {0.1, 0.49, 0.5, 0.9}, {0.2, 0.2, 0.9, 0.9}},
        {"sine from the middle", {{0, 0.5, T::Sine}, {1, 0.5, T::Bezier}}, {0.25, 0.5, 0.75}, {1, 0.5, 0}},
        {"square", {{0, 0, T::Square}, {1, 0, T::Bezier}}, {0.25, 0.75}, {0, 1}},
        {"triangle", {{0, 0, T::Triangle}, {1, 0, T::Bezier}}, {0.25, 0.5, 0.75}, {0.5, 1, 0.5}},
        {"ramp", {{0, 0, T::Ramp}, {1, 0, T::Bezier}}, {0.3, 0.9}, {0.3, 0.9}},
    };
    for (const auto& c : cases) {
        // An empty node list stands for the untouched default curve, not for a curve without
        // nodes.
        Ref<LookupCurve> fx = c.nodes.size() == 0 ? std::dynamic_pointer_cast<LookupCurve>(makeFilter("LookupCurve"))
                                                  : curveWith(c.nodes);
        Holder holder;
        const std::vector<double> got = passAll(fx, c.inputs, holder);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.what << " #" << i;
    }
}

TEST(LookupCurveFilter, SnapshotsKeepShapesAndControlPointsAndEditsApplyOnTheNextPass) {
    using T = KXWaveformNodeType;
    Ref<LookupCurve> fx = curveWith({{0, 0, T::Bezier}, {0.5, 0.5, T::Square}, {1, 1, T::Hold}});
    fx->waveform()->nodes()[0]->setUseControlPoint(true);
    // The straight segment from (0, 0) to (0.5, 0.5) has y = 0.25 at this x, so a control point at
    // 0.4 bends it upward.
    fx->waveform()->nodes()[0]->setControlPoint(0.25, 0.4);
    const Value snap = fx->createSnapshot();
    ASSERT_TRUE(snap["waveform"]["pointsArray"].isArray()) << "stored as a curve snapshot";
    auto copy = std::dynamic_pointer_cast<LookupCurve>(NumFXChainManager::mainManager()->allocObjectFromSnap(snap));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->createSnapshot(), snap);
    // These references point at the nodes of the copy's own curve, so moving one further down
    // changes what the copy puts out.
    const std::vector<Ref<KXWaveformNode>> nodes = copy->waveform()->nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1]->waveformType(), int64_t(T::Square));
    EXPECT_TRUE(nodes[0]->useControlPoint());
    Holder holder;
    const std::vector<double> inputs = {0.2, 0.6, 0.9, 1.5};
    const std::vector<double> original = passAll(fx, inputs, holder), restored = passAll(copy, inputs, holder);
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_NEAR(restored[i], original[i], 1e-6) << inputs[i];
    EXPECT_GT(passAll(copy, {0.2}, holder)[0], 0.2) << "the control point lifts the first segment";

    // A node moved between two passes at one value: the second pass sees the move.
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(copy);
    // The same input is used before and after the move, so a result remembered by input alone
    // would show up as a second 0.5. The square's upper half gives 1 - y: 0.5 for y = 0.5, then
    // 0.9 for y = 0.1.
    holder.value = 0.8;
    chain->passHolderThruChain(&holder);
    EXPECT_NEAR(holder.value, 0.5, 1e-6);
    nodes[1]->setPoint(0.5, 0.1);
    holder.value = 0.8;
    chain->passHolderThruChain(&holder);
    EXPECT_NEAR(holder.value, 0.9, 1e-6) << "the square's upper half is y + (1 - 2y)";

    // Older node lists: unreadable entries are skipped with a log line, the rest kept in time order.
    Value older = snap;
    // Two entries are unreadable: "x" is not a list and [0.5] has no y. The other two come with x
    // = 1 before x = 0 and must be sorted to give y = 1 - x, so 0.25 becomes 0.75.
    older["waveform"] = Value::dictionary({{"nodes", Value::array({Value::array({1, 0, 0}), Value("x"),
                                                                   Value::array({0.0, 1, 0}), Value::array({0.5})})}});
    // Has to exist before the load, since the log line is written during it.
    logging::Capture log;
    auto converted =
        std::dynamic_pointer_cast<LookupCurve>(NumFXChainManager::mainManager()->allocObjectFromSnap(older));
    ASSERT_TRUE(converted);
    EXPECT_TRUE(log.contains("skipped 2 unreadable nodes"));
    ASSERT_EQ(converted->waveform()->nodes().size(), 2u);
    EXPECT_NEAR(passAll(converted, {0.25}, holder)[0], 0.75, 1e-6);
}
