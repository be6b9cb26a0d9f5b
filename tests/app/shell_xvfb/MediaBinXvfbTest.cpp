// A media bin played from outside on a real X server: File > New Media Bin opens the bin's
// window, two movies made by ffmpeg are dropped on its grid, liblo's oscsend triggers them
// through a row receiver and the trigger-by-index and by-float receivers ("Main Output" shows
// each), and the bin's senders and its state sender (a pad value for each clip state) are read
// back by oscdump. Its pages list takes a movie dropped onto a page, its search field's glass
// offers the search kinds, and clips dragged from a second bin move or copy into its grid.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "../render/RenderTestSupport.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/devices/J5OSCManager.h"
#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/mediabin/MBStateSenderInspector.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/project/ProjLayers.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/sequencers_xvfb/SourceMenuXvfb.h"
#include "tests/app/shell_xvfb/OSCFeedXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"

using rendertest::RGBA;

namespace {
std::string colorMovie(const std::string& name, const std::string& color) {
    return mediafix::make(
        name, "ffmpeg -v error -y -f lavfi -i \"color=c=" + color + ":s=64x48:r=10:d=2\" -c:v mjpeg -q:v 1");
}

RGBA mainOutputCentre() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    const rendertest::Picture p = rendertest::readBuffer(canvas->sTap()->allocAndSafelyGetBuffer());
    return p.width < 2 ? RGBA{} : p.at(p.width / 2, p.height / 2);
}

// A layer from the Layers tab's plus button, the layers then counting `layers`: it plays what
// it is given.
void addLayerFromTheLayersTab(AppController& c, size_t layers = 1) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(workspace && workspace->projLayers());
    Ref<ui::Window> workspaceWindow = c.workspaceWindow();
    ASSERT_TRUE(workspaceWindow);
    // The menu item shows or hides the window: one already on screen has its Layers tab chosen,
    // whatever tab an earlier step left it on.
    if (!workspaceWindow->isExposed()) {
        shellxvfb::openWorkspaceTab(c, "Layers");
    } else if (const Ref<KXNSTabView>& tabs = workspace->tabView()) {
        const auto& items = tabs->tabViewItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->identifier() == "Layers") tabs->selectTabViewItemAtIndex(long(i));
    }
    ASSERT_TRUE(app->runUntil([&] { return workspaceWindow->isExposed(); }, 20));
    Ref<ProjLayers> list = workspace->projLayers();
    ASSERT_TRUE(app->runUntil([&] { return list->view()->window() == workspaceWindow.get(); }, 10));
    const Ref<BottomBarPlusMinus>& bar = list->bottomBar();
    bar->updateSprites();
    ASSERT_TRUE(bar->newButton());
    shellxvfb::clickSprite(*workspaceWindow, *bar, *bar->newButton());
    ASSERT_TRUE(app->runUntil([&] { return Canvas::mainCanvas()->layerArray()->count() == layers; }, 10));
}

// A layer from the Layers tab, then a bin from File > New Media Bin (nullptr on a failure).
Ref<MediaBrowser> newBinOverANewLayer(AppController& c) {
    // The pages an earlier case left go: the bin starts on one empty page.
    if (Ref<KXPageController> pages = KXPageController::defaultController()) pages->removeAllPages();
    addLayerFromTheLayersTab(c);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    return shellxvfb::newMediaBinFromTheFileMenu(*ui::Application::sharedApplication(), c);
}

// An OSC manager whose ports live on 127.0.0.1.
Ref<J5OSCManager> loopbackManager() {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    return J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
}

// An OSC input named "pads" on a free port (nullptr when none could be bound).
Ref<J5OSCInPort> padsInput(J5OSCManager& manager) {
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager.createNewInputForPort(devtest::freeUDPPort(), "pads");
    return input;
}

// Movies from a file manager dropped on the grid; true once its page holds that many clips and
// the grid shows them.
bool dropOnTheGrid(MediaBrowserTriggerView& grid, const std::vector<std::string>& paths, size_t clips) {
    Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
    drag->writeFilePaths(paths);
    ui::DraggingInfo info;
    info.pasteboard = drag;
    if (grid.draggingEntered(info) == ui::kDragOperationNone || !grid.performDragOperation(info)) return false;
    return ui::Application::sharedApplication()->runUntil(
        [&] { return grid.nonEmptyClips().size() == clips && grid.displayedFiles().size() >= clips; }, 20);
}
// A bin from File > New Media Bin over the pages a new project has: one empty page.
Ref<MediaBrowser> newBinOverOneEmptyPage(ui::Application& app, AppController& c) {
    if (!KXPageController::defaultController()) {
        ADD_FAILURE() << "no page list";
        return nullptr;
    }
    KXPageController::defaultController()->removeAllPages();
    return shellxvfb::newMediaBinFromTheFileMenu(app, c);
}

// A click on the plus under the bin's pages list: a new page, which the bin then shows.
void clickThePagesListsPlus(MediaBrowser& bin) {
    Ref<BottomBarPlusMinus> bar;
    std::function<void(const Ref<ui::View>&)> find = [&](const Ref<ui::View>& v) {
        if (auto b = std::dynamic_pointer_cast<BottomBarPlusMinus>(v)) bar = b;
        for (const Ref<ui::View>& sub : v->subviews()) find(sub);
    };
    find(bin.contentView());
    Ref<DragTabWindow> window = bin.dragTabWindow();
    ASSERT_TRUE(bar && window && bar->window() == window.get());
    bar->updateSprites();
    ASSERT_TRUE(bar->newButton());
    shellxvfb::clickSprite(*window, *bar, *bar->newButton());
}

// A point in the window just inside a cell's left edge, {-1, -1} for no such cell.
gfx::Point cellPointIn(MediaBrowserTriggerView& grid, long cell) {
    grid.resizeView();
    for (const Ref<KXSprite>& s : grid.spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->userInfo().toInt(-1) == cell)
            return grid.convertPointToView({s->rect().origin.x + 3, s->rect().midY()}, nullptr);
    return gfx::Point{-1, -1};
}

// A drag over the grid that ends before the cell (-1: past the clips); whether the grid took it.
bool dropOnCell(MediaBrowserTriggerView& grid, const Ref<ui::Pasteboard>& pb, long cell, unsigned mask) {
    ui::DraggingInfo info;
    info.pasteboard = pb;
    info.sourceOperationMask = mask;
    info.locationInWindow = cellPointIn(grid, cell);
    if (grid.draggingEntered(info) == ui::kDragOperationNone) return false;
    grid.draggingUpdated(info);
    const bool taken = grid.performDragOperation(info);
    grid.concludeDragOperation(info);
    return taken;
}

gfx::Point centreOf(const ui::View& view) {
    return view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
}

// "Media Bin Options" for the bin's grid from its window's inspect button: nullptr unless the
// workspace window shows it.
Ref<MediaBrowserInspector> inspectFromTheWindow(ui::Application& app, AppController& c, MediaBrowser& bin) {
    Ref<DragTabWindow> window = bin.dragTabWindow();
    DragTabWindowContentView* content = window ? window->dragTabContentView() : nullptr;
    if (!content || !content->inspectSprite()) return nullptr;
    shellxvfb::clickSprite(*window, *content, *content->inspectSprite());
    Ref<MediaBrowserInspector> inspector = MediaBrowserInspector::shared();
    if (!app.runUntil([&] { return inspector->grid() == bin.triggerView(); }, 10)) return nullptr;
    return shellxvfb::shownIn(app, *inspector, c.workspaceWindow()) ? inspector : nullptr;
}

std::vector<std::string> clipNames(MediaBrowserTriggerView& grid) {
    std::vector<std::string> out;
    for (const Ref<KXFile>& f : grid.nonEmptyClips()) out.push_back(f->fileName());
    return out;
}
}  // namespace

