/*
 * Loads, searches and tears down an ordered list of effects, and connects it to a single inspector
 * shared by the process. The inspector lives in a function-local static guarded by one lock and is
 * made by an installed factory on first demand; the static calls forward to it and do nothing
 * while there is none. The inspected flag decides whether the views of the listed objects, and of
 * those added later, are dragged as copies.
 */
#include "app/effects/core/VidFXChain.h"

#include <mutex>

#include "app/effects/core/VidFXObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "platform/foundation/Dispatch.h"

namespace {
std::mutex& inspectorLock() {
    static std::mutex lock;
    return lock;
}
VidFXChain::InspectorFactory& inspectorFactory() {
    static VidFXChain::InspectorFactory factory;
    return factory;
}
// Lives as long as the process: its views must not be torn down after the window system.
Ref<InspectorObject>& inspector() {
    static auto* made = new Ref<InspectorObject>();
    return *made;
}
}  // namespace

Ref<VidFXChain> VidFXChain::initWithManager(const Ref<ObjectChainManager>& manager) {
    if (!manager) return nullptr;
    return makeObject<VidFXChain>(manager);
}

void VidFXChain::prepareToBeDeleted() {
    if (deleted()) return;
    // Uninspecting comes first, while the objects are still in the chain; the base class is torn
    // down last.
    if (inspected()) uninspectAll();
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
    // The caller returns before this has run, so snap is captured by value. Naming the base method
    // skips the thread check above.
    dispatch::async(dispatch::main(), [weak, snap] {
        if (auto chain = weak.lock(); chain && !chain->deleted()) chain->ObjectChain::loadSnapshot(snap);
    });
}

void VidFXChain::addObject(const Ref<ObjectChainObject>& element) {
    ObjectChain::addObject(element);
    if (!element || !inspected()) return;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(element->objectView()))
        view->setForceCopyOnDrag(true);
}

Ref<VidFXObject> VidFXChain::findEnabledObjectAfterThis(const VidFXObject* effect) const {
    if (deleted() || !effect) return nullptr;
    const auto& items = itemArray()->array();
    if (items.size() < 2) return nullptr;
    bool passed = false;
    for (const auto& item : items) {
        if (!passed) {
            // With items A, B, C and effect A, the turn of A only sets the flag; B is the first
            // candidate, and a bypassed B gives way to C.
            passed = item.get() == effect;
            continue;
        }
        auto candidate = std::dynamic_pointer_cast<VidFXObject>(item);
        if (candidate && !candidate->bypass() && candidate->opacity() != 0.0) return candidate;
    }
    return nullptr;
}

void VidFXChain::setInspected(bool flag) {
    // Stored before the walk, so an object added after the walk finds the new flag in addObject.
    inspected_.store(flag);
    itemArray()->lockForEach([flag](const Ref<ObjectChainObject>& element) {
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(element->objectView()))
            view->setForceCopyOnDrag(flag);
    });
}

void VidFXChain::setLayerFilePath(const std::string& path) {
    // An empty path is ignored, so the effects keep the one they had.
    if (deleted() || path.empty() || count() == 0) return;
    itemArray()->lockForEach([&](const Ref<ObjectChainObject>& element) {
        if (auto effect = std::dynamic_pointer_cast<VidFXObject>(element)) effect->setLayerFilePath(path);
    });
}

void VidFXChain::setInspectorFactory(InspectorFactory factory) {
    std::lock_guard lock(inspectorLock());
    inspectorFactory() = std::move(factory);
}

Ref<InspectorObject> VidFXChain::classInspector() {
    std::lock_guard lock(inspectorLock());
    // The factory runs under the lock, so two threads cannot make two inspectors; it must not call
    // classInspector or setInspectorFactory itself, as this mutex is not recursive. While there is
    // no inspector, the next call tries again.
    if (!inspector() && inspectorFactory()) inspector() = inspectorFactory()();
    return inspector();
}

void VidFXChain::inspectThisObject(const Ref<VidFXChain>& chain) {
    if (Ref<InspectorObject> i = chain ? classInspector() : nullptr) i->inspectThisObject(chain);
}

void VidFXChain::inspectThisObjectToo(const Ref<VidFXChain>& chain) {
    if (Ref<InspectorObject> i = chain ? classInspector() : nullptr) i->inspectThisObjectToo(chain);
}

void VidFXChain::uninspectThisObject(const Ref<VidFXChain>& chain) {
    if (Ref<InspectorObject> i = chain ? classInspector() : nullptr) i->uninspectThisObject(chain);
}

void VidFXChain::uninspectAll() {
    if (Ref<InspectorObject> i = classInspector()) i->uninspectAll();
}

Ref<VidFXChain> VidFXChain::firstInspectedObject() {
    Ref<InspectorObject> i = classInspector();
    return i ? std::dynamic_pointer_cast<VidFXChain>(i->firstInspectedObject()) : nullptr;
}
