// The cue list on a real X server: the Plugins tab's new-plug-in menu makes a "Cue List" whose
// window shows the outline of its five default cues; + adds a cue one second after the last,
// a click selects a row and − deletes it; the pause button, the time slider (dragged on the
// screen) and the next-cue button move the timeline, whose label and published value follow; a clock picked in the
// sync pop-up makes it count measures; Export… and Import… write and read a CSV file through
// their panels; the list is saved and restored with the project's plug-ins; a playing list's
// rows, jump buttons and labels follow its time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/control/inspectors/DragPayloads.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/controls/KXColorWellCell.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/cues/CuesPluginOptions.h"
#include "app/plugins/cues/KXNSCuesOutlineView.h"
#include "app/project/ProjLayers.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/sequencers_xvfb/DragArrowXvfb.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/SliderXvfbSupport.h"
#include "tests/kits/glkit/FakeClock.h"

namespace {
// The texts of a column's cells, row by row, as the outline's data source answers them.
std::vector<std::string> column(KXNSOutlineView& outline, const char* id) {
    std::vector<std::string> out;
    ui::TableColumn* col = nullptr;
    for (auto& c : outline.tableColumns())
        if (c->identifier() == id) col = c.get();
    auto ds = outline.outlineDataSource();
    if (!col || !ds) return out;
    for (long row = 0; row < outline.numberOfRows(); ++row)
        out.push_back(ds->objectValueForTableColumnByItem(&outline, col, outline.itemAtRow(row)).toString());
    return out;
}
// The button of that title among the view's subviews, at any depth.
Ref<ui::Button> buttonTitled(ui::View& view, const std::string& title) {
    for (auto& sub : view.subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(sub); b && b->title() == title) return b;
        if (auto found = buttonTitled(*sub, title)) return found;
    }
    return nullptr;
}
long columnIndex(const KXNSOutlineView& outline, const std::string& id) {
    const auto& columns = outline.tableColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->identifier() == id) return long(i);
    return kNotFound;
}
double colourDistance(const ui::Color& a, const ui::Color& b) {
    return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue) +
           std::fabs(a.alpha - b.alpha);
}
// Whether the top edge of a row's cell in the column is drawn in another colour than the
// middle of the row's gap above the text: the frame of a current cue's time cell.
bool cellIsFramed(KXNSOutlineView& outline, long row, const std::string& id) {
    Ref<ui::Image> shot = outline.grab();
    if (!shot) return false;
    const gfx::Rect cell = outline.frameOfCellAtColumn(columnIndex(outline, id), row);
    const int x = int(cell.maxX()) - 4, top = int(std::ceil(cell.minY())), inside = top + 2;
    const ui::Color edge = shot->colorAt(x, top), gap = shot->colorAt(x, inside);
    return colourDistance(edge, gap) > 0.3;
}
// Whether anything is drawn across the middle of a row's cell in the column (its edges left out).
bool cellHasInk(KXNSOutlineView& outline, long row, const std::string& id) {
    Ref<ui::Image> shot = outline.grab();
    if (!shot) return false;
    const gfx::Rect cell = outline.frameOfCellAtColumn(columnIndex(outline, id), row);
    const int y = int(cell.midY()), from = int(cell.minX()) + 16, to = int(cell.maxX()) - 3;
    const ui::Color ground = shot->colorAt(int(cell.maxX()) - 3, int(cell.minY()) + 2);
    for (int x = from; x < to; ++x)
        if (colourDistance(shot->colorAt(x, y), ground) > 0.3) return true;
    return false;
}
// A "Cue List" made from the Plugins tab's menu, shown in a window of its own.
void newListInItsWindow(AppController& c, ui::Application& app, Ref<CuesPlugin>& plugin, Ref<DragTabWindow>& window) {
    plugin = std::dynamic_pointer_cast<CuesPlugin>(shellxvfb::newPluginFromThePluginsTab(c, "Cue List"));
    ASSERT_TRUE(plugin);
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app.runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
}
}  // namespace

