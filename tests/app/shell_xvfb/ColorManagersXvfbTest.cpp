// The slider and button colour managers in JEXO5 > Preferences...' colour pane, with the
// composition tab of a test-pattern layer open: a fill picked in the "Sliders" section redraws
// the opacity slider's fill, an on fill picked in the "Buttons" section the visibility
// toggle's body, and the saved theme keeps both.

#include <gtest/gtest.h>

#include "app/elements/inspectors/ButtonColorManager.h"
#include "app/elements/inspectors/SliderColorManager.h"
#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
bool near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 12) return false;
    return true;
}
}  // namespace

TEST(ColorManagersXvfbTest, WellsOfTheManagersRedrawSlidersAndButtonsAtOnce) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const Value slidersBefore = slidercolors::dict()->copyValue();
    const Value buttonsBefore = ButtonUIObject::_buttonColorDict()->copyValue();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    const Ref<ButtonUIObjectControl>& visible = tab.view->hideButton();
    ASSERT_TRUE(opacity && visible);
    ASSERT_GT(opacity->slider()->value(), 0.5) << "the fill reaches past the point looked at";

    // "Sliders": the slider manager's panel, with its variant switches and Copy / Paste.
    auto sliders = std::dynamic_pointer_cast<SliderColorManager>(shellxvfb::openColorSection(*c, "Sliders"));
    ASSERT_TRUE(sliders);
    auto panel = std::dynamic_pointer_cast<ColorEditorView>(sliders->view());
    ASSERT_TRUE(panel);
    EXPECT_EQ(shellxvfb::colorWellCount(*panel), 11);
    for (const char* outlet : {VariantColorManager::kInspected, VariantColorManager::kSynced,
                               SliderColorManager::kMarkLock, "Copy", "Paste"})
        EXPECT_TRUE(panel->button(outlet)) << outlet;
    ASSERT_TRUE(panel->slider("rounding"));
    // The opacity slider is neither inspected nor driven: the panel's first variant.
    panel->well("fill")->notePicked(ui::Color{0, 0, 1, 1});
    // (The preferences window is put away: it lies over the panel.)
    J5PrefsController::sharedController()->window()->orderOut();
    // The render pass lays the bar out.
    ASSERT_TRUE(app->runUntil([&] { return opacity->bgSprite()->rect().width() > 1; }, 20));
    const gfx::Rect bar = opacity->bgSprite()->rect();
    const gfx::Point inFill{bar.x() + bar.width() * 0.3, bar.y() + 2 + bar.height() * 0.3};
    EXPECT_TRUE(
        app->runUntil([&] { return near(shellxvfb::screenPixel(*tab.window, *opacity, inFill), 0x0000FF); }, 20))
        << std::hex << shellxvfb::screenPixel(*tab.window, *opacity, inFill);

    // "Buttons": the on state's fill of the visibility toggle.
    auto buttons = std::dynamic_pointer_cast<ButtonColorManager>(shellxvfb::openColorSection(*c, "Buttons"));
    ASSERT_TRUE(buttons);
    auto buttonPanel = std::dynamic_pointer_cast<ColorEditorView>(buttons->view());
    ASSERT_TRUE(buttonPanel && buttonPanel->popUp(ButtonColorManager::kStateMatrix));
    EXPECT_EQ(buttonPanel->popUp(ButtonColorManager::kStateMatrix)->itemTitles(),
              (std::vector<std::string>{"On", "Transition", "Off"}));
    EXPECT_EQ(shellxvfb::colorWellCount(*buttonPanel), 5);
    buttonPanel->well("bg")->notePicked(ui::Color{1, 0, 1, 1});
    J5PrefsController::sharedController()->window()->orderOut();
    const gfx::Point inBody{6, visible->frame().height() / 2};
    EXPECT_TRUE(
        app->runUntil([&] { return near(shellxvfb::screenPixel(*tab.window, *visible, inBody), 0xFF00FF); }, 20))
        << std::hex << shellxvfb::screenPixel(*tab.window, *visible, inBody);

    // Saved with the theme: the stored set carries both edits.
    auto prefs = J5PrefsController::sharedController();
    auto colors = std::dynamic_pointer_cast<J5ColorPrefsController>(prefs->paneForIndex(1));
    ASSERT_TRUE(colors);
    colors->saveColorsUsed(nullptr);
    const std::optional<Value> stored = keyedarchive::unarchiveStored(UserDefaults::standard().objectForKey("colors"));
    ASSERT_TRUE(stored && stored->isDictionary());
    EXPECT_EQ((*stored)["sliderColorDict"]["unselected"]["unsync"]["SliderColorFill"],
              keyedarchive::colorValue(ui::Color{0, 0, 1, 1}));
    EXPECT_EQ((*stored)["buttonColorDict"]["unselected"]["unsync"]["onFillColor"],
              keyedarchive::colorValue(ui::Color{1, 0, 1, 1}));

    slidercolors::dict()->setContents(slidersBefore);
    ButtonUIObject::_buttonColorDict()->setContents(buttonsBefore);
    UserDefaults::standard().removeObjectForKey("colors");
    prefs->window()->orderOut();
    c->tearDown();
}
