// The video inputs on a real X server, with a synthetic camera plugged in before the start:
// Windows > Workspace Inspector > Vid In lists it under "AVFoundation-compatible digitizers";
// a click in its running column starts it (its tap carries frames, its status says so) and
// selecting its row shows it in the shared preview, "Record" and "Still" file a movie and a
// still into the first media page; another click stops it; the input-type
// pop-up shows each kind's list. A layer made from the Output
// menu plays the camera chosen from its sources menu's "Live Inputs", which starts it, and
// "Main Output" shows the camera's colour.

#include <gtest/gtest.h>

#include "../render/RenderTestSupport.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/live/KXWindowInputs.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/project/ProjLayers.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/video_io/CaptureInput.h"
#include "app/video_io/CaptureInputController.h"
#include "app/video_io/DisplayInput.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "app/video_io/WindowInput.h"
#include "app/video_io/WindowInputController.h"
#include "app/video_io/WindowVidInputsCtrlr.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/avfexport/ProbeSupport.h"
#include "tests/platform/capture/XRandRSupport.h"
#include "tests/support/TestEnvironment.h"

// Last: the X headers define macros (Bool, None, Status) that clash with ours.
#include <X11/Xlib.h>

using namespace rendertest;

namespace {
// Chooses a kind on the tab's input-type pop-up as a click does; its action runs on the main
// queue, so this waits for the list it shows.
void chooseKind(ProjVideoInputs& inputs, LiveInputKind kind) {
    inputs.inputTypeButton()->noteActivated(int(kind));
    EXPECT_TRUE(ui::Application::sharedApplication()->runUntil(
        [&] { return inputs.currentCtrlr() && inputs.currentCtrlr()->kind() == kind; }, 10))
        << "the pop-up did not show list " << int(kind);
}
constexpr const char* kCameraID = "synthetic:test-camera";

void clickCell(ui::TableView& table, const char* columnID, long row) {
    table.scrollRowToVisible(row);
    const gfx::Rect cell = table.frameOfCellAtColumn(table.columnWithIdentifier(columnID), row);
    ui::Window* window = table.window();
    ASSERT_TRUE(window);
    shellxvfb::click(*window, table, {cell.midX(), cell.midY()});
}

Value cell(VidInputsListCtrlr& list, const char* columnID, long row) {
    ui::TableView& table = *list.tableView();
    return table.dataSourceValueForColumnRow(table.tableColumnWithIdentifier(columnID).get(), row);
}

// Whether the input's tap holds a frame of that size whose centre is near the colour (`seen`).
bool tapShows(const LiveInput& input, int width, int height, RGBA colour, RGBA& seen) {
    Ref<KXTapSend> tap = input.sTap();
    std::optional<readback::RGBAFrame> f = tap ? readback::uprightRGBA(tap->allocAndSafelyGetBuffer()) : std::nullopt;
    if (!f || f->width != width || f->height != height) return false;
    const uint8_t* p = f->pixels.data() + (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    seen = RGBA{p[0], p[1], p[2], p[3]};
    return near(seen, colour, 4);
}

// The sources-menu entry of a library path anywhere in the menu tree.
Ref<KXMenuItemRep> findEntry(const Ref<KXMenuRep>& menu, const std::string& path) {
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        Ref<KXMenuItemRep> item = menu->itemAtIndex(i);
        auto p = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
        if (p && p->path() == path) return item;
        if (Ref<KXMenuItemRep> found = item ? findEntry(item->submenu(), path) : nullptr) return found;
    }
    return nullptr;
}
// A layer made from the Layers tab: its file player (nullptr, and the test told, when a step fails).
Ref<FilePlayer> playerOfANewLayer(AppController& c) {
    if (!shellxvfb::openWorkspaceTab(c, "Layers")) return nullptr;
    WorkspaceInspector::mainInstance()->projLayers()->createLayer(nullptr);
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    auto player = layer ? std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer()) : nullptr;
    if (!player) ADD_FAILURE() << "the new layer has no file player";
    return player;
}

// The frames of the chain's panes, top first: "(x,y wxh)" each.
std::string paneFrames(const ObjectChain& chain) {
    std::string frames;
    for (const Ref<ObjectChainObject>& element : chain.itemArray()->lockCreateArrayCopy())
        if (Ref<ui::View> view = element->objectView()) {
            const gfx::Rect f = view->frame();
            frames += "(" + std::to_string(int(f.x())) + "," + std::to_string(int(f.y())) + " " +
                      std::to_string(int(f.width())) + "x" + std::to_string(int(f.height())) + ") ";
        }
    return frames;
}

// The Vid In tab's camera list, shown in the workspace window (nullptr, and the test told, when
// it does not show).
Ref<VidInputsListCtrlr> cameraListShown(AppController& c) {
    if (!shellxvfb::openWorkspaceTab(c, "Vid In")) return nullptr;
    chooseKind(*ProjVideoInputs::mainInstance(), LiveInputKind::Capture);
    Ref<VidInputsListCtrlr> list = ProjVideoInputs::mainInstance()->currentCtrlr();
    const Ref<ui::TableView> table = list ? list->tableView() : nullptr;
    if (!table || !ui::Application::sharedApplication()->runUntil(
                      [&] { return table->window() && table->window()->isExposed(); }, 10)) {
        ADD_FAILURE() << "the camera list does not show";
        return nullptr;
    }
    return list;
}