TEST(CueListXvfbTest, NewCueListFromThePluginsTabAddsAndDeletesRows) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    CuesPlugin::setSuppressDeleteWarning(false);
    setAlertTestAnswer(kAlertDefaultReturn);

    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Cue List"));
    auto lists = CuesPlugin::livePlugins();
    ASSERT_EQ(lists.size(), 1u);
    Ref<CuesPlugin> plugin = lists.front();
    EXPECT_EQ(plugin->pluginName(), "Cue List 1");
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));

    Ref<KXNSOutlineView> outline = plugin->outlineView();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->window(), window.get());
    CuesPlugin::PanelControls controls = plugin->panelControls();
    ASSERT_TRUE(controls.add && controls.remove && controls.timeLabel);
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    EXPECT_EQ(column(*outline, "time"),
              (std::vector<std::string>{"00:00:00.00", "00:00:15.00", "00:00:30.00", "00:00:45.00", "00:01:00.00"}));
    EXPECT_EQ(column(*outline, "target"), std::vector<std::string>(5, "Float 1"));
    EXPECT_EQ(column(*outline, "value")[2], "0.5");

    // + with nothing selected: a cue one second after the last, selected.
    // (the bar's buttons are platform push buttons: pressed as the other panel tests press them)
    controls.add->performClick();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 6; }, 10));
    EXPECT_EQ(column(*outline, "time").back(), "00:01:01.00");
    EXPECT_EQ(column(*outline, "name").back(), "") << "a nameless cue shows its placeholder";
    EXPECT_EQ(plugin->cellPlaceholder(plugin->cues().back(), "name"), "Cue 6");
    ASSERT_TRUE(app->runUntil([&] { return outline->selectedRow() == 5; }, 10));

    // A click on the second row (its name) selects it; − deletes it after the warning's "Yes".
    const gfx::Rect second = outline->rectOfRow(1);
    shellxvfb::click(*window, *outline,
                     {outline->rectOfColumn(outline->columnWithIdentifier("name")).midX(), second.midY()});
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{1}));
    controls.remove->performClick();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    EXPECT_EQ(column(*outline, "time")[1], "00:00:30.00");

    // Paused and moved to 20 s: the label counts down to the cue at 30 s and "Float 1" holds
    // the value a third of the way from 0.25 to 0.5.
    ASSERT_TRUE(controls.pause && controls.next && controls.timeSlider);
    controls.pause->performClick();
    EXPECT_TRUE(plugin->paused());
    // The slider takes the timeline's range from the list; a drag along it on the screen moves
    // the time, and a value set with output moves it to that time exactly.
    ASSERT_TRUE(app->runUntil([&] { return controls.timeSlider->maxRange() >= 61; }, 10));
    EXPECT_EQ(controls.timeSlider->window(), window.get());
    EXPECT_EQ(controls.timeSlider->slider(), plugin->timeSlider());
    // The render pass lays the bar out.
    ASSERT_TRUE(app->runUntil([&] { return controls.timeSlider->bgSprite()->rect().width() > 50; }, 20));
    sliderxvfb::dragAlong(*window, *controls.timeSlider, 0.8, 0.5);
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(plugin->currentTime() - 30.5) < 61 * 0.03; }, 10))
        << plugin->currentTime();
    EXPECT_TRUE(plugin->paused()) << "a drag moves the time, not the pause";
    // Its right-click menu gives it a data source: a value there moves the time.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/CueSliderXvfb", true);
    shellxvfb::rightClickMenu(*window, sliderxvfb::onBar(*controls.timeSlider, 0.5),
                              [&](ui::Menu& menu) { return shellxvfb::dataSourceItem(menu, "CueSliderXvfb"); });
    ASSERT_EQ(plugin->timeSlider()->receiverArray()->lockCount(), 1u);
    auto source = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/CueSliderXvfb");
    ASSERT_TRUE(source);
    auto quarter = OSCMessage::createWithAddress("/CueSliderXvfb");
    quarter->addFloat(0.25f);
    source->dispatchMessage(quarter);
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(plugin->currentTime() - 61 * 0.25) < 1e-3; }, 10))
        << plugin->currentTime();
    plugin->timeSlider()->deleteReceiverAtIndex(0);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/CueSliderXvfb");
    controls.timeSlider->setValueWithRangedValue(20);
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:10.00"; }, 10))
        << controls.timeLabel->stringValue();
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Cue List 1/Float 1");
    ASSERT_TRUE(node);
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto v = node->lastReceivedValue();
            return v && std::fabs(v->calculateDoubleValue() - (0.25 + 0.25 / 3)) < 1e-4;
        },
        10));

    // The next-cue button: the cue at 30 s; the label counts down to the one at 45 s.
    controls.next->performClick();
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:15.00"; }, 10))
        << controls.timeLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(controls.timeSlider->rangedValue() - 30) < 1e-6; }, 10));

    // The sync button without a sync source, "<<": back to the start.
    ASSERT_TRUE(controls.sync);
    EXPECT_EQ(controls.sync->window(), window.get());
    EXPECT_EQ(controls.sync->title(), "<<");
    controls.sync->performClick();
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:30.00"; }, 10))
        << controls.timeLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(controls.timeSlider->rangedValue()) < 1e-6; }, 10));

    // A clock made from the same menu and picked in the list's sync pop-up: the list counts
    // measures and its outline shows them.
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Clock"));
    Ref<PopUpButtonUIObject> picker = plugin->clockReceiver()->popUpButton();
    ASSERT_TRUE(picker);
    ASSERT_GE(picker->indexOfItemWithTitle("Clock 1"), 0);
    picker->selectItemWithTitle("Clock 1");
    EXPECT_TRUE(
        app->runUntil([&] { return plugin->timeCodeClockReceiverMode() == TimeCodeClockReceiver::kClock; }, 10));
    EXPECT_EQ(plugin->timeSignatureMode(), CueTimeSignatureMode::Measures);
    EXPECT_EQ(controls.sync->title(), "Sync") << "a source is followed";
    EXPECT_TRUE(app->runUntil([&] { return column(*outline, "time").front() == "1:1:1"; }, 10))
        << column(*outline, "time").front();

    // Export… writes the file chosen in its panel; Import… reads it back after the warning.
    const std::string csv = ::testing::TempDir() + "/cues-xvfb-" + std::to_string(getpid()) + ".csv";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{csv}; });
    Ref<ui::Button> exportButton = buttonTitled(*plugin->contentView(), "Export\u2026");
    Ref<ui::Button> importButton = buttonTitled(*plugin->contentView(), "Import\u2026");
    ASSERT_TRUE(exportButton && importButton);
    exportButton->performClick();
    std::ifstream written(csv);
    std::stringstream text;
    text << written.rdbuf();
    const std::string header = "Measures " + std::to_string(plugin->clockBeatsPerMeasure()) + ":" +
                               std::to_string(plugin->clockDivisions()) + ",Target,Value,Title\n";
    EXPECT_NE(text.str().find("#Cue List 1\n" + header), std::string::npos) << text.str();
    plugin->deleteCues({plugin->cues().back()});
    ASSERT_EQ(plugin->cues().size(), 4u);
    importButton->performClick();
    EXPECT_TRUE(app->runUntil([&] { return plugin->cues().size() == 5; }, 10));
    // A file a spreadsheet saved as UTF-16 text (Python's csv module, Excel dialect) is refused
    // with an alert that names it and says why; the cues stay.
    const std::string utf16 = ::testing::TempDir() + "/cues-xvfb-utf16-" + std::to_string(getpid()) + ".csv";
    ASSERT_EQ(
        std::system(("python3 -c 'import csv, sys\n"
                     "with open(sys.argv[1], \"w\", newline=\"\", encoding=\"utf-16\") as f:\n"
                     "    csv.writer(f, dialect=\"excel\").writerows([[\"Seconds\", \"Target\"], [\"1\", \"L\"]])' '" +
                     utf16 + "'")
                        .c_str()),
        0);
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{utf16}; });
    {
        logging::Capture log;
        importButton->performClick();
        EXPECT_TRUE(app->runUntil([&] { return log.contains("alert \"Cannot import cues\""); }, 10));
        EXPECT_TRUE(log.contains("\"" + utf16 + "\" is not imported: the file is not UTF-8 text"))
            << "names it and why";
    }
    EXPECT_EQ(plugin->cues().size(), 5u);
    std::filesystem::remove(utf16);
    ui::SavePanel::setTestHandler({});

    // Saved with the project's plug-ins and made again from the snapshot.
    Ref<ProjPlugins> plugins = ProjPlugins::singleton();
    ASSERT_TRUE(plugins);
    Value saved = plugins->createSnapshot();
    plugins->deleteAllPlugins();
    app->processEvents(0.05);
    EXPECT_TRUE(CuesPlugin::livePlugins().empty());
    plugins->loadSnapshot(saved);
    lists = CuesPlugin::livePlugins();
    ASSERT_EQ(lists.size(), 1u);
    std::vector<double> times;
    for (auto& cue : lists.front()->cues()) times.push_back(cue->startTime());
    EXPECT_EQ(times, (std::vector<double>{0, 30, 45, 60, 61}));
    clearAlertTestAnswer();
    plugins->deleteAllPlugins();
}

