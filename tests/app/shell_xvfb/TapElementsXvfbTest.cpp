// Tap elements in the running application: a shader with a second image input and audio and
// audio-FFT inputs, picked in the effects tab of a layer made with Output > New Test Pattern
// Layer, shows an element box with a pop-up for each; with an "Audio Analysis" plug-in made
// from the Plugins tab, each audio pop-up's menu lists only that plug-in's tap of its kind, and
// the tap picked there is what the effect's input reads. A Vuo filter's tree and list inputs
// show a node element and an audio spectrum element: the node and the input picked from their
// menus feed the composition at every render.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/effects/vuo/VuoFXObject.h"
#include "app/elements/node/OSCNodeElementView.h"
#include "app/elements/taps/TapElementView.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/Paths.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

// Clicks the pop-up control and picks the entry of that title (none for an empty title); the
// titles the menu showed, separators left out.
std::vector<std::string> pick(ui::Window& window, PopUpButtonUIObjectControl& control, const std::string& entry) {
    // Titles are gathered by the handler while the menu is up, so the menu has to open within the
    // click below: the handler is removed and the titles are returned straight after it. If no
    // menu opened, the result is empty, which callers polling with runUntil take as "not yet".
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items())
            if (!item->isSeparatorItem()) titles.push_back(item->title());
        // A null answer dismisses the menu with nothing chosen, so an empty entry makes this a
        // mere look at the titles. A title that is not in the menu ends the same way.
        return entry.empty() ? nullptr : menu.itemWithTitle(entry);
    });
    shellxvfb::click(window, control, {control.bounds().width() / 3, control.bounds().height() / 2});
    // The handler holds references to this function's locals and must not outlive it.
    ui::Menu::setTestHandler(nullptr);
    return titles;
}

// The effects tab of a new test pattern layer with the effect of that category and name picked
// from its asset pop-up, and the effect's parameter view.
struct EffectTab {
    // The members are filled in this order, and a step that fails leaves the later ones null. The
    // tests therefore assert on parameters, the last one, before they use the rest.
    Ref<Layer> layer;
    Ref<DragTabWindow> window;
    Ref<VidFXObject> effect;
    Ref<UIBuilderView> parameters;
};
// Failed waits are reported with EXPECT rather than ASSERT, because gtest's fatal assertions
// return void and this function has to return the tab. The caller's own ASSERT on parameters is
// what stops the test.
EffectTab openEffect(AppController& c, const std::string& category, const std::string& prefix) {
    EffectTab tab;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> output = c.menu()->itemWithTitle("Output");
    if (!output || !output->submenu()) return tab;
    output->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
    // The tests start with no layers, so index 0 is the test pattern just made.
    tab.layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    Ref<LayerPanels> panels = tab.layer ? LayerPanels::existingPanelsForLayer(tab.layer.get()) : nullptr;
    tab.window = panels ? panels->fxTab()->dragTabWindow() : nullptr;
    if (!tab.window) return tab;
    // The click is part of the condition, so it is sent again at every check until the effects tab
    // is the selected one. A click that came too early costs nothing but another round.
    EXPECT_TRUE(app->runUntil(
        [&] {
            shellxvfb::clickSprite(*tab.window, *tab.window->tabView(), *panels->fxTab()->tabSprite());
            return tab.window->selectedController() == panels->fxTab();
        },
        20));
    EXPECT_TRUE(app->runUntil([&] { return tab.window->isExposed(); }, 10));
    // Each round opens the asset menu afresh and picks from it. A menu that does not list the
    // category or the effect yet yields null, the chain stays empty and the next round tries
    // again. The wait ends at a count of 1, so no further round adds a second effect after a pick
    // that worked.
    EXPECT_TRUE(app->runUntil(
        [&] {
            ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
                Ref<ui::MenuItem> group = menu.itemWithTitle(category);
                if (!group || !group->submenu()) return nullptr;
                // The title only has to begin with the prefix, as rfind(prefix, 0) == 0 looks at
                // position 0 alone: "Audio Shader" matches "Audio Shader" as well as "Audio
                // Shader.fs". The first match in menu order wins.
                for (const auto& item : group->submenu()->items())
                    if (item->title().rfind(prefix, 0) == 0) return item;
                return nullptr;
            });
            Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
            shellxvfb::click(*tab.window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
            ui::Menu::setTestHandler(nullptr);
            return tab.layer->fxController()->chain()->count() == 1;
        },
        20));
    tab.effect =
        std::dynamic_pointer_cast<VidFXObject>(tab.layer->fxController()->chain()->itemArray()->lockObjectAtIndex(0));
    // The wait also stores its result: tab.parameters is set anew at every check and stays null
    // until the effect's object view has a parameter view.
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto view = tab.effect ? std::dynamic_pointer_cast<VidFXObjectView>(tab.effect->objectView()) : nullptr;
            tab.parameters = view ? view->parameterView() : nullptr;
            return tab.parameters != nullptr;
        },
        20));
    return tab;
}
}  // namespace

