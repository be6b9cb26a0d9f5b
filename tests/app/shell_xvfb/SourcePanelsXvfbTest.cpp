// A layer's source panel on a real X server: a layer made with the Layers tab's plus button
// shows its source tab when its row is clicked; the tab's sources pop-up plays an ISF generator
// written to the user's ISF folder, whose inputs then show in the tab as a UI builder, one view
// per input, stacked at the panel's width. The slider clicked at its right end and the pop-up's
// entry chosen change "Main Output"; the source's preset strip stores and recalls the panel's
// values; the Inspect button shows the panel in the User Interface Inspector. A preview of the
// layer made from the Plugins tab hands its clicks to the generator's mouse inputs. Another
// layer's tap chosen there shows the tap's strip, whose Show Input button selects that layer;
// a web page shows the web strip, whose URL field and scroll sliders set the web player's and
// whose back and forward buttons walk its pages. Those buttons are item controls drawn by the
// render pass in the theme's colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../render/RenderTestSupport.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/players/sources/isf/MediaPlayerISF.h"
#include "app/players/sources/receiver/ReceiverPlayerStripView.h"
#include "app/players/sources/web/MediaPlayerWebGLPreview.h"
#include "app/players/sources/web/MediaPlayerWebStripView.h"
#include "app/plugins/utility/Preview.h"
#include "app/plugins/utility/PreviewView.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
namespace fs = std::filesystem;
using rendertest::RGBA;

// Red and green from the ranged mouse input, blue from the pixel one over the render width.
void writeMouseGenerator() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Mouse Source.fs") << R"(/*{"CATEGORIES": ["Panel Sources"], "INPUTS": [
 {"NAME": "mousePos", "TYPE": "point2D", "DEFAULT": [0.0, 0.0], "MIN": [0.0, 0.0], "MAX": [1.0, 1.0]},
 {"NAME": "MousePixels", "TYPE": "point2D", "DEFAULT": [0.0, 0.0]},
 {"NAME": "spot", "TYPE": "point2D", "DEFAULT": [0.0, 0.0], "MIN": [0.0, 0.0], "MAX": [1.0, 1.0]}]}*/
void main() {
    gl_FragColor = vec4(mousePos.x, mousePos.y, MousePixels.x / RENDERSIZE.x + spot.x, 1.0);
})";
}

// The generators of the ISF cases: blue at level 0, red at level 1, "Green" green; and the mouse
// source. Written before the library's first scan of the folder, which any case's sources pop-up
// may make: the library lists the folder once and does not watch it.
void writeGenerators() {
    writeMouseGenerator();
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Level Source.fs")
        << R"(/*{"CATEGORIES": ["Panel Sources"], "INPUTS": [{"NAME": "level", "TYPE": "float", "DEFAULT": 0.0},
 {"NAME": "tint", "TYPE": "long", "VALUES": [0, 1], "LABELS": ["Plain", "Green"], "DEFAULT": 0}]}*/
void main() {
    gl_FragColor = tint == 1 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(level, 0.0, 1.0 - level, 1.0);
})";
}

// Whether a button control (in reach) shows the theme's off fill on screen, away from its title,
// once the render pass has drawn it (before any click inspects it).
bool showsTheOffFill(ui::Application& app, ui::Window& window, const ButtonUIObjectControl& button) {
    if (!app.runUntil([&] { return button.renderedImage() != nullptr; }, 20)) return false;
    const ui::Color fill = *ButtonUIObject::_buttonColorDict()->colorAt({"unselected", "unsync", "offFillColor"});
    const uint32_t want = fill.withAlpha(1).rgba8() >> 8;
    const gfx::Point inside{5, button.bounds().height() / 2};
    return app.runUntil(
        [&] {
            const uint32_t got = shellxvfb::screenPixel(window, button, inside);
            for (int shift : {16, 8, 0})
                if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 12) return false;
            return true;
        },
        20);
}