// A new list made from the Plugins tab is inspected: "Cues Inspector" shows in the workspace
// inspector with the list's name; the data-source tab's + adds a data source whose rename its
// cues and node follow; the navigation tab lists the three jump receivers and a click on a row
// inspects that receiver; the timing tab's pop-up and fields reach the list and its outline; the
// options tab's loop box and CSV buttons run the list's export and import.
TEST(CueListXvfbTest, TheCuesInspectorEditsTheInspectedList) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    setAlertTestAnswer(kAlertDefaultReturn);
    auto plugin = std::dynamic_pointer_cast<CuesPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Cue List"));
    ASSERT_TRUE(plugin);
    Ref<CuesPluginOptionsInspector> inspector = CuesPluginOptionsInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return inspector->inspectedPlugin() == plugin; }, 10));
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, window));
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    ASSERT_TRUE(pane && pane->rightJustifiedString());
    EXPECT_EQ(pane->rightJustifiedString()->string(), "(" + plugin->pluginName() + ")");
    KXNSTabView& tabs = *inspector->tabView;

    // Data sources: + under the table, then a rename.
    ASSERT_TRUE(shellxvfb::choosePage(*app, window, tabs, CuesPluginOptionsInspector::kDataSources));
    auto& ds = *inspector->dsController;
    ASSERT_TRUE(app->runUntil([&] { return ds.tableView->numberOfRows() == 1; }, 10));
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (plugin->dataSources().size() < 2)
                shellxvfb::clickSprite(*window, *ds.bottomBar, *ds.bottomBar->newButton());
            return ds.tableView->numberOfRows() == 2;
        },
        10));
    EXPECT_EQ(plugin->dataSources()[1]->cueNodeName(), "Value 2");
    ds.setObjectValue(ds.tableView.get(), ds.nameColumn.get(), 0, Value("Dimmer"));
    EXPECT_EQ(plugin->cues().front()->targetName(), "Dimmer");
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + plugin->pluginName() + "/Dimmer"));

    // Navigation: three rows; a click on the second inspects the index jump receiver.
    ASSERT_TRUE(shellxvfb::choosePage(*app, window, tabs, CuesPluginOptionsInspector::kNavigation));
    auto& nav = *inspector->navController;
    ASSERT_TRUE(app->runUntil([&] { return nav.tableView->numberOfRows() == 3 && nav.tableView->window(); }, 10));
    const gfx::Rect second = nav.tableView->rectOfRow(1);
    shellxvfb::click(*window, *nav.tableView, {second.midX(), second.midY()});
    EXPECT_TRUE(app->runUntil([&] { return plugin->setByIndexReceiver()->inspected(); }, 10));
    EXPECT_FALSE(plugin->setByFloatReceiver()->inspected());

    // Timing: seconds chosen in the pop-up; the outline shows seconds.
    ASSERT_TRUE(shellxvfb::choosePage(*app, window, tabs, CuesPluginOptionsInspector::kSettings));
    EXPECT_FALSE(plugin->setByIndexReceiver()->inspected()) << "the settings tabs inspect no receiver";
    // The settings' pop-ups are item controls (before, plain pop-ups): a right press shows their
    // model, and a receiver set there chooses over OSC from oscsend.
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    using itemtable::Row;
    const std::vector<Row> signature = {
        {"cueTimeSignature", inspector->timeSignatureModeButton->myObject(), "s Beats",
         [&] { return plugin->timeSignatureMode() == CueTimeSignatureMode::Beats; }},
        {"cueTimeDisplay", inspector->displayModeButton->myObject(), "s 'Next Cue'",
         [&] { return plugin->timeDisplayMode() == 3; }},
    };
    itemtable::driveTable(*app, inspector->objectView(), signature, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    inspector->timeSignatureModeButton->selectItemAtIndex(int(CueTimeSignatureMode::Seconds));
    Ref<KXNSOutlineView> outline = plugin->outlineView();
    ASSERT_TRUE(outline);
    EXPECT_TRUE(app->runUntil(
        [&] { return column(*outline, "time").size() > 1 && column(*outline, "time")[1] == "15.00"; }, 10));
    inspector->startTimeField->setStringValue("2.5");
    inspector->startTimeField->sendAction();
    EXPECT_DOUBLE_EQ(plugin->startTime(), 2.5);

    // Options: the loop box, then the CSV buttons.
    ASSERT_TRUE(shellxvfb::choosePage(*app, window, tabs, CuesPluginOptionsInspector::kOptions));
    ASSERT_TRUE(app->runUntil([&] { return inspector->loopPlaybackButton->window() == window.get(); }, 10));
    ASSERT_EQ(plugin->loopMode(), 2);
    itemtable::driveTable(*app, inspector->objectView(),
                          {{"cueClipDisplay", inspector->clipDisplayPUB->myObject(), "s Nothing",
                            [&] { return plugin->clipDisplayMode() == 2; }}},
                          osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Ref<ui::Button>& loop = inspector->loopPlaybackButton;
    // (a platform check box: pressed as the other panel tests press them)
    loop->performClick();
    EXPECT_TRUE(app->runUntil([&] { return plugin->loopMode() == 1; }, 10));
    const std::string csv = ::testing::TempDir() + "/cues-inspector-xvfb-" + std::to_string(getpid()) + ".csv";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{csv}; });
    inspector->exportButton->performClick();
    EXPECT_TRUE(std::filesystem::exists(csv));
    plugin->deleteCues({plugin->cues().back()});
    const size_t kept = plugin->cues().size();
    inspector->importButton->performClick();
    EXPECT_TRUE(app->runUntil([&] { return plugin->cues().size() == kept + 1; }, 10));
    ui::SavePanel::setTestHandler({});
    std::filesystem::remove(csv);
    clearAlertTestAnswer();
    ProjPlugins::singleton()->deleteAllPlugins();
    EXPECT_EQ(inspector->inspectedPlugin(), nullptr);
}

