#pragma once
// The project's list of control plug-ins: the one place where plug-ins are created by type
// name, kept uniquely named, saved into and restored from snapshots, copied, pasted,
// duplicated, renamed and deleted. The last made list is the singleton behind the class
// methods (a missing one counts as an empty list).
//
// The list is a read/write-locked array: look-ups and snapshots read it under its read lock
// from any thread; everything else (table, selection, pasteboard) runs on the main thread.
// The table's rows are the list's members, in list order; the selection is kept here.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/library/items/KXKQueueCenter.h"
#include "app/plugins/base/KXPlugin.h"
#include "platform/basics/MutLockArray.h"

class ProjPlugins : public Object, public KXSnapshotProtocol, public KXKQueueCenterDelegate {
    friend struct ::ObjectFactory;

public:
    // Column identifiers of the table.
    static constexpr const char* kNameColumn = "pluginName";
    static constexpr const char* kTypeColumn = "basePluginName";
    static constexpr const char* kPasteboardName = "copypasta";
    static constexpr const char* kPluginsPasteboardKey = "genPluginsPboard";

    static Ref<ProjPlugins> make();
    static Ref<ProjPlugins> singleton();
    // A control surface's name (and its items' keys): ASCII, blanks as "_", none of "#*,/?[]{}".
    static std::string controlSurfaceName(const std::string& value);

    // The type names of the new-plug-in menu, in order, and the class each one makes
    // ("" for a name that is no type): the menu entries of the plug-in kinds (PluginKind).
    static std::vector<std::string> pluginTypeNames();
    static std::string classNameForTypeName(const std::string& typeName);
    // Whether a snapshot's "kind" names a plug-in kind ("DataRecorder" is read as "DataLooper").
    static bool isPluginKind(const std::string& kind);

    // false for "", "Layers", "Mouse" and names held by a listed plug-in (case-sensitive).
    static bool isThisNameUnique(const std::string& name);
    // Whether a name may be a plug-in name at all: not empty, no "/", not a dedicated
    // data-source name, not "Layers" or "Mouse".
    static bool isAcceptablePluginName(const std::string& name);
    // "<base> <n>" (control surfaces "<base>_<n>" with blanks as "_"), lowest free n from 1;
    // "" for no plug-in.
    static std::string generateUniqueNameForPlugin(const Ref<KXPlugin>& plugin);
    static Ref<KXPlugin> findPluginNamed(const std::string& name);

    // A new plug-in of a type of the menu, in a new window and listed; nullptr for an unknown
    // type (with a log line) or a type whose class cannot be made. A composition's title (the
    // Quartz Composer ones first, then the Vuo ones) makes its kind's plug-in and gives it the
    // file (loadPath).
    Ref<KXPlugin> createPluginWithName(const std::string& typeName);
    void createNewProjectPlugins();
    // Tears every plug-in down (clocks last) and empties the list (and the kept entries).
    void newProject();
    void deleteAllPlugins();

    // {"snapArray", "RestPlugins"}; a plug-in whose snapshot fails is logged and left out,
    // the others are still saved. failedNames (when given) lists the plug-ins left out.
    Value createSnapshot() override;
    Value createSnapshotReportingFailures(std::vector<std::string>* failedNames);
    // Reuses plug-ins of the same kind, deletes the rest and creates what is missing; only
    // when "RestPlugins" is 1. An entry that makes no plug-in (a kind this build cannot make,
    // such as a Quartz Composer plug-in, no plug-in kind, no dictionary) is logged and kept as
    // it is, and the next save writes it back at its place in the list.
    void loadSnapshot(const Value& snap) override;

