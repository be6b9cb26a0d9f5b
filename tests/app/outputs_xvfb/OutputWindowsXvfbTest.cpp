// Output windows on a real X server of two monitors side by side (one 3840 x 1080 Xvfb
// screen split into two XRandR monitors): the windowed and the full-screen outputs show the
// canvas's frames, Esc leaves full screen on the main screen without hanging, each window
// follows its own display's link and closing one stops only that link, and windows that
// composite the layers themselves do so on their own links at once.

#include <gtest/gtest.h>

#include "app/foundation/ground/ClickColorObject.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerGroupController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "tests/app/outputs_xvfb/XMonitors.h"
#include "tests/app/render/TickingSource.h"
#include "tests/platform/uitoolbox/XScreenshot.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Two monitors on the one X screen, made before the window system starts.
const bool kMonitorsMade = xmonitors::makeSideBySide(1920, 1080);

constexpr uint32_t kRed = 0xFF0000;

// The colour X shows at the middle of a global unflipped rectangle.
uint32_t pixelAtMiddle(const gfx::Rect& r) {
    const gfx::Rect top = ui::Screen::toWindowSystem(r);
    auto px = xshot::grab(int(top.midX()) - 1, int(top.midY()) - 1, 3, 3);
    return px.empty() ? 0xDEADBEEF : px[4];
}

Ref<CanvasWindowGLView> viewOf(const Ref<CanvasWindowPtr>& model) {
    auto window = std::dynamic_pointer_cast<CanvasWindow>(model ? model->window() : nullptr);
    return window ? window->canvasView() : nullptr;
}

// The canvas's copies of the displays (what runs), by screen number.
Ref<CanvasDisplayPtr> runningDisplay(int32_t screenNumber) {
    Ref<CanvasDisplayPtr> found;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (d->screenNumber() == screenNumber) found = d;
    });
    return found;
}

Ref<CanvasWindowPtr> runningWindow(int32_t screenNumber) {
    Ref<CanvasDisplayPtr> d = runningDisplay(screenNumber);
    return d ? d->windowArray()->lockFirstObject() : nullptr;
}

class OutputWindowsXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UserDefaults::standard().setObject("displayDrivenRenderer", true);
        Canvas::initialize();
        Ref<Canvas> canvas = Canvas::mainCanvas();
        canvas->setCanvasSize({64, 48});
        // Red, with frames that keep coming: the windows draw at every refresh.
        layer = Layer::create();
        layer->srcController()->setFilePlayer(TickingSource::make({64, 48}, {255, 0, 0, 255}));
        layer->setLayerSize({64, 48});
        layer->setLayerName("Red");
        canvas->insertLayers({layer}, 0, nullptr);
        // The screens are the X server's monitors (the window system's list shows the X screen
        // as one). The main screen is bound to the X screen's link, the second monitor to the
        // link of "all displays": two links of their own.
        const int32_t mainID = gl::Screens::mainScreen().displayID;
        ProjCanvas::setScreenSource([mainID] {
            std::vector<gl::ScreenInfo> list;
            for (const auto& m : xmonitors::monitors())
                list.push_back({list.empty() ? mainID : -1, double(m.x), double(1080 - m.y - m.height), double(m.width),
                                double(m.height), 60, "", m.primary});
            return list;
        });
        alertpanel::presenter.install([](const KXAlertRequest&) { return KXAlertAnswer{}; });
        setup = ProjCanvas::mainInstance();
    }
    static void TearDownTestSuite() {
        Canvas::mainCanvas()->loadDisplayArray({});
        Canvas::mainCanvas()->deleteAllLayers();
        // The slot let go too: a later suite in the process makes a set-up of its own.
        ProjCanvas::tearDown();
        setup.reset();
        layer.reset();
        alertpanel::presenter.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(kMonitorsMade) << "runs under xvfb-run";
        app = ui::Application::sharedApplication();
    }
    bool runUntil(const std::function<bool()>& done, double seconds = 20) { return app->runUntil(done, seconds); }
    // Frames drawn by a window's view keep coming.
    bool drawsFrames(const Ref<CanvasWindowPtr>& model, uint64_t more = 5) {
        Ref<CanvasWindowGLView> view = viewOf(model);
        if (!view) return false;
        const uint64_t start = view->framesDrawn();
        return runUntil([&] { return view->framesDrawn() >= start + more; });
    }
    // Esc in a window's view; a view that stalls on it (a lock it waits for) fails at once.
    void pressEsc(const Ref<CanvasWindowPtr>& model) {
        testenv::finishWithin(std::chrono::seconds(20), "Esc in an output window", [&] {
            viewOf(model)->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Escape, "\x1b"));
            app->processEvents(0.2);
        });
    }
    bool showsRed(const gfx::Rect& r) {
        return runUntil([&] { return pixelAtMiddle(r) == kRed; });
    }
    static Ref<Layer> layer;
    static Ref<ProjCanvas> setup;
    Ref<ui::Application> app;
};
Ref<Layer> OutputWindowsXvfbTest::layer;
Ref<ProjCanvas> OutputWindowsXvfbTest::setup;