// A media cue made from the menus: a layer from the Layers tab's +, a "Cue List" from the
// Plugins tab, and a CSV file written by Python's csv module imported with the inspector's
// button (a record aimed at the layer, with a movie made by ffmpeg). Moving the time slider
// past the cue loads the movie onto the layer once, and "Main Output" shows its green; a
// Command-click on the cue's value shows its library item in the workspace's Files tab; another
// media cue on the layer takes the movie the layer plays from its row's menu.
TEST(CueListXvfbTest, AMediaCueImportedInTheInspectorPlaysOnItsLayer) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // A layer made with the + under the Layers tab's list.
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Layers"));
    Ref<ProjLayers> layers = WorkspaceInspector::mainInstance()->projLayers();
    ASSERT_TRUE(layers && layers->bottomBar());
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window);
    const Ref<BottomBarPlusMinus>& bar = layers->bottomBar();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (Canvas::mainCanvas()->layerArray()->lockCount() == 0)
                shellxvfb::clickSprite(*window, *bar, *bar->newButton());
            return Canvas::mainCanvas()->layerArray()->lockCount() == 1;
        },
        10));
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(layer);
    // A folder of its own for each run: the file manager keeps the items of the paths a run
    // used (and the change it saw when the run deleted them) for the rest of the process.
    static int runs = 0;
    const std::string dir =
        ::testing::TempDir() + "/cues-media-xvfb-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    std::filesystem::create_directories(dir);
    const std::string movie = dir + "/green.mov", csv = dir + "/cues.csv";
    ASSERT_EQ(std::system(
                  ("ffmpeg -v error -y -f lavfi -i color=c=0x00FF00:s=64x48:r=10:d=2 -c:v mjpeg -q:v 1 '" + movie + "'")
                      .c_str()),
              0);
    ASSERT_EQ(std::system(("python3 -c 'import csv, sys\n"
                           "w = csv.writer(open(sys.argv[1], \"w\", newline=\"\"))\n"
                           "w.writerow([\"Seconds\", \"Target\", \"Value\", \"Title\"])\n"
                           "w.writerow([\"1\", sys.argv[2], sys.argv[3], \"Green\"])' '" +
                           csv + "' '" + layer->layerNameString() + "' '" + movie + "'")
                              .c_str()),
              0);

    auto plugin = std::dynamic_pointer_cast<CuesPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Cue List"));
    ASSERT_TRUE(plugin);
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    Ref<CuesPluginOptionsInspector> inspector = CuesPluginOptionsInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return inspector->inspectedPlugin() == plugin; }, 10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, window));
    ASSERT_TRUE(shellxvfb::choosePage(*app, window, *inspector->tabView, CuesPluginOptionsInspector::kOptions));
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{csv}; });
    setAlertTestAnswer(kAlertDefaultReturn);
    inspector->importButton->performClick();
    ASSERT_TRUE(app->runUntil([&] { return plugin->cues().size() == 1; }, 10));
    ui::SavePanel::setTestHandler({});
    clearAlertTestAnswer();
    Ref<CueValue> cue = plugin->cues().front();
    EXPECT_EQ(cue->type(), kCueTypeMediaTrigger);
    ASSERT_TRUE(cue->fileObject());

    // Paused and moved past the cue with the window's time slider.
    CuesPlugin::PanelControls controls = plugin->panelControls();
    ASSERT_TRUE(controls.pause && controls.timeSlider);
    if (!plugin->paused()) controls.pause->performClick();
    controls.timeSlider->setValueWithRangedValue(1.2);
    auto mainOutputIsGreen = [] {
        Ref<KXTapSend> tap = KXTapSend::findTapNamed("Main Output");
        Ref<KXBuffer> frame = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
        if (!frame) return false;
        auto bitmap = GLtoCPUNode::make()->allocBitmapRepForTexBuffer(frame);
        if (!bitmap || bitmap->width == 0) return false;
        const uint8_t* p =
            bitmap->pixels.data() + size_t(bitmap->height / 2) * bitmap->bytesPerRow + size_t(bitmap->width / 2) * 4;
        return p[1] > 200 && p[0] < 60 && p[2] < 60;
    };
    EXPECT_TRUE(app->runUntil(mainOutputIsGreen, 20));
    EXPECT_EQ(plugin->mediaLoadCount(), 1u);

    // A Command-click on the cue's value in the list's window shows its item in the Files tab.
    Ref<KXNSOutlineView> outline = plugin->outlineView();
    Ref<ui::Window> listWindow = plugin->dragTabWindow();
    ASSERT_TRUE(outline && listWindow);
    plugin->reloadOutline();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 1; }, 10));
    // Clips shown as thumbnails: the value cell draws the movie's green icon; shown as names,
    // the movie's file name in its place.
    auto valuePixel = [&] {
        const gfx::Rect cell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("value"), 0);
        outline->setNeedsDisplay(true);
        app->processEvents(0.05);
        return shellxvfb::screenPixel(*listWindow, *outline, {cell.x() + 8, cell.midY()});
    };
    auto green = [](uint32_t rgb) { return ((rgb >> 8) & 0xFF) > 150 && (rgb >> 16) < 80 && (rgb & 0xFF) < 80; };
    ASSERT_EQ(plugin->clipDisplayMode(), 1);
    EXPECT_TRUE(app->runUntil([&] { return !cue->fileObject()->copyLockRetainedIcon().empty(); }, 20));
    EXPECT_TRUE(app->runUntil([&] { return green(valuePixel()); }, 10)) << std::hex << valuePixel();
    EXPECT_EQ(column(*outline, "value")[0], "");
    plugin->setClipDisplayMode(0);
    EXPECT_TRUE(app->runUntil([&] { return !green(valuePixel()); }, 10)) << std::hex << valuePixel();
    EXPECT_EQ(column(*outline, "value")[0], "green.mov");
    plugin->setClipDisplayMode(1);
    // (the cue takes the movie's item in the first media page from its clip menu, where the
    // import filed it)
    std::function<Ref<ui::MenuItem>(const Ref<ui::Menu>&)> leaf = [&](const Ref<ui::Menu>& m) -> Ref<ui::MenuItem> {
        for (auto& item : m ? m->items() : std::vector<Ref<ui::MenuItem>>{}) {
            if (item->submenu()) {
                if (auto found = leaf(item->submenu())) return found;
            } else if (item->representedObject() && item->title() != "<Eject>") {
                return item;
            }
        }
        return nullptr;
    };
    Ref<ui::MenuItem> clip = leaf(plugin->makeClipMenu(0));
    ASSERT_TRUE(clip);
    clip->performAction();
    ASSERT_TRUE(cue->fileObject() && cue->fileObject()->parent());
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    ASSERT_NE(workspace->tabView()->selectedTabViewItem()->identifier(), "Files");
    const gfx::Rect value = outline->frameOfCellAtColumn(3, 0);
    const gfx::Point at = outline->convertPointToView({value.midX(), value.midY()}, nullptr);
    listWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kCommandKeyMask));
    listWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kCommandKeyMask));
    EXPECT_EQ(workspace->tabView()->selectedTabViewItem()->identifier(), "Files");
    Ref<ProjFiles> files = ProjFiles::mainInstance();
    ASSERT_TRUE(files);
    EXPECT_TRUE(app->runUntil(
        [&] {
            return files->pagesController()->selectedPages() == std::vector<Ref<KXFile>>{cue->fileObject()->parent()};
        },
        10));
    Ref<ui::TableView> table = files->browserController()->tableView();
    ASSERT_TRUE(table);
    EXPECT_TRUE(app->runUntil([&] { return table->numberOfSelectedRows() == 1; }, 10));

    // A second media cue on the layer, without media: "Set to Layer's Clip" in its row's menu
    // gives it the movie the layer plays.
    Ref<CueValue> second = plugin->createCueAtTime(5);
    second->setType(kCueTypeMediaTrigger);
    second->setTargetName(layer->layerNameString());
    plugin->resortAndFilterCuesArray();
    plugin->reloadOutline();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 2; }, 10));
    ASSERT_FALSE(second->filePath());
    // The clip chosen for the first cue above may still be loading on the layer, which then has
    // no clip to give.
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<LayerSrcController> src = layer->srcController();
            Ref<FilePlayer> player = src ? std::dynamic_pointer_cast<FilePlayer>(src->filePlayer()) : nullptr;
            Ref<KXFile> playing = player ? player->currentFile() : nullptr;
            return playing && playing->mediaFilePath() == movie;
        },
        20));
    ui::Menu::setTestHandler([](ui::Menu& menu) { return menu.itemWithTitle("Set to Layer's Clip"); });
    const gfx::Rect row = outline->rectOfRow(outline->rowForItem(second));
    const gfx::Point pressed = outline->convertPointToView({row.midX(), row.midY()}, nullptr);
    listWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, pressed));
    listWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, pressed));
    EXPECT_TRUE(app->runUntil([&] { return second->mediaFilePath() == movie; }, 10))
        << second->mediaFilePath().value_or("none");
    ui::Menu::setTestHandler(nullptr);
    std::filesystem::remove_all(dir);
    ProjPlugins::singleton()->deleteAllPlugins();
    canvascontrol::deleteAllLayers();
}

