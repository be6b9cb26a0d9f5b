// "Media Bin Options": it follows the bin's inspection; the Triggers rows are the row
// receivers (add, edit, remove, learn), the Control rows the seven navigation receivers, the
// Menus rows the layer and page items, the Sending rows the senders and the state sender's
// protocol, and the Options controls write the grid's display settings.
#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/senders/LoopbackOSCOutPort.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/devices/Devices.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/ground/AppServices.h"
#include "app/plugins/mediabin/MBStateSenderInspector.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "tests/app/devices/LoopbackDevices.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"
#include "tests/app/sequencers_xvfb/SourceMenuXvfb.h"
#include "tests/support/UniquePath.h"

using namespace mbtest;

namespace {
// A press of an OSC control, posted from an input thread as the OSC input does.
void press(const std::string& address) {
    // The node is looked up on the calling thread and only the post runs on the other one. The
    // join means the post has returned before press does, but work the inspector hands to the main
    // queue still waits: cases that check for added rows call dispatch::drainMainQueue() first.
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    std::thread t([node] { controlnotes::postDetect(KXOSCDetectNotification, node); });
    t.join();
}
// The same from the MIDI input.
void pressMIDI(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    std::thread t([node] { controlnotes::postDetect(KXMIDIDetectNotification, node); });
    t.join();
}

// Fixture for the cases below: one bin with its trigger grid, inspected by the shared inspector
// with the Triggers tab showing. Cases call the tab controllers' methods directly, passing nullptr
// where a table view or sender would be given, and then check the grid, so the inspector and the
// grid are tested together.
class MediaBinInspectorTest : public MediaBinTest {
protected:
    // The order matters: the bin is inspected before show(), because show() refreshes the
    // inspector and the tables take their rows from the inspected grid. The pop-up choices are
    // recorded last, before a case has changed them.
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
        // The inspector is one for the process: its choices outlive a case, so each case
        // leaves them as it found them.
        remember(inspector->itemController->detectStylePUB);
        remember(inspector->itemController->detectKindButton);
        remember(inspector->navController->detectKindButton);
        remember(inspector->layerController->menuSelectionMenu);
    }
    // The bin is taken out of the inspector before the pop-ups are put back, so restoring a choice
    // does not act on this case's grid. The base fixture is torn down last, since the bin and grid
    // come from it.
    void TearDown() override {
        bin->setInspected(false);
        inspector->uninspectAll();
        for (const auto& putBack : choices) putBack();
        MediaBinTest::TearDown();
    }
    // Selecting a tab is not relied on to reload it: the tables are marked stale and the inspector
    // is refreshed at once. Cases therefore also call this for the tab already showing, to make it
    // read the grid again after a change.
    void show(int tab) {
        inspector->tabView->selectTabViewItemAtIndex(tab);
        inspector->setTablesNeedRefresh();
        inspector->refresh();
    }
    // Setting the state alone does not stand for a click, so the action is sent by hand after it.
    // The state has to come first because the handler reads the box.
    static void toggle(const Ref<ui::Button>& box, bool on) {
        box->setState(on ? ui::ControlState::On : ui::ControlState::Off);
        box->sendAction();
    }

    Ref<MediaBrowserInspector> inspector;
    Ref<MediaBrowser> bin;
    Ref<MediaBrowserTriggerView> grid;
    // Records the item a pop-up shows now and adds a step to choices that selects it again. The
    // index is read when the lambda is made, not when it runs, so changes a case makes later do
    // not alter what is put back.
    template <class PopUp>
    void remember(const Ref<PopUp>& p) {
        ASSERT_TRUE(p);
        choices.push_back([p, index = p->indexOfSelectedItem()] { p->selectItemAtIndex(index); });
    }
    // Steps run by TearDown, one for each pop-up given to remember(). Each lambda holds its own
    // reference to the pop-up.
    std::vector<std::function<void()>> choices;
};
}  // namespace

TEST_F(MediaBinInspectorTest, ItFollowsTheBinsInspection) {
    EXPECT_EQ(inspector->name(), "Media Bin Options");
    EXPECT_EQ(inspector->grid(), grid);
    EXPECT_TRUE(grid->inspected());
    const std::vector<std::string> tabs{"Triggers", "Control", "Menus", "Sending", "Options"};
    std::vector<std::string> shown;
    // The labels are compared as a whole list, so a missing, extra or moved tab fails. The order
    // counts because tabs are chosen by index in show().
    for (const Ref<KXNSTabViewItem>& item : inspector->tabView->tabViewItems()) shown.push_back(item->label());
    EXPECT_EQ(shown, tabs);
    // Each tab's item controls are named after the tab they are on; before, the Triggers tab's
    // learning controls kept the bare texts of their models.
    const std::string d = inspector->uiItemDescription();
    const MBInspectorTriggerItemController& t = *inspector->itemController;
    const MBInspectorNavController& n = *inspector->navController;
    const std::pair<std::string, std::string> described[] = {
        {inspector->tabView->uiItemDescription(), d + ", Tab View"},
        {t.detectButton->uiItemDescription(), d + " -> 'Triggers'"},
        {t.deleteAllButton->uiItemDescription(), d + " -> 'Triggers'"},
        {t.detectStylePUB->popUpButtonUIObject()->uiItemDescription(), d + " -> 'Triggers' -> Detect Style"},
        {t.detectKindButton->popUpButtonUIObject()->uiItemDescription(), d + " -> 'Triggers' -> Detect Kind"},
        {n.detectButton->uiItemDescription(), d + " -> 'Control'"},
        {n.detectKindButton->popUpButtonUIObject()->uiItemDescription(), d + " -> 'Control' -> Detect Kind"},
    };
    // A search from the right limited to position 0 can only match at the start, so this is a
    // prefix test. For example, a text going on with " -> 'Detect' Button" after the 'Triggers'
    // part still passes, while one that lacks the inspector's name in front does not.
    for (const auto& [text, wanted] : described) EXPECT_EQ(text.rfind(wanted, 0), 0u) << text;
    bin->setInspected(false);
    EXPECT_FALSE(inspector->grid());
    EXPECT_FALSE(grid->inspected());
    // Without a grid the table source has to answer zero rows and not reach for receivers, since a
    // table may still ask after the bin has gone.
    EXPECT_EQ(inspector->itemController->numberOfRowsInTableView(nullptr), 0);
}

