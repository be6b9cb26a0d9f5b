#pragma once
// An index set guarded by a read/write lock. `lock…` operations take the lock themselves
// (read for queries, write for edits); plain ones expect the caller to hold it between
// rdlock()/wrlock() and unlock(). The lock is not recursive.

#include <cstdint>
#include <set>

#include "platform/basics/RWLock.h"
#include "platform/foundation/Object.h"

class MutLockIndexSet : public Object {
public:
    using IndexSet = std::set<uint64_t>;

    static Ref<MutLockIndexSet> make();
    ~MutLockIndexSet() override;

    // The guarded set itself, for use while holding the lock.
    IndexSet& indexSet() { return indexSet_; }
    IndexSet createIndexSetCopy() const { return indexSet_; }
    IndexSet lockCreateIndexSetCopy() const;

    void rdlock() const { indexSetLock_.rdlock(); }
    void wrlock() const { indexSetLock_.wrlock(); }
    void unlock() const { indexSetLock_.unlock(); }
    bool tryRdLock() const { return indexSetLock_.tryRdLock(); }

    bool containsIndex(uint64_t index) const { return indexSet_.count(index) != 0; }
    size_t count() const { return indexSet_.size(); }
    void addIndex(uint64_t index) { indexSet_.insert(index); }
    void addIndexes(const IndexSet& indexes) { indexSet_.insert(indexes.begin(), indexes.end()); }
    void removeIndex(uint64_t index) { indexSet_.erase(index); }
    void removeIndexes(const IndexSet& indexes);
    void removeAllIndexes() { indexSet_.clear(); }

    bool lockContainsIndex(uint64_t index) const;
    size_t lockCount() const;
    void lockAddIndex(uint64_t index);
    void lockAddIndexes(const IndexSet& indexes);
    void lockRemoveIndex(uint64_t index);
    void lockRemoveIndexes(const IndexSet& indexes);
    void lockRemoveAllIndexes();

protected:
    MutLockIndexSet() = default;
    friend struct ::ObjectFactory;

private:
    mutable RWLock indexSetLock_;
    IndexSet indexSet_;
};