// Cells edited in place in the list's window: a double click on a cue's name and on its value
// opens an editor, Return commits it; the lock column's edit locks the cue, after which an
// edit of its value changes nothing; a click on a row inspects that cue's jump receiver;
// Shift-Right moves the chosen cue by a frame, Return edits its name, a right press gives the
// row's context menu, the outline scrolls to the current cue, and a library item dropped on the
// outline makes a media cue.
TEST(CueListXvfbTest, CellsAreEditedInPlaceAndLockedCuesRefuseEdits) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<CuesPlugin> plugin;
    Ref<DragTabWindow> window;
    ASSERT_NO_FATAL_FAILURE(newListInItsWindow(*c, *app, plugin, window));
    Ref<KXNSOutlineView> outline = plugin->outlineView();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    auto columnIndex = [&](const std::string& id) {
        const auto& columns = outline->tableColumns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->identifier() == id) return long(i);
        return kNotFound;
    };
    EXPECT_EQ(columnIndex("value"), 3);
    // Double click, type, Return.
    auto edit = [&](long row, const std::string& id, const std::string& typed) {
        const gfx::Rect cell = outline->frameOfCellAtColumn(columnIndex(id), row);
        shellxvfb::click(*window, *outline, {cell.midX(), cell.midY()}, 2);
        Ref<ui::TextField> editor = outline->currentEditor();
        if (!editor) return false;
        editor->setStringValue(typed);
        window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 36, "\r"));
        return true;
    };
    Ref<CueValue> second = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(1));
    ASSERT_TRUE(second);
    ASSERT_TRUE(edit(1, "name", "Verse"));
    EXPECT_TRUE(app->runUntil([&] { return column(*outline, "name")[1] == "Verse"; }, 10))
        << column(*outline, "name")[1];
    ASSERT_TRUE(edit(1, "value", "0.6"));
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(second->doubleValue() - 0.6) < 1e-6; }, 10));
    EXPECT_EQ(column(*outline, "value")[1], "0.6");
    EXPECT_TRUE(app->runUntil([&] { return second->jumpRxr()->inspected(); }, 10))
        << "the clicked row's jump receiver is inspected";

    // The lock column is a check box: a click locks the cue, no edit in place starts.
    const gfx::Rect lockCell = outline->frameOfCellAtColumn(columnIndex("locked"), 1);
    shellxvfb::click(*window, *outline, {lockCell.midX(), lockCell.midY()}, 2);
    EXPECT_FALSE(outline->currentEditor());
    EXPECT_TRUE(app->runUntil([&] { return second->locked(); }, 10));
    EXPECT_EQ(column(*outline, "locked")[1], "1");
    // (the edit is committed by the Return key's event, before sendEvent returns)
    ASSERT_TRUE(edit(1, "value", "0.9"));
    EXPECT_DOUBLE_EQ(float(second->doubleValue()), 0.6f) << "a locked cue keeps its value";

    // Keys: a click on the third row, then Shift-Right moves its cue by one frame; Return edits
    // its name.
    Ref<CueValue> third = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(2));
    ASSERT_TRUE(third);
    const double before = third->startTime();
    const gfx::Rect row = outline->rectOfRow(2);
    shellxvfb::click(*window, *outline, {outline->rectOfColumn(columnIndex("name")).midX(), row.midY()});
    ASSERT_EQ(outline->selectedRow(), 2);
    window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::RightArrow, "", ui::kShiftKeyMask));
    EXPECT_NEAR(third->startTime(), before + 1.0 / 30, 1e-9);
    EXPECT_TRUE(app->runUntil([&] { return column(*outline, "time")[2] == "00:00:30.01"; }, 10))
        << column(*outline, "time")[2];
    outline->selectRowIndexes({outline->rowForItem(third)}, false);
    window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Return, "\r"));
    EXPECT_TRUE(outline->currentEditor()) << "Return edits the chosen cue's name";
    tableviews::endEditing(*outline);

    // A Control-click (the start of a data-source drag) neither selects nor edits.
    {
        const gfx::Rect first = outline->rectOfRow(0);
        const gfx::Point at = outline->convertPointToView({first.midX(), first.midY()}, nullptr);
        const auto selected = outline->selectedRowIndexes();
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kControlKeyMask));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kControlKeyMask));
        EXPECT_EQ(outline->selectedRowIndexes(), selected);
    }
    // A right press on the fourth row selects it and gives the context menu, whose Lock locks it.
    const gfx::Rect fourth = outline->rectOfRow(3);
    const gfx::Point at = outline->convertPointToView({fourth.midX(), fourth.midY()}, nullptr);
    Ref<ui::Menu> menu = outline->menuForEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, at));
    ASSERT_TRUE(menu && menu->itemWithTitle("Lock"));
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{3}));
    Ref<CueValue> locked = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(3));
    menu->itemWithTitle("Lock")->performAction();
    EXPECT_TRUE(locked && locked->locked());

    // The outline follows the current cue: moved to a cue far down a long list, its row
    // scrolls into view; then the next-cue button goes on from there.
    for (int i = 0; i < 60; ++i) plugin->createCueAtTime(100 + i)->setTargetName(std::string("Float 1"));
    plugin->resortAndFilterCuesArray();
    plugin->reloadOutline();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 65; }, 10));
    outline->scrollRowToVisible(0);
    const auto all = plugin->cues();
    const long far = 55;
    // (paused, so the time stays at the cue)
    if (!plugin->paused()) plugin->panelControls().pause->performClick();
    ASSERT_TRUE(plugin->paused());
    Ref<KXSliderControl> slider = plugin->panelControls().timeSlider;
    ASSERT_TRUE(app->runUntil([&] { return slider->maxRange() >= all.back()->startTime(); }, 10));
    slider->setValueWithRangedValue(all[size_t(far)]->startTime() + 0.5);
    EXPECT_TRUE(app->runUntil(
        [&] { return outline->visibleRect().intersects(outline->rectOfRow(outline->rowForItem(all[size_t(far)]))); },
        10));
    plugin->panelControls().next->performClick();
    EXPECT_TRUE(app->runUntil([&] { return plugin->syncTime() == all[size_t(far) + 1]->startTime(); }, 10))
        << plugin->syncTime();

    // A drop on the outline, as the window system delivers it: a library item from another
    // program dropped below the rows adds a media cue.
    auto cuesView = std::dynamic_pointer_cast<KXNSCuesOutlineView>(outline);
    ASSERT_TRUE(cuesView);
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({CuesPlugin::kLibraryDragType});
    Value paths = Value::array();
    paths.push_back(Value("/tmp/dropped.mov"));
    pb->setPropertyList(paths, CuesPlugin::kLibraryDragType);
    const size_t count = plugin->cues().size();
    const gfx::Rect last = outline->rectOfRow(outline->numberOfRows() - 1);
    ui::DraggingInfo info;
    info.pasteboard = pb;
    info.sourceOperationMask = ui::kDragOperationCopy;
    info.locationInWindow = outline->convertPointToView({last.midX(), last.maxY() - 1}, nullptr);
    EXPECT_EQ(cuesView->draggingEntered(info), unsigned(ui::kDragOperationCopy));
    EXPECT_TRUE(cuesView->performDragOperation(info));
    ASSERT_EQ(plugin->cues().size(), count + 1);
    bool media = false;
    for (auto& c : plugin->cues()) media = media || c->filePath() == "/tmp/dropped.mov";
    EXPECT_TRUE(media);
    ProjPlugins::singleton()->deleteAllPlugins();
}

