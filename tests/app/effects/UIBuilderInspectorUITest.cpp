// "User Interface Inspector": its check boxes and size controls drive the inspected builder's
// grid, its refresh shows the builder's state, inspecting a second builder releases the first,
// and paste takes only a copied builder's grid layout.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "platform/ui/Application.h"

namespace {
using gfx::Rect;
using gfx::Size;
using S = ui::ControlState;

// Neither item has a frame yet. Switching grid mode on gives each 8 x 2 cells, so the grid starts
// at 8 x 4.
Ref<UIBuilder> twoItems() {
    Ref<UIBuilder> b = UIBuilder::make();
    b->createSliderForKey("gain", 0, 1, 0);
    b->createButtonForKey("on", false);
    return b;
}

// The box's action, whether or not the box is enabled.
void click(const Ref<ui::Button>& box, S state) {
    // The state comes first, because the pane is handed only the box and has to find the new state
    // in it.
    box->setState(state);
    UIBuilderInspector::shared()->gridButtonUsed(box.get());
}

class UIBuilderInspectorUITest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        pane = UIBuilderInspector::shared();
        builder = twoItems();
        // The pane is shared by the whole process, so each test points it at a builder of its own.
        // The refresh then brings the controls in line with that builder.
        UIBuilder::inspectThisObject(builder);
        pane->refresh();
    }
    void TearDown() override {
        // Release the builder before tearing it down; otherwise the shared pane would carry it
        // into the next test.
        pane->uninspectAll();
        builder->prepareToBeDeleted();
    }
    Ref<ui::Application> app;
    Ref<UIBuilderInspector> pane;
    Ref<UIBuilder> builder;
};

TEST_F(UIBuilderInspectorUITest, TheEditBoxWaitsForGridModeAndSwitchesItOnWithTheSizeControls) {
    EXPECT_EQ(pane->name(), "User Interface Inspector");
    EXPECT_TRUE(builder->inspected());
    EXPECT_EQ(builder->inspectorInstance(), pane);
    EXPECT_EQ(pane->gridModeButton()->state(), S::Off);
    EXPECT_FALSE(pane->editGridModeButton()->isEnabled());
    EXPECT_TRUE(pane->widthItemHolder()->isHidden());

    // The box is still disabled at this point, so the helper calls the action directly. It changes
    // the builder at once, while the controls are checked only after a refresh.
    click(pane->editGridModeButton(), S::On);
    EXPECT_TRUE(builder->gridMode()) << "editing switches grid mode on first";
    EXPECT_TRUE(builder->gridModeEditFlag());
    pane->refresh();
    EXPECT_EQ(pane->gridModeButton()->state(), S::On);
    EXPECT_TRUE(pane->editGridModeButton()->isEnabled());
    EXPECT_FALSE(pane->widthItemHolder()->isHidden());
    EXPECT_EQ(pane->widthField()->stringValue(), "8") << "the two placed items, 8 x 4";
    EXPECT_EQ(pane->heightField()->stringValue(), "4");

    click(pane->gridModeButton(), S::Off);
    pane->refresh();
    EXPECT_FALSE(builder->gridMode());
    EXPECT_FALSE(pane->editGridModeButton()->isEnabled());
    EXPECT_TRUE(pane->widthItemHolder()->isHidden());
}

TEST_F(UIBuilderInspectorUITest, FieldsAndSteppersSetTheSizeAndTextThatIsNoNumberKeepsItsSide) {
    click(pane->editGridModeButton(), S::On);
    builder->setGridSize({20, 10});
    pane->refresh();
    // Each case starts from the size the last one left. "abc" keeps the width 24 while 7 is taken,
    // "30.4" rounds to 30, an empty text keeps 7, "nan" and "inf" keep both sides, and "1e12" is
    // cut to 1000. The last asks for 2 x 1 but gets 8 x 4, the space the items take up.
    struct Case {
        const char *width, *height;
        Size kept;
    } cases[] = {
        {"24", "12", {24, 12}},  {"abc", "7", {24, 7}},    {"30.4", "", {30, 7}},
        {"nan", "inf", {30, 7}}, {"1e12", "9", {1000, 9}}, {"2", "1", {8, 4}},  // held by the items
    };
    for (const Case& c : cases) {
        pane->widthField()->setStringValue(c.width);
        pane->heightField()->setStringValue(c.height);
        // Only the height field sends its action, yet the width changes too: one action reads both
        // fields.
        pane->heightField()->sendAction();
        EXPECT_EQ(builder->gridSize(), c.kept) << c.width << " x " << c.height;
    }
    // The refresh loads the grid's 8 x 4 into the steppers. One step of the width and two of the
    // height then make 9 x 6.
    pane->refresh();
    EXPECT_EQ(pane->widthStepper()->value(), 8) << "the steppers show the grid";
    pane->widthStepper()->step(1);
    pane->refresh();
    pane->heightStepper()->step(1);
    pane->refresh();
    pane->heightStepper()->step(1);
    EXPECT_EQ(builder->gridSize(), (Size{9, 6}));
    pane->refresh();
    pane->widthStepper()->step(-1);
    // Back to 8 columns, which is as narrow as the items allow.
    EXPECT_EQ(builder->gridSize(), (Size{8, 6}));

    builder->setGridFrameForKey(Rect(3, 2, 8, 2), "gain");
    builder->setGridFrameForKey(Rect(3, 4, 8, 2), "on");
    builder->setGridSize({20, 10});
    // The items span columns 3 to 11 and rows 2 to 6, so minimising moves them by (-3, -2) and
    // leaves 8 x 4. Turning then swaps the sides to 4 x 8.
    pane->minimizeButton()->performClick();
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 8, 2));
    EXPECT_EQ(builder->gridSize(), (Size{8, 4}));
    pane->rotateButton()->performClick();
    EXPECT_EQ(builder->gridSize(), (Size{4, 8}));
    EXPECT_EQ(builder->gridRotate(), 1);
}