TEST(MediaBinXvfbTest, MoviesDroppedOnTheGridPlayFromOscsendAndTheirStatesGoOut) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverANewLayer(*c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> window = bin->dragTabWindow();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid && grid->currentLayer()) << "the test pattern's layer is the bin's target";
    // The window's layer pop-up names it.
    Ref<KXPopUpButton> layerPopUp = bin->windowPopUp(MediaBrowser::kLayerPopUp);
    ASSERT_TRUE(layerPopUp && layerPopUp->window() == window.get());
    EXPECT_TRUE(app->runUntil(
        [&] { return layerPopUp->titleOfSelectedItem() == grid->currentLayer()->layerNameString(); }, 10));

    // Two movies dropped from a file manager become the page's clips.
    const std::string red = colorMovie("mbx_red.avi", "red"), blue = colorMovie("mbx_blue.avi", "blue");
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    ASSERT_TRUE(dropOnTheGrid(*grid, {red, blue}, 2));

    // Compositions that do not read (a FIFO, random bytes) make no clip: an alert names them.
    {
        const std::string dir = testenv::makeTempFolder("mbx-compositions");
        const hostilefiles::File fifo = hostilefiles::make(dir, "scene", ".qtz").front();
        const std::string noise = dir + "/noise.vuo";
        std::ofstream(noise, std::ios::binary) << std::string(4096, '\x9c');
        setAlertTestAnswer(kAlertDefaultReturn);
        logging::Capture log;
        Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
        drag->writeFilePaths({fifo.path, noise});
        ui::DraggingInfo info;
        info.pasteboard = drag;
        ASSERT_NE(grid->draggingEntered(info), ui::kDragOperationNone);
        hostilefiles::attempt<bool>(fifo, [&] {
            return grid->performDragOperation(info) &&
                   app->runUntil([&] { return log.contains("alert \"Cannot add to the page\""); }, 20);
        });
        clearAlertTestAnswer();
        EXPECT_TRUE(log.contains("\"" + fifo.path + "\" is not added: it is not a regular file."));
        EXPECT_TRUE(log.contains("\"" + noise + "\" is not added: it holds no Vuo composition."));
        EXPECT_EQ(grid->nonEmptyClips().size(), 2u) << "the page keeps its two movies only";
    }

    // The controller: an OSC input on 127.0.0.1, and oscdump behind the bin's outputs.
    Ref<J5OSCManager> manager = loopbackManager();
    Ref<J5OSCInPort> input = padsInput(*manager);
    ASSERT_TRUE(input);
    devtest::OscDump dump(::testing::TempDir() + "/mediabin-oscdump-" + std::to_string(getpid()) + ".txt");
    const uint16_t dumpPort = dump.port();
    ASSERT_TRUE(dump.started());
    Ref<J5OSCOutPort> out = manager->createNewOutputToAddress("127.0.0.1", dumpPort, "dump");
    ASSERT_TRUE(out);
    ASSERT_TRUE(
        dump.sendUntilPrinted([&] { out->sendThisMessage(OSCMessage::createWithAddress("/hello")); }, "/hello"));
    const Ref<SenderOutputs> previous = SenderOutputs::shared();
    SenderOutputs::setShared(std::make_shared<devtest::OneOSCOutput>(out));

    for (const char* pad : {"/OSC/pads/0", "/OSC/pads/1", "/OSC/pads/index", "/OSC/pads/float"})
        shellxvfb::freshInputNode(pad);
    for (const char* pad : {"/OSC/pads/0", "/OSC/pads/1"}) {
        Ref<MBTriggerReceiver> row = grid->createRowReceiver();
        row->setSrcString(pad);
        row->setEnabled(true);
    }
    grid->triggerByIndexReceiver()->setSrcString("/OSC/pads/index");
    grid->triggerByIndexReceiver()->setEnabled(true);
    grid->triggerByFloatReceiver()->setSrcString("/OSC/pads/float");
    grid->triggerByFloatReceiver()->setEnabled(true);
    Ref<DataSender> announce = grid->createNewSender();
    announce->useOSC();
    announce->switchToOutPortAtIndex(0);
    announce->oscSender()->setMsgAddress("/bin/triggered");
    announce->oscSender()->setSenderType(8);  // the clip's name
    Ref<DataSender> pads = grid->stateSender()->dataSender();
    pads->useOSC();
    pads->switchToOutPortAtIndex(0);
    grid->stateSender()->resetToDefault();

    // Pad 1 plays the blue movie; the index receiver the red one.
    ASSERT_EQ(devtest::oscsend(input->port(), "/pads/1", "f", "1"), 0);
    RGBA seen;
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = mainOutputCentre();
            return rendertest::near(seen, {0, 0, 254, 255}, 40);
        },
        20))
        << "Main Output " << seen;
    EXPECT_TRUE(devtest::waitFor(
        [&] { return dump.contents().find("/bin/triggered s \"mbx_blue.avi\"") != std::string::npos; }, 20000))
        << dump.contents();
    // The state sender lights pad 1 as playing here (1) and pad 0 as not playing (0).
    EXPECT_TRUE(app->runUntil([&] { return dump.contents().find("/pads/1 i 1") != std::string::npos; }, 20))
        << dump.contents();
    EXPECT_NE(dump.contents().find("/pads/0 i 0"), std::string::npos) << dump.contents();

    ASSERT_EQ(devtest::oscsend(input->port(), "/pads/index", "f", "0"), 0);
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = mainOutputCentre();
            return rendertest::near(seen, {254, 0, 0, 255}, 40);
        },
        20))
        << "Main Output " << seen;
    EXPECT_TRUE(app->runUntil(
        [&] { return dump.contents().find("/bin/triggered s \"mbx_red.avi\"") != std::string::npos; }, 20))
        << dump.contents();
    // The float receiver scales by the clips shown: 0.9 of two is the second, the blue movie.
    ASSERT_EQ(devtest::oscsend(input->port(), "/pads/float", "f", "0.9"), 0);
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = mainOutputCentre();
            return rendertest::near(seen, {0, 0, 254, 255}, 40);
        },
        20))
        << "Main Output " << seen;

    // One pad value per state, read as the blue movie goes on playing on a layer the bin no
    // longer targets and the red one waits for the manual trigger.
    grid->stateSender()->setTemplates({{kClipStateEmpty, 10, 2, {}, {}},
                                       {kClipStateReady, 11, 2, {}, {}},
                                       {kClipStateQueued, 12, 2, {}, {}},
                                       {kClipStatePlayingElsewhere, 13, 2, {}, {}},
                                       {kClipStatePlayingHere, 14, 2, {}, {}}});
    const Ref<Layer> binLayer = grid->currentLayer();
    addLayerFromTheLayersTab(*c, 2);
    Ref<Layer> otherLayer;
    for (const Ref<Layer>& l : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy())
        if (l != binLayer) otherLayer = l;
    ASSERT_TRUE(otherLayer);
    ASSERT_TRUE(
        app->runUntil([&] { return layerPopUp->indexOfItemWithTitle(otherLayer->layerNameString()) >= 0; }, 10));
    layerPopUp->noteActivated(int(layerPopUp->indexOfItemWithTitle(otherLayer->layerNameString())));
    ASSERT_TRUE(app->runUntil([&] { return grid->currentLayer() == otherLayer; }, 10));
    auto sent = [&](const char* line) {
        return app->runUntil([&] { return dump.contents().find(line) != std::string::npos; }, 20);
    };
    EXPECT_TRUE(sent("/pads/1 i 13")) << "playing elsewhere: " << dump.contents();
    EXPECT_TRUE(sent("/pads/0 i 11")) << "ready: " << dump.contents();
    Ref<KXPopUpButton> quantization = bin->windowPopUp(MediaBrowser::kQuantizationPopUp);
    ASSERT_TRUE(quantization && quantization->window() == window.get());
    quantization->noteActivated(int(quantization->indexOfItemWithTitle(std::string("Manual"))));
    ASSERT_TRUE(app->runUntil([&] { return grid->quantizationMode() == MediaBrowserTriggerView::kManual; }, 10));
    ASSERT_EQ(devtest::oscsend(input->port(), "/pads/0", "f", "1"), 0);
    EXPECT_TRUE(sent("/pads/0 i 12")) << "queued: " << dump.contents();
    // "Manual" shows the trigger button under the grid: a click on it releases the clip.
    Ref<KXButton> trigger = bin->windowTriggerButton();
    ASSERT_TRUE(trigger && trigger->window() == window.get());
    ASSERT_TRUE(app->runUntil([&] { return !trigger->isHidden(); }, 10));
    shellxvfb::click(*window, *trigger, {trigger->bounds().midX(), trigger->bounds().midY()});
    EXPECT_TRUE(sent("/pads/0 i 14")) << "released, playing here: " << dump.contents();

    SenderOutputs::setShared(previous);
    manager->prepareToBeDeleted();

    // The pages list beside the grid: plus adds a page the grid shows, a click on the first row
    // brings the movies back, and the delete key removes the new page after "Warning!".
    Ref<MediaBrowserPagesController> pages = bin->pagesController();
    ASSERT_TRUE(pages);
    Ref<ui::TableView> table = pages->tableView();
    ASSERT_TRUE(table && table->window() == window.get());
    ASSERT_EQ(table->numberOfRows(), 1);
    clickThePagesListsPlus(*bin);
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == 2; }, 10));
    EXPECT_TRUE(app->runUntil([&] { return grid->nonEmptyClips().empty(); }, 10)) << "the new page is shown";
    const gfx::Rect first = table->rectOfRow(0);
    shellxvfb::click(*window, *table, {first.midX(), first.midY()});
    EXPECT_TRUE(app->runUntil([&] { return grid->nonEmptyClips().size() == 2; }, 10));

    std::vector<std::string> alerts;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        alerts.push_back(r.title);
        return KXAlertAnswer{kAlertDefaultReturn, false};
    });
    const gfx::Rect second = table->rectOfRow(1);
    shellxvfb::click(*window, *table, {second.midX(), second.midY()});
    window->makeFirstResponder(table.get());
    window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Delete, "\x7f"));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Warning!"}));
    EXPECT_TRUE(app->runUntil([&] { return table->numberOfRows() == 1; }, 10));
    alertpanel::presenter.reset();

    // A movie from a file manager dropped onto the middle of the page's row goes to its end;
    // the row dragged out carries the page's library path.
    const std::string green = colorMovie("mbx_green.avi", "green");
    ASSERT_FALSE(green.empty());
    Ref<ui::Pasteboard> onto = ui::Pasteboard::pasteboardWithUniqueName();
    onto->writeFilePaths({green});
    ui::DraggingInfo rowDrop;
    rowDrop.pasteboard = onto;
    rowDrop.sourceOperationMask = ui::kDragOperationEvery;
    const gfx::Rect pageRow = table->rectOfRow(0);
    rowDrop.locationInWindow = table->convertPointToView({pageRow.midX(), pageRow.midY()}, nullptr);
    ASSERT_TRUE(table->performDragOperation(rowDrop));
    EXPECT_TRUE(app->runUntil([&] { return grid->nonEmptyClips().size() == 3; }, 20));
    EXPECT_EQ(grid->nonEmptyClips().back()->fileName(), "mbx_green.avi");
    EXPECT_EQ(table->numberOfRows(), 1) << "no page was added";
    Ref<ui::Pasteboard> rowOut = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(pages->writeRowsToPasteboard({0}, *rowOut));
    EXPECT_EQ(rowOut->propertyListForType(MediaBrowserPagesController::kFileDragType),
              Value(Value::Array{Value(pages->pages()[0]->filePath())}));

    // The glass beside the search field offers the search kinds; the one picked is checked.
    Ref<ui::Button> glass = bin->searchKindButton();
    ASSERT_TRUE(glass && glass->window() == window.get());
    std::vector<std::string> kinds;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        kinds.clear();
        for (const Ref<ui::MenuItem>& item : menu.items()) kinds.push_back(item->title());
        return menu.itemWithTitle("Any Attribute");
    });
    glass->performClick();
    ui::Menu::setTestHandler({});
    EXPECT_EQ(kinds, (std::vector<std::string>{"Name", "Comment", "Description", "Any Attribute"}));
    EXPECT_EQ(bin->searchController()->searchKind(), 3);
    EXPECT_EQ(bin->searchController()->searchFieldMenu()->itemAtIndex(3)->state(), ui::ControlState::On);

    // The search field's action (its Return) lists the search in place of the pages; clearing
    // the field brings the pages back.
    Ref<ui::TextField> field = bin->searchField();
    ASSERT_TRUE(field && field->window() == window.get());
    field->setStringValue("mbx \"*?");
    ASSERT_TRUE(field->sendAction());
    ASSERT_TRUE(app->runUntil([&] { return pages->search() != nullptr; }, 10));
    EXPECT_EQ(pages->search()->fileName(), "search: mbx \"*?");
    EXPECT_EQ(pages->search()->filePath(), MediaBrowserSearchController::queryStringFor("mbx \"*?", 3));
    field->setStringValue("");
    ASSERT_TRUE(field->sendAction());
    EXPECT_TRUE(app->runUntil([&] { return !pages->search(); }, 10));
    EXPECT_EQ(table->numberOfRows(), 1);
}

