// A composition-scene blend mode on a real X server: a composition mode written by Python's
// plistlib into the user folder's "qcCompModes" is offered by the composition tab's blend-mode
// pop-up of a layer made with Output > New Test Pattern Layer; picked there, the layer's
// composition-mode host loads it, the tab shows its panel (its own inputs, not the images and
// opacity the compositor feeds), liblo's oscsend moves its slider through a receiver and the
// next frame hands the value to the scene, the picture takes the default blend, said once, and a
// project saved and opened again keeps the mode and the value.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/effects/qc/QCCompHolder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/app/shell_xvfb/CompositionOSCXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/uiobjects/PopUpControlSupport.h"
#include "tests/support/QCCompositionFixtures.h"

namespace fs = std::filesystem;

TEST(CompositionModeXvfbTest, ASceneBlendModePickedInTheCompositionTabShowsItsPanelTakesOSCAndBlendsByDefault) {
    shell::installProjectProviders();
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    const std::string path = paths::userFolder() + "/qcCompModes/Blend.qtz";
    fs::create_directories(paths::userFolder() + "/qcCompModes");
    fs::copy_file(qcfixtures::at("Blend.qtz"), path, fs::copy_options::overwrite_existing);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<PopUpButtonUIObjectControl>& modes = tab.view->compModePopUpButton();
    ASSERT_TRUE(modes && modes->window() == tab.window.get());

    // Listed once the library has read the folder; picked from the tab's pop-up.
    long entry = -1;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::vector<std::string> titles = popupcontrol::titles(*modes);
            const auto at = std::find(titles.begin(), titles.end(), "Blend.qtz");
            entry = at == titles.end() ? -1 : long(at - titles.begin());
            return entry >= 0;
        },
        20))
        << ::testing::PrintToString(popupcontrol::titles(*modes));
    logging::Capture log;
    modes->noteActivated(int(entry));
    Ref<CompositeeController> controller = tab.panels->compositeeTab()->controller();
    ASSERT_TRUE(controller);
    const Ref<Compositee>& compositee = controller->compositee();
    EXPECT_EQ(compositee->compMode(), kCompModeQuartzComposer);
    EXPECT_FALSE(compositee->glCompFlag());
    Ref<QCCompHolder> holder = compositee->qcCompHolder();
    ASSERT_TRUE(holder) << "the compositor made no composition-mode host";
    EXPECT_EQ(holder->type(), QCCompHolder::kCompositionMode);
    EXPECT_EQ(holder->scene()->filePath(), std::optional<std::string>(path));
    EXPECT_EQ(holder->portNames().compModeForeground, std::optional<std::string>("topImage"));
    EXPECT_EQ(holder->portNames().compModeBackground, std::optional<std::string>("bottomImage"));
    EXPECT_EQ(holder->portNames().compModeOpacity, std::optional<std::string>("inputOpacity"));
    EXPECT_EQ(log.count("couldn't find UIBuilder"), 0u);

    // The tab shows the scene's panel: its own input only.
    Ref<UIBuilderView> panel;
    ASSERT_TRUE(app->runUntil(
        [&] {
            tab.view->refresh();
            panel = tab.view->parameterPanelView();
            return panel && panel->keys() == std::vector<std::string>{"Mix"};
        },
        20))
        << (panel ? ::testing::PrintToString(panel->keys()) : "no panel");
    EXPECT_EQ(panel->panel(), holder->uiBuilder());
    EXPECT_EQ(panel->window(), tab.window.get());

    // oscsend moves its slider through a receiver; the next frame hands the value to the scene.
    Ref<SliderUIObject> mix = holder->uiBuilder()->sliderForKey("Mix");
    ASSERT_TRUE(mix);
    {
        compositionosc::LoopbackInput osc("qcmode");
        ASSERT_TRUE(osc.sendToSlider(*mix, "mix", "0.8"));
        const auto sent = [&] { return compositionosc::inputNumber(*holder->scene(), "Mix", -1); };
        EXPECT_TRUE(app->runUntil([&] { return std::abs(sent() - 0.8) < 1e-3; }, 20)) << sent();
    }

    // The picture: the default blend (the pattern over black shows), and one line says so.
    EXPECT_TRUE(app->runUntil(
        [&] {
            const rendertest::Picture p =
                rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
            if (p.width < 8 || p.height < 8) return false;
            const rendertest::RGBA mid = p.at(p.width / 2, p.height / 2);
            return mid.r + mid.g + mid.b > 30;
        },
        20))
        << "the layer left the picture";
    EXPECT_EQ(log.count("composition scenes cannot render here, the input takes the default blend"), 1u);

    // Saved and opened again, the layer keeps the mode and its panel's value.
    const std::string saved = paths::temporaryFolder() + "/qc-comp-mode";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<QCCompHolder> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<Layer> l = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
            const Ref<Compositee> comp = l ? l->compController()->compositee() : nullptr;
            reopened = comp && comp->compMode() == kCompModeQuartzComposer ? comp->qcCompHolder() : nullptr;
            return reopened && reopened != holder && reopened->uiBuilder()->sliderForKey("Mix");
        },
        20))
        << "the layer did not come back with its blend mode";
    EXPECT_NEAR(reopened->uiBuilder()->sliderForKey("Mix")->rangedValue(), 0.8, 1e-3);
    c->tearDown();
}
