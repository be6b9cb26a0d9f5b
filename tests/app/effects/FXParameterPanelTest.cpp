/*
 * Rebuilds one parameter panel first on the main thread, then from another thread, and checks it
 * before and after the main queue runs. Until then the panel answers with its old items, though
 * its snapshot is already the loaded one. Running the queue makes the new controls and puts the
 * loaded values on them.
 */
#include "app/effects/coreimage/FXParameterPanel.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using K = FXParameterPanel::Kind;

// Has the shape createSnapshot() gives, so the same value serves for loading and for comparing.
Value itemsSnap(const std::string& key, Value value) {
    return Value::dictionary({{"items", Value::dictionary({{key, Value::dictionary({{"value", std::move(value)}})}})}});
}

TEST(FXParameterPanelTest, ARebuildFromAnotherThreadRunsOnTheMainThreadAndKeepsTheOldItemsTillThen) {
    Ref<FXParameterPanel> panel = FXParameterPanel::make();
    // On the main thread the rebuild is immediate; a sent first value is marked for the render.
    panel->rebuildInterface({{"gain", K::Slider, 0, 10, CIValue(5.0), true}, {"gain", K::Toggle}});
    EXPECT_EQ(panel->keys(), std::vector<std::string>{"gain"}) << "the first item of a key";
    EXPECT_FALSE(panel->rebuildPending());
    auto sent = panel->takeTriggeredItems();
    ASSERT_EQ(sent.count("gain"), 1u);
    EXPECT_DOUBLE_EQ(sent["gain"].number(), 5.0);

    const uint64_t offMain = FXParameterPanel::controlsMadeOffMainThread();
    // False differs from the first value true that the rebuild gives "flag", so reading false at
    // the end proves the snapshot was applied after the items were made.
    const Value snap = itemsSnap("flag", Value(false));
    std::thread([&] {
        panel->rebuildInterface({{"mix", K::Slider, 0, 1, CIValue(0.25)}});
        panel->rebuildInterface({{"flag", K::Toggle, 0, 1, CIValue(true)}, {"where", K::Position}});
        panel->loadSnapshot(snap);
    }).join();
    // The thread has been joined but the main queue has not run, so the pending state is certain
    // here and does not hang on timing.
    EXPECT_TRUE(panel->rebuildPending());
    EXPECT_EQ(panel->keys(), std::vector<std::string>{"gain"});
    EXPECT_TRUE(panel->setValueForKey(CIValue(7.0), "gain")) << "the old control still works";
    EXPECT_DOUBLE_EQ(panel->valueForKey("gain").number(), 7.0);
    EXPECT_EQ(panel->createSnapshot(), snap) << "a copy made meanwhile gets the loaded values";

    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    EXPECT_EQ(FXParameterPanel::controlsMadeOffMainThread(), offMain);
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"flag", "where"})) << "the later rebuild wins";
    EXPECT_EQ(panel->valueForKey("flag"), CIValue(false)) << "the snapshot loaded meanwhile lands on the new items";
    EXPECT_EQ(panel->valueForKey("where"), CIValue(CIVector::vectorWithXY(0, 0)));
    EXPECT_EQ(panel->takeTriggeredItems().count("flag"), 1u);
    EXPECT_EQ(panel->createSnapshot()["items"]["flag"]["value"], Value(false));

    // A control made off the main thread is counted (and logged).
    std::thread([&] { panel->createButtonForKey("late", false); }).join();
    EXPECT_EQ(FXParameterPanel::controlsMadeOffMainThread(), offMain + 1);
    panel->prepareToBeDeleted();
}
}  // namespace
