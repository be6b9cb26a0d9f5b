#pragma once
// Makes the chains of one chain family, lists them through zeroing weak references (each
// chain keeps its manager alive), creates elements from snapshots by class name and hears
// when a chain has laid itself out. The chain type is also the drag type of the family's
// element views, so elements move only between chains of one family.

#include <mutex>
#include <string>

#include "app/foundation/chains/ObjectChainDelegateProtocol.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/Object.h"

class ObjectChainObject;

class ObjectChainManager : public Object, public KXSnapshotProtocol, public ObjectChainDelegateProtocol {
public:
    static Ref<ObjectChainManager> make();

    virtual void awakeFromNib() {}
    Value createSnapshot() override { return Value::dictionary(); }
    void loadSnapshot(const Value& snap) override {}

    // A new chain with this manager as its delegate, recorded in chainArray.
    virtual Ref<ObjectChain> createChain();
    // A new element of the class named by the snapshot's "className", loaded from the
    // snapshot; nullptr for a null snapshot, a missing name, or a class that is not a
    // registered element class of this family (elementClassName or a subclass of it).
    virtual Ref<ObjectChainObject> allocObjectFromSnap(const Value& snap);
    // The registered class every element of this family descends from.
    virtual std::string elementClassName() const { return "ObjectChainObject"; }

    std::string chainType() const;
    void setChainType(const std::string& type);
    const Ref<MutNRLockArray<ObjectChain>>& chainArray() const { return chainArray_; }

    void chainSizeChanged(const Ref<ObjectChain>& chain) override {}

protected:
    ObjectChainManager();
    friend struct ::ObjectFactory;

    // The steps a createChain override takes with its own chain: delegate, record.
    void adoptChain(const Ref<ObjectChain>& chain);

private:
    mutable std::mutex chainTypeLock_;
    std::string chainType_ = "defaultChainType";
    Ref<MutNRLockArray<ObjectChain>> chainArray_;
};
