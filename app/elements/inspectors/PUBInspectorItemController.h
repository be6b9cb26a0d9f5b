#pragma once
// The items page of the pop-up inspector: an outline of the inspected pop-up's menu (folders
// expandable) with each item's title, the source path of its own receiver and whether that
// receiver is enabled. Titles are renamed, items added, deleted and reordered by drag only in
// pop-ups whose contents are user-editable; receiver sources are typed, picked from the
// address-space menu or learnt: for the selected item alone, down the leaves one after another
// (continuous) or over a numbered range between two presses (range). Several rows may be
// selected at once: the receiver inspector then shows each selected leaf's receiver.
//
// The learning runs go through a DetectRun whose rows are the menu's leaves, depth-first:
// separators and folders take no address. Detections arrive on input threads and never wait
// for the main thread; the outline is told afterwards on the main queue. Edits go to the item
// they name, never to the selection. Main thread otherwise.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/elements/inspectors/CellInspectorTables.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

namespace pubinspector {
inline constexpr const char* kItemDragType = "com.Tallok.PUBItemDragType";
inline constexpr const char* kDetectReceiverDescription = "Pop-Up Button Item Inspector 'Detect' Receiver";
// The payload of a drag of outline rows (ascending, distinct), naming the outline and the
// pop-up it came from; nullopt for no rows.
std::optional<Value::Data> encodeRows(const std::vector<long>& rows, const void* outline, const void* popUp);
// The rows, when the payload is well formed, names this outline and pop-up, and every row is
// distinct and below count; nullopt otherwise.
std::optional<std::vector<long>> decodeRows(const Value::Data& data, const void* outline, const void* popUp,
                                            long count);
// "Untitled", or "Untitled N" with the first N from 2 on that the menu does not hold.
std::string newItemTitle(const PopUpButtonUIObject& popUp);
}  // namespace pubinspector

class PUBInspectorItemController : public CellInspectorTableController,
                                   public KXNSOutlineViewDataSource,
                                   public KXNSOutlineViewDelegate,
                                   public DetectRunRows {
public:
    static Ref<PUBInspectorItemController> make();
    void prepareToBeDeleted() override;
    void awakeFromNib();

    // KXNSOutlineViewDataSource (the root is the pop-up's menu).
    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;
    // Drags of rows (user-editable pop-ups only) and the drop at a top-level child index.
    bool writeItemsToPasteboard(const std::vector<Ref<Object>>& items, ui::Pasteboard& pb);
    bool acceptDrop(ui::Pasteboard& pb, const Ref<Object>& onItem, long childIndex);

    // The base table's questions are answered by the outline itself.
    long numberOfRowsInTableView(ui::TableView*) override { return 0; }
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long) override { return {}; }
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void outlineViewItemDidExpand(KXNSOutlineView* outline, const Ref<Object>& item) override;
    void outlineViewItemDidCollapse(KXNSOutlineView* outline, const Ref<Object>& item) override;

    void refresh() override;
    // With several rows allowed: the remembered rows when there are any, else row 0.
    void popLatentTableSelectionIndex() override;
    // One selected leaf: its receiver alone is inspected. Several selected rows: exactly the
    // selected leaves' receivers (made when missing) are.
    void pushTableSelectionToInspector() override;
    void fixExpandStates();
    void setItemNeedsSelection(bool flag) { itemNeedsSelection_ = flag; }
    void newButtonUsed(Object*) override;
    void deleteButtonUsed(Object*) override;
    // Learns on the selected leaf (single) or starts or stops a run (continuous, range).
    void detectButtonUsed(Object*);
    void ignoreUsed(Object* o) { ignoreReceiversButtonUsed(o); }
    void setUIItemDescription(const std::string& description);
    const Ref<DetectRun>& detectRun() const { return run_; }

    // DetectRunRows: the rows are the menu's leaves, depth-first.
    long detectRowCount() override;
    void detectAssign(long row, const std::string& address, const std::string& echoName) override;
    void detectRunChanged(std::optional<long> selectRow, bool ended) override;

    Ref<ui::TableColumn> nameColumn;
    Ref<KXPopUpButton> detectStylePUB;  // an item control
    // Item controls in place of the shared table's plain add and delete buttons (those stay
    // unset here).
    Ref<KXButton> addButton, deleteButton;
    KXNSOutlineView* outline() const { return dynamic_cast<KXNSOutlineView*>(tableView.get()); }
    // The pop-up's items that are no folders or separators, depth first.
    static std::vector<Ref<PUBMenuItem>> leavesOf(PopUpButtonUIObject& popUp);

protected:
    PUBInspectorItemController() = default;
    friend struct ::ObjectFactory;
    Ref<PopUpButtonUIObject> popUp() const { return std::dynamic_pointer_cast<PopUpButtonUIObject>(item()); }
    // The receiver of the leaf shown at an outline row, made when missing (folders, separators:
    // none).
    Ref<KXNodeReceiver> receiverAtRow(long row) const override;

private:
    static Ref<PUBMenuItem> leaf(const Ref<Object>& item);
    void expandAll();

    Ref<DetectRun> run_;
    const void* lastInspectedObj_ = nullptr;
    bool itemNeedsSelection_ = false;
    std::map<std::string, bool> expDict_;
    std::set<long> latentRows_;
    mutable std::mutex detectItemLock_;
    WeakRef<PopUpButtonUIObject> detectItem_;
};