std::string dumpPaths(const Ref<KXMenuRep>& menu, int depth = 0) {
    std::string out;
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        Ref<KXMenuItemRep> item = menu->itemAtIndex(i);
        auto p = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
        out +=
            "\n" + std::string(depth * 2, ' ') + (item ? item->title().value_or("") : "") + " " + (p ? p->path() : "");
        if (item) out += dumpPaths(item->submenu(), depth + 1);
    }
    return out;
}
}  // namespace

TEST(VideoInputsXvfbTest, TheVidInTabStartsACameraAndALayerPlaysIt) {
    capturedevices::Device camera;
    camera.uniqueID = kCameraID;
    camera.name = "Test Camera";
    camera.colour = 0x20c040ffu;  // RGBA
    capturedevices::addSyntheticDevice(camera);
    const std::string folder = testenv::makeTempFolder("vidin");
    UserDefaults::standard().setObject("FileOutputDestinationDefault", Value(folder));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    Ref<ui::View> tab = shellxvfb::openWorkspaceTab(*c, "Vid In");
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(tab && inputs);
    EXPECT_EQ(tab, inputs->view());
    EXPECT_EQ(inputs->inputTypeButton()->allItemNames(), ProjVideoInputs::inputTypeTitles());
    EXPECT_EQ(inputs->inputTypeButton()->titleOfSelectedItem(), "AVFoundation-compatible digitizers");
    Ref<VidInputsListCtrlr> list = inputs->currentCtrlr();
    ASSERT_TRUE(list);
    const Ref<ui::TableView>& table = list->tableView();
    ASSERT_TRUE(app->runUntil([&] { return table->window() && table->window()->isExposed(); }, 10));
    app->processEvents(0.2);

    // The camera's row, stopped.
    long row = -1;
    for (long r = 0; r < table->numberOfRows(); ++r)
        if (cell(*list, VidInputsListCtrlr::kNameColumn, r).toString() == "Test Camera") row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kStatusColumn, row).toString(), "Ready...");
    Ref<LiveInput> input = inputs->captureInputWithUniqueID(kCameraID);
    ASSERT_TRUE(input);
    // A camera plugged in later is listed when the tab is chosen again.
    capturedevices::Device late;
    late.uniqueID = "synthetic:late";
    late.name = "Late Camera";
    capturedevices::addSyntheticDevice(late);
    const long rows = table->numberOfRows();
    WorkspaceInspector::mainInstance()->tabViewUsed(nullptr);
    EXPECT_EQ(table->numberOfRows(), rows + 1);
    ASSERT_TRUE(inputs->captureInputWithUniqueID("synthetic:late"));
    capturedevices::removeSyntheticDevice("synthetic:late");
    WorkspaceInspector::mainInstance()->tabViewUsed(nullptr);
    EXPECT_EQ(table->numberOfRows(), rows);
    EXPECT_EQ(inputs->captureInputWithUniqueID("synthetic:late"), nullptr);
    for (long r = 0; r < table->numberOfRows(); ++r)
        if (cell(*list, VidInputsListCtrlr::kNameColumn, r).toString() == "Test Camera") row = r;

    // A click in the running column starts it; its tap carries frames.
    clickCell(*table, VidInputsListCtrlr::kEnableColumn, row);
    ASSERT_TRUE(input->isRunning());
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kStatusColumn, row).toString(), "Running!");
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Test Camera");
    ASSERT_TRUE(tap);
    ASSERT_TRUE(app->runUntil([&] { return tap->allocAndSafelyGetBuffer() != nullptr; }, 20));
    // Selecting its row shows it in the shared preview over the checkerboard.
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    clickCell(*table, VidInputsListCtrlr::kNameColumn, row);
    EXPECT_EQ(list->selectedInput(), input);
    ASSERT_TRUE(app->runUntil(
        [&] {
            const readback::RGBAFrame f = preview->lastDrawnFrame();
            if (f.width != 640 || f.height != 480) return false;
            const uint8_t* p = f.pixels.data() + (size_t(240) * 640 + 320) * 4;
            return near(RGBA{p[0], p[1], p[2], p[3]}, RGBA{0x20, 0xc0, 0x40, 0xff}, 6);
        },
        20))
        << "the preview shows no camera frame";
    EXPECT_TRUE(preview->chain());
    EXPECT_EQ(preview->inspectedItemCount(), 1);

    // "Record" and "Stop Recording", then "Still": a movie ffprobe reads to its end and a still,
    // both on the first media page.
    auto* capture = dynamic_cast<CaptureInput*>(input.get());
    ASSERT_TRUE(capture && list->recordButton() && list->stillButton());
    list->recordButton()->performClick();
    ASSERT_TRUE(capture->isRecording());
    EXPECT_EQ(list->recordButton()->title(), "Stop Recording");
    const uint64_t from = capture->publishedFrames();
    ASSERT_TRUE(app->runUntil([&] { return capture->publishedFrames() >= from + 10; }, 20));
    list->recordButton()->performClick();
    EXPECT_FALSE(capture->isRecording());
    EXPECT_EQ(list->recordButton()->title(), "Record");
    list->stillButton()->performClick();
    Ref<KXMediaPage> page = KXPageController::defaultController()->firstPage();
    ASSERT_TRUE(page);
    std::vector<std::string> filed;
    ASSERT_TRUE(app->runUntil(
        [&] {
            filed.clear();
            for (const Ref<KXFile>& f : page->contents())
                if (f->mediaFilePath().rfind(folder, 0) == 0) filed.push_back(f->mediaFilePath());
            return filed.size() == 2;
        },
        20))
        << filed.size() << " files on the first page";
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed[0].substr(filed[0].size() - 4), ".mov");
    EXPECT_EQ(filed[1].substr(filed[1].size() - 4), ".png");
    const std::string info = probesupport::probe(filed[0], "v:0", "nb_read_frames");
    ASSERT_EQ(info.rfind("nb_read_frames=", 0), 0u) << info;
    EXPECT_GE(std::stoi(info.substr(15)), 5) << info;
    clickCell(*table, VidInputsListCtrlr::kEnableColumn, row);
    EXPECT_FALSE(input->isRunning());
    // Stopped, the preview goes black.
    ASSERT_TRUE(app->runUntil([&] { return preview->lastDrawnFrame().width == 16; }, 20));
    EXPECT_EQ(KXTapSend::findTapNamed("Test Camera"), nullptr);

    // The pop-up shows each kind's list in the tab.
    for (int k = 0; k < kLiveInputKindCount; ++k) {
        chooseKind(*inputs, LiveInputKind(k));
        ASSERT_TRUE(inputs->currentCtrlr());
        EXPECT_EQ(int(inputs->currentCtrlr()->kind()), k);
        EXPECT_TRUE(inputs->currentCtrlr()->view()->window() == table->window() || k != 0);
    }
    chooseKind(*inputs, LiveInputKind::Capture);
    EXPECT_EQ(inputs->currentCtrlr(), list);

    // A layer made with the Layers tab's "+" plays the camera from its sources menu; choosing
    // it starts the camera.
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Layers"));
    Ref<ProjLayers> layers = WorkspaceInspector::mainInstance()->projLayers();
    ASSERT_TRUE(layers);
    const Ref<BottomBarPlusMinus>& bar = layers->bottomBar();
    ASSERT_TRUE(app->runUntil([&] { return bar->window() && bar->window()->isExposed(); }, 10));
    bar->updateSprites();
    Ref<KXSprite> plus = bar->newButton();
    ASSERT_TRUE(plus);
    Ref<Canvas> canvas = Canvas::mainCanvas();
    shellxvfb::click(*bar->window(), *bar, {plus->rect().midX(), plus->rect().midY()});
    ASSERT_TRUE(app->runUntil([&] { return canvas->layerArray()->lockCount() == 1; }, 10));
    Ref<Layer> layer = canvas->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(layer);
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    Ref<KXMenuItemRep> entry;
    ASSERT_TRUE(app->runUntil([&] { return (entry = findEntry(player->sourcesMenu(), kCameraID)) != nullptr; }, 20))
        << "no Live Inputs entry for the camera";
    EXPECT_EQ(entry->title(), "Test Camera");
    player->sourcesPopUpEntryChosen(entry->representedObject());
    ASSERT_TRUE(app->runUntil([&] { return input->isRunning(); }, 20)) << "the layer did not start the camera";
    const RGBA green{0x20, 0xc0, 0x40, 0xff};
    RGBA seen;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Picture p = readBuffer(canvas->sTap()->allocAndSafelyGetBuffer());
            if (p.width < 8 || p.height < 8) return false;
            seen = p.at(p.width / 2, p.height / 2);
            return near(seen, green, 6);
        },
        20))
        << "Main Output shows " << seen;
    EXPECT_EQ(list->tableView()->numberOfRows(), table->numberOfRows());
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kStatusColumn, row).toString(), "Running!");
    canvas->deleteAllLayers();
    input->stop();
    capturedevices::removeAllSyntheticDevices();
}

