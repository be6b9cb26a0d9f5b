#include "app/foundation/containers/MutLockIndexSet.h"

#include <mutex>

Ref<MutLockIndexSet> MutLockIndexSet::make() { return makeObject<MutLockIndexSet>(); }

MutLockIndexSet::~MutLockIndexSet() { lockRemoveAllIndexes(); }

void MutLockIndexSet::removeIndexes(const IndexSet& indexes) {
    for (uint64_t index : indexes) indexSet_.erase(index);
}

MutLockIndexSet::IndexSet MutLockIndexSet::lockCreateIndexSetCopy() const {
    std::shared_lock guard(indexSetLock_);
    return indexSet_;
}

bool MutLockIndexSet::lockContainsIndex(uint64_t index) const {
    std::shared_lock guard(indexSetLock_);
    return containsIndex(index);
}

size_t MutLockIndexSet::lockCount() const {
    std::shared_lock guard(indexSetLock_);
    return count();
}

void MutLockIndexSet::lockAddIndex(uint64_t index) {
    std::unique_lock guard(indexSetLock_);
    addIndex(index);
}

void MutLockIndexSet::lockAddIndexes(const IndexSet& indexes) {
    std::unique_lock guard(indexSetLock_);
    addIndexes(indexes);
}

void MutLockIndexSet::lockRemoveIndex(uint64_t index) {
    std::unique_lock guard(indexSetLock_);
    removeIndex(index);
}

void MutLockIndexSet::lockRemoveIndexes(const IndexSet& indexes) {
    std::unique_lock guard(indexSetLock_);
    removeIndexes(indexes);
}

void MutLockIndexSet::lockRemoveAllIndexes() {
    std::unique_lock guard(indexSetLock_);
    removeAllIndexes();
}
