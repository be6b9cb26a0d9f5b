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

// Three kinds of item, whose order matters: grid mode stacks them as gain, mode, on.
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
        // Read only when the size is taken. A positive side below one cell is raised to 1, but a
        // side that is zero, negative or not finite refuses the whole size, including a good other
        // side.
        Size kept;
    } cases[] = {
        {{1e9, 5}, true, {1000, 5}},    {{20, 10}, true, {20, 10}}, {{2.6, 3.4}, true, {3, 3}},
        {{0.2, 0.4}, true, {1, 1}},     {{-1e9, 5}, false, {1, 1}}, {{NAN, 5}, false, {1, 1}},
        {{5, INFINITY}, false, {1, 1}}, {{0, 4}, false, {1, 1}},
    };
    Ref<UIBuilder> builder = UIBuilder::make();
    EXPECT_EQ(builder->gridSize(), (Size{-1, -1})) << "never set";
    // Carries the last accepted size from case to case, since a refused size must leave the grid
    // as it was.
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
    // Sizes and frames are stored as text. The item "on" gets no entry here, so the builder has to
    // find it a place itself.
    const auto snap = [](const char* size, const char* gain, const char* mode) {
        Value items = Value::dictionary(
            {{"gain", Value::dictionary({{"grdFrm", gain}})}, {"mode", Value::dictionary({{"grdFrm", mode}})}});
        return Value::dictionary({{"items", items}, {"KXGridMode", true}, {"KXGridSize", size}});
    };
    // The width 1e12 is cut to 1000. The frame of "gain" moves from x = -1e9 to 0. For "mode", x =
    // 3.6 rounds to 4, the width 0.5 to 1, and the height is cut to 1000, which leaves only row 0
    // to start from. The grid's height of 5 then grows to 1000 to hold it. Below "mode" there is
    // no row left, so "on" with its 2 rows is pushed up to row 998.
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
    // No item has a frame yet, so each gets 8 x 2 cells under the one before, at rows 0, 2 and 4.
    // Together they make the grid 8 x 6.
    builder->setGridMode(true);
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 8, 2));
    EXPECT_EQ(builder->gridFrameForKey("mode"), Rect(0, 2, 8, 2));
    EXPECT_EQ(builder->gridFrameForKey("on"), Rect(0, 4, 8, 2));
    EXPECT_EQ(builder->gridSize(), (Size{8, 6}));
    // The minimum depends on the kind of item and is smaller than the 8 x 2 cells given on
    // placing.
    EXPECT_EQ(builder->minGridSizeForKey("gain"), (Size{4, 1}));
    EXPECT_EQ(builder->minGridSizeForKey("mode"), (Size{3, 2}));

    builder->setGridFrameForKey(Rect(10, 1, 4, 1), "gain");
    builder->setGridMode(false);
    builder->setGridMode(true);
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(10, 1, 4, 1)) << "the stacked layout keeps the frames";
    // "gain" now ends at column 10 + 4 = 14, past the old width of 8. The height stays 6, because
    // "on" still ends at row 4 + 2.
    EXPECT_EQ(builder->gridSize(), (Size{14, 6})) << "grown to hold the moved item";

    // A snapshot keeps mode, size and frames; one without the mode turns it off.
    const Value snap = builder->createSnapshot();
    EXPECT_EQ(snap["KXGridSize"], Value("{14, 6}"));
    Ref<UIBuilder> copy = threeItems();
    // The copy starts with the same items but without grid mode, so its mode, size and frames
    // below can only come from the snapshot.
    copy->loadSnapshot(snap);
    EXPECT_TRUE(copy->gridMode());
    EXPECT_EQ(copy->gridSize(), (Size{14, 6}));
    for (const char* key : {"gain", "mode", "on"})
        EXPECT_EQ(copy->gridFrameForKey(key), builder->gridFrameForKey(key)) << key;
    // One on the grid that gives an item no cells: it takes cells below the others.
    copy->loadSnapshot(Value::dictionary(
        {{"items", Value::dictionary({{"on", Value::dictionary({{"value", true}})}})}, {"KXGridMode", true}}));
    // "gain" ends at row 2 and "mode" at row 4, so row 4 is the first one below both.
    EXPECT_EQ(copy->gridFrameForKey("on"), Rect(0, 4, 8, 2));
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
    // The items together span columns 3 to 9 and rows 2 to 5. Both move by (-3, -2), which keeps
    // their distance to each other, and the grid shrinks to 6 x 3.
    builder->minimizeGrid();
    EXPECT_EQ(builder->gridFrameForKey("a"), Rect(0, 0, 4, 1));
    EXPECT_EQ(builder->gridFrameForKey("b"), Rect(2, 1, 4, 2));
    EXPECT_EQ(builder->gridSize(), (Size{6, 3}));

    builder->deleteItemWithKey("b");
    builder->setGridFrameForKey(Rect(0, 0, 4, 2), "a");
    builder->setGridSize({20, 10});
    // A frame's new x is its old y, its new y is the old grid width less its right edge, and its
    // sides swap. Here that is x = 0, y = 20 - 4 = 16 and 2 x 4 cells.
    builder->rotateGrid();
    EXPECT_EQ(builder->gridSize(), (Size{10, 20}));
    EXPECT_EQ(builder->gridFrameForKey("a"), Rect(0, 16, 2, 4)) << "the right edge becomes the top edge";
    EXPECT_EQ(builder->gridRotate(), 1);
    // With the turn above this makes four, so the turn count wraps from 3 to 0.
    for (int i = 0; i < 3; ++i) builder->rotateGrid();
    EXPECT_EQ(builder->gridFrameForKey("a"), Rect(0, 0, 4, 2)) << "four turns restore the frames";
    EXPECT_EQ(builder->gridSize(), (Size{20, 10}));
    EXPECT_EQ(builder->gridRotate(), 0);
    builder->prepareToBeDeleted();
}

