#include "app/foundation/containers/KXPasteboard.h"

#include <mutex>

#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kDefaultsKey = "KXPasteboard";

using Registry = MutLockDict<Ref<KXPasteboard>>;

void loadInto(Registry& pasteboards, const UserDefaults& defaults) {
    Value stored = defaults.objectForKey(kDefaultsKey);
    if (!stored.isDictionary()) return;
    for (const auto& [name, entries] : stored.asDictionary())
        if (auto board = KXPasteboard::createWithDataDict(entries)) pasteboards.lockSetObject(board, name);
}

// Made on first use and filled from the user defaults.
Registry& registry() {
    static Ref<Registry> pasteboards;
    static std::once_flag once;
    std::call_once(once, [] {
        pasteboards = Registry::make();
        loadInto(*pasteboards, UserDefaults::standard());
    });
    return *pasteboards;
}
}  // namespace

KXPasteboard::KXPasteboard() : dataDict_(MutLockDict<Value>::make()) {}

Ref<KXPasteboard> KXPasteboard::make() { return makeObject<KXPasteboard>(); }

void KXPasteboard::storeObject(const Value& object, const std::string& key, const std::string& name) {
    if (key.empty() || name.empty()) return;
    auto& pasteboards = registry();
    Ref<KXPasteboard> board = pasteboards.lockObjectForKey(name);
    if (!board) {
        // Looked up again under the write lock, so two first stores share one pasteboard.
        board = pasteboards.writeLocked([&] {
            Ref<KXPasteboard> existing = pasteboards.objectForKey(name);
            if (!existing) {
                existing = make();
                pasteboards.setObject(existing, name);
            }
            return existing;
        });
    }
    if (object.isNull())
        board->dataDict_->lockRemoveObjectForKey(key);
    else
        board->dataDict_->lockSetObject(object, key);
}

Value KXPasteboard::objectForKey(const std::string& key, const std::string& name) {
    if (key.empty() || name.empty()) return Value();
    Ref<KXPasteboard> board = pasteboardNamed(name);
    return board ? board->dataDict_->lockObjectForKey(key) : Value();
}

Ref<KXPasteboard> KXPasteboard::pasteboardNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    return registry().lockObjectForKey(name);
}

Ref<KXPasteboard> KXPasteboard::createWithDataDict(const Value& dict) {
    if (!dict.isDictionary()) return nullptr;
    auto board = make();
    board->dataDict_->lockAddEntriesFromDictionary(
        MutLockDict<Value>::Dict(dict.asDictionary().begin(), dict.asDictionary().end()));
    return board;
}

void KXPasteboard::_saveToDefaults() { _saveToDefaults(UserDefaults::standard()); }

void KXPasteboard::_saveToDefaults(UserDefaults& defaults) {
    auto& pasteboards = registry();
    Value stored = Value::dictionary();
    pasteboards.readLocked([&] {
        for (const auto& [name, board] : pasteboards.dict()) {
            Value entries = Value::dictionary();
            for (auto& [key, value] : board->dataDict_->lockCreateDictCopy()) entries.set(key, value);
            stored.set(name, std::move(entries));
        }
    });
    defaults.setObject(kDefaultsKey, std::move(stored));
}

void KXPasteboard::_loadFromDefaults() { _loadFromDefaults(UserDefaults::standard()); }

void KXPasteboard::_loadFromDefaults(const UserDefaults& defaults) { loadInto(registry(), defaults); }
