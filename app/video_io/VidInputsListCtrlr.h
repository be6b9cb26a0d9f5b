#pragma once
// A list controller of the "Vid In" section: the table of one kind's inputs (name, a running
// switch, status) in list order. A click in the running column starts or stops the input;
// selecting a row selects that input (selectedInput) and shows it in the shared preview. Kinds
// with more to show derive from it.
// Main thread.

#include <string>

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/video_io/LiveInput.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class VidInputsListCtrlr : public Object,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public BufferPreviewSource {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kEnableColumn = "enable";
    static constexpr const char* kStatusColumn = "status";

    // A list of the kind's inputs that reloads on `runningNotification` (empty: none).
    static Ref<VidInputsListCtrlr> initWithKind(LiveInputKind kind, const std::string& runningNotification);

    LiveInputKind kind() const { return kind_; }
    const Ref<ui::View>& view() const { return view_; }
    const Ref<ui::TableView>& tableView() const { return table_; }
    // The capture list's "Record" (a toggle: "Stop Recording" while recording) and "Still"
    // buttons, for the selected input; nullptr for the other kinds.
    const Ref<ui::Button>& recordButton() const { return recordButton_; }
    const Ref<ui::Button>& stillButton() const { return stillButton_; }
    // The window list's switch of window capture ("Capture Windows" / "Stop Capturing").
    const Ref<ui::Button>& windowsButton() const { return windowsButton_; }
    // The input of a row (nullptr for rows of no input, and past the end).
    virtual Ref<LiveInput> inputAtRow(long row) const;

    virtual void reloadData();
    virtual void madeCurrent();
    // Stops every input of the kind (a copy of the list, no lock held while stopping).
    virtual void newProject();
    virtual void showAndInspectInputNamed(const std::string& name);
    virtual void selectItemInList(const Ref<LiveInput>& input);
    Ref<LiveInput> selectedInput() const;

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    // A selected row shows its input in the shared preview (AssetRefBufferViewInspector); no
    // selection leaves the preview. While the table is in a window, the other sections'
    // inspectors are emptied first (uninspectOtherSections).
    void tableViewSelectionDidChange(ui::TableView* table) override;
    // Empties the inspectors of the workspace's other sections: number-effect chains, assets,
    // layers, presets, files and plug-ins (installed by the shell).
    static Hook<void()> uninspectOtherSections;
    // The selected input's newest frame (nullptr while it publishes none).
    Ref<KXBuffer> previewBuffer() override;
    // The running column reads "On" or "Off".
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;

    void prepareToBeDeleted() override;

protected:
    explicit VidInputsListCtrlr(LiveInputKind kind) : kind_(kind) {}
    void build(const std::string& runningNotification);
    // The list's table (a plain table answered by this list; kinds with rows of their own make
    // another); the list becomes its delegate.
    virtual Ref<ui::TableView> makeTable(const gfx::Rect& frame);
    // A click in the running column of the row.
    virtual void runningClicked(long row);
    void updateButtons();

private:
    void tableClicked();
    void recordButtonUsed();
    void stillButtonUsed();
    void windowsButtonUsed();

    const LiveInputKind kind_;
    Ref<ui::View> view_;
    Ref<ui::TableView> table_;
    Ref<ui::Button> recordButton_, stillButton_, windowsButton_;
    NotificationToken runningToken_;
    LockedValue<WeakRef<LiveInput>> previewed_;
    bool previewing_ = false;
};