// Changes the pane did not make (a drag growing the grid, a preset, the owner) show in it too.
TEST_F(UIBuilderInspectorUITest, GridChangesFromElsewhereAskThePaneToRefresh) {
    // The changes run in this order on one builder, each from the state the one before left. The
    // snapshot is the builder's own and alters nothing, but loading it must still ask for a
    // refresh.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"grid mode", [&] { builder->setGridMode(true); }},
        {"edit flag", [&] { builder->setGridModeEditFlag(true); }},
        {"grid size",
         [&] {
             builder->setGridSize({20, 10});
         }},
        {"snapshot", [&] { builder->loadSnapshot(builder->createSnapshot()); }},
        {"minimised", [&] { builder->minimizeGrid(); }},
        {"turned", [&] { builder->rotateGrid(); }},
    };
    for (const auto& [what, change] : changes) {
        // Cleared before each change, so that a request left by an earlier one cannot pass for
        // this one's.
        pane->setNeedsRefresh(false);
        change();
        EXPECT_TRUE(pane->needsRefresh()) << what;
    }
    pane->uninspectAll();
    pane->setNeedsRefresh(false);
    builder->setGridSize({30, 10});
    EXPECT_FALSE(pane->needsRefresh()) << "a builder not inspected leaves the pane alone";
}

TEST_F(UIBuilderInspectorUITest, InspectingASecondBuilderReleasesTheFirst) {
    Ref<UIBuilder> second = twoItems();
    // There is no explicit release of the first builder: inspecting the second has to do that
    // itself.
    UIBuilder::inspectThisObject(second);
    EXPECT_FALSE(builder->inspected());
    EXPECT_TRUE(second->inspected());
    EXPECT_EQ(pane->inspectedBuilder(), second);
    click(pane->gridModeButton(), S::On);
    EXPECT_TRUE(second->gridMode());
    EXPECT_FALSE(builder->gridMode()) << "only the inspected builder follows the pane";
    pane->uninspectAll();
    EXPECT_FALSE(second->inspected());
    // With nothing inspected the click has no target, so the second builder keeps the grid mode it
    // was given above.
    click(pane->gridModeButton(), S::Off);
    EXPECT_TRUE(second->gridMode()) << "without a builder the pane does nothing";
    second->prepareToBeDeleted();
}

TEST_F(UIBuilderInspectorUITest, PasteTakesOnlyTheCopiedGridLayout) {
    // The copy: a stacked builder whose items were placed once, its slider at 0.25.
    builder->setGridFrameForKey(Rect(2, 1, 8, 2), "gain");
    builder->setGridFrameForKey(Rect(2, 3, 6, 2), "on");
    builder->sliderForKey("gain")->setDoubleValue(0.25);
    // Frames and size are kept even while the builder is stacked, so there is a layout to copy
    // with grid mode off.
    builder->setGridSize({12, 6});
    ASSERT_FALSE(builder->gridMode());
    pane->copyFirstInspectedObject();

    Ref<UIBuilder> target = twoItems();
    // Set beforehand so that the paste can be seen to clear it.
    target->setGridModeEditFlag(true);
    // The pane now inspects the target instead of the builder it copied from, so the copy must not
    // depend on what is inspected when pasting.
    UIBuilder::inspectThisObject(target);
    pane->pasteFirstInspectedObject();
    EXPECT_TRUE(target->gridMode()) << "a copy without a grid mode switches it on";
    EXPECT_FALSE(target->gridModeEditFlag());
    EXPECT_EQ(target->gridFrameForKey("gain"), Rect(2, 1, 8, 2));
    EXPECT_EQ(target->gridFrameForKey("on"), Rect(2, 3, 6, 2));
    EXPECT_EQ(target->gridSize(), (Size{12, 6}));
    // The copied slider stood at 0.25, so a paste that took item values would show here.
    EXPECT_EQ(target->sliderForKey("gain")->doubleValue(), 0) << "item settings are not pasted";
    target->prepareToBeDeleted();
}
}  // namespace
