// A composition plug-in on a real X server: a Vuo composition in the user's plug-in folder is
// offered, indented, by the Plugins tab's new-plug-in menu (Windows > Workspace Inspector >
// Plugins); the plug-in it makes opens its window with the composition's slider, a click on the
// slider and liblo's oscsend (through a receiver of the slider) reach the composition, its
// output is a node below the plug-in's name, the canvas renders its image output's tap frame
// after frame, and a layer playing that tap shows it in "Main Output".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../render/RenderTestSupport.h"
#include "app/devices/J5OSCManager.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/library/live/KXPluginReceiverFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/composition/KXVuoPlugin.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

// An image generator with the slider input "amount" (0...10) and the number output "level".
void writeComposition(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "digraph G\n{\n"
                           "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>x|<height>x|<amount>x\" "
                           "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _amount_type=\"VuoReal\" "
                           "_amount=\"1\" _amount_suggestedMin=\"0\" _amount_suggestedMax=\"10\"];\n"
                           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>x|<level>x\" "
                           "_outputImage_type=\"VuoImage\" _level_type=\"VuoReal\"];\n}\n";
}

double sentAmount(KXVuoPlugin& plugin) {
    const auto inputs = plugin.compHolder()->scene()->runnerInputValues();
    const auto it = inputs.find("amount");
    const double* v = it == inputs.end() ? nullptr : std::get_if<double>(&it->second);
    return v ? *v : -1;
}
}  // namespace

TEST(CompositionPluginXvfbTest, AFolderCompositionMadeFromThePluginsTabShowsItsSliderAndRendersItsTap) {
    writeComposition(fs::path(paths::userFolder()) / "plugins" / "Blur.vuo");
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    // The menu offers the composition below the plug-in types, indented.
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    const Ref<ui::PopUpButton>& menu = section->newPluginMenu();
    // Listed once the tab's scan of the plug-in folders ends.
    auto titles = menu->itemTitles();
    auto entry = titles.end();
    app->runUntil(
        [&] {
            titles = menu->itemTitles();
            entry = std::find(titles.begin(), titles.end(), "Blur.vuo");
            return entry != titles.end();
        },
        20);
    ASSERT_NE(entry, titles.end()) << ::testing::PrintToString(titles);
    EXPECT_EQ(menu->itemAtIndex(int(entry - titles.begin()))->indentationLevel(), 1);

    auto plugin = std::dynamic_pointer_cast<KXVuoPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Blur.vuo"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->pluginName(), "Blur.vuo 1");
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));

    // Its window shows the composition's slider; a click at the slider's right end sends the
    // input's maximum to the composition.
    Ref<ui::ScrollView> scroll = plugin->outlets().scrollView.lock();
    ASSERT_TRUE(scroll);
    auto controls = std::dynamic_pointer_cast<UIBuilderView>(scroll->documentView());
    ASSERT_TRUE(controls);
    Ref<SliderUIObjectControl> slider = controls->sliderForKey("amount");
    ASSERT_TRUE(slider);
    ASSERT_EQ(slider->window(), window.get());
    EXPECT_TRUE(shellxvfb::saveScreenshot(*window->contentView(), "compositionplugin-window"));
    shellxvfb::click(*window, *slider, {slider->bounds().width() - 1, slider->bounds().height() / 2});
    EXPECT_TRUE(app->runUntil([&] { return sentAmount(*plugin) > 9.5; }, 20)) << sentAmount(*plugin);

    // oscsend to an OSC input on 127.0.0.1 moves the slider through its receiver, and the
    // composition gets the value.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "vuo");
    ASSERT_TRUE(input);
    Ref<SliderUIObject> model = plugin->compHolder()->uiBuilder()->sliderForKey("amount");
    ASSERT_TRUE(model);
    Ref<KXNodeReceiver> receiver = model->createNewReceiver();
    ASSERT_TRUE(receiver);
    receiver->setSrcString("/OSC/vuo/amount");
    receiver->setEnabled(true);
    ASSERT_EQ(devtest::oscsend(input->port(), "/vuo/amount", "f", "0.25"), 0);
    EXPECT_TRUE(app->runUntil([&] { return std::abs(sentAmount(*plugin) - 2.5) < 1e-3; }, 20)) << sentAmount(*plugin);
    manager->prepareToBeDeleted();

    // The output is a node below the plug-in's name, and the canvas renders the image output's
    // tap: the stand-in runner's grey checkerboard, frame after frame.
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Blur.vuo 1/level"));
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Blur.vuo 1-outputImage");
    ASSERT_TRUE(tap);
    const size_t fires = plugin->compHolder()->scene()->runnerFireCount();
    EXPECT_TRUE(app->runUntil([&] { return plugin->compHolder()->scene()->runnerFireCount() >= fires + 5; }, 20))
        << "the canvas renders the plug-in every frame";
    const rendertest::Picture frame = rendertest::readBuffer(tap->allocAndSafelyGetBuffer());
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 240);
    EXPECT_TRUE(rendertest::near(frame.at(3, 3), rendertest::RGBA{64, 64, 64, 255}, 2)) << frame.at(3, 3);
    EXPECT_TRUE(rendertest::near(frame.at(11, 3), rendertest::RGBA{192, 192, 192, 255}, 2)) << frame.at(11, 3);

    // A layer made from the Layers tab plays the tap (the library's plug-in tap item): "Main
    // Output" shows the grey squares.
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    player->loadFile(KXPluginReceiverFile::createWithPath("Blur.vuo 1-outputImage"));
    std::vector<rendertest::RGBA> seen;
    const auto showsSquares = [&] {
        const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
        seen.clear();
        if (p.width < 8 || p.height < 8) return false;
        // Grey everywhere, the squares (filtered down to the canvas's size) lighter and darker
        // beside each other; black beside the picture, which keeps its shape.
        int darkest = 255, lightest = 0;
        for (int i = 1; i < 16; ++i) {
            const rendertest::RGBA px = p.at(p.width * i / 16, p.height / 2);
            seen.push_back(px);
            if (std::abs(px.r - px.g) > 4 || std::abs(px.g - px.b) > 4) return false;
            if (px.r == 0) continue;
            darkest = std::min(darkest, int(px.r));
            lightest = std::max(lightest, int(px.r));
        }
        return darkest >= 40 && lightest - darkest >= 30;
    };
    EXPECT_TRUE(app->runUntil(showsSquares, 20)) << ::testing::PrintToString(seen);

    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}
