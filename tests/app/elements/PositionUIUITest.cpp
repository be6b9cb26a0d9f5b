// The position element's pad and sliders in an offscreen window: the compact and square
// layouts, presses and drags on the pad (clamped to the canvas), the node menu binding both
// axes, the render pass asking a changed pad for one redisplay, and teardown.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/elements/position/PositionElementControls.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace {
using gfx::Rect;

class PositionUITest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 400, 300), ui::kTitledWindowMask);
        element = PositionElement::make();
        element->setTitle("center");
        element->setSkipBoundsRotation(true);
        // The box keeps 12 of its height for itself: a frame of 300 x 72 leaves 300 x 60 for the
        // controls.
        box = ElementBoxView::initWithFrame(Rect(10, 10, 300, 72), element);
        window->setContentView(ui::View::initWithFrame(Rect(0, 0, 400, 300)));
        window->contentView()->addSubview(box);
        controls = PositionElementControls::initInBox(box, element);
        ASSERT_TRUE(controls);
    }
    // The controls go first, so nothing in the window still uses the element. The queue is drained
    // before the element is deleted, so blocks already queued run while it still exists.
    void TearDown() override {
        controls->prepareToBeDeleted();
        window->close();
        dispatch::drainMainQueue();
        element->prepareToBeDeleted();
    }
    // Takes a point in the pad's coordinates and converts it to window coordinates, which a null
    // view stands for. The event then goes through the window's own dispatch instead of straight
    // to the pad.
    void mouse(ui::EventType type, gfx::Point inPad, uint32_t modifiers = 0) {
        window->sendEvent(ui::Event::mouseEvent(type, controls->pad()->convertPointToView(inPad, nullptr), modifiers));
    }
    Ref<ui::Application> app;
    Ref<ui::Window> window;
    Ref<PositionElement> element;
    Ref<ElementBoxView> box;
    Ref<PositionElementControls> controls;
};

TEST_F(PositionUITest, CompactAndSquareLayouts) {
    // In the compact rows the pad takes a fifth of the width and the sliders are stacked beside
    // it: for 300 x 60 the pad is 60 wide, each slider is 300 - 60 - 2 = 238 wide and 60/2 - 1 =
    // 29 high. In the square row the sliders are 17 thick and run along the top and the right,
    // leaving a pad of 200 - 17 - 2 = 181 by 150 - 17 - 2 = 131.
    struct Case {
        Rect frame;
        bool compact;
        Rect pad, x, y;
    } cases[] = {
        {Rect(0, 0, 300, 60), true, Rect(0, 0, 60, 60), Rect(60, 31, 238, 29), Rect(60, 0, 238, 29)},
        {Rect(0, 0, 400, 100), true, Rect(0, 0, 80, 100), Rect(80, 51, 318, 49), Rect(80, 0, 318, 49)},
        {Rect(0, 0, 200, 150), false, Rect(0, 0, 181, 131), Rect(0, 133, 183, 17), Rect(183, 0, 17, 133)},
    };
    for (const Case& c : cases) {
        const auto layout = PositionElementControls::layoutForFrame(c.frame);
        EXPECT_EQ(layout.compact, c.compact) << c.frame.width() << "x" << c.frame.height();
        EXPECT_EQ(layout.pad, c.pad) << c.frame.width() << "x" << c.frame.height();
        EXPECT_EQ(layout.xSlider, c.x) << c.frame.width() << "x" << c.frame.height();
        EXPECT_EQ(layout.ySlider, c.y) << c.frame.width() << "x" << c.frame.height();
    }
    // The box's content (300 x 60) is laid out in the compact form, and again after a resize.
    EXPECT_EQ(controls->pad()->frame(), Rect(0, 0, 60, 60));
    // A height of 162 less the box's own 12 leaves 200 x 150, which is the third row of the table.
    box->setFrame(Rect(10, 10, 200, 162));
    EXPECT_EQ(controls->xSliderControl()->frame(), Rect(0, 133, 183, 17));
}

