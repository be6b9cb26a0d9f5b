// The button and slider grids: titles and layout, rebuilds that keep cells, the three play
// modes and the group value, per-cell and shared receivers driven through the main address
// space, snapshots (with sizes that are too large, fractional or not numbers), and presses
// from two threads in a radio grid.

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "app/uiviews/groups/MultiButtonGroup.h"
#include "app/uiviews/groups/MultiSliderGroup.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"
#include "tests/support/CountingInspectorHook.h"
#include "tests/support/ScopedInspectorHook.h"
#include "tests/support/TestEnvironment.h"

using Counts = CellGroup::Counts;

namespace {
// One listener serves both grids. lastValue is read inside the callback, so it shows what the
// group already reported at the moment it published; it starts at -1, which no normalized value
// from 0 to 1 can equal. The slider callbacks leave it alone.
struct Listener : public Object, public MultiButtonGroupDelegateProtocol, public MultiSliderGroupDelegateProtocol {
    std::atomic<int> used{0}, changed{0};
    std::atomic<double> lastValue{-1};
    void multiButtonGroupUsed(MultiButtonGroup* g) override {
        ++used;
        lastValue = g->normalizedValue();
    }
    void multiButtonGroupChanged(MultiButtonGroup*) override { ++changed; }
    void multiSliderGroupUsed(MultiSliderGroup*) override { ++used; }
    void multiSliderGroupChanged(MultiSliderGroup*) override { ++changed; }
};

// Callers hold the returned Ref to the end of the test, even where they never read it, so the
// listener is still there for each callback however the group refers to it.
template <class G>
Ref<Listener> listen(const Ref<G>& g) {
    auto l = std::make_shared<Listener>();
    g->setDelegate(l);
    return l;
}

// Lists the titles in cell order, which runs along a row first: index = row * columns + column.
std::vector<std::string> titles(const MultiButtonGroup& g) {
    std::vector<std::string> out;
    for (long i = 0; i < g.cellCount(); ++i) out.push_back(g.buttonAt(i)->title());
    return out;
}

// Reads the buttons one after another, not as one atomic picture, so with several threads pressing
// it is only meaningful once they have been joined.
std::vector<bool> states(const MultiButtonGroup& g) {
    std::vector<bool> out;
    for (long i = 0; i < g.cellCount(); ++i) out.push_back(g.buttonAt(i)->boolValue());
    return out;
}

// The tests assert straight after this call, so they rely on the dispatch having reached the
// receiver by the time it returns.
void sendBool(const std::string& path, bool v) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithBool(v));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// Binds r to a fresh path (enabled, following the value) and answers the path.
std::string bindTo(const Ref<KXNodeReceiver>& r, const Value& snap) {
    // The snapshot goes in first: the source and enabled state set below then win over whatever it
    // holds.
    r->loadSnapshot(snap);
    const std::string path = uitest::uniquePath("/grid");
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
    r->setSrcString(path);
    r->setEnabled(true);
    return path;
}
}  // namespace

TEST(CellGroup, TitlesFollowTheGridShape) {
    struct Case {
        Counts counts;
        bool titleFlag;
        std::vector<std::string> titles;
    };
    // With several columns and rows a title reads "column,row", so index 1 of a 2 x 2 grid is
    // "1,0". A single row or column needs only the running index, and with titles off each string
    // is empty.
    const Case cases[] = {
        {{2, 2}, true, {"0,0", "1,0", "0,1", "1,1"}},
        {{1, 4}, true, {"0", "1", "2", "3"}},
        {{4, 1}, true, {"0", "1", "2", "3"}},
        {{2, 2}, false, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        auto g = MultiButtonGroup::make();
        // Set before the resize, so cells created by the new counts must pick the flag up from the
        // group.
        g->setTitleFlag(c.titleFlag);
        g->setButtonCounts(c.counts);
        EXPECT_EQ(titles(*g), c.titles) << c.counts.columns << "x" << c.counts.rows;
        auto s = MultiSliderGroup::make();
        s->setTitleFlag(c.titleFlag);
        s->setSliderCounts(c.counts);
        for (long i = 0; i < s->cellCount(); ++i) EXPECT_EQ(s->sliderAt(i)->sliderName(), c.titles[size_t(i)]);
    }
}

TEST(CellGroup, CellFramesLeaveTwoPointGapsWithRowZeroOnTop) {
    // Each cell gets 100 / 2 = 50 by 50 / 2 = 25 points and loses one point on each side, giving
    // 48 x 23. The first column ends at 49 and the second starts at 51, hence the gap of two. Row
    // 0 sits at y = 25 + 1 = 26 because y grows upwards.
    const auto f = CellGroup::cellFrames(100, 50, {2, 2});
    ASSERT_EQ(f.size(), 4u);
    const gfx::Rect want[] = {{1, 26, 48, 23}, {51, 26, 48, 23}, {1, 1, 48, 23}, {51, 1, 48, 23}};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f[i], want[i]) << i;
    EXPECT_TRUE(CellGroup::cellFrames(100, 50, {0, 3}).empty());
}

