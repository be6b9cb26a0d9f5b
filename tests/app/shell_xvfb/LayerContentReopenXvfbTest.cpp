// What a layer plays and how its effects mix, kept as a performer left them, on a real X server:
// an older project opened from File > Open... is converted, and its preset plays the media-page
// clip in the layer; a composition played from a media-bin clip, and an effect whose Wet/Dry
// slider is moved by a receiver with a number effect, come back with their values and receivers
// when a fresh JEXO5 process opens the project saved from File > Save As....

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/library/items/KXFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/qc/MediaPlayerQC.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/QCCompositionFixtures.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
constexpr const char* kHome = "JEXO_CONTENT_HOME";
constexpr const char* kCheck = "JEXO_CONTENT_CHECK";

Ref<FilePlayer> playerOf(const Ref<Layer>& layer) {
    return layer ? std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer()) : nullptr;
}

Ref<MediaPlayerQC> compositionOf(const Ref<Layer>& layer) {
    Ref<FilePlayer> player = playerOf(layer);
    auto qc = player ? std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource()) : nullptr;
    return qc && qc->playsComposition() && qc->filterHolder() && qc->filterHolder()->uiBuilder() ? qc : nullptr;
}

// The application launched on a new project (what an earlier test opened is closed).
Ref<AppController> launchOnANewProject() {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    shellxvfb::fileMenuItem(*c, "New")->performAction();
    canvascontrol::deleteAllLayers();
    return c;
}

Ref<Layer> firstLayer() { return Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0); }

Ref<VidFXObject> firstEffectOf(const Ref<Layer>& layer) {
    Ref<VidFXChain> chain = layer ? layer->fxController()->chain() : nullptr;
    return chain ? std::dynamic_pointer_cast<VidFXObject>(chain->firstObjectInChain()) : nullptr;
}

// The project saved through File > Save As... as "Kept <check>" in a fresh folder, the application torn
// down, and the check run by a second process on the same home; its exit status.
int saveAndCheckInAnotherProcess(AppController& c, const std::string& check) {
    const std::string folder = testenv::makeTempFolder("content");
    shellxvfb::fileMenuThroughPanel(c, "Save As...", folder + "/Kept " + check);
    if (!fs::exists(folder + "/Kept " + check + ".jexo5")) {
        ADD_FAILURE() << "nothing saved";
        return -1;
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c.tearDown();
    return testenv::spawnSelf({std::string(kHome) + "=" + testenv::homeFolder(), std::string(kCheck) + "=" + check},
                              {"--gtest_filter=LayerContentReopenXvfbTest.DISABLED_ReopenedProjectHoldsTheValues",
                               "--gtest_also_run_disabled_tests"});
}
}  // namespace

// An older project with a media page holding a movie clip and a preset whose layer plays it:
// opened from File > Open..., converted beside itself, and the preset recalled from the
// Workspace menu plays the clip in the layer.
TEST(LayerContentReopenXvfbTest, AConvertedOlderProjectsPresetPlaysItsClipInTheLayer) {
    const std::string movie =
        mediafix::make("older_clip.mov", "ffmpeg -v error -y " + mediafix::videoInput() + " -c:v mjpeg");
    ASSERT_FALSE(movie.empty());
    const std::string folder = testenv::makeTempFolder("older");
    {
        std::ofstream script(folder + "/make.py");
        script << R"PY(import plistlib, sys
folder, movie = sys.argv[1], sys.argv[2]
old = {
    "pageControllerSetup": {"pages": [{"name": "Page A", "uniqueFileId": 7, "contents": [
        {"uniqueFileId": 12, "fullPath": movie, "name": "clip.mov", "kxFileType": 0,
         "movieProps": {"allowLiveUpdating": False}}]}]},
    "presets": [{"KXPMNameKey": "Intro", "compositorSnapshot": {"layerSnapArray": [
        {"layerName": "Layer 1", "groupFlag": False, "sourceDict": {"sourceFileID": 12}}]}}],
}
plistlib.dump(old, open(folder + "/Tour.jexo", "wb"), fmt=plistlib.FMT_BINARY)
)PY";
    }
    ASSERT_EQ(std::system(("python3 " + folder + "/make.py " + folder + " " + movie).c_str()), 0);

    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    shellxvfb::fileMenuThroughPanel(*c, "Open...", folder + "/Tour.jexo");
    ASSERT_TRUE(app->runUntil([&] { return fs::exists(folder + "/Tour-b8.jexo5"); }, 20)) << "no converted copy";
    Ref<ui::MenuItem> workspace = c->menu()->itemWithTitle("Workspace");
    Ref<ui::MenuItem> next =
        workspace && workspace->submenu() ? workspace->submenu()->itemWithTitle("Next Preset") : nullptr;
    ASSERT_TRUE(next);
    Ref<KXFile> playing;
    EXPECT_TRUE(app->runUntil(
        [&] {
            if (!firstLayer()) next->performAction();
            Ref<FilePlayer> player = playerOf(firstLayer());
            playing = player ? player->currentFile() : nullptr;
            return playing != nullptr;
        },
        30))
        << (firstLayer() ? "the layer plays nothing" : "the preset made no layer");
    if (playing) {
        EXPECT_NE(playing->filePath().find("KXFileClip:/"), std::string::npos) << playing->filePath();
    }
    c->tearDown();
}

