#pragma once
// The saved state of an object as a property-list dictionary. createSnapshot builds a new
// dictionary each time (a subclass starts from its base's and adds its keys, each only when
// it carries information); loadSnapshot accepts null and dictionaries with missing or unknown
// keys (a missing key means the default), never throws, and leaves the object usable.

#include "platform/foundation/Value.h"

class KXSnapshotProtocol {
public:
    virtual ~KXSnapshotProtocol() = default;
    virtual Value createSnapshot() = 0;
    virtual void loadSnapshot(const Value& snap) = 0;
};
