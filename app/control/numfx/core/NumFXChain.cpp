/*
 * Runs a list of filters over one value and keeps the two flags that tell whether it should run
 * again. The overrides that edit the list let ObjectChain do the edit first and then call
 * elementsChanged(), so evalConsistently_ is worked out from the new list before needsEval_ is
 * set. A pass holds passLock_ from clearing needsEval_ until the last element is done.
 */
#include "app/control/numfx/core/NumFXChain.h"

#include "app/control/ground/ControlClock.h"
#include "app/control/numfx/core/NumFXObject.h"

NumFXChain::NumFXChain(const Ref<ObjectChainManager>& manager) : ObjectChain(manager) {}

Ref<NumFXChain> NumFXChain::initWithManager(const Ref<ObjectChainManager>& manager) {
    if (!manager) return nullptr;
    return makeObject<NumFXChain>(manager);
}

ReceiverInspectorSlot& NumFXChain::inspectorInstance() {
    // One slot serves all chains. It is allocated on first use and never deleted, so it stays
    // valid while other statics are destroyed at exit.
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void NumFXChain::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The slot is shared, so it is cleared just when this chain is the inspected one; otherwise
    // deleting it would end the inspection of another.
    if (inspected()) uninspectAll();
    ObjectChain::prepareToBeDeleted();
}

void NumFXChain::elementsChanged() {
    updateEvalConsistently();
    setNeedsEval(true);
}

void NumFXChain::loadSnapshot(const Value& snap) {
    ObjectChain::loadSnapshot(snap);
    elementsChanged();
}

void NumFXChain::addObject(const Ref<ObjectChainObject>& element) {
    ObjectChain::addObject(element);
    elementsChanged();
}

void NumFXChain::insertObject(const Ref<ObjectChainObject>& element, uint32_t index) {
    ObjectChain::insertObject(element, index);
    elementsChanged();
}

void NumFXChain::removeObject(const Ref<ObjectChainObject>& element) {
    ObjectChain::removeObject(element);
    elementsChanged();
}

void NumFXChain::removeObjectAtIndex(uint32_t index) {
    ObjectChain::removeObjectAtIndex(index);
    elementsChanged();
}

void NumFXChain::removeAllObjects() {
    ObjectChain::removeAllObjects();
    elementsChanged();
}

void NumFXChain::prepAndRemoveAllObjects() {
    ObjectChain::prepAndRemoveAllObjects();
    elementsChanged();
}

void NumFXChain::updateEvalConsistently() {
    bool consistently = false;
    itemArray()->lockForEach([&](const Ref<ObjectChainObject>& element) {
        auto fx = std::dynamic_pointer_cast<NumFXObject>(element);
        // Overwritten for each element, so the walk has to stop at the first match: with a running
        // Delay followed by a Crop, going on would reset it to false.
        consistently = fx && fx->evalConsistently() && fx->enabled();
        return !consistently;
    });
    evalConsistently_ = consistently;
}

double NumFXChain::timeSinceLastEval() const { return controlclock::now() - lastEvalTime_.load(); }

void NumFXChain::passPtrThruChain(void* ptr) {
    if (deleted() || objectDeleted() || !ptr) return;
    std::lock_guard lk(passLock_);
    // Release stores: a sequentially consistent one is a locked exchange on every pass.
    needsEval_.store(false, std::memory_order_release);
    lastEvalTime_.store(controlclock::now(), std::memory_order_release);
    ObjectChain::passPtrThruChain(ptr);
}
