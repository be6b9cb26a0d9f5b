/*
 * Makes chains for one family and rebuilds their elements from snapshots. A new chain gets this
 * manager as its delegate and is then recorded in chainArray_; adoptChain holds both steps so that
 * a createChain override can run them on its own chain. Elements are created by class name through
 * the registry, and the name is checked against the family's base class before anything is
 * constructed.
 */
#include "app/foundation/chains/ObjectChainManager.h"

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(ObjectChainManager, "Object", [] { return ObjectChainManager::make(); })

ObjectChainManager::ObjectChainManager() : chainArray_(MutNRLockArray<ObjectChain>::initWithCapacity(0)) {
    chainArray_->setHoldrFlag(true);
}

Ref<ObjectChainManager> ObjectChainManager::make() { return makeObject<ObjectChainManager>(); }

Ref<ObjectChain> ObjectChainManager::createChain() {
    auto chain = ObjectChain::initWithManager(selfRef<ObjectChainManager>());
    adoptChain(chain);
    // The list refers to chains weakly, so the caller must keep this reference or the chain is
    // destroyed.
    return chain;
}

void ObjectChainManager::adoptChain(const Ref<ObjectChain>& chain) {
    if (!chain) return;
    chain->setDelegate(selfRef<ObjectChainManager>());
    chainArray_->lockAddObject(chain);
}

Ref<ObjectChainObject> ObjectChainManager::allocObjectFromSnap(const Value& snap) {
    const Value& name = snap["className"];
    if (!name.isString() || name.asString().empty()) return nullptr;
    // Only element classes of this family: a file cannot make the chain build anything else.
    const auto& registry = ClassRegistry::shared();
    if (!registry.isSubclassOf(name.asString(), elementClassName())) return nullptr;
    auto element = registry.createAs<ObjectChainObject>(name.asString());
    if (element) element->loadSnapshot(snap);
    return element;
}

std::string ObjectChainManager::chainType() const {
    std::lock_guard guard(chainTypeLock_);
    return chainType_;
}

void ObjectChainManager::setChainType(const std::string& type) {
    std::lock_guard guard(chainTypeLock_);
    chainType_ = type;
}
