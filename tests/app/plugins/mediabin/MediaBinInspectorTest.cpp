// "Media Bin Options": it follows the bin's inspection; the Triggers rows are the row
// receivers (add, edit, remove, learn), the Control rows the seven navigation receivers, the
// Menus rows the layer and page items, the Sending rows the senders and the state sender's
// protocol, and the Options controls write the grid's display settings.
#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/mediabin/MBStateSenderInspector.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;

namespace {
// A press of an OSC control, posted from an input thread as the OSC input does.
void press(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    std::thread t([node] { controlnotes::postDetect(KXOSCDetectNotification, node); });
    t.join();
}

class MediaBinInspectorTest : public MediaBinTest {
protected:
    void SetUp() override {
        MediaBinTest::SetUp();
        inspector = MediaBrowserInspector::shared();
        ASSERT_TRUE(inspector->tabView && inspector->itemController && inspector->navController &&
                    inspector->layerController && inspector->senderController && inspector->displayController);
        bin = makeBin();
        grid = bin->triggerView();
        ASSERT_TRUE(grid);
        bin->setInspected(true);
        show(MediaBrowserInspector::kTriggers);
    }
    void TearDown() override {
        bin->setInspected(false);
        inspector->uninspectAll();
        MediaBinTest::TearDown();
    }
    void show(int tab) {
        inspector->tabView->selectTabViewItemAtIndex(tab);
        inspector->setTablesNeedRefresh();
        inspector->refresh();
    }
    static void toggle(const Ref<ui::Button>& box, bool on) {
        box->setState(on ? ui::ControlState::On : ui::ControlState::Off);
        box->sendAction();
    }

    Ref<MediaBrowserInspector> inspector;
    Ref<MediaBrowser> bin;
    Ref<MediaBrowserTriggerView> grid;
};
}  // namespace

TEST_F(MediaBinInspectorTest, ItFollowsTheBinsInspection) {
    EXPECT_EQ(inspector->name(), "Media Bin Options");
    EXPECT_EQ(inspector->grid(), grid);
    EXPECT_TRUE(grid->inspected());
    const std::vector<std::string> tabs{"Triggers", "Control", "Menus", "Sending", "Options"};
    std::vector<std::string> shown;
    for (const Ref<KXNSTabViewItem>& item : inspector->tabView->tabViewItems()) shown.push_back(item->label());
    EXPECT_EQ(shown, tabs);
    bin->setInspected(false);
    EXPECT_FALSE(inspector->grid());
    EXPECT_FALSE(grid->inspected());
    EXPECT_EQ(inspector->itemController->numberOfRowsInTableView(nullptr), 0);
}

TEST_F(MediaBinInspectorTest, TheTriggerRowsAreTheRowReceivers) {
    MBInspectorTriggerItemController& c = *inspector->itemController;
    c.newButtonUsed(nullptr);
    c.newButtonUsed(nullptr);
    ASSERT_EQ(grid->rowReceiverCount(), 2);
    ASSERT_EQ(c.tableView->numberOfRows(), 2);
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 1), Value("2"));
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/mbpads/7", true);
    c.setObjectValue(nullptr, c.pathColumn.get(), 0, Value("/mbpads/7"));
    c.setObjectValue(nullptr, c.layerColumn.get(), 0, Value("Layer 2"));
    EXPECT_EQ(grid->rowReceiverAtIndex(0)->srcString(), "/mbpads/7");
    EXPECT_TRUE(grid->rowReceiverAtIndex(0)->enabled());
    EXPECT_EQ(grid->rowReceiverAtIndex(0)->layerName(), "Layer 2");
    c.setObjectValue(nullptr, c.enabledColumn.get(), 0, Value(int64_t(0)));
    EXPECT_FALSE(grid->rowReceiverAtIndex(0)->enabled());
    // The selected row comes back with the tab; the ignore switch writes the grid.
    tableviews::selectRowIndex(*c.tableView, 1);
    show(MediaBrowserInspector::kOptions);
    show(MediaBrowserInspector::kTriggers);
    EXPECT_EQ(c.selectedRow(), 1);
    toggle(c.ignoreReceiversIfNotVisibleButton, true);
    EXPECT_TRUE(grid->ignoreReceiversIfNotVisible());
    c.deleteButtonUsed(nullptr);
    EXPECT_EQ(grid->rowReceiverCount(), 1);
    c.deleteAllButtonUsed(nullptr);
    EXPECT_EQ(grid->rowReceiverCount(), 0);
    // Learning one row on a grid without rows makes one, selects it and arms it.
    ASSERT_TRUE(c.detectStylePUB);
    EXPECT_EQ(c.detectStylePUB->indexOfSelectedItem(), 1) << "continuous by default";
    c.detectStylePUB->selectItemAtIndex(0);
    c.detectButtonUsed(nullptr);
    ASSERT_EQ(grid->rowReceiverCount(), 1);
    EXPECT_EQ(c.selectedRow(), 0);
    EXPECT_TRUE(grid->rowReceiverAtIndex(0)->detectFlag());
    grid->rowReceiverAtIndex(0)->stopAllDetects();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbpads");
}