// Selecting the camera's row shows its tab in the workspace inspector (named after it, its format
// and counter shown, the preview fed by it) in place of another section's inspector (an asset's);
// its Record button records while the camera runs;
// the pane's new-window button moves the tab into a window of its own, and closing that window
// brings it back to the inspector at the next selection.
TEST(VideoInputsXvfbTest, ACameraTabShowsInTheInspectorAndOpensAsAWindow) {
    capturedevices::Device camera;
    camera.uniqueID = "synthetic:tab-camera";
    camera.name = "Tab Camera";
    camera.colour = 0x3050d0ffu;
    capturedevices::addSyntheticDevice(camera);
    const std::string folder = testenv::makeTempFolder("vidintab");
    UserDefaults::standard().setObject("FileOutputDestinationDefault", Value(folder));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<VidInputsListCtrlr> list = cameraListShown(*c);
    ASSERT_TRUE(list);
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    const Ref<ui::TableView>& table = list->tableView();
    Ref<LiveInput> input = inputs->captureInputWithUniqueID("synthetic:tab-camera");
    ASSERT_TRUE(input);
    input->start();
    ASSERT_TRUE(input->isRunning());
    Ref<AssetMgrNumFX> numFX = AssetMgrNumFX::mainInstance();
    Ref<AssetRefNumFXChain> asset =
        numFX ? numFX->assetWithType(AssetRefNumFXChain::kSingleEffectType, "Offset") : nullptr;
    ASSERT_TRUE(asset);
    AssetRefNumFXChain::inspectThisObject(asset);
    ASSERT_TRUE(asset->inspected());
    ASSERT_TRUE(table->window());
    // The row chosen as "show and inspect" does (an earlier tab's pane may cover the table).
    inputs->showAndInspectInputNamed(LiveInputKind::Capture, "Tab Camera");
    EXPECT_EQ(list->selectedInput(), input);
    // The tab's pane takes its place in the chain at once, not where it was (an earlier window's
    // chain may have put it over the table) until a later layout.
    Ref<InspectorObject> inspector = CaptureInputInspector::sharedInspector();
    const Ref<ObjectChain> chain = inspector->chain();
    ASSERT_TRUE(chain);
    const std::string shown = paneFrames(*chain);
    InspectorChainManager::layOutChainViewsNow();
    EXPECT_EQ(paneFrames(*chain), shown) << "the tab's pane waited for a layout";
    EXPECT_TRUE(app->runUntil([&] { return !asset->inspected(); }, 5))
        << "the asset's inspector stays beside the camera's tab";

    Ref<ui::Window> workspace = c->workspaceWindow();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, workspace)) << "the camera's tab is not in the inspector";
    EXPECT_EQ(inspector->name(), "Tab Camera");
    auto tab = std::dynamic_pointer_cast<CaptureInputController>(input->controller());
    ASSERT_TRUE(tab && tab->contentView());
    EXPECT_EQ(tab->contentView()->window(), workspace.get());
    EXPECT_EQ(tab->formatPUB->titleOfSelectedItem(), "640 x 480");
    EXPECT_EQ(tab->counterText(), "00:00:00.00");
    // The tab feeds the shared preview (whose drawing the first test checks).
    EXPECT_EQ(AssetRefBufferViewInspector::mainInstance()->inspectedItemCount(), 1);
    ASSERT_TRUE(app->runUntil([&] { return tab->previewBuffer() != nullptr; }, 20));

    // The tab's Record button.
    auto* capture = dynamic_cast<CaptureInput*>(input.get());
    tab->recordButton->toggle();
    ASSERT_TRUE(app->runUntil([&] { return capture->isRecording(); }, 10)) << "Record did not record";
    ASSERT_TRUE(app->runUntil([&] { return tab->counterText() != "00:00:00.00"; }, 20));
    // The counter view in the tab draws the running time (drawn here as the shared draw thread
    // would: an earlier test's quit stopped that thread for this process).
    ASSERT_TRUE(tab->smpteView && tab->smpteView->window() == workspace.get());
    ASSERT_TRUE(app->runUntil(
        [&] {
            tab->smpteView->drawNow();
            const std::string drawn = tab->smpteView->drawnText();
            return drawn.size() == 11 && drawn != "00:00:00.00";
        },
        20))
        << "the counter view drew \"" << tab->smpteView->drawnText() << "\"";
    tab->recordButton->toggle();
    ASSERT_TRUE(app->runUntil([&] { return !capture->isRecording(); }, 10));

    // The pane's new-window button: the tab in a window of its own, out of the inspector.
    auto pane = std::dynamic_pointer_cast<DragTabViewInspectorView>(inspector->objectView());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->drawsNewWindowSprite());
    // The pane is laid out on a later turn of the loop: click until the window comes, and only
    // where the pane itself is hit.
    ASSERT_TRUE(app->runUntil(
        [&] {
            pane->updateSprites();
            Ref<KXSprite> newWindow = pane->openInNewWindowSprite();
            if (!newWindow || !pane->window()) return false;
            const gfx::Point at =
                pane->convertPointToView({newWindow->rect().midX(), newWindow->rect().midY()}, nullptr);
            if (workspace->contentView()->hitTest(at) != pane.get()) return false;
            shellxvfb::clickSprite(*workspace, *pane, *newWindow);
            return tab->dragTabWindow() != nullptr;
        },
        20))
        << "no window for the tab";
    Ref<DragTabWindow> window = tab->dragTabWindow();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && tab->contentView()->window() == window.get(); }, 10));
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
    // Selecting the row again inspects nothing: the window shows the tab.
    table->deselectAll();
    list->selectItemInList(input);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
    window->removeController(tab);
    EXPECT_EQ(tab->dragTabWindow(), nullptr);
    table->deselectAll();
    list->selectItemInList(input);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, workspace)) << "the tab did not come back to the inspector";
    input->stop();
    table->deselectAll();
    capturedevices::removeAllSyntheticDevices();
}

