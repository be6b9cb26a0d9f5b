/*
 * Passes composition-mode assets to one shared inspector and ties their inspected state to the
 * shared preview. Showing an asset may create the inspector, while removing or querying goes
 * through madeInspector(), which yields nullptr until one has been obtained. setInspected() then
 * adds the inspector to the preview's clients or takes it out.
 */
#include "app/assets/AssetRefCompMode.h"

#include <atomic>

#include "app/assets/AssetLibraryFile.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/AssetRefVidFXChain.h"

Hook<Ref<InspectorObject>()> AssetRefCompMode::inspectorMaker("AssetRefCompMode::inspectorMaker");

namespace {
// Whether the inspector was asked for: until then it has shown nothing, and taking assets out
// of it does not make it (its preview players hold GL contexts of their own).
std::atomic<bool> inspectorAsked{false};

Ref<InspectorObject> madeInspector() { return inspectorAsked.load() ? AssetRefCompMode::inspectorInstance() : nullptr; }
}  // namespace

Ref<InspectorObject> AssetRefCompMode::inspectorInstance() {
    Ref<InspectorObject> inspector = inspectorMaker();
    // Set only when the maker delivered an inspector; after a nullptr, a later call simply tries
    // again.
    if (inspector) inspectorAsked.store(true);
    return inspector;
}

Ref<AssetRefCompMode> AssetRefCompMode::createWithType(int64_t type) { return makeObject<AssetRefCompMode>(type); }

Ref<AssetRefCompMode> AssetRefCompMode::copy() const { return asset_library_file::copyOf(*this); }

std::string AssetRefCompMode::description() const { return typedDescription("AssetRefCompMode"); }

void AssetRefCompMode::inspectThisObject(const Ref<AssetRefCompMode>& asset) {
    // The other kinds are emptied even when asset is null or no inspector can be made.
    AssetRefNumFXChain::uninspectAll();
    AssetRefVidFXChain::uninspectAll();
    AssetRefTXTIMG::uninspectAll();
    if (Ref<InspectorObject> i = inspectorInstance(); i && asset) i->inspectThisObject(asset);
}

void AssetRefCompMode::uninspectThisObject(const Ref<AssetRefCompMode>& asset) {
    if (Ref<InspectorObject> i = madeInspector(); i && asset) i->uninspectThisObject(asset);
}

void AssetRefCompMode::uninspectAll() {
    if (Ref<InspectorObject> i = madeInspector()) i->uninspectAll();
}

Ref<AssetRefCompMode> AssetRefCompMode::firstInspectedObject() {
    Ref<InspectorObject> i = madeInspector();
    return i ? std::dynamic_pointer_cast<AssetRefCompMode>(i->firstInspectedObject()) : nullptr;
}

void AssetRefCompMode::setInspected(bool flag) {
    std::lock_guard lock(inspectLock_);
    // A repeated value stops here, so an asset that leaves takes one from the preview's count, not
    // two.
    if (flag == inspected_.load()) return;
    // The inspector feeds the preview with its composited frames.
    AssetRefBufferViewInspector::clientInspected(inspectorInstance(), flag);
    inspected_.store(flag);
}

void AssetRefCompMode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Must come before the base class marks the asset deleted, while it can still leave the
    // inspector normally.
    if (inspected()) uninspectAll();
    AssetRef::prepareToBeDeleted();
}
