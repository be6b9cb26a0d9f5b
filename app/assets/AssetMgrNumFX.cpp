/*
 * Makes the number-effect list from a fixed table of effect classes, lays the library file over
 * it, and turns the result into the menu and the chain inspector's pop-up. Each scan replaces the
 * whole asset list with the table's effects, so the file has to be merged after it: the merge
 * finds the effects by type and name and adds the saved chains back. Category rows are filled
 * last, from the merged lists. The main library takes the same steps under a lock, and also
 * observes the list-changed notification so that the chain inspector is refilled.
 */
#include "app/assets/AssetMgrNumFX.h"

#include "app/assets/AssetLibraryFile.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/filters/AverageWith.h"
#include "app/control/numfx/filters/Crop.h"
#include "app/control/numfx/filters/DelayNumFX.h"
#include "app/control/numfx/filters/Fall.h"
#include "app/control/numfx/filters/LookupCurve.h"
#include "app/control/numfx/filters/MinMax.h"
#include "app/control/numfx/filters/Modulus.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/filters/Offset.h"
#include "app/control/numfx/filters/OffsetWrap.h"
#include "app/control/numfx/filters/Randomize.h"
#include "app/control/numfx/filters/Smooth.h"
#include "app/control/numfx/filters/SmoothWrap.h"
#include "app/control/numfx/filters/Snap.h"
#include "app/control/numfx/filters/Threshold.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"

namespace {
using Main = asset_library_file::MainInstance<AssetMgrNumFX>;

// One row of the effect table. Name and description are kept as functions, so they are asked for
// again at each scan and not when the table is made.
struct BuiltIn {
    const char* className;
    std::string (*name)();
    std::string (*description)();
};

// T must have static fxName and objectDescription that take nothing and return std::string. The
// class name is passed by hand because it becomes the asset's resource name.
template <class T>
BuiltIn builtIn(const char* className) {
    return {className, &T::fxName, &T::objectDescription};
}

// Made on the first call and kept for the life of the process. The order here has no effect on the
// list, which scanAssets sorts; a new effect needs its include and one entry here.
const std::vector<BuiltIn>& builtIns() {
    static const std::vector<BuiltIn> list{
        builtIn<AverageWith>("AverageWith"), builtIn<Crop>("Crop"),
        builtIn<DelayNumFX>("DelayNumFX"),   builtIn<Fall>("Fall"),
        builtIn<LookupCurve>("LookupCurve"), builtIn<MinMax>("MinMax"),
        builtIn<Modulus>("Modulus"),         builtIn<Multiply>("Multiply"),
        builtIn<Offset>("Offset"),           builtIn<OffsetWrap>("OffsetWrap"),
        builtIn<Randomize>("Randomize"),     builtIn<Smooth>("Smooth"),
        builtIn<SmoothWrap>("SmoothWrap"),   builtIn<Snap>("Snap"),
        builtIn<Threshold>("Threshold"),
    };
    return list;
}
}  // namespace

Ref<AssetMgrNumFX> AssetMgrNumFX::mainInstance() {
    // Only the call that makes the library goes on to post; later calls return from inside the
    // lock with the library already in the slot.
    Ref<AssetMgrNumFX> made;
    {
        std::lock_guard lock(Main::lock());
        if (Main::slot()) return Main::slot();
        made = makeObject<AssetMgrNumFX>(defaultLibraryPath());
        made->scanAssets();
        made->loadLib();
        made->populateAssetsInCat();
        // The library owns the token and the observer holds the library weakly, so the observer
        // does not keep it alive after tearDownMainInstance. Registered before the post below, it
        // hears that first notice too.
        WeakRef<AssetMgrNumFX> weak = made;
        made->listToken_ = NotificationCenter::defaultCenter().addObserver(
            kNumFXListChangedNotification, nullptr, [weak](const Notification&) {
                // The notice may come from any thread, but the inspector is refilled on the main
                // one. The weak reference is tested when the block runs, as the library may have
                // gone by then.
                dispatch::asyncMainOrNow([weak] {
                    if (Ref<AssetMgrNumFX> self = weak.lock()) self->refreshChainInspector();
                });
            });
        Main::slot() = made;
    }
    // Observers may ask for the library again: they hear of it once it is in place.
    NotificationCenter::defaultCenter().post(kNumFXListChangedNotification);
    return made;
}