// A mapping list names the inspector's item controls under the inspector and their tab.
TEST_F(MediaBinInspectorTest, ItsItemControlsAreDescribedUnderTheirTab) {
    const std::string d = inspector->uiItemDescription();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(inspector->tabView->uiItemDescription(), d + ", Tab View");
    const MBInspectorTriggerItemController& t = *inspector->itemController;
    EXPECT_EQ(t.detectButton->uiItemDescription(), d + " -> 'Triggers' -> 'Detect' Button");
    EXPECT_EQ(t.deleteAllButton->uiItemDescription(), d + " -> 'Triggers' -> 'Clear' Button");
    EXPECT_EQ(t.detectStylePUB->uiItemDescription(), d + " -> 'Triggers' -> Detect Style Pop-Up Button");
    EXPECT_EQ(t.detectKindButton->uiItemDescription(), d + " -> 'Triggers' -> Detect Kind Pop-Up Button");
    EXPECT_EQ(inspector->navController->detectKindButton->uiItemDescription(),
              d + " -> 'Control' -> Detect Kind Pop-Up Button");
    const MBInspectorLayerController& m = *inspector->layerController;
    const MBInspectorSenderController& s = *inspector->senderController;
    const std::pair<std::string, std::string> described[] = {
        {m.menuSelectionMenu->uiItemDescription(), d + " -> 'Menus' -> Sync Device Type Pop-Up Button"},
        {m.voiceModePopUpButton->uiItemDescription(), d + " -> 'Menus' -> Auto Layer Pop-Up Button"},
        {std::dynamic_pointer_cast<KXButton>(s.addButton)->uiItemDescription(), d + " -> 'Sending' -> '+' Button"},
        {std::dynamic_pointer_cast<KXButton>(s.deleteButton)->uiItemDescription(), d + " -> 'Sending' -> '-' Button"},
        {s.syncDeviceTypeMenu->uiItemDescription(), d + " -> 'Sending' -> Sync Device Type Pop-Up Button"},
        {s.syncDeviceMenu->uiItemDescription(), d + " -> 'Sending' -> Sync Device Pop-Up Button"},
        {inspector->displayController->displayModePopUpButton->uiItemDescription(),
         d + " -> 'Options' -> Display Mode Pop-Up Button"},
    };
    for (const auto& [was, wanted] : described) EXPECT_EQ(was, wanted);
    // The controls' texts are built from the inspector's description as it stands, so renaming the
    // inspector shows at once in a control made earlier. This is also why the expected texts start
    // from uiItemDescription() and not from a fixed name.
    inspector->setUIItemDescription("Bin Options");
    EXPECT_EQ(inspector->navController->detectButton->uiItemDescription(),
              "Bin Options -> 'Control' -> 'Detect' Button");
}

// In hardware-learn mode a click on a cell shows the grid on the Triggers tab, where every new
// control pressed becomes a row; leaving the mode ends the run.
TEST_F(MediaBinInspectorTest, HardwareLearnModeLearnsEveryControlPressedOnTheTriggersTab) {
    // One still is enough to give the grid a cell to click. The frame and resizeView() come before
    // the sprites are read, so that the cells have their rectangles.
    fill({still("hlm.png", "#204060")});
    grid->setFrame(gfx::Rect(0, 0, 300, 200));
    grid->resizeView();
    const std::vector<Ref<KXSprite>> cells = grid->spriteManager()->spriteArray()->lockCreateArrayCopy();
    ASSERT_FALSE(cells.empty());
    // The case starts from the wrong tab and with nothing inspected, so the click itself has to
    // bring in the grid and switch to Triggers. Left as SetUp made them, both checks after the
    // click would pass without it.
    show(MediaBrowserInspector::kOptions);
    bin->setInspected(false);
    inspector->uninspectAll();
    // Turns the mode on for the rest of the case. The destructor runs on an early return from a
    // failed ASSERT too, so the process-wide flag and hook do not leak into the next case. The
    // flag is cleared while the hook is still installed, the reverse of the order in the
    // constructor.
    struct LearnMode {
        LearnMode() {
            appservices::hardwareLearnFlag.install([] { return hardwarelearn::hardwareLearnFlag(); });
            hardwarelearn::setHardwareLearnFlag(true);
        }
        ~LearnMode() {
            hardwarelearn::setHardwareLearnFlag(false);
            appservices::hardwareLearnFlag.reset();
        }
    } learning;
    // The press and release both land two points inside the cell's corner, so they count as a
    // click on that cell and not as a drag.
    const gfx::Rect r = cells.front()->rect();
    cells.front()->receivedEvent(kKXSpriteMouseDown, {r.origin.x + 2, r.origin.y + 2}, 0);
    cells.front()->receivedEvent(kKXSpriteMouseUp, {r.origin.x + 2, r.origin.y + 2}, 0);
    EXPECT_EQ(inspector->grid(), grid);
    EXPECT_EQ(tabviews::indexOfSelectedTabViewItem(*inspector->tabView), MediaBrowserInspector::kTriggers);
    inspector->refresh();
    MBInspectorTriggerItemController& c = *inspector->itemController;
    EXPECT_TRUE(c.detectingCont());
    EXPECT_TRUE(c.detectButton->boolValue());
    // A fresh path for each run keeps the addresses apart from nodes other cases use, and lets the
    // one setNode call at the end take out everything under it.
    const std::string h = testenv::uniquePath("/mbh");
    // The first address is pressed again at the end: a control that already has a row adds no
    // second one, so three presses give two rows.
    for (const std::string& a : {h + "/a", h + "/b", h + "/a"}) press(a);
    dispatch::drainMainQueue();
    std::vector<std::string> sources;
    for (const Ref<MBTriggerReceiver>& row : grid->triggerRowReceivers()) sources.push_back(row->srcString());
    EXPECT_EQ(sources, (std::vector<std::string>{h + "/a", h + "/b"}));
    // The run ends as the flag is cleared, without draining the main queue, so the checks follow
    // directly.
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_FALSE(c.detectingCont());
    EXPECT_FALSE(c.detectButton->boolValue());
    EXPECT_TRUE(grid->selectedIndexes().empty()) << "the click chose nothing";
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, h);
}

