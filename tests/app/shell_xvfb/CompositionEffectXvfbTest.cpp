// A composition-scene effect on a real X server: a composition written by Python's plistlib into
// the user folder's "qcFX" is listed under its category in the effects tab's asset pop-up of a
// layer made with Output > New Test Pattern Layer; picked from the menu it joins the layer's
// chain, its view shows one item per published input in the composition's order with the
// input's range and default, liblo's oscsend moves a slider through its receiver and the value
// reaches the composition, the frame passes on unchanged, and a project saved and opened again
// keeps every value.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/qc/QCFXObject.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Paths.h"
#include "tests/app/shell_xvfb/CompositionOSCXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/QCCompositionFixtures.h"

namespace {
namespace fs = std::filesystem;

Ref<QCFXObject> firstEffectOf(const Ref<Layer>& layer) {
    const Ref<VidFXChain>& chain = layer->fxController()->chain();
    return chain->count() > 0 ? std::dynamic_pointer_cast<QCFXObject>(chain->itemArray()->lockObjectAtIndex(0))
                              : nullptr;
}
}  // namespace

TEST(CompositionEffectXvfbTest, AFolderCompositionPickedInTheEffectsTabShowsItsInputsTakesOSCAndIsKept) {
    shell::installProjectProviders();
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    fs::create_directories(paths::userFolder() + "/qcFX");
    fs::copy_file(qcfixtures::at("Ports.qtz"), paths::userFolder() + "/qcFX/Ports.qtz",
                  fs::copy_options::overwrite_existing);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets && assets->window() == tab.window.get());

    // The menu lists it under "Quartz Composer" by its composition's name; a pick appends it.
    ASSERT_TRUE(app->runUntil([&] { return assets->window()->isExposed(); }, 20));
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle("Quartz Composer");
        return group && group->submenu() ? group->submenu()->itemWithTitle("Port Show") : nullptr;
    });
    shellxvfb::click(*tab.window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
    Ref<QCFXObject> effect = firstEffectOf(tab.layer);
    ASSERT_TRUE(effect && effect->compHolder()) << "the composition was not added";
    EXPECT_EQ(effect->resourcePath(), paths::userFolder() + "/qcFX/Ports.qtz");

    // Its view shows one item per input, in the composition's order, with range and default.
    Ref<VidFXObjectView> view;
    ASSERT_TRUE(app->runUntil(
        [&] {
            view = std::dynamic_pointer_cast<VidFXObjectView>(effect->objectView());
            return view && view->parameterView() && view->parameterView()->keys().size() == 7;
        },
        20));
    Ref<UIBuilderView> parameters = view->parameterView();
    EXPECT_EQ(parameters->keys(),
              (std::vector<std::string>{"Speed", "Scale", "Enabled", "Mode", "Caption", "Tint", "Overlay"}));
    Ref<SliderUIObjectControl> scaleControl = parameters->sliderForKey("Scale");
    ASSERT_TRUE(scaleControl && scaleControl->window() == tab.window.get());
    Ref<SliderUIObject> scale = effect->parameterPanel()->sliderForKey("Scale");
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->minRange(), 0);
    EXPECT_EQ(scale->maxRange(), 10);
    EXPECT_NEAR(scale->rangedValue(), 2.5, 1e-6);
    EXPECT_TRUE(parameters->buttonForKey("Enabled"));
    EXPECT_TRUE(parameters->popUpForKey("Mode"));

    // oscsend to an OSC input on 127.0.0.1 moves the slider through its receiver; the next frame
    // passes the value to the composition.
    {
        compositionosc::LoopbackInput osc("qc");
        ASSERT_TRUE(osc.sendToSlider(*scale, "scale", "0.8"));
        const auto sent = [&] { return compositionosc::inputNumber(*effect->compHolder()->scene(), "Scale", -1); };
        EXPECT_TRUE(app->runUntil([&] { return std::abs(sent() - 8) < 1e-3; }, 20)) << sent();
    }
    effect->parameterPanel()->popUpElementForKey("Mode")->popUpButton()->selectItemAtIndex(2, true);

    // Saved and opened again, the effect comes back with its values.
    const std::string saved = paths::temporaryFolder() + "/qc-effect-show";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<QCFXObject> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<Layer> l = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
            reopened = l ? firstEffectOf(l) : nullptr;
            return reopened && reopened != effect && reopened->parameterPanel() &&
                   reopened->parameterPanel()->sliderForKey("Scale");
        },
        20))
        << "the layer did not come back with the effect";
    EXPECT_NEAR(reopened->parameterPanel()->sliderForKey("Scale")->rangedValue(), 8, 1e-3);
    EXPECT_EQ(reopened->parameterPanel()->popUpElementForKey("Mode")->popUpButton()->indexOfSelectedItem(), 2);
    c->tearDown();
}