// The cells that are no text: the enabled and locked check boxes, the target pop-up (a colour
// data source chosen there makes a colour cue) and the colour cell, whose press opens the colour
// panel on the cue's colour; a colour picked there goes to the cue, and a locked cue's colour
// cell opens nothing.
TEST(CueListXvfbTest, CheckBoxesTargetPopUpsAndTheColourPanel) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<CuesPlugin> plugin;
    Ref<DragTabWindow> window;
    ASSERT_NO_FATAL_FAILURE(newListInItsWindow(*c, *app, plugin, window));
    Ref<KXNSOutlineView> outline = plugin->outlineView();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    auto clickCell = [&](long row, const std::string& id) {
        const auto& columns = outline->tableColumns();
        long at = kNotFound;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->identifier() == id) at = long(i);
        const gfx::Rect cell = outline->frameOfCellAtColumn(at, row);
        shellxvfb::click(*window, *outline, {cell.midX(), cell.midY()});
    };
    Ref<CueValue> first = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(0));
    ASSERT_TRUE(first);
    clickCell(0, "enabled");
    EXPECT_EQ(first->enabledState(), 0);
    EXPECT_FALSE(outline->currentEditor());
    clickCell(0, "enabled");
    EXPECT_EQ(first->enabledState(), 1);

    auto colours = plugin->createDataSourceOfType(kCueTypeColor);
    ASSERT_TRUE(colours && colours->cueNodeName());
    const std::string name = *colours->cueNodeName();
    std::vector<std::string> offered;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (auto& item : menu.items()) offered.push_back(item->title());
        return menu.itemWithTitle(name);
    });
    clickCell(0, "target");
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(offered,
              (std::vector<std::string>{"None", "", "Set Data-Source To Value", "Float 1", name, "", "No Layers"}));
    EXPECT_EQ(first->type(), kCueTypeColor);
    EXPECT_EQ(first->targetName(), name);
    ASSERT_TRUE(app->runUntil([&] { return column(*outline, "target")[0] == name; }, 10));
    EXPECT_EQ(plugin->colorRow(), 0);

    clickCell(0, "value");
    ASSERT_TRUE(plugin->colorPanelWell());
    EXPECT_TRUE(app->runUntil([&] { return plugin->colorPanelWell()->isActive(); }, 10)) << "the colour panel opens";
    plugin->colorPanelWell()->notePicked(ui::Color{0, 0, 1, 1});
    EXPECT_EQ(first->colorValue(), (OSCColor{0, 0, 1, 1}));

    // A locked colour cue opens no panel and keeps its colour.
    plugin->colorPanelWell()->deactivate();
    clickCell(0, "locked");
    ASSERT_TRUE(first->locked());
    clickCell(0, "value");
    EXPECT_FALSE(plugin->colorPanelWell()->isActive());
    EXPECT_EQ(first->colorValue(), (OSCColor{0, 0, 1, 1}));
    ProjPlugins::singleton()->deleteAllPlugins();
}

