// Grid editing in the builder's view, driven by window events: the items take presses until
// editing is on, then a press selects and drags an item by whole cells, the selection box is
// drawn above the items, a right press reaches the context menu, and leaving editing clears
// the selection.

#include <gtest/gtest.h>

#include "app/effects/views/UIBuilderView.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {
using gfx::Point;
using gfx::Rect;

// Counts the presses that reach it.
class PressCounter : public ui::View {
    friend struct ::ObjectFactory;

public:
    void mouseDown(const ui::Event&) override { ++presses; }
    int presses = 0;

protected:
    explicit PressCounter(const Rect& frame) : ui::View(frame) {}
};

TEST(UIBuilderViewEditingUITest, EditingTakesThePressesAndMovesTheItemByWholeCells) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<UIBuilder> builder = UIBuilder::make();
    Ref<ButtonUIObject> toggle = builder->createButtonForKey("on", false);
    builder->createSliderForKey("gain", 0, 1, 0);
    builder->setGridFrameForKey(Rect(0, 4, 8, 2), "on");
    builder->setGridFrameForKey(Rect(0, 0, 8, 2), "gain");
    builder->setGridSize({20, 10});
    builder->setGridMode(true);
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(40, 40, 500, 300), ui::kTitledWindowMask);
    Ref<PressCounter> content = makeObject<PressCounter>(Rect(0, 0, 500, 300));
    window->setContentView(content);
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 400);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    dispatch::drainMainQueue();
    ASSERT_EQ(view->cellSize(), 20);
    int menus = 0;
    view->setGridContextMenu([&](const ui::Event&) { ++menus; });

    // Grid points (x right, y down from the top) to the window.
    const auto inWindow = [&](Point grid) { return view->convertPointToView({grid.x, 200 - grid.y}, nullptr); };
    const auto send = [&](ui::EventType type, Point grid, uint32_t modifiers = 0) {
        window->sendEvent(ui::Event::mouseEvent(type, inWindow(grid), modifiers));
    };
    send(ui::EventType::LeftMouseDown, {80, 100});
    send(ui::EventType::LeftMouseUp, {80, 100});
    EXPECT_TRUE(toggle->boolValue()) << "out of editing the toggle takes the press";
    send(ui::EventType::LeftMouseDown, {300, 180});
    EXPECT_EQ(content->presses, 1) << "and a press on the background goes on to the superview";

    builder->setGridModeEditFlag(true);
    dispatch::drainMainQueue();
    send(ui::EventType::LeftMouseDown, {80, 100});
    for (int i = 1; i <= 30; ++i) send(ui::EventType::LeftMouseDragged, {80.0 + 2 * i, 100});
    send(ui::EventType::LeftMouseUp, {140, 100});
    EXPECT_TRUE(toggle->boolValue()) << "in editing the item gets no press";
    EXPECT_EQ(view->gridEditor().selection(), (std::vector<std::string>{"on"}));
    EXPECT_EQ(builder->gridFrameForKey("on"), Rect(3, 4, 8, 2));
    EXPECT_EQ(view->buttonForKey("on")->frame(), Rect(62, 82, 156, 36)) << "the item's view follows at once";

    // The selection box (red without a format supplier) round the item.
    Ref<ui::Image> shot = view->grab();
    ASSERT_TRUE(shot);
    bool red = false;
    // Its left edge, where no grid line runs (they are red too, a cell apart).
    for (int x = 60; x <= 62; ++x) red = red || (shot->rgbaAt(x, 90) >> 8) == 0xff0000u;
    EXPECT_TRUE(red) << "the box's left edge";
    EXPECT_NE(shot->rgbaAt(310, 50) >> 8, 0xff0000u) << "nothing above it (inside a cell of the grid)";

    send(ui::EventType::RightMouseDown, {300, 180});
    send(ui::EventType::LeftMouseDown, {300, 180}, ui::kControlKeyMask);
    EXPECT_EQ(menus, 2) << "a right press and a Control press";
    EXPECT_EQ(content->presses, 1) << "in editing the view keeps its presses";

    builder->setGridModeEditFlag(false);
    dispatch::drainMainQueue();
    EXPECT_TRUE(view->gridEditor().selection().empty());
    window->close();
    dispatch::drainMainQueue();
    builder->prepareToBeDeleted();
}

// The grid shows while it is edited: its lines a cell apart, only those the redrawn part crosses.
TEST(UIBuilderViewEditingUITest, EditingShowsTheGridLinesThatCrossTheRedrawnPart) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->createSliderForKey("gain", 0, 1, 0);
    builder->setGridSize({8, 2});
    builder->setGridMode(true);
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 200);
    ASSERT_EQ(view->cellSize(), 25);
    ASSERT_EQ(view->bounds().height(), 50);
    EXPECT_TRUE(view->gridLinesInRect(view->bounds()).empty()) << "none out of editing";
    builder->setGridModeEditFlag(true);
    std::vector<Rect> all;
    for (double x : {24, 49, 74, 99, 124, 149, 174, 199}) all.push_back(Rect(x, 0, 1, 50));
    all.push_back(Rect(0, 49, 200, 1));
    all.push_back(Rect(0, 24, 200, 1));
    struct Case {
        Rect dirty;
        std::vector<Rect> lines;
    } cases[] = {
        {Rect(0, 0, 200, 50), all},
        {Rect(60, 0, 10, 20), {}},
        {Rect(95, 20, 10, 10), {Rect(99, 0, 1, 50), Rect(0, 24, 200, 1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(view->gridLinesInRect(c.dirty), c.lines) << c.dirty.x();
    builder->prepareToBeDeleted();
}
}  // namespace
