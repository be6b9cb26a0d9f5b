// The preset strip in the running application: the composition tab of a layer made from the
// Output menu shows its list's strip; "+" stores the tab's settings in new presets, a click on a
// cell recalls one, "W" writes into the next cell clicked, the strip pages once its cells no
// longer fit, and the UI-item render loop draws the cells on screen. The effects tab's strip keeps
// and recalls effect chains.

#include <gtest/gtest.h>

#include "app/effects/core/VidFXChain.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
// The pixel at (x, y) of a view's bounds (y up) as the screen shows it, 0xRRGGBB.
uint32_t onScreen(const ui::Window& window, const ui::View& view, gfx::Point p) {
    const gfx::Point inScreen =
        window.convertRectToScreen(view.convertRectToView(gfx::Rect(p, {1, 1}), nullptr)).origin;
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const std::vector<uint32_t> px = xshot::grab(int(inScreen.x), int(screen.size.height - inScreen.y - 1), 1, 1);
    return px.empty() ? 0xFFFFFFFF : px[0];
}

bool near(uint32_t got, const ui::Color& want) {
    const uint32_t w = want.rgba8() >> 8;
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > 6) return false;
    return true;
}
}  // namespace

TEST(LocalPresetStripXvfbTest, PlusAddsAClickRecallsAndTheStripPages) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<LocalPresetUIObjectControl>& strip = tab.view->presetStrip();
    ASSERT_TRUE(strip && strip->window() == tab.window.get());
    Ref<LocalPresetUIObject> list = strip->list();
    ASSERT_TRUE(list);
    EXPECT_EQ(list, tab.layer->compController()->localPresetItem());
    Ref<SliderUIObject> opacity = tab.view->alphaSlider()->slider();
    ASSERT_TRUE(opacity);
    auto compOpacity = [&] { return tab.layer->compController()->compositee()->opacity(); };
    auto plus = [&] {
        const Ref<ButtonUIObjectControl>& b = strip->plusButtonControl();
        shellxvfb::click(*tab.window, *b, {b->bounds().midX(), b->bounds().midY()});
    };

    // "+" stores the tab's settings in a new preset named by the first free number.
    opacity->setDoubleValue(0.2);
    plus();
    opacity->setDoubleValue(0.7);
    plus();
    ASSERT_EQ(list->presetNames(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(list->lastTriggeredPresetName(), "2");
    EXPECT_NEAR(compOpacity(), 0.7, 1e-6) << "saving loads nothing";
    strip->layOutSpritesIfNeeded();
    std::vector<Ref<KXSprite>> cells = strip->presetSprites();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(strip->prevPageControl()->isHidden());

    // A click on the first cell recalls it.
    shellxvfb::clickSprite(*tab.window, *strip, *cells[0]);
    EXPECT_EQ(list->lastTriggeredPresetName(), "1");
    EXPECT_NEAR(compOpacity(), 0.2, 1e-6);

    // The render loop draws the cells in the theme's preset fill.
    const Value colors = list->getRelevantColorDict();
    const std::optional<ui::Color> fill = keyedarchive::colorFromValue(colors["presetFill"]);
    ASSERT_TRUE(fill);
    const gfx::Point inCell{cells[1]->rect().midX(), cells[1]->rect().minY() + 1};
    uint32_t seen = 0;
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = onScreen(*tab.window, *strip, inCell);
            return near(seen, *fill);
        },
        20))
        << std::hex << seen << " want " << (fill->rgba8() >> 8);

    // "W" writes the tab's settings into the next cell clicked, then goes back to "R".
    opacity->setDoubleValue(0.9);
    const Ref<ButtonUIObjectControl>& edit = strip->editButtonControl();
    shellxvfb::click(*tab.window, *edit, {edit->bounds().midX(), edit->bounds().midY()});
    EXPECT_TRUE(list->writeMode());
    shellxvfb::clickSprite(*tab.window, *strip, *cells[0]);
    EXPECT_FALSE(list->writeMode());
    shellxvfb::clickSprite(*tab.window, *strip, *cells[1]);
    EXPECT_NEAR(compOpacity(), 0.7, 1e-6);
    shellxvfb::clickSprite(*tab.window, *strip, *cells[0]);
    EXPECT_NEAR(compOpacity(), 0.9, 1e-6) << "the written preset recalls the new state";

    // More presets than fit: the strip pages and "<" turns back.
    while (strip->pageCount() < 2 && list->presetArray()->count() < 60) {
        plus();
        strip->layOutSpritesIfNeeded();
    }
    ASSERT_GE(strip->pageCount(), 2);
    EXPECT_FALSE(strip->prevPageControl()->isHidden());
    EXPECT_FALSE(strip->nextPageControl()->isHidden());
    EXPECT_EQ(strip->currentPage(), strip->pageCount() - 1) << "the new preset's page";
    const Ref<ButtonUIObjectControl>& back = strip->prevPageControl();
    shellxvfb::click(*tab.window, *back, {back->bounds().midX(), back->bounds().midY()});
    strip->layOutSpritesIfNeeded();
    EXPECT_EQ(strip->currentPage(), strip->pageCount() - 2);
    cells = strip->presetSprites();
    ASSERT_FALSE(cells.empty());
    EXPECT_FALSE(cells.front()->hidden() && strip->currentPage() == 0);
    EXPECT_TRUE(cells.back()->hidden()) << "the last page's cells are hidden";

    // A click on a cell shows the list in its inspector in the Inspector window; a Shift-click
    // takes it out again.
    ASSERT_TRUE(shellxvfb::openInspectorWindow(*c));
    Ref<KXSprite> first;
    for (const Ref<KXSprite>& cell : cells)
        if (!first && !cell->hidden()) first = cell;
    ASSERT_TRUE(first);
    shellxvfb::clickSprite(*tab.window, *strip, *first);
    EXPECT_TRUE(list->inspected());
    EXPECT_EQ(LocalPresetUIObject::inspectorInstance().firstInspectedObject(), list)
        << "the \"Section Preset UI item Inspector\" shows the list";
    const gfx::Point at = strip->convertPointToView({first->rect().midX(), first->rect().midY()}, nullptr);
    tab.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kShiftKeyMask, 1));
    tab.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kShiftKeyMask, 1));
    EXPECT_FALSE(list->inspected());
    c->tearDown();
}

