#pragma once
// An ordered chain of numeric filters that rewrites one decimal value held by a
// NumFXPassedPtrProtocol (a decimal receiver, or the preview of a saved chain). It runs when
// its holder receives a value and on the control tick when it asks to: needsEval (set by
// every change of the element list and of an element's controls) or, while an enabled
// element runs on every tick, more than 0.015 s after its previous pass.
//
// Passes are serialised per chain: a pass from a receive thread and one from the "NumFX"
// queue never interleave inside an element.

#include <atomic>
#include <mutex>

#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/foundation/chains/ObjectChain.h"

class NumFXPassedPtrProtocol;

class NumFXChain : public ObjectChain {
    friend struct ::ObjectFactory;

public:
    // manager is the NumFXChainManager that adopts the chain.
    static Ref<NumFXChain> initWithManager(const Ref<ObjectChainManager>& manager);

    void prepareToBeDeleted() override;
    void loadSnapshot(const Value& snap) override;

    void addObject(const Ref<ObjectChainObject>& element) override;
    void insertObject(const Ref<ObjectChainObject>& element, uint32_t index) override;
    void removeObject(const Ref<ObjectChainObject>& element) override;
    void removeObjectAtIndex(uint32_t index) override;
    void removeAllObjects() override;
    void prepAndRemoveAllObjects() override;

    // YES when some element is enabled and asks to run on every tick.
    void updateEvalConsistently();
    bool evalConsistently() const { return evalConsistently_.load(std::memory_order_acquire); }
    bool needsEval() const { return needsEval_.load(std::memory_order_acquire); }
    void setNeedsEval(bool flag) { needsEval_.store(flag, std::memory_order_release); }
    // Seconds since the last pass started (a large number before the first).
    double timeSinceLastEval() const;

    // One pass; ptr is the NumFXPassedPtrProtocol* holder. needsEval is cleared as the pass
    // starts, so a change made during the pass asks for the next one.
    void passPtrThruChain(void* ptr) override;
    void passHolderThruChain(NumFXPassedPtrProtocol* holder) { passPtrThruChain(holder); }

    bool inspected() const { return inspected_.load(std::memory_order_acquire); }
    void setInspected(bool flag) { inspected_.store(flag, std::memory_order_release); }
    static ReceiverInspectorSlot& inspectorInstance();
    static void uninspectAll() { inspectorInstance().uninspectAll(); }

protected:
    explicit NumFXChain(const Ref<ObjectChainManager>& manager);

private:
    void elementsChanged();

    std::mutex passLock_;
    std::atomic<bool> inspected_{false};
    std::atomic<bool> evalConsistently_{false};
    std::atomic<bool> needsEval_{false};
    std::atomic<double> lastEvalTime_{-1e9};
};