// The play buttons under the grid bound from their right-click menus, and a row receiver whose
// window the transpose receivers move: oscsend presses them all and "Main Output" shows the clip.
// The bin's pop-ups and its manual trigger button are item controls (before, the pop-ups were
// plain window pop-ups that a right-press did not inspect and no receiver could reach, the pages
// pop-up had no view and no trigger button was on screen): a right-press inspects each pop-up
// and opens the button's item menu; an item-name receiver fed by oscsend chooses in each
// pop-up, "Manual" shows the button, and its receiver fed by oscsend releases a waiting clip.
TEST(MediaBinXvfbTest, ThePopUpsAndTheManualTriggerAreItemControlsMovedOverOSC) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverANewLayer(*c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> window = bin->dragTabWindow();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid && grid->currentLayer());
    ASSERT_TRUE(app->runUntil(
        [&] { return grid->currentDirectoryFile() && !grid->pagesPopUpButton()->selectedTitle().empty(); }, 10));
    const std::string red = colorMovie("mbx_items_red.avi", "red");
    ASSERT_FALSE(red.empty());
    // The page may hold clips of an earlier case of this program.
    ASSERT_TRUE(dropOnTheGrid(*grid, {red}, grid->nonEmptyClips().size() + 1));
    Ref<KXFile> clip;
    for (const Ref<KXFile>& f : grid->nonEmptyClips())
        if (f->fileName() == "mbx_items_red.avi") clip = f;
    ASSERT_TRUE(clip);
    Ref<J5OSCManager> manager = loopbackManager();
    Ref<J5OSCInPort> input = padsInput(*manager);
    ASSERT_TRUE(input);
    const std::string layerName = grid->currentLayer()->layerNameString();
    const std::string page = grid->pagesPopUpButton()->selectedTitle();
    // Wide enough for the whole row of pop-ups.
    const gfx::Rect was = window->frame();
    window->setFrame(gfx::Rect(was.minX(), was.minY(), 900, was.height()), true);
    ASSERT_TRUE(app->runUntil([&] { return window->frame().width() >= 899; }, 10));
    ASSERT_FALSE(page.empty());

    const struct {
        MediaBrowser::WindowPopUp which;
        Ref<MBPopUp> model;
        const char* address;
        std::string chosen;
    } popUps[] = {{MediaBrowser::kMetadataModePopUp, grid->metadataModePopUpButton(), "mode", "Dissimilar"},
                  {MediaBrowser::kMetadataLayerPopUp, grid->metadataLayerPopUpButton(), "similar",
                   grid->metadataLayerPopUpButton()->itemTitles().back()},
                  {MediaBrowser::kPagesPopUp, grid->pagesPopUpButton(), "pages", page},
                  {MediaBrowser::kLayerPopUp, grid->layerPopUpButton(), "layer", layerName},
                  {MediaBrowser::kQuantizationPopUp, grid->quantizationPopUpButton(), "quant", "Manual"}};
    for (const auto& p : popUps) {
        SCOPED_TRACE(p.address);
        Ref<KXPopUpButton> control = bin->windowPopUp(p.which);
        ASSERT_TRUE(control && control->window() == window.get());
        ASSERT_EQ(control->popUp(), p.model) << "the window shows the grid's model";
        ASSERT_TRUE(app->runUntil(
            [&] {
                shellxvfb::rightClickMenu(*window, centreOf(*control));
                return PopUpButtonUIObject::firstInspectedObject() == p.model;
            },
            10))
            << "a right-press inspects it";
        ASSERT_TRUE(p.model->chooseIndex(-1, false));
        p.model->itemNameReceiver()->setSrcString(std::string("/OSC/pads/") + p.address);
        p.model->itemNameReceiver()->setEnabled(true);
        ASSERT_EQ(devtest::oscsend(input->port(), std::string("/pads/") + p.address, "s", p.chosen), 0);
        EXPECT_TRUE(app->runUntil([&] { return p.model->selectedTitle() == p.chosen; }, 10))
            << "now " << p.model->selectedTitle();
    }
    EXPECT_TRUE(app->runUntil([&] { return grid->quantizationMode() == MediaBrowserTriggerView::kManual; }, 10));

    Ref<KXButton> trigger = bin->windowTriggerButton();
    ASSERT_TRUE(trigger && trigger->window() == window.get());
    ASSERT_TRUE(app->runUntil([&] { return !trigger->isHidden(); }, 10)) << "\"Manual\" shows the button";
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*window, centreOf(*trigger));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Use Data Source"), titles.end()) << "its item menu";
    Ref<MBTriggerButton> button = grid->quantizedTriggerButton();
    button->dataSourceDropHappened(Value::dictionary(
        {{"BoolNodeReceiver", Value::dictionary({{"src", "/OSC/pads/go"}, {"wantsEnbl", true}, {"tog", false}})}}));
    ASSERT_TRUE(button->receiver() && button->receiver()->enabled());
    grid->triggerFile(clip, true, {}, layerName);
    Ref<MBLayerItem> item = grid->layerItemForLayerName(layerName);
    ASSERT_TRUE(item && item->waitingForTrigger()) << "the clip waits for the button";
    ASSERT_EQ(devtest::oscsend(input->port(), "/pads/go", "f", "1"), 0);
    EXPECT_TRUE(app->runUntil([&] { return !item->waitingForTrigger(); }, 10)) << "OSC pressed the button";
    manager->prepareToBeDeleted();
}

