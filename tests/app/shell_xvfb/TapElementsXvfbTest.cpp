// Tap elements in the running application: a shader with a second image input and audio and
// audio-FFT inputs, picked in the effects tab of a layer made with Output > New Test Pattern
// Layer, shows an element box with a pop-up for each; with an "Audio Analysis" plug-in made
// from the Plugins tab, each audio pop-up's menu lists only that plug-in's tap of its kind, and
// the tap picked there is what the effect's input reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/views/FXParameterPanelView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/elements/taps/TapElementView.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "platform/foundation/Paths.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

// Clicks the pop-up control and picks the entry of that title (none for an empty title); the
// titles the menu showed, separators left out.
std::vector<std::string> pick(ui::Window& window, PopUpButtonUIObjectControl& control, const std::string& entry) {
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items())
            if (!item->isSeparatorItem()) titles.push_back(item->title());
        return entry.empty() ? nullptr : menu.itemWithTitle(entry);
    });
    shellxvfb::click(window, control, {control.bounds().width() / 3, control.bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
    return titles;
}
}  // namespace

TEST(TapElementsXvfbTest, AShadersAudioInputsPickTheirTapsFromTheirElements) {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Audio Shader.fs")
        << R"(/*{"CATEGORIES": ["Audio Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "mask", "TYPE": "image"}, {"NAME": "wave", "TYPE": "audio"}, {"NAME": "fft", "TYPE": "audioFFT"}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage) + IMG_NORM_PIXEL(fft, vec2(0.5, 0.5)); })";
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto analysis =
        std::dynamic_pointer_cast<AudioAnalysisPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Audio Analysis"));
    ASSERT_TRUE(analysis && analysis->fftTap() && analysis->rawTap());
    const std::string fftTap = analysis->fftTap()->name(), waveTap = analysis->rawTap()->name();

    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(layer);
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels);
    Ref<DragTabWindow> window = panels->fxTab()->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::clickSprite(*window, *window->tabView(), *panels->fxTab()->tabSprite());
            return window->selectedController() == panels->fxTab();
        },
        20));
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10));
    ASSERT_TRUE(app->runUntil(
        [&] {
            ui::Menu::setTestHandler([](ui::Menu& menu) -> Ref<ui::MenuItem> {
                Ref<ui::MenuItem> group = menu.itemWithTitle("Audio Shaders");
                return group && group->submenu() ? group->submenu()->itemWithTitle("Audio Shader") : nullptr;
            });
            Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
            shellxvfb::click(*window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
            ui::Menu::setTestHandler(nullptr);
            return layer->fxController()->chain()->count() == 1;
        },
        20));
    auto shader =
        std::dynamic_pointer_cast<VidFXObject>(layer->fxController()->chain()->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(shader);
    Ref<FXParameterPanelView> parameters;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto view = std::dynamic_pointer_cast<VidFXObjectView>(shader->objectView());
            parameters = view ? view->parameterView() : nullptr;
            return parameters != nullptr;
        },
        20));
    EXPECT_EQ(parameters->keys(), (std::vector<std::string>{"mask", "wave", "fft"}));

    const Ref<FXParameterPanel> panel = shader->parameterPanel();
    struct Case {
        const char* key;
        std::string listed, unlisted;
    } cases[] = {{"mask", layer->sTap()->name(), ""}, {"wave", waveTap, fftTap}, {"fft", fftTap, waveTap}};
    for (const Case& k : cases) {
        auto box = std::dynamic_pointer_cast<ElementBoxView>(parameters->controlForKey(k.key));
        ASSERT_TRUE(box) << k.key;
        EXPECT_EQ(box->title(), k.key);
        Ref<PopUpButtonUIObjectControl> popUp = elementviews::popUpOfBox(box);
        ASSERT_TRUE(popUp && popUp->window() == window.get()) << k.key;
        EXPECT_EQ(popUp->popUp(), panel->tapElementForKey(k.key)->popUpButton());
        std::vector<std::string> titles;
        ASSERT_TRUE(app->runUntil(
            [&] {
                titles = pick(*window, *popUp, "");
                return std::find(titles.begin(), titles.end(), k.listed) != titles.end();
            },
            20))
            << k.key;
        if (!k.unlisted.empty()) {
            EXPECT_EQ(titles, (std::vector<std::string>{"-", k.listed})) << k.key << ": only its kind of tap";
        }
    }

    // The FFT tap picked from the fft element's menu is what the input reads.
    Ref<PopUpButtonUIObjectControl> fft =
        elementviews::popUpOfBox(std::dynamic_pointer_cast<ElementBoxView>(parameters->controlForKey("fft")));
    pick(*window, *fft, fftTap);
    Ref<TapElementReceiver> receiver = panel->tapElementForKey("fft")->receiver();
    ASSERT_TRUE(app->runUntil([&] { return receiver->tapName() == fftTap; }, 20));
    EXPECT_EQ(panel->tapElementForKey("fft")->popUpButton()->displayString(), fftTap);
    EXPECT_FALSE(panel->tapElementForKey("wave")->receiver()->tapName()) << "the other inputs keep theirs";
    c->tearDown();
}
