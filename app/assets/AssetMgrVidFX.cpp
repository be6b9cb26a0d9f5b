/*
 * Merges the library file's records into the asset list, answers which assets each category row
 * holds, and turns the lists into the effect pop-up menus. A menu is made in two steps: the lists
 * are first copied into a plain value of titles and assets, then a menu is built from that value,
 * which lets the shared menu be compared and reused. Switching the effects of whole chains works
 * on the stored dictionaries and so has to take the inspector off its chain first.
 */
#include "app/assets/AssetMgrVidFX.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace {
using Main = asset_library_file::MainInstance<AssetMgrVidFX>;
}  // namespace

Ref<AssetMgrVidFX> AssetMgrVidFX::existingInstance() { return Main::existing(); }

void AssetMgrVidFX::tearDownMainInstance() { Main::tearDown(); }

// Matches on the last path component only, within the same type. With "/old/ISF/Blur.fs" gone, an
// asset of that type whose resource is "/new/ISF/Blur.fs" matches on "Blur.fs", and its path is
// the answer. An empty path gives none.
std::optional<std::string> AssetMgrVidFX::relocatedResource(int64_t type, const std::string& missingPath) {
    Ref<AssetMgrVidFX> library = existingInstance();
    const std::string file = strings::lastPathComponent(missingPath);
    if (!library || file.empty()) return std::nullopt;
    Ref<AssetRefVidFXChain> asset =
        type == VidFXAssetRef::kQuartzComposer
            ? library->assetWithType(type, file)
            : library->findAsset([&](const AssetRefVidFXChain& a) {
                  // An asset without a resource compares as empty text, which cannot equal the
                  // file name because an empty one was turned away above.
                  return a.type() == type && strings::lastPathComponent(a.resourceName().value_or("")) == file;
              });
    return asset ? asset->resourceName() : std::nullopt;
}

std::string AssetMgrVidFX::defaultLibraryPath() { return paths::userFolder() + "/SavedVidFXChains"; }

// The file is merged before the library is handed out, so a caller never sees it without its saved
// records. No folder scan is started here.
Ref<AssetMgrVidFX> AssetMgrVidFX::initWithLibraryPath(const std::string& path) {
    Ref<AssetMgrVidFX> library = makeObject<AssetMgrVidFX>(path);
    library->loadLib();
    return library;
}

AssetMgrVidFX::AssetMgrVidFX(std::string path) : AssetTypeController(std::move(path), "AssetMgrVidFX") {}

// ---- library file ------------------------------------------------------------------------------

void AssetMgrVidFX::mergeLibrary(const Value& library) {
    // Anything but a dictionary leaves both the assets and the favourites as they are.
    if (!library.isDictionary()) return;
    asset_library_file::forEachRecord(
        library,
        [&](int64_t type, const std::string& name, const Value& entry) {
            Ref<AssetRefVidFXChain> asset = assetWithType(type, name);
            if (!asset) {
                // A saved chain exists only in the library file, so a record without a listed
                // asset is the normal case and makes a usable chain. For any other type it means
                // the effect was not found.
                if (type == AssetRefVidFXChain::kSavedChainType) {
                    asset = AssetRefVidFXChain::create();
                } else {
                    // An effect the scan no longer finds.
                    asset = AssetRefVidFXChain::createWithType(type);
                    asset_library_file::markMissing(*asset);
                }
                rawAssets_->lockAddObject(asset);
            }
            // Runs for listed and newly made assets alike, so a scanned effect gets its saved
            // settings without being added a second time.
            asset_library_file::applyRecord(*asset, entry);
        },
        [](int64_t type) { return type == AssetRefVidFXChain::kSavedChainType; });
    // Comes after the records, when the saved chains and missing effects that favourites may hold
    // are already in the list.
    mergeFavorites(library, false);
}

// ---- chains ------------------------------------------------------------------------------------

Ref<AssetRefVidFXChain> AssetMgrVidFX::_createNewChain() { return addNewChain(AssetRefVidFXChain::create()); }

void AssetMgrVidFX::createNewChain(Object*) { showNewChain(_createNewChain()); }

// ---- category and asset tables ---------------------------------------------------------------------

bool AssetMgrVidFX::inOwnRow(size_t index, const AssetRefVidFXChain& a) const {
    // One copy serves both the range check and the title. A scan may replace the categories in
    // between, and an index past the new end then matches nothing.
    const std::vector<std::string> categories = this->categories();
    if (index >= categories.size()) return false;
    const std::vector<std::string> cats = a.categories();
    return std::find(cats.begin(), cats.end(), categories[index]) != cats.end();
}

// The copy has the saved-chain type whatever the source is, so duplicating a single effect gives a
// chain.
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
    // The check keeps a call for an asset that is not shown from disturbing the one that is.
    if (asset && asset->inspected()) AssetRefVidFXChain::uninspectThisObject(asset);
}

void AssetMgrVidFX::makeSureAtLeastOneFXIsInspected() {
    if (filteredAssets()->lockCount() > 0 && selectedAssetRow() == kNotFound) selectAssetRow(0);
}

// ---- menus -----------------------------------------------------------------------------------------