TEST(TapElementsXvfbTest, AShadersAudioInputsPickTheirTapsFromTheirElements) {
    // The shader goes to disk before the launch, so that it is there when the application starts.
    // The stream is a temporary, closed and flushed at the end of its statement.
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
    // Both names are taken from the plug-in itself, as the menus further down are expected to show
    // these exact titles.
    const std::string fftTap = analysis->fftTap()->name(), waveTap = analysis->rawTap()->name();

    const EffectTab tab = openEffect(*c, "Audio Shaders", "Audio Shader");
    ASSERT_TRUE(tab.parameters);
    const Ref<Layer>& layer = tab.layer;
    const Ref<DragTabWindow>& window = tab.window;
    const Ref<VidFXObject>& shader = tab.effect;
    const Ref<UIBuilderView>& parameters = tab.parameters;
    // inputImage is missing from the keys: it is the picture the effect is applied to, while the
    // second image input, mask, gets an element of its own.
    EXPECT_EQ(parameters->keys(), (std::vector<std::string>{"mask", "wave", "fft"}));

    const Ref<UIBuilder> panel = shader->parameterPanel();
    // The listed title must turn up in the menu. A non-empty unlisted one asks for a stricter
    // check, of the whole menu, which leaves no room for the other audio tap. For mask it is
    // empty, so further entries are allowed there.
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
        // The control in the box must work on the panel's own pop-up model, or a pick in the view
        // would not reach the effect's input.
        EXPECT_EQ(popUp->popUp(), panel->tapElementForKey(k.key)->popUpButton());
        std::vector<std::string> titles;
        // The menu is reopened at every check and titles overwritten, so after the wait it holds
        // the last menu seen, the one compared below.
        ASSERT_TRUE(app->runUntil(
            [&] {
                titles = pick(*window, *popUp, "");
                return std::find(titles.begin(), titles.end(), k.listed) != titles.end();
            },
            20))
            << k.key;
        if (!k.unlisted.empty()) {
            // The "-" here is a real entry with that title, since pick() drops separators. For
            // wave the whole menu must be "-" and the raw tap's name.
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

TEST(TapElementsXvfbTest, AVuoFiltersTreeAndListInputsReadTheNodeAndTheInputPickedInTheirElements) {
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    AudioDeviceInfo in;
    in.name = "Xvfb Mic";
    in.inputChannels = 2;
    const uint32_t mic = backend->addDevice(in);
    // The sine has 48 frames per period, as 48000 / 1000 = 48: frame 12 gives 0.1 * sin(pi / 2) =
    // 0.1. The frame counter lives in the mutable lambda, so the wave runs on without a jump from
    // one call to the next. Samples are interleaved, with both channels alike: frame 3 fills s[6]
    // and s[7].
    backend->setInputGenerator(mic, [at = uint64_t(0)](float* s, uint32_t n, double) mutable {
        for (uint32_t f = 0; f < n; ++f, ++at)
            s[2 * f] = s[2 * f + 1] = float(0.1 * std::sin(at * 2 * M_PI * 1000 / 48000));
    });
    // The backend is in place before the launch, so the application comes up with "Xvfb Mic" as an
    // input. Both settings are process-wide and are undone at the end of the test.
    AudioDeviceBackend::setCurrent(backend);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    space->findNodeForAddress("/xvfbTree", true)->setNodeType(kOSCNodeTypeUntyped);
    Ref<OSCNode> level = space->findNodeForAddress("/xvfbTree/level", true);
    level->setNodeType(kOSCNodeTypeNumber);
    auto msg = OSCMessage::createWithAddress("/xvfbTree/level");
    msg->addValue(OSCValue::createWithFloat(0.5f));
    // The number gets its value by a message before anything reads the tree; this 0.5 is what the
    // composition must receive in the end.
    level->dispatchMessage(msg);
    fs::create_directories(paths::userFolder() + "/vuoFX");
    // The types of the published inputs decide the elements: the VuoTree input gets the node
    // element, the list of reals the audio spectrum element. The image input gets none, as the
    // keys checked below show.
    std::ofstream(paths::userFolder() + "/vuoFX/Tree Filter.vuo")
        << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>x|<values>x|<spectrum>x\" "
           "_image_type=\"VuoImage\" _values_type=\"VuoTree\" _spectrum_type=\"VuoList_VuoReal\"];\n"
           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>x\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const EffectTab tab = openEffect(*c, "Vuo", "Tree Filter");
    ASSERT_TRUE(tab.parameters);
    EXPECT_EQ(tab.parameters->keys(), (std::vector<std::string>{"values", "spectrum"}));
    auto vuo = std::dynamic_pointer_cast<VuoFXObject>(tab.effect);
    ASSERT_TRUE(vuo && vuo->holder());

    // The node menu lists folders only; the folder is chosen from the head of its submenu.
    auto nodeBox = std::dynamic_pointer_cast<ElementBoxView>(tab.parameters->controlForKey("values"));
    Ref<OSCKXPopUpButton> nodePopUp = elementviews::nodePopUpOfBox(nodeBox);
    ASSERT_TRUE(nodePopUp && nodePopUp->window() == tab.window.get());
    std::vector<std::string> inFolder;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> folder = menu.itemWithTitle("xvfbTree");
        if (!folder || !folder->submenu()) return nullptr;
        for (const auto& item : folder->submenu()->items())
            if (!item->isSeparatorItem()) inFolder.push_back(item->title());
        // The head of the submenu stands for the folder itself and carries its name. Returning the
        // folder's own item from the outer menu is not how the choice is made.
        return folder->submenu()->items().front();
    });
    shellxvfb::click(*tab.window, *nodePopUp, {nodePopUp->bounds().width() / 3, nodePopUp->bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(inFolder, std::vector<std::string>{"xvfbTree"}) << "the folder itself, not its number";
    Ref<OSCNodeElement> node = vuo->parameterPanel()->oscNodeElementForKey("values");
    // The menu shows the bare name "xvfbTree", while the element keeps the full address with its
    // slash.
    ASSERT_TRUE(app->runUntil([&] { return node->chosenNodeAddress() == "/xvfbTree"; }, 20));
    EXPECT_EQ(nodePopUp->titleOfSelectedItem(), "/xvfbTree") << "the pop-up shows the choice";

    // The spectrum element's menu lists the input; the pick starts listening.
    Ref<PopUpButtonUIObjectControl> spectrumPopUp =
        elementviews::popUpOfBox(std::dynamic_pointer_cast<ElementBoxView>(tab.parameters->controlForKey("spectrum")));
    ASSERT_TRUE(spectrumPopUp);
    EXPECT_TRUE(spectrumPopUp->preventClickInspect());
    const std::vector<std::string> inputs = pick(*tab.window, *spectrumPopUp, "Xvfb Mic");
    // The exact list holds because the null backend has a single device, whatever sound hardware
    // the machine has.
    EXPECT_EQ(inputs, (std::vector<std::string>{"Off", "<Default>", "Xvfb Mic"}));
    Ref<KXAudioSpectrumReceiver> spectrum = vuo->parameterPanel()->audioSpectrumReceiverForKey("spectrum");
    ASSERT_TRUE(app->runUntil([&] { return spectrum->inputDevice() != nullptr; }, 20));

    // The layer's renders pass both to the composition.
    std::map<std::string, KXVuoValue> received;
    // Nothing but this call drives the null device, so one audio cycle is run per check to give
    // the spectrum something to work on. The values arrive with the layer's renders, hence the
    // wait for both keys.
    ASSERT_TRUE(app->runUntil(
        [&] {
            backend->runCycles(mic, 1);
            received = vuo->holder()->scene()->runnerInputValues();
            return received.count("values") && received.count("spectrum");
        },
        30));
    // The folder arrives as one dictionary keyed by the child's name, not its address. Comparing
    // with == is sound because 0.5 is exact in binary floating point.
    EXPECT_EQ(std::get<Value>(received.at("values")), Value::dictionary({{"level", 0.5f}}));
    // Only the number of values in the spectrum is checked, not their levels.
    EXPECT_EQ(std::get<std::vector<double>>(received.at("spectrum")).size(), 16u);
    c->tearDown();
    // The backend, the devices controller and the OSC address space outlive the application
    // object, so they are put back by hand for the tests that follow in this process.
    KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
    AudioDeviceBackend::setCurrent(nullptr);
    if (Ref<OSCNode> tree = space->findNodeForAddress("/xvfbTree"); tree && tree->parentNode())
        tree->parentNode()->removeLocalNode(tree);
}