// Rows chosen in the list's window and grouped by time from the right-click menu: one group per
// start time, each opened, whose members show its time in their place; a Control-drag and a
// right drag from a row carry its data source out, the drag arrow pointing from the press to the
// pointer while the drag runs; a media cue without media reads "<Eject>".
TEST(CueListXvfbTest, GroupByTimeAndTheDataSourceDragArrow) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<CuesPlugin> plugin;
    Ref<DragTabWindow> window;
    ASSERT_NO_FATAL_FAILURE(newListInItsWindow(*c, *app, plugin, window));
    auto outline = std::dynamic_pointer_cast<KXNSCuesOutlineView>(plugin->outlineView());
    ASSERT_TRUE(outline);
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));

    // A Control-drag and a right drag from the first row carry its data source out; neither
    // opens a menu, and the arrow shows only while the drag runs.
    int menus = 0;
    std::string picked;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        ++menus;
        return picked.empty() ? nullptr : menu.itemWithTitle(picked);
    });
    const gfx::Rect first = outline->rectOfRow(0);
    const gfx::Point pressed{first.midX(), first.midY()};
    const gfx::Point from = outline->convertPointToView(pressed, nullptr);
    const gfx::Point to{from.x + 40, from.y + 25};
    struct Gesture {
        ui::EventType down, dragged, up;
        uint32_t modifiers;
    } gestures[] = {
        {ui::EventType::LeftMouseDown, ui::EventType::LeftMouseDragged, ui::EventType::LeftMouseUp,
         uint32_t(ui::kControlKeyMask)},
        {ui::EventType::RightMouseDown, ui::EventType::RightMouseDragged, ui::EventType::RightMouseUp, 0u},
    };
    for (const auto& g : gestures) {
        Ref<ui::Pasteboard> started;
        KXNSCuesOutlineView::dataSourceDragStarting.install([&](KXNSCuesOutlineView&, const Ref<ui::Pasteboard>& pb) {
            started = pb;
            EXPECT_TRUE(dragarrowxvfb::arrowRunsFrom(*outline, pressed));
        });
        window->sendEvent(ui::Event::mouseEvent(g.down, from, g.modifiers));
        window->sendEvent(ui::Event::mouseEvent(g.dragged, to, g.modifiers));
        window->sendEvent(ui::Event::mouseEvent(g.up, to, g.modifiers));
        KXNSCuesOutlineView::dataSourceDragStarting.reset();
        ASSERT_TRUE(started) << int(g.down);
        auto drag = dragpayloads::decodeDataSource(*started->dataForType(dragpayloads::kDataSourceDragType));
        ASSERT_TRUE(drag);
        EXPECT_EQ(drag->snapshot["src"].toString(), "/Cue List 1/Float 1");
        EXPECT_TRUE(dragarrowxvfb::arrowGone());
    }
    EXPECT_EQ(menus, 0) << "a drag opens no menu";

    // Two more cues at 15 and 30 s; every row chosen, then a right click on the second row and
    // "Group by Time" in its menu.
    for (double t : {15.0, 30.0}) plugin->createCueAtTime(t)->setTargetName(std::string("Float 1"));
    plugin->resortAndFilterCuesArray();
    plugin->reloadOutline();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 7; }, 10));
    std::set<long> all;
    for (long r = 0; r < 7; ++r) all.insert(r);
    outline->selectRowIndexes(all, false);
    const gfx::Rect second = outline->rectOfRow(1);
    const gfx::Point click = outline->convertPointToView({second.midX(), second.midY()}, nullptr);
    picked = "Group by Time";
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, click));
    EXPECT_EQ(menus, 0) << "the menu waits for the release";
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, click));
    EXPECT_TRUE(app->runUntil([&] { return menus == 1; }, 10));
    ui::Menu::setTestHandler(nullptr);
    const auto groups = plugin->cues();
    ASSERT_EQ(groups.size(), 5u);
    std::vector<int32_t> members;
    for (auto& g : groups) {
        EXPECT_TRUE(g->isGroup());
        members.push_back(g->subCueCount());
    }
    EXPECT_EQ(members, (std::vector<int32_t>{1, 2, 2, 1, 1}));
    // Each group opened: five groups and their seven members.
    EXPECT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 12; }, 10)) << outline->numberOfRows();
    EXPECT_EQ(column(*outline, "time")[0], "00:00:00.00");
    // A member shows its group's time in place of its own, which it has not.
    ASSERT_TRUE(std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(3))->parentCue());
    EXPECT_EQ(column(*outline, "time")[3], "");
    EXPECT_TRUE(cellHasInk(*outline, 3, "time"));
    EXPECT_FALSE(cellHasInk(*outline, 3, "jump")) << "a member has no jump button";
    // A media cue without media reads "<Eject>".
    Ref<CueValue> eject = plugin->createCueAtTime(90);
    eject->setType(kCueTypeMediaTrigger);
    plugin->resortAndFilterCuesArray();
    plugin->reloadOutline();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 13; }, 10));
    const long last = outline->rowForItem(eject);
    EXPECT_EQ(column(*outline, "value")[size_t(last)], "");
    EXPECT_TRUE(cellHasInk(*outline, last, "value"));
    ProjPlugins::singleton()->deleteAllPlugins();
}