TEST_F(MediaBinInspectorTest, TheTriggerRowsAreTheRowReceivers) {
    MBInspectorTriggerItemController& c = *inspector->itemController;
    c.newButtonUsed(nullptr);
    c.newButtonUsed(nullptr);
    ASSERT_EQ(grid->rowReceiverCount(), 2);
    ASSERT_EQ(c.tableView->numberOfRows(), 2);
    // The name column shows the row's number counted from one, so row 1 reads "2".
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 1), Value("2"));
    // The node is put in the address space before its path is typed into the row, so the row finds
    // an existing source.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/mbpads/7", true);
    c.setObjectValue(nullptr, c.pathColumn.get(), 0, Value("/mbpads/7"));
    // The layer menu follows the canvas through the main queue. Without the drain it would not
    // list "Layer 2" yet and the index looked up below would be wrong.
    addLayer("Layer 2");
    dispatch::drainMainQueue();
    ASSERT_TRUE(c.layersMenu());
    // The column's value is the index of a menu item, not the layer's name. The receiver turns it
    // into the name, as the check on layerName() shows.
    c.setObjectValue(nullptr, c.layerColumn.get(), 0, Value(int64_t(c.layersMenu()->indexOfItemWithTitle("Layer 2"))));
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
    // Deletes the selected row, which is row 1 after the trip to the Options tab, so one row is
    // left for the "delete all" step.
    c.deleteButtonUsed(nullptr);
    EXPECT_EQ(grid->rowReceiverCount(), 1);
    c.deleteAllButtonUsed(nullptr);
    EXPECT_EQ(grid->rowReceiverCount(), 0);
    // Learning one row on a grid without rows makes one, selects it and arms it.
    ASSERT_TRUE(c.detectStylePUB);
    EXPECT_EQ(c.detectStylePUB->indexOfSelectedItem(), 1) << "continuous by default";
    // Style 0 learns a single source into a row, 1 learns continuously and 2 learns a range. With
    // style 0 and no rows, the detect button has to make the row it arms.
    c.detectStylePUB->selectItemAtIndex(0);
    c.detectButtonUsed(nullptr);
    ASSERT_EQ(grid->rowReceiverCount(), 1);
    EXPECT_EQ(c.selectedRow(), 0);
    EXPECT_TRUE(grid->rowReceiverAtIndex(0)->detectFlag());
    // The row is still waiting for a control here. Disarming it keeps a later press from being
    // learnt by a receiver this case has finished with.
    grid->rowReceiverAtIndex(0)->stopAllDetects();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbpads");
}

// The layer column's pop-up lists "<Default>" and the canvas's layers (a group by its own
// layers) and follows new layers; a row shows the item of its layer name.
TEST_F(MediaBinInspectorTest, TheLayerColumnChoosesAmongTheCanvasLayers) {
    MBInspectorTriggerItemController& t = *inspector->itemController;
    auto named = [](const std::string& name) {
        Ref<Layer> layer = Layer::create();
        EXPECT_TRUE(layer->setLayerName(name));
        return layer;
    };
    // Folder holds Inner and Inner holds Leaf, so the menu has to go down two levels. The groups'
    // own names do not appear in it, only the layers that are not groups.
    const Ref<Layer> folder = rendertest::group("Folder", Canvas::canvasSize()),
                     inner = rendertest::group("Inner", Canvas::canvasSize());
    c->insertLayers({named("Top"), folder}, 0, nullptr);
    c->insertLayers({inner}, 0, folder);
    c->insertLayers({named("Leaf")}, 0, inner);
    dispatch::drainMainQueue();
    auto titles = [&] {
        std::vector<std::string> out;
        for (const Ref<ui::MenuItem>& item : t.layersMenu()->items())
            out.push_back(item->isSeparatorItem() ? "-" : item->title());
        return out;
    };
    ASSERT_TRUE(t.layersMenu());
    EXPECT_EQ(titles(), (std::vector<std::string>{"<Default>", "-", "Top", "Leaf"}));
    c->insertLayers({named("Later")}, 2, nullptr);
    dispatch::drainMainQueue();
    EXPECT_EQ(titles().back(), "Later") << "the menu follows the canvas";

    t.newButtonUsed(nullptr);
    const Ref<MBTriggerReceiver> row = grid->rowReceiverAtIndex(0);
    auto shown = [&] { return t.objectValueForTableColumn(nullptr, t.layerColumn.get(), 0); };
    EXPECT_EQ(shown(), Value(int64_t(0))) << "no layer name: <Default>";
    // The items are 0 "<Default>", 1 the separator, 2 "Top", 3 "Leaf" and 4 "Later". Choosing 1
    // right after 3 shows that the separator keeps the earlier choice and does not clear it: the
    // name stays "Leaf" and the column goes on showing 3. Item 0 stores an empty name.
    const struct {
        int64_t item;
        std::string layer;
    } choices[] = {{3, "Leaf"}, {1, "Leaf"} /* the separator: nothing */, {4, "Later"}, {0, ""}};
    for (const auto& choice : choices) {
        t.setObjectValue(nullptr, t.layerColumn.get(), 0, Value(choice.item));
        EXPECT_EQ(row->layerName(), choice.layer) << choice.item;
        EXPECT_EQ(shown(),
                  Value(int64_t(choice.layer.empty() ? 0 : t.layersMenu()->indexOfItemWithTitle(choice.layer))));
    }
    // A stored name outlives its layer. It is shown as no item (-1), which differs from the 0 of
    // an empty name, so a lost layer is not mistaken for the default.
    row->setLayerName("Gone");
    EXPECT_EQ(shown(), Value(int64_t(-1))) << "a layer not in the menu";
    // The name is what the grid keeps.
    t.setObjectValue(nullptr, t.layerColumn.get(), 0, Value(int64_t(2)));
    // The snapshot holds the name because an item's index shifts as layers come and go. Item 2 is
    // "Top" in the menu built above.
    EXPECT_EQ(grid->createSnapshot()["triggerRowReceivers"].asArray().at(0)["layerName"], Value("Top"));
}

