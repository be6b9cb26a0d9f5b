#pragma once
// A dictionary from std::string keys to V (a Ref<X> or a Value) guarded by a read/write
// lock. lock... forms take the lock, plain forms expect the caller to hold it. A missing key
// reads as V{} (nullptr, or a null Value); setting a nullptr Ref removes the key (a null
// Value is stored like any other).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basics/LockedCollection.h"

namespace basics {
template <class V>
struct IsRef : std::false_type {};
template <class X>
struct IsRef<std::shared_ptr<X>> : std::true_type {};

// Only a nullptr Ref counts as "no value"; a null Value is a value like any other.
template <class V>
bool isNilValue(const V& v) {
    if constexpr (IsRef<V>::value) {
        return v == nullptr;
    } else {
        return false;
    }
}
}  // namespace basics

template <class V>
class MutLockDict : public LockedCollection {
public:
    using Dict = std::map<std::string, V, std::less<>>;

    static Ref<MutLockDict> make() { return makeObject<MutLockDict>(); }

    // The inner dictionary, for use while the caller holds the lock.
    Dict& dict() { return dict_; }
    const Dict& dict() const { return dict_; }

    // Plain forms.
    V objectForKey(std::string_view key) const {
        auto it = dict_.find(key);
        return it == dict_.end() ? V{} : it->second;
    }
    void setObject(V value, std::string_view key) {
        if (basics::isNilValue(value)) {
            removeObjectForKey(key);
            return;
        }
        auto it = dict_.find(key);
        if (it == dict_.end())
            dict_.emplace(std::string(key), std::move(value));
        else
            it->second = std::move(value);
        syncCount();
    }
    bool removeObjectForKey(std::string_view key) {
        auto it = dict_.find(key);
        if (it == dict_.end()) return false;
        dict_.erase(it);
        syncCount();
        return true;
    }
    void removeAllObjects() {
        dict_.clear();
        syncCount();
    }
    void addEntriesFromDictionary(const Dict& other) {
        for (auto& [key, value] : other) setObject(value, key);
    }
    std::vector<std::string> allKeys() const {
        std::vector<std::string> keys;
        keys.reserve(dict_.size());
        for (auto& entry : dict_) keys.push_back(entry.first);
        return keys;
    }
    Dict createDictCopy() const { return dict_; }

    // lock... forms. Values that an edit drops are released after the lock is given up.
    V lockObjectForKey(std::string_view key) const {
        return readLocked([&] { return objectForKey(key); });
    }
    void lockSetObject(V value, std::string_view key) {
        V old;
        writeLocked([&] {
            auto it = dict_.find(key);
            if (it != dict_.end()) old = std::move(it->second);
            setObject(std::move(value), key);
        });
    }
    bool lockRemoveObjectForKey(std::string_view key) {
        V old;
        return writeLocked([&] {
            auto it = dict_.find(key);
            if (it == dict_.end()) return false;
            old = std::move(it->second);
            return removeObjectForKey(key);
        });
    }
    void lockRemoveAllObjects() {
        Dict old;
        writeLocked([&] { old.swap(dict_); });
    }
    void lockAddEntriesFromDictionary(const Dict& other) {
        writeLocked([&] { addEntriesFromDictionary(other); });
    }
    std::vector<std::string> lockAllKeys() const {
        return readLocked([&] { return allKeys(); });
    }
    Dict lockCreateDictCopy() const {
        return readLocked([&] { return createDictCopy(); });
    }

protected:
    MutLockDict() = default;
    friend struct ::ObjectFactory;
    size_t storedCount() const override { return dict_.size(); }

private:
    Dict dict_;
};
