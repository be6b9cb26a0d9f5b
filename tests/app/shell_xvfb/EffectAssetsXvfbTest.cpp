// The effects tab's library row on a real X server: an ISF shader in the user folder's "ISF"
// folder and the built-in LUT effects are listed by category in the asset pop-up of a layer
// made with Output > New Test Pattern Layer; picking one from the pop-up's menu appends it to
// the layer's chain, and a shader saved into the folder while the application runs is listed; an
// effect's mix pop-up lists the composition modes and follows a mode saved while running.
// Windows > Workspace Inspector > Assets browses the library by category, searches it, inspects
// the chosen asset, shows an asset's description over its row, makes favourites and chains and
// takes an asset row dropped on a favourite;
// the chain inspector's "Add Asset" pop-up adds effects and saved chains to the inspected chain.
// A shader that only the core profile compiles runs on the GL4 back end.
// A LUT mixer's view in the effects tab lists the user folder's LUTs and follows files that
// another program adds to the folder (a broken one marked, with one log line).

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefNumFXChainInspector.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/assets/VidFXAssetInspectorPanel.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/isf/ISFSceneRefWrapper.h"
#include "app/effects/luts/KXCubeLUT.h"
#include "app/effects/luts/KXLUT.h"
#include "app/effects/views/KXLUTObjectView.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXChainInspector.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/foundation/chains/FXObjectView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

void writeShader(const std::string& name) {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/" + name + ".fs")
        << R"(/*{"CATEGORIES": ["Test Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "amount", "TYPE": "float", "DEFAULT": 1.0}, {"NAME": "flip", "TYPE": "bool"}]}*/
void main() { vec4 c = IMG_THIS_PIXEL(inputImage); gl_FragColor = vec4(mix(c.rgb, 1.0 - c.rgb, amount), c.a); })";
}

// Where pick() clicks a pop-up control, in the control.
gfx::Point clickPoint(const PopUpButtonUIObjectControl& control) {
    return {control.bounds().width() / 3, control.bounds().height() / 2};
}

// Whether a click at clickPoint() reaches the control once its window is exposed. An effect's
// view places its mix controls when it is first drawn, which under load can come a while after
// the view is in the window: until then the pop-up sits where it was made.
bool takesClicks(ui::Window& window, PopUpButtonUIObjectControl& control) {
    return ui::Application::sharedApplication()->runUntil(
        [&] {
            return control.window() == &window && window.isExposed() &&
                   shellxvfb::reaches(window, control, clickPoint(control)) && control.bgSprite() &&
                   !control.bgSprite()->rect().isEmpty();
        },
        20);
}

// Clicks the pop-up control and picks the entry under that top-level title; the top-level
// titles the menu showed.
std::vector<std::string> pick(ui::Window& window, PopUpButtonUIObjectControl& control, const std::string& top,
                              const std::string& entry) {
    std::vector<std::string> titles;
    if (!takesClicks(window, control)) {
        ADD_FAILURE() << "a click at the pop-up does not reach it";
        return titles;
    }
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) titles.push_back(item->title());
        Ref<ui::MenuItem> group = menu.itemWithTitle(top);
        return group && group->submenu() ? group->submenu()->itemWithTitle(entry) : nullptr;
    });
    shellxvfb::click(window, control, clickPoint(control));
    ui::Menu::setTestHandler(nullptr);
    return titles;
}

// A .cube file written by Python into the user folder's "LUTs": a 3-D table of edge 2 that
// inverts, or a broken one (too few rows).
void writeCubeWithPython(const std::string& name, bool broken = false) {
    const std::string folder = paths::userFolder() + "/LUTs";
    fs::create_directories(folder);
    const std::string script = folder + "/../write-cube.py";
    std::ofstream(script) << "import sys\n"
                             "with open(sys.argv[1], 'w') as f:\n"
                             "    f.write('LUT_3D_SIZE 2\\n')\n"
                             "    rows = 1 if sys.argv[2] == '1' else 8\n"
                             "    for i in range(rows):\n"
                             "        r, g, b = i & 1, (i >> 1) & 1, (i >> 2) & 1\n"
                             "        f.write('%d %d %d\\n' % (1 - r, 1 - g, 1 - b))\n";
    const std::string command = "python3 '" + script + "' '" + folder + "/" + name + ".cube' " + (broken ? "1" : "0");
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3 failed";
}