TEST_F(MediaBinInspectorTest, DraggedRowsReorderTriggersAndMenuItems) {
    MBInspectorTriggerItemController& c = *inspector->itemController;
    for (int k = 0; k < 4; ++k) {
        c.newButtonUsed(nullptr);
        grid->rowReceiverAtIndex(k)->setSrcString("/mbdrag/" + std::to_string(k));
    }
    // Each source ends in its own digit, so the order of the rows reads as a short string: "0123"
    // at the start.
    auto sources = [&] {
        std::string out;
        for (const Ref<MBTriggerReceiver>& r : grid->triggerRowReceivers()) out += r->srcString().back();
        return out;
    };
    // True only if the row could be written and the drop was accepted. Each drag gets its own
    // pasteboard, so nothing is left over from the one before.
    auto drag = [&](long from, long to) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        return c.writeRowsToPasteboard({from}, *pb) && c.acceptDrop(*pb, to);
    };
    // Row 0 into the gap above row 3 lands at 2; row 3 above row 0 at 0; onto itself nothing.
    EXPECT_TRUE(drag(0, 3));
    // The target is a gap counted before the row is taken out. Moving row 0 to gap 3 turns 0123
    // into 123, and the gap, now one lower, puts the 0 at index 2: 1203. The selection goes with
    // the row.
    EXPECT_EQ(sources(), "1203");
    EXPECT_EQ(c.selectedRow(), 2);
    EXPECT_TRUE(drag(3, 0));
    // Moving upwards needs no such correction: the last row of 1203 is the 3, and gap 0 puts it in
    // front.
    EXPECT_EQ(sources(), "3120");
    EXPECT_FALSE(drag(1, 1));
    EXPECT_FALSE(c.writeRowsToPasteboard({9999}, *ui::Pasteboard::pasteboardWithUniqueName()));
    // Drops that are no row of this table: refused, the rows as they were.
    const struct {
        const char* what;
        std::function<void(ui::Pasteboard&)> fill;
    } refused[] = {
        {"row 9999",
         [&](ui::Pasteboard& pb) {
             // The payload carries the row together with the table and the grid it came from. The
             // cast to const void* gives the address of the whole object, whichever base the
             // pointer is typed as, so that it can be compared with the one the drop computes.
             // Here only the row number is wrong.
             pb.setData(*dragpayloads::encodeRow(9999, c.tableView.get(), dynamic_cast<const void*>(grid.get())),
                        mbinspector::kTriggerItemDragType);
         }},
        {"another grid's row",
         [&](ui::Pasteboard& pb) {
             // The row and the table are valid, but the pasteboard's address stands in for the
             // grid's, so only the check on the owner can refuse this drop.
             pb.setData(*dragpayloads::encodeRow(1, c.tableView.get(), &pb), mbinspector::kTriggerItemDragType);
         }},
        {"a number of another kind",
         [&](ui::Pasteboard& pb) { pb.setPropertyList(Value(int64_t(1)), mbinspector::kTriggerItemDragType); }},
        {"bytes",
         [&](ui::Pasteboard& pb) {
             pb.setData(Value::Data{0x62, 0x70, 0x6c, 0x69}, mbinspector::kTriggerItemDragType);
         }},
    };
    for (const auto& r : refused) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        // The drag type is declared in each case, so a drop is refused for what it holds and not
        // merely because the type is absent.
        pb->declareTypes({mbinspector::kTriggerItemDragType});
        r.fill(*pb);
        EXPECT_FALSE(c.acceptDrop(*pb, 0)) << r.what;
        EXPECT_EQ(sources(), "3120") << r.what;
    }

    // The Menus tab: layer items by name, above the drop row.
    addLayer("LA");
    addLayer("LB");
    addLayer("LC");
    dispatch::drainMainQueue();
    show(MediaBrowserInspector::kMenus);
    MBInspectorLayerController& m = *inspector->layerController;
    auto names = [&] {
        std::vector<std::string> out;
        for (const Ref<MBLayerItem>& i : grid->layersArray()) out.push_back(i->itemName());
        return out;
    };
    // The items are compared with the list as it was, not with fixed names, because the canvas may
    // hold layers besides the three added here.
    const std::vector<std::string> before = names();
    ASSERT_GE(before.size(), 3u);
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(m.writeRowsToPasteboard({0}, *pb));
    // A layer drag carries item names where a trigger drag carries a row number, so the drop finds
    // the item by name and an unknown name can be refused.
    EXPECT_EQ(pb->propertyListForType(mbinspector::kLayerDragType), Value(Value::Array{Value(before[0])}));
    ASSERT_TRUE(m.acceptDrop(*pb, long(before.size())));
    EXPECT_EQ(names().back(), before[0]) << "past the last row: the end";
    EXPECT_EQ(names().front(), before[1]);
    Ref<ui::Pasteboard> unknown = ui::Pasteboard::pasteboardWithUniqueName();
    unknown->declareTypes({mbinspector::kLayerDragType});
    unknown->setPropertyList(Value(Value::Array{Value("no such layer")}), mbinspector::kLayerDragType);
    EXPECT_FALSE(m.acceptDrop(*unknown, 0));
    // Item 1 switches the table from layers to pages. The drain lets the switch take effect before
    // the drop is tried. The pasteboard is the one accepted a moment ago, so the refusal comes
    // from the kind of list showing.
    m.menuSelectionMenu->selectItemAtIndex(1);
    dispatch::drainMainQueue();
    EXPECT_FALSE(m.acceptDrop(*pb, 0)) << "a layer drag is no page drag";
    m.menuSelectionMenu->selectItemAtIndex(0);
    dispatch::drainMainQueue();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbdrag");
}

TEST_F(MediaBinInspectorTest, TheControlRowsAreTheSevenNavigationReceivers) {
    show(MediaBrowserInspector::kControl);
    MBInspectorNavController& c = *inspector->navController;
    ASSERT_EQ(c.tableView->numberOfRows(), 7);
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 6), Value("Trigger by Name"));
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/mbnav/index", true);
    // Row 5 stands for the trigger-by-index receiver. The rows have a fixed order, so the row
    // number alone chooses the receiver. Setting a source also enables it, which the check two
    // lines down relies on.
    c.setObjectValue(nullptr, c.pathColumn.get(), 5, Value("/mbnav/index"));
    EXPECT_EQ(grid->triggerByIndexReceiver()->srcString(), "/mbnav/index");
    EXPECT_TRUE(grid->triggerByIndexReceiver()->enabled());
    // Leaving the tab and coming back reloads the table, and the selection has to survive that.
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
    // A layer made meanwhile joins the list shown, active as the grid adds new layers.
    const long before = m.menuItemsTableView->numberOfRows();
    // The drain lets the grid take in the new layer and the refresh lets the table count it. No
    // call to show() is needed, so this tests the list that is already on screen.
    addLayer("L3");
    dispatch::drainMainQueue();
    inspector->refresh();
    EXPECT_EQ(m.menuItemsTableView->numberOfRows(), before + 1);
    // Row 1 is switched off only so that enableAllLayers has something to turn back on.
    m.setObjectValue(nullptr, m.activeButtonColumn.get(), 1, Value(int64_t(0)));
    EXPECT_FALSE(grid->layersArray()[1]->active());
    m.enableAllLayers(nullptr);
    EXPECT_TRUE(grid->layersArray()[1]->active());
    m.menuSelectionMenu->selectItemAtIndex(1);
    dispatch::drainMainQueue();
    EXPECT_EQ(m.menuItemsTableView->numberOfRows(), long(grid->pagesArray().size()));
    // So does a new page.
    const long pagesBefore = m.menuItemsTableView->numberOfRows();
    // The page is added to the bin's page list and taken out again after the count is checked, so
    // the steps that follow work on the pages there were before.
    Ref<KXMediaPage> added = pages_->addNewEmptyPage();
    ASSERT_TRUE(added);
    dispatch::drainMainQueue();
    inspector->refresh();
    EXPECT_EQ(m.menuItemsTableView->numberOfRows(), pagesBefore + 1);
    pages_->deletePages({added}, false);
    toggle(m.stopOnNoteOffButton, true);
    EXPECT_TRUE(grid->stopOnNoteOff());
    m.voiceModePopUpButton->selectItemAtIndex(2);
    dispatch::drainMainQueue();
    EXPECT_EQ(grid->voiceMode(), 2);

    show(MediaBrowserInspector::kOptions);
    MBInspectorDisplayController& o = *inspector->displayController;
    toggle(o.autoSizeButton, false);
    // A column count of zero would leave the grid no column to place cells in. The value is raised
    // to 1, and the field is rewritten so that it shows what the grid uses, not what was typed.
    o.columnsField->setStringValue("0");
    o.columnsField->sendAction();
    EXPECT_EQ(grid->columns(), 1) << "at least one column";
    EXPECT_EQ(o.columnsField->stringValue(), "1");
    // "nan" can parse as a number, and comparisons with it are false, so a plain range check could
    // let it through. The grid falls back to its default ratio. The comparison below would fail if
    // a NaN had been stored.
    o.iconAspectRatioField->setStringValue("nan");
    o.iconAspectRatioField->sendAction();
    EXPECT_DOUBLE_EQ(grid->iconAspectRatio(), MediaBrowserTriggerView::kDefaultIconAspectRatio);
    o.displayModePopUpButton->selectItemAtIndex(1);
    dispatch::drainMainQueue();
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
    // Item 0 is no protocol and item 1 is OSC. The sender changes first and the pop-up is then
    // read again through show(), so the check covers both directions: control to grid and grid to
    // control.
    s.syncDeviceTypeMenu->selectItemAtIndex(1);
    dispatch::drainMainQueue();
    EXPECT_EQ(grid->stateSender()->dataSender()->dataSenderType(), kDataSenderTypeOSC);
    show(MediaBrowserInspector::kSending);
    EXPECT_EQ(s.syncDeviceTypeMenu->indexOfSelectedItem(), 1);
    s.syncDeviceTypeMenu->selectItemAtIndex(0);
    dispatch::drainMainQueue();
    EXPECT_EQ(grid->stateSender()->dataSender()->dataSenderType(), kDataSenderTypeNone);
    // The delete button works on the selected row, so the row has to be selected first.
    tableviews::selectRowIndex(*s.tableView, 0);
    s.deleteButtonUsed(nullptr);
    EXPECT_TRUE(grid->senderArray().empty());
}

