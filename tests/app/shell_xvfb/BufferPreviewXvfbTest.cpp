// The shared Preview on a real X server, reached as a user does: File > File Browser, a click
// on an image's row, the workspace window showing the Preview. Its own process: the inspector
// render pass that feeds the Preview stops for good at a shell's tear-down.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/ISFKXBufferGLView.h"
#include "app/shell/startup/AppController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/FileInspectorXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"
#include "tests/support/TestEnvironment.h"

// The Preview on the X server's screen: a PNG from ImageMagick, transparent on its left half and
// opaque red on its right, shows centred in the preview's GL view with the checkerboard's two
// greys through the transparent half and red on the other, each frame filtered on the GPU.
TEST(BufferPreviewXvfbTest, AnImagesAlphaShowsOverTheCheckerboardOnScreen) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("alpha");
    ASSERT_EQ(std::system(("cd '" + folder +
                           "' && convert -size 32x48 xc:none -size 32x48 xc:'#ff0000' +append "
                           "PNG32:halves.png > /dev/null 2>&1")
                              .c_str()),
              0);

    Ref<KXFile> item;
    Ref<ui::Window> inspectorWindow;
    ASSERT_NO_FATAL_FAILURE(shellxvfb::inspectTheOnlyItem(*c, folder, item, inspectorWindow));
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    const Ref<ISFKXBufferGLView> view = preview->bufferView();
    ASSERT_TRUE(view);
    // The preview shows in the workspace chain (Windows > Workspace Inspector when that is not open).
    Ref<ui::MenuItem> windows = c->menu()->itemWithTitle("Windows");
    ASSERT_TRUE(windows && windows->submenu() && windows->submenu()->itemWithTitle("Workspace Inspector"));
    if (!c->workspaceWindow()->isVisible()) windows->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    ASSERT_TRUE(app->runUntil(
        [&] { return view->window() == c->workspaceWindow().get() && c->workspaceWindow()->isExposed(); }, 20))
        << "the preview is not in the workspace window (clients " << preview->inspectedItemCount() << ")";
    // Scrolled into sight, as a user would.
    for (ui::View* up = view->superview(); up; up = up->superview())
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(up)) {
            scroll->scrollRectToVisible(view->convertRectToView(view->bounds(), scroll->documentView().get()));
            break;
        }

    // A point of the picture (from its top left, 64 x 48 centred in the view) on the screen.
    auto onScreen = [&](double px, double py) -> uint32_t {
        const gfx::Size size = view->bounds().size;
        const double left = std::round((size.width - 64) / 2), bottom = std::round((size.height - 48) / 2);
        const gfx::Point inWindow = view->convertPointToView({left + px, bottom + 48 - py}, nullptr);
        const gfx::Rect r = view->window()->convertRectToScreen(gfx::Rect(inWindow.x, inWindow.y, 1, 1));
        const gfx::Rect screen = ui::Screen::screens().front()->frame();
        const std::vector<uint32_t> px1 = xshot::grab(int(r.origin.x), int(screen.size.height - r.origin.y - 1), 1, 1);
        return px1.empty() ? 0xFFFFFFFF : px1[0];
    };
    auto near = [](uint32_t rgb, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 12) return false;
        return true;
    };
    struct Case {
        const char* what;
        double x, y;
        uint32_t rgb;
    };
    const Case cases[] = {
        {"the first cell through alpha 0", 4.5, 4.5, 0x666666},
        {"the next cell through alpha 0", 12.5, 4.5, 0x999999},
        {"the cell below it", 12.5, 12.5, 0x666666},
        {"alpha 1", 48.5, 24.5, 0xFF0000},
    };
    const uint64_t passes = view->filterPasses();
    for (const Case& k : cases)
        EXPECT_TRUE(app->runUntil([&] { return near(onScreen(k.x, k.y), k.rgb); }, 20))
            << k.what << std::hex << ": 0x" << onScreen(k.x, k.y) << std::dec << "\n"
            << xshot::stacking();
    // Each render pass filters the frame again in the view.
    EXPECT_TRUE(app->runUntil([&] { return view->filterPasses() > passes; }, 20))
        << "the frames are not filtered by the view";
    c->tearDown();
}
