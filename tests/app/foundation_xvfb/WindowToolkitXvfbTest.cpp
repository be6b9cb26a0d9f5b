// Real windows on an X server: a drag-tab window with two panels shows its tab strip along the
// bottom; tabs move between windows and tear off; a modular window moves, resizes, collapses
// to its title bar and snaps to another's edge. Checked through the model and the pixels.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/platform/capture/XRandRSupport.h"

using gfx::Rect;

namespace {
class XvfbPanel : public DragTabViewController {
public:
    static Ref<XvfbPanel> make(const std::string& title) {
        auto panel = makePanel<XvfbPanel>();
        panel->setControllerTabTitle(title);
        return panel;
    }
    std::string className() const override { return "XvfbPanel"; }

protected:
    XvfbPanel() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

JEXO_REGISTER_INTERFACE(XvfbPanel, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    auto view = ui::View::initWithFrame(Rect(0, 0, 200, 120));
    std::static_pointer_cast<DragTabViewController>(owner)->setContentView(view);
    return {view};
})

namespace {
class WindowToolkitXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        ASSERT_EQ(app->platformName(), "xcb");
        ModularWindowContentView::setLockWindowsToMainScreen(false);
    }
    void TearDown() override {
        for (auto& w : DragTabWindow::openWindows()) w->removeAllControllersAndClose();
        dispatch::drainMainQueue();
    }
    bool settle(const std::function<bool()>& pred) { return app->runUntil(pred, 10); }
    // Screenshots go where JEXO_SCREENSHOT_DIR says, for a person to look at.
    static void keep(const Ref<ui::Image>& shot, const std::string& name) {
        if (const char* dir = std::getenv("JEXO_SCREENSHOT_DIR")) shot->writeToFile(std::string(dir) + "/" + name);
    }
    static double grey(const ui::Image& image, int x, int yFromBottom) {
        return image.colorAt(x, image.height() - 1 - yFromBottom).red;
    }
    Ref<ui::Application> app;
};

TEST_F(WindowToolkitXvfb, TwoPanelWindowShowsItsTabStripAlongTheBottom) {
    auto a = XvfbPanel::make("First"), b = XvfbPanel::make("Second");
    auto w = DragTabWindow::createWithFrame(Rect(100, 300, 320, 240));
    w->addController(a);
    w->addController(b);
    w->orderFront();
    ASSERT_TRUE(settle([&] { return w->isExposed(); })) << "window never exposed";
    w->tabView()->updateSprites();
    auto shot = w->contentView()->grab();
    ASSERT_TRUE(shot);
    keep(shot, "drag-tab-window.png");
    Rect tabA = a->tabSprite()->rect(), tabB = b->tabSprite()->rect();
    EXPECT_LT(tabA.maxX(), tabB.x()) << "tabs in panel order, right-aligned";
    EXPECT_EQ(tabB.maxX(), w->tabView()->bounds().width() - 4);
    // The selected tab in the front-tab grey, the other in the back-tab grey, inside the strip
    // 3 points above the bottom edge; the title bar dark along the top.
    Rect strip = w->tabView()->frame();
    int y = int(strip.y() + strip.height() / 2);
    EXPECT_NEAR(grey(*shot, int(strip.x() + tabA.x() + 4), y), 0.55, 0.03);
    EXPECT_NEAR(grey(*shot, int(strip.x() + tabB.x() + 4), y), 0.426, 0.03);
    EXPECT_NEAR(grey(*shot, 160, 240 - 8), 0.05, 0.03);
}

TEST_F(WindowToolkitXvfb, TabsMoveBetweenWindowsAndTearOff) {
    auto a = XvfbPanel::make("a"), b = XvfbPanel::make("b"), c = XvfbPanel::make("c");
    auto left = DragTabWindow::createWithFrame(Rect(100, 300, 320, 240));
    auto right = DragTabWindow::createWithFrame(Rect(500, 300, 320, 240));
    left->addController(a);
    left->addController(b);
    right->addController(c);
    left->orderFront();
    right->orderFront();
    ASSERT_TRUE(settle([&] { return left->isExposed() && right->isExposed(); }));

    // b dropped on the right half of c's tab joins the right window behind c.
    auto pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
    pasteboard->setData(DragTabDestView::dragDataForIndex(1), kDragTabPasteboardType);
    ui::DraggingInfo info;
    info.pasteboard = pasteboard;
    info.isLocal = true;
    info.source = left->tabView().get();
    right->tabView()->updateSprites();
    Rect tab = c->tabSprite()->rect();
    info.locationInWindow = right->tabView()->convertPointToView({tab.maxX() - 1, tab.midY()}, nullptr);
    right->tabView()->draggingEntered(info);
    right->tabView()->concludeDragOperation(info);
    EXPECT_EQ(b->dragTabWindow(), right);
    EXPECT_EQ(right->dragTabViewControllers()->lockIndexOfIdenticalPtr(b), 1);

    // Released over the desktop, c tears off into a window 60 left of and 15 above the point.
    auto drag = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    drag->setData(DragTabDestView::dragDataForIndex(0), kDragTabPasteboardType);
    right->tabView()->dragEndedAtPoint({900, 700}, ui::kDragOperationNone);
    auto torn = c->dragTabWindow();
    ASSERT_TRUE(torn && torn != right);
    ASSERT_TRUE(settle([&] { return torn->isExposed(); }));
    EXPECT_TRUE(settle([&] { return torn->frame().x() == 840 && torn->frame().maxY() == 715; }));
}