struct AssetMgrVidFX::MenuContents {
    struct Submenu {
        std::string title;
        std::vector<std::pair<Ref<AssetRefVidFXChain>, std::string>> members;  // with their titles
        bool operator==(const Submenu&) const = default;
    };
    std::vector<Submenu> favorites;  // those with members
    bool separator = false;
    std::vector<Submenu> categories;  // those with members
    // Titles, assets and their order all count, so renaming, disabling or moving a listed asset
    // makes the contents differ.
    bool operator==(const MenuContents&) const = default;
};

AssetMgrVidFX::MenuContents AssetMgrVidFX::menuContents() const {
    MenuContents contents;
    auto member = [](const Ref<AssetRefVidFXChain>& asset) { return std::pair(asset, asset->name().value_or("")); };
    const std::vector<Ref<Favorite>> favorites = favorites_->lockCreateArrayCopy();
    for (const Ref<Favorite>& favorite : favorites) {
        MenuContents::Submenu sub{favorite->name().value_or(""), {}};
        favorite->lockForEach([&](const Ref<AssetRefVidFXChain>& a) {
            if (a->enabled()) sub.members.push_back(member(a));  // missing members included
        });
        if (!sub.members.empty()) contents.favorites.push_back(std::move(sub));
    }
    // Asks for any favourite, not for one with a submenu: with a single favourite whose members
    // are all disabled, the menu starts with the separator.
    contents.separator = !favorites.empty();
    // The assets a category lists: enabled, present, in the category, in list order.
    std::vector<std::pair<Ref<AssetRefVidFXChain>, std::vector<std::string>>> listed;
    // Each asset's categories are read once here, and the loop below then works without the list's
    // lock. An asset with two categories appears in both submenus.
    rawAssets_->lockForEach([&](const Ref<AssetRefVidFXChain>& a) {
        if (a->enabled() && !a->missing()) listed.emplace_back(a, a->categories());
    });
    for (const std::string& category : categories()) {
        MenuContents::Submenu sub{category, {}};
        for (const auto& [asset, cats] : listed)
            if (std::find(cats.begin(), cats.end(), category) != cats.end()) sub.members.push_back(member(asset));
        if (!sub.members.empty()) contents.categories.push_back(std::move(sub));
    }
    return contents;
}

Ref<KXMenuRep> AssetMgrVidFX::menuRepWithContents(const MenuContents& contents, const Ref<Object>& target) {
    Ref<KXMenuRep> root = KXMenuRep::initWithTitle(std::string("ASDF"));
    root->setAutoenablesItems(false);
    auto addSubmenu = [&](const MenuContents::Submenu& submenu) {
        Ref<KXMenuRep> sub = KXMenuRep::initWithTitle(std::string());
        sub->setAutoenablesItems(false);
        for (const auto& [asset, title] : submenu.members) {
            Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(title);
            item->setTarget(target);
            item->setRepresentedObject(asset);
            sub->addItem(item);
        }
        // Only the items inside a submenu carry the target and an asset; this one just opens its
        // submenu.
        Ref<KXMenuItemRep> rootItem = KXMenuItemRep::createWithTitle(submenu.title);
        rootItem->setSubmenu(sub);
        root->addItem(rootItem);
    };
    for (const MenuContents::Submenu& submenu : contents.favorites) addSubmenu(submenu);
    if (contents.separator) root->addSeparatorItem();
    for (const MenuContents::Submenu& submenu : contents.categories) addSubmenu(submenu);
    return root;
}

Ref<KXMenuRep> AssetMgrVidFX::createMenuRepForAssetsWithTarget(const Ref<Object>& target) {
    return menuRepWithContents(menuContents(), target);
}

Ref<KXMenuRep> AssetMgrVidFX::sharedMenuRepForAssets() {
    // Taken before the lock, so the locks of the asset and favourite lists are not acquired while
    // the menu's lock is held.
    auto contents = std::make_shared<const MenuContents>(menuContents());
    std::lock_guard lock(sharedMenuLock_);
    if (!sharedMenu_ || !sharedMenuContents_ || !(*sharedMenuContents_ == *contents)) {
        // A changed list gives a new menu instead of altering the old one, so whoever still holds
        // the earlier menu sees it unchanged.
        sharedMenu_ = menuRepWithContents(*contents, nullptr);
        sharedMenuContents_ = std::move(contents);
    }
    return sharedMenu_;
}

void AssetMgrVidFX::setEffectsOfListedChainsOn(bool on) {
    // Uninspecting stores the chain the inspector holds into its asset.
    const Ref<AssetRefVidFXChain> shown = AssetRefVidFXChain::firstInspectedObject();
    // The shown chain has to be noted before this call, since nothing is inspected afterwards.
    AssetRefVidFXChain::uninspectAll();
    filteredAssets()->lockForEach([on](const Ref<AssetRefVidFXChain>& asset) {
        Value chain = asset->assetSnapDict();
        // Leaves only this asset out; the loop goes on with the next.
        if (!chain["itemArray"].isArray()) return;
        Value::Array* items = chain["itemArray"].arrayPtr();
        bool changed = false;
        for (Value& item : *items)
            if (item["enableButton"].isDictionary()) {
                item["enableButton"].set("val", Value(on));
                changed = true;
            }
        // The dictionary is written back only when at least one item had an "enableButton"
        // dictionary; other chains are left untouched.
        if (changed) asset->setAssetSnapDict(chain);
    });
    // Shown again only after the loop. Were it inspected during the loop, a later uninspect would
    // store the inspector's old chain over the switched one.
    if (shown) AssetRefVidFXChain::inspectThisObject(shown);
}
