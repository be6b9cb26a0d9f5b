// The image sources on a real X server: a user's copy of a composition-scene image source kept
// in the library file comes back under Windows > Workspace Inspector > Assets > "Text + Image
// Styles" > "Image Sources" (a saved source whose file is gone comes back missing); its row shows
// it in "TXT/Img Src Asset Inspector" with its path and the source strip ("Checkerboard" at
// first), whose picture the shared preview shows unchanged (there is no runtime to restyle it)
// until the strip picks "Main Output"; Save keeps its stored values, Save As makes an image-source
// copy, the image-source pop-ups list the present sources after "<Direct Playback>", and a text
// source hides the strip. A picture played on a layer shows its image-source element in the
// layer's source tab.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefTXTIMGInspector.h"
#include "app/assets/SourceElements.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/previews/FilePlayerPreviewSource.h"
#include "app/players/sources/image/MediaPlayerIMG.h"
#include "app/players/sources/qc/MediaPlayerQC.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"
#include "tests/support/QCCompositionFixtures.h"

namespace {
// The control in a window showing that source element's pop-up, among the view's subviews.
Ref<PopUpButtonUIObjectControl> shownPopUp(const Ref<FilePlayerSourceView>& in, const Ref<PopUpButtonUIObject>& popUp) {
    auto box = shellxvfb::findSubview<ElementBoxView>(in, [&](ElementBoxView& view) {
        auto control = SourceElement::popUpControlIn(view);
        return control && control->popUp() == popUp && control->window();
    });
    return box ? SourceElement::popUpControlIn(*box) : nullptr;
}

// The preview's checkerboard stand-in: 40-point cells, dark at (20, 20), light at (60, 20).
bool showsCheckerboard(const readback::RGBAFrame& f) {
    if (f.width < 64 || f.height < 24) return false;
    const uint8_t a = f.pixels[(20 * size_t(f.width) + 20) * 4], b = f.pixels[(20 * size_t(f.width) + 60) * 4];
    return a < 0x50 && b > 0xc0;
}

std::string sepiaPath() { return paths::userFolder() + "/qcImageSources/Sepia.qtz"; }
Value storedValues() { return Value::dictionary({{"tone", 0.25}}); }

// The library as a relaunch finds it: a user's copy of a composition-scene image source with its
// stored values ("Sepia.qtz.copy", its file present), a saved source whose file is gone, and a
// Vuo text source in the user folder. The library an earlier test of this process made is gone,
// as in a new process: it would save its own list over the file at its next rescan.
bool writeLibrary() {
    AssetMgrTXTIMG::tearDownMainInstance();
    assettest::writeFile(sepiaPath(), "a composition the user copied");
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
    return plist::writeFile(
        AssetMgrTXTIMG::defaultLibraryPath(),
        Value::dictionary(
            {{"rawAssets",
              Value::array({Value::dictionary({{"type", 2},
                                               {"name", "Sepia.qtz.copy"},
                                               {"isTXT", false},
                                               {"deletable", true},
                                               {"enabled", true},
                                               {"resourceName", sepiaPath()},
                                               {"assetSnapDict", storedValues()}}),
                            Value::dictionary({{"type", 2}, {"name", "Halftone.qtz"}, {"isTXT", false}})})}}),
        plist::Format::XML);
}

// The shell with a layer made from the Layers tab, its source tab shown (false, and the test
// told, when a step fails).
struct LayerWithSourceTab {
    Ref<AppController> c;
    Ref<Layer> layer;
    Ref<FilePlayer> player;
    Ref<FilePlayerSourceView> source;
};
bool launchWithALayersSourceTab(LayerWithSourceTab& s) {
    s.c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    s.layer = shellxvfb::newLayerFromTheLayersTab(*app, *s.c);
    s.player = s.layer ? std::dynamic_pointer_cast<FilePlayer>(s.layer->srcController()->filePlayer()) : nullptr;
    s.source = s.player ? shellxvfb::showSourceTab(*app, *s.c, s.layer) : nullptr;
    if (!s.source) ADD_FAILURE() << "no layer with its source tab shown";
    return s.source != nullptr;
}
}  // namespace