// Refreshes of a display's link (its output time moves at each), waited for.
bool refreshesPass(Ref<ui::Application>& app, int count) {
    int64_t last = CanvasDisplayPtr::lastDisplayLinkOutputTime().hostTime;
    int seen = 0;
    return app->runUntil(
        [&] {
            const int64_t now = CanvasDisplayPtr::lastDisplayLinkOutputTime().hostTime;
            if (now != last) ++seen;
            last = now;
            return seen >= count;
        },
        20);
}

// A still picture is drawn once, then not again until it changes, then once more.
TEST_F(OutputWindowsXvfbTest, AStillPictureIsDrawnOncePerChange) {
    setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
    Ref<CanvasWindowPtr> windowed = runningWindow(-1);
    ASSERT_TRUE(windowed);
    ASSERT_TRUE(drawsFrames(windowed));
    Ref<ColorFrameSource> still = ColorFrameSource::make({64, 48}, {255, 0, 0, 255});
    layer->srcController()->setFilePlayer(still);
    Ref<CanvasWindowGLView> view = viewOf(windowed);
    ASSERT_TRUE(refreshesPass(app, 5));
    ASSERT_TRUE(showsRed(windowed->displayFrame()));
    const uint64_t drawn = view->framesDrawn();
    ASSERT_TRUE(refreshesPass(app, 20));
    EXPECT_EQ(view->framesDrawn(), drawn) << "the same picture again";
    still->setColor({0, 0, 255, 255});
    EXPECT_TRUE(runUntil([&] { return pixelAtMiddle(windowed->displayFrame()) == 0x0000FF; }))
        << std::hex << pixelAtMiddle(windowed->displayFrame());
    ASSERT_TRUE(refreshesPass(app, 20));
    EXPECT_EQ(view->framesDrawn(), drawn + 1) << "one frame for the change";
    layer->srcController()->setFilePlayer(TickingSource::make({64, 48}, {255, 0, 0, 255}));
    EXPECT_TRUE(drawsFrames(windowed)) << "new frames are drawn again";
}

TEST_F(OutputWindowsXvfbTest, TheOutputSetupSeesTwoMonitors) {
    const auto screens = ProjCanvas::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(gfx::Rect(screens[1].x, screens[1].y, screens[1].width, screens[1].height),
              gfx::Rect(1920, 0, 1920, 1080));
    EXPECT_EQ(setup->fullscreenController()->displayArray()->lockCount(), 2u);
}

