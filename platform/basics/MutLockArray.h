#pragma once
// An array of Ref<T> guarded by a read/write lock. Every operation has a lock... form that
// takes the lock itself and a plain form for use between rdlock()/wrlock() and unlock().
// Indexes are longs: a negative or too large index finds nothing (nullptr / false) rather
// than failing. nullptr members are never stored. Identity operations compare pointers.
//
//   arr->rdlock();
//   for (auto& item : arr->array()) item->bang();
//   arr->unlock();

#include <algorithm>

#include "platform/basics/LockedArray.h"

template <class T>
class MutLockArray : public LockedArray<MutLockArray<T>, T, Ref<T>> {
    using Base = LockedArray<MutLockArray<T>, T, Ref<T>>;

public:
    using typename Base::Array;

    static Ref<MutLockArray> make() { return makeObject<MutLockArray>(0); }
    static Ref<MutLockArray> initWithCapacity(size_t capacity) { return makeObject<MutLockArray>(capacity); }
    static Ref<MutLockArray> arrayWithCapacity(size_t capacity) { return initWithCapacity(capacity); }

    // Plain forms.
    // Removes the member at index and hands it over (nullptr when out of range).
    Ref<T> takeObjectAtIndex(long index) { return this->takeEntryAtIndex(index); }
    // Removes every occurrence of the object; answers how many.
    size_t removeObject(const Ref<T>& obj) {
        size_t removed = std::erase_if(this->entries_, [&](const Ref<T>& m) { return m == obj; });
        this->syncCount();
        return removed;
    }
    bool replaceObjectAtIndex(long index, const Ref<T>& obj) {
        if (!obj || !this->inRange(index)) return false;
        this->entries_[static_cast<size_t>(index)] = obj;
        return true;
    }
    void replaceWithObjectsFromArray(const Array& objs) {
        this->entries_.clear();
        this->addObjectsFromArray(objs);
    }
    // Stable sort. cmp(a, b) answers a bool ("a before b") or a three-way result (negative
    // when a orders before b), e.g. [](auto& a, auto& b) { return a->nameCompare(b); }.
    template <class Cmp>
    void sortUsingComparator(Cmp&& cmp) {
        std::stable_sort(this->entries_.begin(), this->entries_.end(),
                         [&](const Ref<T>& a, const Ref<T>& b) { return basics::orderedBefore(cmp(a, b)); });
    }

    // lock... forms.
    Ref<T> lockTakeObjectAtIndex(long index) {
        return this->writeLocked([&] { return takeObjectAtIndex(index); });
    }
    size_t lockRemoveObject(const Ref<T>& obj) {
        return this->writeLocked([&] { return removeObject(obj); });
    }
    bool lockReplaceObjectAtIndex(long index, const Ref<T>& obj) {
        Ref<T> old = obj;  // the replaced member is released after the lock is given up
        return this->writeLocked([&] {
            if (!obj || !this->inRange(index)) return false;
            std::swap(this->entries_[static_cast<size_t>(index)], old);
            return true;
        });
    }
    void lockReplaceWithObjectsFromArray(const Array& objs) {
        Array old;
        this->writeLocked([&] {
            old.swap(this->entries_);
            this->addObjectsFromArray(objs);
        });
    }
    template <class Cmp>
    void lockSortUsingComparator(Cmp&& cmp) {
        this->writeLocked([&] { sortUsingComparator(cmp); });
    }

protected:
    explicit MutLockArray(size_t capacity) : Base(capacity) {}
    friend struct ::ObjectFactory;
    friend Base;

    static Ref<T> makeEntry(const Ref<T>& obj) { return obj; }
    static const Ref<T>& entryObject(const Ref<T>& e) { return e; }
    static bool entryIs(const Ref<T>& e, const T* ptr) { return e.get() == ptr; }
};