Ref<AssetMgrNumFX> AssetMgrNumFX::existingInstance() { return Main::existing(); }

void AssetMgrNumFX::tearDownMainInstance() { Main::tearDown(); }

std::string AssetMgrNumFX::defaultLibraryPath() { return paths::userFolder() + "/SavedNumFXChains"; }

Ref<AssetMgrNumFX> AssetMgrNumFX::initWithLibraryPath(const std::string& path) {
    // This library is not put in the shared slot and gets no inspector observer of its own.
    Ref<AssetMgrNumFX> library = makeObject<AssetMgrNumFX>(path);
    library->loadAssets();
    return library;
}

AssetMgrNumFX::AssetMgrNumFX(std::string path) : AssetTypeController(std::move(path), "AssetMgrNumFX") {}

void AssetMgrNumFX::loadAssets() {
    scanAssets();
    loadLib();
    populateAssetsInCat();
    listChanged();
}

void AssetMgrNumFX::scanAssets() {
    std::vector<Ref<AssetRefNumFXChain>> made;
    for (const BuiltIn& b : builtIns()) {
        Ref<AssetRefNumFXChain> asset = AssetRefNumFXChain::createWithType(AssetRefNumFXChain::kSingleEffectType);
        // The resource name holds the class name; the name the effect gives itself is the one
        // shown in menus.
        asset->setResourceName(std::string(b.className));
        asset->setName(b.name());
        asset->setFxDescription(b.description());
        made.push_back(asset);
    }
    // The swap drops the saved chains as well as the old effects. They return only through
    // mergeLibrary, so a chain not yet written to the file is lost here.
    rawAssets_->lockReplaceWithObjectsFromArray(made);
    sortLists();
}

// A library that is not a dictionary changes nothing: the effects stay as scanned.
void AssetMgrNumFX::mergeLibrary(const Value& library) {
    if (!library.isDictionary()) return;
    asset_library_file::forEachRecord(
        library,
        [&](int64_t type, const std::string& name, const Value& entry) {
            // A record for a listed effect only updates that asset. With no match, a type 6 record
            // becomes a new chain, while a type 4 record naming an effect absent from the table
            // becomes a missing placeholder.
            Ref<AssetRefNumFXChain> asset = assetWithType(type, name);
            if (!asset) {
                asset = AssetRefNumFXChain::createWithType(type);
                // A built-in no longer built in (or a record of another kind) stays as a placeholder.
                if (type != AssetRefNumFXChain::kSavedChainType) asset_library_file::markMissing(*asset);
                rawAssets_->lockAddObject(asset);
            }
            asset_library_file::applyRecord(*asset, entry);
        },
        [](int64_t type) { return type == AssetRefNumFXChain::kSavedChainType; });
    // Favourites come after the records because their members are looked up in the asset list,
    // where the saved chains have only just been added. Members are kept by name alone, so the
    // lookup has to try both types.
    asset_library_file::mergeFavorites<AssetRefNumFXChain>(
        library, *favorites_,
        [this](const std::string& name) {
            Ref<AssetRefNumFXChain> asset = assetWithType(AssetRefNumFXChain::kSingleEffectType, name);
            return asset ? asset : assetWithType(AssetRefNumFXChain::kSavedChainType, name);
        },
        false);
}

Ref<AssetRefNumFXChain> AssetMgrNumFX::copyOf(const AssetRefNumFXChain& source) {
    return savedCopy(source, AssetRefNumFXChain::create(), AssetRefNumFXChain::kSavedChainType);
}

