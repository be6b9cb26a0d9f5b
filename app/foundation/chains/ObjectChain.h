#pragma once
// An ordered, lock-guarded list of chain elements. Elements are compared by identity; each
// belongs to at most one chain. The chain hands one value down through its elements in order
// (passPtrThruChain) under the array's read lock, so a render or control thread may run a pass
// while the main thread edits the chain. Operations that touch views (add, insert, remove,
// move, loadSnapshot, setChainView, layout) run on the main thread; prepareToBeDeleted may run
// on any thread and hands the view work to the main queue.
//
// "quietly" forms change order or membership without resizing the chain view; the caller lays
// the chain out once after a batch (updateChainViewSize, recalculateObjectLocations).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/foundation/chains/ObjectChainDelegateProtocol.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Object.h"

namespace ui {
class View;
}
class ObjectChainManager;
class ObjectChainObject;

class ObjectChain : public Object, public KXSnapshotProtocol, public UIItemDescriptionProtocol {
public:
    // nullptr for no manager.
    static Ref<ObjectChain> initWithManager(const Ref<ObjectChainManager>& manager);
    ~ObjectChain() override;

    // Idempotent; also run by the deleter before ~ObjectChain.
    void prepareToBeDeleted() override;
    // {"chainName", "itemArray"}, each key only when it carries information.
    Value createSnapshot() override;
    // Rebuilds the chain from "itemArray": reuses matching elements by identity, creates the
    // rest by class name through the manager and tears down the leftovers.
    void loadSnapshot(const Value& snap) override;

    Ref<ObjectChainManager> chainManager() const { return chainManager_; }
    std::string chainName() const;
    void setChainName(const std::string& name);
    // The document view in which the element views are stacked.
    Ref<ui::View> chainView() const;
    void setChainView(const Ref<ui::View>& view);
    bool autoCollapse() const { return autoCollapse_.load(); }
    void setAutoCollapse(bool flag) { autoCollapse_.store(flag); }
    Ref<ObjectChainDelegateProtocol> delegate() const;
    void setDelegate(const Ref<ObjectChainDelegateProtocol>& delegate);
    const Ref<MutLockArray<ObjectChainObject>>& itemArray() const { return itemArray_; }
    int32_t count() const;
    bool deleted() const { return deleted_.load(std::memory_order_acquire); }

    virtual void addObject(const Ref<ObjectChainObject>& element);
    bool quietlyAddObject(const Ref<ObjectChainObject>& element);
    // index == count appends; a larger index is ignored.
    virtual void insertObject(const Ref<ObjectChainObject>& element, uint32_t index);
    virtual void removeObject(const Ref<ObjectChainObject>& element);
    bool quietlyRemoveObject(const Ref<ObjectChainObject>& element);
    virtual void removeObjectAtIndex(uint32_t index);
    virtual void removeAllObjects();
    // As removeAllObjects, and each former element is prepared for deletion.
    virtual void prepAndRemoveAllObjects();

    // Moves within a chain or across chains: the source is the moved element's chain, the
    // destination the target's chain (neither need be the receiver).
    void moveObjectToBeforeObject(const Ref<ObjectChainObject>& moved, const Ref<ObjectChainObject>& target);
    void moveObjectToAfterObject(const Ref<ObjectChainObject>& moved, const Ref<ObjectChainObject>& target);

    Ref<ObjectChainObject> findObjectNamed(const std::string& name) const;
    Ref<ObjectChainObject> fromEndFindObjectNamed(const std::string& name) const;
    Ref<ObjectChainObject> firstObjectInChain() const;
    Ref<ObjectChainObject> lastObjectInChain() const;
    Ref<ObjectChainObject> findObjectAfterThis(const Ref<ObjectChainObject>& element) const;
    bool hasAtLeastOneEnabledObject() const;
    // Sends every element processPassedPtr(ptr) in chain order, holding the array's read lock
    // for the whole pass (bypassed elements too). Elements must not edit this chain from it.
    virtual void passPtrThruChain(void* ptr);

    std::string uiItemDescription() const override;
    void setUIItemDescription(const std::string& description) override;

    // Layout: the elements' view heights plus one point each (0 without a chain view).
    int32_t calculateChainHeight() const;
    // Stacks the element views top to bottom across the chain view's width, one point apart,
    // then tells the delegate.
    void recalculateObjectLocations();
    // Resizes the chain view to calculateChainHeight when its height differs.
    void updateChainViewSize();

protected:
    explicit ObjectChain(const Ref<ObjectChainManager>& manager);
    friend struct ::ObjectFactory;

    void _pushUIItemDescriptionToChainObjects(const std::string& description);

private:
    enum class Placement { Before, After };
    bool addElement(const Ref<ObjectChainObject>& element, long index);
    bool detachElement(const Ref<ObjectChainObject>& element);
    void removeElements(bool prepare);
    void moveObject(const Ref<ObjectChainObject>& moved, const Ref<ObjectChainObject>& target, Placement placement);
    Ref<ObjectChainObject> findNamed(const std::string& name, bool fromEnd) const;
    // Same width, calculateChainHeight (main thread).
    void resizeChainView();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> autoCollapse_{true};
    mutable std::mutex fieldLock_;  // guards delegate_, chainName_ and chainView_
    WeakRef<ObjectChainDelegateProtocol> delegate_;
    Ref<MutLockArray<ObjectChainObject>> itemArray_;
    Ref<ObjectChainManager> chainManager_;  // the chain keeps its manager alive; the manager holds chains weakly
    std::string chainName_;
    Ref<ui::View> chainView_;
    mutable std::mutex uiItemDescriptionLock_;  // an unfair lock in the original
    std::string uiItemDescription_;
};
