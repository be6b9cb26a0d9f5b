#include "app/assets/AssetMgrVidFX.h"

#include <mutex>

#include "app/assets/AssetLibraryFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace {
using Main = asset_library_file::MainInstance<AssetMgrVidFX>;

int byName(const Ref<AssetRefVidFXChain>& a, const Ref<AssetRefVidFXChain>& b) { return a->nameCompare(*b); }
}  // namespace

void AssetMgrVidFX::tearDownMainInstance() { Main::tearDown(); }

std::string AssetMgrVidFX::defaultLibraryPath() { return paths::userFolder() + "/SavedVidFXChains"; }

Ref<AssetMgrVidFX> AssetMgrVidFX::initWithLibraryPath(const std::string& path) {
    Ref<AssetMgrVidFX> library = makeObject<AssetMgrVidFX>(path);
    library->loadLib();
    return library;
}

AssetMgrVidFX::AssetMgrVidFX(std::string path) : AssetLibrary(std::move(path), "AssetMgrVidFX") {}

// ---- library file ------------------------------------------------------------------------------

void AssetMgrVidFX::loadLib() {
    if (std::optional<Value> library = readLib()) mergeLibrary(*library);
    sortLists();
}

void AssetMgrVidFX::mergeLibrary(const Value& library) {
    if (!library.isDictionary()) return;
    asset_library_file::forEachRecord(library, [&](int64_t type, const std::string& name, const Value& entry) {
        Ref<AssetRefVidFXChain> asset = assetWithType(type, name);
        if (!asset) {
            if (type == AssetRefVidFXChain::kSavedChainType) {
                asset = AssetRefVidFXChain::create();
            } else {
                // An effect the scan no longer finds.
                asset = AssetRefVidFXChain::createWithType(type);
                asset_library_file::markMissing(*asset);
            }
            rawAssets_->lockAddObject(asset);
        }
        asset_library_file::applyRecord(*asset, entry);
    });
    mergeFavorites(library, false);
}

// ---- names -------------------------------------------------------------------------------------

std::string AssetMgrVidFX::getUniqueChainName() const {
    for (int i = 1;; ++i)
        if (std::string name = "Chain " + std::to_string(i); !assetNameInUse(name)) return name;
}

std::string AssetMgrVidFX::getUniqueFavoriteName() const {
    for (int i = 1;; ++i)
        if (std::string name = "Favorite " + std::to_string(i); !favoriteNameInUse(name)) return name;
}

// ---- chains and favourites -----------------------------------------------------------------------

Ref<AssetMgrVidFX::Favorite> AssetMgrVidFX::createNewFavorite() {
    Ref<Favorite> favorite = Favorite::make();
    favorite->setName(getUniqueFavoriteName());
    favorites_->lockAddObject(favorite);
    asset_library_file::sortFavorites(*favorites_);
    return favorite;
}

Ref<AssetRefVidFXChain> AssetMgrVidFX::_createNewChain() {
    if (favorites_->lockCount() == 0) createNewFavorite();
    const int row = selectedCategoryRow();
    const long favoriteIndex = row - kFirstFavoriteRow;
    Ref<Favorite> target;
    if (favoriteIndex >= 0) target = favorites_->lockObjectAtIndex(favoriteIndex);
    if (!target) {
        target = favorites_->lockFirstObject();
        if (!target) return nullptr;
        selectCategoryRow(kFirstFavoriteRow);
    }
    Ref<AssetRefVidFXChain> asset = AssetRefVidFXChain::create();
    asset->setName(getUniqueChainName());
    asset->setDeletable(true);
    rawAssets_->lockAddObject(asset);
    target->lockAddObject(asset);
    target->lockSortUsingComparator(byName);
    return asset;
}

void AssetMgrVidFX::createNewChain(Object*) {
    Ref<AssetRefVidFXChain> asset = _createNewChain();
    populateAssetsInCat();
    if (asset) {
        const long row = filteredAssets_->lockIndexOfIdenticalPtr(asset);
        if (row != kNotFound) selectAssetRow(row);
    }
    NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
}

// ---- category and asset tables ---------------------------------------------------------------------

int AssetMgrVidFX::numberOfCategoryRows() const { return int(favorites_->lockCount()) + int(categories().size()) + 6; }

void AssetMgrVidFX::selectCategoryRow(int row) {
    const int favoritesCount = int(favorites_->lockCount());
    // The dividers cannot be selected.
    if (row == 4 || row == favoritesCount + kFirstFavoriteRow || row >= numberOfCategoryRows()) return;
    selectedCategoryRow_.store(row < 0 ? -1 : row);
    selectAssetRow(kNotFound);
    populateAssetsInCat();
}