// "Media Bin Options" from the window's inspect button: the Menus, Sending and Options tabs'
// pop-ups and the Sending tab's + and - are item controls (before, plain window controls that a
// right-press did nothing on and no receiver could reach). A right-press inspects each pop-up, and
// an item-name receiver fed by oscsend chooses in it with the grid following; + and - bound from
// their item menus add and remove a sender when oscsend presses them.
TEST(MediaBinXvfbTest, TheOptionsPanesPopUpsAndSenderButtonsAreItemControlsMovedOverOSC) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverOneEmptyPage(*app, *c);
    ASSERT_TRUE(bin);
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    Ref<MediaBrowserInspector> inspector = inspectFromTheWindow(*app, *c, *bin);
    ASSERT_TRUE(inspector);
    Ref<ui::Window> workspaceWindow = c->workspaceWindow();
    KXNSTabView& tabs = *inspector->tabView;
    Ref<J5OSCManager> manager = loopbackManager();
    Ref<J5OSCInPort> input = padsInput(*manager);
    ASSERT_TRUE(input);
    MBInspectorLayerController& menus = *inspector->layerController;
    MBInspectorSenderController& sending = *inspector->senderController;
    MBInspectorDisplayController& options = *inspector->displayController;

    const struct {
        int tab;
        Ref<KXPopUpButton> control;
        const char* address;
        const char* chosen;
        std::function<bool()> followed;
    } popUps[] = {
        {MediaBrowserInspector::kMenus, menus.menuSelectionMenu, "list", "Pages", [&] { return !menus.showsLayers(); }},
        {MediaBrowserInspector::kMenus, menus.voiceModePopUpButton, "voices", "Next Free Layer",
         [&] { return grid->voiceMode() == 2; }},
        {MediaBrowserInspector::kSending, sending.syncDeviceTypeMenu, "sync", "OSC",
         [&] { return grid->stateSender()->dataSender()->dataSenderType() == kDataSenderTypeOSC; }},
        {MediaBrowserInspector::kOptions, options.displayModePopUpButton, "display", "Names",
         [&] { return grid->displayMode() == 1; }},
    };
    for (const auto& p : popUps) {
        SCOPED_TRACE(p.address);
        ASSERT_TRUE(shellxvfb::choosePage(*app, workspaceWindow, tabs, p.tab));
        ASSERT_TRUE(p.control && p.control->window() == workspaceWindow.get());
        Ref<PopUpButtonUIObject> model = p.control->popUpButtonUIObject();
        ASSERT_TRUE(model);
        ASSERT_TRUE(app->runUntil(
            [&] {
                shellxvfb::rightClickMenu(*workspaceWindow, centreOf(*p.control));
                return PopUpButtonUIObject::firstInspectedObject() == model;
            },
            10))
            << "a right-press inspects it";
        model->itemNameReceiver()->setSrcString(std::string("/OSC/pads/") + p.address);
        model->itemNameReceiver()->setEnabled(true);
        ASSERT_EQ(devtest::oscsend(input->port(), std::string("/pads/") + p.address, "s", p.chosen), 0);
        EXPECT_TRUE(app->runUntil([&] { return p.control->titleOfSelectedItem() == p.chosen && p.followed(); }, 10))
            << "now " << p.control->titleOfSelectedItem();
    }

    // + and -, each bound to a pad from its item menu.
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspaceWindow, tabs, MediaBrowserInspector::kSending));
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    const size_t senders = grid->senderArray().size();
    for (const auto& [view, pad] : {std::pair{sending.addButton, "add"}, {sending.deleteButton, "delete"}}) {
        Ref<KXButton> b = std::dynamic_pointer_cast<KXButton>(view);
        ASSERT_TRUE(b && b->window() == workspaceWindow.get()) << pad;
        shellxvfb::freshInputNode(std::string("/OSC/pads/") + pad);
        shellxvfb::rightClickMenu(*workspaceWindow, centreOf(*b), [&](ui::Menu& menu) -> Ref<ui::MenuItem> {
            Ref<ui::MenuItem> item = menu.itemWithTitle("Use Data Source");
            for (const char* title : {"OSC", "pads", pad})
                item = item && item->submenu() ? item->submenu()->itemWithTitle(title) : nullptr;
            return item;
        });
        Ref<KXNodeReceiver> bound = b->buttonUIObject()->receiverArray()->lockFirstObject();
        ASSERT_TRUE(bound && bound->enabled()) << pad;
    }
    const auto press = [&](const char* pad) {
        ASSERT_EQ(devtest::oscsend(input->port(), std::string("/pads/") + pad, "f", "1"), 0);
        ASSERT_EQ(devtest::oscsend(input->port(), std::string("/pads/") + pad, "f", "0"), 0);
    };
    press("add");
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return grid->senderArray().size() == senders + 1 && sending.tableView->numberOfRows() == long(senders + 1);
        },
        10))
        << "OSC pressed +";
    tableviews::selectRowIndex(*sending.tableView, long(senders));
    press("delete");
    EXPECT_TRUE(app->runUntil([&] { return grid->senderArray().size() == senders; }, 10)) << "OSC pressed -";
    space->setNode(nullptr, "/OSC/pads");
    manager->prepareToBeDeleted();
}

