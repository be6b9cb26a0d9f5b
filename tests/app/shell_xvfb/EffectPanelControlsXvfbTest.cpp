// The controls of an effect's parameter panel on a real X server: a layer made with Output >
// New Test Pattern Layer gets an ISF filter from its effects tab's asset pop-up; the panel shows
// the filter's number as a slider control, its switch as a button control and its choice as a
// pop-up control, each drawn by the UI-item render loop in the theme's colours. A drag, a click
// and a menu pick set the filter's values and the screen follows; a right click on the slider
// opens its menu. A click on the cross at the right end of an effect's title bar removes it from
// the layer's chain. An effect's view has no resize corner, while the panes of the Inspector do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/effects/views/UIBuilderView.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Paths.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/SliderXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

void writeShader() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Panel Shader.fs")
        << R"(/*{"CATEGORIES": ["Panel Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "amount", "TYPE": "float", "DEFAULT": 0.5}, {"NAME": "flip", "TYPE": "bool", "DEFAULT": false},
 {"NAME": "mode", "TYPE": "long", "VALUES": [0, 1], "LABELS": ["Keep", "Black"], "DEFAULT": 0}]}*/
void main() {
    vec4 c = IMG_THIS_PIXEL(inputImage);
    c.rgb = mix(c.rgb, 1.0 - c.rgb, amount);
    if (flip) c.rgb = c.bgr;
    if (mode == 1) c.rgb = vec3(0.0);
    gl_FragColor = c;
})";
}

TEST(EffectPanelControlsXvfbTest, AShadersSliderButtonAndPopUpAreDrawnAndEdited) {
    writeShader();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<DragTabWindow>& window = tab.window;
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil(
        [&] {
            builderxvfb::choose(*window, *assets, "Panel Shaders", "Panel Shader");
            return tab.layer->fxController()->chain()->count() == 1;
        },
        20));
    Ref<VidFXObject> shader = builderxvfb::effectAt(tab.layer, 0);
    Ref<UIBuilderView> panel = builderxvfb::builderViewOf(shader);
    ASSERT_TRUE(panel);
    Ref<SliderUIObjectControl> amount = panel->sliderForKey("amount");
    Ref<ButtonUIObjectControl> flip = panel->buttonForKey("flip");
    Ref<PopUpButtonUIObjectControl> mode = panel->popUpForKey("mode");
    ASSERT_TRUE(amount && flip && mode);
    for (const ui::View* control : {(ui::View*)amount.get(), (ui::View*)flip.get(), (ui::View*)mode.get()})
        ASSERT_EQ(control->window(), window.get());
    auto value = [&](const char* key) { return shader->parameterPanel()->valueForKey(key).number(); };

    // The slider: dragged from the middle down to a fifth, shown at its new value.
    // The render pass lays the bar out.
    ASSERT_TRUE(app->runUntil([&] { return amount->bgSprite()->rect().width() > 50; }, 20));
    sliderxvfb::dragAlong(*window, *amount, 0.5, 0.2);
    EXPECT_NEAR(amount->slider()->value(), 0.2, 0.02);
    EXPECT_NEAR(value("amount"), amount->slider()->value(), 1e-6);
    sliderxvfb::expectTheBarShowsItsValue(*app, *window, *amount);

    // The button: a click turns it on; the screen shows the on fill of the inspected set.
    Ref<ButtonUIObject> button = flip->button();
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->boolValue());
    const gfx::Point body{6, flip->bounds().height() / 2};
    const Ref<ColorDict> colors = ButtonUIObject::_buttonColorDict();
    auto fill = [&](const char* selection, const char* key) { return *colors->colorAt({selection, "unsync", key}); };
    auto shows = [&](const ui::Color& want) {
        const uint32_t got = shellxvfb::screenPixel(*window, *flip, body);
        const uint32_t w = want.withAlpha(1).rgba8() >> 8;
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > 12) return false;
        return true;
    };
    EXPECT_TRUE(app->runUntil([&] { return shows(fill("unselected", "offFillColor")); }, 20))
        << std::hex << shellxvfb::screenPixel(*window, *flip, body);
    shellxvfb::click(*window, *flip, body);
    EXPECT_TRUE(button->boolValue());
    EXPECT_EQ(value("flip"), 1);
    EXPECT_TRUE(app->runUntil([&] { return shows(fill("selected", "onFillColor")); }, 20))
        << std::hex << shellxvfb::screenPixel(*window, *flip, body);

    // The pop-up: its face in the theme's off fill; "Black" picked from its menu is the choice
    // and the title on screen changes.
    std::vector<uint32_t> px;
    const int w = int(mode->bounds().width()), h = int(mode->bounds().height());
    auto face = [&] { return px.size() == size_t(w * h) ? px[size_t(h / 2 * w + w / 2)] : 0u; };
    // On failure: the control's geometry, its middle row on screen and a screenshot of the window.
    auto faceReport = [&] {
        std::ostringstream out;
        out << "face " << std::hex << face() << std::dec << "; pop-up " << shellxvfb::describe(mode->bounds())
            << " in window at " << shellxvfb::describe(mode->convertRectToView(mode->bounds(), nullptr)) << ", window "
            << shellxvfb::describe(window->frame()) << ", inspected " << mode->popUp()->inspected() << ", flash "
            << mode->needsExtraRedraw() << ", background sprite "
            << (mode->bgSprite() ? shellxvfb::describe(mode->bgSprite()->rect()) : "none") << ", image "
            << (mode->renderedImage() ? std::to_string(mode->renderedImage()->width()) : "none") << " wide, "
            << "needs render " << mode->needsRender() << ", needs display " << mode->renderedNeedsDisplay()
            << ", sprites need update " << mode->spritesNeedUpdate() << "; middle row:" << std::hex;
        for (int x = 0; x < w && px.size() == size_t(w * h); x += 4) out << ' ' << px[size_t(h / 2 * w + x)];
        if (Ref<ui::Image> image = mode->renderedImage(); image && image->width() > 0)
            out << "; image middle " << (image->rgbaAt(image->width() / 2, image->height() / 2) >> 8);
        shellxvfb::saveScreenshot(*window->contentView(), "effectpanel-popup-face");
        // Whether a display asked for now brings the image to the screen.
        mode->setNeedsDisplay(true);
        app->processEvents(0.5);
        px = shellxvfb::onScreen(*mode);
        out << "; after a display " << face();
        mode->setNeedsRender(true);
        app->processEvents(0.5);
        px = shellxvfb::onScreen(*mode);
        out << ", after a render " << face();
        return out.str();
    };
    ASSERT_TRUE(app->runUntil([&] { return (px = shellxvfb::onScreen(*mode), shellxvfb::grey(face(), 114)); }, 20))
        << faceReport();
    const std::vector<uint32_t> before = px;
    builderxvfb::choose(*window, *mode, "", "Black");
    EXPECT_EQ(mode->popUp()->displayString(), "Black");
    EXPECT_EQ(value("mode"), 1);
    EXPECT_TRUE(app->runUntil(
        [&] { return (px = shellxvfb::onScreen(*mode), px != before && shellxvfb::grey(face(), 114)); }, 20));

    // A right click on the slider opens its menu and changes no value.
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*window, sliderxvfb::onBar(*amount, 0.8));
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Use Data Source");
    EXPECT_NEAR(amount->slider()->value(), 0.2, 0.02);
    ButtonUIObject::uninspectAll();
    c->tearDown();
}

