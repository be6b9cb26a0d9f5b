/*
 * Checks how a slider turns what it is given into its value: input is held inside an envelope,
 * mapped to and from a range by a curve, and passed on to an action and to senders. The fixture's
 * counters and fake outputs record what got that far. The curve conversions are static, so they
 * are tested without a slider. The last cases cover deletion and the registry that live sliders
 * share, so they compare counts taken before and after instead of fixed numbers.
 */
#include <cmath>
#include <limits>
#include <thread>

#include "platform/basics/FinalTeardown.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;
using SliderModelTest = SliderFixture;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(SliderModelTest, NewSliderAndClampingIntoTheEnvelope) {
    auto s = slider();
    EXPECT_EQ(s->value(), 0.5);
    EXPECT_EQ(s->rangedValue(), 0.5);
    EXPECT_TRUE(s->boolValue());
    EXPECT_EQ(s->intValue(), 0);
    EXPECT_EQ(s->valueText()->string(), "0.50");
    EXPECT_EQ(s->envText()->string(), "0.00 / 1.00");
    EXPECT_EQ(s->sliderNameText()->string(), "Slider Name");

    s->setDoubleValue(1.7);
    EXPECT_EQ(s->lastInputValue(), 1.7);
    EXPECT_EQ(s->value(), 1.0);
    // The envelope is applied to the last input, 1.7, and not to the value it was clamped to.
    // Narrowing to 0.6 gives 0.6, and widening to 1 brings the value back up to 1.0.
    s->setMinEnvMaxEnv(0, 0.6, true, false);
    EXPECT_EQ(s->value(), 0.6);
    s->setMinEnvMaxEnv(0, 1, true, false);
    EXPECT_EQ(s->value(), 1.0);
}

TEST_F(SliderModelTest, EnvelopeBoundsKeepTheirGap) {
    auto s = slider();
    s->setMaxEnv(0.95);
    s->setMinEnv(0.9);
    EXPECT_EQ(s->minEnv(), 0.9);
    // Bounds set singly stay at least 0.0001 apart, and the one being set gives way: under a max
    // of 0.90005, a min of 0.9 becomes 0.89995. The min returns to 0 first, or this max would
    // itself be moved.
    s->setMinEnv(0);
    s->setMaxEnv(0.90005);
    s->setMinEnv(0.9);
    EXPECT_NEAR(s->minEnv(), 0.89995, 1e-12);
    auto t = slider();
    t->setMaxEnv(0);
    EXPECT_NEAR(t->maxEnv(), 0.0001, 1e-12);

    auto inverted = slider();
    // Set as a pair, the bounds are taken as given, even crossed. The lower bound then wins the
    // clamp, so 0.5 ends at 0.8.
    inverted->setMinEnvMaxEnv(0.8, 0.2, true, false);
    EXPECT_EQ(inverted->minEnv(), 0.8);
    EXPECT_EQ(inverted->maxEnv(), 0.2);
    inverted->setDoubleValue(0.5);
    EXPECT_EQ(inverted->value(), 0.8);
}

TEST_F(SliderModelTest, SameValueFiresTheActionButPushesOnce) {
    auto s = slider();
    auto ds = midiSender(s, 4);
    s->setDoubleValue(0.3);
    s->setDoubleValue(0.3);
    EXPECT_EQ(actions.count, 2);
    EXPECT_EQ(midiSent().size(), 1u);

    // With envelope output off, the new max still pulls 0.3 down to 0.2 and the sender passes it
    // on, but the action does not run.
    s->setEnvCausesValOutput(false);
    s->setMaxEnv(0.2);
    EXPECT_EQ(s->value(), 0.2);
    EXPECT_EQ(actions.count, 2);
    EXPECT_EQ(midiSent().size(), 2u);

    // Restoring without output still reaches the senders.
    s->setMaxEnv(1);
    s->setDefaultValue(0.9);
    s->resetToDefaultAndOutput(false);
    EXPECT_EQ(s->value(), 0.9);
    EXPECT_EQ(s->senderArray()->count(), 0u);
}