// Turns the wheel sideways over the left end of the scroll view holding a view (the tap's strip
// is wider than the source tab), a notch at a time, until a click at that point reaches it.
bool scrollSidewaysIntoReach(ui::Window& window, ui::View& view, gfx::Point inView) {
    ui::View* scroll = view.superview();
    while (scroll && !dynamic_cast<ui::ScrollView*>(scroll)) scroll = scroll->superview();
    if (!scroll) return false;
    const gfx::Point over = scroll->convertPointToView({8, scroll->bounds().midY()}, nullptr);
    for (int i = 0; i < 50 && !shellxvfb::reaches(window, view, inView); ++i) {
        ui::Event wheel = ui::Event::mouseEvent(ui::EventType::ScrollWheel, over);
        wheel.deltaX = -3;
        window.sendEvent(wheel);
        ui::Application::sharedApplication()->runUntil([] { return false; }, 0.01);
    }
    return shellxvfb::reaches(window, view, inView);
}

// Scrolls a button control into reach, up to its right end (so all of it shows): the window
// first, then the scroll view holding it sideways.
bool bringIntoReach(ui::Window& window, ButtonUIObjectControl& button) {
    const gfx::Point end{button.bounds().width() - 2, button.bounds().midY()};
    return shellxvfb::scrollIntoReach(window, button, end) || scrollSidewaysIntoReach(window, button, end);
}

// A click in the middle of a button control, scrolled into reach first.
bool clickButton(ui::Window& window, ButtonUIObjectControl& button) {
    if (!bringIntoReach(window, button)) return false;
    shellxvfb::click(window, button, {button.bounds().midX(), button.bounds().midY()});
    return true;
}

// The middle of "Main Output"; black for no picture.
RGBA mainOutputMiddle() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    return p.width < 4 || p.height < 4 ? RGBA{0, 0, 0, 0} : p.at(p.width / 2, p.height / 2);
}

// Plays the generator of that title from the layer's source tab (shown in the workspace window
// by a click on its row); false when its panel does not show.
bool playGeneratorFromTheSourceTab(ui::Application& app, AppController& c, const Ref<Layer>& layer,
                                   const std::string& title);

// The layer's source view, shown in the workspace window by a click on its row; null when it
// does not show there.
Ref<FilePlayerSourceView> sourceTabShownByItsRow(ui::Application& app, AppController& c, const Ref<Layer>& layer) {
    Ref<ui::Window> window = c.workspaceWindow();
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    long row = -1;
    if (!window || !app.runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10)) return nullptr;
    const gfx::Rect r = outline->rectOfRow(row);
    shellxvfb::click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    if (!panels || !app.runUntil([&] { return shellxvfb::layerShownInWorkspace(c, panels); }, 10)) return nullptr;
    Ref<FilePlayerSourceView> source = shellxvfb::findSubview<FilePlayerSourceView>(panels->srcTab()->contentView());
    return source && source->window() == window.get() ? source : nullptr;
}

bool playGeneratorFromTheSourceTab(ui::Application& app, AppController& c, const Ref<Layer>& layer,
                                   const std::string& title) {
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    Ref<ui::Window> window = c.workspaceWindow();
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    long row = -1;
    if (!player || !app.runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10)) return false;
    const gfx::Rect r = outline->rectOfRow(row);
    shellxvfb::click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    if (!panels || !app.runUntil([&] { return shellxvfb::layerShownInWorkspace(c, panels); }, 10)) return false;
    Ref<FilePlayerSourceView> source = shellxvfb::findSubview<FilePlayerSourceView>(panels->srcTab()->contentView());
    return source && app.runUntil(
                         [&] {
                             if (player->currentMediaSourceType() != SourceType::ISFGenerator)
                                 builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), title);
                             return source->panelView() != nullptr;
                         },
                         20);
}
}  // namespace

class SourcePanelsXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { writeGenerators(); }
};

