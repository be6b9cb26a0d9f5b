#pragma once
// The part MutLockArray and MutNRLockArray share: an ordered list of entries (the members
// themselves, or holders of them) with index, identity, walking and lock... operations.
// Derived supplies three static hooks:
//   Entry makeEntry(const Ref<T>&)          a new entry for a member (nullptr for none)
//   Ref<T> entryObject(const Entry&)        the member of an entry (nullptr when gone)
//   bool entryIs(const Entry&, const T*)    whether the entry is that very member
// Members an edit drops are released after the lock is given up by every lock... form, so
// a member's teardown may use the same array. So are the members a walk over weakly held
// entries takes: a walk under the caller's own lock passes a ReleaseAfterUnlock declared
// before that lock.

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/basics/LockedCollection.h"
#include "platform/basics/ReleaseAfterUnlock.h"

template <class Derived, class T, class Entry>
class LockedArray : public LockedCollection {
public:
    using Entries = std::vector<Entry>;
    using Array = std::vector<Ref<T>>;

    // Whether an entry is the member itself (rather than a holder that may outlive it).
    static constexpr bool holdsMembers() {
        return std::is_reference_v<decltype(Derived::entryObject(std::declval<const Entry&>()))>;
    }

    // The inner list, for walking (or editing) while the caller holds the lock.
    Entries& array() { return entries_; }
    const Entries& array() const { return entries_; }

    // Plain forms: the caller holds the lock (the write lock for edits).
    void addObject(const Ref<T>& obj) {
        if (Entry e = self().makeEntry(obj)) entries_.push_back(std::move(e));
        syncCount();
    }
    void addObjectsFromArray(const Array& objs) {
        for (auto& obj : objs)
            if (Entry e = self().makeEntry(obj)) entries_.push_back(std::move(e));
        syncCount();
    }
    // Answers true when it inserted (a member and an index from 0 to count).
    bool insertObject(const Ref<T>& obj, long index) {
        if (index < 0 || static_cast<size_t>(index) > entries_.size()) return false;
        Entry e = self().makeEntry(obj);
        if (!e) return false;
        entries_.insert(entries_.begin() + index, std::move(e));
        syncCount();
        return true;
    }
    bool removeObjectAtIndex(long index) { return takeEntryAtIndex(index) != nullptr; }
    // Removes the entry at index and hands it over (nullptr when out of range).
    Entry takeEntryAtIndex(long index) {
        if (!inRange(index)) return nullptr;
        Entry taken = std::move(entries_[static_cast<size_t>(index)]);
        entries_.erase(entries_.begin() + index);
        syncCount();
        return taken;
    }
    void removeAllObjects() {
        entries_.clear();
        syncCount();
    }
    // Removes the first entry of that very member; true when one was removed.
    template <class P>
    bool removeIdenticalPtr(const P& ptr) {
        return removeObjectAtIndex(indexOfIdenticalPtr(ptr));
    }

    Ref<T> objectAtIndex(long index) const {
        return inRange(index) ? Derived::entryObject(entries_[static_cast<size_t>(index)]) : nullptr;
    }
    Ref<T> firstObject() const { return entries_.empty() ? nullptr : Derived::entryObject(entries_.front()); }
    Ref<T> lastObject() const { return entries_.empty() ? nullptr : Derived::entryObject(entries_.back()); }
    // By pointer: the first index, or kNotFound (also for nullptr).
    long indexOfIdenticalPtr(const T* ptr) const {
        if (!ptr) return kNotFound;
        for (size_t i = 0; i < entries_.size(); ++i)
            if (Derived::entryIs(entries_[i], ptr)) return static_cast<long>(i);
        return kNotFound;
    }
    long indexOfIdenticalPtr(std::nullptr_t) const { return kNotFound; }
    template <class U>
    long indexOfIdenticalPtr(const Ref<U>& obj) const {
        return indexOfIdenticalPtr(basics::elementPtr<T>(obj.get()));
    }
    template <class U>
    long indexOfIdenticalPtr(U* ptr) const {
        return indexOfIdenticalPtr(basics::elementPtr<T>(ptr));
    }
    template <class P>
    bool containsIdenticalPtr(const P& ptr) const {
        return indexOfIdenticalPtr(ptr) != kNotFound;
    }