TEST_F(OutputWindowsXvfbTest, WindowedAndFullscreenOutputsShowTheCanvasFrames) {
    setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
    Ref<CanvasWindowPtr> windowed = runningWindow(-1);
    ASSERT_TRUE(windowed);
    ASSERT_TRUE(drawsFrames(windowed));
    EXPECT_TRUE(showsRed(windowed->displayFrame())) << std::hex << pixelAtMiddle(windowed->displayFrame());

    UserDefaults::standard().setObject("ProjFullscreenFullscreenFlags", Value::array({false, true}));
    setup->selectTabViewItemAtIndex(ProjCanvas::kFullscreenTab);
    Ref<CanvasWindowPtr> full = runningWindow(1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->displayFrame(), gfx::Rect(1920, 0, 1920, 1080));
    ASSERT_TRUE(drawsFrames(full));
    EXPECT_TRUE(showsRed(gfx::Rect(1920, 0, 1920, 1080))) << "the second screen shows the canvas";
    EXPECT_FALSE(viewOf(windowed)) << "the windowed output was closed by the push";
    EXPECT_EQ(runningWindow(0), nullptr) << "the main screen is not full-screen";
}

// The master fader darkens a windowed output once: at half opacity red shows as half red, in
// the window that shows the canvas's main output and in one that composites the layers itself.
TEST_F(OutputWindowsXvfbTest, WindowedOutputsFadeByTheMasterOpacityOnce) {
    auto halfRed = [](uint32_t px) {
        const int red = int((px >> 16) & 0xFF);
        return (px & 0xFFFF) == 0 && red >= 0x7D && red <= 0x81;
    };
    Ref<Canvas> canvas = Canvas::mainCanvas();
    canvas->setMasterOpacity(0.5);
    for (bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "composited by the window" : "the canvas's main output");
        ProjCanvas::setSkipCanvasRenderFlag(compositing);
        setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
        Ref<CanvasWindowPtr> windowed = runningWindow(-1);
        ASSERT_TRUE(windowed);
        ASSERT_TRUE(runUntil([&] { return viewOf(windowed) && viewOf(windowed)->compositing() == compositing; }));
        ASSERT_TRUE(drawsFrames(windowed));
        const gfx::Rect frame = windowed->displayFrame();
        EXPECT_TRUE(runUntil([&] { return halfRed(pixelAtMiddle(frame)); }))
            << "shows " << std::hex << pixelAtMiddle(frame) << " where 7f0000 is right";
    }
    ProjCanvas::setSkipCanvasRenderFlag(false);
    canvas->setMasterOpacity(1.0);
}

// While the mouse is down in an output window, each frame it draws posts the mean colour of the
// pixels under the press; after the release it posts nothing more.
TEST_F(OutputWindowsXvfbTest, APressPostsTheColourUnderIt) {
    setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
    Ref<CanvasWindowPtr> windowed = runningWindow(-1);
    ASSERT_TRUE(windowed);
    ASSERT_TRUE(drawsFrames(windowed));
    Ref<CanvasWindowGLView> view = viewOf(windowed);
    std::mutex lock;
    std::vector<ui::Color> posted;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        "KXPrevWinClickColorNotification", nullptr, [&](const Notification& n) {
            if (auto c = std::dynamic_pointer_cast<ClickColorObject>(n.object)) {
                std::lock_guard g(lock);
                posted.push_back(c->color());
            }
        });
    auto count = [&] {
        std::lock_guard g(lock);
        return posted.size();
    };
    const gfx::Point at = view->convertPointToView({view->bounds().midX(), view->bounds().midY()}, nullptr);
    view->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
    ASSERT_TRUE(runUntil([&] { return count() >= 2; }));
    {
        std::lock_guard g(lock);
        EXPECT_NEAR(posted.back().red, 1.0, 0.01);
        EXPECT_NEAR(posted.back().green, 0.0, 0.01);
        EXPECT_NEAR(posted.back().blue, 0.0, 0.01);
        EXPECT_EQ(posted.back().alpha, 1.0);
    }
    view->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, 1));
    ASSERT_TRUE(drawsFrames(windowed));  // a frame drawn while the press may have ended
    const size_t after = count();
    ASSERT_TRUE(drawsFrames(windowed));
    EXPECT_EQ(count(), after);
}

