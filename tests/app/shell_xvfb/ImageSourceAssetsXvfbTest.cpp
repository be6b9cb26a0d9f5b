// The image sources on a real X server: a user's copy of a composition-scene image source kept
// in the library file comes back under Windows > Workspace Inspector > Assets > "Text + Image
// Styles" > "Image Sources" (a saved source whose file is gone comes back missing); its row shows
// it in "TXT/Img Src Asset Inspector" with its path and the source strip ("Checkerboard" at
// first), whose picture the shared preview shows unchanged (there is no runtime to restyle it)
// until the strip picks "Main Output"; Save keeps its stored values, Save As makes an image-source
// copy, the image-source pop-ups list the present sources after "<Direct Playback>", and a text
// source hides the strip.

#include <gtest/gtest.h>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefTXTIMGInspector.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/previews/FilePlayerPreviewSource.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// The preview's checkerboard stand-in: 40-point cells, dark at (20, 20), light at (60, 20).
bool showsCheckerboard(const readback::RGBAFrame& f) {
    if (f.width < 64 || f.height < 24) return false;
    const uint8_t a = f.pixels[(20 * size_t(f.width) + 20) * 4], b = f.pixels[(20 * size_t(f.width) + 60) * 4];
    return a < 0x50 && b > 0xc0;
}
}  // namespace

TEST(ImageSourceAssetsXvfbTest, AnImageSourceIsListedInspectedOverItsPickedSourceAndCopied) {
    const std::string style = paths::userFolder() + "/qcImageSources/Sepia.qtz";
    assettest::writeFile(style, "a composition the user copied");
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
    const Value stored = Value::dictionary({{"tone", 0.25}});
    ASSERT_TRUE(plist::writeFile(
        AssetMgrTXTIMG::defaultLibraryPath(),
        Value::dictionary(
            {{"rawAssets",
              Value::array({Value::dictionary({{"type", 2},
                                               {"name", "Sepia.qtz.copy"},
                                               {"isTXT", false},
                                               {"deletable", true},
                                               {"enabled", true},
                                               {"resourceName", style},
                                               {"assetSnapDict", stored}}),
                            Value::dictionary({{"type", 2}, {"name", "Halftone.qtz"}, {"isTXT", false}})})}}),
        plist::Format::XML));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    assets->typeButton()->selectItemAtIndex(2);
    assets->typeButton()->sendAction();
    ASSERT_EQ(assets->shownType(), 2);
    Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::mainInstance();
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
    inspector->saveButton->performClick();
    EXPECT_FALSE(inspector->firstAsset());
    EXPECT_EQ(sepia->assetSnapDict(), stored);
    AssetRefTXTIMG::inspectThisObject(sepia);
    inspector->saveAsButton->performClick();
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
    inspector->closeButton->performClick();
    EXPECT_FALSE(inspector->firstAsset());
    c->tearDown();
}
