#include "app/assets/AssetMgrVidFX.h"

#include <mutex>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace {
using Main = asset_library_file::MainInstance<AssetMgrVidFX>;
}  // namespace

Ref<AssetMgrVidFX> AssetMgrVidFX::existingInstance() { return Main::existing(); }

void AssetMgrVidFX::tearDownMainInstance() { Main::tearDown(); }

std::optional<std::string> AssetMgrVidFX::relocatedResource(int64_t type, const std::string& missingPath) {
    Ref<AssetMgrVidFX> library = existingInstance();
    const std::string file = strings::lastPathComponent(missingPath);
    if (!library || file.empty()) return std::nullopt;
    Ref<AssetRefVidFXChain> asset =
        type == VidFXAssetRef::kQuartzComposer
            ? library->assetWithType(type, file)
            : library->findAsset([&](const AssetRefVidFXChain& a) {
                  return a.type() == type && strings::lastPathComponent(a.resourceName().value_or("")) == file;
              });
    return asset ? asset->resourceName() : std::nullopt;
}

std::string AssetMgrVidFX::defaultLibraryPath() { return paths::userFolder() + "/SavedVidFXChains"; }

Ref<AssetMgrVidFX> AssetMgrVidFX::initWithLibraryPath(const std::string& path) {
    Ref<AssetMgrVidFX> library = makeObject<AssetMgrVidFX>(path);
    library->loadLib();
    return library;
}

AssetMgrVidFX::AssetMgrVidFX(std::string path) : AssetTypeController(std::move(path), "AssetMgrVidFX") {}

// ---- library file ------------------------------------------------------------------------------

void AssetMgrVidFX::mergeLibrary(const Value& library) {
    if (!library.isDictionary()) return;
    asset_library_file::forEachRecord(
        library,
        [&](int64_t type, const std::string& name, const Value& entry) {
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
        },
        [](int64_t type) { return type == AssetRefVidFXChain::kSavedChainType; });
    mergeFavorites(library, false);
}

// ---- chains ------------------------------------------------------------------------------------

Ref<AssetRefVidFXChain> AssetMgrVidFX::_createNewChain() { return addNewChain(AssetRefVidFXChain::create()); }

void AssetMgrVidFX::createNewChain(Object*) { showNewChain(_createNewChain()); }

// ---- category and asset tables ---------------------------------------------------------------------

bool AssetMgrVidFX::inOwnRow(size_t index, const AssetRefVidFXChain& a) const {
    const std::vector<std::string> categories = this->categories();
    if (index >= categories.size()) return false;
    const std::vector<std::string> cats = a.categories();
    return std::find(cats.begin(), cats.end(), categories[index]) != cats.end();
}

Ref<AssetRefVidFXChain> AssetMgrVidFX::copyOf(const AssetRefVidFXChain& source) {
    return savedCopy(source, AssetRefVidFXChain::create(), AssetRefVidFXChain::kSavedChainType);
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

void AssetMgrVidFX::setEffectsOfListedChainsOn(bool on) {
    // Uninspecting stores the chain the inspector holds into its asset.
    const Ref<AssetRefVidFXChain> shown = AssetRefVidFXChain::firstInspectedObject();
    AssetRefVidFXChain::uninspectAll();
    filteredAssets()->lockForEach([on](const Ref<AssetRefVidFXChain>& asset) {
        Value chain = asset->assetSnapDict();
        if (!chain["itemArray"].isArray()) return;
        Value::Array* items = chain["itemArray"].arrayPtr();
        bool changed = false;
        for (Value& item : *items)
            if (item["enableButton"].isDictionary()) {
                item["enableButton"].set("val", Value(on));
                changed = true;
            }
        if (changed) asset->setAssetSnapDict(chain);
    });
    if (shown) AssetRefVidFXChain::inspectThisObject(shown);
}