// Asks the table's widget for a tool tip at the middle of a row, as Qt does when the pointer
// rests there: the tip shown, nullopt when none is.
std::optional<std::string> hover(ui::TableView& table, long row) {
    QWidget* widget = ui::detail::widgetOf(&table);
    const gfx::Rect r = table.rectOfRow(row);
    if (!widget || r.isEmpty()) return std::nullopt;
    const QPoint at(int(r.midX() - table.bounds().x()), int(r.midY() - table.bounds().y()));
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    if (!help.isAccepted()) return std::nullopt;
    return QToolTip::text().toStdString();
}

// Drops, at the end of a case, the libraries it changed (favourites, chains, copies) with the
// files they read: the next case's launch scans them afresh instead of finding this one's.
struct FreshLibrariesAfter {
    ~FreshLibrariesAfter() {
        AssetMgrVidFX::tearDownMainInstance();
        AssetMgrNumFX::tearDownMainInstance();
        AssetMgrCompModes::tearDownMainInstance();
        std::error_code ec;
        for (const std::string& path : {AssetMgrVidFX::defaultLibraryPath(), AssetMgrNumFX::defaultLibraryPath(),
                                        AssetMgrCompModes::defaultLibraryPath()})
            fs::remove(path, ec);
    }
};

bool has(const std::vector<std::string>& titles, const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

using assettest::listed;
}  // namespace

TEST(EffectAssetsXvfbTest, TheEffectsTabAddsLibraryEffectsByCategory) {
    writeShader("Invert Shader");
    std::ofstream(paths::userFolder() + "/ISF/Core Shader.fs")
        << R"(/*{"CATEGORIES": ["Test Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]}*/