TEST(MediaBinXvfbTest, OscsendPlaysNextPreviousRandomAndMovesTheWindow) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverANewLayer(*c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> window = bin->dragTabWindow();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(window && grid && grid->currentLayer());
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));
    // The clips of earlier tests stay on the first page: a new page from the pages list's plus.
    std::vector<Ref<ButtonUIObjectControl>> controls;
    Ref<BottomBarPlusMinus> pagesBar;
    std::function<void(const Ref<ui::View>&)> find = [&](const Ref<ui::View>& v) {
        if (auto b = std::dynamic_pointer_cast<ButtonUIObjectControl>(v)) controls.push_back(b);
        if (auto b = std::dynamic_pointer_cast<BottomBarPlusMinus>(v)) pagesBar = b;
        for (const Ref<ui::View>& sub : v->subviews()) find(sub);
    };
    find(bin->contentView());
    ASSERT_TRUE(pagesBar);
    pagesBar->updateSprites();
    ASSERT_TRUE(pagesBar->newButton());
    const Ref<KXFile> firstPage = grid->currentDirectoryFile();
    shellxvfb::clickSprite(*window, *pagesBar, *pagesBar->newButton());
    ASSERT_TRUE(app->runUntil([&] { return grid->currentDirectoryFile() != firstPage; }, 10));
    ASSERT_TRUE(grid->nonEmptyClips().empty());
    const std::string red = colorMovie("mbx_red.avi", "red"), yellow = colorMovie("mbx_yellow.avi", "yellow"),
                      blue = colorMovie("mbx_blue.avi", "blue");
    ASSERT_FALSE(red.empty() || yellow.empty() || blue.empty());
    ASSERT_TRUE(dropOnTheGrid(*grid, {red, yellow, blue}, 3));

    Ref<J5OSCManager> manager = loopbackManager();
    Ref<J5OSCInPort> input = padsInput(*manager);
    ASSERT_TRUE(input);
    for (const char* pad : {"next", "prev", "rand", "row", "down", "shift"})
        shellxvfb::freshInputNode(std::string("/OSC/pads/") + pad);

    // Each play button from its control in the window: a right click, "Use Data Source" and
    // the pad's node.
    auto controlOf = [&](const Ref<ButtonUIObject>& model) -> Ref<ButtonUIObjectControl> {
        for (const Ref<ButtonUIObjectControl>& b : controls)
            if (b->button() == model) return b;
        return nullptr;
    };
    for (auto [model, pad] : {std::pair{grid->playNextButton(), "next"},
                              {grid->playPrevButton(), "prev"},
                              {grid->playRandButton(), "rand"}}) {
        Ref<ButtonUIObjectControl> control = controlOf(model);
        ASSERT_TRUE(control && control->window() == window.get()) << pad;
        const gfx::Point at =
            control->convertPointToView({control->bounds().midX(), control->bounds().midY()}, nullptr);
        shellxvfb::rightClickMenu(*window, at, [&](ui::Menu& menu) -> Ref<ui::MenuItem> {
            Ref<ui::MenuItem> item = menu.itemWithTitle("Use Data Source");
            for (const char* title : {"OSC", "pads", pad})
                item = item && item->submenu() ? item->submenu()->itemWithTitle(title) : nullptr;
            return item;
        });
        Ref<KXNodeReceiver> bound = model->receiverArray()->lockFirstObject();
        ASSERT_TRUE(bound) << pad;
        EXPECT_EQ(bound->srcString(), std::string("/OSC/pads/") + pad);
    }
    // A pad's press and release.
    auto press = [&](const char* pad) {
        ASSERT_EQ(devtest::oscsend(input->port(), std::string("/pads/") + pad, "f", "1"), 0);
        ASSERT_EQ(devtest::oscsend(input->port(), std::string("/pads/") + pad, "f", "0"), 0);
    };
    auto shows = [&](RGBA expected) {
        RGBA seen;
        const bool ok = app->runUntil(
            [&] {
                seen = mainOutputCentre();
                return rendertest::near(seen, expected, 40);
            },
            20);
        EXPECT_TRUE(ok) << "Main Output " << seen << ", expected " << expected;
        return ok;
    };
    const RGBA kRed{254, 0, 0, 255}, kYellow{254, 254, 0, 255}, kBlue{0, 0, 254, 255};
    struct Step {
        const char* pad;
        RGBA colour;
    };
    // Nothing on the layer: next starts at the first clip; previous wraps past the first.
    for (const Step& s : std::vector<Step>{{"next", kRed}, {"next", kYellow}, {"prev", kRed}, {"prev", kBlue}}) {
        press(s.pad);
        ASSERT_TRUE(shows(s.colour)) << s.pad;
    }
    press("rand");
    RGBA seen;
    EXPECT_TRUE(app->runUntil(
        [&] {
            seen = mainOutputCentre();
            return rendertest::near(seen, kRed, 40) || rendertest::near(seen, kYellow, 40);
        },
        20))
        << "random leaves the blue clip: " << seen;
    // The mouse still plays them: a click on "Next".
    const Ref<ButtonUIObjectControl> next = controlOf(grid->playNextButton());
    shellxvfb::click(*window, *next, {next->bounds().midX(), next->bounds().midY()});
    EXPECT_TRUE(app->runUntil([&] { return !rendertest::near(mainOutputCentre(), seen, 40); }, 20))
        << "a click on Next moved on from " << seen;

    // One row receiver over a window of one clip, moved by transpose down and by index.
    Ref<MBTriggerReceiver> row = grid->createRowReceiver();
    row->setSrcString("/OSC/pads/row");
    row->setEnabled(true);
    grid->transposeDownReceiver()->setSrcString("/OSC/pads/down");
    grid->transposeDownReceiver()->setEnabled(true);
    grid->transposeReceiver()->setSrcString("/OSC/pads/shift");
    grid->transposeReceiver()->setEnabled(true);
    press("row");
    EXPECT_TRUE(shows(kRed));
    press("down");
    EXPECT_TRUE(app->runUntil([&] { return grid->transpose() == 1; }, 20)) << grid->transpose();
    press("row");
    EXPECT_TRUE(shows(kYellow));
    ASSERT_EQ(devtest::oscsend(input->port(), "/pads/shift", "f", "2"), 0);
    EXPECT_TRUE(app->runUntil([&] { return grid->transpose() == 2; }, 20)) << grid->transpose();
    press("row");
    EXPECT_TRUE(shows(kBlue));
    manager->prepareToBeDeleted();
}

// Clips dragged out of a second bin's grid, showing another page, onto the first bin's grid:
// a move leaves a gap in the second page, a copy-only drag leaves it its clip; each lands before
// the cell it was dropped on.
TEST(MediaBinXvfbTest, ClipsFromAnotherBinMoveOrCopyIntoThePageWhereDropped) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverOneEmptyPage(*app, *c);
    ASSERT_TRUE(bin);
    Ref<MediaBrowser> other = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(other);
    if (other == bin)
        for (const auto& w : DragTabWindow::openWindows())
            if (auto b = std::dynamic_pointer_cast<MediaBrowser>(w->selectedController()); b && b != bin) other = b;
    ASSERT_NE(other, bin);
    Ref<MediaBrowserTriggerView> grid = bin->triggerView(), otherGrid = other->triggerView();
    ASSERT_TRUE(grid && otherGrid);
    // The second bin's pages list adds a page, which that bin shows.
    clickThePagesListsPlus(*other);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(app->runUntil([&] { return otherGrid->currentDirectoryFile() != grid->currentDirectoryFile(); }, 10));

    const std::string red = colorMovie("mbo_red.avi", "red"), blue = colorMovie("mbo_blue.avi", "blue"),
                      green = colorMovie("mbo_green.avi", "green"), yellow = colorMovie("mbo_yellow.avi", "yellow");
    ASSERT_FALSE(red.empty() || blue.empty() || green.empty() || yellow.empty());
    ASSERT_TRUE(dropOnTheGrid(*grid, {red, blue}, 2));
    ASSERT_TRUE(dropOnTheGrid(*otherGrid, {green, yellow}, 2));

    // The green clip, moved before the blue one.
    otherGrid->selectIndexes({0}, false);
    Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(otherGrid->writeSelectionToPasteboard(*drag));
    ASSERT_TRUE(dropOnCell(*grid, drag, 1, MediaBrowserTriggerView::kDragSourceOperations));
    // The cell it left is a gap until gaps are closed.
    long yellowCell = -1;
    EXPECT_TRUE(app->runUntil(
        [&] {
            const std::vector<Ref<KXFile>> left = otherGrid->displayedFiles();
            for (size_t k = 0; k < left.size(); ++k)
                if (left[k]->fileName() == "mbo_yellow.avi") yellowCell = long(k);
            return clipNames(*grid).size() == 3 && left.size() == 2 && left[0]->isEmptyFile() && yellowCell == 1;
        },
        20));
    EXPECT_EQ(clipNames(*grid), (std::vector<std::string>{"mbo_red.avi", "mbo_green.avi", "mbo_blue.avi"}));
    EXPECT_EQ(clipNames(*otherGrid), (std::vector<std::string>{"mbo_yellow.avi"}));

    // The yellow clip, copied before the red one: both pages hold it.
    otherGrid->selectIndexes({yellowCell}, false);
    drag = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(otherGrid->writeSelectionToPasteboard(*drag));
    ASSERT_TRUE(dropOnCell(*grid, drag, 0, ui::kDragOperationCopy));
    EXPECT_TRUE(app->runUntil([&] { return clipNames(*grid).size() == 4; }, 20));
    EXPECT_EQ(clipNames(*grid),
              (std::vector<std::string>{"mbo_yellow.avi", "mbo_red.avi", "mbo_green.avi", "mbo_blue.avi"}));
    EXPECT_EQ(clipNames(*otherGrid), (std::vector<std::string>{"mbo_yellow.avi"}));
}