// The send table's type and output cells are pop-ups: a click on a row not yet selected only
// selects it; on the selected row the type offers the protocols and the output the outputs
// of the row's protocol (none for no protocol). The pads' device pop-up follows the outputs.
TEST_F(MediaBinInspectorTest, TheSendTablesTypeAndOutputCellsArePopUps) {
    auto outputs = std::make_shared<LoopbackSenderOutputs>();
    outputs->osc = {LoopbackOSCOutPort::make("Out A", "127.0.0.1", 9000),
                    LoopbackOSCOutPort::make("Out B", "127.0.0.1", 9001)};
    // The outputs are shared by the whole process. The earlier object is kept and put back at the
    // end, followed by another change notification so that the pop-ups stop listing the loopback
    // ports.
    const Ref<SenderOutputs> previous = SenderOutputs::shared();
    SenderOutputs::setShared(outputs);
    auto outputsChanged = [] {
        NotificationCenter::defaultCenter().post(Notification{"OSCOutPortsChangedNotification", nullptr, Value(), {}});
        dispatch::drainMainQueue();
    };
    outputsChanged();
    show(MediaBrowserInspector::kSending);
    MBInspectorSenderController& s = *inspector->senderController;
    s.newButtonUsed(nullptr);
    show(MediaBrowserInspector::kSending);
    ASSERT_EQ(s.tableView->numberOfRows(), 1);
    const Ref<DataSender> sender = grid->senderArray().front();
    ui::TableView& table = *s.tableView;
    // Gives the pop-up cell of a column, or null if the column or its cell is of another kind. The
    // ASSERT below stops the case before a null cell is used.
    auto cellOf = [](const Ref<ui::TableColumn>& column) {
        auto* kc = dynamic_cast<KXNSTableColumn*>(column.get());
        return kc ? std::dynamic_pointer_cast<SenderTablePopUpCell>(kc->dataCell()) : nullptr;
    };
    const Ref<SenderTablePopUpCell> typeCell = cellOf(s.typeColumn), outputCell = cellOf(s.outputColumn);
    ASSERT_TRUE(typeCell && outputCell);
    // Stands in for the user while it is in scope: it chooses the titles in pick, counts the menus
    // opened and records the last one's items in shown.
    sourcemenuxvfb::Picker picker;
    // As the table does on a press: the delegate first, then the cell of the column.
    auto click = [&](const Ref<SenderTablePopUpCell>& cell, const Ref<ui::TableColumn>& column) {
        const gfx::Rect frame = table.frameOfCellAtColumn(table.columnWithIdentifier(column->identifier()), 0);
        const ui::Event e = ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {frame.midX(), frame.midY()});
        s.tableViewMouseDown(&table, e);
        tableviews::selectRowIndex(table, 0);
        cell->setObjectValue(s.objectValueForTableColumn(&table, column.get(), 0));
        return cell->trackMouse(e, frame, &table, true);
    };
    // Clearing the selection makes the next click a first click, which must open no menu and leave
    // the sender's type alone.
    tableviews::selectRowIndex(table, -1);
    picker.pick = {"OSC"};
    EXPECT_FALSE(click(typeCell, s.typeColumn)) << "the first click selects";
    EXPECT_EQ(picker.menus, 0);
    EXPECT_EQ(sender->dataSenderType(), kDataSenderTypeNone);
    // The row was selected by the click before, so here the refusal comes from the missing
    // protocol and not from the selection.
    EXPECT_FALSE(click(outputCell, s.outputColumn)) << "no protocol, no outputs";
    EXPECT_EQ(picker.menus, 0);
    EXPECT_TRUE(click(typeCell, s.typeColumn));
    EXPECT_EQ(picker.shown, (std::vector<std::string>{"None", "OSC", "MIDI", "DMX"}));
    EXPECT_EQ(sender->dataSenderType(), kDataSenderTypeOSC);
    picker.pick = {"Out B"};
    EXPECT_TRUE(click(outputCell, s.outputColumn));
    EXPECT_EQ(picker.shown, (std::vector<std::string>{"Out A", "Out B"}));
    ASSERT_TRUE(sender->oscSender());
    EXPECT_EQ(sender->oscSender()->outputLabel(), "Out B");
    picker.pick = {"None"};
    EXPECT_TRUE(click(typeCell, s.typeColumn));
    EXPECT_EQ(sender->dataSenderType(), kDataSenderTypeNone);

    s.syncDeviceTypeMenu->selectItemAtIndex(1);
    dispatch::drainMainQueue();
    EXPECT_EQ(s.syncDeviceMenu->allItemNames(), (std::vector<std::string>{"Out A", "Out B"}));
    // The new port is in the list at once, but the pop-up learns of it only through the
    // notification. The last check therefore shows that it follows changes while OSC stays
    // selected.
    outputs->osc.push_back(LoopbackOSCOutPort::make("Out C", "127.0.0.1", 9002));
    outputsChanged();
    EXPECT_EQ(s.syncDeviceMenu->allItemNames(), (std::vector<std::string>{"Out A", "Out B", "Out C"}));
    s.syncDeviceTypeMenu->selectItemAtIndex(0);
    dispatch::drainMainQueue();
    SenderOutputs::setShared(previous);
    outputsChanged();
}

