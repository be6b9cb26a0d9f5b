#pragma once
// The inspector of media pages ("Page Inspector"), in two tabs: the page's files in page order
// with their icons (renamed in place; selected ones go to the file inspector) and its sync folder: the folder's path (typed
// or chosen with Browse), whether new files join the page and vanished ones leave it, the type
// of file taken and the order of synced files. The controls act while exactly one page is
// inspected; with auto add off the others are disabled. Cancelling Browse changes nothing and a
// typed path that names no library item is refused (the field shows the folder again). Main
// thread.

#include <string>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/ui/TableView.h"

class KXMediaPage;
class KXNSTabView;
namespace ui {
class Button;
class PopUpButton;
class TextField;
}  // namespace ui

class KXButton;
class KXPopUpButton;

class MediaPageInspector : public InspectorObject, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Page Inspector";
    // The file-type pop-up's items: a title and the type kept (0: every type).
    static const std::vector<std::pair<std::string, long>>& fileTypes();
    // The sort pop-up: two items per mode, ascending first.
    static const std::vector<std::string>& sortTitles();
    static long sortIndex(int64_t mode, bool ascending) { return 2 * mode + (ascending ? 0 : 1); }
    static int64_t sortModeOfIndex(long index) { return index / 2; }
    static bool ascendingOfIndex(long index) { return index % 2 == 0; }

    static Ref<MediaPageInspector> shared();

    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;

    std::vector<Ref<KXMediaPage>> pages() const;
    // The one page inspected, else nullptr.
    Ref<KXMediaPage> page() const;
    std::string title() const;

    void autoAddButtonUsed();
    void autoDeleteButtonUsed();
    // A path naming no library item is refused with a log line; the field shows the folder.
    void folderPathFieldUsed();
    // Runs the open panel; Cancel changes nothing.
    void doFolderBrowse();
    void refreshButtonUsed();
    // The pop-ups' choices, by item index (main thread).
    void fileTypePopUpButtonUsed(long index);
    void fileSortPopUpButtonUsed(long index);
    // After the base: Browse and Refresh take the description, the type pop-up "-> File Type".
    void setUIItemDescription(const std::string& description) override;
    // Both tabs show the inspected page again.
    void tabViewElementChanged();

    const Ref<KXNSTabView>& tabView() const { return tabView_; }
    const Ref<ui::TableView>& filesTable() const { return files_; }
    const Ref<ui::TextField>& folderPathField() const { return folderPath_; }
    const Ref<ui::TextField>& titleField() const { return title_; }
    const Ref<ui::Button>& autoAddButton() const { return autoAdd_; }
    const Ref<ui::Button>& autoDeleteButton() const { return autoDelete_; }
    const Ref<KXPopUpButton>& fileTypePopUp() const { return fileType_; }
    const Ref<KXPopUpButton>& fileSortPopUp() const { return fileSort_; }

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    // The icon column shows each file's icon fitted into the row.
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override;

protected:
    MediaPageInspector() = default;

private:
    void buildViews();
    void showSyncFolder();
    void updateEnabledStates();

    Ref<KXNSTabView> tabView_;
    Ref<ui::TableView> files_;
    Ref<ui::TextField> title_, folderPath_;
    Ref<ui::Button> autoAdd_, autoDelete_;
    // Item controls, not inspected on a click.
    Ref<KXButton> browse_, refresh_;
    Ref<KXPopUpButton> fileType_, fileSort_;
};