TEST_F(SourcePanelsXvfbTest, APreviewsClicksMoveTheGeneratorsMouseInputs) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    ASSERT_TRUE(playGeneratorFromTheSourceTab(*app, *c, layer, "Mouse Source"));
    EXPECT_TRUE(app->runUntil(
        [&] {
            return rendertest::near(mainOutputMiddle(), RGBA{0, 0, 0, 255}, 8);
        },
        20))
        << mainOutputMiddle();

    // Plugins tab > Preview, showing the layer.
    auto preview = std::dynamic_pointer_cast<Preview>(shellxvfb::newPluginFromThePluginsTab(*c, "Preview"));
    ASSERT_TRUE(preview && preview->dragTabWindow());
    const std::string tap = layer->sTap()->name();
    ASSERT_TRUE(app->runUntil(
        [&] {
            preview->tapPopUp()->selectItemWithIndentedTitle(tap, true);
            return preview->rTap()->name() == tap;
        },
        10));
    Ref<PreviewView> shown = preview->previewView();
    ASSERT_TRUE(shown && shown->window() == preview->dragTabWindow().get());
    ASSERT_TRUE(app->runUntil([&] { return shown->hasPicture(); }, 20));

    // A press and a drag on the picture: the ranged input takes the normalised point, the other
    // "mouse" input pixels of the render size; "spot" stays.
    const struct {
        ui::EventType type;
        gfx::Point at;
    } presses[] = {{ui::EventType::LeftMouseDown, {0.25, 0.75}}, {ui::EventType::LeftMouseDragged, {0.75, 0.25}}};
    for (const auto& press : presses) {
        const gfx::Rect r = shown->imageRect();
        const gfx::Point inWindow =
            shown->convertPointToView({r.minX() + r.width() * press.at.x, r.minY() + r.height() * press.at.y}, nullptr);
        preview->dragTabWindow()->sendEvent(ui::Event::mouseEvent(press.type, inWindow));
        const RGBA want{uint8_t(255 * press.at.x), uint8_t(255 * press.at.y), uint8_t(255 * press.at.x), 255};
        EXPECT_TRUE(app->runUntil([&] { return rendertest::near(mainOutputMiddle(), want, 10); }, 20))
            << press.at.x << "," << press.at.y << " " << mainOutputMiddle();
    }
    // With the ISF-source option off in "Preview Options", a release elsewhere moves nothing
    // (forwarding is done when the event is).
    KXPlugin::inspectThisObject(preview);
    Ref<ui::Button> toggle = PreviewViewInspector::shared()->toggle(Preview::SendISFSrc);
    ASSERT_TRUE(toggle && toggle->state() == ui::ControlState::On);
    toggle->performClick();
    EXPECT_FALSE(preview->flag(Preview::SendISFSrc));
    const gfx::Rect r = shown->imageRect();
    preview->dragTabWindow()->sendEvent(
        ui::Event::mouseEvent(ui::EventType::LeftMouseUp, shown->convertPointToView({r.minX(), r.minY()}, nullptr)));
    auto isf = std::dynamic_pointer_cast<MediaPlayerISF>(
        std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer())->currentSource());
    ASSERT_TRUE(isf && isf->filterHolder());
    const std::optional<isf::Val> kept = isf->filterHolder()->currentValue("mousePos");
    ASSERT_TRUE(kept);
    EXPECT_NEAR(kept->v[0], 0.75, 1e-6);
    EXPECT_NEAR(kept->v[1], 0.25, 1e-6);
    c->tearDown();
}