#version 410
void main() { vec4 c = IMG_THIS_PIXEL(inputImage); gl_FragColor = vec4(fma(c.rgb, vec3(0.5), vec3(0.25)), c.a); })";
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<Layer>& layer = tab.layer;
    const Ref<DragTabWindow>& window = tab.window;
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets && assets->window() == window.get());

    const Ref<VidFXChain>& chain = layer->fxController()->chain();
    const std::vector<std::string> titles = pick(*window, *assets, "Test Shaders", "Invert Shader");
    for (const char* category : {"Test Shaders", "LUT", "Color Effect"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), category), titles.end()) << category;
    ASSERT_EQ(chain->count(), 1);
    auto shader = std::dynamic_pointer_cast<VidFXObject>(chain->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->resourcePath(), paths::userFolder() + "/ISF/Invert Shader.fs");

    // The effect's view shows its parameters under the mix row, and is as tall as they need.
    Ref<VidFXObjectView> shaderView;
    ASSERT_TRUE(app->runUntil(
        [&] {
            shaderView = std::dynamic_pointer_cast<VidFXObjectView>(shader->objectView());
            return shaderView && shaderView->parameterView();
        },
        20));
    Ref<UIBuilderView> parameters = shaderView->parameterView();
    EXPECT_EQ(parameters->keys(), (std::vector<std::string>{"amount", "flip"}));
    EXPECT_GE(shaderView->frame().height(), parameters->frame().height() + shaderView->barHeight());
    Ref<SliderUIObjectControl> amount = parameters->sliderForKey("amount");
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->window(), window.get());
    shellxvfb::click(*window, *amount, {2, amount->bounds().height() / 2});
    EXPECT_LT(shader->parameterPanel()->valueForKey("amount").number(), 0.5) << "a click at the left end";

    // The mix pop-up lists the composition-mode library, refilled when a mode is saved into the
    // user's folder; a mode picked from its submenu is the effect's.
    assettest::writeFile(paths::userFolder() + "/glslCompModes/Keep Top.fs",
                         "vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { return top; }\n"
                         "vec4 CompositeBottom(vec4 bottom) { return bottom; }\n"
                         "vec4 CompositeTop(vec4 top) { return top; }\n");
    const Ref<PopUpButtonUIObjectControl>& mix = shaderView->compModeButton();
    ASSERT_TRUE(mix && mix->window() == window.get());
    ASSERT_TRUE(app->runUntil([&] { return listed(mix->popUp()->buttonMenuRep(), "GLSL", "Keep Top.fs"); }, 20))
        << "the saved mode is not listed";
    const std::vector<std::string> modes = pick(*window, *mix, "GLSL", "Keep Top.fs");
    for (const char* title : {kCompModeGLAdd, kCompModeGLOver, "CoreImage", "GLSL"})
        EXPECT_TRUE(has(modes, title)) << title;
    EXPECT_EQ(shader->compModeTitle(), "Keep Top.fs");
    EXPECT_EQ(mix->popUp()->titleOfSelectedItem(), "Keep Top.fs");

    pick(*window, *assets, "LUT", "LUT Mixer");
    EXPECT_EQ(chain->count(), 2) << "a built-in effect appends too";

    // A shader written for GLSL 4.10 runs on the core-profile back end that the canvas made.
    EXPECT_FALSE(ISFSceneRefWrapper::gl4BackendFailed());
    pick(*window, *assets, "Test Shaders", "Core Shader");
    ASSERT_EQ(chain->count(), 3);
    auto core = std::dynamic_pointer_cast<ISFFXObject>(chain->itemArray()->lockObjectAtIndex(2));
    ASSERT_TRUE(core && core->holder());
    EXPECT_TRUE(core->holder()->usesGL4()) << core->holder()->lastError();
    EXPECT_TRUE(core->holder()->programReady());

    // A shader saved while the application runs is listed once the folder watch has seen it.
    writeShader("Later Shader");
    EXPECT_TRUE(app->runUntil(
        [&] {
            return listed(layer->fxController()->assetPopUpButton()->buttonMenuRep(), "Test Shaders", "Later Shader");
        },
        20));
    c->tearDown();
}