// A quarter turn also turns what is inside the items: grids swap columns and rows with their
// cells' receivers following the cells, positions swap their axes and invert them by the turns.
TEST(UIBuilderGridTest, TurningTheGridTurnsButtonAndSliderGridsAndPositions) {
    // Each receiver carries nothing but a name, so that its place after a turn can be read off.
    const auto receivers = [](std::initializer_list<const char*> names) {
        Value list = Value::array();
        for (const char* n : names) list.push_back(Value::dictionary({{"src", n}}));
        return list;
    };
    // A null list leaves the key out, which lets a case check that turning does not make up a
    // list.
    const auto grid = [](const char* counts, Value rcvrs) {
        Value group = Value::dictionary({{"btnCount", counts}});
        if (!rcvrs.isNull()) group.set("rcvrs", std::move(rcvrs));
        return Value::dictionary({{"mbg", std::move(group)}});
    };
    // Cells are listed row by row. The rows a b c and d e f turn into c f, b e and a d: the right
    // column becomes the top row. With only a and b given, the same order without the missing
    // cells leaves b, a.
    struct Case {
        const char* name;
        Value snap;
        const char* counts;
        Value rcvrs;
    } cases[] = {
        {"3 x 2", grid("{3, 2}", receivers({"a", "b", "c", "d", "e", "f"})), "{2, 3}",
         receivers({"c", "f", "b", "e", "a", "d"})},
        {"missing receivers skipped", grid("{3, 2}", receivers({"a", "b"})), "{2, 3}", receivers({"b", "a"})},
        {"no receivers", grid("{4, 1}", Value()), "{1, 4}", Value()},
    };
    for (const Case& c : cases) {
        const Value turned = UIBuilder::_turnedGridElementSnapshot(c.snap, "mbg", "btnCount");
        EXPECT_EQ(turned["mbg"]["btnCount"], Value(c.counts)) << c.name;
        EXPECT_EQ(turned["mbg"]["rcvrs"], c.rcvrs) << c.name;
    }
    const Value noCounts = Value::dictionary({{"mbg", Value::dictionary({{"rcvrs", receivers({"a"})}})}});
    // Without counts the cells cannot be assigned to columns and rows, so the snapshot comes back
    // unchanged, receivers included.
    EXPECT_EQ(UIBuilder::_turnedGridElementSnapshot(noCounts, "mbg", "btnCount"), noCounts);
    EXPECT_EQ(UIBuilder::_turnedGridElementSnapshot(grid("{1e9, 2}", Value()), "mbg", "btnCount"),
              grid("{1e9, 2}", Value()))
        << "counts out of range are left alone";

    // Positions: the axes swap; "inv" of the new X and Y receivers by the turns made.
    const Value position = Value::dictionary({{"X", Value::dictionary({{"val", 0.25}, {"rcvrs", receivers({"x"})}})},
                                              {"Y", Value::dictionary({{"val", 0.75}, {"rcvrs", receivers({"y"})}})}});
    // One row for each turn number passed in, with the columns X and Y. The key "inv" is tested
    // for presence, not for its value: turn 0 marks only Y, turn 1 neither, turn 2 only X and turn
    // 3 both.
    const bool inverted[4][2] = {{false, true}, {false, false}, {true, false}, {true, true}};
    for (int turn = 0; turn < 4; ++turn) {
        // Each pass starts from the same unturned position, so the new X has the old Y's 0.75 and
        // its receiver "y" whatever the turn number.
        const Value turned = UIBuilder::_turnedPositionSnapshot(position, turn);
        EXPECT_EQ(turned["X"]["val"], Value(0.75)) << turn;
        EXPECT_EQ(turned["X"]["rcvrs"].at(0)["src"], Value("y")) << turn;
        EXPECT_EQ(turned["X"]["rcvrs"].at(0).has("inv"), inverted[turn][0]) << turn;
        EXPECT_EQ(turned["Y"]["rcvrs"].at(0).has("inv"), inverted[turn][1]) << turn;
    }
    // An incomplete position gives null instead of a half-swapped one.
    EXPECT_TRUE(UIBuilder::_turnedPositionSnapshot(Value::dictionary({{"X", Value::dictionary()}}), 1).isNull());

    // The builder turns its items so.
    Ref<UIBuilder> builder = UIBuilder::make();
    Ref<MultiButtonElement> buttons = builder->createMultiButtonElementForKey("pads", 3, 2);
    Ref<MultiSliderElement> sliders = builder->createMultiSliderElementForKey("faders", 4, 1);
    builder->createPositionElementForKey("spot", CIVector::vectorWithXY(0.25, 0.75));
    ASSERT_TRUE(buttons && sliders);
    builder->setGridMode(true);
    // A single call turns the live elements the way the helpers above turn snapshots: 3 x 2
    // buttons become 2 x 3, 4 x 1 sliders become 1 x 4, and the spot's coordinates swap.
    builder->rotateGrid();
    EXPECT_EQ(buttons->buttonCounts().columns, 2);
    EXPECT_EQ(buttons->buttonCounts().rows, 3);
    EXPECT_EQ(sliders->sliderCounts().columns, 1);
    EXPECT_EQ(sliders->sliderCounts().rows, 4);
    const CIValue spot = builder->valueForKey("spot");
    EXPECT_NEAR(spot.vector().X(), 0.75, 1e-6);
    EXPECT_NEAR(spot.vector().Y(), 0.25, 1e-6);
    builder->prepareToBeDeleted();
}
}  // namespace
