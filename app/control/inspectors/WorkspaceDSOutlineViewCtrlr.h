#pragma once
// The data-source mappings window: an outline of the main address space reduced to the nodes
// that drive something, one row per receiver under its node. Rebuilt once a second while
// shown (never while hidden), keeping the scroll position and the rows the user expanded;
// filtered by words; a receiver row can be inspected, dragged onto another control, retargeted
// by editing its path, or unbound with the delete key. Main thread; show, hide and the menu
// item's state move themselves there.

#include <map>
#include <mutex>
#include <optional>

#include "app/control/inspectors/WorkspaceDSObject.h"
#include "app/control/inspectors/WorkspaceDSView.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

class Timer;

class WorkspaceDSOutlineViewCtrlr : public Object,
                                    public KXNSOutlineViewDataSource,
                                    public KXNSTableViewDelegateProtocol,
                                    public ui::WindowDelegate {
public:
    static constexpr const char* kNoDataSourcesTitle = "No Data Sources in use!";
    // The controller with its window, search field and outline.
    static Ref<WorkspaceDSOutlineViewCtrlr> make();
    void prepareToBeDeleted() override;

    void redrawWorkspaceDSTimer();
    void beginDisplaying();
    void endDisplaying();
    bool isDisplaying() const;
    // The workspace menu's toggle.
    void toggleDisplaying();
    void resetOutlineExpandStates();
    void searchFieldUsed(Object* sender);
    void setFilterString(const std::optional<std::string>& text);

    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    // Editing a receiver row's text binds the receiver to that path.
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;
    void tableViewMouseDown(ui::TableView*, const ui::Event&) override {}
    // The delete key unbinds the selected receiver row's receiver.
    void tableViewDeleteKeyPressed(ui::TableView* table) override;
    // The view of a row (nullptr while not displayed).
    Ref<WorkspaceDSView> viewForItem(const Ref<WorkspaceDSObject>& item);
    // Expanding and collapsing rows, remembered while no filter is set.
    void expandItem(const Ref<WorkspaceDSObject>& item);
    void collapseItem(const Ref<WorkspaceDSObject>& item);
    void windowWillClose(ui::Window* window) override;

    Ref<WorkspaceDSObject> shownTree() const;
    bool isPathExpanded(const std::string& path) const;

    // Outlets.
    Ref<ui::MenuItem> dataSourceMappingsWindowMenuItem;
    Ref<ui::Window> dataSourceMappingsWindow;
    Ref<ui::TextField> searchField;
    Ref<ui::ScrollView> outlineScrollView;
    Ref<KXNSOutlineView> outlineView;

protected:
    WorkspaceDSOutlineViewCtrlr() = default;
    friend struct ::ObjectFactory;

private:
    void reloadData();
    void updateMenuItem();
    void restoreExpandStates();
    static std::vector<std::string> splitWords(const std::string& text);

    mutable std::mutex propLock_;
    Ref<WorkspaceDSObject> data_;
    std::optional<std::string> filterString_;
    Ref<WorkspaceDSObject> filteredData_;
    std::map<std::string, bool> expandStateDict_;
    mutable std::mutex timerLock_;
    Ref<Timer> reloadTimer_;
};