TEST_F(SourcePanelsXvfbTest, AnISFGeneratorPlayedFromTheSourceTabShowsItsPanelWhoseControlsChangeMainOutput) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);

    // A click on the layer's row shows its source tab in the workspace window.
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<ProjLayers> list = WorkspaceInspector::mainInstance()->projLayers();
    const Ref<KXNSOutlineView>& outline = list->outlineView();
    long row = -1;
    ASSERT_TRUE(app->runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10));
    const gfx::Rect r = outline->rectOfRow(row);
    shellxvfb::click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels);
    ASSERT_TRUE(app->runUntil([&] { return shellxvfb::layerShownInWorkspace(*c, panels); }, 10));
    Ref<ui::View> content = panels->srcTab()->contentView();
    ASSERT_TRUE(content);
    Ref<FilePlayerSourceView> source = shellxvfb::findSubview<FilePlayerSourceView>(content);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->window(), window.get());
    EXPECT_FALSE(source->panelView()) << "nothing plays yet";
    EXPECT_TRUE(source->inspectButton()->isHidden());

    // The generator from the sources pop-up (the library scans the folder at its first use).
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::ISFGenerator)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Level Source");
            const Ref<UIBuilderView> view = source->panelView();
            return view && view->keys().size() == 2;
        },
        20))
        << "the generator's panel did not show";
    Ref<UIBuilderView> view = source->panelView();
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"level", "tint"}));
    builderxvfb::expectEveryInputStacked(*view);
    EXPECT_EQ(view->panel(), player->currentSource()->sourcePanel());
    EXPECT_TRUE(app->runUntil(
        [&] {
            return rendertest::near(mainOutputMiddle(), RGBA{0, 0, 255, 255}, 8);
        },
        20))
        << mainOutputMiddle();

    // The slider at its right end turns it red, "Green" from the pop-up green.
    Ref<SliderUIObjectControl> level = view->sliderForKey("level");
    Ref<PopUpButtonUIObjectControl> tint = view->popUpForKey("tint");
    ASSERT_TRUE(level && tint);
    ASSERT_EQ(level->window(), window.get());
    shellxvfb::click(*window, *level, {level->bounds().width() - 1, level->bounds().height() / 2});
    EXPECT_TRUE(app->runUntil(
        [&] {
            return rendertest::near(mainOutputMiddle(), RGBA{255, 0, 0, 255}, 8);
        },
        20))
        << mainOutputMiddle();
    builderxvfb::choose(*window, *tint, "", "Green");
    EXPECT_TRUE(app->runUntil(
        [&] {
            return rendertest::near(mainOutputMiddle(), RGBA{0, 255, 0, 255}, 8);
        },
        20))
        << mainOutputMiddle();

    // The preset strip beside Inspect: "+" stores the panel (green), "Plain" makes it red, and a
    // click on the preset's cell brings green back; the player's snapshot keeps the list.
    Ref<LocalPresetUIObjectControl> strip = source->presetStrip();
    ASSERT_TRUE(strip);
    Ref<LocalPresetUIObject> presets = strip->list();
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets, player->currentSource()->localPresetItem());
    EXPECT_EQ(strip->presetTypeString(), "FPISF");
    const auto shows = [&](RGBA colour) {
        return [&, colour] { return rendertest::near(mainOutputMiddle(), colour, 8); };
    };
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip,
        [&] {
            builderxvfb::choose(*window, *tint, "", "Plain");
            EXPECT_TRUE(app->runUntil(shows(RGBA{255, 0, 0, 255}), 30)) << mainOutputMiddle();
        },
        shows(RGBA{0, 255, 0, 255})))
        << mainOutputMiddle();
    EXPECT_EQ(player->currentSource()->createSnapshot()["lclPrsts"], presets->createSnapshot());

    // Inspect shows the panel in the User Interface Inspector.
    ASSERT_FALSE(source->inspectButton()->isHidden());
    ASSERT_EQ(source->inspectButton()->window(), window.get());
    source->inspectButton()->performClick();
    EXPECT_TRUE(UIBuilder::classInspector()->inspectedObjects()->lockContainsIdenticalPtr(view->panel()));
    UIBuilder::uninspectThisObject(view->panel());

    // Ejected, the panel goes and the list is back to its default.
    player->eject();
    EXPECT_TRUE(app->runUntil([&] { return !source->panelView() && !source->presetStrip(); }, 30));
    EXPECT_TRUE(presets->presetNames().empty());
    c->tearDown();
}

