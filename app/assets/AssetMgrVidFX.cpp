#include "app/assets/AssetMgrVidFX.h"

#include <mutex>

#include "app/assets/AssetLibraryFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace {
using Main = asset_library_file::MainInstance<AssetMgrVidFX>;
}  // namespace

void AssetMgrVidFX::tearDownMainInstance() { Main::tearDown(); }

std::string AssetMgrVidFX::defaultLibraryPath() { return paths::userFolder() + "/SavedVidFXChains"; }

Ref<AssetMgrVidFX> AssetMgrVidFX::initWithLibraryPath(const std::string& path) {
    Ref<AssetMgrVidFX> library = makeObject<AssetMgrVidFX>(path);
    library->loadLib();
    return library;
}

AssetMgrVidFX::AssetMgrVidFX(std::string path) : AssetTypeController(std::move(path), "AssetMgrVidFX") {}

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

// ---- chains ------------------------------------------------------------------------------------

Ref<AssetRefVidFXChain> AssetMgrVidFX::_createNewChain() {
    if (favorites_->lockCount() == 0) createNewFavorite();
    const int row = selectedCategoryRow();
    const long favoriteIndex = row - firstFavoriteRow();
    Ref<Favorite> target;
    if (favoriteIndex >= 0) target = favorites_->lockObjectAtIndex(favoriteIndex);
    if (!target) {
        target = favorites_->lockFirstObject();
        if (!target) return nullptr;
        selectCategoryRow(firstFavoriteRow());
    }
    Ref<AssetRefVidFXChain> asset = AssetRefVidFXChain::create();
    asset->setName(getUniqueChainName());
    asset->setDeletable(true);
    rawAssets_->lockAddObject(asset);
    target->lockAddObject(asset);
    sortFavorite(*target);
    return asset;
}

void AssetMgrVidFX::createNewChain(Object*) {
    Ref<AssetRefVidFXChain> asset = _createNewChain();
    populateAssetsInCat();
    if (asset) {
        const long row = filteredAssets()->lockIndexOfIdenticalPtr(asset);
        if (row != kNotFound) selectAssetRow(row);
    }
    listChanged();
}

// ---- category and asset tables ---------------------------------------------------------------------

std::vector<std::string> AssetMgrVidFX::fixedRowTitles() const {
    return {"Everything", "All FX", "All Chains", "All Enabled"};
}

bool AssetMgrVidFX::inFixedRow(int row, const AssetRefVidFXChain& a) const {
    switch (row) {
        case 0: return true;
        case 1: return !a.deletable();
        case 2: return a.deletable();
        case 3: return a.enabled();
        default: return false;
    }
}

bool AssetMgrVidFX::inOwnRow(size_t index, const AssetRefVidFXChain& a) const {
    const std::vector<std::string> categories = this->categories();
    if (index >= categories.size()) return false;
    const std::vector<std::string> cats = a.categories();
    return std::find(cats.begin(), cats.end(), categories[index]) != cats.end();
}

Ref<AssetRefVidFXChain> AssetMgrVidFX::copyOf(const AssetRefVidFXChain& source) {
    Ref<AssetRefVidFXChain> copy = AssetRefVidFXChain::create();
    copy->loadSnapshot(source.createSnapshot());
    copy->setType(AssetRefVidFXChain::kSavedChainType);
    copy->setName(source.name().value_or("") + ".copy");
    copy->setDeletable(true);
    copy->setMissing(false);
    return copy;
}

void AssetMgrVidFX::inspectAsset(const Ref<AssetRefVidFXChain>& asset) {
    if (asset)
        AssetRefVidFXChain::inspectThisObject(asset);
    else
        AssetRefVidFXChain::uninspectAll();
}

void AssetMgrVidFX::uninspectAsset(const Ref<AssetRefVidFXChain>& asset) {
    if (asset && asset->inspected()) AssetRefVidFXChain::uninspectThisObject(asset);
}

void AssetMgrVidFX::makeSureAtLeastOneFXIsInspected() {
    if (filteredAssets()->lockCount() > 0 && selectedAssetRow() == kNotFound) selectAssetRow(0);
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
