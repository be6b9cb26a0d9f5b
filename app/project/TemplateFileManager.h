#pragma once
// Project templates: the layer tree and the plug-in list of the workspace kept in files outside
// any project ("templates" in the user folder, then in each system folder). The manager lists
// the files, fills the templates menu with them, saves the workspace as a template, applies a
// template (recalled by the presets section as a preset the project does not keep, or restored
// by the layer list and the plug-in list when there is no presets section) and runs the manager
// window that renames, deletes and overwrites templates.
//
// Template files are shared, so they are outside input: their archived snapshots decode through
// the keyed-archive decoder, which drops (and logs) what it does not know, and a snapshot that is
// not a dictionary counts as missing. Deleting and overwriting a template ask first; every
// operation that changes the workspace or a file is refused while the lock screen is up; a write,
// move or delete that fails is reported with an alert. Main thread, except fileChanged (the
// folder watcher's thread), which queues the rebuild to the main thread, and the folders'
// listing, which runs on a queue of its own.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "app/library/items/KXKQueueCenter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"

class BottomBarPlusMinus;
namespace ui {
class Button;
class Window;
}  // namespace ui

class TemplateFileManager : public Object,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public BottomBarDelegateProtocol,
                            public KXKQueueCenterDelegate {
    friend struct ::ObjectFactory;

public:
    ~TemplateFileManager() override { listing_->cancelled = true; }
    static constexpr int kTemplateVersion = 1;
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kWindowTitle = "Templates";

    // Whether the lock screen is up (false until installed); template operations refuse then.
    static Hook<bool()> lockScreenActive;
    // The user folder (paths::userFolder() until installed).
    static Hook<std::string()> userFolder;

    // Makes the manager and lists the template folders; the last one made is the process-wide one.
    static Ref<TemplateFileManager> make();
    static Ref<TemplateFileManager> singleton();
    void prepareToBeDeleted() override;

    // "templates" in the user folder ("" without a user folder), then in each system folder.
    static std::string userTemplatesFolder();
    static std::vector<std::string> templateFolders();

    // The menu that lists the templates after its item disabledLoadItem; watches the folders.
    void setTemplateMenu(const Ref<ui::Menu>& menu, const Ref<ui::MenuItem>& disabledLoadItem);
    // Full paths of the template files, user folder first, hidden files left out, as the last
    // listing that ended found them.
    std::vector<std::string> pathArray() const;
    // The template files of the folders in that order; nothing once stopped says so.
    static std::vector<std::string> listTemplates(const std::vector<std::string>& folders,
                                                  const std::function<bool()>& stopped);
    // Lists the folders on the scan queue (under the scan guard), then fills the path list,
    // the table and the menu on the main thread.
    void _populatePathArray();
    // Whether a listing was asked for and has not been applied yet.
    bool listingPending() const { return listing_->pending(); }
    // The queue the listings run on.
    const Ref<dispatch::Queue>& scanQueue() const { return scanQueue_; }
    void _populateTemplateMenu();

    // Menu actions.
    void createTemplateItemChosen(Object* sender);
    void manageTemplatesItemChosen(Object* sender);
    // A template item of the menu (its represented object is the template's path).
    void templateItemChosen(ui::MenuItem* item);

    // The template of the current workspace: "layerSnapData", "pluginSnapData", "tvn"; nullopt
    // (logged) when a snapshot cannot be made.
    std::optional<Value> createTemplateDictionary() const;
    // Writes the current workspace to the path (atomically); false, reported with an alert, when
    // it cannot.
    bool createTemplateWriteToPath(const std::string& path);
    // Reads and applies the template at the path; false when nothing was applied.
    bool loadTemplateAtPath(const std::string& path);
    // Applies a template dictionary (converted first when it has no "tvn").
    bool loadTemplateDictionary(const Value& dict, const std::string& path = {});
    // The layer-list and plug-in list snapshots of a template dictionary of version 1 or without
    // "tvn" (converted first): both dictionaries, or nullopt.
    struct Snapshots {
        Value layers, plugins;
    };
    static std::optional<Snapshots> decodeTemplateSnapshots(const Value& dict);
    // A template without "tvn": MIDI channels counted from 1, "tvn" 1.
    static Value _convertOldMidiChOldTemplateSnap(const Value& dict);
    // The full-restore marks of a template: "RestWin" and "RestContent" YES where absent.
    static void _updateLayerSnapForTemplate(Value& entry);
    static void _updatePluginSnapForTemplate(Value& entry);

    // The manager window: a table of the templates, the bottom bar (plus saves a new template,
    // minus deletes the selected one) and the update button (overwrites the selected one).
    void _openTemplateManager();
    void _closeTemplateManager();
    const Ref<ui::Window>& window() const { return window_; }
    const Ref<ui::TableView>& tableView() const { return tableView_; }
    const Ref<BottomBarPlusMinus>& bottomBar() const { return bottomBar_; }
    const Ref<ui::Button>& updateButton() const { return updateButton_; }
    // Overwrites the selected template with the current workspace, after asking.
    void updateTemplateChosen(Object* sender);
    // Deletes the selected template's file, after asking.
    void deleteSelectedTemplate();
    // Renames the template of the row; false (nothing moves) for an empty name, a name that
    // would leave the folder, a taken name or a vanished file.
    bool renameTemplate(long row, const std::string& name);

    // Table.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override { deleteSelectedTemplate(); }
    // Bottom bar.
    void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    // Folder watcher.
    void fileChanged(const std::string& path, uint32_t flags, const std::string& newPath) override;

protected:
    TemplateFileManager() = default;

private:
    void _openSaveTemplateWindow();
    void buildWindow();
    long selectedRow() const;
    // The selected template's path once the user agreed to the question (never while locked).
    std::optional<std::string> confirmSelected(const std::string& before, const std::string& after) const;
    void reloadTable();

    const Ref<dispatch::Queue> scanQueue_ = dispatch::Queue::createSerial("TemplateScan");
    const std::shared_ptr<asset_library_file::Listing> listing_ = std::make_shared<asset_library_file::Listing>();
    mutable std::mutex pathLock_;
    std::vector<std::string> paths_;
    Ref<ui::Menu> templateMenu_;
    Ref<ui::MenuItem> disabledLoadItem_;
    Ref<ui::Window> window_;
    Ref<ui::TableView> tableView_;
    Ref<BottomBarPlusMinus> bottomBar_;
    Ref<ui::Button> updateButton_;
    std::vector<std::string> watched_;
};