// The bin's grid handled with the mouse: movies dropped before a cell, the filter under the
// grid, a right click on a clip whose menu deletes it after "Warning!", and a clip dragged
// back onto the grid reorders the page.
TEST(MediaBinXvfbTest, TheGridTakesDropsFiltersAndDeletesFromItsMenu) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverOneEmptyPage(*app, *c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> window = bin->dragTabWindow();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid && grid->window() == window.get());
    auto shown = [&] { return clipNames(*grid); };
    auto cellPoint = [&](long cell) { return cellPointIn(*grid, cell); };
    auto dropAt = [&](const Ref<ui::Pasteboard>& pb, long cell, unsigned mask) {
        return dropOnCell(*grid, pb, cell, mask);
    };

    // Two movies from a file manager, then a third dropped before the second.
    const std::string red = colorMovie("mbm_red.avi", "red"), green = colorMovie("mbm_green.avi", "green"),
                      blue = colorMovie("mbm_blue.avi", "blue");
    ASSERT_FALSE(red.empty() || green.empty() || blue.empty());
    Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
    drag->writeFilePaths({red, blue});
    ASSERT_TRUE(dropAt(drag, -1, ui::kDragOperationEvery));
    ASSERT_TRUE(app->runUntil([&] { return shown().size() == 2; }, 20));
    drag->writeFilePaths({green});
    ASSERT_TRUE(dropAt(drag, 1, ui::kDragOperationEvery));
    ASSERT_TRUE(app->runUntil([&] { return shown().size() == 3; }, 20));
    EXPECT_EQ(shown(), (std::vector<std::string>{"mbm_red.avi", "mbm_green.avi", "mbm_blue.avi"}));

    // The filter under the grid.
    Ref<ui::TextField> filter = bin->filterField();
    ASSERT_TRUE(filter && filter->window() == window.get());
    filter->setStringValue("BLUE");
    ASSERT_TRUE(filter->sendAction());
    EXPECT_EQ(grid->displayedFiles().size(), 1u);
    filter->setStringValue("");
    ASSERT_TRUE(filter->sendAction());
    EXPECT_EQ(grid->displayedFiles().size(), 3u);

    // The first clip dragged before the third: the page is reordered.
    grid->selectIndexes({0}, false);
    Ref<ui::Pasteboard> own = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(grid->writeSelectionToPasteboard(*own));
    ASSERT_TRUE(dropAt(own, 2, MediaBrowserTriggerView::kDragSourceOperations));
    ASSERT_TRUE(app->runUntil([&] { return shown().front() == "mbm_green.avi"; }, 20));
    EXPECT_EQ(shown(), (std::vector<std::string>{"mbm_green.avi", "mbm_red.avi", "mbm_blue.avi"}));

    // A right click on the red clip; its menu's Delete asks, then leaves a placeholder.
    std::vector<std::string> alerts;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        alerts.push_back(r.title + ": " + r.message);
        return KXAlertAnswer{kAlertDefaultReturn, false};
    });
    std::vector<std::string> menus;
    std::vector<std::string> submenus;
    std::string chosen = "Delete";
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        menu.update();
        menus.push_back(menu.title());
        for (const char* title : {"Favorites", "Sources", "Recent Files", "Recent Places", "Sort", "Columns"})
            if (Ref<ui::MenuItem> sub = menu.itemWithTitle(title); sub && sub->submenu()) submenus.push_back(title);
        Ref<ui::MenuItem> item = menu.itemWithTitle(chosen);
        return item && item->isEnabled() ? item : nullptr;
    });
    long redCell = -1;
    const std::vector<Ref<KXFile>> cells = grid->displayedFiles();
    for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k]->fileName() == "mbm_red.avi") redCell = long(k);
    ASSERT_GE(redCell, 0);
    grid->deselectAll();
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, cellPoint(redCell)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, cellPoint(redCell)));
    EXPECT_EQ(menus, (std::vector<std::string>{"Media Bin"}));
    EXPECT_EQ(submenus,
              (std::vector<std::string>{"Favorites", "Sources", "Recent Files", "Recent Places", "Sort", "Columns"}));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Warning!: Are you sure you want to remove mbm_red.avi?"}));
    EXPECT_TRUE(app->runUntil([&] { return shown().size() == 2; }, 20));
    EXPECT_EQ(shown(), (std::vector<std::string>{"mbm_green.avi", "mbm_blue.avi"}));
    alertpanel::presenter.reset();
    // A right click on the blue clip and "Reveal in File Manager" shows its movie.
    std::vector<std::string> revealed;
    fileviewer::revealing.install(
        [&](const std::vector<std::string>& paths) { revealed.insert(revealed.end(), paths.begin(), paths.end()); });
    chosen = "Reveal in File Manager";
    long blueCell = -1;
    const std::vector<Ref<KXFile>> now = grid->displayedFiles();
    for (size_t k = 0; k < now.size(); ++k)
        if (now[k] && now[k]->fileName() == "mbm_blue.avi") blueCell = long(k);
    ASSERT_GE(blueCell, 0);
    grid->deselectAll();
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, cellPoint(blueCell)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, cellPoint(blueCell)));
    fileviewer::revealing.reset();
    EXPECT_EQ(revealed, (std::vector<std::string>{blue}));
    // "Add to Favorites" puts the blue clip at the end of "/Favorites".
    Ref<KXFile> favorites = KXFileManager::fileAtPath("/Favorites");
    ASSERT_TRUE(favorites);
    auto inFavorites = [&] {
        for (const Ref<KXFile>& f : favorites->contents())
            if (f && f->fileName() == "mbm_blue.avi") return true;
        return false;
    };
    ASSERT_FALSE(inFavorites());
    chosen = "Add to Favorites";
    grid->deselectAll();
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, cellPoint(blueCell)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, cellPoint(blueCell)));
    EXPECT_TRUE(app->runUntil(inFavorites, 10));
    EXPECT_EQ(shown(), (std::vector<std::string>{"mbm_green.avi", "mbm_blue.avi"})) << "the page keeps its clips";
    // The user's favourites keep none of this case's clips.
    if (auto kept = std::dynamic_pointer_cast<KXFileCollection>(favorites)) {
        std::vector<Ref<KXFile>> added;
        for (const Ref<KXFile>& f : kept->contents())
            if (f && f->fileName() == "mbm_blue.avi") added.push_back(f);
        kept->removeFilesFromArray(added);
    }
    // "Inspect" shows the clip in the workspace inspector's Files tab.
    chosen = "Inspect";
    grid->deselectAll();
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, cellPoint(blueCell)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, cellPoint(blueCell)));
    // "Open File Browser" brings the file browser window up.
    chosen = "Open File Browser";
    ASSERT_FALSE(FileBrowser::shared()->window()->isVisible());
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, cellPoint(blueCell)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, cellPoint(blueCell)));
    EXPECT_TRUE(app->runUntil([] { return FileBrowser::shared()->window()->isVisible(); }, 10));
    FileBrowser::shared()->window()->orderOut();
    ui::Menu::setTestHandler({});
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(workspace && workspace->tabView());
    ASSERT_TRUE(workspace->tabView()->selectedTabViewItem());
    EXPECT_EQ(workspace->tabView()->selectedTabViewItem()->identifier(), "Files");
    Ref<ProjFiles> files = ProjFiles::mainInstance();
    ASSERT_TRUE(files);
    const std::vector<Ref<KXFile>> inspected = files->browserController()->filesToActOn();
    ASSERT_EQ(inspected.size(), 1u);
    EXPECT_EQ(inspected.front()->fileName(), "mbm_blue.avi");

    // A layer for the Triggers tab's layer column, from Output > New Test Pattern Layer.
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    Ref<ui::MenuItem> pattern =
        output && output->submenu() ? output->submenu()->itemWithTitle("New Test Pattern Layer") : nullptr;
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    ASSERT_TRUE(app->runUntil([&] { return Canvas::mainCanvas()->layerArray()->count() == 1; }, 10));
    const std::string patternName = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0)->layerNameString();

    // The window's inspect button shows "Media Bin Options" for the grid in the workspace
    // window: five tabs; the Triggers tab's + adds a row receiver that its row then inspects, and
    // its layer pop-up is clicked.
    Ref<MediaBrowserInspector> inspector = inspectFromTheWindow(*app, *c, *bin);
    ASSERT_TRUE(inspector);
    Ref<ui::Window> workspaceWindow = c->workspaceWindow();
    KXNSTabView& tabs = *inspector->tabView;
    std::vector<std::string> titles;
    for (const Ref<KXNSTabViewItem>& item : tabs.tabViewItems()) titles.push_back(item->label());
    EXPECT_EQ(titles, (std::vector<std::string>{"Triggers", "Control", "Menus", "Sending", "Options"}));
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspaceWindow, tabs, MediaBrowserInspector::kTriggers));
    MBInspectorTriggerItemController& triggers = *inspector->itemController;
    ASSERT_TRUE(triggers.addButton && triggers.addButton->window() == workspaceWindow.get());
    triggers.addButton->toggle();  // an item control: it acts through the main queue
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return triggers.tableView->numberOfRows() == 1;
        },
        10));
    EXPECT_EQ(grid->rowReceiverCount(), 1);
    EXPECT_TRUE(app->runUntil([&] { return grid->rowReceiverAtIndex(0)->inspected(); }, 10))
        << "the new row is selected and its receiver inspected";
    // The page's buttons are item controls: a right press shows each one's item menu.
    for (const Ref<KXButton>& b :
         {triggers.addButton, triggers.deleteButton, triggers.deleteAllButton, triggers.detectButton}) {
        ASSERT_TRUE(b && b->window() == workspaceWindow.get());
        const std::vector<std::string> menu = shellxvfb::rightClickMenu(
            *workspaceWindow, b->convertPointToView({b->bounds().midX(), b->bounds().midY()}, nullptr));
        EXPECT_TRUE(!menu.empty() && menu.front() == "Use Data Source") << b->title();
    }
    // A second row dragged above the first: the rows swap.
    triggers.addButton->toggle();
    ASSERT_TRUE(app->runUntil([&] { return grid->rowReceiverCount() == 2; }, 10));
    const Ref<MBTriggerReceiver> secondRow = grid->rowReceiverAtIndex(1);
    Ref<ui::Pasteboard> rowDrag = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(triggers.writeRowsToPasteboard({1}, *rowDrag));
    ASSERT_TRUE(triggers.acceptDrop(*rowDrag, 0));
    EXPECT_EQ(grid->rowReceiverAtIndex(0), secondRow);
    // The layer column's pop-up, clicked on the first row: the layer chosen becomes the row's
    // and "<Default>" clears it.
    std::vector<std::string> offered;
    std::string pick = patternName;
    ui::Menu::setTestHandler([&](ui::Menu& menu) {
        offered.clear();
        for (const Ref<ui::MenuItem>& item : menu.items())
            offered.push_back(item->isSeparatorItem() ? "-" : item->title());
        return menu.itemWithTitle(pick);
    });
    const auto clickLayerCell = [&] {
        const gfx::Rect cell =
            triggers.tableView->frameOfCellAtColumn(triggers.tableView->columnWithIdentifier("Layer"), 0);
        shellxvfb::click(*workspaceWindow, *triggers.tableView, {cell.midX(), cell.midY()});
    };
    ASSERT_TRUE(
        app->runUntil([&] { return triggers.layersMenu() && triggers.layersMenu()->numberOfItems() == 3; }, 10));
    clickLayerCell();
    EXPECT_EQ(offered, (std::vector<std::string>{"<Default>", "-", patternName}));
    EXPECT_EQ(grid->rowReceiverAtIndex(0)->layerName(), patternName);
    pick = "<Default>";
    clickLayerCell();
    EXPECT_EQ(grid->rowReceiverAtIndex(0)->layerName(), "");
    ui::Menu::setTestHandler({});
    // The Source column's image pops up the node menu: the node chosen becomes the row's source.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/mbxsrc/pad", true));
    {
        sourcemenuxvfb::Picker picker;
        picker.pick = {"mbxsrc", "pad"};
        ASSERT_TRUE(triggers.sourceColumn);
        ASSERT_TRUE(sourcemenuxvfb::clickSourceImage(*triggers.tableView, *triggers.sourceColumn, "path", 0, picker));
        ASSERT_GE(picker.shown.size(), 3u);
        EXPECT_EQ(picker.shown[0], "Clear Receiver");
        EXPECT_TRUE(app->runUntil([&] { return grid->rowReceiverAtIndex(0)->srcString() == "/mbxsrc/pad"; }, 10));
        EXPECT_TRUE(grid->rowReceiverAtIndex(0)->enabled());
    }
    // "MIDI Notes" from the detect-kind pop-up: the second row, learning alone, passes over a
    // controller change and an OSC press and takes the note.
    ASSERT_EQ(triggers.detectKindButton->window(), workspaceWindow.get());
    EXPECT_EQ(triggers.detectKindButton->allItemNames(),
              (std::vector<std::string>{"All", "MIDI", "MIDI Notes", "OSC", "DMX", "Key", "Button"}));
    triggers.detectKindButton->selectItemAtIndex(2);
    triggers.detectStylePUB->selectItemAtIndex(0);
    const gfx::Rect secondName =
        triggers.tableView->frameOfCellAtColumn(triggers.tableView->columnWithIdentifier("name"), 1);
    shellxvfb::click(*workspaceWindow, *triggers.tableView, {secondName.midX(), secondName.midY()});
    ASSERT_TRUE(app->runUntil([&] { return triggers.selectedRow() == 1; }, 10));
    triggers.detectButton->toggle();
    const Ref<MBTriggerReceiver> learner = grid->rowReceiverAtIndex(1);
    ASSERT_TRUE(app->runUntil([&] { return learner->detectFlag(); }, 10));
    std::thread input([] {
        OSCAddressSpace& space = *OSCAddressSpace::mainAddressSpace();
        controlnotes::postDetect(KXMIDIDetectNotification, space.findNodeForAddress("/MIDI/ch. 14/ctrl [9]", true));
        controlnotes::postDetect(KXOSCDetectNotification, space.findNodeForAddress("/OSC/mbxpads/1", true));
        controlnotes::postDetect(KXMIDIDetectNotification, space.findNodeForAddress("/MIDI/ch. 14/note [48]", true));
    });
    input.join();
    EXPECT_TRUE(app->runUntil([&] { return learner->srcString() == "/MIDI/ch. 14/note [48]"; }, 10))
        << learner->srcString();
    // The Control tab's Source column offers the same menu.
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspaceWindow, tabs, MediaBrowserInspector::kControl));
    MBInspectorNavController& control = *inspector->navController;
    {
        sourcemenuxvfb::Picker picker;
        picker.pick = {"mbxsrc", "pad"};
        ASSERT_TRUE(control.sourceColumn && control.tableView->window() == workspaceWindow.get());
        ASSERT_TRUE(sourcemenuxvfb::clickSourceImage(*control.tableView, *control.sourceColumn, "path", 4, picker));
        EXPECT_TRUE(app->runUntil([&] { return grid->triggerByFloatReceiver()->srcString() == "/mbxsrc/pad"; }, 10));
    }
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbxsrc");
    // Options: a column count typed in the field lays the grid out again.
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspaceWindow, tabs, MediaBrowserInspector::kOptions));
    MBInspectorDisplayController& options = *inspector->displayController;
    options.autoSizeButton->setState(ui::ControlState::Off);
    options.autoSizeButton->sendAction();
    options.columnsField->setStringValue("3");
    ASSERT_TRUE(options.columnsField->sendAction());
    EXPECT_EQ(grid->columns(), 3);
    // Sending: the pads' protocol set to OSC shows the state sender's templates in "Media Bin
    // UI Sync" beside it.
    ASSERT_TRUE(shellxvfb::choosePage(*app, workspaceWindow, tabs, MediaBrowserInspector::kSending));
    MBInspectorSenderController& sending = *inspector->senderController;
    ASSERT_TRUE(sending.syncDeviceTypeMenu->window() == workspaceWindow.get());
    // A sender from +; its type cell, clicked once to select and again, offers the protocols,
    // and then its output cell the outputs of the protocol chosen.
    std::dynamic_pointer_cast<KXButton>(sending.addButton)->toggle();  // acts through the main queue
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return sending.tableView->numberOfRows() == 1;
        },
        10));
    const Ref<DataSender> announce = grid->senderArray().front();
    std::vector<std::string> popped;
    std::string choice;
    int pops = 0;
    ui::Menu::setTestHandler([&](ui::Menu& menu) {
        ++pops;
        popped.clear();
        for (const Ref<ui::MenuItem>& item : menu.items()) popped.push_back(item->title());
        return menu.itemWithTitle(choice);
    });
    const auto clickSendCell = [&](const char* column) {
        const gfx::Rect cell =
            sending.tableView->frameOfCellAtColumn(sending.tableView->columnWithIdentifier(column), 0);
        shellxvfb::click(*workspaceWindow, *sending.tableView, {cell.midX(), cell.midY()});
    };
    tableviews::selectRowIndex(*sending.tableView, -1);
    choice = "OSC";
    clickSendCell("type");
    EXPECT_EQ(pops, 0) << "the first click selects the row";
    EXPECT_EQ(sending.tableView->selectedRow(), 0);
    clickSendCell("type");
    EXPECT_EQ(popped, (std::vector<std::string>{"None", "OSC", "MIDI", "DMX"}));
    EXPECT_TRUE(app->runUntil([&] { return announce->dataSenderType() == kDataSenderTypeOSC; }, 10));
    const Ref<ui::Menu> oscOutputs = sending.cellForType(kDataSenderTypeOSC)->menu();
    ASSERT_TRUE(oscOutputs && oscOutputs->numberOfItems() > 0);
    choice = oscOutputs->itemAtIndex(0)->title();
    clickSendCell("output");
    std::vector<std::string> outputTitles;
    for (const Ref<ui::MenuItem>& item : oscOutputs->items()) outputTitles.push_back(item->title());
    EXPECT_EQ(popped, outputTitles);
    ui::Menu::setTestHandler({});
    sending.syncDeviceTypeMenu->selectItemAtIndex(1);
    Ref<MBStateSenderInspector> sync = MBStateSenderInspector::shared();
    EXPECT_TRUE(app->runUntil([&] { return sync->sender() == grid->stateSender(); }, 10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *sync, workspaceWindow));
    EXPECT_TRUE(app->runUntil(
        [&] {
            if (sync->needsRefresh()) sync->refresh();
            return sync->tableView->numberOfRows() == 5;
        },
        10));
    KXPlugin::uninspectThisObject(bin);
    EXPECT_TRUE(app->runUntil([&] { return !inspector->grid() && !sync->sender(); }, 10));
}

