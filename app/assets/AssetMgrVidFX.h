#pragma once
// The video-effect asset library: the effect assets and the user's saved chains, their
// favourite lists, the category list the asset window shows and the menu through which effect
// pop-ups pick assets. The user's assets, favourites and settings live in a library file in the
// user folder ("SavedVidFXChains", a property-list dictionary {"rawAssets", "favorites"}),
// merged into the list when the library starts and written by saveLib (at termination and when
// a project is saved). A library file that cannot be read is logged and set aside beside the
// library (".corrupt"), so that the next save does not replace what it held.
//
// Category rows, with F favourites and N categories: 0 "Everything", 1 "All FX" (not
// deletable), 2 "All Chains" (deletable), 3 "All Enabled", 4 divider, 5 to F+4 the favourites,
// F+5 divider, F+6 to F+N+5 the categories. Several asset rows are acted on at once; one
// selected row inspects its asset.
//
// The main library scans the effects at first use and again when a watched folder changes:
// the image filters of nine categories (less those never offered), FFGL effect plug-ins, ISF
// image filters ("ISF" in the user and system folders, searched recursively), Vuo image filters
// ("vuoFX", one level) and four built-in effects; then the library file is merged and
// "VidFXListChangedNotification" (object nullptr) is posted. Every scan reads the folders on the
// library's scan thread and puts the list found in place on the main thread, so no file in a
// folder holds up the launch: until the first list is in place, the library holds what its file
// names (the effects shown missing), and the effect menus fill when it comes. A file whose
// reading ended an earlier run is left out while unchanged (platform/basics/ScanGuard.h). There
// is no composition-scene runtime, so no composition-scene effects are scanned.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/assets/AssetRefVidFXChain.h"
#include "app/assets/AssetTypeController.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

inline constexpr const char* kVidFXListChangedNotification = "VidFXListChangedNotification";

class AssetMgrVidFX : public AssetTypeController<AssetRefVidFXChain> {
    friend struct ::ObjectFactory;

public:
    static constexpr int kFirstFavoriteRow = 5;  // firstFavoriteRow()

    // Watches a folder: changed runs (on the watcher's thread) when the folder or an entry in it
    // changes, for as long as the answer is held (installed by the shell).
    static Hook<Ref<Object>(const std::string& folder, std::function<void(const std::string& path)> changed)>
        folderWatcher;
    // The folders the main library rescans on a change: "ISF" and "vuoFX" in the user folder
    // and in each system folder.
    static std::vector<std::string> watchedFolders();

    // The library of the user folder, made and watching its folders on first use, its first
    // scan started (see scanned).
    static Ref<AssetMgrVidFX> mainInstance();
    // The main library if it was made; makes none.
    static Ref<AssetMgrVidFX> existingInstance();
    // The file an effect of an asset type was saved with, found again by its file name in the
    // main library when the saved path is gone (a composition scene by its asset's name, the
    // other kinds by their file's); none without a library or a match.
    static std::optional<std::string> relocatedResource(int64_t type, const std::string& missingPath);
    // Drops the main library without saving; the next mainInstance scans again.
    static void tearDownMainInstance();
    static std::string defaultLibraryPath();
    // A library kept in the file at path (merged at once).
    static Ref<AssetMgrVidFX> initWithLibraryPath(const std::string& path);

    // Rebuilds the list from the scan, merges the library file, repopulates the asset table and
    // posts the notification. Changes not saved are dropped: call saveLib first to keep them.
    void loadAssets();
    // A watched folder changed: the folders are scanned on the scan thread; then, on the main
    // thread, the shown asset is uninspected, the library saved, the list replaced by the one
    // found, the library file merged and the notification posted. Returns at once.
    void fileChanged(const std::string& path);
    // Whether a scan's list is in place (the main library's first scan runs after mainInstance
    // returns).
    bool scanned() const { return scanned_.load(); }
    // Returns once the scans started so far have read the folders (the main queue puts their
    // lists in place), so that none reads on past the exit.
    void waitForScans() {
        scanQueue_->sync([] {});
    }
    // Waits for the scan under way, then drops the lists.
    void prepareToBeDeleted() override;
    // Merges a library dictionary; entries without an integer "type" and a string "name" are
    // skipped.
    void mergeLibrary(const Value& library) override;