TEST_F(MediaBinInspectorTest, MediaBinUISyncEditsTheStateSendersTemplates) {
    show(MediaBrowserInspector::kSending);
    MBInspectorSenderController& s = *inspector->senderController;
    Ref<MBStateSenderInspector> sync = MBStateSenderInspector::shared();
    ASSERT_TRUE(sync->tableView);
    EXPECT_EQ(sync->name(), "Media Bin UI Sync");
    // The state sender is offered to this inspector only while it has a protocol and the Sending
    // tab is showing. The first half of that is tested here and the second at the end of the case.
    EXPECT_FALSE(sync->sender()) << "no output: nothing to show";
    s.syncDeviceTypeMenu->selectItemAtIndex(1);
    dispatch::drainMainQueue();
    ASSERT_EQ(sync->sender(), grid->stateSender());
    sync->refresh();
    ASSERT_EQ(sync->tableView->numberOfRows(), 5) << "the OSC defaults";
    EXPECT_EQ(sync->objectValueForTableColumn(nullptr, sync->valueColumn.get(), 3), Value("1"));
    // A float template, a key path, then one more row and one fewer.
    sync->setObjectValue(nullptr, sync->senderTypeColumn.get(), 3, Value(int64_t(1)));
    sync->setObjectValue(nullptr, sync->valueColumn.get(), 3, Value("0.5"));
    sync->setObjectValue(nullptr, sync->keyPathColumn.get(), 3, Value("/color"));
    // Item 7 is outside the choices. Row 2 keeps its type 2, so a bad index neither clears the
    // template nor stores a type that does not exist.
    sync->setObjectValue(nullptr, sync->senderTypeColumn.get(), 2, Value(int64_t(7)));
    const std::vector<MBStateSenderTemplate> edited = grid->stateSender()->templates();
    EXPECT_EQ(edited[3].senderType, 4);
    EXPECT_DOUBLE_EQ(edited[3].number, 0.5);
    EXPECT_EQ(edited[3].keyPath, "/color");
    EXPECT_EQ(edited[2].senderType, 2) << "an unknown type item changes nothing";
    // A float is shown with six decimals, so the text read back differs from the "0.5" typed in
    // although the number is the same.
    EXPECT_EQ(sync->objectValueForTableColumn(nullptr, sync->valueColumn.get(), 3), Value("0.500000"));
    sync->addButtonUsed(nullptr);
    EXPECT_EQ(sync->tableView->numberOfRows(), 6);
    tableviews::selectRowIndex(*sync->tableView, 0);
    // Five defaults plus the added row make six, and removing the selected row 0 leaves five. The
    // reset then has to restore the contents as well as the count: row 3 goes back from type 4 to
    // 2.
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
    c.detectKindButton->selectItemAtIndex(3);  // OSC
    c.detectStylePUB->selectItemAtIndex(1);
    c.detectButtonUsed(nullptr);
    ASSERT_TRUE(c.detectingCont());
    // Four presses of two controls: both repeats of the first are dropped, one right after it and
    // one after another control.
    for (const char* a : {"/mbl/a", "/mbl/a", "/mbl/b", "/mbl/a"}) press(a);
    dispatch::drainMainQueue();
    EXPECT_EQ(sources(), (std::vector<std::string>{"/mbl/a", "/mbl/b"}));
    EXPECT_EQ(c.tableView->numberOfRows(), 2);
    // Switching the detect button off ends the run: later presses add nothing.
    ASSERT_TRUE(c.detectButton->boolValue());
    // The button is set to off before its action is called by hand, the state a user's click would
    // leave it in.
    c.detectButton->setBoolValueAndOutput(false, false);
    c.detectButtonUsed(nullptr);
    EXPECT_FALSE(c.detectingCont());
    EXPECT_FALSE(c.detectButton->boolValue());
    press("/mbl/c");
    dispatch::drainMainQueue();
    EXPECT_EQ(sources().size(), 2u);
    grid->removeAllRowReceivers();
    // Range: pairs spanning more than the cap (or no range) add nothing and the run goes on; a
    // 32 by 32 block, the cap, adds its rows and ends it.
    c.detectStylePUB->selectItemAtIndex(2);
    c.detectButtonUsed(nullptr);
    ASSERT_TRUE(c.detectingRange());
    // The sizes below are chosen around this cap, so changing it stops the build here and does not
    // leave the cases testing the wrong edge.
    static_assert(MBInspectorTriggerItemController::kMostRangeRows == 1024);
    // The first pair spans 1025 addresses, one over the cap. The second spans 33 by 32, which is
    // 1056, so the product counts and not each side alone. The third differs in its letters too
    // and makes no range. After each pair the run starts again with the first corner.
    for (auto [from, to] : {std::pair{"/mbx/1", "/mbx/1025"}, {"/mbx/g/1/1", "/mbx/g/33/32"}, {"/mbx/a1", "/mbx/b2"}}) {
        press(from);
        press(to);
        dispatch::drainMainQueue();
        EXPECT_TRUE(sources().empty()) << to;
        EXPECT_TRUE(c.detectingRange()) << "still waiting after " << to;
    }
    // The grid has no row receivers at this point, yet the table shows one row: during a range run
    // it adds a prompt for the next corner.
    c.refresh();
    ASSERT_EQ(c.tableView->numberOfRows(), 1) << "the prompt row";
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 0), Value("Press Top-Left"));
    press("/mbx/g/1/1");
    // Pressing the same control twice is not taken as a range of one; the prompt goes on asking
    // for the second corner.
    press("/mbx/g/1/1");  // the first corner again
    dispatch::drainMainQueue();
    EXPECT_EQ(c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 0), Value("Press Bottom-Right"));
    press("/mbx/g/32/32");
    dispatch::drainMainQueue();
    ASSERT_EQ(sources().size(), 1024u);
    EXPECT_EQ(sources().front(), "/mbx/g/1/1");
    // The first number runs fastest: /g/x/y lands at index (x - 1) + 32 * (y - 1). So /g/32/1 is
    // at 31, and /g/32/32 at 31 + 32 * 31 = 1023, the last of the 1024 rows.
    EXPECT_EQ(sources()[31], "/mbx/g/32/1");
    EXPECT_EQ(sources().back(), "/mbx/g/32/32");
    EXPECT_FALSE(c.detectingRange());
    EXPECT_EQ(c.tableView->numberOfRows(), 1024) << "the prompt row goes with the run";
    EXPECT_FALSE(c.detectButton->boolValue());
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbl");
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbx");
}

