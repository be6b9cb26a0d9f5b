// "Composition Mode Asset Inspector" on a real X server: Windows > Workspace Inspector > Assets
// > "Composition Modes" lists the modes; a GLSL row shows the mode in the inspector, read-only,
// with the preview compositing the upper picture over the lower one (by pixels; the opacity
// slider takes the upper one away); an image-filter row shows its parameter panel, Save keeps
// the panel's values, Save As makes an editable copy from the stored ones that the name field
// renames (a name in use is refused), Revert shows it again and Close empties the inspector. A
// row chosen empties another section's inspector (a screen's tab) first.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/effects/coreimage/CIFilterHolder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/previews/AssetRefCompModeInspector.h"
#include "app/render/compositing/Compositee.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using Inspector = AssetRefCompModeInspector;

// The pixels of the preview's picture area (the fitted 320 x 180 rows, margins left out)
// answering pred.
template <class Pred>
bool pictureHas(const readback::RGBAFrame& f, int x0, int x1, Pred pred) {
    if (f.width != Inspector::kPreviewWidth || f.height != Inspector::kPreviewHeight) return false;
    for (int y = 42; y < 198; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = f.pixels.data() + (size_t(y) * size_t(f.width) + size_t(x)) * 4;
            if (pred(p[0], p[1], p[2])) return true;
        }
    return false;
}
}  // namespace