TEST(CellGroup, SizeStringsAreRoundedClampedOrIgnored) {
    struct Case {
        Value text;
        std::optional<Counts> counts;
    };
    // Finite numbers are rounded, then clamped to 0..64: 2.4 gives 2, 3.6 gives 4, 1e9 gives 64
    // and -3 gives 0. Infinity is not treated as a very large number; like NaN it rejects the
    // whole string, even when the other half is good. A plain integer is no size string either.
    const Case cases[] = {
        {Value("{4, 2}"), Counts{4, 2}},     {Value("{1e9, 1e9}"), Counts{64, 64}}, {Value("{2.5, NaN}"), std::nullopt},
        {Value("{2.4, 3.6}"), Counts{2, 4}}, {Value("{-3, 2}"), Counts{0, 2}},      {Value("{inf, 1}"), std::nullopt},
        {Value("nonsense"), std::nullopt},   {Value(int64_t(4)), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = CellGroup::countsFromSizeString(c.text, "test");
        EXPECT_EQ(got.has_value(), c.counts.has_value()) << c.text.toString();
        // A mismatch in has_value was already reported above; this guard keeps the comparison from
        // dereferencing an empty optional.
        if (got && c.counts) {
            EXPECT_EQ(*got, *c.counts) << c.text.toString();
        }
    }
    EXPECT_EQ(CellGroup::sizeString({4, 2}), "{4, 2}");
}

TEST(MultiButtonGroup, SnapshotSizesAreClampedAndBadOnesChangeNothing) {
    auto g = MultiButtonGroup::make();
    // The rejected size leaves the 2 x 2 grid that make() builds, rather than emptying it.
    g->loadSnapshot(Value::dictionary({{"btnCount", Value("{2.5, NaN}")}}));
    EXPECT_EQ(g->buttonCounts(), (Counts{2, 2}));
    g->loadSnapshot(Value::dictionary({{"btnCount", Value("{1e9, 1e9}")}}));
    EXPECT_EQ(g->buttonCounts(), (Counts{64, 64}));
    EXPECT_EQ(g->cellCount(), 64 * 64);
    auto s = MultiSliderGroup::make();
    // -4 columns clamp to 0 while the 3 rows are kept, so the grid has a valid shape with no
    // cells, and asking for its values must give an empty array.
    s->loadSnapshot(Value::dictionary({{"sldrCount", Value("{-4, 3}")}}));
    EXPECT_EQ(s->sliderCounts(), (Counts{0, 3}));
    EXPECT_EQ(s->cellCount(), 0);
    EXPECT_TRUE(s->normalizedValArray().empty());
}

// The inspector's sender table follows a deleted or changed sender of the inspected group.
TEST(MultiButtonGroup, TheSenderTableReloadsWhenASenderGoesOrChanges) {
    auto tables = std::make_shared<CountingInspectorHook<SliderInspectorHook>>();
    const ScopedInspectorHook showTables(MultiButtonGroup::inspectorInstance(), tables);
    auto g = MultiButtonGroup::make();
    auto ds = g->createNewSender();
    g->setInspected(true);
    // Zeroed after inspection starts, so that any reload caused by showing the group is not
    // counted and each of the two calls below accounts for exactly one.
    tables->reloads = 0;
    g->senderDetailsChanged(ds);
    EXPECT_EQ(tables->reloads, 1);
    g->deleteSenderAtIndex(0);
    EXPECT_EQ(tables->reloads, 2);
    EXPECT_EQ(g->senderArray()->count(), 0u);
    g->setInspected(false);
}

TEST(MultiButtonGroup, RebuildKeepsTheCellsOfBothGrids) {
    auto g = MultiButtonGroup::make();
    g->setMutexFlag(false);
    g->setButtonCounts({4, 4});
    auto l = listen(g);
    // Asking for the size the grid already has must be a no-op: neither a change nor a use is
    // reported.
    g->setButtonCounts({4, 4});
    EXPECT_EQ(l->changed.load(), 0);
    EXPECT_EQ(l->used.load(), 0);
    auto keep = g->buttonAt(5);  // column 1, row 1
    keep->setBoolValue(true);
    // Cells are kept by column and row, not by index. Column 1, row 1 is 1 * 4 + 1 = 5 with four
    // columns and 1 * 2 + 1 = 3 with two, so the same object moves from index 5 to 3 and back.
    g->setButtonCounts({2, 2});
    EXPECT_EQ(l->changed.load(), 1);
    ASSERT_EQ(g->cellCount(), 4);
    EXPECT_EQ(g->buttonAt(3), keep);
    EXPECT_EQ(states(*g), (std::vector<bool>{false, false, false, true}));
    g->setButtonCounts({4, 4});
    EXPECT_EQ(g->buttonAt(5), keep);
    // Only the kept button is on: the cells added by growing the grid again start off.
    const auto after = states(*g);
    EXPECT_EQ(std::count(after.begin(), after.end(), true), 1);
    EXPECT_EQ(titles(*g)[5], "1,1");
}

TEST(MultiButtonGroup, ModesAndTheGroupValue) {
    auto g = MultiButtonGroup::make();  // 2 x 2, radio
    auto l = listen(g);
    g->buttonAt(1)->setBoolValue(true);
    l->used = 0;
    // This press also switches button 1 off, yet the group publishes once for the whole step and
    // not once per button touched.
    g->buttonAt(3)->setBoolValue(true);
    EXPECT_EQ(states(*g), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(l->used.load(), 1);
    EXPECT_DOUBLE_EQ(l->lastValue.load(), 1.0);  // 3 / (4 - 1)
    // With no button on the group value falls back to 0, the same number button 0 gives, so the
    // value alone cannot tell the two apart.
    g->buttonAt(3)->setBoolValue(false);
    EXPECT_DOUBLE_EQ(g->normalizedValue(), 0.0);

    g->setMutexFlag(false);
    g->buttonAt(0)->setBoolValue(true);
    // With several buttons on, the value is the index of the one pressed last: 0, then 2, gives 2.
    g->buttonAt(2)->setBoolValue(true);
    EXPECT_EQ(states(*g), (std::vector<bool>{true, false, true, false}));
    EXPECT_DOUBLE_EQ(g->doubleValue(), 2.0);

    l->used = 0;
    g->setToggleFlag(false);  // momentary: every button off, one publish
    EXPECT_EQ(l->used.load(), 1);
    EXPECT_EQ(states(*g), (std::vector<bool>(4, false)));
    // A momentary press leaves its index as the group value although the button itself reads off
    // again straight away.
    g->buttonAt(1)->setBoolValue(true);
    EXPECT_DOUBLE_EQ(g->doubleValue(), 1.0);
    EXPECT_FALSE(g->buttonAt(1)->boolValue());

    // A single cell would make the divisor count - 1 equal to 0, so this size has its own rule: 0
    // while off, 1 while on.
    auto one = MultiButtonGroup::make();
    one->setButtonCounts({1, 1});
    EXPECT_DOUBLE_EQ(one->normalizedValue(), 0.0);
    one->buttonAt(0)->setBoolValue(true);
    EXPECT_DOUBLE_EQ(one->normalizedValue(), 1.0);
    EXPECT_DOUBLE_EQ(one->convertRangedToVal(0), 0.0);  // no division by zero
}

// States set from outside (an OSCQuery client): the buttons given, one publish, then each
// mode's rule for the active list (momentary pads keep only the last one pressed).
TEST(MultiButtonGroup, ButtonStatesFromOutsidePublishOnceAndKeepTheModesRules) {
    struct Case {
        const char* mode;
        bool toggles, mutex;
        std::vector<bool> after;
        double value;  // the index of the last one active
    };
    const Case cases[] = {
        {"toggles", true, false, {true, false, true, true}, 3},
        {"radio", true, true, {false, false, false, true}, 3},
        {"momentary", false, false, {false, false, false, false}, 3},  // pads never stay on
    };
    for (const Case& c : cases) {
        auto g = MultiButtonGroup::make();
        g->setButtonCounts({4, 1});
        g->setToggleFlag(c.toggles);
        g->setMutexFlag(c.mutex);
        auto l = listen(g);
        l->used = 0;
        // Five states for four buttons: the surplus one is ignored. Buttons 0, 2 and 3 are asked
        // for, so toggles keep all three, while radio keeps just 3, the last.
        EXPECT_TRUE(g->setButtonStates({true, false, true, true, true}));
        EXPECT_EQ(l->used.load(), 1) << c.mode;
        EXPECT_EQ(states(*g), c.after) << c.mode;
        EXPECT_DOUBLE_EQ(g->doubleValue(), c.value) << c.mode;
        // Only independent toggles may have several active buttons, here three; radio and
        // momentary grids hold one at most.
        EXPECT_LE(g->activeButtons().size(), c.toggles && !c.mutex ? 3u : 1u) << c.mode;
        // Writing back the current states returns false and publishes nothing, which stops a
        // client that echoes what it receives from causing an endless exchange.
        EXPECT_FALSE(g->setButtonStates(states(*g))) << c.mode << ": nothing changed";
        EXPECT_EQ(l->used.load(), 1) << c.mode;
    }
}

TEST(MultiButtonGroup, SharedReceiversChooseAButton) {
    struct Case {
        bool index;
        double sent;
        long chosen;
    };
    // The float receiver spreads 0..1 over the buttons, the index receiver takes the number as the
    // button itself. So 1 means the last button, 3, to the former and button 1 to the latter.
    // Finite values out of range clamp to the nearest end: 7.0 and 10 give 3, -0.5 gives 0.
    const Case cases[] = {
        {false, 0.5, 2}, {false, 1.0, 3}, {false, 7.0, 3}, {false, -0.5, 0},
        {true, 3, 3},    {true, 10, 3},   {true, 1, 1},    {true, 0, 0},
    };
    for (const auto& c : cases) {
        auto g = MultiButtonGroup::make();
        g->setButtonCounts({4, 1});
        auto l = listen(g);
        Ref<KXNodeReceiver> r = c.index ? g->indexReceiver() : g->floatReceiver();
        const std::string path = uitest::uniquePath("/grid");
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
        r->setSrcString(path);
        r->setEnabled(true);
        uitest::sendFloat(path, c.sent);
        EXPECT_DOUBLE_EQ(g->doubleValue(), double(c.chosen)) << (c.index ? "index " : "float ") << c.sent;
        const auto before = states(*g);
        // Values that are not finite are dropped, not clamped: infinity must not select the last
        // button as 7.0 does.
        uitest::sendFloat(path, std::nan(""));
        uitest::sendFloat(path, INFINITY);
        EXPECT_EQ(states(*g), before);
    }
}

TEST(MultiButtonGroup, ReceiverKDrivesButtonKAlsoAfterOneIsAdded) {
    auto g = MultiButtonGroup::make();
    // Radio mode would let each press clear the one before, and the three receivers could not be
    // seen side by side.
    g->setMutexFlag(false);
    auto keepDelegate = listen(g);
    std::vector<std::string> paths;
    for (int k = 0; k < 3; ++k)
        paths.push_back(bindTo(g->createNewReceiver(), BoolNodeReceiver::createGenericValFromInputSnapshot()));
    // Added after the other three are bound. It must go to the end, since receiver k drives button
    // k by position; it has no source, so button 3 stays off.
    g->createNewReceiver();
    for (int k = 0; k < 3; ++k) sendBool(paths[size_t(k)], true);
    EXPECT_EQ(states(*g), (std::vector<bool>{true, true, true, false}));
    // A NO from the random receiver does nothing; a YES toggles one button.
    bindTo(g->randomReceiver(), BoolNodeReceiver::createGenericValFromInputSnapshot());
    sendBool(g->randomReceiver()->srcString(), false);
    EXPECT_EQ(states(*g), (std::vector<bool>{true, true, true, false}));
    // Which button is hit is unknown, but toggling exactly one always makes the list differ from
    // the one before.
    sendBool(g->randomReceiver()->srcString(), true);
    EXPECT_NE(states(*g), (std::vector<bool>{true, true, true, false}));
}

TEST(MultiButtonGroup, SnapshotsRoundTrip) {
    auto fresh = MultiButtonGroup::make();
    std::vector<std::string> keys = fresh->createSnapshot().keys();
    // Sorted because only the set of keys matters here, not the order they are written in. Parts
    // that a new grid lacks, such as its own receivers, add no key.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"btnCount", "btns", "flRxr", "inRxr", "mutex", "title", "toggle"}));
    EXPECT_EQ(fresh->createSnapshot()["btnCount"].asString(), "{2, 2}");

    auto g = MultiButtonGroup::make();
    auto keepDelegate = listen(g);
    g->setButtonCounts({3, 2});
    g->setMutexFlag(false);
    g->setTitleFlag(false);
    g->buttonAt(4)->setBoolValue(true);
    g->buttonAt(1)->setBoolValue(true);
    bindTo(g->createNewReceiver(), BoolNodeReceiver::createGenericValFromInputSnapshot());
    g->setEchoNoteOnVel(100);
    auto copy = MultiButtonGroup::make();
    auto l = listen(copy);
    copy->loadSnapshot(g->createSnapshot());
    EXPECT_EQ(copy->buttonCounts(), (Counts{3, 2}));
    EXPECT_FALSE(copy->mutexFlag());
    EXPECT_FALSE(copy->titleFlag());
    EXPECT_EQ(states(*copy), states(*g));
    EXPECT_EQ(copy->echoNoteOnVel(), 100);
    EXPECT_EQ(copy->receiverArray()->lockCount(), 1u);
    // A lower bound, because a full load may publish more than once on its way to the final state.
    EXPECT_GE(l->used.load(), 1);

    // A load without output whose mode differs still publishes once (the mode change).
    auto quiet = MultiButtonGroup::make();
    auto q = listen(quiet);
    quiet->loadSnapshotAndOutput(Value::dictionary({{"toggle", Value(false)}}), false);
    EXPECT_EQ(q->used.load(), 1);
}

TEST(MultiButtonGroup, LoadingAButtonThatFiresDoesNotHang) {
    gButtonSoftTakeoverMode = 1;
    auto g = MultiButtonGroup::make();
    auto keepDelegate = listen(g);
    auto b = g->buttonAt(0);
    auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(b->createNewReceiver());
    const std::string path = bindTo(r, BoolNodeReceiver::createGenericValFromInputSnapshot());
    // Delivered before the snapshot is taken, so the button is on and its receiver already has a
    // value to deliver again during the load.
    sendBool(path, true);
    ASSERT_TRUE(b->boolValue());
    const Value snap = g->createSnapshot();
    // The button's receiver re-delivers while it loads; a hang fails the test at once.
    testenv::finishWithin(std::chrono::seconds(30), "loading a button whose receiver fires",
                          [&] { g->loadSnapshot(snap); });
    EXPECT_TRUE(g->buttonAt(0)->boolValue());
    // The repeated delivery must not enter the button twice in the active list. This has to be an
    // ASSERT, as the next line reads element 0.
    ASSERT_EQ(g->activeButtons().size(), 1u);
    EXPECT_EQ(g->activeButtons()[0], g->buttonAt(0));
    gButtonSoftTakeoverMode = 0;
}

TEST(MultiButtonGroup, PressesFromTwoThreadsLeaveOneButtonOnInARadioGrid) {
    auto g = MultiButtonGroup::make();
    g->setButtonCounts({4, 2});
    // Both threads start together, so their presses overlap (the group's and the buttons'
    // locks taken in both orders); a deadlock fails the test at once.
    std::latch start(2);
    // Each thread alternates between two buttons of its own, so its presses keep moving the radio
    // choice and keep switching off a button that the other thread may be pressing.
    auto press = [&](long a, long b) {
        start.arrive_and_wait();
        for (int i = 0; i < 2000; ++i) {
            g->buttonAt(i % 2 ? a : b)->setBoolValue(true);
        }
    };
    testenv::finishWithin(std::chrono::seconds(60), "presses from two threads in a radio grid", [&] {
        std::thread t1(press, 0, 1), t2(press, 2, 3);
        t1.join();
        t2.join();
    });
    // Read after both joins, so nothing is still changing. Which button won depends on the
    // interleaving; the radio rule only promises that no second one is on.
    auto s = states(*g);
    EXPECT_LE(std::count(s.begin(), s.end(), true), 1);
    EXPECT_LE(g->activeButtons().size(), 1u);
}

TEST(MultiSliderGroup, SharedSettingsAndConversion) {
    auto g = MultiSliderGroup::make();
    g->setFillValue(1.5);
    EXPECT_DOUBLE_EQ(g->fillValue(), 1.0);
    g->setFillValue(-0.2);
    EXPECT_DOUBLE_EQ(g->fillValue(), 0.0);
    g->setMinRange(0);
    g->setMaxRange(10);
    struct Case {
        double in, out;
    };
    // Within the range the result is (5 - 0) / (10 - 0) = 0.5; beyond it the result is clamped, so
    // 20 gives 1 and -1 gives 0.
    for (const Case c : {Case{5, 0.5}, Case{20, 1}, Case{-1, 0}}) EXPECT_DOUBLE_EQ(g->convertRangedToVal(c.in), c.out);
    g->setMinRange(3);
    g->setMaxRange(3);
    // A range of zero width cannot be divided by, so it acts as a threshold: 3 and above give 1,
    // below gives 0.
    for (const Case c : {Case{3, 1}, Case{4, 1}, Case{2, 0}}) EXPECT_DOUBLE_EQ(g->convertRangedToVal(c.in), c.out);

    g->setMinRange(0);
    g->setMaxRange(10);
    // Fill and range are set before the grid grows. Cell 15, column 3 and row 3, does not fit in 2
    // x 2, so after the regrowth it proves that added cells take the group's settings, while
    // slider 0 proves that a kept cell holds its value.
    g->setFillValue(0.25);
    g->setSliderCounts({4, 4});
    g->sliderAt(0)->setDoubleValue(0.7);
    g->setSliderCounts({2, 2});
    g->setSliderCounts({4, 4});
    EXPECT_DOUBLE_EQ(g->sliderAt(0)->doubleValue(), 0.7);
    EXPECT_DOUBLE_EQ(g->sliderAt(15)->fillValue(), 0.25);
    EXPECT_DOUBLE_EQ(g->sliderAt(15)->maxRange(), 10);
}

TEST(MultiSliderGroup, ReceiversDriveTheirSliderAndPublishTheGroup) {
    auto g = MultiSliderGroup::make();
    auto l = listen(g);
    std::vector<std::string> paths;
    for (int k = 0; k < 3; ++k)
        paths.push_back(bindTo(g->createNewReceiver(), FloatNodeReceiver::createGenericSnapshot()));
    // Reset after the binding, so that only the publish caused by the value sent below is counted.
    l->used = 0;
    uitest::sendFloat(paths[2], 0.6);
    EXPECT_NEAR(g->sliderAt(2)->doubleValue(), 0.6, 1e-9);
    EXPECT_EQ(l->used.load(), 1);
    EXPECT_EQ(g->normalizedValArray().size(), 4u);
    g->createNewReceiver();  // appended: receiver 0 still drives slider 0
    // Slider 1 is the one that receiver 0 would move if the new receiver had been put in front.
    const double second = g->sliderAt(1)->doubleValue();
    uitest::sendFloat(paths[0], 0.3);
    EXPECT_NEAR(g->sliderAt(0)->doubleValue(), 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(g->sliderAt(1)->doubleValue(), second);
}

TEST(MultiSliderGroup, SnapshotsRoundTrip) {
    auto fresh = MultiSliderGroup::make();
    std::vector<std::string> keys = fresh->createSnapshot().keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"sldrCount", "sldrs", "title"}));
    auto g = MultiSliderGroup::make();
    auto keepDelegate = listen(g);
    g->setSliderCounts({3, 1});
    g->sliderAt(1)->setDoubleValue(0.4);
    auto path = bindTo(g->createNewReceiver(), FloatNodeReceiver::createGenericSnapshot());
    auto copy = MultiSliderGroup::make();
    auto keepCopyDelegate = listen(copy);
    // Taken before the load, to show that the receiver found afterwards came from the snapshot.
    auto before = copy->receiverArray()->lockCount();
    copy->loadSnapshot(g->createSnapshot());
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(copy->sliderCounts(), (Counts{3, 1}));
    EXPECT_NEAR(copy->sliderAt(1)->doubleValue(), 0.4, 1e-9);
    ASSERT_EQ(copy->receiverArray()->lockCount(), 1u);
    auto kept = copy->receiverArray()->lockFirstObject();
    // Loading its own snapshot must match receivers by source and reuse them; the pointer
    // comparison would fail if an equal one were built in its place.
    copy->loadSnapshot(copy->createSnapshot());
    EXPECT_EQ(copy->receiverArray()->lockFirstObject(), kept);  // same source: the same receiver
    // A snapshot without a receiver list means that the grid has none, so the existing one is
    // removed rather than left as it was.
    copy->loadSnapshot(Value::dictionary({{"title", Value(true)}}));
    EXPECT_EQ(copy->receiverArray()->lockCount(), 0u);
    (void)path;
}
