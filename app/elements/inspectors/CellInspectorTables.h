#pragma once
// The table pages the item inspectors share: presets (with hardware learn for one row, a
// continuous run down the list and a numbered range), receivers (the slider variant adds the
// receiver's target column), data senders (the send table of the control inspectors on an
// item's senders, with OSC-send drops) and the echo velocities. Each controller reaches the
// item only through its inspector's first inspected object, and shows no rows unless exactly
// one object is inspected. Row drags carry the row, the table and the item through the strict
// drag decoder and come back only to the same table and item. Main thread, except the
// detection callbacks (DetectRun).

#include <optional>
#include <set>
#include <string>

#include "app/control/inspectors/DataProviderSenderController.h"
#include "app/elements/inspectors/DetectRun.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"

namespace cellinspector {
inline constexpr const char* kCellPresetDragType = "com.Tallok.CellPresetDragType";
inline constexpr const char* kCellReceiverDragType = "com.Tallok.CellReceiverDragType";
inline constexpr const char* kOSCSendDragType = "com.tallok.OSCSendDrag_Value";
inline constexpr const char* kDetectStyleTitles[] = {"Single", "Continuous", "Range"};
inline constexpr const char* kPressTopLeft = "Detect: Press Top-Left";
inline constexpr const char* kPressTopRight = "Detect: Press Top-Right";
inline constexpr const char* kDetectWaiting = "Detect: Waiting for Input";
inline constexpr const char* kNavRowNames[] = {"Move Up",         "Move Down",       "Choose Random",
                                               "Choose by float", "Choose by index", "Choose by name"};
// The not-found index the items take for "none".
inline constexpr int64_t kNone = INT64_MAX;
// A source chosen for a receiver: a path sets it and enables the receiver, "" clears it to
// "/<No Src Chosen>" and disables it.
void useSource(KXNodeReceiver& receiver, const std::string& path);
// A receiver's path cell: its source, or kDetectWaiting while a learn waits for its input.
Value pathCell(const KXNodeReceiver& receiver);
// A path committed from a path cell: a string other than the waiting prompt.
bool isTypedPath(const Value& value);
}  // namespace cellinspector

// What every table page shares: its inspector, its table and the row to select again.
class CellInspectorTableController : public Object,
                                     public KXNSTableViewDelegateProtocol,
                                     public ui::TableViewDataSource {
public:
    void tableViewMouseDown(ui::TableView*, const ui::Event&) override {}
    void tableViewDeleteKeyPressed(ui::TableView*) override { deleteButtonUsed(nullptr); }
    void tableViewSelectionDidChange(ui::TableView*) override;

    virtual void refresh();
    virtual void popLatentTableSelectionIndex();
    virtual void pushTableSelectionToInspector() = 0;
    virtual void newButtonUsed(Object*) = 0;
    virtual void deleteButtonUsed(Object*) = 0;
    // The source-menu choice for the selected row: a path sets and enables, "" clears it to
    // "/<No Src Chosen>" and disables.
    void oscNodeChosen(const std::string& path);
    // Pops the receiver menu of the main address space up over the table.
    void openContextualMenuOnEvent(const ui::Event& e);

    long selectedRow() const;
    // The row to select again when the page shows, kept for the item it was chosen in: -1 once
    // another item is inspected (or none was chosen).
    long latentTableSelectionIndex() const;

    // Outlets.
    WeakRef<InspectorObject> inspector;
    Ref<KXNSTableView> tableView;
    Ref<ui::TableColumn> pathColumn, enabledColumn;
    Ref<ui::Button> ignoreReceiversIfNotVisibleButton;
    // Item controls, not inspected on a click, acting on the main thread.
    Ref<KXButton> addButton, deleteButton, detectButton;
    Ref<KXPopUpButton> detectKindButton;

protected:
    CellInspectorTableController() = default;
    // The item when exactly one object is inspected.
    Ref<KXUIObject> item() const;
    // The receiver the source menu and the path cell of a row edit.
    virtual Ref<KXNodeReceiver> receiverAtRow(long row) const = 0;
    ReceiverDetectKind detectKind() const;
    // Detect and its kind pop-up at wake-up: neither inspects on a click, the kind is entry 0,
    // Detect acts on the main thread.
    void wakeLearnControls();
    void selectRow(long row);
    // Moves the element at the dragged row above the drop row (main thread).
    template <class T>
    bool moveDraggedRow(const Ref<MutLockArray<T>>& array, const ui::Pasteboard& pb, const char* type, long target);
    template <class T>
    bool writeRow(const std::vector<long>& rows, ui::Pasteboard& pb, const char* type);
    void setPathCell(long row, const Value& value);
    void setEnabledCell(long row, const Value& value);
    void ignoreReceiversButtonUsed(Object*);

    // The row to select again, for the item inspected now.
    void setLatent(long row);
    Ref<Object> latentOwner() const;
    long latent_ = -1;
    WeakRef<Object> latentItem_;
    Ref<KXMenuRep> menuModel_;
};

