#pragma once
// A tab's local presets: named copies of its settings in the order they were saved. Safe from
// any thread.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

class LocalPresetList {
public:
    // Saving a name that exists replaces its settings; an empty name or settings that are no
    // dictionary are refused (false).
    bool save(const std::string& name, Value settings);
    std::optional<Value> settingsNamed(const std::string& name) const;
    // Refused for a missing preset, an empty name or a name another preset uses.
    bool rename(const std::string& from, const std::string& to);
    bool remove(const std::string& name);
    std::vector<std::string> names() const;
    bool empty() const;

    // {"presets": [{"name": ..., "snap": ...}, ...]}.
    Value createSnapshot() const;
    // Replaces the list (kept when the snapshot holds none). An entry without a name, with settings that are no dictionary or with a
    // name already taken is skipped and logged under the owner's name.
    void loadSnapshot(const Value& snap, const char* owner);

    // An older snapshot as a local preset list's snapshot ({"prsts": [{"nam", "snap"}]}) whose
    // presets hold their settings under targetKey; null when it holds no list of presets.
    static Value convertToLocalPresetItem(const Value& snap, const std::string& targetKey, const char* owner);

private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, Value>> presets_;
};
