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
// F+5 divider, F+6 to F+N+5 the categories. Lists are read/write-locked arrays; the asset
// table's selection and the actions belong to the main thread.
//
// The main library scans the effects at first use and again when a watched folder changes:
// the image filters of nine categories (less those never offered), FFGL effect plug-ins, ISF
// image filters ("ISF" in the user and system folders, searched recursively), Vuo image filters
// ("vuoFX", one level) and four built-in effects; then the library file is merged and
// "VidFXListChangedNotification" (object nullptr) is posted on the scanning thread. There is no
// composition-scene runtime, so no composition-scene effects are scanned.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/assets/AssetLibrary.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Hook.h"

inline constexpr const char* kVidFXListChangedNotification = "VidFXListChangedNotification";

class AssetMgrVidFX : public AssetLibrary<AssetRefVidFXChain> {
    friend struct ::ObjectFactory;

public:
    static constexpr int kFirstFavoriteRow = 5;

    // Watches a folder: changed runs (on the watcher's thread) when the folder or an entry in it
    // changes, for as long as the answer is held (installed by the shell).
    static Hook<Ref<Object>(const std::string& folder, std::function<void(const std::string& path)> changed)>
        folderWatcher;
    // The folders the main library rescans on a change: "ISF" and "vuoFX" in the user folder
    // and in each system folder.
    static std::vector<std::string> watchedFolders();

    // The library of the user folder, made, scanned and watching its folders on first use.
    static Ref<AssetMgrVidFX> mainInstance();
    // Drops the main library without saving; the next mainInstance scans again.
    static void tearDownMainInstance();
    static std::string defaultLibraryPath();
    // A library kept in the file at path (merged at once).
    static Ref<AssetMgrVidFX> initWithLibraryPath(const std::string& path);

    // Rebuilds the list from the scan, merges the library file, repopulates the asset table and
    // posts the notification. Changes not saved are dropped: call saveLib first to keep them.
    void loadAssets();
    // A watched folder changed: saveLib, then loadAssets.
    void fileChanged(const std::string& path);
    // Merges the library file into the list, then sorts the assets and favourites by name.
    void loadLib();
    // Merges a library dictionary; anything that is not one merges nothing. Entries without
    // an integer "type" and a string "name" are skipped.
    void mergeLibrary(const Value& library);

    // A new, empty, deletable chain asset named "Chain %d", put into the favourite of the
    // selected category row, or into the first favourite (made when there is none, its row
    // then selected). Posts nothing.
    Ref<AssetRefVidFXChain> _createNewChain();
    // The asset window's new-chain button: _createNewChain, repopulate, select the new row,
    // post "VidFXListChangedNotification".
    void createNewChain(Object* sender);
    Ref<Favorite> createNewFavorite();
    std::string getUniqueChainName() const;
    std::string getUniqueFavoriteName() const;
    bool favoriteNameInUse(const std::string& name) const { return favoriteNamed(name) != nullptr; }

    // The asset table's rows: the selected category's assets passed through the search.
    const Ref<Assets>& filteredAssets() const { return filteredAssets_; }
    // The search: a text (nullopt when empty) matched without regard to case against the name
    // or the description (mode 0), the name (1) or the description (2).
    enum FilterMode : int { kFilterNameOrDescription = 0, kFilterName = 1, kFilterDescription = 2 };
    std::optional<std::string> filterString() const;
    void setFilterString(const std::string& text);
    int filterMode() const { return filterMode_.load(); }
    void setFilterMode(int mode);
    // Refills filteredAssets from the selected category's assets.
    void populateFilteredAssets();
    // The scanned effects' categories, sorted without regard to case.
    std::vector<std::string> categories() const;

    // The category table: its row count, the selected row (-1 for none) and selecting one
    // (which deselects the assets and repopulates the list).
    int numberOfCategoryRows() const;
    int selectedCategoryRow() const { return selectedCategoryRow_.load(); }
    void selectCategoryRow(int row);
    // Refills filteredAssets from the selected category row, sorted by name.
    void populateAssetsInCat();
    // The asset table: the selected row (kNotFound for none). Selecting one row inspects its
    // asset; no row uninspects the chain assets.
    long selectedAssetRow() const { return selectedAssetRow_.load(); }
    void selectAssetRow(long row);
    // With rows listed and none selected, selects row 0.
    void makeSureAtLeastOneFXIsInspected();

    // The category table's titles ("" for the two dividers, which cannot be selected).
    std::string categoryRowTitle(int row) const;
    bool isDividerRow(int row) const;
    bool isFavoriteRow(int row) const;

    // Edits in the tables; each that changes something posts "VidFXListChangedNotification".
    // A favourite (rows 5 on) or a deletable asset is renamed unless the name is in use.
    bool renameFavoriteAtRow(int row, const std::string& name);
    bool renameAssetAtRow(long row, const std::string& name);
    void setAssetEnabledAtRow(long row, bool enabled);
    // Actions on the asset table's selected rows: copies (saved chains named "<name>.copy",
    // added to the favourites that hold their source), deletes (deletable assets only, from
    // every favourite too), removal from the selected favourite (posts nothing).
    void duplicateAssetsAtRows(const std::set<long>& rows);
    void deleteAssetsAtRows(const std::set<long>& rows);
    void removeAssetsAtRowsFromSelectedFavorite(const std::set<long>& rows);
    // The selected favourite goes (nothing unless a favourite row is selected).
    void deleteSelectedFavorite();
    void cleanMissingAssets();
    // Every asset the table shows.
    void setEnabledOfFilteredAssets(bool enabled);
    // A drop of assets (by ID) onto a favourite row; false when the row is none or it holds
    // them all already.
    bool addAssetsToFavoriteRow(const std::vector<uint64_t>& ids, int row);

    // The menu of enabled assets: one submenu per favourite with enabled members, a separator
    // when any favourite exists, then one submenu per category. Items carry the target (held
    // weakly) and the asset as represented object; their action is left to the caller.
    Ref<KXMenuRep> createMenuRepForAssetsWithTarget(const Ref<Object>& target);
    Ref<KXMenuRep> createMenuRepForAssets() { return createMenuRepForAssetsWithTarget(nullptr); }

protected:
    explicit AssetMgrVidFX(std::string path);

private:
    void scanAssets();
    void watchFolders();

    void listChanged();

    Ref<Assets> assetsInCat_ = Assets::make();
    Ref<Assets> filteredAssets_ = Assets::make();
    mutable std::mutex filterLock_;
    std::optional<std::string> filterString_;
    std::atomic<int> filterMode_{kFilterNameOrDescription};
    mutable std::mutex categoriesLock_;
    std::vector<std::string> categories_;  // the scanned effects' categories
    std::mutex scanLock_;                  // one scan at a time
    std::vector<Ref<Object>> watches_;     // set once, before the library is handed out
    std::atomic<bool> rescanPending_{false};
    std::atomic<int> selectedCategoryRow_{-1};
    std::atomic<long> selectedAssetRow_{kNotFound};
};