TEST_F(SourcePanelsXvfbTest, AnotherLayersTapFromTheSourcesPopUpShowsItsStripWhoseButtonInspectsThatLayer) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // The tapped layer from Output > New Test Pattern Layer, the other from the Layers tab.
    shellxvfb::CompositionTab pattern;
    ASSERT_TRUE(shellxvfb::makeTestPatternLayer(*c, pattern));
    const Ref<Layer> shown = pattern.layer;
    ASSERT_TRUE(shown->setLayerName("Tapped"));
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);

    // The second layer's source tab, by a click on its row.
    Ref<ui::Window> window = c->workspaceWindow();
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    Ref<FilePlayerSourceView> source = sourceTabShownByItsRow(*app, *c, layer);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->stripView()) << "nothing plays yet";

    // "Tapped" from the pop-up's layer taps: the strip names it and offers its origin.
    Ref<ReceiverPlayerStripView> strip;
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::Receiver)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Tapped");
            strip = std::dynamic_pointer_cast<ReceiverPlayerStripView>(source->stripView());
            return strip && strip->currentLabel()->stringValue() == "Tapped";
        },
        20))
        << "no tap strip naming the layer";
    EXPECT_EQ(strip->window(), window.get());
    ASSERT_FALSE(strip->showInputButton()->isHidden());
    EXPECT_EQ(strip->showInputButton()->window(), window.get());
    EXPECT_EQ(strip->showInputButton()->title(), "Show Input");
    ASSERT_TRUE(bringIntoReach(*window, *strip->showInputButton())) << "Show Input is out of reach";
    EXPECT_TRUE(showsTheOffFill(*app, *window, *strip->showInputButton())) << "not drawn by the render pass";
    EXPECT_TRUE(shellxvfb::saveScreenshot(*strip, "sourcepanels-tapstrip"));

    // Show Input selects the tapped layer in the Layers tab.
    ASSERT_TRUE(app->runUntil([&] { return outline->selectedRow() == outline->rowForItem(layer); }, 10));
    ASSERT_TRUE(clickButton(*window, *strip->showInputButton())) << "Show Input is out of reach";
    EXPECT_TRUE(app->runUntil([&] { return outline->selectedRow() == outline->rowForItem(shown); }, 10))
        << "Show Input did not select the tapped layer";
    ButtonUIObject::uninspectAll();

    // Ejected, the strip goes.
    player->eject();
    EXPECT_TRUE(app->runUntil([&] { return !source->stripView(); }, 30));
    c->tearDown();
}

