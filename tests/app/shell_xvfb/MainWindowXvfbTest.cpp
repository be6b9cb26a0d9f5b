// The main window on a real X server: with a test-pattern layer added from the Output menu,
// the canvas preview on screen shows the rendered pattern, not a blank frame, read back once while
// it stays still; the lock screen swallows clicks while the canvas goes on rendering.

#include <gtest/gtest.h>

#include <set>

#include "app/render/canvas/Canvas.h"
#include "app/shell/application/TheApplication.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "tests/app/render/TickingSource.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

TEST(MainWindowXvfbTest, PreviewShowsTheRenderedTestPattern) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    Ref<ui::MenuItem> pattern = output->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    // Counted before the action: the preview's own thread may show the still pattern (once) while
    // the action is still opening the layer's panels.
    const uint64_t start = c->mainWindow()->previewFrames();
    pattern->performAction();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return c->mainWindow()->previewFrames() > start; }, 20))
        << "no frame reached the preview";
    // The still pattern is read back once; then the preview finds its picture shown already.
    ASSERT_TRUE(app->runUntil([&] { return !c->mainWindow()->updatePreview(); }, 20));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(c->mainWindow()->updatePreview()) << "a still canvas";
    // The pattern's frames keep coming from here on (as a movie's do), and reach the preview.
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Ref<Layer> layer = canvas->layerArray()->lockFirstObject();
    ASSERT_TRUE(layer);
    layer->srcController()->setFilePlayer(TickingSource::wrap(ColorFrameSource::makeTestPattern(canvas->size())));
    const uint64_t ticking = c->mainWindow()->previewFrames();
    ASSERT_TRUE(app->runUntil([&] { return c->mainWindow()->previewFrames() > ticking + 3; }, 20))
        << "new frames do not reach the preview";
    app->processEvents(0.3);

    // The preview's image rectangle in screen coordinates, from the top left.
    const Ref<ui::ImageView>& preview = c->mainWindow()->preview();
    const gfx::Rect inWindow = preview->convertRectToView(preview->imageRect(), nullptr);
    const gfx::Rect onScreen = c->mainWindow()->convertRectToScreen(inWindow);
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const int x = int(onScreen.origin.x) + 4, w = int(onScreen.size.width) - 8;
    const int y = int(screen.size.height - onScreen.origin.y - onScreen.size.height) + 4,
              h = int(onScreen.size.height) - 8;
    ASSERT_GT(w, 16);
    ASSERT_GT(h, 16);
    std::vector<uint32_t> pixels;
    std::set<uint32_t> colours;
    ASSERT_TRUE(app->runUntil(
        [&] {
            pixels = xshot::grab(x, y, w, h);
            colours.clear();
            for (size_t i = 0; i < pixels.size(); i += 97) colours.insert(pixels[i] & 0xF0F0F0);
            return colours.size() >= 5;
        },
        10))
        << "the preview shows " << colours.size() << " colours";

    // Locked, the canvas goes on rendering and clicks on the main window are swallowed.
    LockScreenController::setLockScreenEnabled(true);
    ASSERT_TRUE(TheApplication::sendEvent(
        ui::Event::keyEvent(ui::EventType::KeyDown, 0, "L", ui::kCommandKeyMask | ui::kShiftKeyMask)));
    ASSERT_TRUE(LockScreenController::isLockScreenActive());
    const uint64_t lockedAt = c->mainWindow()->previewFrames();
    EXPECT_TRUE(app->runUntil([&] { return c->mainWindow()->previewFrames() > lockedAt + 3; }, 10));
    EXPECT_TRUE(ui::Application::eventFilter(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {20, 20})));
    TheApplication::sendEvent(
        ui::Event::keyEvent(ui::EventType::KeyDown, 0, "L", ui::kCommandKeyMask | ui::kShiftKeyMask));
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
    c->tearDown();
}