// The effects tab shows the strip of its chain's presets: "+" keeps the chain, a click on a
// cell brings it back and names the chain after the preset.
TEST(LocalPresetStripXvfbTest, TheEffectsTabsStripKeepsAndRecallsChains) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.panels);
    const Ref<LayerFXTab>& fxTab = tab.panels->fxTab();
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::clickSprite(*tab.window, *tab.window->tabView(), *fxTab->tabSprite());
            return tab.window->selectedController() == fxTab && fxTab->presetStrip &&
                   fxTab->presetStrip->window() == tab.window.get();
        },
        20));
    const Ref<LocalPresetUIObjectControl>& strip = fxTab->presetStrip;
    Ref<LayerFXController> fx = fxTab->controller();
    ASSERT_TRUE(fx);
    EXPECT_EQ(strip->list(), fx->localPresetItem());
    const std::vector<std::string> effects = LayerFXTab::listedEffectNames();
    ASSERT_FALSE(effects.empty());
    auto plus = [&] {
        const Ref<ButtonUIObjectControl>& b = strip->plusButtonControl();
        shellxvfb::click(*tab.window, *b, {b->bounds().midX(), b->bounds().midY()});
    };
    ASSERT_TRUE(fxTab->addEffectNamed(effects.front()));
    plus();
    ASSERT_TRUE(fxTab->addEffectNamed(effects.front()));
    plus();
    ASSERT_EQ(fx->localPresetNames(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(fx->chain()->count(), 2);
    strip->layOutSpritesIfNeeded();
    const std::vector<Ref<KXSprite>> cells = strip->presetSprites();
    ASSERT_EQ(cells.size(), 2u);
    shellxvfb::clickSprite(*tab.window, *strip, *cells[0]);
    EXPECT_EQ(fx->chain()->count(), 1);
    EXPECT_EQ(fx->lastFXChainName(), "1");
    c->tearDown();
}
