// A Vuo composition as a layer's source on a real X server: a generator written to the user
// folder's "vuoSources" is offered in a layer's source tab, whose sources pop-up plays it; its
// published inputs then show in the tab as a UI builder, one view per input (a font-menu input as
// the fonts' pop-up), stacked at the panel's width, and "Main Output" shows the composition's
// frames (the stand-in runtime's checkerboard). A slider clicked at its right end and a font
// picked from the pop-up reach the composition at its next render. A text source played there
// shows, above its text, the element that picks its composition among the library's text
// sources; a pick loads that composition with the text kept, and a project saved and opened again
// plays the picked one with the stepper's modes.

#include <gtest/gtest.h>

#include <functional>

#include "../render/RenderTestSupport.h"
#include "app/assets/SourceElements.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/startup/ShellStartup.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
using rendertest::RGBA;

const std::string kStripes =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<level>l|"
    "<labelFontMenu>f|<inverted>i\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" "
    "_level_type=\"VuoReal\" _level=\"0\" _level_suggestedMin=\"0\" _level_suggestedMax=\"10\" "
    "_labelFontMenu_type=\"VuoText\" _inverted_type=\"VuoBoolean\"];\n"
    "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
    "_outputImage_type=\"VuoImage\"];\n}\n";

// Every test's compositions, written before the library first lists the folders (one process
// runs both tests): a generator and a text source to play, and two text sources to pick.
void writeCompositions() {
    assettest::writeFile(paths::userFolder() + "/vuoSources/Stripes.vuo", kStripes);
    assettest::writeFile(paths::userFolder() + "/vuoSources/Words.vuo", assettest::vuoComposition(true));
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Ticker.vuo", assettest::vuoComposition(true));
}

// Whether the middle row of "Main Output" shows both greys of the checkerboard.
bool mainOutputShowsTheCheckerboard() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    if (p.width < 32 || p.height < 4) return false;
    bool dark = false, light = false;
    for (int x = 0; x < p.width; ++x) {
        const RGBA c = p.at(x, p.height / 2);
        dark = dark || rendertest::near(c, RGBA{64, 64, 64, 255}, 12);
        light = light || rendertest::near(c, RGBA{192, 192, 192, 255}, 12);
    }
    return dark && light;
}

}  // namespace

TEST(VuoSourceXvfbTest, AVuoGeneratorPlayedFromTheSourceTabShowsItsInputsAndItsFramesInMainOutput) {
    writeCompositions();
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);

    Ref<ui::Window> window = c->workspaceWindow();
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->window(), window.get());

    // The composition from the sources pop-up (the library lists the folder at its first use).
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::VuoGenerator)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Stripes");
            const Ref<UIBuilderView> view = source->panelView();
            return view && view->keys().size() == 3;
        },
        20))
        << "the composition's panel did not show";
    auto vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->currentSource());
    ASSERT_TRUE(vuo && vuo->holder());
    Ref<UIBuilderView> view = source->panelView();
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"level", "labelFontMenu", "inverted"}));
    builderxvfb::expectEveryInputStacked(*view);
    EXPECT_EQ(view->panel(), vuo->holder()->uiBuilder());
    EXPECT_TRUE(app->runUntil(mainOutputShowsTheCheckerboard, 20)) << "no composition frames in Main Output";

    // The slider at its right end and a font from the fonts' pop-up reach the composition.
    Ref<SliderUIObjectControl> level = view->sliderForKey("level");
    Ref<PopUpButtonUIObjectControl> font = view->popUpForKey("labelFontMenu");
    ASSERT_TRUE(level && font && view->buttonForKey("inverted"));
    ASSERT_EQ(level->window(), window.get());
    shellxvfb::click(*window, *level, {level->bounds().width() - 1, level->bounds().height() / 2});
    const std::vector<std::string> fonts = KXFontUtils::availableFonts();
    ASSERT_FALSE(fonts.empty());
    builderxvfb::choose(*window, *font, "", fonts.back());
    const auto received = [&](const std::string& key) {
        return vuo->holder()->scene()->runnerInputValues().count(key) > 0;
    };
    ASSERT_TRUE(app->runUntil([&] { return received("level") && received("labelFontMenu"); }, 20));
    const auto inputs = vuo->holder()->scene()->runnerInputValues();
    EXPECT_GT(std::get<double>(inputs.at("level")), 9.5);
    EXPECT_EQ(std::get<std::string>(inputs.at("labelFontMenu")), fonts.back());
    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}

