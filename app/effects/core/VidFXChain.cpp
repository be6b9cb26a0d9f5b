#include "app/effects/core/VidFXChain.h"

#include <mutex>

#include "app/effects/core/VidFXObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "platform/foundation/Dispatch.h"

namespace {
std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}
VidFXChain::InspectorHandler& handler() {
    static VidFXChain::InspectorHandler h;
    return h;
}
VidFXChain::InspectorHandler currentHandler() {
    std::lock_guard lock(handlerLock());
    return handler();
}
}  // namespace

Ref<VidFXChain> VidFXChain::initWithManager(const Ref<ObjectChainManager>& manager) {
    if (!manager) return nullptr;
    return makeObject<VidFXChain>(manager);
}

void VidFXChain::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) uninspectThisObject(selfRef<VidFXChain>());
    prepAndRemoveAllObjects();
    ObjectChain::prepareToBeDeleted();
}

void VidFXChain::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    if (dispatch::isMainThread()) {
        ObjectChain::loadSnapshot(snap);
        return;
    }
    // Queued requests hold the chain weakly: one torn down meanwhile is skipped.
    WeakRef<VidFXChain> weak = selfRef<VidFXChain>();
    dispatch::async(dispatch::main(), [weak, snap] {
        if (auto chain = weak.lock(); chain && !chain->deleted()) chain->ObjectChain::loadSnapshot(snap);
    });
}

Ref<VidFXObject> VidFXChain::findEnabledObjectAfterThis(const VidFXObject* effect) const {
    if (deleted() || !effect) return nullptr;
    const auto& items = itemArray()->array();
    if (items.size() < 2) return nullptr;
    bool passed = false;
    for (const auto& item : items) {
        if (!passed) {
            passed = item.get() == effect;
            continue;
        }
        auto candidate = std::dynamic_pointer_cast<VidFXObject>(item);
        if (candidate && !candidate->bypass() && candidate->opacity() != 0.0) return candidate;
    }
    return nullptr;
}

void VidFXChain::setInspected(bool flag) {
    inspected_.store(flag);
    itemArray()->lockForEach([flag](const Ref<ObjectChainObject>& element) {
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(element->objectView()))
            view->setForceCopyOnDrag(flag);
    });
}

void VidFXChain::setLayerFilePath(const std::string& path) {
    if (deleted() || path.empty() || count() == 0) return;
    itemArray()->lockForEach([&](const Ref<ObjectChainObject>& element) {
        if (auto effect = std::dynamic_pointer_cast<VidFXObject>(element)) effect->setLayerFilePath(path);
    });
}

void VidFXChain::setInspectorHandler(InspectorHandler h) {
    std::lock_guard lock(handlerLock());
    handler() = std::move(h);
}

void VidFXChain::inspectThisObject(const Ref<VidFXChain>& chain) {
    if (!chain) return;
    if (auto h = currentHandler()) h(chain, true);
}

void VidFXChain::uninspectThisObject(const Ref<VidFXChain>& chain) {
    if (!chain) return;
    if (auto h = currentHandler()) h(chain, false);
}