TEST(ImageSourceAssetsXvfbTest, AnImageSourceIsListedInspectedOverItsPickedSourceAndCopied) {
    const std::string style = sepiaPath();
    const Value stored = storedValues();
    ASSERT_TRUE(writeLibrary());
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    assets->typeButton()->selectItemAtIndex(2, true);
    ASSERT_EQ(assets->shownType(), 2);
    Ref<AssetMgrTXTIMG> library = assettest::scannedTXTIMG();
    ASSERT_TRUE(library);

    // "Image Sources": the copy, and the saved source whose file no scan finds, missing.
    const Ref<ui::TableView>& table = assets->assetTable();
    ui::TableColumn* nameColumn =
        table->tableColumns()[size_t(table->columnWithIdentifier(AssetManagerView::kNameColumn))].get();
    assets->categoryTable()->selectRowIndex(1);
    ASSERT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->dataSourceValueForColumnRow(nameColumn, 0).toString(), "Halftone.qtz");
    EXPECT_EQ(table->dataSourceValueForColumnRow(nameColumn, 1).toString(), "Sepia.qtz.copy");
    EXPECT_TRUE(library->assetRowAt(0)->missing);
    EXPECT_FALSE(library->assetRowAt(1)->missing);
    EXPECT_EQ(library->createMenuRepForIMGAssets()->allItemNames(),
              (std::vector<std::string>{AssetMgrTXTIMG::kDirectPlayback, "Sepia.qtz.copy"}));

    // Its row shows it with its path and the source strip, on the checkerboard at first.
    Ref<AssetRefTXTIMGInspector> inspector = AssetRefTXTIMGInspector::install();
    table->selectRowIndex(1);
    Ref<AssetRefTXTIMG> sepia = inspector->firstAsset();
    ASSERT_TRUE(sepia);
    EXPECT_EQ(sepia->name(), "Sepia.qtz.copy");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, assets->window()->selfRef<ui::Window>()));
    EXPECT_TRUE(inspector->selectedItemName->isEditable()) << "a copy takes a new name";
    EXPECT_EQ(inspector->pathField->stringValue(), paths::abbreviateWithTilde(style));
    auto source = std::dynamic_pointer_cast<FilePlayerPreviewSource>(inspector->imageSource());
    ASSERT_TRUE(source && inspector->imageSourceStrip);
    ASSERT_TRUE(source->stripControl() && source->stripControl()->window() == assets->window());
    EXPECT_FALSE(inspector->imageSourceStrip->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(source->stripControl()->popUp(), source->player()->sourcesPopUpButton());
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    ASSERT_TRUE(app->runUntil([&] { return showsCheckerboard(preview->lastDrawnFrame()); }, 20))
        << "the preview shows no checkerboard";

    // The strip picks "Main Output" (a test pattern layer made from the Output menu).
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    Ref<ui::MenuItem> pattern =
        output && output->submenu() ? output->submenu()->itemWithTitle("New Test Pattern Layer") : nullptr;
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    ASSERT_TRUE(app->runUntil([&] { return source->useSourceNamed("Main Output"); }, 20))
        << "the source strip lists no Main Output";
    ASSERT_TRUE(app->runUntil([&] { return source->playing(); }, 20));
    EXPECT_TRUE(app->runUntil([&] { return !showsCheckerboard(preview->lastDrawnFrame()); }, 20))
        << "the preview still shows the checkerboard";

    // Save keeps the stored values (no holder runs the style); Save As copies them into a new
    // image source.
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->saveButton));
    EXPECT_FALSE(inspector->firstAsset());
    EXPECT_EQ(sepia->assetSnapDict(), stored);
    AssetRefTXTIMG::inspectThisObject(sepia);
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->saveAsButton));
    Ref<AssetRefTXTIMG> copy = inspector->firstAsset();
    ASSERT_TRUE(copy && copy != sepia);
    EXPECT_EQ(copy->name(), "Sepia.qtz.copy.copy");
    EXPECT_TRUE(copy->isIMG());
    EXPECT_EQ(copy->assetSnapDict(), stored);
    EXPECT_TRUE(app->runUntil(
        [&] {
            return library->createMenuRepForIMGAssets()->allItemNames() ==
                   std::vector<std::string>{AssetMgrTXTIMG::kDirectPlayback, "Sepia.qtz.copy", "Sepia.qtz.copy.copy"};
        },
        10));

    // A text source hides the strip.
    Ref<AssetRefTXTIMG> crawl = library->assetWithName("Crawl.vuo");
    ASSERT_TRUE(crawl);
    AssetRefTXTIMG::inspectThisObject(crawl);
    EXPECT_TRUE(app->runUntil([&] { return inspector->imageSourceStrip->isHiddenOrHasHiddenAncestor(); }, 10));
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->closeButton));
    EXPECT_FALSE(inspector->firstAsset());
    c->tearDown();
}