// A list playing on its own timeline (its clock moved by the test): its cues are marked under
// the slider; the slider, the time label and the cue-name label follow the time, the time cell of the current cue is framed and its
// jump button lit, row by row as the time passes the cues; a row's jump button moves the time to
// its cue, and the timeline plays on from there.
TEST(CueListXvfbTest, APlayingListsRowsAndLabelsFollowTheTime) {
    Ref<FakeClock> clock = FakeClock::make();
    CuesPlugin::setClockForNewLists(clock);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<CuesPlugin> plugin;
    Ref<DragTabWindow> window;
    ASSERT_NO_FATAL_FAILURE(newListInItsWindow(*c, *app, plugin, window));
    CuesPlugin::setClockForNewLists(nullptr);
    Ref<KXNSOutlineView> outline = plugin->outlineView();
    const CuesPlugin::PanelControls controls = plugin->panelControls();
    ASSERT_TRUE(outline && controls.timeSlider && controls.timeLabel && controls.cueNameLabel);
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 5; }, 10));
    ASSERT_FALSE(plugin->paused());
    const auto cues = plugin->cues();
    const long jumpColumn = columnIndex(*outline, "jump");
    ASSERT_NE(jumpColumn, kNotFound);
    // The jump button of a row as the outline draws it.
    auto jumpButton = [&](long row) {
        auto cell = std::dynamic_pointer_cast<KXColorWellCell>(outline->outlineDataSource()->dataCellForTableColumnItem(
            outline.get(), outline->tableColumns()[size_t(jumpColumn)].get(), outline->itemAtRow(row)));
        return cell ? cell->representedColor() : std::nullopt;
    };
    auto framedRows = [&] {
        std::vector<long> rows;
        for (long row = 0; row < outline->numberOfRows(); ++row)
            if (cellIsFramed(*outline, row, "time")) rows.push_back(row);
        return rows;
    };

    // The five cues are marked under the slider, one tick each.
    ASSERT_TRUE(controls.sliderMarks);
    auto ticks = [&] {
        Ref<ui::Image> shot = controls.sliderMarks->grab();
        if (!shot) return -1;
        const ui::Color ground = shot->colorAt(0, shot->height() / 2);
        int runs = 0;
        bool inTick = false;
        for (int x = 0; x < shot->width(); ++x) {
            const bool ink = colourDistance(shot->colorAt(x, shot->height() / 2), ground) > 0.3;
            if (ink && !inTick) ++runs;
            inTick = ink;
        }
        return runs;
    };
    EXPECT_TRUE(app->runUntil([&] { return ticks() == 5; }, 10)) << ticks();

    // 20 s in: the slider is there, the label counts down to the cue at 30 s and names it; the
    // cue at 15 s is current.
    clock->set(1020);
    EXPECT_TRUE(app->runUntil(
        [&] {
            return std::fabs(controls.timeSlider->rangedValue() - 20) < 1e-6 &&
                   controls.timeLabel->stringValue() == "-00:00:10.00";
        },
        10))
        << controls.timeSlider->rangedValue() << " " << controls.timeLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return controls.cueNameLabel->stringValue() == "Cue 3"; }, 10))
        << controls.cueNameLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return framedRows() == std::vector<long>{1}; }, 10));
    const Value look = cues[1]->getRelevantColorDict();
    ASSERT_TRUE(look.isDictionary());
    EXPECT_EQ(jumpButton(1), keyedarchive::colorFromValue(look["onFillColor"])) << "the current cue's button is lit";
    EXPECT_NE(jumpButton(2), jumpButton(1));

    // Played on past 30 s: the next row is framed, the label counts down to 45 s.
    clock->set(1033);
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:12.00"; }, 10))
        << controls.timeLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return controls.cueNameLabel->stringValue() == "Cue 4"; }, 10))
        << controls.cueNameLabel->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return framedRows() == std::vector<long>{2}; }, 10));
    EXPECT_NE(jumpButton(2), jumpButton(1)) << "the lit button moved on";

    // The fourth row's jump button: the time moves to 45 s and plays on from there.
    const gfx::Rect button = outline->frameOfCellAtColumn(jumpColumn, 3);
    shellxvfb::click(*window, *outline, {button.midX(), button.midY()});
    EXPECT_TRUE(app->runUntil([&] { return std::fabs(controls.timeSlider->rangedValue() - 45) < 1e-6; }, 10))
        << controls.timeSlider->rangedValue();
    EXPECT_TRUE(app->runUntil([&] { return framedRows() == std::vector<long>{3}; }, 10));
    EXPECT_EQ(plugin->currentCueForTarget("Float 1"), cues[3]);
    clock->set(1034);
    EXPECT_TRUE(app->runUntil([&] { return controls.timeLabel->stringValue() == "-00:00:14.00"; }, 10))
        << controls.timeLabel->stringValue();

    // A cue deleted: four ticks.
    plugin->deleteCues({cues[2]});
    EXPECT_TRUE(app->runUntil([&] { return ticks() == 4; }, 10)) << ticks();
    ProjPlugins::singleton()->deleteAllPlugins();
}