// A camera's tab shown by a click in its list, in one shell and again in the next: the tab joins
// the inspector above the list laid out at once, so nothing covers the list (its pane keeps the
// frame of the earlier shell's chain until a layout).
TEST(VideoInputsXvfbTest, ACameraTabShownAgainInALaterShellLeavesItsListInReach) {
    capturedevices::Device camera;
    camera.uniqueID = "synthetic:later-camera";
    camera.name = "Later Camera";
    capturedevices::addSyntheticDevice(camera);
    for (int shell = 1; shell <= 2; ++shell) {
        SCOPED_TRACE("shell " + std::to_string(shell));
        Ref<AppController> c = shellxvfb::launchWithNoLayers();
        Ref<ui::Application> app = ui::Application::sharedApplication();
        Ref<VidInputsListCtrlr> list = cameraListShown(*c);
        ASSERT_TRUE(list);
        const Ref<ui::TableView>& table = list->tableView();
        Ref<LiveInput> input = ProjVideoInputs::mainInstance()->captureInputWithUniqueID(camera.uniqueID);
        ASSERT_TRUE(input);
        long row = -1;
        for (long r = 0; r < table->numberOfRows(); ++r)
            if (cell(*list, VidInputsListCtrlr::kNameColumn, r).toString() == camera.name) row = r;
        ASSERT_GE(row, 0);
        clickCell(*table, VidInputsListCtrlr::kEnableColumn, row);
        ASSERT_TRUE(input->isRunning());
        for (const char* column : {VidInputsListCtrlr::kNameColumn, VidInputsListCtrlr::kStatusColumn}) {
            const gfx::Rect at = table->frameOfCellAtColumn(table->columnWithIdentifier(column), row);
            EXPECT_TRUE(shellxvfb::reaches(*table->window(), *table, {at.midX(), at.midY()}))
                << "the camera's tab covers the list's " << column << " column";
        }
        EXPECT_TRUE(shellxvfb::shownIn(*app, *CaptureInputInspector::sharedInspector(), c->workspaceWindow()));
        input->stop();
        c->tearDown();
    }
    capturedevices::removeAllSyntheticDevices();
}