// An action reads the value its own set gave, though another thread (a player's time following
// its movie) sets the slider back while the action runs; outside an action it reads the value.
TEST_F(SliderModelTest, AnActionReadsTheValueItsSetGaveWhileAnotherThreadMovesTheSlider) {
    auto s = slider();
    s->setMaxRange(4);
    double seen = -1, ranged = -1, nested = -1;
    // The action runs twice. The first run, for 0.5, finds seen at -1 and goes on; its nested set
    // of 0.25 runs it again, and the guard on seen ends that run instead of nesting without end.
    s->setAction([&](const Ref<Object>&, const Ref<Object>&) {
        if (seen >= 0) {  // the follower's own set below, with output
            nested = s->outputValue();
            return;
        }
        // The join makes sure 0.1 is already set when outputValue is read. It also means the
        // slider must not hold, while an action runs, a lock that a set on another thread needs,
        // or this would hang.
        std::thread follower([&] { s->setDoubleValueAndOutput(0.1, false, true); });
        follower.join();
        seen = s->outputValue();
        ranged = s->rangedOutputValue();
        s->setDoubleValueAndOutput(0.25, true, true);  // a nested set with output has its own value
        EXPECT_EQ(s->outputValue(), 0.5);
    });
    s->setDoubleValueAndOutput(0.5, true, true);
    EXPECT_EQ(seen, 0.5);
    EXPECT_EQ(ranged, 2.0);
    EXPECT_EQ(nested, 0.25);
    EXPECT_EQ(s->value(), 0.25);
    EXPECT_EQ(s->outputValue(), 0.25);
}

// One point of a curve: n from 0 to 1 and r on the range lo to hi must map to each other both
// ways.
struct CurveCase {
    int64_t mode;
    double lo, hi, n, r;
};

// Mode 0 is linear. Mode 1 is logarithmic, so halfway along 0 to 100 gives 101^0.5 - 1, about
// 9.05. A range of -10 to 10 is mirrored about its centre: 0.25 lies halfway down the lower side,
// giving -(11^0.5 - 1), about -2.32.
TEST_F(SliderModelTest, CurvesMapBothWaysExactlyAtTheEndsAndMonotonicallyBetween) {
    const CurveCase cases[] = {
        {0, 0, 10, 0.5, 5},
        {0, 0, 127, 0.5, 63.5},
        {1, 0, 100, 0.5, std::sqrt(101.0) - 1},
        {1, -10, 10, 0.5, 0},
        {1, -10, 10, 0.25, 1 - std::sqrt(11.0)},
        {1, -10, 10, 1, 10},
        {1, -10, 10, 0, -10},
        {1, 5, 50, 0, 5},
        {1, 5, 50, 1, 50},
        {0, -3, 3, 0, -3},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SliderUIObject::valToRanged(c.mode, c.n, c.lo, c.hi), c.r, 1e-9) << c.mode << " " << c.n;
        EXPECT_NEAR(SliderUIObject::rangedToVal(c.mode, c.r, c.lo, c.hi), c.n, 1e-9) << c.mode << " " << c.r;
        double prev = -kInf;
        for (int i = 0; i <= 100; ++i) {
            double r = SliderUIObject::valToRanged(c.mode, i / 100.0, c.lo, c.hi);
            EXPECT_GT(r, prev);
            EXPECT_NEAR(SliderUIObject::rangedToVal(c.mode, r, c.lo, c.hi), i / 100.0, 1e-9);
            prev = r;
        }
    }
    // Ends exactly.
    EXPECT_EQ(SliderUIObject::valToRanged(1, 1, 0, 100), 100);
    EXPECT_EQ(SliderUIObject::rangedToVal(0, 12, 0, 10), 1);
    EXPECT_EQ(SliderUIObject::rangedToVal(0, -3, 0, 10), 0);
    // An unknown mode gives 0 in both directions.
    EXPECT_EQ(SliderUIObject::valToRanged(7, 0.5, 0, 10), 0);
    EXPECT_EQ(SliderUIObject::rangedToVal(7, 5, 0, 10), 0);
}