// A composition dropped on a media bin and played from its clip: its Scale input moved and given
// a receiver comes back so after the reopening.
TEST(LayerContentReopenXvfbTest, ACompositionPlayedFromABinClipKeepsItsInputs) {
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    Ref<AppController> c = launchOnANewProject();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    ASSERT_TRUE(shellxvfb::dropAndClickTheFirstClip(*app, *bin, {qcfixtures::at("Ports.qtz")}));
    Ref<MediaPlayerQC> qc;
    ASSERT_TRUE(app->runUntil(
        [&] {
            qc = compositionOf(layer);
            return qc && qc->filterHolder()->uiBuilder()->sliderForKey("Scale");
        },
        40))
        << "the clip did not play the composition";
    Ref<SliderUIObject> scale = qc->filterHolder()->uiBuilder()->sliderForKey("Scale");
    scale->setValueWithRangedValue(8, true);
    scale->createNewReceiver()->setSrcString("/kept/scale");
    qc.reset();
    scale.reset();
    layer.reset();
    bin.reset();
    const int status = saveAndCheckInAnotherProcess(*c, "composition");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopened composition lost its input";
}

// An effect's Wet/Dry slider at 0.4 whose receiver carries a number effect keeps 0.4.
TEST(LayerContentReopenXvfbTest, AWetDrySliderWithANumberEffectKeepsItsValue) {
    Ref<AppController> c = launchOnANewProject();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // A clock, whose pass drives the control ticks that evaluate number effects.
    ASSERT_TRUE(shellxvfb::newPluginFromThePluginsTab(*c, "Clock"));
    shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    ASSERT_TRUE(shellxvfb::chooseFromEffectList(*tab.panels->fxTab(), tab.window, "Invert"));
    Ref<VidFXObject> effect;
    ASSERT_TRUE(app->runUntil([&] { return (effect = firstEffectOf(tab.layer)) != nullptr; }, 10));
    // The receiver listens to an input that exists (as a controller's node does once it sent).
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/kept/mix", true);
    Ref<KXNodeReceiver> receiver = effect->wetDrySlider()->createNewReceiver();
    auto floats = std::dynamic_pointer_cast<FloatNodeReceiver>(receiver);
    ASSERT_TRUE(floats);
    floats->setSrcString("/kept/mix");
    Ref<NumFXChain> chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(Multiply::make());
    floats->setNumFXChain(chain);
    // A chain that changed runs once on the next control tick, from the receiver's last value
    // (none has come: 0), and an enabled receiver hands that on: a value set before the pass is
    // replaced. The receiver is enabled, and the slider moved, once the pass is over.
    ASSERT_TRUE(app->runUntil([&] { return !chain->needsEval(); }, 30)) << "no control tick ran the chain";
    NumFXChainManager::numFXQueue()->sync([] {});
    floats->setEnabled(true);
    effect->wetDrySlider()->setDoubleValue(0.4, true);
    ASSERT_NEAR(effect->opacity(), 0.4, 1e-9);
    effect.reset();
    receiver.reset();
    floats.reset();
    tab = {};
    const int status = saveAndCheckInAnotherProcess(*c, "wetdry");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopened Wet/Dry slider lost its value";
}

// The second process: started by the tests above, on their home.
TEST(LayerContentReopenXvfbTest, DISABLED_ReopenedProjectHoldsTheValues) {
    const char* home = std::getenv(kHome);
    const char* check = std::getenv(kCheck);
    ASSERT_TRUE(home && check);
    setenv("JEXO_HOME", home, 1);
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    if (std::string(check) == "wetdry") OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/kept/mix", true);
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, "Kept " + std::string(check)));
    if (std::string(check) == "composition") {
        Ref<MediaPlayerQC> qc;
        ASSERT_TRUE(app->runUntil(
            [&] {
                qc = compositionOf(firstLayer());
                return qc && qc->filterHolder()->uiBuilder()->sliderForKey("Scale");
            },
            30))
            << "the layer did not come back playing the composition";
        app->processEvents(0.5);
        Ref<SliderUIObject> scale = qc->filterHolder()->uiBuilder()->sliderForKey("Scale");
        EXPECT_NEAR(scale->rangedValue(), 8, 1e-3);
        std::vector<std::string> sources;
        scale->receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { sources.push_back(r->srcString()); });
        EXPECT_EQ(sources, std::vector<std::string>{"/kept/scale"});
    } else {
        Ref<VidFXObject> effect;
        ASSERT_TRUE(app->runUntil([&] { return (effect = firstEffectOf(firstLayer())) != nullptr; }, 30))
            << "the layer came back without its effect";
        // The stored value arrives with the effect's snapshot, which a loaded machine may apply a
        // moment after the effect shows; then control ticks pass, each of which evaluates a number
        // effect that asks for it.
        app->runUntil([&] { return std::fabs(effect->wetDrySlider()->value() - 0.4) <= 1e-6; }, 10);
        app->runUntil([&] { return std::fabs(effect->wetDrySlider()->value() - 0.4) > 1e-6; }, 3);
        EXPECT_NEAR(effect->wetDrySlider()->value(), 0.4, 1e-6);
        EXPECT_NEAR(effect->opacity(), 0.4, 1e-6);
        ASSERT_EQ(effect->wetDrySlider()->receiverArray()->count(), 1);
        auto floats =
            std::dynamic_pointer_cast<FloatNodeReceiver>(effect->wetDrySlider()->receiverArray()->lockObjectAtIndex(0));
        ASSERT_TRUE(floats && floats->numFXChain());
        EXPECT_EQ(floats->numFXChain()->count(), 1);
        EXPECT_TRUE(floats->enabled());
        // And the receiver still moves it.
        Ref<OSCMessage> msg = OSCMessage::createWithAddress("/kept/mix");
        msg->addFloat(0.7f);
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        EXPECT_TRUE(app->runUntil([&] { return std::fabs(effect->opacity() - 0.7) < 1e-3; }, 10)) << effect->opacity();
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