// The Displays list's row shows the screen's tab: its format pop-up offers the screen's size at
// the screen's rate and half of it, and choosing one restarts the running input in it.
TEST(VideoInputsXvfbTest, ADisplayTabChoosesTheRateOfItsInput) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    chooseKind(*inputs, LiveInputKind::Display);
    auto display =
        std::dynamic_pointer_cast<DisplayInput>(inputs->inputWithUniqueID(LiveInputKind::Display, "Display 0"));
    ASSERT_TRUE(display);
    inputs->showAndInspectInputNamed(LiveInputKind::Display, display->JEXOName());
    Ref<InspectorObject> inspector = DisplayInputInspector::sharedInspector();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, c->workspaceWindow())) << "the screen's tab is not shown";
    auto tab = std::dynamic_pointer_cast<DisplayInputController>(display->controller());
    ASSERT_TRUE(tab);
    EXPECT_EQ(inspector->name(), display->JEXOName());
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const auto titles = tab->formatPUB->allItemNames();
    ASSERT_EQ(titles.size(), 2u);
    const std::string size = std::to_string(int(screen.width())) + " x " + std::to_string(int(screen.height()));
    EXPECT_EQ(titles[0].rfind(size + " (", 0), 0u) << titles[0];
    EXPECT_EQ(tab->formatPUB->titleOfSelectedItem(), titles[1]) << "the input's 30 fps is not shown";
    display->start();
    ASSERT_TRUE(display->isRunning());
    tab->formatPUB->selectItemWithTitle(titles[0]);
    EXPECT_EQ(display->fps(), tab->items()[0].fps);
    EXPECT_TRUE(display->isRunning());
    EXPECT_TRUE(display->createSnapshot()["controller"]["formatPUB"].isDictionary());
    tab->formatPUB->selectItemWithTitle(titles[1]);
    EXPECT_EQ(display->fps(), 30);
    display->stop();
    ProjVideoInputs::mainInstance()->currentCtrlr()->tableView()->deselectAll();
}

// The screen changes its mode as a display settings tool changes it (XRandR): the shell hears the
// server's events and posts the screen-parameters notification, the Displays list keeps its one
// input, whose tab lists the new size and whose running stream grabs the new size; going back
// follows too. A notice that changes nothing leaves the stream running. (Plugging screens in and
// out is ProjVideoInputsTest's, on a screen source: Xvfb has one output.)
TEST(VideoInputsXvfbTest, ADisplayInputFollowsItsScreenThroughAModeChange) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    chooseKind(*inputs, LiveInputKind::Display);
    auto display =
        std::dynamic_pointer_cast<DisplayInput>(inputs->inputWithUniqueID(LiveInputKind::Display, "Display 0"));
    ASSERT_TRUE(display);
    auto tab = std::dynamic_pointer_cast<DisplayInputController>(display->controller());
    ASSERT_TRUE(tab);
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const int width = int(screen.width()), height = int(screen.height());
    struct Restore {
        int w, h;
        ~Restore() {
            std::string error;
            xrandrtest::setOutputSize(w, h, error);
        }
    } restore{width, height};
    display->start();
    ASSERT_TRUE(display->isRunning());
    const auto grabs = [&](int w, int h) {
        Ref<KXTapSend> tap = display->sTap();
        std::optional<readback::RGBAFrame> f =
            tap ? readback::uprightRGBA(tap->allocAndSafelyGetBuffer()) : std::nullopt;
        return f && f->width == w && f->height == h;
    };
    const auto lists = [&](int w, int h) {
        const auto titles = tab->formatPUB->allItemNames();
        return !titles.empty() && titles[0].rfind(std::to_string(w) + " x " + std::to_string(h) + " (", 0) == 0;
    };
    ASSERT_TRUE(app->runUntil([&] { return grabs(width, height); }, 20));
    {
        int runningChanges = 0;
        const NotificationToken token = NotificationCenter::defaultCenter().addObserver(
            kDisplayInputRunningChangedNotification, display, [&](const Notification&) { ++runningChanges; });
        NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
        EXPECT_EQ(runningChanges, 0) << "the unchanged screen's stream was restarted";
        EXPECT_TRUE(display->isRunning());
    }
    std::string error;
    ASSERT_TRUE(xrandrtest::setOutputSize(800, 600, error)) << error;
    EXPECT_TRUE(app->runUntil([&] { return lists(800, 600); }, 20))
        << testing::PrintToString(tab->formatPUB->allItemNames());
    EXPECT_TRUE(app->runUntil([&] { return grabs(800, 600); }, 20)) << "the stream kept the old size";
    EXPECT_EQ(ProjVideoInputs::displayInputs().size(), 1u);
    EXPECT_EQ(inputs->inputWithUniqueID(LiveInputKind::Display, "Display 0"), display);
    EXPECT_TRUE(display->isRunning());
    ASSERT_TRUE(xrandrtest::setOutputSize(width, height, error)) << error;
    EXPECT_TRUE(app->runUntil([&] { return lists(width, height) && grabs(width, height); }, 20));
    display->stop();
}

