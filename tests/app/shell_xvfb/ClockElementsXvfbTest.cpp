// Clock inputs on a real X server: two clocks made from the Plugins tab's new-plug-in menu and a
// Vuo filter with a tempo and a measure-position input on a layer made with Output > New Test
// Pattern Layer; the filter's builder shows a clock picker for each input, the second clock is
// picked in the tempo's pop-up, and the tempo typed into that clock's panel reaches the
// composition.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/effects/vuo/VuoFXObject.h"
#include "app/elements/clocks/ClockElements.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/render/services/RenderSettings.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

// "Tempo Filter.vuo" in the user folder's "vuoFX" folder: an image filter with a tempo input
// and a measure-position input.
void writeTempoFilter() {
    fs::create_directories(paths::userFolder() + "/vuoFX");
    std::ofstream(paths::userFolder() + "/vuoFX/Tempo Filter.vuo")
        << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>x|<myJEXOBPM>x|"
           "<Measure_Position>x\" _image_type=\"VuoImage\" _myJEXOBPM_type=\"VuoReal\" "
           "_Measure_Position_type=\"VuoReal\"];\n"
           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>x\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}
}  // namespace

TEST(ClockElementsXvfbTest, ClockInputsFollowTheClockPickedInTheirElements) {
    writeTempoFilter();
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    RenderSettings::setApplyFXToDuplicateFrames(true);

    // Two clocks from the Plugins tab's new-plug-in menu.
    Ref<ProjPluginsView> plugins = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(plugins);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(shellxvfb::chooseNewPlugin(*plugins, "Clock"));
    std::vector<Ref<ClockPlugin>> clocks;
    ClockPlugin::clockList()->lockForEach([&](const Ref<ClockPlugin>& each) {
        clocks.push_back(each);
        return true;
    });
    ASSERT_EQ(clocks.size(), 2u);
    const std::string second = clocks[1]->pluginName();
    ASSERT_NE(second, clocks[0]->pluginName());

    // The filter from the effects tab's asset pop-up shows a clock picker for each input.
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    const Ref<VidFXChain>& chain = tab.layer->fxController()->chain();
    ASSERT_TRUE(app->runUntil(
        [&] {
            builderxvfb::choose(*tab.window, *assets, "Vuo", "Tempo Filter");
            return chain->count() == 1;
        },
        20));
    auto vuo = std::dynamic_pointer_cast<VuoFXObject>(builderxvfb::effectAt(tab.layer, 0));
    ASSERT_TRUE(vuo);
    Ref<UIBuilderView> view = builderxvfb::builderViewOf(vuo);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"myJEXOBPM", "Measure_Position"}));
    builderxvfb::expectEveryInputStacked(*view);
    Ref<ui::View> bpmBox = view->controlForKey("myJEXOBPM");
    ASSERT_TRUE(bpmBox);
    Ref<PopUpButtonUIObjectControl> picker = shellxvfb::findSubview<PopUpButtonUIObjectControl>(bpmBox);
    ASSERT_TRUE(picker);
    Ref<ClockElement> bpm = vuo->holder()->clockElementForKey("myJEXOBPM");
    ASSERT_TRUE(bpm);

    // The second clock picked in the tempo's pop-up; its tempo reaches the composition.
    builderxvfb::choose(*tab.window, *picker, "", second);
    EXPECT_EQ(bpm->popUpButton()->titleOfSelectedItem(), second);
    // Tempos typed into the clocks' panels.
    const auto type = [](const Ref<ClockPlugin>& clock, const char* bpm) {
        const Ref<ui::TextField>& field = clock->outlets().bpmTextField;
        ASSERT_TRUE(field);
        field->setStringValue(bpm);
        field->sendAction();
    };
    type(clocks[1], "137");
    type(clocks[0], "61");
    const auto received = [&](const char* key) {
        const auto in = vuo->holder()->scene()->runnerInputValues();
        const auto it = in.find(key);
        const double* d = it == in.end() ? nullptr : std::get_if<double>(&it->second);
        return d ? *d : -1.0;
    };
    EXPECT_TRUE(app->runUntil([&] { return std::abs(received("myJEXOBPM") - 137) < 1e-6; }, 20))
        << received("myJEXOBPM");
    EXPECT_GE(received("Measure_Position"), 0) << "the measure position follows the first clock";
    RenderSettings::setApplyFXToDuplicateFrames(false);
    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}
