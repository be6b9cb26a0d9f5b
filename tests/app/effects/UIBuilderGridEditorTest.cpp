// Editing a builder's grid: selection by presses, Shift and the rubber band, moves by whole cells
// from the press, resizing from the handles within the item's minimum, and the grid growing at
// its edges. Cells are 10 points; points run down from the grid's top edge.

#include <gtest/gtest.h>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/views/UIBuilderGridEditor.h"

namespace {
using K = UIBuilder::Kind;
using G = UIBuilderGridEditor::Gesture;
using H = UIBuilderGridEditor::Handle;
using gfx::Point;
using gfx::Rect;
using gfx::Size;
constexpr double kCell = 10;

// "a" (4, 0, 8, 2), "b" (0, 4, 8, 2), "c" (10, 4, 4, 2), all pop-ups (minimum 3 x 2), grid 20 x 10.
Ref<UIBuilder> threeBoxes() {
    Ref<UIBuilder> b = UIBuilder::make();
    b->createPopUpElementForKey("a");
    b->createPopUpElementForKey("b");
    b->createPopUpElementForKey("c");
    b->setGridFrameForKey(Rect(4, 0, 8, 2), "a");
    b->setGridFrameForKey(Rect(0, 4, 8, 2), "b");
    b->setGridFrameForKey(Rect(10, 4, 4, 2), "c");
    b->setGridSize({20, 10});
    b->setGridMode(true);
    b->setGridModeEditFlag(true);
    return b;
}

Point at(double cellX, double cellY) { return {cellX * kCell, cellY * kCell}; }

TEST(UIBuilderGridEditorTest, PressesSelectWithShiftAddingAndRemovingAndARightPressAsksForTheMenu) {
    Ref<UIBuilder> b = threeBoxes();
    UIBuilderGridEditor e(b);
    using Sel = std::vector<std::string>;
    struct Step {
        Point p;
        bool shift, right;
        G gesture;
        Sel selection;
    } steps[] = {
        {at(5, 1), false, false, G::Move, {"a"}},      // one press selects and starts a move
        {at(1, 5), true, false, G::None, {"a", "b"}},  // Shift adds an unselected item
        {at(5, 1), true, false, G::None, {"b"}},       // and removes a selected one
        {at(11, 5), false, false, G::Move, {"c"}},     // a plain press selects only that one
        {at(18, 9), false, false, G::RubberBand, {}},  // empty space clears and bands
        {at(18, 9), false, true, G::ContextMenu, {}},  // right or Control: the menu
    };
    for (const Step& s : steps) {
        EXPECT_EQ(e.press(s.p, kCell, s.shift, s.right, 1).gesture, s.gesture) << s.p.x << ", " << s.p.y;
        e.release();
        EXPECT_EQ(e.selection(), s.selection) << s.p.x << ", " << s.p.y;
    }
    e.selectKeys({"c", "a", "nope"});
    EXPECT_EQ(e.selection(), (Sel{"c", "a"}));
    e.selectKeys({});
    EXPECT_TRUE(e.selection().empty());

    // A second click on a selected item is a double click on it.
    e.setSelectedKey("b");
    EXPECT_EQ(e.press(at(2, 5), kCell, false, false, 2).doubleClicked, "b");
    e.release();
    b->deleteItemWithKey("b");
    EXPECT_TRUE(e.selection().empty()) << "a deleted item leaves the selection";
    b->prepareToBeDeleted();
}

TEST(UIBuilderGridEditorTest, ARubberBandReplacesTheSelectionOrWithShiftAddsToIt) {
    Ref<UIBuilder> b = threeBoxes();
    UIBuilderGridEditor e(b);
    e.setSelectedKey("a");
    // From empty space below "b" and "c" up over both of them.
    ASSERT_EQ(e.press(at(3, 8), kCell, true, false, 1).gesture, G::RubberBand);
    e.drag(at(12, 5), kCell);
    EXPECT_EQ(e.selection(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(e.rubberBand(), Rect(30, 50, 91, 31));
    e.drag(at(3, 7), kCell);
    EXPECT_EQ(e.selection(), (std::vector<std::string>{"a"})) << "the band shrank: what it left is off again";
    e.release();
    EXPECT_EQ(e.rubberBand(), Rect());

    ASSERT_EQ(e.press(at(3, 8), kCell, false, false, 1).gesture, G::RubberBand);
    e.drag(at(12, 5), kCell);
    EXPECT_EQ(e.selection(), (std::vector<std::string>{"b", "c"}));
    e.release();
    b->prepareToBeDeleted();
}

TEST(UIBuilderGridEditorTest, MovesAreWholeCellsFromThePressHoweverFineTheDrag) {
    Ref<UIBuilder> b = threeBoxes();
    UIBuilderGridEditor e(b);
    // Three cells to the right in thirty events of one point each.
    ASSERT_EQ(e.press(at(5, 1), kCell, false, false, 1).gesture, G::Move);
    for (int i = 1; i <= 30; ++i) e.drag({5 * kCell + i, 1 * kCell}, kCell);
    EXPECT_EQ(b->gridFrameForKey("a"), Rect(7, 0, 8, 2)) << "exactly three cells";
    // Back to 1.4 cells from the press: the nearest whole cell.
    e.drag({5 * kCell + 14, 1 * kCell}, kCell);
    EXPECT_EQ(b->gridFrameForKey("a"), Rect(5, 0, 8, 2));
    e.release();

    // Two selected move together.
    e.selectKeys({"b", "c"});
    ASSERT_EQ(e.press(at(1, 5), kCell, false, false, 1).gesture, G::Move);
    e.drag(at(3, 7), kCell);
    EXPECT_EQ(b->gridFrameForKey("b"), Rect(2, 6, 8, 2));
    EXPECT_EQ(b->gridFrameForKey("c"), Rect(12, 6, 4, 2));
    EXPECT_EQ(b->gridFrameForKey("a"), Rect(5, 0, 8, 2)) << "an unselected item stays";
    b->prepareToBeDeleted();
}

TEST(UIBuilderGridEditorTest, DraggingPastAnEdgeGrowsTheGridAndShiftsTheOthers) {
    struct Case {
        const char* what;
        Point from, to;
        Rect b, c;
        Size grid;
        UIBuilderGridEditor::Growth growth;
    } cases[] = {
        // One and a half cells to the left from x = 0: to x = -2, then everything right by 2.
        {"left", at(1, 5), at(-0.5, 5), Rect(0, 4, 8, 2), Rect(12, 4, 4, 2), {22, 10}, {2, 0}},
        {"up", at(1, 5), at(1, 0), Rect(0, 0, 8, 2), Rect(10, 5, 4, 2), {20, 11}, {0, 1}},
        {"right", at(1, 5), at(15, 5), Rect(14, 4, 8, 2), Rect(10, 4, 4, 2), {22, 10}, {0, 0}},
        {"down", at(1, 5), at(1, 10), Rect(0, 9, 8, 2), Rect(10, 4, 4, 2), {20, 11}, {0, 0}},
    };
    for (const Case& c : cases) {
        Ref<UIBuilder> b = threeBoxes();
        UIBuilderGridEditor e(b);
        ASSERT_EQ(e.press(c.from, kCell, false, false, 1).gesture, G::Move) << c.what;
        EXPECT_EQ(e.drag(c.to, kCell), c.growth) << c.what;
        EXPECT_EQ(b->gridFrameForKey("b"), c.b) << c.what;
        EXPECT_EQ(b->gridFrameForKey("c"), c.c) << c.what;
        EXPECT_EQ(b->gridSize(), c.grid) << c.what;
        // The view moved by the growth: the same place on screen is that much further in, so a
        // repeated event changes nothing more.
        const Point again{c.to.x + c.growth.left * kCell, c.to.y + c.growth.top * kCell};
        EXPECT_EQ(e.drag(again, kCell), (UIBuilderGridEditor::Growth{})) << c.what;
        EXPECT_EQ(b->gridFrameForKey("b"), c.b) << c.what;
        EXPECT_EQ(b->gridSize(), c.grid) << c.what;
        b->prepareToBeDeleted();
    }
}

// A view that cannot move by the growth (a scroll view's document) keeps the still pointer where
// it was, and new cells may be narrower: told so, the gesture goes on from where the pointer lies,
// so a repeated event grows nothing more and each cell further past the edge grows the grid once.
TEST(UIBuilderGridEditorTest, AViewThatStaysWhereItIsGrowsTheGridOncePerCell) {
    struct Case {
        const char* what;
        bool resize;  // the bottom left handle of "b", else a move of "b"
        Point to;
        double cellAfter;  // the cell once the grid grew
        Size grid;
        Point further;  // with the cells after
        Size grownFurther;
        Rect b;
    } cases[] = {
        {"left", false, at(-0.5, 5), kCell, {22, 10}, at(-1.5, 5), {23, 10}, Rect(0, 4, 8, 2)},
        {"up", false, at(1, 0), kCell, {20, 11}, at(1, -1), {20, 12}, Rect(0, 0, 8, 2)},
        // 200 points over 22 cells: 9 each.
        {"right, narrower cells", false, at(15, 5), 9, {22, 10}, {159, 50}, {23, 10}, Rect(15, 4, 8, 2)},
        {"resized to the left", true, at(-2, 6), kCell, {22, 10}, at(-3, 6), {23, 10}, Rect(0, 4, 11, 2)},
    };
    for (const Case& c : cases) {
        Ref<UIBuilder> b = threeBoxes();
        UIBuilderGridEditor e(b);
        if (c.resize) {
            e.setSelectedKey("b");
            const auto square = e.handleRect(H::BottomLeft, kCell);
            ASSERT_TRUE(square);
            ASSERT_EQ(e.press({square->midX(), square->midY()}, kCell, false, false, 1).gesture, G::Resize);
        } else {
            ASSERT_EQ(e.press(at(1, 5), kCell, false, false, 1).gesture, G::Move) << c.what;
        }
        e.drag(c.to, kCell);
        ASSERT_EQ(b->gridSize(), c.grid) << c.what;
        const Rect grown = b->gridFrameForKey("b");
        e.pointerRelaid(c.to, c.cellAfter);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(e.drag(c.to, c.cellAfter), (UIBuilderGridEditor::Growth{})) << c.what;
        EXPECT_EQ(b->gridSize(), c.grid) << c.what << ": the same place grows nothing more";
        EXPECT_EQ(b->gridFrameForKey("b"), grown) << c.what;
        e.drag(c.further, c.cellAfter);
        EXPECT_EQ(b->gridSize(), c.grownFurther) << c.what << ": a cell further grows it once more";
        EXPECT_EQ(b->gridFrameForKey("b"), c.b) << c.what;
        b->prepareToBeDeleted();
    }
}

TEST(UIBuilderGridEditorTest, HandlesResizeFromTheOppositeCornerWithinTheMinimumInEitherOrientation) {
    struct Case {
        H handle;
        Point to;  // in cells
        Rect kept;
        Size grid;
    } cases[] = {
        // The top right handle of (4, 4, 4, 2) keeps the corner (4, 6).
        {H::TopRight, {2, 1}, Rect(2, 1, 2, 5), {20, 10}},
        {H::TopRight, {6, 3}, Rect(4, 3, 2, 3), {20, 10}},     // 2 x 3 fits the 3 x 2 minimum turned
        {H::BottomRight, {7, 7}, Rect(4, 4, 3, 3), {20, 10}},  // the top left corner kept
        {H::BottomRight, {6, 6}, Rect(4, 4, 4, 2), {20, 10}},  // 2 x 2: below the minimum
        {H::TopLeft, {8, 4}, Rect(4, 4, 4, 2), {20, 10}},      // no width: nothing
        {H::BottomLeft, {2, 6}, Rect(2, 4, 6, 2), {20, 10}},
        {H::BottomLeft, {-2, 6}, Rect(0, 4, 10, 2), {22, 10}},  // past the left edge: the grid grows
        {H::BottomRight, {25, 12}, Rect(4, 4, 21, 8), {25, 12}},
    };
    for (const Case& c : cases) {
        Ref<UIBuilder> b = UIBuilder::make();
        b->createPopUpElementForKey("box");
        ASSERT_EQ(b->minGridSizeForKey("box"), (Size{3, 2}));
        b->setGridFrameForKey(Rect(4, 4, 4, 2), "box");
        b->setGridSize({20, 10});
        UIBuilderGridEditor e(b);
        e.setSelectedKey("box");
        const auto square = e.handleRect(c.handle, kCell);
        ASSERT_TRUE(square);
        ASSERT_EQ(e.press({square->midX(), square->midY()}, kCell, false, false, 1).gesture, G::Resize);
        e.drag(at(c.to.x, c.to.y), kCell);
        EXPECT_EQ(b->gridSize(), c.grid) << c.to.x << ", " << c.to.y;
        EXPECT_EQ(b->gridFrameForKey("box"), c.kept) << c.to.x << ", " << c.to.y;
        b->prepareToBeDeleted();
    }
}
}  // namespace