TEST(EffectAssetsXvfbTest, TheAssetsTabBrowsesSearchesAndKeepsFavourites) {
    const FreshLibrariesAfter fresh;
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    EXPECT_EQ(assets->typeButton()->allItemNames(), AssetManagerView::typeTitles());
    EXPECT_EQ(assets->typeButton()->indexOfSelectedItem(), 3) << "the video effects first";

    // The "LUT" category lists the three LUT effects.
    const Ref<ui::TableView>& categories = assets->categoryTable();
    const Ref<ui::TableView>& table = assets->assetTable();
    ui::TableColumn* categoryColumn = categories->tableColumns().front().get();
    long lutRow = kNotFound;
    for (long r = 0; r < categories->numberOfRows(); ++r)
        if (categories->dataSourceValueForColumnRow(categoryColumn, r).toString() == "LUT") lutRow = r;
    ASSERT_NE(lutRow, kNotFound);
    categories->selectRowIndex(lutRow);
    ui::TableColumn* nameColumn =
        table->tableColumns()[size_t(table->columnWithIdentifier(AssetManagerView::kNameColumn))].get();
    auto names = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < table->numberOfRows(); ++r)
            out.push_back(table->dataSourceValueForColumnRow(nameColumn, r).toString());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"LUT", "LUT Mask Mixer", "LUT Mixer"}));

    // A search by name, then a click on a row inspects its asset.
    assets->searchField()->setStringValue("mask");
    assets->searchField()->sendAction();
    EXPECT_EQ(names(), (std::vector<std::string>{"LUT Mask Mixer"}));
    table->selectRowIndex(0);
    ASSERT_TRUE(AssetRefVidFXChain::firstInspectedObject());
    EXPECT_EQ(AssetRefVidFXChain::firstInspectedObject()->name(), "LUT Mask Mixer");

    // With no favourite, New Chain makes "Favorite 1" for it, a row between the two dividers.
    const long rows = categories->numberOfRows();
    assets->button("New Chain")->performClick();
    EXPECT_EQ(categories->numberOfRows(), rows + 1);
    EXPECT_EQ(categories->dataSourceValueForColumnRow(categoryColumn, 5).toString(), "Favorite 1");

    // An asset row dragged onto the favourite's row joins it.
    for (long r = 0; r < categories->numberOfRows(); ++r)
        if (categories->dataSourceValueForColumnRow(categoryColumn, r).toString() == "LUT") lutRow = r;
    categories->selectRowIndex(lutRow);
    ASSERT_EQ(names(), (std::vector<std::string>{"LUT Mask Mixer"}));
    auto assetRows = std::dynamic_pointer_cast<KXNSTableView>(table);
    auto categoryRows = std::dynamic_pointer_cast<KXNSTableView>(categories);
    ASSERT_TRUE(assetRows && categoryRows);
    Ref<ui::Pasteboard> dragged = rowdrag::dragRow(*assetRows, 0);
    ASSERT_TRUE(dragged) << "no drag started";
    EXPECT_FALSE(rowdrag::dropAt(*categoryRows, dragged, rowdrag::inRow(*categoryRows, 3))) << "a fixed row";
    EXPECT_TRUE(rowdrag::dropAt(*categoryRows, dragged, rowdrag::inRow(*categoryRows, 5)));
    assets->searchField()->setStringValue("");
    assets->searchField()->sendAction();
    categories->selectRowIndex(5);
    const std::vector<std::string> favourite = names();
    EXPECT_NE(std::find(favourite.begin(), favourite.end(), "LUT Mask Mixer"), favourite.end());
    EXPECT_EQ(favourite.size(), 2u) << "the new chain and the dropped effect";

    // The composition modes' panel: its own fixed rows, no chains, one row at a time; a copy of
    // a GLSL mode keeps its type and is listed with the GLSL modes.
    assets->typeButton()->selectItemAtIndex(0, true);
    ASSERT_EQ(assets->shownType(), 0);
    std::vector<std::string> fixed;
    for (long r = 0; r < 5; ++r) fixed.push_back(categories->dataSourceValueForColumnRow(categoryColumn, r).toString());
    EXPECT_EQ(fixed, (std::vector<std::string>{"Everything", "All CI modes", "All QC modes", "All GLSL modes",
                                               "All Enabled"}));
    EXPECT_TRUE(assets->button("New Chain")->isHidden());
    EXPECT_FALSE(table->allowsMultipleSelection());
    // The modes' first scan may still run when no test before this one waited for it.
    assettest::scannedCompModes();
    categories->selectRowIndex(3);
    const std::vector<std::string> glsl = names();
    ASSERT_FALSE(glsl.empty());
    table->selectRowIndex(0);
    assets->button("Duplicate")->performClick();
    const std::vector<std::string> withCopy = names();
    EXPECT_EQ(withCopy.size(), glsl.size() + 1);
    EXPECT_NE(std::find(withCopy.begin(), withCopy.end(), glsl.front() + ".copy"), withCopy.end());
    EXPECT_TRUE(assettest::scannedCompModes()->assetWithType(11, glsl.front() + ".copy"));

    // The number effects' panel: the built-ins under "All FX", a new chain in a new favourite,
    // and the chain inspector's asset pop-up lists both.
    assets->typeButton()->selectItemAtIndex(1, true);
    ASSERT_EQ(assets->shownType(), 1);
    EXPECT_EQ(categories->dataSourceValueForColumnRow(categoryColumn, 1).toString(), "All FX");
    categories->selectRowIndex(1);
    EXPECT_EQ(names().size(), 15u);
    EXPECT_FALSE(assets->button("New Chain")->isHidden());
    assets->button("New Chain")->performClick();
    EXPECT_EQ(names(), (std::vector<std::string>{"Chain 1"}));
    Ref<NumFXChainInspector> numInspector = NumFXChainInspector::install();
    ASSERT_TRUE(std::dynamic_pointer_cast<KXPopUpButton>(numInspector->assetFXPopUpButton));
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::vector<std::string> items =
                std::dynamic_pointer_cast<KXPopUpButton>(numInspector->assetFXPopUpButton)->allItemNames();
            return std::find(items.begin(), items.end(), "Chain 1") != items.end();
        },
        10));
    const std::vector<std::string> items =
        std::dynamic_pointer_cast<KXPopUpButton>(numInspector->assetFXPopUpButton)->allItemNames();
    EXPECT_NE(std::find(items.begin(), items.end(), "Average With"), items.end());

    // A built-in's row shows it in "Number FX & Chain Asset Inspector" with its one effect, read
    // only, its effect without cross and collapse toggle; Save As makes a new chain of it and
    // inspects that.
    Ref<AssetRefNumFXChainInspector> numAssets = AssetRefNumFXChainInspector::install();
    EXPECT_EQ(numAssets->firstAsset()->name(), "Chain 1") << "a new chain is inspected";
    categories->selectRowIndex(1);
    const std::vector<std::string> builtIns = names();
    const long multiply = std::find(builtIns.begin(), builtIns.end(), "Multiply") - builtIns.begin();
    // The pointer resting on the row shows the effect's description; on a category, nothing.
    Ref<AssetRefNumFXChain> multiplyAsset = AssetMgrNumFX::mainInstance()->assetWithName("Multiply");
    ASSERT_TRUE(multiplyAsset && !multiplyAsset->fxDescription().value_or("").empty());
    EXPECT_EQ(hover(*table, multiply), multiplyAsset->fxDescription());
    EXPECT_EQ(hover(*categories, 1), std::nullopt);
    QToolTip::hideText();
    table->selectRowIndex(multiply);
    ASSERT_TRUE(numAssets->firstAsset());
    EXPECT_EQ(numAssets->firstAsset()->name(), "Multiply");
    ASSERT_TRUE(app->runUntil([&] { return numAssets->selectedItemName->stringValue() == "Multiply"; }, 10));
    EXPECT_FALSE(numAssets->selectedItemName->isEditable());
    ASSERT_TRUE(numAssets->firstAsset()->tmpNumFXChain());
    EXPECT_EQ(numAssets->firstAsset()->tmpNumFXChain()->itemArray()->lockCount(), 1u);
    // The effect's view hides its cross and collapse toggle; in the saved chain it has both.
    const auto removable = [&] {
        Ref<NumFXChain> chain = numAssets->firstAsset()->tmpNumFXChain();
        Ref<ObjectChainObject> first = chain ? chain->firstObjectInChain() : nullptr;
        auto view = first ? std::dynamic_pointer_cast<FXObjectView>(first->objectView()) : nullptr;
        Ref<KXSprite> cross = view ? view->deleteSprite() : nullptr,
                      toggle = view ? view->expandToggleSprite() : nullptr;
        EXPECT_TRUE(cross && toggle);
        return std::pair{cross && !cross->hidden(), toggle && !toggle->hidden()};
    };
    EXPECT_EQ(removable(), std::pair(false, false));
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *numAssets->saveAsButton));
    ASSERT_TRUE(numAssets->firstAsset());
    EXPECT_EQ(numAssets->firstAsset()->name(), "Chain 2");
    EXPECT_EQ(numAssets->firstAsset()->tmpNumFXChain()->itemArray()->lockCount(), 1u) << "the copied effect";
    EXPECT_EQ(removable(), std::pair(true, true));
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *numAssets->closeButton));
    EXPECT_FALSE(numAssets->firstAsset());

    assets->typeButton()->selectItemAtIndex(3, true);
    EXPECT_FALSE(assets->button("New Chain")->isHidden());
    EXPECT_TRUE(table->allowsMultipleSelection());
    c->tearDown();
}

