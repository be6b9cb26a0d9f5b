#pragma once
// The number-effect asset library: the fifteen built-in number effects (type 4, not deletable)
// and the user's saved chains of them (type 6), their favourite lists, and the menu through
// which number-effect pop-ups pick assets. The user's chains, favourites and the built-ins'
// settings live in the user folder's "SavedNumFXChains" ({"rawAssets", "favorites"}), merged
// once when the library starts and written by saveLib (at termination and when a project is
// saved); a saved built-in that is no longer built in becomes a missing, deletable placeholder.
//
// Category rows, with F favourites: 0 "Everything", 1 "All FX" (not deletable), 2 "All Chains"
// (deletable), 3 "All Enabled", 4 divider, 5 to F+4 the favourites. One asset row at a time.
// "NumFXListChangedNotification" (object nullptr) follows every change.

#include <string>

#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetTypeController.h"
#include "app/foundation/menus/KXMenuRep.h"

inline constexpr const char* kNumFXListChangedNotification = "NumFXListChangedNotification";

class AssetMgrNumFX : public AssetTypeController<AssetRefNumFXChain> {
    friend struct ::ObjectFactory;

public:
    // The library of the user folder, made and scanned on first use.
    static Ref<AssetMgrNumFX> mainInstance();
    // The main library if it was made; makes none.
    static Ref<AssetMgrNumFX> existingInstance();
    // Drops the main library without saving; the next mainInstance scans again.
    static void tearDownMainInstance();
    static std::string defaultLibraryPath();
    // A library kept in the file at path, scanned and merged.
    static Ref<AssetMgrNumFX> initWithLibraryPath(const std::string& path);

    // The built-ins afresh, sorted by name, then the library file, the category's rows and the
    // notification.
    void loadAssets();
    // Favourite members are found as a built-in first, then as a saved chain.
    void mergeLibrary(const Value& library) override;

    // A new, empty, deletable chain named "Chain %d", put into the selected favourite (or the
    // first, made when there is none, its row then selected). Posts nothing.
    Ref<AssetRefNumFXChain> _createNewChain();
    // The window's button: _createNewChain, repopulate, select the new row, post.
    void createNewChain();

    // "FX" (enabled built-ins) and "Chains" (enabled saved chains) always first, then, with
    // favourites, a separator and one submenu per favourite with members (listed whatever
    // their state). Items carry the target (weakly) and the asset as represented object.
    Ref<KXMenuRep> createMenuForAssetsWithTarget(const Ref<Object>& target);
    Ref<KXMenuRep> createMenuForAssets() { return createMenuForAssetsWithTarget(nullptr); }
    // Refills the number-effect chain inspector's asset pop-up from the menu (its "FX" and
    // "Chains" members, then the favourites' members, in one list); main thread.
    void refreshChainInspector();

    bool allowsMultipleAssetRows() const override { return false; }
    // The window's save-as and new-chain path: refills, selects the chain's row, posts.
    using AssetTypeController::showNewChain;
    const char* listChangedNotification() const override { return kNumFXListChangedNotification; }

protected:
    explicit AssetMgrNumFX(std::string path);

    // A copy is a saved chain of the source's content.
    Ref<AssetRefNumFXChain> copyOf(const AssetRefNumFXChain& source) override;
    void inspectAsset(const Ref<AssetRefNumFXChain>& asset) override;
    void uninspectAsset(const Ref<AssetRefNumFXChain>& asset) override;
    bool makesChains() const override { return true; }
    void newChain() override { createNewChain(); }

private:
    void scanAssets();

    NotificationToken listToken_;  // the main library's own list changes
};