// "MIDI Notes" learns from notes alone: controller changes and OSC presses pass, in a single
// run on the selected row and in a continuous run, which stays on notes as it re-arms.
TEST_F(MediaBinInspectorTest, MIDINotesOnlyLearnsFromNotesAlone) {
    MBInspectorTriggerItemController& c = *inspector->itemController;
    EXPECT_EQ(c.detectKindButton->allItemNames(),
              (std::vector<std::string>{"All", "MIDI", "MIDI Notes", "OSC", "DMX", "Key", "Button"}));
    // The detect kind is used directly as the item's index, so the list of names checked above
    // also pins the order the constants depend on.
    c.detectKindButton->selectItemAtIndex(mbtrigger::kDetectMIDINotesOnly);
    c.detectStylePUB->selectItemAtIndex(0);
    c.detectButtonUsed(nullptr);
    ASSERT_EQ(grid->rowReceiverCount(), 1) << "a row for a grid without rows";
    const Ref<MBTriggerReceiver> row = grid->rowReceiverAtIndex(0);
    // Neither press may be learnt or end the run. The row stays disarmed of a source and disabled,
    // and the note pressed next still reaches it.
    pressMIDI("/MIDI/ch. 15/ctrl [1]");
    press("/OSC/mbnotes/1");
    EXPECT_FALSE(row->enabled());
    // The receiver takes the note on the posting thread, which press has already joined, so no
    // drain is needed. The continuous run below adds rows through the main queue and does need
    // one.
    pressMIDI("/MIDI/ch. 15/note [60]");
    EXPECT_EQ(row->srcString(), "/MIDI/ch. 15/note [60]");
    EXPECT_TRUE(row->enabled());

    // The row learnt in the single run is kept, so the continuous run appends to it. Controller
    // changes come before and between the notes, to show that the filter still holds after the
    // first note is learnt.
    c.detectStylePUB->selectItemAtIndex(1);
    c.detectButtonUsed(nullptr);
    ASSERT_TRUE(c.detectingCont());
    for (const char* a :
         {"/MIDI/ch. 15/ctrl [2]", "/MIDI/ch. 15/note [61]", "/MIDI/ch. 15/ctrl [3]", "/MIDI/ch. 15/note [62]"})
        pressMIDI(a);
    press("/OSC/mbnotes/2");
    dispatch::drainMainQueue();
    std::vector<std::string> sources;
    for (const Ref<MBTriggerReceiver>& r : grid->triggerRowReceivers()) sources.push_back(r->srcString());
    EXPECT_EQ(sources,
              (std::vector<std::string>{"/MIDI/ch. 15/note [60]", "/MIDI/ch. 15/note [61]", "/MIDI/ch. 15/note [62]"}));
    c.stopDetecting();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/MIDI/ch. 15");
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/OSC/mbnotes");
}

// The Source columns of the Triggers and Control tabs pop up the node menu: the node chosen
// becomes the selected row's source, "Clear Receiver" clears it; no row stays selected.
TEST_F(MediaBinInspectorTest, TheSourceColumnsOfferTheNodeMenu) {
    // The menu is built from the nodes that exist, so the one to be picked has to be there before
    // the menu opens.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/mbsrc/pad", true));
    MBInspectorTriggerItemController& c = *inspector->itemController;
    ASSERT_TRUE(c.sourceColumn && c.sourceColumn->isSourceColumn(c.pathColumn.get()));
    c.newButtonUsed(nullptr);
    const Ref<MBTriggerReceiver> row = grid->rowReceiverAtIndex(0);
    sourcemenuxvfb::Picker picker;
    picker.pick = {"mbsrc", "pad"};
    tableviews::selectRowIndex(*c.tableView, -1);
    // The event carries no position: the menu works on the selected row, and with none selected it
    // does not open.
    c.sourceColumn->openContextualMenuOnEvent(ui::Event{});
    EXPECT_EQ(picker.menus, 0) << "no row selected";
    tableviews::selectRowIndex(*c.tableView, 0);
    c.sourceColumn->openContextualMenuOnEvent(ui::Event{});
    ASSERT_GE(picker.shown.size(), 3u);
    EXPECT_EQ(picker.shown[0], "Clear Receiver");
    EXPECT_EQ(picker.shown[1], "-");
    EXPECT_EQ(row->srcString(), "/mbsrc/pad");
    EXPECT_TRUE(row->enabled());
    EXPECT_EQ(c.selectedRow(), kNotFound);
    picker.pick = {"Clear Receiver"};
    // Picking from the menu cleared the selection, so the row has to be selected again before the
    // next menu.
    tableviews::selectRowIndex(*c.tableView, 0);
    c.sourceColumn->openContextualMenuOnEvent(ui::Event{});
    // Clearing stores the "no source" constant, not an empty string, and disables the receiver as
    // well.
    EXPECT_EQ(row->srcString(), kNoSrcChosen);
    EXPECT_FALSE(row->enabled());

    show(MediaBrowserInspector::kControl);
    MBInspectorNavController& n = *inspector->navController;
    ASSERT_TRUE(n.sourceColumn && n.sourceColumn->isSourceColumn(n.pathColumn.get()));
    picker.pick = {"mbsrc", "pad"};
    // Row 4 of the Control table is the trigger-by-float receiver, so the choice must land there
    // and enable it.
    tableviews::selectRowIndex(*n.tableView, 4);
    n.sourceColumn->openContextualMenuOnEvent(ui::Event{});
    EXPECT_EQ(grid->triggerByFloatReceiver()->srcString(), "/mbsrc/pad");
    EXPECT_TRUE(grid->triggerByFloatReceiver()->enabled());
    EXPECT_EQ(n.tableView->selectedRow(), kNotFound);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/mbsrc");
}

