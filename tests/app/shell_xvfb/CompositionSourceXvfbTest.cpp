// A composition-scene file as a layer's source on a real X server: a composition written by
// Python's plistlib into the user folder's "qcSources" is offered in the source tab of a layer
// made with the Layers tab, whose sources pop-up plays it on the composition source; the tab
// then shows one item per published input in the composition's order with the input's range
// and default, liblo's oscsend moves a slider through its receiver and the value reaches the
// composition, the frame is transparent at the render size, and a project saved and opened
// again plays it with every value.

#include <gtest/gtest.h>

#include <filesystem>

#include "../render/RenderTestSupport.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/qc/MediaPlayerQC.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/foundation/Paths.h"
#include "tests/app/shell_xvfb/CompositionOSCXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"
#include "tests/support/QCCompositionFixtures.h"

namespace {
namespace fs = std::filesystem;

Ref<MediaPlayerQC> compositionSourceOf(const Ref<Layer>& layer) {
    auto player = layer ? std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer()) : nullptr;
    auto qc = player ? std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource()) : nullptr;
    return qc && qc->playsComposition() ? qc : nullptr;
}
}  // namespace

TEST(CompositionSourceXvfbTest, ACompositionPlayedFromTheSourceTabShowsItsInputsTakesOSCRendersClearAndIsKept) {
    shell::installProjectProviders();
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    fs::create_directories(paths::userFolder() + "/qcSources");
    fs::copy_file(qcfixtures::at("Ports.qtz"), paths::userFolder() + "/qcSources/Ports.qtz",
                  fs::copy_options::overwrite_existing);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source && source->window() == window.get()) << "no source tab in the workspace window";

    // The sources pop-up plays it; the tab shows its inputs in order with range and default (a
    // source has no frame to take: "inputImage" is a video input like any image input).
    const std::vector<std::string> inputs{"Speed",   "Scale", "Enabled", "Mode",
                                          "Caption", "Tint",  "Overlay", "inputImage"};
    Ref<MediaPlayerQC> qc;
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (!(qc = compositionSourceOf(layer)))
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Ports.qtz");
            const Ref<UIBuilderView> view = source->panelView();
            return qc && view && view->keys().size() == inputs.size();
        },
        20))
        << "the composition's panel did not show: " << (qc ? "played" : "not played") << ", "
        << (source->panelView() ? std::to_string(source->panelView()->keys().size()) : "no panel");
    Ref<UIBuilderView> view = source->panelView();
    EXPECT_EQ(view->keys(), inputs);
    EXPECT_EQ(view->panel(), qc->filterHolder()->uiBuilder());
    Ref<SliderUIObject> scale = qc->filterHolder()->uiBuilder()->sliderForKey("Scale");
    ASSERT_TRUE(scale && view->sliderForKey("Scale"));
    EXPECT_EQ(view->sliderForKey("Scale")->window(), window.get());
    EXPECT_EQ(scale->minRange(), 0);
    EXPECT_EQ(scale->maxRange(), 10);
    EXPECT_NEAR(scale->rangedValue(), 2.5, 1e-6);
    EXPECT_TRUE(view->buttonForKey("Enabled"));
    EXPECT_TRUE(view->popUpForKey("Mode"));

    // Nothing renders it: the frame is transparent, of the render size.
    Ref<FilePlayer> player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    Ref<KXFrame> frame = qc->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->size(), player->playerSize());
    const rendertest::Picture clear = rendertest::readBuffer(frame->img());
    ASSERT_GT(clear.width, 0);
    EXPECT_EQ(clear.at(clear.width / 2, clear.height / 2).a, 0);

    // oscsend to an OSC input on 127.0.0.1 moves the slider through its receiver; the next
    // frame passes the value to the composition.
    {
        compositionosc::LoopbackInput osc("qcsrc");
        ASSERT_TRUE(osc.sendToSlider(*scale, "scale", "0.8"));
        const auto sent = [&] { return compositionosc::inputNumber(*qc->filterHolder()->scene(), "Scale", -1); };
        EXPECT_TRUE(app->runUntil([&] { return std::abs(sent() - 8) < 1e-3; }, 20)) << sent();
    }
    qc->filterHolder()->uiBuilder()->popUpElementForKey("Mode")->popUpButton()->selectItemAtIndex(2, true);

    // Saved and opened again, the layer plays the composition with its values.
    const std::string saved = paths::temporaryFolder() + "/qc-source-show";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<MediaPlayerQC> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            reopened = compositionSourceOf(Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0));
            return reopened && reopened != qc && reopened->filterHolder()->uiBuilder()->sliderForKey("Scale");
        },
        20))
        << "the layer did not come back playing the composition";
    const Ref<UIBuilder>& panel = reopened->filterHolder()->uiBuilder();
    EXPECT_EQ(panel->keys(), inputs);
    EXPECT_NEAR(panel->sliderForKey("Scale")->rangedValue(), 8, 1e-3);
    EXPECT_EQ(panel->popUpElementForKey("Mode")->popUpButton()->indexOfSelectedItem(), 2);
    c->tearDown();
}
