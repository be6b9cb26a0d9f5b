// The UI builders of a layer's effects on a real X server: a layer made with Output > New Test
// Pattern Layer gets an ISF filter from its effects tab's asset pop-up and an image filter from
// its effects list; each effect's view shows one element view per input, stacked at the view's
// width. A click on the shader's slider and a pick from its pop-up change "Main Output"; text
// typed into a composition's string element reaches the composition.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../render/RenderTestSupport.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/effects/vuo/VuoFXObject.h"
#include "app/elements/text/StringElementTextFieldView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/services/RenderSettings.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Paths.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
namespace fs = std::filesystem;
using builderxvfb::builderViewOf;
using builderxvfb::choose;
using builderxvfb::effectAt;
using builderxvfb::expectEveryInputStacked;
using rendertest::RGBA;

void writeShader() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Builder Shader.fs")
        << R"(/*{"CATEGORIES": ["Builder Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "amount", "TYPE": "float", "DEFAULT": 0.0},
 {"NAME": "mode", "TYPE": "long", "VALUES": [0, 1], "LABELS": ["Keep", "Black"], "DEFAULT": 0}]}*/
void main() {
    vec4 c = IMG_THIS_PIXEL(inputImage);
    c.rgb = mix(c.rgb, 1.0 - c.rgb, amount);
    if (mode == 1) c.rgb = vec3(0.0);
    gl_FragColor = c;
})";
}

std::vector<RGBA> mainOutputSamples() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    std::vector<RGBA> samples;
    if (p.width < 8 || p.height < 8) return samples;
    for (int i = 1; i <= 7; ++i) samples.push_back(p.at(p.width * i / 8, p.height / 2));
    return samples;
}

bool allNear(const std::vector<RGBA>& got, const std::vector<RGBA>& want) {
    if (got.size() != want.size() || got.empty()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (!rendertest::near(got[i], want[i], 6)) return false;
    return true;
}

}  // namespace

TEST(UIBuilderXvfbTest, TheEffectsBuildersShowEveryInputAndTheirControlsChangeMainOutput) {
    writeShader();
    shellxvfb::writeCaptionFilter();
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    RenderSettings::setApplyFXToDuplicateFrames(true);
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<DragTabWindow>& window = tab.window;
    std::vector<RGBA> plain;
    ASSERT_TRUE(app->runUntil(
        [&] {
            plain = mainOutputSamples();
            return plain.size() == 7 && !(plain.front() == plain.back());
        },
        20))
        << "no test pattern in Main Output";

    // The ISF filter from the asset pop-up (the library scans the folder at its first use).
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    const Ref<VidFXChain>& chain = tab.layer->fxController()->chain();
    ASSERT_TRUE(app->runUntil(
        [&] {
            choose(*window, *assets, "Builder Shaders", "Builder Shader");
            return chain->count() == 1;
        },
        20));
    Ref<VidFXObject> shader = effectAt(tab.layer, 0);
    Ref<UIBuilderView> shaderView = builderViewOf(shader);
    ASSERT_TRUE(shaderView);
    EXPECT_EQ(shaderView->keys(), (std::vector<std::string>{"amount", "mode"}));
    expectEveryInputStacked(*shaderView);
    Ref<SliderUIObjectControl> amount = shaderView->sliderForKey("amount");
    Ref<PopUpButtonUIObjectControl> mode = shaderView->popUpForKey("mode");
    ASSERT_TRUE(amount && mode);
    ASSERT_EQ(amount->window(), window.get());

    // The slider clicked at its right end inverts the pattern.
    std::vector<RGBA> inverted, got;
    for (const RGBA& p : plain) inverted.push_back({uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), p.a});
    shellxvfb::click(*window, *amount, {amount->bounds().width() - 1, amount->bounds().height() / 2});
    EXPECT_GT(shader->parameterPanel()->valueForKey("amount").number(), 0.95);
    EXPECT_TRUE(app->runUntil([&] { return allNear(got = mainOutputSamples(), inverted); }, 20))
        << ::testing::PrintToString(got) << " for " << ::testing::PrintToString(plain);

    // "Black" picked from the pop-up blackens it.
    choose(*window, *mode, "", "Black");
    EXPECT_EQ(shader->parameterPanel()->valueForKey("mode").number(), 1);
    const std::vector<RGBA> black(7, RGBA{0, 0, 0, plain.front().a});
    EXPECT_TRUE(app->runUntil([&] { return allNear(got = mainOutputSamples(), black); }, 20))
        << ::testing::PrintToString(got);

    // An image filter from the effects list: its inputs, each with its element view.
    const Ref<ui::PopUpButton>& list = tab.panels->fxTab()->effectListPopUpButton;
    ASSERT_TRUE(list);
    const std::vector<std::string>& names = tab.panels->fxTab()->effectListNames;
    const auto scale = std::find(names.begin(), names.end(), "CILanczosScaleTransform");
    ASSERT_NE(scale, names.end());
    list->noteActivated(int(scale - names.begin()) + 1);
    ASSERT_EQ(chain->count(), 2);
    Ref<UIBuilderView> filterView = builderViewOf(effectAt(tab.layer, 1));
    ASSERT_TRUE(filterView);
    EXPECT_EQ(filterView->keys(), (std::vector<std::string>{"inputAspectRatio", "inputScale"}));
    expectEveryInputStacked(*filterView);
    EXPECT_TRUE(filterView->sliderForKey("inputScale") && filterView->sliderForKey("inputAspectRatio"));

    // A composition's text typed into its string element reaches the composition.
    ASSERT_TRUE(app->runUntil(
        [&] {
            choose(*window, *assets, "Vuo", "Caption Filter");
            return chain->count() == 3;
        },
        20));
    auto vuo = std::dynamic_pointer_cast<VuoFXObject>(effectAt(tab.layer, 2));
    ASSERT_TRUE(vuo);
    Ref<UIBuilderView> vuoView = builderViewOf(vuo);
    ASSERT_TRUE(vuoView);
    expectEveryInputStacked(*vuoView);
    Ref<ui::View> box = vuoView->controlForKey("caption");
    ASSERT_TRUE(box);
    Ref<StringElementTextFieldView> field = shellxvfb::findSubview<StringElementTextFieldView>(box);
    ASSERT_TRUE(field);
    field->setStringValue("typed");
    field->noteReturnPressed();
    EXPECT_TRUE(app->runUntil([&] { return vuo->holder()->stringForKey("caption") == "typed"; }, 20))
        << vuo->holder()->stringForKey("caption").value_or("<none>");
    RenderSettings::setApplyFXToDuplicateFrames(false);
    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}