// The bin's window is a split view: the pages pane beside the grid pane, its divider kept
// between 50 and 150 unless the pages pane collapses. Its snapshot carries the split view, the
// pages selected when there are two or more, and its own preset list, whose presets recall the
// divider; a snapshot without those keys leaves them as they are.
TEST(MediaBinXvfbTest, TheSplitViewSelectedPagesAndLocalPresetsAreSavedAndRecalled) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newBinOverOneEmptyPage(*app, *c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> window = bin->dragTabWindow();
    Ref<KXNSSplitView> split = bin->splitView();
    ASSERT_TRUE(window && split);
    EXPECT_EQ(split->window(), window.get());
    const Ref<ui::View> pagesPane = bin->splitViewPagesSubview(), binPane = bin->splitViewBinSubview();
    ASSERT_TRUE(pagesPane && binPane);
    EXPECT_EQ(pagesPane->superview(), split.get());
    EXPECT_EQ(bin->pagesController()->tableView()->window(), window.get());
    EXPECT_TRUE(bin->triggerView()->isDescendantOf(binPane.get()));
    Ref<LocalPresetControl> strip = bin->localPresetControl();
    ASSERT_TRUE(strip && strip->window() == window.get());
    Ref<LocalPresetUIObject> presets = strip->localPresetUIObject();
    EXPECT_EQ(presets->presetTypeString(), "MB");
    EXPECT_TRUE(app->runUntil(
        [&] {
            const double at = split->positionOfDividerAtIndex(0);
            return at >= MediaBrowser::kMinPagesDivider && at <= MediaBrowser::kMaxPagesDivider;
        },
        10))
        << "the new window's pages pane is " << split->positionOfDividerAtIndex(0) << " wide";

    // The divider as the user leaves it: inside the limits, or the pages pane collapsed.
    struct Move {
        double to, kept;
    };
    for (const Move& m : {Move{120, 120}, Move{300, 150}, Move{20, 50}, Move{0, 0}, Move{90, 90}}) {
        split->setPositionOfDividerAtIndex(m.to, 0);
        split->noteSplitterMoved();
        EXPECT_EQ(split->positionOfDividerAtIndex(0), m.kept) << m.to;
    }
    // A double click on the divider collapses the pages pane (saved so in "splitView"); another
    // brings it back at its width. The grid pane never collapses.
    struct DoubleClick {
        bool collapsed;
        double at;
    };
    for (const DoubleClick& d : {DoubleClick{true, 0}, DoubleClick{false, 90}}) {
        const gfx::Rect divider = split->dividerRect(0);
        ASSERT_GT(divider.width(), 0);
        shellxvfb::click(*window, *split, {divider.midX(), divider.midY()}, 2);
        EXPECT_EQ(split->isSubviewCollapsed(pagesPane.get()), d.collapsed);
        EXPECT_FALSE(split->isSubviewCollapsed(binPane.get()));
        EXPECT_EQ(split->positionOfDividerAtIndex(0), d.at);
        EXPECT_EQ(bin->createSnapshot()["splitView"]["positions"].at(0), Value(float(d.at)));
    }

    // Two pages selected go into the snapshot; one does not.
    clickThePagesListsPlus(*bin);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(app->runUntil([&] { return bin->pagesController()->pages().size() == 2; }, 10));
    const std::vector<Ref<KXFile>> pages = bin->pagesController()->pages();
    bin->pagesController()->selectPages({pages[0]});
    EXPECT_FALSE(bin->createSnapshot().has("selectedPages"));
    bin->pagesController()->selectPages(pages);
    const Value snap = bin->createSnapshot();
    EXPECT_EQ(snap["selectedPages"], Value::array({Value(pages[0]->uniqueFileID()), Value(pages[1]->uniqueFileID())}));
    EXPECT_EQ(snap["splitView"], split->createSnapshot());
    EXPECT_TRUE(snap["lclPrsts"].isDictionary());

    // A preset holds the divider and the selection; recalled, both come back.
    Ref<KXUIObjectPreset> preset = presets->plusButtonUsed();
    ASSERT_TRUE(preset);
    split->setPositionOfDividerAtIndex(140, 0);
    bin->pagesController()->selectPages({pages[1]});
    presets->presetTriggered(preset);
    EXPECT_TRUE(app->runUntil([&] { return split->positionOfDividerAtIndex(0) == 90; }, 10))
        << split->positionOfDividerAtIndex(0);
    EXPECT_EQ(bin->pagesController()->selectedPages(), pages);

    // A second bin takes the first one's snapshot, presets included; an older snapshot without
    // the new keys changes none of them.
    Ref<MediaBrowser> other = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(other && other != bin && other->splitView());
    other->loadSnapshot(snap);
    EXPECT_EQ(other->splitView()->positionOfDividerAtIndex(0), 90);
    EXPECT_EQ(other->pagesController()->selectedPages(), pages);
    EXPECT_EQ(other->localPresetList()->presetArrayCount(), 0) << "the snapshot was taken before the preset";
    other->loadSnapshot(bin->createSnapshot());
    EXPECT_EQ(other->localPresetList()->presetArrayCount(), 1);
    other->splitView()->setPositionOfDividerAtIndex(130, 0);
    Value older = bin->createSnapshot();
    for (const char* key : {"splitView", "selectedPages", "lclPrsts"}) older.remove(key);
    other->loadSnapshot(older);
    EXPECT_EQ(other->splitView()->positionOfDividerAtIndex(0), 130);
    EXPECT_EQ(other->localPresetList()->presetArrayCount(), 1);
}
