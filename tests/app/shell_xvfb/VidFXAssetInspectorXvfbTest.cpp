// "Video FX & Chain Asset Inspector" on a real X server: a video effect's row under Windows >
// Workspace Inspector > Assets shows it in the inspector with its temporary chain in the chain
// inspector (under Windows > Inspector its one effect shows neither cross nor collapse toggle,
// and clicks there change nothing) and the checkerboard through it in the shared preview; the
// preview's source strip plays "Main Output" instead; Save As, pressed over OSC from its item
// menu's receiver, files a new chain and Close empties the inspector.

#include <gtest/gtest.h>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/assets/VidFXAssetInspectorPanel.h"
#include "app/effects/core/VidFXChain.h"
#include "app/foundation/chains/FXObjectView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/previews/FilePlayerPreviewSource.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

TEST(VidFXAssetInspectorXvfbTest, AVideoEffectRowShowsItsChainAndPreviewAndSaveAsFilesAChain) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    ASSERT_EQ(assets->shownType(), 3) << "the video effects first";
    const Ref<ui::TableView>& categories = assets->categoryTable();
    const Ref<ui::TableView>& table = assets->assetTable();
    ui::TableColumn* categoryColumn = categories->tableColumns().front().get();
    ui::TableColumn* nameColumn =
        table->tableColumns()[size_t(table->columnWithIdentifier(AssetManagerView::kNameColumn))].get();
    for (long r = 0; r < categories->numberOfRows(); ++r)
        if (categories->dataSourceValueForColumnRow(categoryColumn, r).toString() == "LUT")
            categories->selectRowIndex(r);
    long lut = kNotFound;
    for (long r = 0; r < table->numberOfRows(); ++r)
        if (table->dataSourceValueForColumnRow(nameColumn, r).toString() == "LUT") lut = r;
    ASSERT_NE(lut, kNotFound);
    table->selectRowIndex(lut);

    Ref<VidFXAssetInspectorPanel> panel = VidFXAssetInspectorPanel::install();
    ASSERT_TRUE(panel->firstAsset());
    EXPECT_EQ(panel->firstAsset()->name(), "LUT");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *panel, assets->window()->selfRef<ui::Window>()));
    EXPECT_EQ(panel->selectedItemName->stringValue(), "LUT");
    Ref<VidFXChain> chain = panel->firstAsset()->tmpVidFXChain();
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->itemArray()->lockCount(), 1u);
    EXPECT_EQ(VidFXChain::firstInspectedObject(), chain) << "the chain inspector shows the temporary chain";

    // The single effect can be neither removed nor collapsed: in the chain inspector under
    // Windows > Inspector its title bar shows neither the cross nor the toggle, and clicks there
    // change nothing.
    auto effectView = std::dynamic_pointer_cast<FXObjectView>(chain->firstObjectInChain()->objectView());
    ASSERT_TRUE(effectView);
    Ref<KXSprite> cross = effectView->deleteSprite(), toggle = effectView->expandToggleSprite();
    ASSERT_TRUE(cross && toggle);
    EXPECT_TRUE(cross->hidden());
    EXPECT_TRUE(toggle->hidden());
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    ui::Window& window = *inspectorWindow;
    window.makeKeyAndOrderFront();  // over the workspace window
    const uint32_t bar = effectView->getRelevantColorDict()->colorAt({"titleBar"})->withAlpha(1).rgba8() >> 8;
    const auto centre = [](const KXSprite& s) { return gfx::Point{s.rect().midX(), s.rect().midY()}; };
    const auto shown = [&](const KXSprite& s) { return shellxvfb::screenPixel(window, *effectView, centre(s)); };
    ASSERT_TRUE(app->runUntil(
        [&] {
            return effectView->window() == &window && shellxvfb::reaches(window, *effectView, centre(*cross)) &&
                   shellxvfb::nearRGB(shown(*cross), bar) && shellxvfb::nearRGB(shown(*toggle), bar);
        },
        20))
        << "the title bar shows " << std::hex << shown(*cross) << " at the cross and " << shown(*toggle)
        << " at the toggle";
    shellxvfb::clickSprite(window, *effectView, *cross);
    shellxvfb::clickSprite(window, *effectView, *toggle);
    EXPECT_EQ(chain->count(), 1);
    EXPECT_FALSE(effectView->collapsedFlag());
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const readback::RGBAFrame f = preview->lastDrawnFrame();
            if (f.width != VidFXAssetInspectorPanel::kPreviewWidth) return false;
            bool dark = false, light = false;
            for (size_t i = 0; i < f.pixels.size(); i += 4) {
                dark = dark || f.pixels[i] < 0x50;
                light = light || f.pixels[i] > 0xc0;
            }
            return dark && light;
        },
        20))
        << "the preview shows no checkerboard through the effect";

    // The preview's source pop-up strip plays another source: "Main Output", showing a test
    // pattern layer made from the Output menu.
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    Ref<ui::MenuItem> pattern =
        output && output->submenu() ? output->submenu()->itemWithTitle("New Test Pattern Layer") : nullptr;
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    auto source = std::dynamic_pointer_cast<FilePlayerPreviewSource>(panel->previewSource());
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->stripControl() && source->stripControl()->window() == assets->window());
    EXPECT_EQ(source->stripControl()->popUp(), source->player()->sourcesPopUpButton());
    EXPECT_FALSE(source->playing()) << "no built-in checkerboard source here: the stand-in shows";
    ASSERT_TRUE(app->runUntil([&] { return source->useSourceNamed("Main Output"); }, 20))
        << "the source pop-up lists no Main Output";
    ASSERT_TRUE(app->runUntil([&] { return source->playing(); }, 20));
    EXPECT_EQ(source->player()->currentFile()->fileName(), "Main Output");
    ASSERT_TRUE(app->runUntil(
        [&] {
            // The stand-in's 40-point cells: dark at (20, 20), light at (60, 20).
            const readback::RGBAFrame f = preview->lastDrawnFrame();
            if (f.width < 64 || f.height < 24) return false;
            const uint8_t a = f.pixels[(20 * size_t(f.width) + 20) * 4], b = f.pixels[(20 * size_t(f.width) + 60) * 4];
            return !(a < 0x50 && b > 0xc0);
        },
        20))
        << "the preview still shows the stand-in checkerboard";

    // Save As is an item button: a right press shows its item menu, and a receiver set there
    // presses it with a message from oscsend.
    EXPECT_EQ(panel->saveAsButton->uiItemDescription(), panel->uiItemDescription() + " -> 'Save As' Button");
    EXPECT_TRUE(panel->saveAsButton->preventClickInspect() && panel->closeButton->preventClickInspect());
    {
        itemtable::OSCFeed osc;
        ASSERT_TRUE(osc.open());
        const Ref<AssetRefVidFXChain> lutAsset = panel->firstAsset();
        itemtable::driveTable(*app, panel->objectView(),
                              {{"assetSaveAs", panel->saveAsButton->myObject(), "f 1",
                                [&] { return panel->firstAsset() && panel->firstAsset() != lutAsset; }, false}},
                              osc);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    ASSERT_TRUE(panel->firstAsset());
    EXPECT_EQ(panel->firstAsset()->name().value_or("").rfind("Chain ", 0), 0u);
    EXPECT_TRUE(panel->firstAsset()->deletable());
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *panel->closeButton));
    EXPECT_FALSE(panel->firstAsset());
    c->tearDown();
}