void AssetMgrNumFX::inspectAsset(const Ref<AssetRefNumFXChain>& asset) {
    // Null means that no asset is selected: the panel is cleared, but only when something is shown
    // in it.
    if (asset)
        AssetRefNumFXChain::inspectThisObject(asset);
    else if (AssetRefNumFXChain::firstInspectedObject())
        AssetRefNumFXChain::uninspectAll();
}

void AssetMgrNumFX::uninspectAsset(const Ref<AssetRefNumFXChain>& asset) {
    // An asset that is not the one shown leaves the panel as it is.
    if (asset && asset->inspected()) AssetRefNumFXChain::uninspectThisObject(asset);
}

Ref<AssetRefNumFXChain> AssetMgrNumFX::_createNewChain() { return addNewChain(AssetRefNumFXChain::create()); }

void AssetMgrNumFX::createNewChain() { showNewChain(_createNewChain()); }

Ref<KXMenuRep> AssetMgrNumFX::createMenuForAssetsWithTarget(const Ref<Object>& target) {
    Ref<KXMenuRep> root = KXMenuRep::initWithTitle(std::string("ASDF"));
    root->setAutoenablesItems(false);
    auto submenu = [](const std::string& title) {
        Ref<KXMenuRep> sub = KXMenuRep::initWithTitle(title);
        sub->setAutoenablesItems(false);
        return sub;
    };
    // No action is set on the item. Whoever uses the menu finds the chosen asset in the
    // represented object, as refreshChainInspector does.
    auto assetItem = [&](const Ref<AssetRefNumFXChain>& asset) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(asset->name().value_or(""));
        item->setTarget(target);
        item->setRepresentedObject(asset);
        return item;
    };
    auto attach = [&](const std::string& title, const Ref<KXMenuRep>& sub) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(title);
        item->setSubmenu(sub);
        root->addItem(item);
    };
    Ref<KXMenuRep> fx = submenu("FX"), chains = submenu("Chains");
    // Items are added in list order, so the list's sorting is also the menu's.
    rawAssets_->lockForEach([&](const Ref<AssetRefNumFXChain>& asset) {
        if (!asset->enabled()) return;
        if (asset->type() == AssetRefNumFXChain::kSingleEffectType)
            fx->addItem(assetItem(asset));
        else if (asset->type() == AssetRefNumFXChain::kSavedChainType)
            chains->addItem(assetItem(asset));
    });
    attach("FX", fx);
    attach("Chains", chains);
    // A copy is walked, so the list of favourites is not locked while their submenus are built.
    const std::vector<Ref<Favorite>> favorites = favorites_->lockCreateArrayCopy();
    if (!favorites.empty()) root->addSeparatorItem();
    for (const Ref<Favorite>& favorite : favorites) {
        if (favorite->lockCount() == 0) continue;
        const std::string title = favorite->name().value_or("");
        Ref<KXMenuRep> sub = submenu(title);
        favorite->lockForEach([&](const Ref<AssetRefNumFXChain>& asset) { sub->addItem(assetItem(asset)); });
        attach(title, sub);
    }
    return root;
}

// Goes through the menu instead of the lists, so the pop-up follows the menu's order and its
// enabled filter. An effect that is also in one favourite appears twice, once from "FX" and once
// from the favourite.
void AssetMgrNumFX::refreshChainInspector() {
    Ref<NumFXChainInspector> inspector = NumFXChainInspector::install();
    if (!inspector || !inspector->assetFXPopUpButton) return;
    std::vector<std::pair<std::string, std::shared_ptr<NumFXAssetProtocol>>> assets;
    for (const Ref<KXMenuItemRep>& group : createMenuForAssets()->itemArray()->lockCreateArrayCopy()) {
        Ref<KXMenuRep> members = group->submenu();
        // The separator has no submenu and is passed over here.
        if (!members) continue;
        for (const Ref<KXMenuItemRep>& item : members->itemArray()->lockCreateArrayCopy())
            if (auto asset = std::dynamic_pointer_cast<AssetRefNumFXChain>(item->representedObject()))
                assets.emplace_back(item->title().value_or(""), asset);
    }
    inspector->setAssetItems(assets);
}