TEST_F(SourcePanelsXvfbTest, TheWebStripShowsThePlayersScrollSlidersURLFieldAndPreview) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<FilePlayerSourceView> source = sourceTabShownByItsRow(*app, *c, layer);
    ASSERT_TRUE(source);

    // Web > "New URL" from the sources pop-up shows the web strip on the player's models; the
    // player's preview joins it with the first load.
    Ref<MediaPlayerWebStripView> strip;
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::Web)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "New URL");
            strip = std::dynamic_pointer_cast<MediaPlayerWebStripView>(source->stripView());
            return strip != nullptr;
        },
        20))
        << "no web strip";
    auto web = std::dynamic_pointer_cast<MediaPlayerWeb>(player->currentSource());
    ASSERT_TRUE(web);
    EXPECT_EQ(strip->window(), window.get());
    EXPECT_EQ(strip->hScrollSlider()->slider(), web->hScrollSlider());
    EXPECT_EQ(strip->vScrollSlider()->slider(), web->vScrollSlider());
    EXPECT_TRUE(app->runUntil(
        [&] {
            Ref<MediaPlayerWebGLPreview> preview = web->previewView();
            return preview && preview->window() == window.get();
        },
        30))
        << "no preview in the strip";

    // Back and forward are button controls drawn by the render pass.
    for (const Ref<ButtonUIObjectControl>& button : {strip->backButton(), strip->forwardButton()}) {
        EXPECT_EQ(button->window(), window.get());
        ASSERT_TRUE(bringIntoReach(*window, *button)) << button->title() << " is out of reach";
        EXPECT_TRUE(showsTheOffFill(*app, *window, *button)) << button->title() << " not drawn by the render pass";
    }
    EXPECT_EQ(strip->backButton()->title(), "<");
    EXPECT_EQ(strip->forwardButton()->title(), ">");

    // A typed address is the player's URL.
    std::ofstream(paths::userFolder() + "/page.html") << "<html><body>one</body></html>";
    std::ofstream(paths::userFolder() + "/next.html") << "<html><body>two</body></html>";
    const std::string page = "file://" + paths::userFolder() + "/page.html";
    strip->urlTextField()->setStringValue(page);
    strip->urlTextField()->sendAction();
    EXPECT_EQ(web->urlText(), page);

    // A click near the low end of the vertical slider (taller than wide, it runs upwards) moves
    // the view to the end of the document, one near the right end of the horizontal slider to
    // its right side; the positions are the player's snapshot.
    EXPECT_EQ(web->hScrollSlider()->value(), 0);
    EXPECT_EQ(web->vScrollSlider()->value(), 1);
    for (const Ref<SliderUIObjectControl>& slider : {strip->vScrollSlider(), strip->hScrollSlider()}) {
        const gfx::Rect b = slider->bounds();
        const gfx::Point at = b.height() > b.width() ? gfx::Point{b.midX(), 2} : gfx::Point{b.width() - 2, b.midY()};
        ASSERT_TRUE(shellxvfb::scrollIntoReach(*window, *slider, at)) << "a slider is out of reach";
        shellxvfb::click(*window, *slider, at);
    }
    EXPECT_LT(web->vScrollSlider()->value(), 0.1);
    EXPECT_GT(web->hScrollSlider()->value(), 0.9);
    EXPECT_TRUE(shellxvfb::saveScreenshot(*strip, "sourcepanels-webstrip"));
    const Value snap = web->createSnapshot();
    EXPECT_EQ(snap["hScrollSlider"]["val"], Value(web->hScrollSlider()->value()));
    EXPECT_EQ(snap["vScrollSlider"]["val"], Value(web->vScrollSlider()->value()));

    // After a second address, a click on back shows the first page again and one on forward
    // the second; the field follows. A page counts as shown once it has loaded.
    const auto shows = [&](const std::string& url) {
        return app->runUntil(
            [&] {
                Ref<webview::WebPage> p = web->webWindow();
                return p->url() == url && !p->isLoading() && web->urlText() == url;
            },
            30);
    };
    ASSERT_TRUE(shows(page)) << web->urlText();
    const std::string next = "file://" + paths::userFolder() + "/next.html";
    strip->urlTextField()->setStringValue(next);
    strip->urlTextField()->sendAction();
    ASSERT_TRUE(shows(next)) << web->urlText();
    ASSERT_TRUE(app->runUntil([&] { return web->webWindow()->canGoBack(); }, 10)) << "no page to go back to";
    ASSERT_TRUE(clickButton(*window, *strip->backButton())) << "back is out of reach";
    EXPECT_TRUE(shows(page)) << "back did not go back: " << web->urlText();
    ASSERT_TRUE(app->runUntil([&] { return web->webWindow()->canGoForward(); }, 10)) << "no page to go forward to";
    ASSERT_TRUE(clickButton(*window, *strip->forwardButton())) << "forward is out of reach";
    EXPECT_TRUE(shows(next)) << "forward did not go forward: " << web->urlText();
    ButtonUIObject::uninspectAll();

    // The buttons show the player's models, which outlive the strip (their receivers with them).
    const Ref<ButtonUIObject> back = strip->backButton()->button(), forward = strip->forwardButton()->button();
    EXPECT_EQ(back, web->backButton());
    EXPECT_EQ(forward, web->fwdButton());
    player->eject();
    ASSERT_TRUE(app->runUntil([&] { return !source->stripView(); }, 30));
    strip.reset();
    EXPECT_FALSE(back->objectDeleted());
    EXPECT_FALSE(forward->objectDeleted());
    c->tearDown();
}
