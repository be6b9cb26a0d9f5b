#include "app/effects/factory/VidFXChainManager.h"

#include <array>

#include "app/effects/builtin/VRAMDelay.h"
#include "app/effects/builtin/VidFXObjectCrop.h"
#include "app/effects/coreimage/CIFXObject.h"
#include "app/effects/ffgl/FFGLFXObject.h"
#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/luts/KXLUT.h"
#include "app/effects/trails/KXRGBTrails.h"
#include "app/effects/vuo/VuoFXObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

namespace {
using Maker = Ref<VidFXObject> (*)(const Ref<gl::Context>&, gfx::Size);

struct BuiltIn {
    const char* className;
    Maker make;
};

// Every effect class a snapshot or a built-in asset may name.
const std::array<BuiltIn, 5> kBuiltIns{{
    {"VidFXObjectCrop",
     [](const Ref<gl::Context>& c, gfx::Size s) -> Ref<VidFXObject> {
         return VidFXObjectCrop::initWithSharedContext(c, s);
     }},
    {"VRAMDelay",
     [](const Ref<gl::Context>& c, gfx::Size s) -> Ref<VidFXObject> { return VRAMDelay::initWithSharedContext(c, s); }},
    {"KXLUT",
     [](const Ref<gl::Context>& c, gfx::Size s) -> Ref<VidFXObject> { return KXLUT::initWithSharedContext(c, s); }},
    {"KXLUTMixer",
     [](const Ref<gl::Context>& c, gfx::Size s) -> Ref<VidFXObject> {
         return KXLUTMixer::initWithSharedContext(c, s);
     }},
    {"KXRGBTrails",
     [](const Ref<gl::Context>& c, gfx::Size s) -> Ref<VidFXObject> {
         return KXRGBTrails::initWithSharedContext(c, s);
     }},
}};

// Effect classes of hosts this build does not have.
constexpr std::array<const char*, 1> kHostedElsewhere{"QCFXObject"};

const BuiltIn* findBuiltIn(const std::string& name) {
    for (const BuiltIn& entry : kBuiltIns)
        if (name == entry.className) return &entry;
    return nullptr;
}

const char* const kFromSnap = "-[VidFXChainManager allocObjectFromSnap:]";
const char* const kFromAsset = "-[VidFXChainManager createObjectArrayFromAssetRef:]";

// An image-filter effect of the filter of that name; nullptr (logged) when there is none.
Ref<VidFXObject> imageFilterEffect(const std::string& filterName, const char* caller) {
    Ref<CIFilter> filter = CIFilter::filterWithName(filterName);
    if (!filter) {
        KXLog("\t\terr: %s - no image filter named \"%s\"", caller, filterName.c_str());
        return nullptr;
    }
    return CIFXObject::initWithCIFilter(filter, VidFXChainManager::effectContext(), VidFXChainManager::kEffectSize);
}
}  // namespace

Value VidFXAssetRef::toValue() const {
    Value v = Value::dictionary({{"type", type}, {"name", name}, {"resourceName", resourceName}});
    if (!assetSnapDict.isNull()) v.set("assetSnapDict", assetSnapDict);
    return v;
}

std::optional<VidFXAssetRef> VidFXAssetRef::fromValue(const Value& value) {
    if (!value.isDictionary() || !value["type"].isInteger()) return std::nullopt;
    VidFXAssetRef asset;
    asset.type = value["type"].toInt();
    if (value["name"].isString()) asset.name = value["name"].asString();
    if (value["resourceName"].isString()) asset.resourceName = value["resourceName"].asString();
    if (value["assetSnapDict"].isDictionary()) asset.assetSnapDict = value["assetSnapDict"];
    return asset;
}

VidFXChainManager::VidFXChainManager() { setChainType(kVidFXDragType); }

Ref<VidFXChainManager> VidFXChainManager::mainManager() {
    static Ref<VidFXChainManager> manager = makeObject<VidFXChainManager>();
    return manager;
}

Ref<ObjectChain> VidFXChainManager::createChain() { return createVidFXChain(); }

Ref<VidFXChain> VidFXChainManager::createVidFXChain() {
    Ref<VidFXChain> chain = VidFXChain::initWithManager(selfRef<ObjectChainManager>());
    if (chain) adoptChain(chain);
    return chain;
}

std::vector<std::string> VidFXChainManager::builtInEffectClassNames() {
    std::vector<std::string> names;
    for (const BuiltIn& entry : kBuiltIns) names.emplace_back(entry.className);
    return names;
}

Ref<gl::Context> VidFXChainManager::effectContext() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    return pool ? pool->context() : nullptr;
}