// A picture played on a layer shows its image-source element in the source tab: "<Direct
// Playback>" chosen, then the present image sources. A composition-scene source picked there is
// the item's "IMGStyleControl", and the picture moves to the composition source through it
// (holder type 4): the style is loaded, and each render hands the image source's picture to the
// style's image input.
TEST(ImageSourceAssetsXvfbTest, APictureOnALayerShowsItsImageSourceElementInTheSourceTab) {
    ASSERT_TRUE(writeLibrary());
    // The copy's file: a style with a picture input ("imgFilePath") and a Size.
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    std::filesystem::copy_file(qcfixtures::at("Frame.qtz"), sepiaPath(),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string png = paths::temporaryFolder() + "/red-still.png";
    ASSERT_EQ(std::system(("convert -size 8x6 xc:red '" + png + "'").c_str()), 0) << "convert failed";
    LayerWithSourceTab shown;
    ASSERT_TRUE(launchWithALayersSourceTab(shown));
    const Ref<AppController>& c = shown.c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const Ref<FilePlayer>& player = shown.player;
    const Ref<FilePlayerSourceView>& source = shown.source;
    player->loadFile(KXFileManager::fileAtPathOfType(png, kxfiletype::Image));
    // The style file copied above is an image source of its own ("Sepia.qtz"), listed beside the
    // user's copy of it (the two in an order of the library's own).
    const std::vector<std::string> listed{AssetMgrTXTIMG::kDirectPlayback, "Sepia.qtz", "Sepia.qtz.copy"};
    const auto listsBoth = [&](std::vector<std::string> shown) {
        if (shown.size() == listed.size() && !shown.empty()) std::sort(shown.begin() + 1, shown.end());
        return shown == listed;
    };
    Ref<PopUpButtonUIObjectControl> pick;
    std::vector<std::string> names;
    std::string seen;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Ref<ui::View> strip = source->stripView();
            auto box = strip ? shellxvfb::findSubview<ElementBoxView>(strip) : nullptr;
            pick = box ? SourceElement::popUpControlIn(*box) : nullptr;
            const bool image = player->currentMediaSourceType() == SourceType::Image;
            names = pick && pick->popUp() ? pick->popUp()->allItemNames() : std::vector<std::string>{};
            seen = std::string(image ? "an image source" : "no image source") + ", item status " +
                   std::to_string(player->currentFile() ? player->currentFile()->status() : -1) +
                   (strip ? ", a strip" : ", no strip") + (box ? ", an element box" : ", no element box") +
                   (pick ? ", a pop-up" : ", no pop-up") + (pick && pick->window() ? " in a window" : "") +
                   ", listing:";
            for (const std::string& name : names) seen += " \"" + name + "\"";
            return image && pick && pick->window() && listsBoth(names);
        },
        20))
        << "the source tab shows no image-source element listing the styles: " << seen;
    Ref<IMGSrcElement> element = player->srcIMG()->imgSrcElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(pick->popUp(), element->popUpButton());
    EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), AssetMgrTXTIMG::kDirectPlayback);

    builderxvfb::choose(*c->workspaceWindow(), *pick, "", "Sepia.qtz.copy");
    EXPECT_EQ(player->currentFile()->attributeForKey("IMGStyleControl")["PUB"]["selectedItemName"].toString(),
              "Sepia.qtz.copy");
    Ref<MediaPlayerQC> styled;
    ASSERT_TRUE(app->runUntil(
        [&] {
            styled = std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource());
            return styled && styled->filterHolder() && styled->filterHolder()->scene()->filePath() == sepiaPath();
        },
        20))
        << "the picture did not move to the composition source through the style";
    const Ref<QCCompHolder>& holder = styled->filterHolder();
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Text);
    EXPECT_EQ(holder->type(), QCCompHolder::kImageSource);
    auto chosen = std::dynamic_pointer_cast<SourceElement>(holder->imgSrcElement());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->popUpButton()->titleOfSelectedItem(), "Sepia.qtz.copy");
    const Value styledChoice = chosen->createSnapshot();
    EXPECT_EQ(holder->portNames().imgSrcFile, std::optional<std::string>("imgFilePath"));
    EXPECT_TRUE(app->runUntil([&] { return holder->renderedBufferForInputKey("imgFilePath") != nullptr; }, 20))
        << "no picture reached the style's image input";
    EXPECT_EQ(holder->renderedBufferForInputKey("imgFilePath")->srcRect().size, (gfx::Size{8, 6}));
    EXPECT_EQ(player->valueForAttributeKey("IMGStyleControl")["PUB"]["selectedItemName"].toString(), "Sepia.qtz.copy");

    // "<Direct Playback>" chosen in the style's own element, shown in the source tab, gives the
    // picture back to the image source, which shows that entry; the composition is let go.
    // As with the text below: the stored style reaches the layer at the reload's first frame.
    ASSERT_TRUE(app->runUntil([&] { return !shown.layer->pendingAttributes().has("IMGStyleControl"); }, 20))
        << "the layer did not apply the item's stored style";
    Ref<PopUpButtonUIObjectControl> stylePick;
    ASSERT_TRUE(app->runUntil([&] { return (stylePick = shownPopUp(source, chosen->popUpButton())) != nullptr; }, 20))
        << "the source tab does not show the style's image-source element";
    builderxvfb::choose(*c->workspaceWindow(), *stylePick, "", AssetMgrTXTIMG::kDirectPlayback);
    ASSERT_TRUE(app->runUntil([&] { return player->currentMediaSourceType() == SourceType::Image; }, 20))
        << "the picture stayed on the composition source: the style's element shows \""
        << chosen->popUpButton()->titleOfSelectedItem() << "\" (its control "
        << (stylePick->window() ? "shown" : "gone") << "), the item stores \""
        << (player->currentFile()
                ? player->currentFile()->attributeForKey("IMGStyleControl")["PUB"]["selectedItemName"].toString()
                : std::string("(no item)"))
        << "\", the layer waits with " << shown.layer->pendingAttributes().asDictionary().size() << " attributes";
    EXPECT_TRUE(app->runUntil(
        [&] { return element->popUpButton()->titleOfSelectedItem() == AssetMgrTXTIMG::kDirectPlayback; }, 20))
        << element->popUpButton()->titleOfSelectedItem();
    EXPECT_EQ(player->currentFile()->attributeForKey("IMGStyleControl")["PUB"]["selectedItemName"].toString(),
              AssetMgrTXTIMG::kDirectPlayback);
    EXPECT_TRUE(app->runUntil([&] { return !holder->scene()->filePath(); }, 20)) << "the composition stayed";
    EXPECT_TRUE(player->srcIMG()->lastBuffer());

    // The style reaching the composition's element late, off the main thread (as the layer's
    // application of a stored style under way at the choice would), loads nothing: the
    // composition was let go.
    std::thread([&] { chosen->loadSnapshot(styledChoice); }).join();
    bool drained = false;
    dispatch::async(dispatch::main(), [&] { drained = true; });
    ASSERT_TRUE(app->runUntil([&] { return drained; }, 20));
    EXPECT_FALSE(holder->scene()->filePath()) << "a late style loaded the composition let go";
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Image);
    c->tearDown();
}