// A window of a known colour on the screen: the Vid In tab's "Displays" list starts the screen's
// input at 30 frames a second, its tap shows the window's colour where the window is, and a layer
// playing "Display 0" from its sources menu shows the screen in "Main Output".
TEST(VideoInputsXvfbTest, ADisplayInputCapturesAWindowOfAKnownColour) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const gfx::Rect at(screen.width() - 260, 40, 220, 160);  // bottom right, clear of the shell's windows
    Ref<ui::Window> window = ui::Window::initWithContentRect(at, ui::kBorderlessWindowMask);
    window->setBackgroundColor(ui::Color::fromRGBA8(0xd0, 0x30, 0x90));
    window->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));

    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(inputs);
    chooseKind(*inputs, LiveInputKind::Display);
    Ref<VidInputsListCtrlr> list = inputs->currentCtrlr();
    ASSERT_TRUE(list && list->kind() == LiveInputKind::Display);
    const Ref<ui::TableView>& table = list->tableView();
    ASSERT_TRUE(app->runUntil([&] { return table->window() && table->window()->isExposed(); }, 10));
    ASSERT_GE(table->numberOfRows(), 1);
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kNameColumn, 0).toString(), "Screen 1");
    auto display =
        std::dynamic_pointer_cast<DisplayInput>(inputs->inputWithUniqueID(LiveInputKind::Display, "Display 0"));
    ASSERT_TRUE(display);
    EXPECT_EQ(display->fps(), 30);
    clickCell(*table, VidInputsListCtrlr::kEnableColumn, 0);
    ASSERT_TRUE(display->isRunning());
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kStatusColumn, 0).toString(), "Running!");

    // The window's centre, in the frame's rows from the top.
    const int cx = int(at.midX()), cy = int(screen.height() - at.midY());
    RGBA seen;
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<KXTapSend> tap = display->sTap();
            std::optional<readback::RGBAFrame> f =
                tap ? readback::uprightRGBA(tap->allocAndSafelyGetBuffer()) : std::nullopt;
            if (!f || f->width != int(screen.width()) || f->height != int(screen.height())) return false;
            const uint8_t* p = f->pixels.data() + (size_t(cy) * size_t(f->width) + size_t(cx)) * 4;
            seen = RGBA{p[0], p[1], p[2], p[3]};
            return near(seen, RGBA{0xd0, 0x30, 0x90, 0xff}, 4);
        },
        20))
        << "the display shows " << seen << " where the window is";

    // A layer plays the display: its frames reach "Main Output".
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Ref<FilePlayer> player = playerOfANewLayer(*c);
    ASSERT_TRUE(player);
    Ref<KXMenuItemRep> entry;
    ASSERT_TRUE(app->runUntil([&] { return (entry = findEntry(player->sourcesMenu(), "Display 0")) != nullptr; }, 20));
    display->stop();
    player->sourcesPopUpEntryChosen(entry->representedObject());
    ASSERT_TRUE(app->runUntil([&] { return display->isRunning(); }, 20)) << "the layer did not start the display";
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Picture p = readBuffer(canvas->sTap()->allocAndSafelyGetBuffer());
            if (p.width < 8 || p.height < 8) return false;
            // The window's place in the canvas: the screen fitted into it, centred (rows from
            // the bottom).
            const double scale = std::min(p.width / screen.width(), p.height / screen.height());
            const double ox = (p.width - screen.width() * scale) / 2, oy = (p.height - screen.height() * scale) / 2;
            seen = p.at(int(ox + cx * scale), int(oy + (screen.height() - cy) * scale));
            return near(seen, RGBA{0xd0, 0x30, 0x90, 0xff}, 12);
        },
        20))
        << "Main Output shows " << seen << " where the window is";
    canvas->deleteAllLayers();
    display->stop();
    window->close();
}

