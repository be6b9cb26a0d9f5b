#pragma once
// A part of a panel whose state the panel's local presets hold, registered with the preset list
// under a short key.

#include "platform/foundation/Value.h"

class LocalPresetTargetProtocol {
public:
    virtual ~LocalPresetTargetProtocol() = default;
    // The target's part of a preset: a property-list dictionary, or null for none.
    virtual Value createLocalPresetSnapshot() = 0;
    virtual void loadLocalPresetSnapshot(const Value& snap) = 0;
};