TEST_F(PositionUITest, PressesAndDragsPutThePointUnderThePointer) {
    const Rect canvas = controls->pad()->canvasRect();
    ASSERT_GT(canvas.width(), 0);
    EXPECT_NEAR(canvas.width() / canvas.height(), 320.0 / 240.0, 1e-9) << "the size fitted into the pad";
    struct Case {
        ui::EventType type;
        gfx::Point at;  // in the canvas, as fractions; outside 0...1 is off the canvas
        gfx::Point want;
    } cases[] = {
        {ui::EventType::LeftMouseDown, {0.25, 0.75}, {0.25, 0.75}},
        {ui::EventType::LeftMouseDragged, {0.5, 0.5}, {0.5, 0.5}},
        {ui::EventType::LeftMouseDragged, {-0.5, 0.5}, {0, 0.5}},
        {ui::EventType::LeftMouseUp, {0.5, 1.5}, {0.5, 1}},
    };
    // The rows form one gesture, a press, two drags and a release, so their order matters. Each
    // axis is clamped on its own: (-0.5, 0.5) gives (0, 0.5), and the release at (0.5, 1.5) gives
    // (0.5, 1).
    for (const Case& c : cases) {
        mouse(c.type, {canvas.x() + c.at.x * canvas.width(), canvas.y() + c.at.y * canvas.height()});
        // The canvas is no wider than the 60 point pad, so 0.02 allows an error of at most 1.2
        // points.
        EXPECT_NEAR(element->point().x, c.want.x, 0.02);
        EXPECT_NEAR(element->point().y, c.want.y, 0.02);
    }
    EXPECT_NEAR(element->xSlider()->value(), 0.5, 0.02);
}

TEST_F(PositionUITest, TheNodeMenuBindsBothAxes) {
    // The menu lists the point nodes only, and the folders that lead to one.
    const auto space = OSCAddressSpace::mainAddressSpace();
    space->findNodeForAddress("/OSC/padmenu/x", true);
    space->findNodeForAddress("/OSC/padmenu/y", true);
    // Looking up with false finds the parent, which came into being with its children. Its type is
    // what makes it a point node; the other folder holds only a number.
    space->findNodeForAddress("/OSC/padmenu", false)->setNodeType(kOSCNodeType2DPoint);
    space->findNodeForAddress("/OSC/padplain/x", true)->setNodeType(kOSCNodeTypeNumber);
    std::vector<std::string> titles;
    std::vector<std::string> oscTitles;
    // The handler stands in for the user: it notes the titles on offer and returns the item to
    // choose. Both presses below open the menu, so it runs twice and the lists hold the titles of
    // both.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) titles.push_back(item->title());
        Ref<ui::MenuItem> osc = menu.itemWithTitle("OSC");
        if (osc && osc->submenu())
            for (const auto& item : osc->submenu()->items()) oscTitles.push_back(item->title());
        return osc && osc->submenu() ? osc->submenu()->itemWithTitle("padmenu") : nullptr;
    });
    mouse(ui::EventType::RightMouseDown, {5, 5});
    // A press with Control held opens it too, and moves nothing.
    const gfx::Point before = element->point();
    mouse(ui::EventType::LeftMouseDown, {5, 5}, ui::kControlKeyMask);
    // The handler captures local variables by reference, so it has to be removed before they go
    // out of scope. Doing it ahead of the assertions also covers an early return.
    ui::Menu::setTestHandler(nullptr);
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Disable Data Sources");
    EXPECT_NE(std::find(oscTitles.begin(), oscTitles.end(), "padmenu"), oscTitles.end());
    EXPECT_EQ(std::find(oscTitles.begin(), oscTitles.end(), "padplain"), oscTitles.end()) << "no point node there";
    EXPECT_EQ(element->point(), before);
    Ref<KXNodeReceiver> x = element->xSlider()->receiverArray()->lockObjectAtIndex(0);
    Ref<KXNodeReceiver> y = element->ySlider()->receiverArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->srcString(), "/OSC/padmenu/x");
    EXPECT_EQ(y->srcString(), "/OSC/padmenu/y");
    EXPECT_TRUE(x->enabled() && y->enabled());
}

TEST_F(PositionUITest, TheRenderPassRedisplaysAChangedPadOnce) {
    // Grabbing draws the pad, so what it last drew matches the element. Only then does clearing
    // the flag give a true "nothing to do" state.
    ASSERT_TRUE(controls->pad()->grab());
    controls->pad()->setNeedsDisplay(false);
    PositionUI::_renderAllPositionUIs();
    // The pass hands its redisplay request to the main queue, so the flag means nothing until that
    // queue is drained.
    dispatch::drainMainQueue();
    EXPECT_FALSE(controls->pad()->needsDisplay()) << "nothing changed since it was drawn";
    element->setPoint({0.1, 0.9});
    PositionUI::_renderAllPositionUIs();
    dispatch::drainMainQueue();
    EXPECT_TRUE(controls->pad()->needsDisplay());
    // A pad torn down leaves the registry and ignores the mouse.
    const size_t live = PositionUI::livePadCount();
    controls->pad()->prepareToBeDeleted();
    EXPECT_EQ(PositionUI::livePadCount(), live - 1);
    // A live pad would take a press this close to its origin as a y near 0, far from the 0.9
    // expected below.
    mouse(ui::EventType::LeftMouseDown, {1, 1});
    EXPECT_EQ(element->point(), (gfx::Point{0.1, 0.9}));
}
}  // namespace
