// The video-to-DMX plug-in on a real X server: made from the Plugins tab's new-plug-in menu, fed
// "Main Output" showing a test-pattern layer (colour bars over a grey ramp), it writes the 8 x 6 grid into
// the first DMX output, one channel per colour component, the same pixels its own tap shows; its
// options show in "Video to DMX Inspector". Made and deleted 200 times on the live tap, no tick
// outlives the plug-in's nodes.

#include <gtest/gtest.h>

#include <cstring>

#include "app/devices/J5DMXManager.h"
#include "app/devices/VideoToDMX.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

TEST(VideoToDMXXvfbTest, ATestPatternArrivesAsTheGridInTheFirstOutput) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    shellxvfb::CompositionTab tab;
    ASSERT_TRUE(shellxvfb::makeTestPatternLayer(*c, tab));
    Ref<J5DMXManager> dmx = J5DMXManager::mainManager();
    ASSERT_TRUE(dmx);
    const Ref<J5DMXPort> output = dmx->createNewDedicatedOutput();

    auto plugin = std::dynamic_pointer_cast<VideoToDMX>(shellxvfb::newPluginFromThePluginsTab(*c, "Video To DMX"));
    ASSERT_TRUE(plugin);
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window && app->runUntil([&] { return window->isVisible(); }, 10));
    EXPECT_EQ(plugin->widthField()->window(), window.get());
    EXPECT_EQ(plugin->widthField()->stringValue(), "8");
    EXPECT_EQ(plugin->heightField()->stringValue(), "6");
    KXPlugin::inspectThisObject(plugin);
    Ref<VideoToDMXOptionsInspector> inspector = VideoToDMXOptionsInspector::shared();
    EXPECT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return inspector->titleText() == "(" + plugin->pluginName() + ")";
        },
        10));
    // The inspector's pop-ups are item controls (before, plain pop-ups): a right press shows the
    // read direction's model, and a receiver set there chooses over OSC from oscsend.
    {
        itemtable::OSCFeed osc;
        ASSERT_TRUE(osc.open());
        itemtable::driveTable(*app, inspector->objectView(),
                              {{"dmxReadDirection", inspector->readDirectionButton->myObject(), "s Columns",
                                [&] { return plugin->settings().readDirection == 1; }}},
                              osc);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        inspector->readDirectionButton->selectItemAtIndex(0);
        ASSERT_EQ(plugin->settings().readDirection, 0);
    }

    plugin->rTap()->setName(std::string("Main Output"));
    // The grid the plug-in's own tap shows, against the channels of the first output.
    std::string mismatch;
    EXPECT_TRUE(app->runUntil(
        [&] {
            Ref<KXTapSend> tap = plugin->sTap();
            std::optional<readback::RGBAFrame> shown =
                tap ? readback::uprightRGBA(tap->allocAndSafelyGetBuffer()) : std::nullopt;
            if (!shown || shown->width != 8 || shown->height != 6) return false;
            const auto bytes = output->channels();
            int bars = 0;
            // Pixel (x, y) of the read-back grid is channel 3 (x + 8y) + 1 on: the read-back rows
            // run from the bottom of the picture up.
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) {
                    const uint8_t* px = shown->pixels.data() + (size_t(5 - y) * 8 + size_t(x)) * 4;
                    for (int k = 0; k < 3; ++k)
                        if (std::abs(int(bytes[size_t((x + 8 * y) * 3 + k)]) - int(px[k])) > 2) {
                            mismatch = "pixel " + std::to_string(x) + "," + std::to_string(y) + " component " +
                                       std::to_string(k);
                            return false;
                        }
                    if (y == 5 && x > 0 && std::memcmp(px, px - 4, 3) != 0) ++bars;
                }
            mismatch = bars < 4 ? "the grid shows no bars" : "";
            return mismatch.empty() && bytes[144] == 0;
        },
        20))
        << mismatch;
    KXPlugin::uninspectAll();
    plugin->prepareToBeDeleted();

    // Made and deleted on the live tap: a running tick never meets its nodes torn down.
    for (int i = 0; i < 200; ++i) {
        Ref<VideoToDMX> p = VideoToDMX::make();
        p->rTap()->setName(std::string("Main Output"));
        if (i % 20 == 0) app->runUntil([&] { return p->sTap() && p->sTap()->allocAndSafelyGetBuffer(); }, 2);
        p->prepareToBeDeleted();
    }
    dmx->deletePort(output);
    dmx->stop();
}
