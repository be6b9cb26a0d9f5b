#pragma once
// The non-retaining twin of MutLockArray: members sit in ObjectHolders, held strongly until
// setHoldrFlag(true) and as zeroing weak references after it (the flag applies to members
// added from then on). array() yields the holders; object queries answer the members (nullptr
// for a holder whose object is gone) and walks skip members that are gone;
// purgeEmptyHolders() drops such holders. Identity lookups also find a member that is in its
// teardown right now, so an object can remove itself in prepareToBeDeleted.
// Locking as in MutLockArray: lock... forms take the lock, plain forms expect it held.

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/basics/DeferredPurges.h"
#include "platform/basics/LockedArray.h"
#include "platform/basics/ObjectHolder.h"

template <class T>
class MutNRLockArray : public LockedArray<MutNRLockArray<T>, T, Ref<ObjectHolder>> {
    using Base = LockedArray<MutNRLockArray<T>, T, Ref<ObjectHolder>>;

public:
    using typename Base::Array;
    using Holders = typename Base::Entries;

    static Ref<MutNRLockArray> make() { return makeObject<MutNRLockArray>(0); }
    static Ref<MutNRLockArray> initWithCapacity(size_t capacity) { return makeObject<MutNRLockArray>(capacity); }
    static Ref<MutNRLockArray> arrayWithCapacity(size_t capacity) { return initWithCapacity(capacity); }

    void setHoldrFlag(bool weak) { holdr_.store(weak, std::memory_order_release); }
    bool holdrFlag() const { return holdr_.load(std::memory_order_acquire); }

    // Keeps each weakly held member's holder at hand (the registries of weakregistry::make), so
    // that leave() finds it without a walk. Set before members are added.
    void setFindsHoldersByMember(bool flag) { findsHolders_ = flag; }

    // Drops the holders whose object is gone; answers how many. Caller holds the write lock.
    // The members' holders are found from the purged entries, so a purge visits each entry
    // once; a walk of them all is needed only when the array's own removals have left more of
    // them than there are entries.
    size_t purgeEmptyHolders() {
        size_t removed = std::erase_if(this->entries_, [&](const Ref<ObjectHolder>& h) {
            ++holderVisits_;
            std::optional<const Object*> gone = h->goneIdentity();
            if (!gone) return false;
            if (auto it = *gone ? holderOf_.find(*gone) : holderOf_.end(); it != holderOf_.end() && it->second == h)
                holderOf_.erase(it);
            return true;
        });
        if (holderOf_.size() > this->entries_.size()) {
            holderVisits_ += holderOf_.size();
            std::erase_if(holderOf_, [](const auto& entry) { return entry.second->isEmpty(); });
        }
        if (!repeated_.empty())
            std::erase_if(repeated_, [&](const Object* member) { return !holderOf_.contains(member); });
        emptied_ = 0;
        purgeOwed_ = false;
        this->syncCount();
        return removed;
    }
    // Takes a member's first entry out by identity (also while the member is in its teardown)
    // and purges the holders of members that are gone. Where holders are found by member, the
    // holder of a member added once is emptied in place (walks, lookups and copies of the members
    // no longer see it) and the purge waits until emptied holders are half as many as the
    // others: O(1) amortised. While a basics::DeferredPurges scope lives, that purge is owed
    // and runs once the scope ends. Caller holds the write lock.
    void leave(const Object* member) {
        auto it = member && !repeated_.contains(member) ? holderOf_.find(member) : holderOf_.end();
        if (it == holderOf_.end() || !it->second->holdsIdenticalPtr(member)) {
            if (long index = this->indexOfIdenticalPtr(member); index != kNotFound) this->takeEntryAtIndex(index);
            purgeEmptyHolders();
            return;
        }
        it->second->setHoldRObject(nullptr);
        holderOf_.erase(it);
        if (3 * ++emptied_ < this->entries_.size() || purgeOwed_) return;
        WeakRef<Object> weak = this->weak_from_this();
        purgeOwed_ = basics::DeferredPurges::owe([weak] {
            if (Ref<Object> alive = weak.lock()) {
                auto* array = static_cast<MutNRLockArray*>(alive.get());
                array->writeLocked([&] {
                    if (array->purgeOwed_) array->purgeEmptyHolders();
                });
            }
        });
        if (!purgeOwed_) purgeEmptyHolders();
    }
    // The members that still exist, in order.
    Array createArrayCopyFromObjects() const {
        Array live;
        live.reserve(this->entries_.size());
        for (const Ref<ObjectHolder>& holder : this->entries_)
            if (Ref<T> obj = entryObject(holder)) live.push_back(std::move(obj));
        return live;
    }

    // How many holders purges have looked at so far (under the write lock; for tests).
    size_t holderVisits() const { return holderVisits_; }

    size_t lockPurgeEmptyHolders() {
        return this->writeLocked([&] { return purgeEmptyHolders(); });
    }
    Array lockCreateArrayCopyFromObjects() const {
        return this->readLocked([&] { return createArrayCopyFromObjects(); });
    }

protected:
    explicit MutNRLockArray(size_t capacity) : Base(capacity) {}
    friend struct ::ObjectFactory;
    friend Base;

    Ref<ObjectHolder> makeEntry(const Ref<T>& obj) const {
        Ref<Object> held = basics::asObject(obj);
        if (!held) return nullptr;
        auto holder = ObjectHolder::make();
        if (holdrFlag()) {
            holder->setHoldRObject(held);
            if (findsHolders_) {
                Ref<ObjectHolder>& known = holderOf_[held.get()];
                if (known && known->holdsIdenticalPtr(held.get())) repeated_.insert(held.get());
                known = holder;
            }
        } else {
            holder->setObject(held);
        }
        return holder;
    }
    static Ref<T> entryObject(const Ref<ObjectHolder>& holder) { return basics::fromObject<T>(holder->object()); }
    static bool entryIs(const Ref<ObjectHolder>& holder, const T* ptr) {
        if constexpr (std::is_convertible_v<const T*, const Object*>) {
            return holder->holdsIdenticalPtr(ptr);
        } else {
            return holder->holdsIdenticalPtr(dynamic_cast<const Object*>(ptr));
        }
    }

private:
    std::atomic<bool> holdr_{false};
    // Under the write lock: the holder each member was last added in, the members added again
    // while held (they leave by a walk, first entry first), and how many holders leave() has
    // emptied since the last purge.
    bool findsHolders_ = false;
    mutable std::unordered_map<const Object*, Ref<ObjectHolder>> holderOf_;
    mutable std::unordered_set<const Object*> repeated_;
    size_t emptied_ = 0;
    bool purgeOwed_ = false;  // a purge is filed with a DeferredPurges scope
    size_t holderVisits_ = 0;
};
