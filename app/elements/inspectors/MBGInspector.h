#pragma once
// "Multi-Button": the inspector of button grids. Four pages: the per-button receivers (learnt
// one at a time, continuously, or as a range from two presses that makes a receiver for every
// address of the block between them), the three shared navigation receivers ("Choose Random",
// "Choose by float", "Choose by index"), the senders and the echo velocities; plus the title
// switch and the echo switch of every per-button receiver. Learning runs through a DetectRun:
// detections arrive on input threads, its receiver is held through its callback and torn down
// on main, and the table follows on main. Ranges above 64 x 64 addresses are refused.
// Main thread, except the learn callbacks.

#include "app/elements/inspectors/GridInspector.h"
#include "app/uiviews/groups/MultiButtonGroup.h"

namespace mbginspector {
inline constexpr const char* kNavRowNames[] = {"Choose Random", "Choose by float", "Choose by index"};
inline constexpr const char* kPressBottomRight = "Detect: Press Bottom-Right";
inline constexpr size_t kMaxRange = size_t(CellGroup::kMaxCount) * CellGroup::kMaxCount;
}  // namespace mbginspector

class MBGInspectorReceiverController : public CellInspectorReceiverController, public DetectRunRows {
public:
    static Ref<MBGInspectorReceiverController> make();
    void prepareToBeDeleted() override;
    void awakeFromNib();

    // One row more while a range learn waits: its prompt.
    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    // A learn in progress ends when another group is inspected.
    void refresh() override;
    // On: a single learn teaches the selected receiver (the base's), a continuous or range
    // learn starts; off: the learn stops.
    void detectButtonUsed(Object*);
    void clearButtonUsed(Object*);
    void setUIItemDescription(const std::string& description);
    const Ref<DetectRun>& detectRun() const { return run_; }

    // DetectRunRows: every learnt address becomes a new receiver at the end of the list.
    long detectRowCount() override { return long(mbginspector::kMaxRange); }
    void detectAssign(long row, const std::string& address, const std::string& echoName) override;
    void detectRunChanged(std::optional<long> selectRow, bool ended) override;
    bool detectRangeFits(size_t count) override { return count <= mbginspector::kMaxRange; }

    // Item controls; add and delete take the place of the shared table's plain ones (those stay
    // unset here).
    Ref<KXButton> addButton, deleteButton, clearButton;
    Ref<KXPopUpButton> detectStylePUB;  // an item control

protected:
    MBGInspectorReceiverController() : CellInspectorReceiverController(false) {}
    friend struct ::ObjectFactory;

private:
    Ref<MultiButtonGroup> group() const { return std::dynamic_pointer_cast<MultiButtonGroup>(item()); }
    void stopLearning();

    Ref<DetectRun> run_;
    const void* lastInspectedObj_ = nullptr;
    mutable std::mutex learnLock_;
    WeakRef<MultiButtonGroup> learnGroup_;
};

class MBGInspectorNavController : public CellInspectorTableController {
public:
    static Ref<MBGInspectorNavController> make();
    void awakeFromNib();

    long numberOfRowsInTableView(ui::TableView*) override { return 3; }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void pushTableSelectionToInspector() override;
    void newButtonUsed(Object*) override {}
    void deleteButtonUsed(Object*) override {}
    // The three rows are fixed: the page has no add and delete buttons.
    static constexpr bool kFixedRows = true;
    void detectButtonUsed(Object*);
    void ignoreUsed(Object* o) { ignoreReceiversButtonUsed(o); }
    void setUIItemDescription(const std::string& description);

    Ref<ui::TableColumn> nameColumn;

protected:
    MBGInspectorNavController() = default;
    friend struct ::ObjectFactory;
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;

private:
    Ref<MultiButtonGroup> group() const { return std::dynamic_pointer_cast<MultiButtonGroup>(item()); }
};

class MBGInspector : public GridInspector<MultiButtonGroup> {
public:
    enum Page : int { kReceivers = 0, kNavigation = 1, kSenders = 2, kEcho = 3 };

    static Ref<MBGInspector> install() { return installOnce<MBGInspector>(); }

    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;

    // Outlets.
    Ref<MBGInspectorReceiverController> receiverController;
    Ref<MBGInspectorNavController> navController;
    Ref<CellInspectorEchoController> echoController;
    Ref<KXNSTableView> navTable;

protected:
    MBGInspector() : GridInspector("Multi-Button") {}
    friend struct ::ObjectFactory;
};