TEST(EffectAssetsXvfbTest, ALUTMixersPopUpsListTheLUTFolderAndFollowItsChanges) {
    // The files an earlier case added below go first, from the folder and from the list read
    // from it: they come while the application runs.
    for (const char* added : {"Later Look", "Broken Look"})
        fs::remove(paths::userFolder() + "/LUTs/" + added + ".cube");
    if (KXCubeLUT::listLoadedFromDisk()) KXCubeLUT::loadLUTsFromDisk();
    writeCubeWithPython("Invert Look");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    pick(*tab.window, *assets, "LUT", "LUT Mixer");
    const Ref<VidFXChain>& chain = tab.layer->fxController()->chain();
    ASSERT_EQ(chain->count(), 1);
    auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(chain->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(mixer);

    // The effect's view in the tab shows both LUT pop-ups with the folder's file.
    Ref<KXLUTObjectView> view;
    ASSERT_TRUE(app->runUntil(
        [&] {
            view = std::dynamic_pointer_cast<KXLUTObjectView>(mixer->objectView());
            return view && view->window() == tab.window.get() && view->lutPopUp(1) &&
                   has(view->lutPopUp(1)->allItemNames(), "Invert Look");
        },
        20));
    EXPECT_EQ(view->lutPopUp(0)->allItemNames().front(), "Identity");
    ASSERT_TRUE(view->mixSlider());
    const std::vector<std::string> titles = view->lutPopUp(1)->allItemNames();
    view->lutPopUp(1)->noteActivated(int(std::find(titles.begin(), titles.end(), "Invert Look") - titles.begin()));
    ASSERT_TRUE(mixer->lut(1));
    EXPECT_EQ(mixer->lut(1)->path(), paths::userFolder() + "/LUTs/Invert Look.cube");

    // Python adds a file and a broken one while the application runs: the pop-ups list both
    // (the broken one marked) and keep the choice; the broken file gives one log line.
    logging::Capture log;
    writeCubeWithPython("Later Look");
    writeCubeWithPython("Broken Look", true);
    const std::string broken = std::string("Broken Look") + kLUTFailedMark;
    EXPECT_TRUE(app->runUntil(
        [&] {
            const std::vector<std::string> now = view->lutPopUp(0)->allItemNames();
            return has(now, "Later Look") && has(now, broken) && has(view->lutPopUp(1)->allItemNames(), broken);
        },
        20));
    EXPECT_EQ(view->lutPopUp(1)->titleOfSelectedItem(), "Invert Look");
    EXPECT_EQ(view->lutPopUp(0)->titleOfSelectedItem(), "Identity");
    ASSERT_TRUE(mixer->lut(1));
    EXPECT_TRUE(mixer->lut(1)->usable());
    EXPECT_GE(log.count("Broken Look.cube"), 1u) << "one line at each reload that reads it";
    c->tearDown();
}

TEST(EffectAssetsXvfbTest, TheChainInspectorsAddAssetPopUpAddsEffectsAndChains) {
    const FreshLibrariesAfter fresh;
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    ASSERT_TRUE(app->runUntil([&] { return assets->window() && assets->window()->isExposed(); }, 10));
    auto chains = std::dynamic_pointer_cast<VidFXChainInspector>(VidFXChain::classInspector());
    ASSERT_TRUE(chains && chains->assetFXPopUpButton());
    Ref<VidFXAssetInspectorPanel> panel = VidFXAssetInspectorPanel::install();

    // New Chain makes and inspects an empty saved chain; its chain shows in the chain inspector.
    assets->button("New Chain")->performClick();
    ASSERT_TRUE(panel->firstAsset());
    const std::string first = panel->firstAsset()->name().value_or("");
    Ref<VidFXChain> edited = panel->firstAsset()->tmpVidFXChain();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->count(), 0);
    // Windows > Inspector shows the chain inspector with its pop-up.
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const Ref<KXPopUpButton>& add = chains->assetFXPopUpButton();
    ASSERT_TRUE(add);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *chains, inspectorWindow)) << "the chain inspector is not in the window";
    ui::Window& window = *inspectorWindow;
    ASSERT_TRUE(takesClicks(window, *add)) << "the Add Asset pop-up does not take clicks in the Inspector window";

    // Effects from the pop-up's menu go to the end of the chain; the pop-up shows no choice after.
    const std::vector<std::string> tops = pick(window, *add, "LUT", "LUT Mixer");
    EXPECT_TRUE(has(tops, "LUT")) << tops.size() << " " << (add->popUp() && add->popUp()->buttonMenuRep());
    pick(window, *add, "LUT", "LUT");
    ASSERT_EQ(edited->count(), 2);
    EXPECT_EQ(edited->firstObjectInChain()->className(), "KXLUTMixer");
    EXPECT_EQ(edited->lastObjectInChain()->className(), "KXLUT");
    EXPECT_FALSE(add->selectedItem());
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *panel->saveButton));

    // A second chain takes the first, saved one from the favourite's entry: both its effects.
    assets->button("New Chain")->performClick();
    ASSERT_TRUE(panel->firstAsset());
    ASSERT_NE(panel->firstAsset()->name().value_or(""), first);
    Ref<VidFXChain> second = panel->firstAsset()->tmpVidFXChain();
    ASSERT_TRUE(second);
    ASSERT_TRUE(app->runUntil([&] { return listed(add->popUp()->buttonMenuRep(), "Favorite 1", first); }, 10));
    pick(window, *add, "Favorite 1", first);
    ASSERT_EQ(second->count(), 2);
    EXPECT_EQ(second->firstObjectInChain()->className(), "KXLUTMixer");
    EXPECT_EQ(second->lastObjectInChain()->className(), "KXLUT");
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *panel->closeButton));

    // "All Chains" listed, All FX Off switches off every effect stored in them (the inspected
    // chain's included; the second chain, closed unsaved, holds none), and All FX On back on;
    // the inspected chain stays inspected.
    assets->categoryTable()->selectRowIndex(2);
    assets->assetTable()->selectRowIndex(0);
    const Ref<AssetRefVidFXChain> shown = AssetRefVidFXChain::firstInspectedObject();
    ASSERT_TRUE(shown);
    auto switches = [&](const std::string& name) {
        std::vector<bool> on;
        Ref<AssetRefVidFXChain> a =
            AssetMgrVidFX::mainInstance()->assetWithType(AssetRefVidFXChain::kSavedChainType, name);
        const Value chain = a ? a->assetSnapDict() : Value();
        for (const Value& item : chain["itemArray"].asArray()) on.push_back(item["enableButton"]["val"].toBool());
        return on;
    };
    for (const auto& [title, on] : {std::pair{"All FX Off", false}, std::pair{"All FX On", true}}) {
        ASSERT_FALSE(assets->button(title)->isHidden()) << title;
        assets->button(title)->performClick();
        EXPECT_EQ(switches(first), std::vector<bool>(2, on)) << title;
        EXPECT_EQ(AssetRefVidFXChain::firstInspectedObject(), shown);
    }
    assets->typeButton()->selectItemAtIndex(0, true);
    EXPECT_TRUE(assets->button("All FX Off")->isHidden()) << "composition modes hold no chains";
    c->tearDown();
}