// A window of a known colour: "Windows in other Applications" with "Capture Windows" on lists it
// under its application's name, grabs it each canvas frame cropped and size-limited, renames it
// when its title changes and drops it when it closes; "Stop Capturing" empties the file
// browser's "Window Inputs".
TEST(VideoInputsXvfbTest, AWindowInputIsGrabbedCroppedRenamedAndDroppedWhenItCloses) {
    // No timed rescan comes during the test: what changes is told by the window system's events.
    ProjVideoInputs::windowRescanPeriod.install([] { return 3600.0; });
    struct Reset {
        ~Reset() { ProjVideoInputs::windowRescanPeriod.reset(); }
    } reset;
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // Bottom right, clear of the shell's windows (a covered part of a window grabs black).
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    Ref<ui::Window> window =
        ui::Window::initWithContentRect(gfx::Rect(screen.width() - 280, 30, 240, 180), ui::kTitledWindowMask);
    window->setTitle("Pattern Window");
    window->setBackgroundColor(ui::Color::fromRGBA8(0x30, 0xa0, 0xe0));
    window->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));

    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    chooseKind(*inputs, LiveInputKind::Window);
    Ref<VidInputsListCtrlr> list = inputs->currentCtrlr();
    ASSERT_TRUE(list && list->kind() == LiveInputKind::Window && list->windowsButton());
    list->windowsButton()->performClick();
    ASSERT_TRUE(inputs->windowInputsRunning());
    EXPECT_EQ(list->windowsButton()->title(), "Stop Capturing");
    auto find = [&](const std::string& suffix) -> Ref<WindowInput> {
        for (const auto& i : ProjVideoInputs::inputsOfKind(LiveInputKind::Window)) {
            const std::string n = i->JEXOName();
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                return std::dynamic_pointer_cast<WindowInput>(i);
        }
        return nullptr;
    };
    Ref<WindowInput> input = find("-Pattern Window");
    ASSERT_TRUE(input) << "the window is not listed";
    EXPECT_EQ(input->JEXOName(), input->application() + "-Pattern Window");
    EXPECT_GE(list->tableView()->numberOfRows(), 1);

    // Listed stopped under its application's row: the row's triangle shows it, and a click in its
    // running column switches it on.
    EXPECT_FALSE(input->isRunning());
    auto outlineList = std::dynamic_pointer_cast<WindowVidInputsCtrlr>(list);
    ASSERT_TRUE(outlineList && outlineList->outlineView());
    KXNSOutlineView& outline = *outlineList->outlineView();
    Ref<WindowVidInputsCtrlr::AppRow> appRow = outlineList->appRow(input->application());
    ASSERT_TRUE(appRow);
    ASSERT_NE(outline.rowForItem(appRow), kNotFound);
    const gfx::Rect triangle = outline.frameOfOutlineCellAtRow(outline.rowForItem(appRow));
    ASSERT_TRUE(outline.window());
    shellxvfb::click(*outline.window(), outline, {triangle.midX(), triangle.midY()});
    ASSERT_TRUE(outline.isItemExpanded(appRow));
    auto switchRow = [&] {
        ASSERT_NE(outline.rowForItem(input), kNotFound);
        clickCell(outline, VidInputsListCtrlr::kEnableColumn, outline.rowForItem(input));
    };
    switchRow();
    ASSERT_TRUE(input->isRunning() && input->forceEnabled());
    EXPECT_EQ(WindowVidInputsCtrlr::runningState(input), 1);
    EXPECT_NE(WindowVidInputsCtrlr::runningState(appRow), 0);

    // Grabbed on the canvas's frames: 200 x 140 once cut by 20 a side, cropped to the limit of
    // 100 x 100 (not scaled into it).
    input->setMargins({20, 20, 20, 20});
    input->setMaxSize(100);
    RGBA seen;
    ASSERT_TRUE(app->runUntil(
        [&] {
            return tapShows(*input, 100, 100, RGBA{0x30, 0xa0, 0xe0, 0xff}, seen);
        },
        20))
        << "the window input shows " << seen;

    // Its tab in the inspector: the size published, a stepper that widens the left margin.
    inputs->showAndInspectInputNamed(LiveInputKind::Window, input->JEXOName());
    ASSERT_TRUE(shellxvfb::shownIn(*app, *WindowInputInspector::sharedInspector(), c->workspaceWindow()));
    auto tab = std::dynamic_pointer_cast<WindowInputController>(input->controller());
    ASSERT_TRUE(tab);
    tab->refresh();
    EXPECT_EQ(tab->sizeLabel->stringValue(), "size: 100 x 100");
    EXPECT_EQ(tab->padFields[1]->intValue(), 20);
    // A press on the upper half of the left margin's stepper.
    const Ref<ui::Stepper>& left = tab->padSteppers[1];
    shellxvfb::click(*left->window(), *left, {left->bounds().midX(), left->bounds().maxY() - 3});
    EXPECT_EQ(input->margins().left, 21);
    EXPECT_EQ(tab->padFields[1]->intValue(), 21);

    // Switched off in the list, a layer playing the window's library item starts it: "Main Output"
    // shows the window's colour; the layer gone, the window is grabbed no longer.
    switchRow();
    ASSERT_FALSE(input->isRunning());
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Ref<FilePlayer> player = playerOfANewLayer(*c);
    ASSERT_TRUE(player);
    const std::string itemPath = std::string("/kWindowsInputs/") + input->application() + "/" + input->JEXOName();
    Ref<KXMenuItemRep> entry;
    ASSERT_TRUE(app->runUntil([&] { return (entry = findEntry(player->sourcesMenu(), itemPath)) != nullptr; }, 20))
        << "no sources-menu entry for " << itemPath << dumpPaths(player->sourcesMenu());
    player->sourcesPopUpEntryChosen(entry->representedObject());
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Picture p = readBuffer(canvas->sTap()->allocAndSafelyGetBuffer());
            if (p.width < 8 || p.height < 8) return false;
            seen = p.at(p.width / 2, p.height / 2);
            return near(seen, RGBA{0x30, 0xa0, 0xe0, 0xff}, 12);
        },
        20))
        << "Main Output shows " << seen;
    EXPECT_TRUE(input->isRunning());
    EXPECT_FALSE(input->forceEnabled());
    canvas->deleteAllLayers();
    ASSERT_TRUE(app->runUntil([&] { return !input->isRunning(); }, 20)) << "the unloaded window is still grabbed";

    // Kept on, a new title renames it as soon as the title changes (a property change and a
    // rename told); closing the window drops it.
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    ASSERT_EQ(inputs->currentCtrlr(), list);
    switchRow();
    ASSERT_TRUE(input->isRunning());
    int propertyChanges = 0, renames = 0;
    NotificationToken moved = NotificationCenter::defaultCenter().addObserver(
        kWinVidInputPropertyChangedNotification, nullptr, [&](const Notification&) { ++propertyChanges; });
    NotificationToken renamed = NotificationCenter::defaultCenter().addObserver(
        kWinVidInputNameChangedNotification, input, [&](const Notification&) { ++renames; });
    // Twice: a rescan that other windows' events queued before the first may read its title.
    for (const char* title : {"Retitled Pattern", "Renamed Pattern"}) {
        renames = 0;
        window->setTitle(title);
        ASSERT_TRUE(app->runUntil([&] { return renames > 0; }, 20)) << "the new title was not told: " << title;
        EXPECT_EQ(input->JEXOName(), input->application() + "-" + title);
    }
    NotificationCenter::defaultCenter().removeObserver(renamed);
    EXPECT_GE(propertyChanges, 1);
    EXPECT_TRUE(KXTapSend::findTapNamed(input->JEXOName()));
    // Moved and resized on the screen, it is reported at once with its new bounds.
    propertyChanges = 0;
    const WindowInput::Frame before = input->frame();
    EXPECT_EQ(std::pair(before.width, before.height), std::pair(240, 180));
    window->setFrame(gfx::Rect(screen.width() - 330, 60, 300, 200));
    ASSERT_TRUE(app->runUntil(
        [&] {
            const WindowInput::Frame now = input->frame();
            return now.x != before.x && now.width == 300 && now.height == 200;
        },
        20))
        << "the input keeps its old bounds";
    EXPECT_GE(propertyChanges, 1);
    NotificationCenter::defaultCenter().removeObserver(moved);

    // File > File Browser: its "Window Inputs" folder lists the window's application while
    // capture runs.
    shellxvfb::fileMenuItem(*c, "File Browser")->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    ASSERT_TRUE(browser);
    Ref<ui::Window> browserWindow = browser->window();
    ASSERT_TRUE(app->runUntil([&] { return browserWindow->isVisible() && browserWindow->isExposed(); }, 30));
    ASSERT_TRUE(browser->goToPath(KXWindowInputFileManager::kTopPath));
    Ref<FileBrowserTableViewController> rows = browser->table();
    Ref<ui::TableView> table = rows->tableView();
    auto listed = [&] {
        for (long r = 0; r < table->numberOfRows(); ++r)
            if (Ref<KXFile> f = rows->fileAtRow(r); f && f->fileName() == input->application()) return true;
        return false;
    };
    ASSERT_TRUE(app->runUntil(listed, 20)) << "the browser's Window Inputs does not list " << input->application();

    window->close();
    ASSERT_TRUE(app->runUntil([&] { return !find("-Renamed Pattern"); }, 20)) << "the closed window is still listed";
    EXPECT_FALSE(input->isRunning());
    // Switched off in the Vid In section, window capture lists nothing: the browser's folder
    // empties, and under the table's Sources menu "Window Inputs" says where to switch it on.
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    list->windowsButton()->performClick();
    EXPECT_FALSE(inputs->windowInputsRunning());
    EXPECT_EQ(list->windowsButton()->title(), "Capture Windows");
    EXPECT_TRUE(app->runUntil([&] { return table->numberOfRows() == 0; }, 20))
        << table->numberOfRows() << " rows in the browser's Window Inputs";
    const gfx::Rect shown = table->visibleRect();
    std::string placeholder;
    shellxvfb::rightClickMenu(*browserWindow, table->convertPointToView({shown.midX(), shown.midY()}, nullptr),
                              [&](ui::Menu& menu) -> Ref<ui::MenuItem> {
                                  rows->menuNeedsUpdate(&menu);
                                  Ref<ui::MenuItem> sources = menu.itemWithTitle("Sources");
                                  Ref<ui::MenuItem> folder = sources && sources->submenu()
                                                                 ? sources->submenu()->itemWithTitle("Window Inputs")
                                                                 : nullptr;
                                  if (folder && folder->submenu() && folder->submenu()->itemAtIndex(0))
                                      placeholder = folder->submenu()->itemAtIndex(0)->title();
                                  return nullptr;
                              });
    EXPECT_EQ(placeholder, "Window Inputs Disabled - See VidIn Section of Workspace Manager");
    browserWindow->close();
}