TEST(EffectPanelControlsXvfbTest, AClickOnAnEffectsCrossRemovesItFromTheLayer) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    Ref<VidFXObject> mixer = shellxvfb::chooseFromEffectMenu(tab, "LUT", "LUT Mixer");
    const Ref<VidFXObject> lut = shellxvfb::chooseFromEffectMenu(tab, "LUT", "LUT");
    ASSERT_TRUE(mixer && lut);
    const Ref<VidFXChain>& chain = tab.layer->fxController()->chain();
    auto view = std::dynamic_pointer_cast<VidFXObjectView>(mixer->objectView());
    Ref<KXSprite> cross = view ? view->deleteSprite() : nullptr;
    ASSERT_TRUE(cross);
    // Nothing but the chain holds the effect: the click lets it go.
    mixer.reset();

    // Drawn in the title bar's text colour once the view is laid out in the tab.
    const std::optional<ui::Color> text =
        ObjectChainObjectView::_objectChainColorDict()->colorAt({"titleBarFontAttribs", "NSColor"});
    ASSERT_TRUE(text);
    const auto centre = [&] { return gfx::Point{cross->rect().midX(), cross->rect().midY()}; };
    const auto shown = [&] { return shellxvfb::screenPixel(*tab.window, *view, centre()); };
    ASSERT_TRUE(app->runUntil(
        [&] {
            return shellxvfb::reaches(*tab.window, *view, centre()) &&
                   shellxvfb::nearRGB(shown(), text->withAlpha(1).rgba8() >> 8, 40);
        },
        20))
        << std::hex << shown() << " at " << shellxvfb::describe(cross->rect());
    shellxvfb::clickSprite(*tab.window, *view, *cross);
    EXPECT_EQ(chain->count(), 1);
    EXPECT_EQ(chain->firstObjectInChain(), lut);
    EXPECT_FALSE(view->window()) << "the effect's view left the tab";
    c->tearDown();
}
// A press on the view's bottom right corner, dragged 100 right and 100 down, and released.
void dragTheCorner(ui::Window& window, ObjectChainObjectView& view) {
    view.updateSpritesIfNeeded();
    const gfx::Rect corner = view.resizeHandleSprite()->rect();
    const gfx::Point from = view.convertPointToView({corner.midX(), corner.midY()}, nullptr);
    ASSERT_EQ(window.contentView()->hitTest(from), &view) << "the corner is covered";
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, from, 0, 1));
    for (int step = 1; step <= 5; ++step)
        window.sendEvent(
            ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {from.x + 20.0 * step, from.y - 20.0 * step}, 0, 1));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {from.x + 100, from.y - 100}, 0, 1));
}