    // The plug-in folders: the user folder's "plugins", then the system folders' "plugins".
    static std::vector<std::string> pluginFolders();
    // A composition of a plug-in folder offered as an extra plug-in type.
    struct Composition {
        std::string title;  // the menu item's title
        std::string path;
        std::string kind;  // the plug-in class that plays it
    };
    // Reads the folders again (the first folder's title wins). A file the folders hold is
    // outside input: one whose plug-in type this build lacks, whose title may not be a plug-in
    // name or that is no composition is skipped with one log line, and nothing else changes.
    void loadPluginsFromDisk();
    void loadPluginsFromFolders(const std::vector<std::string>& folders);
    // Reads the plug-in folders as loadPluginsFromDisk does, on the list's scan queue (under the
    // scan guard), then puts the compositions in place and reloads the table on the main thread.
    // Returns at once.
    void scanPluginFolders();
    // Whether a scan was asked for and its compositions are not in place yet (main thread).
    bool pluginScanPending() const { return listing_->pending(); }
    // The queue the scans run on.
    const Ref<dispatch::Queue>& scanQueue() const { return scanQueue_; }
    std::vector<Composition> compositions() const;
    // The file of the composition of that title and kind among those the last scan of the plug-in
    // folders offered; nullopt when none is listed (no folder is read here).
    static std::optional<std::string> pathForCompositionNamed(const std::string& title, const std::string& kind);
    // Asks for a scan of the plug-in folders (scanPluginFolders) and runs then on the main thread
    // once a scan asked for from now on has put its compositions in place (never after a quit
    // stopped it). Main thread.
    void afterPluginScan(std::function<void()> then);
    // Watches the plug-in folders and reads them again on the main thread when they change.
    void watchPluginFolders();
    void fileChanged(const std::string& path, uint32_t flags, const std::string& newPath) override;

    // Told, on the main thread, when the table's rows or names changed.
    void setTableReloader(std::function<void()> reload) { tableReloader_ = std::move(reload); }

    void sortList();
    const Ref<MutLockArray<KXPlugin>>& pluginArray() const { return pluginArray_; }
    bool restorePlugins() const { return restorePlugins_.load(); }
    void setRestorePlugins(bool flag) { restorePlugins_.store(flag); }

    // Table.
    long numberOfRows() const { return long(pluginArray_->count()); }
    std::string objectValue(const std::string& column, long row) const;
    // Renames the plug-in of that row from the name column; a refused name is dropped.
    void setObjectValue(const std::string& value, const std::string& column, long row);
    void selectRowIndexes(const std::set<long>& rows);
    const std::set<long>& selectedRows() const { return selectedRows_; }
    void selectItemInList(const Ref<KXPlugin>& plugin);
    Ref<KXPlugin> selectedPlugin() const;
    std::vector<Ref<KXPlugin>> selectedPlugins() const;
    // Inspects the one selected plug-in, or none.
    void tableViewSelectionDidChange();
    void showAndInspectPluginNamed(const std::string& name);

    // The bottom bar's minus button: deletes the selected plug-ins, highest row first.
    void deleteSelectedPlugins();
    void copyPluginUsed();
    void pasteIntoSelectedPlugin();
    void pasteIntoNewPlugin();
    void duplicateSelectedPlugin();

    ~ProjPlugins() override { listing_->cancelled = true; }

protected:
    ProjPlugins();

private:
    static Ref<KXPlugin> createPluginOfKind(const std::string& kind);
    static std::vector<Composition> compositionsInFolders(const std::vector<std::string>& folders,
                                                          const std::function<bool()>& stopped = nullptr);
    void addAndSort(const Ref<KXPlugin>& plugin);
    std::vector<Ref<KXPlugin>> takeAllPlugins();
    static void tearDown(const std::vector<Ref<KXPlugin>>& plugins);
    void reloadTable();

    Ref<MutLockArray<KXPlugin>> pluginArray_;
    std::atomic<bool> restorePlugins_{true};
    std::set<long> selectedRows_;
    std::function<void()> tableReloader_;
    mutable std::mutex compositionsLock_;
    std::vector<Composition> compositions_;
    KeptEntries kept_;  // entries that make no plug-in, written back where they were
    // What runs after a scan, with the asked count it waits for (main thread).
    std::vector<std::pair<int, std::function<void()>>> afterScan_;
    // One queue for the process: a list is made with every plug-ins view, and a view can outlive
    // its launch (its thread would stay with it).
    static Ref<dispatch::Queue> processScanQueue();
    const Ref<dispatch::Queue> scanQueue_ = processScanQueue();
    const std::shared_ptr<asset_library_file::Listing> listing_ = std::make_shared<asset_library_file::Listing>();
};
