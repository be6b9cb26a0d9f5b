// The builder's grid: sizes and frames in whole cells from setters and snapshots (clamped, logged),
// placing, minimising, turning, and the mode switch keeping the frames.

#include <cmath>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using K = UIBuilder::Kind;
using gfx::Rect;
using gfx::Size;

Ref<UIBuilder> threeItems() {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({{"gain", K::Slider, 0, 1, CIValue(0.5)},
                               {"mode", K::PopUp, 0, 1, CIValue(0.0), false, {"a", "b"}},
                               {"on", K::Toggle, 0, 1, CIValue(false)}});
    return builder;
}

TEST(UIBuilderGridTest, SizesAreWholeCellsFromOneToAThousandAndBadSidesAreRefused) {
    struct Case {
        Size given;
        bool taken;
        Size kept;
    } cases[] = {
        {{1e9, 5}, true, {1000, 5}},    {{20, 10}, true, {20, 10}}, {{2.6, 3.4}, true, {3, 3}},
        {{0.2, 0.4}, true, {1, 1}},     {{-1e9, 5}, false, {1, 1}}, {{NAN, 5}, false, {1, 1}},
        {{5, INFINITY}, false, {1, 1}}, {{0, 4}, false, {1, 1}},
    };
    Ref<UIBuilder> builder = UIBuilder::make();
    EXPECT_EQ(builder->gridSize(), (Size{-1, -1})) << "never set";
    Size before = builder->gridSize();
    for (const Case& c : cases) {
        EXPECT_EQ(builder->setGridSize(c.given), c.taken) << c.given.width << " x " << c.given.height;
        if (c.taken) before = c.kept;
        EXPECT_EQ(builder->gridSize(), before) << c.given.width << " x " << c.given.height;
    }
    builder->prepareToBeDeleted();
}

TEST(UIBuilderGridTest, SnapshotFramesAndSizesAreRoundedAndClampedInsideTheGrid) {
    Ref<UIBuilder> builder = threeItems();
    const auto snap = [](const char* size, const char* gain, const char* mode) {
        Value items = Value::dictionary(
            {{"gain", Value::dictionary({{"grdFrm", gain}})}, {"mode", Value::dictionary({{"grdFrm", mode}})}});
        return Value::dictionary({{"items", items}, {"KXGridMode", true}, {"KXGridSize", size}});
    };
    builder->loadSnapshot(snap("{1e12, 5}", "{{-1e9, 0}, {4, 2}}", "{{3.6, 1.2}, {0.5, 1e9}}"));
    EXPECT_TRUE(builder->gridMode());
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 4, 2));
    EXPECT_EQ(builder->gridFrameForKey("mode"), Rect(4, 0, 1, 1000)) << "whole cells, at least one";
    EXPECT_EQ(builder->gridFrameForKey("on"), Rect(0, 998, 8, 2)) << "placed below the others, inside the grid";
    EXPECT_EQ(builder->gridSize(), (Size{1000, 1000}));

    // Numbers that are not finite are refused and keep the frame.
    EXPECT_FALSE(builder->setGridFrameForKey(Rect(NAN, 0, 4, 2), "gain"));
    EXPECT_FALSE(builder->setGridFrameForKey(Rect(0, 0, INFINITY, 2), "gain"));
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 4, 2));
    // Snapshots of the wrong types change nothing.
    builder->loadSnapshot(
        Value::dictionary({{"items", Value::dictionary({{"gain", Value::dictionary({{"grdFrm", 7}})}})},
                           {"KXGridMode", true},
                           {"KXGridSize", Value::array({1, 2})}}));
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 4, 2));
    EXPECT_EQ(builder->gridSize(), (Size{1000, 1000}));
    builder->prepareToBeDeleted();
}

TEST(UIBuilderGridTest, GridModePlacesNewItemsBelowAndSwitchingKeepsTheFrames) {
    Ref<UIBuilder> builder = threeItems();
    builder->setGridMode(true);
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 8, 2));
    EXPECT_EQ(builder->gridFrameForKey("mode"), Rect(0, 2, 8, 2));
    EXPECT_EQ(builder->gridFrameForKey("on"), Rect(0, 4, 8, 2));
    EXPECT_EQ(builder->gridSize(), (Size{8, 6}));
    EXPECT_EQ(builder->minGridSizeForKey("gain"), (Size{4, 1}));
    EXPECT_EQ(builder->minGridSizeForKey("mode"), (Size{3, 2}));

    builder->setGridFrameForKey(Rect(10, 1, 4, 1), "gain");
    builder->setGridMode(false);
    builder->setGridMode(true);
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(10, 1, 4, 1)) << "the stacked layout keeps the frames";
    EXPECT_EQ(builder->gridSize(), (Size{14, 6})) << "grown to hold the moved item";

    // A snapshot keeps mode, size and frames; one without the mode turns it off.
    const Value snap = builder->createSnapshot();
    EXPECT_EQ(snap["KXGridSize"], Value("{14, 6}"));
    Ref<UIBuilder> copy = threeItems();
    copy->loadSnapshot(snap);
    EXPECT_TRUE(copy->gridMode());
    EXPECT_EQ(copy->gridSize(), (Size{14, 6}));
    for (const char* key : {"gain", "mode", "on"})
        EXPECT_EQ(copy->gridFrameForKey(key), builder->gridFrameForKey(key)) << key;
    copy->loadSnapshot(Value::dictionary({{"items", Value::dictionary()}}));
    EXPECT_FALSE(copy->gridMode());
    EXPECT_EQ(copy->gridSize(), (Size{14, 6})) << "no size given: the size stays";
    copy->prepareToBeDeleted();
    builder->prepareToBeDeleted();
}

TEST(UIBuilderGridTest, MinimisingAndTurningTheGrid) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->createSliderForKey("a", 0, 1, 0);
    builder->createSliderForKey("b", 0, 1, 0);
    builder->setGridFrameForKey(Rect(3, 2, 4, 1), "a");
    builder->setGridFrameForKey(Rect(5, 3, 4, 2), "b");
    builder->setGridSize({20, 10});
    builder->minimizeGrid();
    EXPECT_EQ(builder->gridFrameForKey("a"), Rect(0, 0, 4, 1));
    EXPECT_EQ(builder->gridFrameForKey("b"), Rect(2, 1, 4, 2));
    EXPECT_EQ(builder->gridSize(), (Size{6, 3}));

    builder->deleteItemWithKey("b");
    builder->setGridFrameForKey(Rect(0, 0, 4, 2), "a");
    builder->setGridSize({20, 10});
    builder->rotateGrid();
    EXPECT_EQ(builder->gridSize(), (Size{10, 20}));
    EXPECT_EQ(builder->gridFrameForKey("a"), Rect(0, 16, 2, 4)) << "the right edge becomes the top edge";
    EXPECT_EQ(builder->gridRotate(), 1);
    for (int i = 0; i < 3; ++i) builder->rotateGrid();
    EXPECT_EQ(builder->gridFrameForKey("a"), Rect(0, 0, 4, 2)) << "four turns restore the frames";
    EXPECT_EQ(builder->gridSize(), (Size{20, 10}));
    EXPECT_EQ(builder->gridRotate(), 0);
    builder->prepareToBeDeleted();
}
}  // namespace
