// A layer's panels in a real window: the test-pattern layer made from the Output menu opens its
// tabs in a drag-tab window; a click on the effects tab shows it, the Invert effect chosen from
// its effects list inverts "Main Output", the composition tab's opacity slider fades it, and
// the composition tab closed out of its window shows in its inspector.

#include <gtest/gtest.h>

#include "../render/RenderTestSupport.h"
#include "app/effects/core/VidFXChain.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/startup/AppController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace rendertest;

namespace {
// A left click at the centre of a sprite of a view in a window.
void clickSprite(ui::Window& window, const ui::View& view, const KXSprite& sprite) {
    const gfx::Rect r = view.convertRectToView(sprite.rect(), nullptr);
    const gfx::Point at{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
}

// Sample points of "Main Output", as the frames rendered last show them.
std::vector<RGBA> mainOutputSamples(Canvas& canvas) {
    const Picture p = readBuffer(canvas.sTap()->allocAndSafelyGetBuffer());
    std::vector<RGBA> samples;
    if (p.width < 8 || p.height < 8) return samples;
    for (int i = 1; i <= 7; ++i) samples.push_back(p.at(p.width * i / 8, p.height / 2));
    return samples;
}

bool allNear(const std::vector<RGBA>& got, const std::vector<RGBA>& want, int tolerance) {
    if (got.size() != want.size() || got.empty()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (!near(got[i], want[i], tolerance)) return false;
    return true;
}
}  // namespace

TEST(LayerPanelsXvfbTest, EffectsAndCompositionTabsChangeMainOutput) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Canvas> canvas = Canvas::mainCanvas();
    ASSERT_TRUE(canvas);
    canvas->deleteAllLayers();  // an earlier test's layers
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    Ref<ui::MenuItem> pattern = output->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();

    // The new layer has its tabs in one window, the source tab selected.
    ASSERT_EQ(canvas->layerArray()->lockCreateArrayCopy().size(), 1u);
    Ref<Layer> layer = canvas->layerArray()->lockObjectAtIndex(0);
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels);
    Ref<DragTabWindow> window = panels->fxTab()->dragTabWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(panels->srcTab()->dragTabWindow(), window);
    EXPECT_EQ(panels->compositeeTab()->dragTabWindow(), window);
    EXPECT_EQ(window->selectedController(), panels->srcTab());
    EXPECT_TRUE(window->isVisible());
    const std::string name = layer->layerName().value_or("");
    EXPECT_EQ(panels->fxTab()->controllerTabTitle(), name + " FX");
    EXPECT_EQ(panels->compositeeTab()->controllerTabTitle(), name + " Composition");

    std::vector<RGBA> plain;
    ASSERT_TRUE(app->runUntil(
        [&] {
            plain = mainOutputSamples(*canvas);
            return plain.size() == 7 && !(plain.front() == plain.back());
        },
        20))
        << "no test pattern in Main Output";
    std::vector<RGBA> inverted, faded;
    for (const RGBA& p : plain) {
        inverted.push_back({uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), p.a});
        faded.push_back({uint8_t((255 - p.r) / 4), uint8_t((255 - p.g) / 4), uint8_t((255 - p.b) / 4), p.a});
    }

    // A click on the effects tab shows it; its list adds Invert, and the pattern inverts.
    ASSERT_TRUE(panels->fxTab()->tabSprite());
    // The tab strip is laid out on a later turn of the loop: click until the tab is shown.
    ASSERT_TRUE(app->runUntil(
        [&] {
            clickSprite(*window, *window->tabView(), *panels->fxTab()->tabSprite());
            return window->selectedController() == panels->fxTab();
        },
        20));
    ASSERT_TRUE(shellxvfb::chooseFromEffectList(*panels->fxTab(), window, "Invert"));
    EXPECT_EQ(panels->fxTab()->effectListPopUpButton->indexOfSelectedItem(), 0);
    EXPECT_EQ(layer->fxController()->chain()->count(), 1);
    std::vector<RGBA> got;
    EXPECT_TRUE(app->runUntil([&] { return allNear(got = mainOutputSamples(*canvas), inverted, 4); }, 10))
        << ::testing::PrintToString(got) << " for " << ::testing::PrintToString(plain);

    // The composition tab's opacity slider at a quarter fades the inverted pattern.
    clickSprite(*window, *window->tabView(), *panels->compositeeTab()->tabSprite());
    ASSERT_EQ(window->selectedController(), panels->compositeeTab());
    Ref<CompositeeControllerView> comp = panels->compositeeTab()->controllerView();
    ASSERT_TRUE(comp && comp->window() == window.get());
    comp->alphaSlider()->noteMoved(0.25, true);
    EXPECT_TRUE(app->runUntil([&] { return allNear(got = mainOutputSamples(*canvas), faded, 4); }, 10))
        << ::testing::PrintToString(got);

    // Closed out of its window, the composition tab shows in its inspector.
    Ref<DragTabWindowContentView> content = window->dragTabContentView()->selfRef<DragTabWindowContentView>();
    clickSprite(*window, *content, *content->closeWindowSprite());
    EXPECT_FALSE(panels->compositeeTab()->dragTabWindow());
    EXPECT_TRUE(panels->compositeeTab()->inspected());
    Ref<InspectorObject> inspector = CompositeeControllerInspector::sharedInspector();
    EXPECT_EQ(inspector->firstInspectedObject(), panels->compositeeTab());
    EXPECT_EQ(inspector->name(), name + " Composition");
    auto container = std::dynamic_pointer_cast<DragTabViewControllerInspector>(inspector)->containerView();
    ASSERT_TRUE(container);
    EXPECT_EQ(panels->compositeeTab()->contentView()->superview(), container.get());
    c->tearDown();
}
