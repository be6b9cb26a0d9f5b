/*
 * Stores the text-or-image flag with the asset record and routes inspection to the one shared
 * inspector. The static calls hand the asset over, while setInspected joins or leaves the shared
 * preview and then records the new state. Showing an asset may create the inspector, but the
 * static calls that hide or query use only one that already exists.
 */
#include "app/assets/AssetRefTXTIMG.h"

#include "app/assets/AssetLibraryFile.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefTXTIMGInspector.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "platform/ui/Application.h"

Ref<AssetRefTXTIMG> AssetRefTXTIMG::createWithType(int64_t type) { return makeObject<AssetRefTXTIMG>(type); }

Value AssetRefTXTIMG::createSnapshot() const {
    Value snap = AssetRef::createSnapshot();
    snap.set("isTXT", isTXT());
    return snap;
}

void AssetRefTXTIMG::loadSnapshot(const Value& snap) {
    AssetRef::loadSnapshot(snap);
    if (snap.isDictionary())
        if (const Value& v = snap["isTXT"]; v.isNumber()) setIsTXT(v.toBool());
}

Ref<AssetRefTXTIMG> AssetRefTXTIMG::copy() const { return asset_library_file::copyOf(*this); }

std::string AssetRefTXTIMG::description() const { return typedDescription("AssetRefTXTIMG"); }

namespace {
// Without a window system there is no inspector. One not made yet shows nothing, so taking
// assets out of it does not make it (its preview players hold GL contexts of their own).
Ref<AssetRefTXTIMGInspector> inspector() {
    return ui::Application::exists() ? AssetRefTXTIMGInspector::install() : nullptr;
}
Ref<AssetRefTXTIMGInspector> madeInspector() { return AssetRefTXTIMGInspector::existing(); }
}  // namespace

void AssetRefTXTIMG::inspectThisObject(const Ref<AssetRefTXTIMG>& asset) {
    // These calls come before the null check, so a null asset still empties the other kinds'
    // inspectors while this one keeps what it shows.
    AssetRefNumFXChain::uninspectAll();
    AssetRefVidFXChain::uninspectAll();
    AssetRefCompMode::uninspectAll();
    if (Ref<AssetRefTXTIMGInspector> i = inspector(); i && asset) i->inspectThisObject(asset);
}

void AssetRefTXTIMG::uninspectThisObject(const Ref<AssetRefTXTIMG>& asset) {
    if (Ref<AssetRefTXTIMGInspector> i = madeInspector(); i && asset) i->uninspectThisObject(asset);
}

void AssetRefTXTIMG::uninspectAll() {
    if (Ref<AssetRefTXTIMGInspector> i = madeInspector()) i->uninspectAll();
}

Ref<AssetRefTXTIMG> AssetRefTXTIMG::firstInspectedObject() {
    Ref<AssetRefTXTIMGInspector> i = madeInspector();
    return i ? i->firstAsset() : nullptr;
}

void AssetRefTXTIMG::setInspected(bool flag) {
    std::lock_guard lock(inspectLock_);
    // The lock spans the test, the preview call and the store, so two threads cannot both act on
    // the same change. The flag is stored last, so a nested call on this thread still sees the old
    // value.
    if (flag == inspected_.load()) return;
    // The inspector feeds the preview with its holder's frames.
    AssetRefBufferViewInspector::clientInspected(inspector(), flag);
    inspected_.store(flag);
}

void AssetRefTXTIMG::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The asset leaves the inspector before the base class tears it down.
    if (inspected()) uninspectAll();
    AssetRef::prepareToBeDeleted();
}