    Entries createArrayCopy() const { return entries_; }

    // Calls fn(member) for each member in order, skipping members that are gone; a fn
    // answering bool stops the walk when it answers false. fn must not edit this array.
    // Weakly held members are kept by later, so the caller's lock is given up first.
    template <class Fn>
    void forEach(ReleaseAfterUnlock& later, Fn&& fn) const {
        for (const Entry& e : entries_)
            if (!visit(fn, e, later)) break;
    }
    template <class Fn>
    void reverseForEach(ReleaseAfterUnlock& later, Fn&& fn) const {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (!visit(fn, *it, later)) break;
    }
    // The same for arrays that hold their members.
    template <class Fn>
    void forEach(Fn&& fn) const requires(holdsMembers()) {
        ReleaseAfterUnlock unused;
        forEach(unused, fn);
    }
    template <class Fn>
    void reverseForEach(Fn&& fn) const requires(holdsMembers()) {
        ReleaseAfterUnlock unused;
        reverseForEach(unused, fn);
    }

    // lock... forms.
    void lockAddObject(const Ref<T>& obj) {
        writeLocked([&] { addObject(obj); });
    }
    void lockAddObjectsFromArray(const Array& objs) {
        writeLocked([&] { addObjectsFromArray(objs); });
    }
    bool lockInsertObject(const Ref<T>& obj, long index) {
        return writeLocked([&] { return insertObject(obj, index); });
    }
    bool lockRemoveObjectAtIndex(long index) {
        return writeLocked([&] { return takeEntryAtIndex(index); }) != nullptr;
    }
    void lockRemoveAllObjects() {
        Entries old;
        writeLocked([&] { old.swap(entries_); });
    }
    template <class P>
    bool lockRemoveIdenticalPtr(const P& ptr) {
        return writeLocked([&] { return takeEntryAtIndex(indexOfIdenticalPtr(ptr)); }) != nullptr;
    }
    Ref<T> lockObjectAtIndex(long index) const {
        return readLocked([&] { return objectAtIndex(index); });
    }
    Ref<T> lockFirstObject() const {
        return readLocked([&] { return firstObject(); });
    }
    Ref<T> lockLastObject() const {
        return readLocked([&] { return lastObject(); });
    }
    template <class P>
    long lockIndexOfIdenticalPtr(const P& ptr) const {
        return readLocked([&] { return indexOfIdenticalPtr(ptr); });
    }
    template <class P>
    bool lockContainsIdenticalPtr(const P& ptr) const {
        return lockIndexOfIdenticalPtr(ptr) != kNotFound;
    }
    Entries lockCreateArrayCopy() const {
        return readLocked([&] { return createArrayCopy(); });
    }
    // Holds the read lock for the whole walk.
    template <class Fn>
    void lockForEach(Fn&& fn) const {
        ReleaseAfterUnlock later;
        readLocked([&] { forEach(later, fn); });
    }

    std::string description() const override {
        return "<" + className() + ": " + std::to_string(count()) + " members>";
    }

protected:
    explicit LockedArray(size_t capacity) { entries_.reserve(capacity); }
    size_t storedCount() const override { return entries_.size(); }
    bool inRange(long index) const { return index >= 0 && static_cast<size_t>(index) < entries_.size(); }

    Entries entries_;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    template <class Fn>
    static bool visit(Fn& fn, const Entry& e, ReleaseAfterUnlock& later) {
        const auto& obj = Derived::entryObject(e);  // a member that is alive for the call
        if (!obj) return true;
        if constexpr (!holdsMembers()) later.keep(obj);
        if constexpr (std::is_same_v<std::invoke_result_t<Fn&, const Ref<T>&>, bool>) {
            return fn(obj);
        } else {
            fn(obj);
            return true;
        }
    }
};
