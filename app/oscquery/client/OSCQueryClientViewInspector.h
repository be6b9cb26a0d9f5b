#pragma once
// "OSCQuery Client Options": the inspected client panel's server pop-up (the listed servers by
// full name, "No servers found!" without any), a filter, the server's tree in an outline and
// the panel's controls (key and kind; selecting one inspects its control with its own pane,
// none lets them all go; a row dragged above another moves its control there). The outline is
// rebuilt from the mirror at every refresh: a node of one value and nothing else is one line,
// other nodes list their values first and then their child nodes, each row with add and remove
// buttons for its controls (a node's act on its whole mirrored subtree). With filter words, a
// node stays when one of them is in its address, description or control kinds (any case) or
// a node below it stays. Every node is open unless the user closed it; that record lasts the
// run, across panels and servers, by address. One pane for the whole program, in the workspace
// chain beside "User Interface Inspector". Main thread, except that the server list's notice
// only marks it.

#include <map>
#include <mutex>
#include <optional>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/oscquery/OSCQueryOVObject.h"
#include "app/oscquery/client/OSCQueryClientView.h"
#include "app/oscquery/client/OSCQueryClientViewInspRows.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class KXPopUpButton;

class OSCQueryClientViewInspector : public OneObjectInspector<OSCQueryClientView>,
                                    public KXNSOutlineViewDataSource,
                                    public KXNSOutlineViewDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<OSCQueryClientViewInspector> shared();
    bool refresh() override;
    // Joining the chain with a panel to show empties the filter.
    bool quietlyAddOrRemoveFromChainIfNecessary() override;

    static constexpr const char* kNoServers = "No servers found!";

    // The filter's words (split at white space; none for an empty text); marks the pane for
    // refresh.
    void setFilter(const std::string& text);
    std::optional<std::vector<std::string>> filterWords() const;
    // The server of that title (main thread).
    void serverChosen(const std::string& title);

    // The outline: its root item (nullptr without a server), rebuilt from the mirror, and the
    // expanded flags the user gave nodes.
    void reloadOutlineView();
    void restoreOutlineViewExpandStates();
    Ref<OSCQueryOVObject> nodeThing() const;
    std::optional<bool> expandStateForAddress(const std::string& address) const;
    // The row of an item (a node's, or a value's of that index), or -1.
    long rowOfAddress(const std::string& address, int64_t type = OSCQueryOVObject::kNodeItem, int32_t index = 0) const;
    // The row cell the outline shows for an item, refreshed; nullptr without a panel, server
    // or address space.
    Ref<OSCQueryClientViewInspRowCell> rowCellForItem(const Ref<Object>& item);

    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    Ref<KXCell> dataCellForTableColumnItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                           const Ref<Object>& item) override;
    void outlineViewItemDidExpand(KXNSOutlineView* outline, const Ref<Object>& item) override;
    void outlineViewItemDidCollapse(KXNSOutlineView* outline, const Ref<Object>& item) override;

    long numberOfRowsInTableView(ui::TableView* table) override;
    // A selected control row inspects its control (sliders, buttons and pop-ups).
    void tableViewSelectionDidChange(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    // Row drags of the control table: the first dragged row's number under kControlDragType;
    // a drop above row t moves that control there (refused onto its own place).
    static constexpr const char* kControlDragType = "com.Tallok.OSCQUERYCLIENTVIEWINSPECTORDRAGTYPE";
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard);
    bool acceptDrop(const ui::Pasteboard& pasteboard, long row);

    // Item controls, not inspected on a click; they act on the main thread.
    const Ref<KXPopUpButton>& serverPopUp() const { return serverPopUp_; }
    const Ref<ui::TextField>& filterField() const { return filterField_; }
    const Ref<KXNSOutlineView>& addressSpaceOV() const { return addressSpaceOV_; }
    const Ref<ui::ScrollView>& addressSpaceScroll() const { return addressSpaceScroll_; }
    const Ref<KXNSTableView>& controlTable() const { return controlTable_; }

protected:
    OSCQueryClientViewInspector() = default;

private:
    void buildViews();
    void fillServerPopUp();
    Ref<OSCQueryOVObject> itemOf(const Ref<Object>& o) const;
    Ref<KXPopUpButton> serverPopUp_;
    Ref<ui::TextField> filterField_;
    Ref<ui::ScrollView> addressSpaceScroll_;
    Ref<KXNSOutlineView> addressSpaceOV_;
    Ref<KXNSTableView> controlTable_;
    std::vector<std::string> controlRows_;
    NotificationToken serversObserver_;

    // Guards the filter words and the root item.
    mutable std::mutex nodeLock_;
    std::optional<std::vector<std::string>> nodeFilterStringArray_;
    Ref<OSCQueryOVObject> nodeThing_;
    mutable std::mutex expandLock_;
    std::map<std::string, bool> expandStateDict_;
    // The row cells of the shown tree, by item (dropped at each rebuild).
    std::map<Ref<Object>, Ref<OSCQueryClientViewInspRowCell>> rowCells_;
};