// Learning pads from an OSC controller gives a state sender without output the output that
// answers the controller, so its pads light; an output already chosen is kept.
TEST_F(MediaBinInspectorTest, LearningFromAControllerSendsThePadsStatesBackToIt) {
    struct Echo : EchoOutputs {
        std::string defaultEchoDestNameForSrcNamed(const std::string&) override { return {}; }
        Ref<MIDIEchoDestination> findDestNodeNamed(const std::string&) override { return nullptr; }
        Ref<MIDIEchoDestination> findDestNodeWithFullName(const std::string&) override { return nullptr; }
        std::string defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) override {
            return address == 0x7F000001 && port == 7000 ? "Pads Out" : "";
        }
        Ref<OSCOutPort> findOutputWithLabel(const std::string&) override { return nullptr; }
    };
    const Ref<EchoOutputs> previousEcho = EchoOutputs::shared();
    EchoOutputs::setShared(std::make_shared<Echo>());
    auto outputs = std::make_shared<LoopbackSenderOutputs>();
    outputs->osc = {LoopbackOSCOutPort::make("Other", "127.0.0.1", 9000),
                    LoopbackOSCOutPort::make("Pads Out", "127.0.0.1", 7000)};
    const Ref<SenderOutputs> previousOutputs = SenderOutputs::shared();
    SenderOutputs::setShared(outputs);
    // Acts as a message arriving from the controller. The node lives under "/OSC" while the
    // message has the address without it: "/OSC/mbecho/1" is sent as "/mbecho/1". The message is
    // dispatched before the press is posted, so that when the control is learnt the node has
    // already had a message with the controller's address and port.
    auto fromController = [](const std::string& address) {
        Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        Ref<OSCMessage> msg = OSCMessage::createWithAddress(address.substr(4));
        msg->setTxAddress(0x7F000001, 7000);
        node->dispatchMessage(msg);
        press(address);
    };

    MBInspectorTriggerItemController& c = *inspector->itemController;
    const Ref<DataSender> pads = grid->stateSender()->dataSender();
    ASSERT_EQ(pads->dataSenderType(), kDataSenderTypeNone);
    c.detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::All));
    c.detectStylePUB->selectItemAtIndex(1);
    c.detectButtonUsed(nullptr);
    fromController("/OSC/mbecho/1");
    dispatch::drainMainQueue();
    EXPECT_EQ(grid->rowReceiverCount(), 1);
    EXPECT_EQ(pads->dataSenderType(), kDataSenderTypeOSC);
    ASSERT_TRUE(pads->oscSender());
    // "Pads Out" is the second output in the list, so a sender that simply took the first one
    // would fail here.
    EXPECT_EQ(pads->oscSender()->outputLabel(), "Pads Out");
    // Chosen once, the output stays when other controllers are learnt.
    pads->switchToOutPortAtIndex(0);
    fromController("/OSC/mbecho/2");
    dispatch::drainMainQueue();
    EXPECT_EQ(grid->rowReceiverCount(), 2);
    EXPECT_EQ(pads->oscSender()->outputLabel(), "Other");
    c.stopDetecting();
    SenderOutputs::setShared(previousOutputs);
    EchoOutputs::setShared(previousEcho);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/OSC/mbecho");
}

// Pads learnt from a controller on the MIDI loopback echo to the controller's output: in a
// continuous run each row is the run's receiver as it learnt (with what its inspector set
// meanwhile), in a range run every row of the range.
TEST_F(MediaBinInspectorTest, LearntRowsEchoToTheControllerPressed) {
    midi::LoopbackMIDIBackend* backend = nullptr;
    // The managers are kept in a local for the whole case, because the loopback backend is reached
    // through a plain pointer that they do not hand over.
    devices::Managers managers = devtest::startWithLoopbackMIDI({"Pads"}, &backend);
    ASSERT_TRUE(backend);
    backend->addDestination({"Pads", "Pads", "Pads"});
    // The new destination is picked up asynchronously. A note injected before the echo name can be
    // found would be learnt without an echo output, so the case waits for the lookup to answer.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            return EchoOutputs::shared() && EchoOutputs::shared()->defaultEchoDestNameForSrcNamed("Pads") == "Pads";
        },
        30));
    MBInspectorTriggerItemController& c = *inspector->itemController;
    // Injected notes arrive some time later, so the row count is awaited with the main queue
    // running; a single drain could come too early.
    auto rowsLearnt = [&](long n) {
        return dispatch::runMainQueueUntil([&] { return grid->rowReceiverCount() == n; }, 30);
    };
    c.detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::MIDI));
    c.detectStylePUB->selectItemAtIndex(1);
    c.detectButtonUsed(nullptr);
    const Ref<BoolNodeReceiver> run = c.detectReceiver();
    ASSERT_TRUE(run);
    // These are set on the run's receiver before a note arrives. The row learnt must carry both,
    // while the latch and toggle flags, left alone here, must stay off.
    run->setInvertFlag(true);
    run->setThresh(0.5);
    // A note-on for channel 1, note 36, velocity 100, which gives the address "/MIDI/ch. 1/note
    // [36]".
    backend->inject("Pads", {0x90, 36, 100});
    ASSERT_TRUE(rowsLearnt(1));
    const Ref<MBTriggerReceiver> pad = grid->rowReceiverAtIndex(0);
    EXPECT_EQ(pad->srcString(), "/MIDI/ch. 1/note [36]");
    EXPECT_TRUE(pad->enabled());
    EXPECT_EQ(pad->echoOutPortName(), "Pads");
    EXPECT_TRUE(pad->invertFlag());
    EXPECT_DOUBLE_EQ(pad->thresh(), 0.5);
    EXPECT_FALSE(pad->latchFlag());
    EXPECT_FALSE(pad->toggleOnInputFlag());
    c.stopDetecting();
    grid->removeAllRowReceivers();

    c.detectStylePUB->selectItemAtIndex(2);
    c.detectButtonUsed(nullptr);
    backend->inject("Pads", {0x90, 40, 100});
    // The second corner is sent only once the prompt asks for it, so the first note is sure to
    // have been taken as the first corner.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return c.objectValueForTableColumn(nullptr, c.nameColumn.get(), 0) == Value("Press Bottom-Right"); },
        30));
    backend->inject("Pads", {0x90, 43, 100});
    ASSERT_TRUE(rowsLearnt(4));
    // The range runs from 40 to 43 inclusive, so four rows. Notes 41 and 42 were not played, yet
    // their rows need the echo output as well, taken from the controller that sent the corners.
    for (long k = 0; k < 4; ++k) {
        const Ref<MBTriggerReceiver> r = grid->rowReceiverAtIndex(k);
        EXPECT_EQ(r->srcString(), "/MIDI/ch. 1/note [" + std::to_string(40 + k) + "]");
        EXPECT_TRUE(r->enabled()) << k;
        EXPECT_EQ(r->echoOutPortName(), "Pads") << k;
    }
    grid->removeAllRowReceivers();
    // The case sent note-ons only. The notes are released before the shutdown, while the backend
    // is still there, and -1 means that none is left held.
    EXPECT_EQ(devtest::releaseNotes(*backend, "Pads", {36, 40, 43}), -1) << "a note still held";
    devices::shutDown();
}