TEST_F(WindowToolkitXvfb, ModularWindowMovesResizesCollapsesAndSnaps) {
    auto anchor = DragTabWindow::createWithFrame(Rect(100, 100, 200, 150));
    auto moving = DragTabWindow::createWithFrame(Rect(600, 400, 200, 150));
    anchor->addController(XvfbPanel::make("anchor"));
    moving->addController(XvfbPanel::make("moving"));
    anchor->orderFront();
    moving->orderFront();
    ASSERT_TRUE(settle([&] { return anchor->isExposed() && moving->isExposed(); }));
    auto* view = moving->dragTabContentView();
    Rect start = moving->frame();

    // Dragging the title bar so that the left edge lands 5 right of the anchor's right edge and
    // the bottom 2 above the anchor's: snapped, 3 points inside, bottoms aligned.
    Rect a = anchor->frame();
    auto bar = view->titleBarSprite();
    gfx::Point p{bar->rect().x() + 40, bar->rect().y() + 5};
    bar->receivedEvent(kKXSpriteMouseDown, p, 0);
    bar->receivedEvent(kKXSpriteMouseDragged, {p.x + a.maxX() + 5 - start.x(), p.y + a.y() + 2 - start.y()}, 0);
    bar->receivedEvent(kKXSpriteMouseUp, p, 0);
    EXPECT_TRUE(settle([&] {
        return moving->frame().origin == gfx::Point{a.maxX() - 3, a.y()};
    })) << "snapped beside the anchor: "
        << moving->frame().x() << "," << moving->frame().y();

    // The resize corner: 60 wider and 40 higher, top edge kept.
    Rect before = moving->frame();
    auto corner = view->resizeHandleSprite();
    gfx::Point q{corner->rect().midX(), corner->rect().midY()};
    corner->receivedEvent(kKXSpriteMouseDown, q, 0);
    corner->receivedEvent(kKXSpriteMouseDragged, {q.x + 60, q.y - 40}, 0);
    // The bottom edge followed the pointer, which is back at the corner's height in the view.
    corner->receivedEvent(kKXSpriteMouseUp, {q.x + 60, q.y}, 0);
    EXPECT_TRUE(settle([&] { return moving->frame().size == gfx::Size(before.width() + 60, before.height() + 40); }))
        << moving->frame().width() << " x " << moving->frame().height();
    EXPECT_EQ(moving->frame().maxY(), before.maxY());

    // Collapsed to its title bar: 15 high, the top edge where it was, only the bar drawn.
    Rect expanded = moving->frame();
    view->setCollapsedFlag(true);
    EXPECT_TRUE(settle([&] { return moving->frame().size.height == 15; }));
    EXPECT_EQ(moving->frame().maxY(), expanded.maxY());
    auto shot = view->grab();
    ASSERT_TRUE(shot);
    keep(shot, "collapsed-window.png");
    EXPECT_EQ(shot->height(), 15);
    EXPECT_NEAR(shot->colorAt(shot->width() / 2, 7).red, 0.05, 0.03);
    view->setCollapsedFlag(false);
    EXPECT_TRUE(settle([&] { return moving->frame() == expanded; }));
}
// Window snapshots measure from the top of the primary screen: after the screen's mode changes,
// a window that stayed where it was on the display keeps its top-left frame.
TEST_F(WindowToolkitXvfb, TopLeftFramesFollowTheScreenThroughAModeChange) {
    const Rect screen = ui::Screen::screens().front()->frame();
    struct Restore {
        int w, h;
        ~Restore() {
            std::string error;
            xrandrtest::setOutputSize(w, h, error);
        }
    } restore{int(screen.width()), int(screen.height())};
    auto w = DragTabWindow::createWithFrame(Rect(100, screen.height() - 400, 320, 240));
    w->orderFront();
    ASSERT_TRUE(settle([&] { return w->isExposed(); }));
    const Value before = w->createSnapshot()["frm"];
    ASSERT_TRUE(before.isString());
    const Rect tl = w->TLFrame();
    std::string error;
    ASSERT_TRUE(xrandrtest::setOutputSize(800, 600, error)) << error;
    ASSERT_TRUE(settle([&] { return ui::Screen::screens().front()->frame().height() == 600; }));
    NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
    dispatch::drainMainQueue();
    EXPECT_EQ(w->screenFrame().height(), 600);
    EXPECT_EQ(w->TLFrame(), tl);
    EXPECT_EQ(w->createSnapshot()["frm"], before);
}
}  // namespace