TEST_F(OutputWindowsXvfbTest, EscLeavesFullscreenOnTheMainScreen) {
    setup->selectTabViewItemAtIndex(ProjCanvas::kFullscreenTab);
    const auto& tab = setup->fullscreenController();
    tab->fullscreenMatrix()->setIntValue(0, 0, 1);
    tab->fullscreenMatrix()->setIntValue(1, 0, 1);
    tab->matrixUsed(tab->fullscreenMatrix());
    Ref<CanvasWindowPtr> main = runningWindow(0);
    ASSERT_TRUE(main);
    ASSERT_TRUE(drawsFrames(main));
    EXPECT_TRUE(runningDisplay(0)->fullscreenFlag());

    pressEsc(main);
    ASSERT_TRUE(runUntil([] { return runningDisplay(0) && !runningDisplay(0)->fullscreenFlag(); }))
        << "Esc turned full screen off on the main screen";
    EXPECT_EQ(setup->fullscreenController()->fullscreenMatrix()->intValue(0, 0), 0);
    EXPECT_EQ(runningWindow(0), nullptr);
    Ref<CanvasWindowPtr> second = runningWindow(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(drawsFrames(second)) << "the second screen stays full-screen";

    // Esc while only a secondary display is full-screen changes nothing.
    pressEsc(second);
    EXPECT_EQ(runningWindow(1), second);
}

TEST_F(OutputWindowsXvfbTest, EachWindowFollowsItsDisplaysLinkAndClosingOneStopsOnlyThatLink) {
    const auto& adv = setup->advancedController();
    adv->windArray()->lockRemoveAllObjects();
    adv->plusSpriteAction(1);
    adv->plusSpriteAction(1);
    using C = ProjCanvasAdvancedController::Column;
    ASSERT_TRUE(adv->tableViewSetObjectValue(Value("(100, 100) : 640 x 480"), C::WindowFrame, 0));
    ASSERT_TRUE(adv->tableViewSetObjectValue(Value("(2100, 100) : 640 x 480"), C::WindowFrame, 1));
    setup->selectTabViewItemAtIndex(ProjCanvas::kAdvancedTab);
    Ref<CanvasWindowPtr> left = runningWindow(0), right = runningWindow(1);
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(drawsFrames(left) && drawsFrames(right));
    EXPECT_TRUE(runningDisplay(0)->displayLinkIsRunning() && runningDisplay(1)->displayLinkIsRunning());
    EXPECT_NE(runningDisplay(0)->displayLink(), runningDisplay(1)->displayLink());
    EXPECT_TRUE(showsRed(right->displayFrame()));

    // Removing the right-hand window leaves its display without windows: no link there.
    adv->setSelectedRow(1);
    adv->minusSpriteAction(1);
    ASSERT_TRUE(runUntil([] { return runningDisplay(1) && !runningDisplay(1)->displayLinkIsRunning(); }));
    EXPECT_FALSE(viewOf(right)) << "the closed window's view is gone";
    Ref<CanvasWindowPtr> stays = runningWindow(0);
    ASSERT_TRUE(stays);
    EXPECT_TRUE(runningDisplay(0)->displayLinkIsRunning());
    EXPECT_TRUE(drawsFrames(stays)) << "the other display's window goes on";
}

TEST_F(OutputWindowsXvfbTest, WindowsCompositeTheLayersThemselvesWhileCanvasRenderingIsSkipped) {
    const auto& adv = setup->advancedController();
    adv->windArray()->lockRemoveAllObjects();
    adv->plusSpriteAction(1);
    adv->plusSpriteAction(1);
    using C = ProjCanvasAdvancedController::Column;
    ASSERT_TRUE(adv->tableViewSetObjectValue(Value("(0, 0) : 64 x 48"), C::CanvasRegion, 0));
    ASSERT_TRUE(adv->tableViewSetObjectValue(Value("(0, 0) : 64 x 48"), C::CanvasRegion, 1));
    ASSERT_TRUE(adv->tableViewSetObjectValue(Value("(200, 200) : 320 x 240"), C::WindowFrame, 0));
    ASSERT_TRUE(adv->tableViewSetObjectValue(Value("(2200, 200) : 320 x 240"), C::WindowFrame, 1));
    setup->selectTabViewItemAtIndex(ProjCanvas::kAdvancedTab);
    ProjCanvas::setSkipCanvasRenderFlag(true);
    Ref<CanvasWindowPtr> left = runningWindow(0), right = runningWindow(1);
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(runUntil([&] { return viewOf(left) && viewOf(left)->compositing(); }));
    ASSERT_TRUE(runUntil([&] { return viewOf(right) && viewOf(right)->compositing(); }));
    EXPECT_TRUE(drawsFrames(left, 20) && drawsFrames(right, 20));
    EXPECT_TRUE(showsRed(left->displayFrame()) && showsRed(right->displayFrame()))
        << "each window composited the red layer";
    ProjCanvas::setSkipCanvasRenderFlag(false);
}

// A rebuild closes the output windows the mouse may be over, and they send no exit: the
// canvas's group editor forgets the layer it named.
TEST_F(OutputWindowsXvfbTest, ARebuildClearsTheGroupEditorsMouseOver) {
    quadediting::install();
    const Ref<LayerGroupController>& group = Canvas::mainCanvas()->groupController();
    ASSERT_TRUE(group->setShowHandles(true));
    auto editor = std::dynamic_pointer_cast<LayerGroupSpriteManager>(group->canvasSpriteManager());
    ASSERT_TRUE(editor);
    editor->updateSprites();
    editor->updateMouseoverQuadNameWithPoint({32, 24});
    EXPECT_EQ(editor->mouseoverText(), std::optional<std::string>("Red"));
    setup->updateDisplayArrays();
    EXPECT_FALSE(editor->mouseoverText());
    group->setShowHandles(false);
}

// Dragging the windowed output moves it; dragging its bottom-right corner resizes it to the
// canvas's aspect, at least 320 x 240 wanted, with the top-left corner kept. Both are stored.
TEST_F(OutputWindowsXvfbTest, DraggingTheWindowedOutputMovesAndResizesIt) {
    setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
    Ref<CanvasWindowPtr> windowed = runningWindow(-1);
    ASSERT_TRUE(windowed);
    ASSERT_TRUE(drawsFrames(windowed));
    Ref<CanvasWindowGLView> view = viewOf(windowed);
    auto drag = [&](gfx::Point from, gfx::Point to) {
        view->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, from, 0, 1));
        view->mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, to, 0, 1));
        view->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, to, 0, 1));
    };
    const gfx::Rect start = windowed->displayFrame();
    drag({start.width() / 2, start.height() / 2}, {start.width() / 2 + 50, start.height() / 2 + 30});
    const gfx::Rect moved(start.x() + 50, start.y() + 30, start.width(), start.height());
    EXPECT_EQ(windowed->displayFrame(), moved);
    EXPECT_EQ(setup->windowController()->window()->displayFrame(), moved) << "the tab keeps the frame";

    drag({moved.width() - 3, 3}, {moved.width() - 3 - 2000, moved.height() / 2});  // far up and left
    const gfx::Rect resized = windowed->displayFrame();
    EXPECT_EQ(resized.size, (gfx::Size{320, 240})) << "320 x 240 fits the 64 x 48 canvas";
    EXPECT_EQ(resized.x(), moved.x());
    EXPECT_EQ(resized.maxY(), moved.maxY()) << "the top edge stays";
    EXPECT_EQ(UserDefaults::standard().stringForKey("outputWinFrame"), windowgeom::stringFromRect(resized));
}

}  // namespace