Ref<ObjectChainObject> VidFXChainManager::allocObjectFromSnap(const Value& snap) { return allocEffectFromSnap(snap); }

Ref<VidFXObject> VidFXChainManager::allocEffectFromSnap(const Value& snap) {
    if (!snap.isDictionary()) return nullptr;
    const Value& classValue = snap["className"];
    if (!classValue.isString()) {
        KXLog("\t\terr: %s - the snapshot names no effect class", kFromSnap);
        return nullptr;
    }
    const std::string className = classValue.asString();
    const Value& path = snap["resourcePath"];
    const std::string resource = path.isString() ? path.asString() : "(null)";
    for (const char* hosted : kHostedElsewhere)
        if (className == hosted) {
            KXLog("\t\terr: %s - %s effects are not available, resourcePath: %s", kFromSnap, hosted, resource.c_str());
            return nullptr;
        }
    if (className == "ISFFXObject") {
        Ref<VidFXObject> effect =
            ISFFXObject::initWithFile(path.isString() ? path.asString() : "", effectContext(), kEffectSize);
        if (effect) effect->loadSnapshot(snap);
        return effect;
    }
    if (className == "FFGLFXObject") {
        Ref<VidFXObject> effect =
            FFGLFXObject::initWithFile(path.isString() ? path.asString() : "", effectContext(), kEffectSize);
        if (effect) effect->loadSnapshot(snap);
        return effect;
    }
    if (className == "VuoFXObject") {
        Ref<VidFXObject> effect = VuoFXObject::initWithFile(path.isString() ? path.asString() : "", kEffectSize);
        if (effect) effect->loadSnapshot(snap);
        return effect;
    }
    if (className == "CIFXObject") {
        Ref<VidFXObject> effect = imageFilterEffect(path.isString() ? path.asString() : "", kFromSnap);
        if (effect) effect->loadSnapshot(snap);
        return effect;
    }
    const BuiltIn* builtIn = findBuiltIn(className);
    if (!builtIn) {
        KXLog("\t\terr: %s - unknown effect class \"%s\"", kFromSnap, className.c_str());
        return nullptr;
    }
    Ref<VidFXObject> effect = builtIn->make(effectContext(), kEffectSize);
    if (effect) effect->loadSnapshot(snap);
    return effect;
}

std::optional<std::vector<Ref<VidFXObject>>> VidFXChainManager::createObjectArrayFromAssetRef(
    const VidFXAssetRef* asset) {
    if (!asset) {
        KXLog("\t\terr, nil asset %s", kFromAsset);
        return std::nullopt;
    }
    std::vector<Ref<VidFXObject>> effects;
    const Value& items = asset->assetSnapDict["itemArray"];
    if (items.isArray() && !items.empty()) {
        for (const Value& entry : items.asArray())
            if (Ref<VidFXObject> effect = allocEffectFromSnap(entry)) effects.push_back(std::move(effect));
        return effects;
    }
    switch (asset->type) {
        case VidFXAssetRef::kCoreImage:
            if (Ref<VidFXObject> effect = imageFilterEffect(asset->resourceName, kFromAsset))
                effects.push_back(std::move(effect));
            break;
        case VidFXAssetRef::kBuiltIn:
            if (const BuiltIn* builtIn = findBuiltIn(asset->resourceName)) {
                if (Ref<VidFXObject> effect = builtIn->make(effectContext(), kEffectSize))
                    effects.push_back(std::move(effect));
            } else {
                KXLog("\t\terr: %s - unknown effect class \"%s\"", kFromAsset, asset->resourceName.c_str());
            }
            break;
        case VidFXAssetRef::kISF:
            if (Ref<VidFXObject> effect = ISFFXObject::initWithFile(asset->resourceName, effectContext(), kEffectSize))
                effects.push_back(std::move(effect));
            break;
        case VidFXAssetRef::kFFGL:
            if (Ref<VidFXObject> effect = FFGLFXObject::initWithFile(asset->resourceName, effectContext(), kEffectSize))
                effects.push_back(std::move(effect));
            break;
        case VidFXAssetRef::kVuo:
            if (Ref<VidFXObject> effect = VuoFXObject::initWithFile(asset->resourceName, kEffectSize))
                effects.push_back(std::move(effect));
            break;
        case VidFXAssetRef::kSavedChain:
            KXLog("\t\terr: VIDFXChain-type asset ref, but its itemArray was empty! %s", kFromAsset);
            break;
        default: KXLog("\t\terr: %s", kFromAsset); break;
    }
    return effects;
}
