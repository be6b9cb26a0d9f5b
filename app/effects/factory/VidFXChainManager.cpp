/*
 * Turns class names, snapshots and library assets into effects through the class registry. Both
 * routes find a kind with effectKind, check that it has a make function and call it through
 * makeEffect; an effect from a snapshot then loads that snapshot. An asset with stored items sends
 * each through allocEffectFromSnap, so a broken entry drops out without losing the rest. Chains
 * made here are adopted by the manager.
 */
#include "app/effects/factory/VidFXChainManager.h"

#include <filesystem>

#include "app/effects/core/VidFXKind.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

Hook<std::optional<std::string>(int64_t, const std::string&)> VidFXChainManager::resourceLocator(
    "VidFXChainManager::resourceLocator", std::nullopt);

namespace {
const char* const kFromSnap = "-[VidFXChainManager allocObjectFromSnap:]";
const char* const kFromAsset = "-[VidFXChainManager createObjectArrayFromAssetRef:]";

// The description of an effect kind of that name; nullptr for a name that is none.
std::shared_ptr<const VidFXKind> effectKind(const std::string& className) {
    // The subclass test comes first, so a name from a snapshot that belongs to some other
    // registered class is treated like an unknown one.
    auto& registry = ClassRegistry::shared();
    return registry.isSubclassOf(className, "VidFXObject") ? registry.detailOf<VidFXKind>(className) : nullptr;
}

// The context is passed on even when there is no buffer pool and it is null; an FFGL effect, for
// one, is then refused by its initWithFile.
Ref<VidFXObject> makeEffect(const VidFXKind& kind, const std::string& resource, const char* caller) {
    return kind.make({resource, VidFXChainManager::effectContext(), VidFXChainManager::kEffectSize, caller});
}
}  // namespace

VidFXChainManager::VidFXChainManager() { setChainType(kVidFXDragType); }

Ref<VidFXChainManager> VidFXChainManager::mainManager() {
    // A function-local static is built once, on first use, even when several threads ask together.
    static Ref<VidFXChainManager> manager = makeObject<VidFXChainManager>();
    return manager;
}

Ref<ObjectChain> VidFXChainManager::createChain() { return createVidFXChain(); }

Ref<VidFXChain> VidFXChainManager::createVidFXChain() {
    Ref<VidFXChain> chain = VidFXChain::initWithManager(selfRef<ObjectChainManager>());
    // Only a chain that was really made is adopted; otherwise the caller gets the null.
    if (chain) adoptChain(chain);
    return chain;
}

std::vector<std::string> VidFXChainManager::builtInEffectClassNames() {
    std::vector<std::string> names;
    for (const std::string& name : ClassRegistry::shared().kindsOf("VidFXObject"))
        if (auto kind = effectKind(name); kind && kind->origin == VidFXKind::kBuiltIn && kind->make)
            names.push_back(name);
    return names;
}

Ref<gl::Context> VidFXChainManager::effectContext() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    return pool ? pool->context() : nullptr;
}

Ref<ObjectChainObject> VidFXChainManager::allocObjectFromSnap(const Value& snap) { return allocEffectFromSnap(snap); }

// Checks the class name, finds the effect's file, makes the effect and only then loads the saved
// settings into it.
Ref<VidFXObject> VidFXChainManager::allocEffectFromSnap(const Value& snap) {
    if (!snap.isDictionary()) return nullptr;
    const Value& classValue = snap["className"];
    if (!classValue.isString()) {
        KXLog("\t\terr: %s - the snapshot names no effect class", kFromSnap);
        return nullptr;
    }
    const std::string className = classValue.asString();
    const Value& path = snap["resourcePath"];
    std::shared_ptr<const VidFXKind> kind = effectKind(className);
    if (!kind) {
        KXLog("\t\terr: %s - unknown effect class \"%s\"", kFromSnap, className.c_str());
        return nullptr;
    }
    // A kind can be registered without a make function. It is logged apart from an unknown class,
    // with the path, so the log shows which effect was lost.
    if (!kind->make) {
        const std::string resource = path.isString() ? path.asString() : "(null)";
        KXLog("\t\terr: %s - %s effects are not available, resourcePath: %s", kFromSnap, className.c_str(),
              resource.c_str());
        return nullptr;
    }
    std::string resource = path.isString() ? path.asString() : "";
    // A file moved since the save (another machine, another user folder) is found again by its
    // file name among the library's effects of its kind.
    std::error_code ec;
    // With an error code exists() does not throw; a path that cannot be examined counts as
    // missing. Core Image kinds are not searched for, and if the locator finds nothing the saved
    // path is used as it stands.
    if (kind->origin == VidFXKind::kHosted && !resource.empty() && !std::filesystem::exists(resource, ec))
        if (std::optional<int64_t> type = ClassRegistry::shared().storedNumberOf(className);
            type && *type != VidFXAssetRef::kCoreImage)
            if (std::optional<std::string> moved = resourceLocator(*type, resource)) resource = *moved;
    Ref<VidFXObject> effect = makeEffect(*kind, resource, kFromSnap);
    if (effect) effect->loadSnapshot(snap);
    return effect;
}

// nullopt is for a null asset alone; every other failure gives an empty list.
std::optional<std::vector<Ref<VidFXObject>>> VidFXChainManager::createObjectArrayFromAssetRef(
    const VidFXAssetRef* asset) {
    if (!asset) {
        KXLog("\t\terr, nil asset %s", kFromAsset);
        return std::nullopt;
    }
    std::vector<Ref<VidFXObject>> effects;
    const Value& items = asset->assetSnapDict["itemArray"];
    // Stored items take precedence over the asset's type, so the branches below see only assets
    // without any.
    if (items.isArray() && !items.empty()) {
        for (const Value& entry : items.asArray())
            if (Ref<VidFXObject> effect = allocEffectFromSnap(entry)) effects.push_back(std::move(effect));
        return effects;
    }
    // A saved chain consists of its items, so without them there is nothing to make.
    if (asset->type == VidFXAssetRef::kSavedChain) {
        KXLog("\t\terr: VIDFXChain-type asset ref, but its itemArray was empty! %s", kFromAsset);
        return effects;
    }
    if (asset->type == VidFXAssetRef::kBuiltIn) {
        // For a built-in asset the resource name is the effect's class name. A hosted class named
        // here is refused, because it would take that name for a file path.
        std::shared_ptr<const VidFXKind> kind = effectKind(asset->resourceName);
        if (!kind || kind->origin != VidFXKind::kBuiltIn || !kind->make) {
            KXLog("\t\terr: %s - unknown effect class \"%s\"", kFromAsset, asset->resourceName.c_str());
            return effects;
        }
        if (Ref<VidFXObject> effect = makeEffect(*kind, asset->resourceName, kFromAsset))
            effects.push_back(std::move(effect));
        return effects;
    }
    // A hosted kind registers the asset type as its stored number.
    std::shared_ptr<const VidFXKind> kind =
        effectKind(ClassRegistry::shared().classForStoredNumber("VidFXObject", asset->type));
    // For hosted kinds the resource name goes to the maker as the effect's resource, so built-in
    // kinds are refused here.
    if (!kind || kind->origin != VidFXKind::kHosted || !kind->make) {
        KXLog("\t\terr: %s", kFromAsset);
        return effects;
    }
    if (Ref<VidFXObject> effect = makeEffect(*kind, asset->resourceName, kFromAsset))
        effects.push_back(std::move(effect));
    return effects;
}
