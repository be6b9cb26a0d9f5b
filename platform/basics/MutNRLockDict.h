/*
 * Maps string keys to ObjectHolders that refer to their objects weakly, so an entry can outlast
 * its object. setObject() files a fresh holder, and lookups and copies turn the weak reference
 * into a strong one for the caller. An entry whose object is gone keeps its key until it is
 * removed, replaced or purged. The lock... forms run the plain ones inside readLocked() or
 * writeLocked().
 */
#pragma once
// The non-retaining twin of MutLockDict: values are held as zeroing weak references in
// ObjectHolders. Lookups answer nullptr for a key whose object is gone; purgeEmptyHolders()
// drops such entries. Locking as in MutLockDict.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basics/LockedCollection.h"
#include "platform/basics/ObjectHolder.h"

template <class T>
class MutNRLockDict : public LockedCollection {
public:
    using Holders = std::map<std::string, Ref<ObjectHolder>, std::less<>>;
    using Dict = std::map<std::string, Ref<T>, std::less<>>;

    static Ref<MutNRLockDict> make() { return makeObject<MutNRLockDict>(); }

    // The inner dictionary of holders, for use while the caller holds the lock.
    Holders& dict() { return holders_; }
    const Holders& dict() const { return holders_; }

    // Plain forms.
    Ref<T> objectForKey(std::string_view key) const {
        auto it = holders_.find(key);
        // The holder is used unchecked: setObject() stores no null holder, and code that writes
        // through dict() must keep to that.
        return it == holders_.end() ? nullptr : basics::fromObject<T>(it->second->object());
    }
    // Holds obj weakly under key; nullptr removes the key.
    void setObject(const Ref<T>& obj, std::string_view key) {
        Ref<Object> held = basics::asObject(obj);
        if (!held) {
            removeObjectForKey(key);
            return;
        }
        // The old holder is replaced, not refilled, so one taken from dict() earlier still refers
        // to the earlier object.
        holders_.insert_or_assign(std::string(key), ObjectHolder::initWithHoldRObject(held));
        syncCount();
    }
    bool removeObjectForKey(std::string_view key) {
        auto it = holders_.find(key);
        if (it == holders_.end()) return false;
        holders_.erase(it);
        syncCount();
        return true;
    }
    void removeAllObjects() {
        holders_.clear();
        syncCount();
    }
    // A nullptr in other removes its key here: {"a": x, "b": nullptr} sets "a" and drops "b".
    void addEntriesFromDictionary(const Dict& other) {
        for (auto& [key, obj] : other) setObject(obj, key);
    }
    size_t purgeEmptyHolders() {
        size_t removed = std::erase_if(holders_, [](const auto& entry) { return entry.second->isEmpty(); });
        syncCount();
        return removed;
    }
    // Keys of gone objects are included until a purge, so this can list more keys than
    // createDictCopy() has entries.
    std::vector<std::string> allKeys() const {
        std::vector<std::string> keys;
        keys.reserve(holders_.size());
        for (auto& entry : holders_) keys.push_back(entry.first);
        return keys;
    }
    // The entries whose objects still exist.
    Dict createDictCopy() const {
        Dict live;
        for (auto& [key, holder] : holders_)
            if (auto obj = basics::fromObject<T>(holder->object())) live.emplace(key, std::move(obj));
        return live;
    }

    // lock... forms.
    Ref<T> lockObjectForKey(std::string_view key) const {
        return readLocked([&] { return objectForKey(key); });
    }
    // Nothing is carried out of the lock as in MutLockDict: the replaced holder is weak, so
    // dropping it does not release its object.
    void lockSetObject(const Ref<T>& obj, std::string_view key) {
        writeLocked([&] { setObject(obj, key); });
    }
    bool lockRemoveObjectForKey(std::string_view key) {
        return writeLocked([&] { return removeObjectForKey(key); });
    }
    void lockRemoveAllObjects() {
        writeLocked([&] { removeAllObjects(); });
    }
    void lockAddEntriesFromDictionary(const Dict& other) {
        writeLocked([&] { addEntriesFromDictionary(other); });
    }
    size_t lockPurgeEmptyHolders() {
        return writeLocked([&] { return purgeEmptyHolders(); });
    }
    std::vector<std::string> lockAllKeys() const {
        return readLocked([&] { return allKeys(); });
    }
    Dict lockCreateDictCopy() const {
        return readLocked([&] { return createDictCopy(); });
    }

protected:
    MutNRLockDict() = default;
    friend struct ::ObjectFactory;
    // Counts entries, gone objects included: three keys with one object gone give 3 until
    // purgeEmptyHolders() makes it 2.
    size_t storedCount() const override { return holders_.size(); }

private:
    Holders holders_;
};