TEST(VuoSourceXvfbTest, ATextSourcesElementPicksItsCompositionAmongTheLibrarysTextSourcesKeptByTheProject) {
    shell::installProjectProviders();
    writeCompositions();
    const std::string sources = paths::userFolder() + "/vuoTextSources";
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source);
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (player->currentMediaSourceType() != SourceType::VuoGenerator)
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Words");
            const Ref<UIBuilderView> view = source->panelView();
            return view && view->keys().size() == 2;
        },
        20))
        << "the text source's panel did not show";
    auto vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->currentSource());
    ASSERT_TRUE(vuo && vuo->holder());
    Ref<VuoCompHolder> holder = vuo->holder();
    EXPECT_EQ(holder->type(), VuoCompHolder::kTextSource);
    Ref<UIBuilderView> view = source->panelView();
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"TXTStyleControl", "txtFilePath"}));
    builderxvfb::expectEveryInputStacked(*view);
    auto element = std::dynamic_pointer_cast<TXTSrcElement>(holder->txtSrcElement());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->title(), "Text Source Composition");
    auto box = std::dynamic_pointer_cast<ElementBoxView>(view->controlForKey("TXTStyleControl"));
    ASSERT_TRUE(box);
    Ref<PopUpButtonUIObjectControl> pick = SourceElement::popUpControlIn(*box);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->popUp(), element->popUpButton());
    EXPECT_EQ(element->popUpButton()->menuItemCount(), 2) << "the library's two text sources";
    ASSERT_TRUE(element->selectedAsset());
    EXPECT_EQ(element->selectedAsset()->name(), "Crawl.vuo") << "the first one by default";
    EXPECT_TRUE(app->runUntil(mainOutputShowsTheCheckerboard, 20)) << "no composition frames in Main Output";

    // A pick on the placed pop-up loads that source's composition, keeping the text.
    vuo->setFileString("alpha beta");
    ASSERT_EQ(pick->window(), window.get());
    builderxvfb::choose(*window, *pick, "", "Ticker.vuo");
    ASSERT_TRUE(app->runUntil([&] { return holder->scene()->filePath() == sources + "/Ticker.vuo"; }, 20))
        << holder->scene()->filePath().value_or("<none>");
    EXPECT_EQ(vuo->holder(), holder);
    ASSERT_TRUE(holder->fileElement());
    EXPECT_EQ(holder->fileElement()->fileString(), "alpha beta");
    EXPECT_EQ(element->selectedAsset()->name(), "Ticker.vuo");
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<UIBuilderView> shown = source->panelView();
            return shown && shown->keys() == std::vector<std::string>{"TXTStyleControl", "txtFilePath"} &&
                   shown->controlForKey("TXTStyleControl");
        },
        20))
        << "the new composition's panel did not show the element";
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto in = holder->scene()->runnerInputValues();
            const auto text = in.find("txtFilePath");
            return text != in.end() && std::get<std::string>(text->second) == "alpha ";
        },
        20))
        << "the text's first unit did not reach the new composition";

    // The pick and the stepper's unit mode come back with the project.
    holder->fileElement()->parseModePopUpButton()->selectItemAtIndex(3);  // "line end"
    const std::string saved = paths::temporaryFolder() + "/vuo-text-show";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<MediaPlayerVuo> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<Layer> l = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
            auto fp = l ? std::dynamic_pointer_cast<FilePlayer>(l->srcController()->filePlayer()) : nullptr;
            reopened = fp ? std::dynamic_pointer_cast<MediaPlayerVuo>(fp->currentSource()) : nullptr;
            const Ref<VuoCompHolder> h = reopened ? reopened->holder() : nullptr;
            // The open plays the stored item again, on a holder of its own.
            return h && h != holder && h->scene()->filePath() == sources + "/Ticker.vuo" && h->fileElement() &&
                   h->fileElement()->parseMode() == 3;
        },
        20))
        << "the layer did not come back playing the picked source with its unit mode";
    auto shown = std::dynamic_pointer_cast<TXTSrcElement>(reopened->holder()->txtSrcElement());
    ASSERT_TRUE(shown && shown->selectedAsset());
    EXPECT_EQ(shown->selectedAsset()->name(), "Ticker.vuo");
    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}