void AssetMgrVidFX::populateAssetsInCat() {
    const int row = selectedCategoryRow();
    const int favoritesCount = int(favorites_->lockCount());
    std::vector<Ref<AssetRefVidFXChain>> listed;
    auto take = [&](const std::function<bool(const AssetRefVidFXChain&)>& keep) {
        rawAssets_->lockForEach([&](const Ref<AssetRefVidFXChain>& a) {
            if (keep(*a)) listed.push_back(a);
        });
    };
    if (row == 0) {
        take([](const AssetRefVidFXChain&) { return true; });
    } else if (row == 1) {
        take([](const AssetRefVidFXChain& a) { return !a.deletable(); });
    } else if (row == 2) {
        take([](const AssetRefVidFXChain& a) { return a.deletable(); });
    } else if (row == 3) {
        take([](const AssetRefVidFXChain& a) { return a.enabled(); });
    } else if (row >= kFirstFavoriteRow && row < kFirstFavoriteRow + favoritesCount) {
        if (Ref<Favorite> favorite = favorites_->lockObjectAtIndex(row - kFirstFavoriteRow))
            listed = favorite->lockCreateArrayCopy();
    } else if (const std::vector<std::string> categories = this->categories();
               row - favoritesCount - 6 >= 0 && row - favoritesCount - 6 < int(categories.size())) {
        const std::string& name = categories[size_t(row - favoritesCount - 6)];
        take([&](const AssetRefVidFXChain& a) {
            const std::vector<std::string> cats = a.categories();
            return std::find(cats.begin(), cats.end(), name) != cats.end();
        });
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return byName(a, b) < 0; });
    assetsInCat_->lockReplaceWithObjectsFromArray(listed);
    populateFilteredAssets();
}

void AssetMgrVidFX::selectAssetRow(long row) {
    Ref<AssetRefVidFXChain> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
    selectedAssetRow_.store(asset ? row : kNotFound);
    if (asset)
        AssetRefVidFXChain::inspectThisObject(asset);
    else
        AssetRefVidFXChain::uninspectAll();
}

void AssetMgrVidFX::makeSureAtLeastOneFXIsInspected() {
    if (filteredAssets_->lockCount() > 0 && selectedAssetRow() == kNotFound) selectAssetRow(0);
}

// ---- menus -----------------------------------------------------------------------------------------

Ref<KXMenuRep> AssetMgrVidFX::createMenuRepForAssetsWithTarget(const Ref<Object>& target) {
    Ref<KXMenuRep> root = KXMenuRep::initWithTitle(std::string("ASDF"));
    root->setAutoenablesItems(false);
    auto assetItem = [&](const Ref<AssetRefVidFXChain>& asset) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(asset->name().value_or(""));
        item->setTarget(target);
        item->setRepresentedObject(asset);
        return item;
    };
    auto addSubmenu = [&](const std::string& title, const std::vector<Ref<AssetRefVidFXChain>>& members) {
        if (members.empty()) return;
        Ref<KXMenuRep> sub = KXMenuRep::initWithTitle(std::string());
        sub->setAutoenablesItems(false);
        for (const Ref<AssetRefVidFXChain>& asset : members) sub->addItem(assetItem(asset));
        Ref<KXMenuItemRep> rootItem = KXMenuItemRep::createWithTitle(title);
        rootItem->setSubmenu(sub);
        root->addItem(rootItem);
    };
    const std::vector<Ref<Favorite>> favorites = favorites_->lockCreateArrayCopy();
    for (const Ref<Favorite>& favorite : favorites) {
        std::vector<Ref<AssetRefVidFXChain>> members;
        favorite->lockForEach([&](const Ref<AssetRefVidFXChain>& a) {
            if (a->enabled()) members.push_back(a);  // missing members included
        });
        addSubmenu(favorite->name().value_or(""), members);
    }
    if (!favorites.empty()) root->addSeparatorItem();
    for (const std::string& category : categories()) {
        std::vector<Ref<AssetRefVidFXChain>> members;
        rawAssets_->lockForEach([&](const Ref<AssetRefVidFXChain>& a) {
            const std::vector<std::string> cats = a->categories();
            if (a->enabled() && !a->missing() && std::find(cats.begin(), cats.end(), category) != cats.end())
                members.push_back(a);
        });
        addSubmenu(category, members);
    }
    return root;
}
