#pragma once
// "Media Bin Options": the one inspector of media bins' clip grids, with five tabs. Triggers:
// the row receivers (source, target layer, enabled; add, remove, remove all, learn the selected
// row's source, the hidden-bin switch). Control: the seven navigation receivers. Menus: the
// layer and page lists' active flags, voice mode and the clip switches. Sending: the grid's data
// senders and the protocol and output of its clip state sender. Options: the display settings.
// Every control writes through the grid's own setters; rows show only while exactly one grid is
// inspected. Main thread, except setTablesNeedRefresh (any thread).

#include <functional>
#include <string>

#include "app/control/inspectors/DataProviderSenderController.h"
#include "app/control/receivers/ReceiverSourceColumn.h"
#include "app/elements/inspectors/CellInspectorTables.h"
#include "app/elements/inspectors/LPInspector.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/foundation/menus/KXTablePopUpCell.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"

class MediaBrowserInspector;

namespace mbinspector {
inline constexpr const char* kNavRowNames[] = {"Transpose Up",           "Transpose Down",   "Set Transpose by Float",
                                               "Set Transpose by Index", "Trigger by Float", "Trigger by Index",
                                               "Trigger by Name"};
inline constexpr const char* kProtocolTitles[] = {"None", "OSC", "MIDI", "DMX"};
inline constexpr const char* kDisplayModeTitles[] = {"Icons", "Names", "Icons and Names"};
inline constexpr const char* kVoiceModeTitles[] = {"One Layer", "Cycle Layers", "Next Free Layer"};
inline constexpr const char* kListTitles[] = {"Layers", "Pages"};
// Row drags: a trigger row (its number, for this table and grid only), and the names of layer
// or page items of the Menus tab.
inline constexpr const char* kTriggerItemDragType = "com.Tallok.MBTRIGGERITEMDRAGTYPE";
inline constexpr const char* kLayerDragType = "layerdragtype";
inline constexpr const char* kPageDragType = "pagedragtype";
}  // namespace mbinspector

// The Triggers tab. Learning in three styles: the selected row's receiver (single); every new
// control pressed becomes a new row with the settings of the run's receiver (continuous); two
// presses give one new row per address of the numbered range between them, echoing to the
// output of the controller pressed (range; ranges of more than kMostRangeRows are refused and
// the run waits for another pair). Detections arrive on the input's thread; the table follows
// on the main queue, one reload for a burst. The detect kinds are the row receivers' own (MIDI
// notes only among them). The Source column's image pops up the node menu for the selected
// row. The layer column is a pop-up of "<Default>" (the bin's target: no layer name) and the
// canvas's layers, groups replaced by their layers.
class MBInspectorTriggerItemController : public CellInspectorTableController, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMostRangeRows = 1024;
    static Ref<MBInspectorTriggerItemController> make() { return makeObject<MBInspectorTriggerItemController>(); }
    // Builds the layer menu and follows the canvas's layers.
    void awakeFromNib();
    void prepareToBeDeleted() override;
    // Ends a continuous or range run (its receiver goes on the main thread).
    void stopDetecting();
    // Starts a continuous run when none is under way, else shows the run's receiver again.
    void startContinuousDetect();
    bool detectingCont() const;
    bool detectingRange() const;
    Ref<BoolNodeReceiver> detectReceiver() const;

    // BoolReceiverDelegateProtocol (the run's receiver)
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void boolReceiverValueReceived(BoolNodeReceiver*, bool) override {}
    void boolReceiverToggleReceived(BoolNodeReceiver*) override {}
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* r) override {
        if (r) r->resendLastEchoMsg();
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void refresh() override;
    void pushTableSelectionToInspector() override;
    void newButtonUsed(Object*) override;
    void deleteButtonUsed(Object*) override;
    void deleteAllButtonUsed(Object*);
    // The layer column's menu: "<Default>", a separator, the names of the canvas's layers.
    void updateLayersMenu();
    Ref<ui::Menu> layersMenu() const;
    // The Source column's cells and their node menu (a choice reloads the table).
    void installSourceColumn();
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& rect,
                  gfx::Context& ctx) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;
    void ignoreButtonUsed(Object*);
    // Learns the selected row's source (a row is made when the grid has none).
    void detectButtonUsed(Object*);
    // The detect-kind pop-up (mbtrigger::kDetectKindTitles): the kind the next arming takes,
    // also the re-arming of a run under way.
    void detectKindUsed(Object*);
    // Reordering: the dragged row goes into the gap above the drop row. A drop must carry a row
    // of this table and grid below the row count; anything else is refused.
    void registerRowDrags();
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(const ui::Pasteboard& pb, long row);

    Ref<ui::TableColumn> nameColumn, layerColumn;
    // Item controls; add and delete take the place of the shared table's plain ones (those stay
    // unset here).
    Ref<KXButton> addButton, deleteButton, deleteAllButton;
    Ref<KXPopUpButton> detectStylePUB;  // an item control
    Ref<ReceiverSourceColumn> sourceColumn;

protected:
    MBInspectorTriggerItemController() = default;
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;

private:
    // A new row of the grid, latch and toggle off: loaded from a learnt receiver's snapshot, or
    // enabled on an address and echoing to the named output.
    static void appendRow(MediaBrowserTriggerView& grid, const Value& snapshot);
    static void appendRow(MediaBrowserTriggerView& grid, const std::string& address, const std::string& echo);
    // Gives a state sender without output the learnt controller's output and templates.
    void autoSetUpStateSender(MediaBrowserTriggerView& grid, KXNodeReceiver& x);
    // The table reloads on the main queue, once for any number of asks meanwhile.
    void reloadOnMain(bool ended);
    // Starts learning on a row receiver in the chosen kind (any thread).
    void arm(BoolNodeReceiver& r) const;

    mutable std::mutex detectLock_;  // the fields below
    Ref<BoolNodeReceiver> detectRxr_;
    WeakRef<MediaBrowserTriggerView> detectGrid_;
    bool cont_ = false, range_ = false;
    std::optional<std::string> last_;
    std::vector<std::string> seen_;
    std::atomic<bool> reloadPending_{false}, endPending_{false};
    std::atomic<long> kind_{0};
    NotificationToken layersObserver_;
};