// A navigation page: six fixed rows (move up, move down, random, by float, by index, by name),
// each its receiver's source path and enabled flag; the selected row's receiver is inspected.
class CellInspectorNavController : public CellInspectorTableController {
public:
    void awakeFromNib();
    long numberOfRowsInTableView(ui::TableView*) override { return long(rowNames_.size()); }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void pushTableSelectionToInspector() override;
    void newButtonUsed(Object*) override {}
    void deleteButtonUsed(Object*) override {}
    void detectButtonUsed(Object*);
    void setUIItemDescription(const std::string& description);
    // The rows are fixed: the page has no add and delete buttons.
    static constexpr bool kFixedRows = true;

    Ref<ui::TableColumn> nameColumn;

protected:
    // The rows' names: the six navigation receivers unless an owner has others.
    explicit CellInspectorNavController(std::vector<std::string> rowNames = {std::begin(cellinspector::kNavRowNames),
                                                                             std::end(cellinspector::kNavRowNames)})
        : rowNames_(std::move(rowNames)) {}
    // The item inspects the navigation receiver of that row, or none for -1.
    virtual void inspectNavReceiverAtIndex(int32_t index) = 0;

    const std::vector<std::string> rowNames_;
};

// The receive page: one row per receiver of the item (path, enabled; the slider variant adds
// the target: 0 value, 1 minimum envelope, 2 maximum envelope).
class CellInspectorReceiverController : public CellInspectorTableController {
public:
    static Ref<CellInspectorReceiverController> make(bool sliderTargets = false);
    void awakeFromNib();

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView*) override;
    void refresh() override;
    void pushTableSelectionToInspector() override;
    void newButtonUsed(Object*) override;
    void deleteButtonUsed(Object*) override;
    void detectButtonUsed(Object*);
    void ignoreUsed(Object* o) { ignoreReceiversButtonUsed(o); }
    void popLatentSelection();
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(const ui::Pasteboard& pb, long row);
    void setUIItemDescription(const std::string& description);

    Ref<ui::TableColumn> targetColumn;  // slider variant only

protected:
    explicit CellInspectorReceiverController(bool sliderTargets) : sliderTargets_(sliderTargets) {}
    friend struct ::ObjectFactory;
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;

private:
    const bool sliderTargets_;
    std::set<long> latentRows_;
};

// A table page whose rows each own a trigger that learns from hardware: for the selected row
// alone, or through a DetectRun down the list or over a numbered range. A run is abandoned
// when another item is inspected; while a range run waits, the table shows one row that asks
// for the next press.
class CellInspectorDetectingController : public CellInspectorTableController, public DetectRunRows {
public:
    void prepareToBeDeleted() override;
    long numberOfRowsInTableView(ui::TableView*) override;
    // The prompt while a range run waits; otherwise the row's cell (rowValue).
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    // Nothing while a range run waits; the path and enabled cells edit the row's trigger, the
    // others go to setRowValue.
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void pushTableSelectionToInspector() override;
    const Ref<DetectRun>& detectRun() const { return run_; }

    // DetectRunRows
    long detectRowCount() override;
    void detectAssign(long row, const std::string& address, const std::string& echoName) override;
    void detectRunChanged(std::optional<long> selectRow, bool ended) override;

    Ref<KXPopUpButton> detectStylePUB;  // an item control

protected:
    CellInspectorDetectingController() = default;
    template <class C>
    static Ref<C> makeWithRun(const char* receiverDescription) {
        auto c = makeObject<C>();
        c->run_ = DetectRun::make(receiverDescription, std::static_pointer_cast<DetectRunRows>(c));
        return c;
    }
    // The rows of an item and the trigger of one (any thread).
    virtual long rowsOf(KXUIObject& item) const = 0;
    virtual Ref<KXNodeReceiver> triggerOf(KXUIObject& item, long row) const = 0;
    // A cell other than the trigger's path and enabled flag.
    virtual Value rowValue(KXUIObject& item, ui::TableColumn* column, long row) const = 0;
    virtual void setRowValue(KXUIObject& item, ui::TableColumn* column, long row, const Value& value) = 0;
    // The item inspects the element of a row (cellinspector::kNone for none).
    virtual void inspectRow(KXUIObject& item, int64_t row) = 0;
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;
    // Abandons a run when the item is not the one of the last call.
    void followItem(const Ref<KXUIObject>& item);
    // The single row's cell while a range run waits (nullopt otherwise).
    std::optional<Value> rangePrompt(ui::TableColumn* column) const;
    // Starts learning on the selected row (row 0 when none) in the chosen style; on means the
    // detect button went on (a toggle turned off stops the run).
    void startDetection(bool on);