TEST(CompModeAssetInspectorXvfbTest, ACompositionModeRowShowsItsPreviewPanelAndCopies) {
    // The folders as a new process finds them: the mode an earlier run wrote below is gone, and
    // the library that listed it too (its rescan would replace the assets under the test).
    std::error_code gone;
    std::filesystem::remove(paths::userFolder() + "/glslCompModes/Keep Top.fs", gone);
    AssetMgrCompModes::tearDownMainInstance();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    assets->typeButton()->selectItemAtIndex(0, true);
    ASSERT_EQ(assets->shownType(), 0);
    // The window shows the modes once their folders are read.
    ASSERT_TRUE(app->runUntil([] { return AssetMgrCompModes::mainInstance()->scanned(); }, 30));
    const Ref<ui::TableView>& categories = assets->categoryTable();
    const Ref<ui::TableView>& table = assets->assetTable();
    ui::TableColumn* categoryColumn = categories->tableColumns().front().get();
    ui::TableColumn* nameColumn =
        table->tableColumns()[size_t(table->columnWithIdentifier(AssetManagerView::kNameColumn))].get();
    auto selectCategory = [&](const std::string& title) {
        for (long r = 0; r < categories->numberOfRows(); ++r)
            if (categories->dataSourceValueForColumnRow(categoryColumn, r).toString() == title) {
                categories->selectRowIndex(r);
                return true;
            }
        return false;
    };
    auto rowNamed = [&](const std::string& name) {
        for (long r = 0; r < table->numberOfRows(); ++r)
            if (table->dataSourceValueForColumnRow(nameColumn, r).toString() == name) return r;
        return long(kNotFound);
    };
    Ref<Inspector> inspector = Inspector::install();
    ASSERT_TRUE(inspector);
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    const Ref<ui::Window> window = assets->window()->selfRef<ui::Window>();

    // A screen's tab in the inspector gives way to the mode chosen.
    Ref<LiveInput> display = ProjVideoInputs::mainInstance()->inputWithUniqueID(LiveInputKind::Display, "Display 0");
    ASSERT_TRUE(display && display->controller());
    display->controller()->inspect();
    Ref<InspectorObject> displayTabs = DisplayInputInspector::sharedInspector();
    ASSERT_EQ(displayTabs->countOfObjectsInInspector(), 1);

    // A GLSL mode: read-only, set on the upper layer, previewed.
    ASSERT_TRUE(selectCategory("All GLSL modes"));
    const long addition = rowNamed("Addition.fs");
    ASSERT_NE(addition, kNotFound);
    table->selectRowIndex(addition);
    EXPECT_EQ(displayTabs->countOfObjectsInInspector(), 0) << "the screen's tab stays beside the mode";
    ASSERT_TRUE(inspector->firstAsset());
    EXPECT_EQ(inspector->firstAsset()->name(), "Addition.fs");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, window));
    EXPECT_EQ(inspector->selectedItemName->stringValue(), "Addition.fs");
    EXPECT_FALSE(inspector->selectedItemName->isEditable()) << "a scanned mode keeps its name";
    EXPECT_EQ(inspector->descriptionField->stringValue(), Inspector::kNoDescription);
    EXPECT_EQ(inspector->topCompositee()->compMode(), kCompModeGLSL);
    EXPECT_EQ(inspector->topCompositee()->glslCompName(), "Addition.fs");
    EXPECT_FALSE(inspector->topCompositee()->glCompFlag());
    ASSERT_TRUE(inspector->topSourceStrip && inspector->topSourceStrip->window() == window.get());
    ASSERT_TRUE(inspector->bottomSourceStrip && inspector->bottomSourceStrip->window() == window.get());
    EXPECT_EQ(inspector->topSourceStrip->popUp(), inspector->topPlayer()->player()->sourcesPopUpButton());

    // Where the upper picture is dark blue, the lower checkerboard adds its light and dark cells.
    ASSERT_TRUE(app->runUntil(
        [&] {
            const readback::RGBAFrame f = preview->lastDrawnFrame();
            const bool lightCell = pictureHas(f, 0, 40, [](int r, int, int b) { return b > 0xf0 && r > 0xe0; });
            const bool darkCell = pictureHas(f, 0, 40, [](int r, int, int b) { return b > 0x98 && r < 0xa0; });
            const bool burst = pictureHas(f, 140, 180, [](int r, int, int b) { return r > 0xf0 && b < 0xe0; });
            return lightCell && darkCell && burst;
        },
        20))
        << "the preview shows no upper picture added to the lower one";
    // No upper layer: the checkerboard alone, grey.
    inspector->opacitySlider->setValue(0);
    inspector->opacitySlider->sendAction();
    EXPECT_EQ(inspector->topCompositee()->opacity(), 0);
    ASSERT_TRUE(app->runUntil(
        [&] {
            const readback::RGBAFrame f = preview->lastDrawnFrame();
            const bool grey = !pictureHas(
                f, 0, f.width, [](int r, int g, int b) { return std::abs(r - b) > 12 || std::abs(g - b) > 12; });
            return grey && pictureHas(f, 0, f.width, [](int r, int, int) { return r < 0x60; }) &&
                   pictureHas(f, 0, f.width, [](int r, int, int) { return r > 0xb0; });
        },
        20))
        << "at opacity 0 the lower picture does not show alone";
    inspector->opacitySlider->setValue(1);
    inspector->opacitySlider->sendAction();

    // A mode saved into the user's folder rescans the list: the inspector follows to the new
    // asset of the shown mode, so what it shows is what the library keeps.
    Ref<AssetMgrCompModes> library = assettest::scannedCompModes();
    assettest::writeFile(paths::userFolder() + "/glslCompModes/Keep Top.fs",
                         "vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { return top; }\n"
                         "vec4 CompositeBottom(vec4 bottom) { return bottom; }\n"
                         "vec4 CompositeTop(vec4 top) { return top; }\n");
    ASSERT_TRUE(app->runUntil([&] { return library->assetWithName("Keep Top.fs") != nullptr; }, 20))
        << "the new mode is not listed";
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<AssetRefCompMode> shown = inspector->firstAsset();
            return shown && library->rawAssets()->lockContainsIdenticalPtr(shown);
        },
        10))
        << "the inspector still shows an asset of the old list";
    EXPECT_EQ(inspector->firstAsset()->name(), "Addition.fs");

    // An image-filter mode: its panel (the one compositing filter here has no parameters, so
    // Save finds no values to keep and the mode stays shown).
    ASSERT_TRUE(selectCategory("All CI modes"));
    const long filter = rowNamed("Addition");
    ASSERT_NE(filter, kNotFound);
    table->selectRowIndex(filter);
    Ref<AssetRefCompMode> mode = inspector->firstAsset();
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->type(), AssetRefCompMode::kCoreImageType);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, window));
    EXPECT_EQ(inspector->topCompositee()->compMode(), kCompModeCoreImage);
    Ref<CIFilterHolder> holder = inspector->filterHolder();
    ASSERT_TRUE(holder && holder->uiBuilder());
    EXPECT_EQ(inspector->topCompositee()->ciCompHolder(), holder);
    EXPECT_TRUE(std::dynamic_pointer_cast<UIBuilderView>(inspector->scrollView->documentView()));
    mode->setAssetSnapDict(Value::dictionary({{"stored", 1}}));
    const Value panelValues = holder->uiBuilder()->createSnapshot();
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->saveButton));
    if (panelValues.isDictionary()) {
        EXPECT_FALSE(inspector->firstAsset());
        EXPECT_EQ(mode->assetSnapDict(), panelValues);
    } else {
        EXPECT_EQ(inspector->firstAsset(), mode);
        EXPECT_EQ(mode->assetSnapDict()["stored"].toInt(), 1);
    }

    // Save As: an editable copy of the stored values, listed, shown at once.
    mode->setAssetSnapDict(Value::dictionary({{"stored", 1}}));
    if (inspector->firstAsset() != mode) {
        table->deselectAll();
        table->selectRowIndex(rowNamed("Addition"));
    }
    ASSERT_EQ(inspector->firstAsset(), mode);
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->saveAsButton));
    Ref<AssetRefCompMode> copy = inspector->firstAsset();
    ASSERT_TRUE(copy && copy != mode);
    EXPECT_EQ(copy->name(), "Addition.copy");
    EXPECT_EQ(copy->type(), AssetRefCompMode::kCoreImageType);
    EXPECT_EQ(copy->resourceName(), mode->resourceName());
    EXPECT_EQ(copy->assetSnapDict()["stored"].toInt(), 1);
    EXPECT_TRUE(copy->deletable());
    EXPECT_FALSE(mode->inspected());
    EXPECT_NE(rowNamed("Addition.copy"), kNotFound) << "the table lists the copy";
    EXPECT_EQ(table->selectedRow(), rowNamed("Addition.copy"));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, window));
    EXPECT_TRUE(inspector->selectedItemName->isEditable());

    // The name field: a name in use is refused, a free one renames the copy in the table.
    inspector->selectedItemName->setStringValue("Addition.fs");
    inspector->selectedItemName->sendAction();
    EXPECT_EQ(copy->name(), "Addition.copy");
    EXPECT_EQ(inspector->selectedItemName->stringValue(), "Addition.copy");
    inspector->selectedItemName->setStringValue("Bright Add");
    inspector->selectedItemName->sendAction();
    EXPECT_EQ(copy->name(), "Bright Add");
    EXPECT_NE(rowNamed("Bright Add"), kNotFound);

    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->revertButton));
    EXPECT_EQ(inspector->firstAsset(), copy);
    EXPECT_EQ(copy->assetSnapDict()["stored"].toInt(), 1);
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->closeButton));
    EXPECT_FALSE(inspector->firstAsset());
    EXPECT_FALSE(copy->inspected());
    EXPECT_EQ(preview->inspectedItemCount(), 0);
    EXPECT_EQ(table->selectedRow(), kNotFound);
    c->tearDown();
}
