// The media bins' colours in JEXO5 > Preferences...' colour pane, section "Media Bin": its
// editor's wells and title font, a background picked there redrawing an open bin's grid on
// screen, and the saved theme keeping it.

#include <gtest/gtest.h>

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/mediabin/MBColorManager.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ColorWell.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

// "Media Bin": the bins' colour editor, whose background well redraws an open bin's grid on
// screen and whose title font is the dictionary's; the saved theme keeps the colour.
TEST(MediaBinColorsXvfbTest, TheMediaBinSectionEditsTheColoursTheBinsDrawWith) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const Value before = MBColorManager::mediaBinColorDict()->copyValue();
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin && bin->triggerView() && bin->dragTabWindow());
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();

    auto manager = std::dynamic_pointer_cast<MBColorManager>(shellxvfb::openColorSection(*c, "Media Bin"));
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager, MediaBrowserTriggerView::_mediaBrowserColorManager());
    EXPECT_EQ(manager->colorDict(), MediaBrowserTriggerView::_mediaBrowserColorDict());
    auto panel = std::dynamic_pointer_cast<ColorEditorView>(manager->view());
    ASSERT_TRUE(panel);
    EXPECT_EQ(shellxvfb::colorWellCount(*panel), 12);
    ASSERT_TRUE(panel->textField("titleTextFont") && panel->slider("titleTextFontSize"));
    EXPECT_EQ(panel->textField("titleTextFont")->stringValue(),
              MBColorManager::mediaBinColorDict()->valueAt({"titleFontAttribs", "NSFont", "$fontName"}).toString());
    EXPECT_EQ(panel->well("inspectorAttributeMixedColor")->color(), MediaBrowserTriggerView::colorForKey("attrMix"));

    int redraws = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kRedrawMBNotification, nullptr,
                                                                 [&](const Notification&) { ++redraws; });
    panel->well("bgColor")->notePicked(ui::Color{0, 1, 0, 1});
    EXPECT_EQ(MediaBrowserTriggerView::colorForKey("bg"), (ui::Color{0, 1, 0, 1}));
    EXPECT_EQ(redraws, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
    J5PrefsController::sharedController()->window()->orderOut();
    const Ref<DragTabWindow> window = bin->dragTabWindow();
    const gfx::Point corner{grid->visibleRect().maxX() - 3, grid->visibleRect().maxY() - 3};
    EXPECT_TRUE(
        app->runUntil([&] { return shellxvfb::nearRGB(shellxvfb::screenPixel(*window, *grid, corner), 0x00FF00); }, 20))
        << std::hex << shellxvfb::screenPixel(*window, *grid, corner);

    auto colors = shellxvfb::openPreferencesPane<J5ColorPrefsController>(*c, 1);
    ASSERT_TRUE(colors);
    colors->saveColorsUsed(nullptr);
    auto stored = keyedarchive::unarchiveStored(UserDefaults::standard().objectForKey("colors"));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["mediaBinColorDict"]["bg"], keyedarchive::colorValue(ui::Color{0, 1, 0, 1}));
    MBColorManager::mediaBinColorDict()->setContents(before);
}