// The Control tab; its Source column offers the node menu as the Triggers tab's does.
class MBInspectorNavController : public LPInspectorNavController {
    friend struct ::ObjectFactory;

public:
    static Ref<MBInspectorNavController> make() { return makeObject<MBInspectorNavController>(); }
    void installSourceColumn();
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& rect,
                  gfx::Context& ctx) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;

    Ref<ReceiverSourceColumn> sourceColumn;

protected:
    MBInspectorNavController()
        : LPInspectorNavController({std::begin(mbinspector::kNavRowNames), std::end(mbinspector::kNavRowNames)}) {}
    Ref<LocalPresetNavigationProtocol> navigationTarget() const override;
};

// The Menus tab.
class MBInspectorLayerController : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<MBInspectorLayerController> make() { return makeObject<MBInspectorLayerController>(); }
    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void refresh();
    void menuSelectionMenuUsed(Object*);
    void switchesUsed(Object*);
    void voiceModePopUpButtonUsed(Object*);
    void voiceModeChosen(long mode);
    void enableAllLayers(Object*) { setAllActive(true); }
    void disableAllLayers(Object*) { setAllActive(false); }
    bool showsLayers() const;
    // Reordering by the items' names under the shown list's drag type.
    void registerRowDrags();
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(const ui::Pasteboard& pb, long row);

    WeakRef<MediaBrowserInspector> inspector;
    Ref<KXNSTableView> menuItemsTableView;
    Ref<ui::TableColumn> layerNameColumn, activeButtonColumn;
    Ref<KXPopUpButton> menuSelectionMenu, voiceModePopUpButton;  // item controls
    Ref<ui::Button> stopOnNoteOffButton, stopOnEmptyFileButton, autoAddPagesButton, autoAddLayersButton;

protected:
    MBInspectorLayerController() = default;

private:
    struct Row {
        std::string name;
        bool active = false;
    };
    std::vector<Row> rows() const;
    void setAllActive(bool flag);
    void updateGridMenu();
};

// The Sending tab: the data senders' table (the type and output columns are pop-ups) and the
// state sender's protocol and output.
class MBInspectorSenderController : public DataProviderSenderController {
    friend struct ::ObjectFactory;

public:
    static Ref<MBInspectorSenderController> make() { return makeObject<MBInspectorSenderController>(); }
    // The base's menus, observers and pop-up cells, and the device pop-up that follows the
    // outputs.
    void awakeFromNib();
    void pushTableSelectionToInspector() override;
    void refreshStateSender();
    // The state sender shows in "Media Bin UI Sync" while its output is not none.
    void showStateSender();
    void syncDeviceTypeMenuUsed(Object*);
    void syncDeviceMenuUsed(Object*);
    void updateSyncDeviceMenu();

    Ref<KXPopUpButton> syncDeviceTypeMenu, syncDeviceMenu;  // item controls, as are add and delete

protected:
    MBInspectorSenderController() = default;
    std::shared_ptr<DataProviderSenderProtocol> provider() const override;

private:
    mutable std::shared_ptr<DataProviderSenderProtocol> adapter_;
    mutable WeakRef<MediaBrowserTriggerView> adapted_;
    std::vector<NotificationToken> outputObservers_;
};

// The Options tab.
class MBInspectorDisplayController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MBInspectorDisplayController> make() { return makeObject<MBInspectorDisplayController>(); }
    void refresh();
    void columnsFieldUsed(Object*);
    void aspectFieldUsed(Object*);
    void displayModePopUpButtonUsed(Object*);
    void displayModeChosen(long mode);
    void switchesUsed(Object*);

    WeakRef<MediaBrowserInspector> inspector;
    Ref<ui::TextField> columnsField, iconAspectRatioField;
    Ref<KXPopUpButton> displayModePopUpButton;  // an item control
    Ref<ui::Button> autoSizeButton, drawReceiverTitlesButton, preloadFilesButton, skipClipsOnOtherLayersButton;

protected:
    MBInspectorDisplayController() = default;
};

class MediaBrowserInspector : public OneObjectInspector<MediaBrowserTriggerView> {
    friend struct ::ObjectFactory;

public:
    enum Tab : int { kTriggers = 0, kControl = 1, kMenus = 2, kSending = 3, kOptions = 4 };

    static const Ref<MediaBrowserInspector>& shared();
    bool refresh() override;
    // The grid when exactly one is inspected.
    Ref<MediaBrowserTriggerView> grid() const;
    void tabViewElementChanged();
    long numberOfRowsInTableView(ui::TableView*) override { return 0; }
    // Names the tab view and each tab's item controls under the inspector's own description.
    void setUIItemDescription(const std::string& description) override;

    // Outlets, set by the interface.
    Ref<KXNSTabView> tabView;
    Ref<MBInspectorTriggerItemController> itemController;
    Ref<MBInspectorNavController> navController;
    Ref<MBInspectorLayerController> layerController;
    Ref<MBInspectorSenderController> senderController;
    Ref<MBInspectorDisplayController> displayController;

protected:
    MediaBrowserInspector();
    // In hardware-learn mode a grid is shown on the Triggers tab, learning from every control.
    void didInspect(const Ref<MediaBrowserTriggerView>& grid) override;
    void didUninspect() override;

private:
    NotificationToken hardwareLearnToken_;
};