TEST_F(SliderModelTest, ConversionsStayFiniteOnDegenerateRanges) {
    struct Case {
        int64_t mode;
        double lo, hi, r;
    } cases[] = {
        {0, 5, 5, 5},    // zero range
        {1, 0, 0, 0},    // log base 1
        {1, 10, 20, 2},  // below the range: log of a non-positive number
        {1, -5, 0, 3},   // log base 1 above the centre
        {1, 0, 100, -7},
    };
    for (const auto& c : cases) {
        double n = SliderUIObject::rangedToVal(c.mode, c.r, c.lo, c.hi);
        EXPECT_TRUE(std::isfinite(n)) << c.mode << " " << c.lo << " " << c.hi << " " << c.r;
        EXPECT_TRUE(std::isfinite(SliderUIObject::valToRanged(c.mode, 0.5, c.lo, c.hi)));
    }
    // Where the formula has no finite answer, the conversion falls back to 0.
    EXPECT_EQ(SliderUIObject::rangedToVal(0, 5, 5, 5), 0);
    EXPECT_EQ(SliderUIObject::rangedToVal(1, 2, 10, 20), 0);

    auto s = slider();
    s->setMinRange(5);
    s->setMaxRange(5);
    s->setValueWithRangedValue(5);
    EXPECT_EQ(s->value(), 0);
    EXPECT_TRUE(std::isfinite(s->rangedValue()));
}

TEST_F(SliderModelTest, NonFiniteInputIsRefusedAndTheOldValueKept) {
    auto s = slider();
    auto ds = midiSender(s, 4);
    s->setDoubleValue(0.25);
    int fired = actions.count;
    // NaN compares false with everything, so clamping alone need not stop it. A pair with one bad
    // bound is refused whole: maxEnv stays 1 although 0.5 was a usable max.
    for (double bad : {kNaN, kInf, -kInf}) {
        s->setDoubleValue(bad);
        s->setValueWithRangedValue(bad);
        s->setMinEnv(bad);
        s->setMaxEnv(bad);
        s->setMinEnvMaxEnv(bad, 0.5, true, false);
        s->setMinRange(bad);
        s->setMaxRange(bad);
        s->setLastReceivedMouseValue(bad);
        s->setSmoothDuration(bad);
    }
    EXPECT_EQ(s->value(), 0.25);
    EXPECT_EQ(s->minEnv(), 0);
    EXPECT_EQ(s->maxEnv(), 1);
    EXPECT_EQ(s->minRange(), 0);
    EXPECT_EQ(s->maxRange(), 1);
    EXPECT_EQ(actions.count, fired);
    for (const auto& m : midiSent()) EXPECT_LE(m.data2, 127);
    // Out-of-range values are clamped.
    s->setDoubleValue(-4);
    EXPECT_EQ(s->value(), 0);
}

TEST_F(SliderModelTest, DeletedSliderIgnoresSettersAndLeavesTheRegistry) {
    auto s = slider();
    auto countLive = [] { return SliderModelProtocol::sliderArray()->lockCreateArrayCopyFromObjects().size(); };
    size_t before = countLive();
    // The test still holds s, so it is this call and not the destructor that takes the slider out
    // of the registry.
    s->prepareToBeDeleted();
    EXPECT_EQ(countLive(), before - 1);
    s->setDoubleValue(0.9);
    EXPECT_EQ(s->value(), 0.5);
    EXPECT_TRUE(s->createLocalSnapshot().isNull());
    EXPECT_FALSE(s->displayValueString());
    EXPECT_EQ(actions.count, 0);
}

TEST_F(SliderModelTest, SlidersTornDownAtTheQuitLeaveTheRegistryWithoutAWalk) {
    const Ref<MutNRLockArray<SliderModelProtocol>>& registry = SliderModelProtocol::sliderArray();
    std::vector<Ref<SliderUIObject>> made;
    // Enough that leaving one by one would purge the registry on the way.
    const size_t count = 3 * registry->lockCount() + 100;
    for (size_t i = 0; i < count; ++i) made.push_back(slider());
    // holderVisits counts the entries walked, so an unchanged number after the teardown shows that
    // no slider searched the registry on its way out.
    const size_t visits = registry->writeLocked([&] { return registry->holderVisits(); });
    {
        basics::FinalTeardown quit;
        for (const Ref<SliderUIObject>& s : made) s->prepareToBeDeleted();
        made.clear();
    }
    EXPECT_EQ(registry->writeLocked([&] { return registry->holderVisits(); }), visits);
    // Sliders made afterwards join and leave as usual.
    auto s = slider();
    EXPECT_TRUE(registry->lockContainsIdenticalPtr(static_cast<SliderModelProtocol*>(s.get())));
    s->prepareToBeDeleted();
    EXPECT_FALSE(registry->lockContainsIdenticalPtr(static_cast<SliderModelProtocol*>(s.get())));
}

}  // namespace
