/*
 * Moves OSC nodes between their home paths and dedicated names, and stores the dictionary that
 * pairs the two.
 */
#include "app/devices/Dedications.h"

#include "platform/foundation/UserDefaults.h"

namespace dedications {
void apply(OSCAddressSpace& space, const std::string& home, const std::string& top, const Value::Dictionary& current,
           const Value::Dictionary& loaded) {
    // Old names are given up before new ones are taken: if "/1" held "Fader" and "/2" gets it now,
    // the name is free by the time the second loop renames.
    for (const auto& [key, value] : current)
        if (value.isString()) space.renameAddress(top + "/" + value.asString(), home + key);
    if (loaded.empty()) return;
    space.findNodeForAddress(top, true);
    for (const auto& [key, value] : loaded) {
        if (!value.isString()) continue;
        const std::string to = top + "/" + value.asString();
        if (space.findNodeForAddress(home + key))
            space.renameAddress(home + key, to);
        else
            space.findNodeForAddress(to, true);
    }
}

void save(const std::string& key, const Value::Dictionary& dict) {
    auto& d = UserDefaults::standard();
    d.registerDefaults({{key, Value(dict)}});
    d.setObject(key, Value(dict));
    d.synchronize();
}
}  // namespace dedications
