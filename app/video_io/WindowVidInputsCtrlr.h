#pragma once
// The window kind's list: an outline of the applications (sorted case-insensitively) and their
// windows (by window number compared as text, so "10" before "9"), with "Capture Windows" to
// switch window capture on and off. A window row shows its title, an application row its name;
// the running column of a window is its input's forceEnabled switch (On/Off), that of an
// application On when all its windows run, Off when none does, Mixed otherwise, and a click there
// switches all of them (on unless all run). Which applications were left expanded is kept by
// name across rescans. Selecting a window inspects its tab. Main thread.

#include <map>
#include <string>
#include <vector>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "app/video_io/WindowInput.h"

class WindowVidInputsCtrlr : public VidInputsListCtrlr,
                             public KXNSOutlineViewDataSource,
                             public KXNSOutlineViewDelegate {
    friend struct ::ObjectFactory;

public:
    // An application's row: its name and its windows as of the outline's last walk.
    struct AppRow : Object {
        std::string name;
        std::vector<Ref<WindowInput>> windows;
    };
    static Ref<WindowVidInputsCtrlr> make();

    Ref<KXNSOutlineView> outlineView() const { return outline_.lock(); }
    // The application row of that name (as of the last walk); nullptr when there is none.
    Ref<AppRow> appRow(const std::string& name) const;
    // The running column's value of a row: 1, 0, or -1 for an application of mixed windows.
    static int runningState(const Ref<Object>& item);

    void reloadData() override;
    // Expands the input's application and selects its row.
    void selectItemInList(const Ref<LiveInput>& input) override;
    Ref<LiveInput> inputAtRow(long row) const override;

    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;
    void outlineViewItemDidExpand(KXNSOutlineView* outline, const Ref<Object>& item) override;
    void outlineViewItemDidCollapse(KXNSOutlineView* outline, const Ref<Object>& item) override;
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;

protected:
    WindowVidInputsCtrlr() : VidInputsListCtrlr(LiveInputKind::Window) {}
    Ref<ui::TableView> makeTable(const gfx::Rect& frame) override;
    void runningClicked(long row) override;

private:
    // Groups the window inputs by application for a walk of the outline.
    void regroup();
    // Expands the applications left expanded (by name).
    void fixExpandStates();

    WeakRef<KXNSOutlineView> outline_;
    std::vector<Ref<AppRow>> apps_;  // sorted
    std::map<std::string, bool> expanded_;
    bool fixingExpandStates_ = false;
};
