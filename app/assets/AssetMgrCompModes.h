#pragma once
// The composition-mode library, one per process: every mode the compositors can use - the
// image-filter compositing filters (type 1), composition scenes (type 2: the ".qtz" files of the
// "qcCompModes" folders that report themselves composition modes, "~.qtz" backups left
// out; read for their inputs, nothing renders them here) and GLSL composition-mode files (type 11), which the scan also
// registers by file name in GLSLCompModeResources() - with the user's per-mode settings and
// favourite lists from its library file in the user folder ("SavedCompModes", a property-list
// dictionary {"rawAssets", "favorites"}; read at every scan, written by saveLib). It builds the
// menu from which every composition-mode pop-up is filled.
//
// GLSL folders, in scan order: "glslCompModes" in the user folder, "glslCompModes" in each
// system folder, then the modes shipped in the resources ("glkit/CompModes"). The first folder
// names the listed asset; a later file of the same name replaces the registry's code.
// "CompModeListChangedNotification" (object nullptr) follows every scan.
//
// The main library reads its library file when it is made and the folders on its scan thread
// (each file under the scan guard, platform/basics/ScanGuard.h), at first use and when a watched
// folder changes; the list found is put in place on the main thread, so no file in a folder
// holds up the launch: the pop-ups show the modes when they come.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetTypeController.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "kits/glkit/GLSLCompMode.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

inline constexpr const char* kCompModeListChangedNotification = "CompModeListChangedNotification";

class AssetMgrCompModes : public AssetTypeController<AssetRefCompMode> {
    friend struct ::ObjectFactory;

public:
    // Watches a folder: changed runs (on any thread) when the folder or an entry in it changes,
    // for as long as the answer is held (installed by the shell). The library's callback
    // rescans on the main thread.
    static Hook<Ref<Object>(const std::string& folder, std::function<void(const std::string& path)> changed)>
        folderWatcher;
    // Runs on the scanning thread before each file of a scan is read (tests hold a scan there).
    static Hook<void(const std::string& path)> scanWillRead;
    // The folders the main library rescans on a change: the user folder's "glslCompModes" and
    // "qcCompModes" (the system folders' are read at a scan only).
    static std::vector<std::string> watchedFolders();
    // "qcCompModes" in the user folder, then in each system folder.
    static std::vector<std::string> qcFolders();

    // The library of the user folder, made on first use with its file read, watching its
    // folders, its first scan started (see scanned).
    static Ref<AssetMgrCompModes> mainInstance();
    // The main library if it was made; makes none.
    static Ref<AssetMgrCompModes> existingInstance();
    // Drops the main library without saving; the next mainInstance scans again.
    static void tearDownMainInstance();
    static std::string defaultLibraryPath();
    static std::vector<std::string> glslFolders();
    // A library kept in the file at path; nothing is scanned yet.
    static Ref<AssetMgrCompModes> initWithLibraryPath(const std::string& path);

    // Rebuilds the list from the sources, registers the GLSL modes again (the built-in
    // "Addition.fs" kept), applies the library file and posts the notification. Changes not
    // saved are dropped: call saveLib first to keep them. A scan under way is not applied.
    void loadAssets();
    // A watched folder changed (on the main thread): the folders are read on the scan thread;
    // then, on the main thread, the library is saved and the list found put in place as
    // loadAssets does. Returns at once.
    void fileChanged(const std::string& path);
    // Whether a scan's list is in place.
    bool scanned() const { return scanned_.load(); }
    // Returns once the scans started so far have read the folders.
    void waitForScans() {
        scanQueue_->sync([] {});
    }
    // Waits for the scan under way, then drops the lists.
    void prepareToBeDeleted() override;
    // Records without an integer "type" and a string "name" are skipped.
    void mergeLibrary(const Value& library) override;

    Ref<AssetRefCompMode> assetWithTypeResourceNameLastPathComponent(int64_t type, const std::string& component) const;

    // "OpenGL- Add" and "OpenGL- Over" (no represented object), a separator, the submenus
    // "CoreImage", "Quartz Composer" and "GLSL" (present when empty) with the enabled, present
    // assets of types 1, 2 and 11, then, with favourites, a separator and one submenu per
    // favourite that has members (listed whatever their state). Asset items carry the target
    // and the asset as represented object, and no action; includeMapping changes nothing.
    Ref<KXMenuRep> createMenuRepForAssetsWithTarget(const Ref<Object>& target, bool includeMapping);
    Ref<KXMenuRep> createMenuRepForAssets() { return createMenuRepForAssetsWithTarget(nullptr, false); }

    bool allowsMultipleAssetRows() const override { return false; }
    const char* listChangedNotification() const override { return kCompModeListChangedNotification; }

protected:
    explicit AssetMgrCompModes(std::string path);

    // 0 "Everything", 1 "All CI modes" (type 1), 2 "All QC modes" (type 2), 3 "All GLSL modes"
    // (type 11), 4 "All Enabled", 5 divider, 6 on the favourites; sorted by type, then name.
    std::vector<std::string> fixedRowTitles() const override;
    bool inFixedRow(int row, const AssetRefCompMode& asset) const override;
    int compare(const AssetRefCompMode& a, const AssetRefCompMode& b) const override { return a.typeAndNameCompare(b); }
    // A copy keeps its type.
    Ref<AssetRefCompMode> copyOf(const AssetRefCompMode& source) override;
    void inspectAsset(const Ref<AssetRefCompMode>& asset) override;
    void uninspectAsset(const Ref<AssetRefCompMode>& asset) override;

private:
    // What a scan finds: the assets, sorted, and the GLSL modes by name.
    struct Found {
        std::vector<Ref<AssetRefCompMode>> assets;
        std::map<std::string, Ref<GLSLCompMode>> modes;
    };
    // The image-filter compositing modes (none while that treatment is off).
    static std::vector<Ref<AssetRefCompMode>> imageFilterModes();
    // Lists the image-filter modes and reads the folders; touches no list of a library (any
    // thread).
    static Found collect(const std::vector<Ref<AssetRefCompMode>>& imageFilters);
    // Puts a scan's list and modes in place and applies the library file.
    void apply(Found found);
    // loadAssets without the notification.
    void scanAssets();
    // Scans on the scan thread and puts the list in place on the main thread (see fileChanged).
    void rescan();
    // A rescan makes new asset objects: the main library's inspector moves to the new one of
    // the shown mode's type and name (its panel's unsaved values dropped, as by Close), or
    // shows none. On the main thread.
    void followInspectedAsset();
    void watchFolders();

    std::vector<Ref<Object>> watches_;  // set once, before the library is handed out
    const Ref<dispatch::Queue> scanQueue_ = dispatch::Queue::createSerial("CompModeScan");
    std::atomic<bool> scanned_{false};
    std::atomic<uint64_t> listGeneration_{0};  // of the latest scan started (main thread)
    Value libraryAsRead_;                      // the main library's file as merged before its first scan
};