// A second X client's window of a known colour, wholly covered by another of its windows: listed
// under its title (it has no class), switched on in the list, it is grabbed with its own pixels,
// not the cover's.
TEST(VideoInputsXvfbTest, ACoveredWindowOfAnotherClientIsGrabbedWithItsOwnPixels) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Display* d = nullptr;  // the server may refuse a connection for a moment
    for (int i = 0; i < 100 && !d; ++i)
        if (!(d = XOpenDisplay(nullptr))) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(d);
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    auto make = [&](const char* title, unsigned long pixel) {
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), int(screen.width()) - 300, 260, 160, 120, 0, 0, pixel);
        XStoreName(d, w, title);
        XMapRaised(d, w);
        return w;
    };
    const Window under = make("Covered Pattern", 0x2080c0), over = make("Cover", 0xe03020);
    XSync(d, False);

    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    chooseKind(*inputs, LiveInputKind::Window);
    auto list = std::dynamic_pointer_cast<WindowVidInputsCtrlr>(inputs->currentCtrlr());
    ASSERT_TRUE(list && list->windowsButton());
    list->windowsButton()->performClick();
    Ref<WindowInput> input;
    ASSERT_TRUE(app->runUntil(
        [&] {
            input = std::dynamic_pointer_cast<WindowInput>(
                inputs->inputWithJEXOName(LiveInputKind::Window, "Covered Pattern-Covered Pattern"));
            return input != nullptr;
        },
        20));
    EXPECT_EQ(input->windowNumber(), int32_t(under));
    // Its row shown (not selected: the tab it would inspect may cover the list).
    KXNSOutlineView& outline = *list->outlineView();
    ASSERT_TRUE(list->appRow("Covered Pattern"));
    outline.expandItem(list->appRow("Covered Pattern"));
    ASSERT_NE(outline.rowForItem(input), kNotFound);
    clickCell(outline, VidInputsListCtrlr::kEnableColumn, outline.rowForItem(input));
    ASSERT_TRUE(input->isRunning());
    RGBA seen;
    EXPECT_TRUE(app->runUntil(
        [&] {
            return tapShows(*input, 160, 120, RGBA{0x20, 0x80, 0xc0, 0xff}, seen);
        },
        20))
        << "the covered window grabs " << seen;
    list->windowsButton()->performClick();
    XDestroyWindow(d, over);
    XDestroyWindow(d, under);
    XCloseDisplay(d);
}
