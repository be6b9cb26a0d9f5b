// A layer's source tab on a real X server, shown in the workspace window by a click on the
// layer's row: its title says whether an item plays, its window's title names the item, its
// size and rate fields are editable as the kind of source allows (a movie none, a text or a
// generator from the sources pop-up both), and the movie's analysis tags written by ffmpeg are read back
// (a movie without them gives none).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../render/RenderTestSupport.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/items/KXFileManager.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerSrcTab.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {
namespace fs = std::filesystem;

void writeGenerator() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Tab Source.fs") << R"(/*{"CATEGORIES": ["Tab Sources"], "INPUTS": []}*/
void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); })";
}

struct Fields {
    bool size, fps;
    bool operator==(const Fields&) const = default;
};
Fields editable(const LayerSrcTab& tab) {
    return {tab.sizeFields.width->isEnabled() && tab.sizeFields.height->isEnabled(), tab.fpsField->isEnabled()};
}
}  // namespace

TEST(LayerSourceTabXvfbTest, TitlesFieldsAndTheMoviesAnalysisFollowWhatPlays) {
    writeGenerator();
    const std::string tagged =
        mediafix::make("fix_analysed.mov", "ffmpeg -v error -y " + mediafix::videoInput() +
                                               " -c:v mjpeg -metadata video_synopsis_descriptors=\"Red, Flat\" "
                                               "-metadata video_synopsis_version=3 -movflags use_metadata_tags");
    const std::string plain =
        mediafix::make("fix_unanalysed.mov", "ffmpeg -v error -y " + mediafix::videoInput() + " -c:v mjpeg");
    ASSERT_FALSE(tagged.empty());
    ASSERT_FALSE(plain.empty());

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->setLayerName("Intro"));
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source);
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    const Ref<LayerSrcTab>& tab = panels->srcTab();
    Ref<LayerSrcController> src = layer->srcController();
    ASSERT_TRUE(tab->fpsField && tab->sizeFields.width && tab->sizeFields.height);
    EXPECT_EQ(tab->fpsField->window(), c->workspaceWindow().get());
    EXPECT_EQ(tab->controllerTabTitle(), "Intro Source");
    EXPECT_EQ(editable(*tab), (Fields{false, false})) << "nothing plays";
    EXPECT_TRUE(src->synopsisMetadataKeys().isNull());

    // A movie: "Src", both fields off, and its analysis tags in the three reads.
    player->loadFile(KXFileManager::fileAtPathOfType(tagged, kxfiletype::Movie));
    ASSERT_TRUE(app->runUntil(
        [&] {
            return tab->controllerTabTitle() == "Intro Src" && player->currentMediaSourceType() == SourceType::Movie;
        },
        20))
        << tab->controllerTabTitle();
    EXPECT_TRUE(
        app->runUntil([&] { return LayerSrcControllerInspector::sharedInspector()->name() == "Intro Src"; }, 10))
        << "the workspace's source inspector keeps its old name";
    EXPECT_EQ(editable(*tab), (Fields{false, false}));
    EXPECT_EQ(tab->controllerWindowTitle(), "Intro Src: fix_analysed");
    const Value analysis =
        Value::dictionary({{"video_synopsis_descriptors", "Red, Flat"}, {"video_synopsis_version", "3"}});
    EXPECT_EQ(src->synopsisMetadataKeys(),
              Value::array({Value("video_synopsis_descriptors"), Value("video_synopsis_version")}));
    EXPECT_EQ(src->allocSynopsisDataDict(), analysis);
    EXPECT_EQ(src->allocLastSynopsisDataDict(), analysis);

    // The tab's window, opened as the Output menu's layers open theirs, is titled with the item.
    Ref<DragTabWindow> window = panels->openInWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(app->runUntil([&] { return window->title() == "Intro Src: fix_analysed"; }, 10)) << window->title();

    // A movie without tags: no keys and no values for now; the last ones received stay.
    player->loadFile(KXFileManager::fileAtPathOfType(plain, kxfiletype::Movie));
    ASSERT_TRUE(app->runUntil([&] { return window->title() == "Intro Src: fix_unanalysed"; }, 20)) << window->title();
    EXPECT_TRUE(src->synopsisMetadataKeys().isNull());
    EXPECT_TRUE(src->allocSynopsisDataDict().isNull());
    EXPECT_EQ(src->allocLastSynopsisDataDict(), analysis);

    // A text from the sources pop-up plays on the composition player: both fields editable.
    ASSERT_EQ(editable(*tab), (Fields{false, false}));
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::Text)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "New Text");
            return player->currentMediaSourceType() == SourceType::Text;
        },
        20))
        << "the text did not play";
    EXPECT_TRUE(app->runUntil(
        [&] {
            return editable(*tab) == Fields{true, true};
        },
        10))
        << "a text leaves its size fields off";

    // A generator from the sources pop-up: both fields editable, and no analysis.
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::ISFGenerator)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Tab Source");
            return editable(*tab) == Fields{true, true};
        },
        20))
        << "the generator did not make the fields editable";
    EXPECT_EQ(tab->fpsField->window(), window.get());
    EXPECT_TRUE(src->synopsisMetadataKeys().isNull());

    // Ejected from the source view's eject button: "Source" again, and the window says so.
    player->ejectButtonUsed();
    EXPECT_TRUE(app->runUntil([&] { return window->title() == "Intro Source"; }, 20)) << window->title();
    EXPECT_EQ(tab->controllerTabTitle(), "Intro Source");
    c->tearDown();
}