// A text item whose stored style is a composition-scene text source plays on the composition
// source through that style (holder type 3): the style's element shows it, the style is loaded,
// the text is in the holder's file element, and the source tab shows the style's panel. A Vuo
// text style picked in that element in the source tab moves the text to the Vuo source.
TEST(ImageSourceAssetsXvfbTest, ATextWithACompositionSceneStyleIsDrawnThroughIt) {
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    const std::string crawl = paths::userFolder() + "/qcTextSources/Crawl.qtz";
    std::filesystem::create_directories(paths::userFolder() + "/qcTextSources");
    std::filesystem::copy_file(qcfixtures::at("Crawl.qtz"), crawl, std::filesystem::copy_options::overwrite_existing);
    const std::string ticker = paths::userFolder() + "/vuoTextSources/Ticker.vuo";
    assettest::writeFile(ticker, assettest::vuoComposition(true));
    const std::string txt = paths::temporaryFolder() + "/styled-words.txt";
    assettest::writeFile(txt, "hello styled words");
    LayerWithSourceTab shown;
    ASSERT_TRUE(launchWithALayersSourceTab(shown));
    const Ref<AppController>& c = shown.c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const Ref<FilePlayer>& player = shown.player;
    const Ref<FilePlayerSourceView>& source = shown.source;
    ASSERT_TRUE(
        app->runUntil([&] { return AssetMgrTXTIMG::mainInstance()->assetWithName("Crawl.qtz") != nullptr; }, 20))
        << "the library did not list the text style";
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(txt, kxfiletype::Text);
    ASSERT_TRUE(item);
    item->setAttribute(Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", "Crawl.qtz"}})}}),
                       "TXTStyleControl");
    player->loadFile(item);
    Ref<MediaPlayerQC> styled;
    ASSERT_TRUE(app->runUntil(
        [&] {
            styled = std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource());
            return styled && styled->filterHolder() && styled->filterHolder()->scene()->filePath() == crawl;
        },
        20))
        << "the text did not go through the style";
    const Ref<QCCompHolder>& holder = styled->filterHolder();
    EXPECT_EQ(holder->type(), QCCompHolder::kTextSource);
    auto chosen = std::dynamic_pointer_cast<SourceElement>(holder->txtSrcElement());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->popUpButton()->titleOfSelectedItem(), "Crawl.qtz");
    ASSERT_TRUE(holder->fileElement());
    EXPECT_EQ(holder->fileElement()->fileString(), std::optional<std::string>("hello styled words"));
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto panel = shellxvfb::findSubview<UIBuilderView>(source);
            return panel && panel->panel() == holder->uiBuilder() && holder->uiBuilder()->sliderForKey("Size") &&
                   panel->window();
        },
        20))
        << "the source tab does not show the style's panel";

    // A styled text loaded from another thread is loaded on the main thread: until that has run
    // the source is loading and shows the text it had; so is a styled eject's unloading.
    assettest::writeFile(txt + ".2", "other words");
    Ref<KXFile> other = KXFileManager::fileAtPathOfType(txt + ".2", kxfiletype::Text);
    ASSERT_TRUE(other);
    std::thread([&] { styled->loadFile(other, item->attributes()); }).join();
    EXPECT_TRUE(styled->isLoading());
    EXPECT_EQ(holder->fileElement()->fileString(), std::optional<std::string>("hello styled words"));
    EXPECT_TRUE(app->runUntil([&] { return !styled->isLoading(); }, 20));
    EXPECT_EQ(holder->fileElement()->fileString(), std::optional<std::string>("other words"));
    EXPECT_EQ(holder->scene()->filePath(), std::optional<std::string>(crawl));
    std::thread([&] { styled->eject(); }).join();
    EXPECT_EQ(holder->scene()->filePath(), std::optional<std::string>(crawl));
    EXPECT_TRUE(app->runUntil([&] { return !holder->scene()->filePath(); }, 20));
    // A load posted from another thread and overtaken by an eject loads nothing.
    std::thread([&] {
        styled->loadFile(item, item->attributes());
        styled->eject();
    }).join();
    app->processEvents(0.2);
    EXPECT_EQ(holder->scene()->filePath(), std::nullopt);
    EXPECT_FALSE(styled->isLoading());

    player->loadFile(item);
    ASSERT_TRUE(app->runUntil([&] { return holder->scene()->filePath() == crawl && !styled->isLoading(); }, 20));
    // The layer applies the item's stored style at the reload's first frame: a choice made before
    // that would be overwritten by it.
    ASSERT_TRUE(app->runUntil([&] { return !shown.layer->pendingAttributes().has("TXTStyleControl"); }, 20))
        << "the layer did not apply the item's stored style";
    ASSERT_TRUE(
        app->runUntil([&] { return AssetMgrTXTIMG::mainInstance()->assetWithName("Ticker.vuo") != nullptr; }, 20))
        << "the library did not list the Vuo text source";
    Ref<PopUpButtonUIObjectControl> stylePick;
    ASSERT_TRUE(app->runUntil([&] { return (stylePick = shownPopUp(source, chosen->popUpButton())) != nullptr; }, 20))
        << "the source tab does not show the style's text-source element";
    builderxvfb::choose(*c->workspaceWindow(), *stylePick, "", "Ticker.vuo");
    Ref<VuoCompHolder> host;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->currentSource());
            host = vuo ? vuo->holder() : nullptr;
            return host && host->scene()->filePath() == ticker;
        },
        20))
        << "the text did not move to the Vuo source";
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::VuoGenerator);
    EXPECT_EQ(host->type(), VuoCompHolder::kTextSource);
    ASSERT_TRUE(host->fileElement());
    EXPECT_EQ(host->fileElement()->fileString(), std::optional<std::string>("hello styled words"));
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto panel = shellxvfb::findSubview<UIBuilderView>(source);
            return panel && panel->panel() == host->uiBuilder() && panel->window();
        },
        20))
        << "the source tab does not show the Vuo source's panel";
    c->tearDown();
}