    // A new, empty, deletable chain asset named "Chain %d", put into the favourite of the
    // selected category row, or into the first favourite (made when there is none, its row
    // then selected). Posts nothing.
    Ref<AssetRefVidFXChain> _createNewChain();
    // The asset window's new-chain button: _createNewChain, repopulate, select the new row,
    // post "VidFXListChangedNotification".
    void createNewChain(Object* sender);
    // The asset window's "All FX On" / "All FX Off": every effect stored in the chain of a
    // listed asset is switched on or off (the chain shown in the inspector is stored first and
    // shown again after). Neither saves the library nor posts anything.
    void setEffectsOfListedChainsOn(bool on) override;

    // The scanned effects' categories, sorted without regard to case.
    std::vector<std::string> categories() const;
    // With rows listed and none selected, selects row 0.
    void makeSureAtLeastOneFXIsInspected();
    bool allowsMultipleAssetRows() const override { return true; }
    // The window's save-as and new-chain path: refills, selects the chain's row, posts.
    using AssetTypeController::showNewChain;
    const char* listChangedNotification() const override { return kVidFXListChangedNotification; }

    // The menu of enabled assets: one submenu per favourite with enabled members, a separator
    // when any favourite exists, then one submenu per category. Items carry the target (held
    // weakly) and the asset as represented object; their action is left to the caller.
    Ref<KXMenuRep> createMenuRepForAssetsWithTarget(const Ref<Object>& target);
    Ref<KXMenuRep> createMenuRepForAssets() { return createMenuRepForAssetsWithTarget(nullptr); }
    // The menu createMenuRepForAssets makes, kept and made again only when what it lists (titles,
    // assets, order) changed: every pop-up that copies the effect menu shares it. Read it, never
    // change it.
    Ref<KXMenuRep> sharedMenuRepForAssets();

protected:
    explicit AssetMgrVidFX(std::string path);

    bool hasOwnRows() const override { return true; }
    std::vector<std::string> ownRowTitles() const override { return categories(); }
    bool inOwnRow(size_t index, const AssetRefVidFXChain& asset) const override;
    Ref<AssetRefVidFXChain> copyOf(const AssetRefVidFXChain& source) override;
    void inspectAsset(const Ref<AssetRefVidFXChain>& asset) override;
    void uninspectAsset(const Ref<AssetRefVidFXChain>& asset) override;
    bool makesChains() const override { return true; }
    void newChain() override { createNewChain(nullptr); }
    bool switchesChainEffects() const override { return true; }

private:
    // What a scan finds: the assets in scan order and the sorted categories.
    struct Found {
        std::vector<Ref<AssetRefVidFXChain>> assets;
        std::vector<std::string> categories;
    };
    // Reads the folders and the registries; touches no list of a library (any thread).
    static Found collect();
    // Puts a scan's list in place, merges the library file and refills the rows.
    void apply(Found found);
    void scanAssets();
    // Scans on the scan thread and puts the list in place on the main thread (see fileChanged).
    void rescan();
    void watchFolders();
    // What the asset menu lists; built from it, a menu is the same for the same contents.
    struct MenuContents;
    MenuContents menuContents() const;
    static Ref<KXMenuRep> menuRepWithContents(const MenuContents& contents, const Ref<Object>& target);

    mutable std::mutex categoriesLock_;
    std::vector<std::string> categories_;  // the scanned effects' categories
    std::mutex scanLock_;                  // one list put in place at a time
    std::vector<Ref<Object>> watches_;     // set once, before the library is handed out
    NotificationToken ffglLoaded_;         // the plug-in service's list arrived: rescan
    const Ref<dispatch::Queue> scanQueue_ = dispatch::Queue::createSerial("VidFXScan");
    std::atomic<bool> scanned_{false};
    Value libraryAsRead_;  // the main library's file as merged before its first scan
    std::mutex sharedMenuLock_;
    std::shared_ptr<const MenuContents> sharedMenuContents_;  // what sharedMenu_ was made from
    Ref<KXMenuRep> sharedMenu_;
};