TEST(EffectPanelControlsXvfbTest, AnEffectsViewKeepsItsSizeWhereAnInspectorPaneResizes) {
    // A filter without parameters: nothing covers its view's corner.
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Bare Shader.fs")
        << R"(/*{"CATEGORIES": ["Panel Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); })";
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<VidFXObject> bare = shellxvfb::chooseFromEffectMenu(tab, "Panel Shaders", "Bare Shader");
    auto view = bare ? std::dynamic_pointer_cast<VidFXObjectView>(bare->objectView()) : nullptr;
    ASSERT_TRUE(view && view->resizeHandleSprite());

    // The corner shows the view's fill, not the handle's colour, and a drag on it changes nothing.
    view->updateSpritesIfNeeded();
    const gfx::Rect corner = view->resizeHandleSprite()->rect();
    const gfx::Point inHandle{corner.x() + 8, corner.y() + 3};
    ASSERT_TRUE(shellxvfb::scrollIntoReach(*tab.window, *view, inHandle));
    const std::optional<ui::Color> handle = view->getRelevantColorDict()->colorAt({"resize"});
    ASSERT_TRUE(handle);
    const uint32_t handleRGB = handle->withAlpha(1).rgba8() >> 8;
    const auto shown = [&] { return shellxvfb::screenPixel(*tab.window, *view, inHandle); };
    ASSERT_TRUE(app->runUntil([&] { return shown() != 0; }, 20));
    app->processEvents(0.3);
    EXPECT_FALSE(shellxvfb::nearRGB(shown(), handleRGB, 8)) << std::hex << shown() << " is the handle's colour";
    const gfx::Rect before = view->frame();
    ASSERT_NO_FATAL_FAILURE(dragTheCorner(*tab.window, *view));
    EXPECT_EQ(view->frame().size, before.size) << shellxvfb::describe(view->frame());
    EXPECT_EQ(view->expandedSize(), before.size);

    // The effect's "Wet/Dry" slider, clicked, shows its inspector in the Inspector window, whose
    // pane the same drag makes taller and wider.
    const Ref<SliderUIObjectControl>& mix = view->wetDrySlider();
    ASSERT_TRUE(mix && shellxvfb::reaches(*tab.window, *mix, {mix->bounds().midX(), mix->bounds().midY()}));
    shellxvfb::click(*tab.window, *mix, {mix->bounds().midX(), mix->bounds().midY()});
    const Ref<ObjectChain> inspectors = InspectorChainManager::mainInstance()->inspectorChain();
    Ref<ObjectChainObjectView> pane;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto first = std::dynamic_pointer_cast<InspectorObject>(inspectors->firstObjectInChain());
            pane = first ? std::dynamic_pointer_cast<ObjectChainObjectView>(first->objectView()) : nullptr;
            return pane && pane->window() && pane->window()->isVisible() && pane->window()->isExposed();
        },
        20))
        << "no inspector pane in a shown window";
    ui::Window& inspectorWindow = *pane->window();
    pane->updateSpritesIfNeeded();
    const gfx::Rect grip = pane->resizeHandleSprite()->rect();
    ASSERT_TRUE(shellxvfb::scrollIntoReach(inspectorWindow, *pane, {grip.midX(), grip.midY()}));
    const gfx::Size paneBefore = pane->frame().size;
    ASSERT_NO_FATAL_FAILURE(dragTheCorner(inspectorWindow, *pane));
    EXPECT_GT(pane->frame().height(), paneBefore.height + 50) << shellxvfb::describe(pane->frame());
    SliderUIObject::uninspectAll();
    c->tearDown();
}
}  // namespace
