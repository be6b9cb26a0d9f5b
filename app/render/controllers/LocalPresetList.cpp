/*
 * Keeps named settings in a vector searched from the front, so presets stay in the order they were
 * saved and a replaced one keeps its place. Names stay unique and non-empty because saving,
 * renaming and loading each refuse what would break that. Every access to the list holds the one
 * mutex, and a load builds its new list aside before storing it. A static conversion reuses that
 * loading to turn a snapshot into a second layout.
 */
#include "app/render/controllers/LocalPresetList.h"

#include <algorithm>

#include "platform/foundation/Log.h"

namespace {
// A template so that const and mutable lists share one search. The iterator is good only while the
// caller holds the lock and leaves the vector's size alone.
template <typename List>
auto named(List& presets, const std::string& name) {
    return std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.first == name; });
}
}  // namespace

bool LocalPresetList::save(const std::string& name, Value settings) {
    if (name.empty() || !settings.isDictionary()) return false;
    std::lock_guard lock(lock_);
    if (auto preset = named(presets_, name); preset != presets_.end())
        preset->second = std::move(settings);
    else
        presets_.emplace_back(name, std::move(settings));
    return true;
}

std::optional<Value> LocalPresetList::settingsNamed(const std::string& name) const {
    std::lock_guard lock(lock_);
    const auto preset = named(presets_, name);
    if (preset == presets_.end()) return std::nullopt;
    // The result is built from the entry before the lock is released.
    return preset->second;
}

bool LocalPresetList::rename(const std::string& from, const std::string& to) {
    if (to.empty()) return false;
    std::lock_guard lock(lock_);
    const auto preset = named(presets_, from);
    // Renaming a preset to its own name succeeds: without the to != from test, the search for a
    // clash would find the preset itself.
    if (preset == presets_.end() || (to != from && named(presets_, to) != presets_.end())) return false;
    preset->first = to;
    return true;
}

bool LocalPresetList::remove(const std::string& name) {
    std::lock_guard lock(lock_);
    return std::erase_if(presets_, [&](const auto& p) { return p.first == name; }) > 0;
}

std::vector<std::string> LocalPresetList::names() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> out;
    for (const auto& preset : presets_) out.push_back(preset.first);
    return out;
}

bool LocalPresetList::empty() const {
    std::lock_guard lock(lock_);
    return presets_.empty();
}

Value LocalPresetList::createSnapshot() const {
    Value list = Value::array();
    std::lock_guard lock(lock_);
    for (const auto& [name, settings] : presets_)
        list.push_back(Value::dictionary({{"name", name}, {"snap", settings}}));
    return Value::dictionary({{"presets", std::move(list)}});
}

void LocalPresetList::loadSnapshot(const Value& snap, const char* owner) {
    std::vector<std::pair<std::string, Value>> presets;
    const Value& list = snap["presets"];
    if (!list.isArray()) {
        KXLog("\t\terr: %s kept its local presets: the snapshot holds no list of them", owner);
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& entry = list.at(i);
        const Value& name = entry["name"];
        // The first entry of a name wins: of "A", "A", "B" the second, at index 1, is skipped and
        // logged.
        if (!name.isString() || name.asString().empty() || !entry["snap"].isDictionary() ||
            named(presets, name.asString()) != presets.end()) {
            KXLog("\t\terr: %s skipped local preset %zu: no name, no settings or a name in use", owner, i);
            continue;
        }
        presets.emplace_back(name.asString(), entry["snap"]);
    }
    std::lock_guard lock(lock_);
    // Also reached when every entry was skipped, which leaves the list empty.
    presets_ = std::move(presets);
}

Value LocalPresetList::convertToLocalPresetItem(const Value& snap, const std::string& targetKey, const char* owner) {
    // Logs what it skips, and that it keeps the presets without a list.
    LocalPresetList older;
    older.loadSnapshot(snap, owner);
    if (!snap["presets"].isArray()) return Value();
    Value presets = Value::array();
    // A preset "A" with settings S and the target key "k" becomes {"nam": "A", "snap": {"k": S}}.
    // value() cannot throw, as the names come from this same local list.
    for (const std::string& name : older.names())
        presets.push_back(Value::dictionary(
            {{"nam", name}, {"snap", Value::dictionary({{targetKey, older.settingsNamed(name).value()}})}}));
    Value converted = Value::dictionary();
    // A list without a usable entry gives an empty dictionary, which callers can tell from the
    // null returned when there was no list.
    if (!presets.empty()) converted.set("prsts", std::move(presets));
    return converted;
}