TEST_F(MediaBinInspectorTest, TheControlRowsAreTheSevenNavigationReceivers) {
    show(MediaBrowserInspector::kControl);
    MBInspectorNavController& c = *inspector->navController;
    ASSERT_EQ(c.tableView->numberOfRows(), 7);
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 6), Value("Trigger by Name"));
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/mbnav/index", true);
    c.setObjectValue(nullptr, c.pathColumn.get(), 5, Value("/mbnav/index"));
    EXPECT_EQ(grid->triggerByIndexReceiver()->srcString(), "/mbnav/index");
    EXPECT_TRUE(grid->triggerByIndexReceiver()->enabled());
    tableviews::selectRowIndex(*c.tableView, 5);
    show(MediaBrowserInspector::kOptions);
    show(MediaBrowserInspector::kControl);
    EXPECT_EQ(c.selectedRow(), 5);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbnav");
}

TEST_F(MediaBinInspectorTest, MenusAndOptionsWriteTheGrid) {
    addLayer("L1");
    addLayer("L2");
    dispatch::drainMainQueue();
    show(MediaBrowserInspector::kMenus);
    MBInspectorLayerController& m = *inspector->layerController;
    ASSERT_EQ(m.menuItemsTableView->numberOfRows(), long(grid->layersArray().size()));
    ASSERT_GE(m.menuItemsTableView->numberOfRows(), 2);
    m.setObjectValue(nullptr, m.activeButtonColumn.get(), 1, Value(int64_t(0)));
    EXPECT_FALSE(grid->layersArray()[1]->active());
    m.enableAllLayers(nullptr);
    EXPECT_TRUE(grid->layersArray()[1]->active());
    m.menuSelectionMenu->selectItemAtIndex(1);
    m.menuSelectionMenu->sendAction();
    EXPECT_EQ(m.menuItemsTableView->numberOfRows(), long(grid->pagesArray().size()));
    toggle(m.stopOnNoteOffButton, true);
    EXPECT_TRUE(grid->stopOnNoteOff());
    m.voiceModePopUpButton->selectItemAtIndex(2);
    m.voiceModePopUpButton->sendAction();
    EXPECT_EQ(grid->voiceMode(), 2);

    show(MediaBrowserInspector::kOptions);
    MBInspectorDisplayController& o = *inspector->displayController;
    toggle(o.autoSizeButton, false);
    o.columnsField->setStringValue("0");
    o.columnsField->sendAction();
    EXPECT_EQ(grid->columns(), 1) << "at least one column";
    EXPECT_EQ(o.columnsField->stringValue(), "1");
    o.iconAspectRatioField->setStringValue("nan");
    o.iconAspectRatioField->sendAction();
    EXPECT_DOUBLE_EQ(grid->iconAspectRatio(), MediaBrowserTriggerView::kDefaultIconAspectRatio);
    o.displayModePopUpButton->selectItemAtIndex(1);
    o.displayModePopUpButton->sendAction();
    EXPECT_EQ(grid->displayMode(), 1);
    toggle(o.skipClipsOnOtherLayersButton, true);
    EXPECT_TRUE(grid->skipClipsOnOtherLayers());
}

TEST_F(MediaBinInspectorTest, TheSendingTabShowsTheSendersAndTheStateSendersProtocol) {
    show(MediaBrowserInspector::kSending);
    MBInspectorSenderController& s = *inspector->senderController;
    s.newButtonUsed(nullptr);
    ASSERT_EQ(grid->senderArray().size(), 1u);
    show(MediaBrowserInspector::kSending);
    EXPECT_EQ(s.tableView->numberOfRows(), 1);
    s.syncDeviceTypeMenu->selectItemAtIndex(1);
    s.syncDeviceTypeMenu->sendAction();
    EXPECT_EQ(grid->stateSender()->dataSender()->dataSenderType(), kDataSenderTypeOSC);
    show(MediaBrowserInspector::kSending);
    EXPECT_EQ(s.syncDeviceTypeMenu->indexOfSelectedItem(), 1);
    s.syncDeviceTypeMenu->selectItemAtIndex(0);
    s.syncDeviceTypeMenu->sendAction();
    EXPECT_EQ(grid->stateSender()->dataSender()->dataSenderType(), kDataSenderTypeNone);
    tableviews::selectRowIndex(*s.tableView, 0);
    s.deleteButtonUsed(nullptr);
    EXPECT_TRUE(grid->senderArray().empty());
}