    Ref<DetectRun> run_;

private:
    const void* lastInspectedObj_ = nullptr;
    mutable std::mutex detectItemLock_;
    WeakRef<KXUIObject> detectItem_;
};

// The presets page: one row per per-item preset (trigger path, name, enabled), add, delete,
// update, the preset-button and ignore switches, and Detect in three styles.
class CellInspectorPresetsController : public CellInspectorDetectingController {
public:
    static Ref<CellInspectorPresetsController> make();
    void awakeFromNib();
    void refresh() override;
    void newButtonUsed(Object*) override;
    void deleteButtonUsed(Object*) override;
    void updateButtonUsed(Object*);
    void showPresetButtonUsed(Object*);
    void ignoreUsed(Object* o) { ignoreReceiversButtonUsed(o); }
    void detectButtonUsed(Object*) { startDetection(true); }
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(const ui::Pasteboard& pb, long row);
    void setUIItemDescription(const std::string& description);

    Ref<ui::TableColumn> nameColumn;
    Ref<KXButton> updateButton;  // an item control
    Ref<ui::Button> showPresetButton;

protected:
    CellInspectorPresetsController() = default;
    friend struct ::ObjectFactory;
    long rowsOf(KXUIObject& item) const override { return item.presetArrayCount(); }
    Ref<KXNodeReceiver> triggerOf(KXUIObject& item, long row) const override;
    Value rowValue(KXUIObject& item, ui::TableColumn* column, long row) const override;
    void setRowValue(KXUIObject& item, ui::TableColumn* column, long row, const Value& value) override;
    void inspectRow(KXUIObject& item, int64_t row) override { item.inspectPresetAtIndex(row); }
};

// The send page on an item's data senders; OSC values dragged from the OSCQuery browser
// become an OSC sender of the item.
class CellInspectorSenderController : public DataProviderSenderController {
public:
    static Ref<CellInspectorSenderController> make();
    // The OSC-send drop: refused unless every check holds (the two reasons are logged).
    bool acceptOSCSendDrop(const ui::Pasteboard& pb);
    // The item inspects the sender of the selected row; the item itself stays inspected.
    void pushTableSelectionToInspector() override;

protected:
    CellInspectorSenderController() = default;
    friend struct ::ObjectFactory;
    std::shared_ptr<DataProviderSenderProtocol> provider() const override;

private:
    mutable std::shared_ptr<DataProviderSenderProtocol> adapter_;
    mutable WeakRef<KXUIObject> adapted_;
};

// The send page of a colour item: none, OSC or DMX (a MIDI sender sends no colour). A type
// chosen keeps the sender's output; an output chosen is not remembered for the next row.
class CellInspectorSenderControllerColorOnly : public CellInspectorSenderController {
public:
    static Ref<CellInspectorSenderControllerColorOnly> make();
    const std::vector<int32_t>& offeredSenderTypes() const override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

protected:
    CellInspectorSenderControllerColorOnly() = default;
    friend struct ::ObjectFactory;
};

// The send page of an item that sends only OSC (a text item): every sender shows OSC and the
// type does not change; outputs are chosen as on the colour page.
class CellInspectorSenderControllerOSCOnly : public CellInspectorSenderControllerColorOnly {
public:
    static Ref<CellInspectorSenderControllerOSCOnly> make();
    const std::vector<int32_t>& offeredSenderTypes() const override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

protected:
    CellInspectorSenderControllerOSCOnly() = default;
    friend struct ::ObjectFactory;
};

// The echo page of a button, a preset list or a pop-up: the MIDI velocities its receivers
// echo with; momentary buttons show page 1.
class CellInspectorEchoController : public Object {
public:
    static Ref<CellInspectorEchoController> make();
    void refresh();
    void echoItemUsed(Object* sender);

    WeakRef<InspectorObject> inspector;
    Ref<KXNSTabView> echoTabView;
    Ref<ui::TextField> echoMIDINoteOnVelField, echoMIDINoteOffVelField;
    Ref<ui::Stepper> echoMIDINoteOnVelStepper, echoMIDINoteOffVelStepper;

protected:
    CellInspectorEchoController() = default;
    friend struct ::ObjectFactory;
};