TEST_F(MediaBinInspectorTest, MediaBinUISyncEditsTheStateSendersTemplates) {
    show(MediaBrowserInspector::kSending);
    MBInspectorSenderController& s = *inspector->senderController;
    Ref<MBStateSenderInspector> sync = MBStateSenderInspector::shared();
    ASSERT_TRUE(sync->tableView);
    EXPECT_EQ(sync->name(), "Media Bin UI Sync");
    EXPECT_FALSE(sync->sender()) << "no output: nothing to show";
    s.syncDeviceTypeMenu->selectItemAtIndex(1);
    s.syncDeviceTypeMenu->sendAction();
    ASSERT_EQ(sync->sender(), grid->stateSender());
    sync->refresh();
    ASSERT_EQ(sync->tableView->numberOfRows(), 5) << "the OSC defaults";
    EXPECT_EQ(sync->objectValueForTableColumn(nullptr, sync->valueColumn.get(), 3), Value("1"));
    // A float template, a key path, then one more row and one fewer.
    sync->setObjectValue(nullptr, sync->senderTypeColumn.get(), 3, Value(int64_t(1)));
    sync->setObjectValue(nullptr, sync->valueColumn.get(), 3, Value("0.5"));
    sync->setObjectValue(nullptr, sync->keyPathColumn.get(), 3, Value("/color"));
    sync->setObjectValue(nullptr, sync->senderTypeColumn.get(), 2, Value(int64_t(7)));
    const std::vector<MBStateSenderTemplate> edited = grid->stateSender()->templates();
    EXPECT_EQ(edited[3].senderType, 4);
    EXPECT_DOUBLE_EQ(edited[3].number, 0.5);
    EXPECT_EQ(edited[3].keyPath, "/color");
    EXPECT_EQ(edited[2].senderType, 2) << "an unknown type item changes nothing";
    EXPECT_EQ(sync->objectValueForTableColumn(nullptr, sync->valueColumn.get(), 3), Value("0.500000"));
    sync->addButtonUsed(nullptr);
    EXPECT_EQ(sync->tableView->numberOfRows(), 6);
    tableviews::selectRowIndex(*sync->tableView, 0);
    sync->removeButtonUsed(nullptr);
    EXPECT_EQ(grid->stateSender()->templates().size(), 5u);
    sync->resetToDefault(nullptr);
    EXPECT_EQ(grid->stateSender()->templates()[3].senderType, 2);
    // Another tab, or no output, takes it out of the inspector.
    show(MediaBrowserInspector::kOptions);
    EXPECT_FALSE(sync->sender());
}

TEST_F(MediaBinInspectorTest, LearningAddsRowsForNewControlsAndForCappedRanges) {
    MBInspectorTriggerItemController& c = *inspector->itemController;
    auto sources = [&] {
        std::vector<std::string> out;
        for (const Ref<MBTriggerReceiver>& r : grid->triggerRowReceivers()) out.push_back(r->srcString());
        return out;
    };
    // Continuous: each new control once.
    c.detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::OSC));
    c.detectStylePUB->selectItemAtIndex(1);
    c.detectButtonUsed(nullptr);
    ASSERT_TRUE(c.detectingCont());
    for (const char* a : {"/mbl/a", "/mbl/a", "/mbl/b", "/mbl/a"}) press(a);
    dispatch::drainMainQueue();
    EXPECT_EQ(sources(), (std::vector<std::string>{"/mbl/a", "/mbl/b"}));
    EXPECT_EQ(c.tableView->numberOfRows(), 2);
    c.stopDetecting();
    grid->removeAllRowReceivers();
    // Range: pairs spanning more than the cap (or no range) add nothing and the run goes on; a
    // 4 by 4 block adds 16 rows and ends it.
    c.detectStylePUB->selectItemAtIndex(2);
    c.detectButtonUsed(nullptr);
    ASSERT_TRUE(c.detectingRange());
    for (auto [from, to] : {std::pair{"/mbx/1", "/mbx/100000000"}, {"/mbx/g/1/1", "/mbx/g/99/99"}}) {
        press(from);
        press(to);
        dispatch::drainMainQueue();
        EXPECT_TRUE(sources().empty()) << to;
        EXPECT_TRUE(c.detectingRange()) << "still waiting after " << to;
    }
    c.refresh();
    ASSERT_EQ(c.tableView->numberOfRows(), 1) << "the prompt row";
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 0), Value("Press Top-Left"));
    press("/mbx/g/1/1");
    press("/mbx/g/1/1");  // the first corner again
    dispatch::drainMainQueue();
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 0), Value("Press Bottom-Right"));
    press("/mbx/g/4/4");
    dispatch::drainMainQueue();
    ASSERT_EQ(sources().size(), 16u);
    EXPECT_EQ(sources().front(), "/mbx/g/1/1");
    EXPECT_EQ(sources().back(), "/mbx/g/4/4");
    EXPECT_FALSE(c.detectingRange());
    EXPECT_EQ(c.tableView->numberOfRows(), 16) << "the prompt row goes with the run";
    EXPECT_EQ(c.detectButton->state(), ui::ControlState::Off);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbl");
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbx");
}
