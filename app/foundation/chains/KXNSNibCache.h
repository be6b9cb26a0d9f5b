#pragma once
// The process-wide cache of interfaces, keyed by name. Interfaces are builders registered
// with the interface registry; an entry is made the first time a name is found there and
// kept for the life of the process (a name that is not found is not stored, so a later
// registration still counts). Safe from any thread; the objects an interface makes are views,
// so instantiating happens on the main thread.

#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class KXNSNibCache {
public:
    // Whether an interface of that name can be built.
    static bool hasNibNamed(const std::string& name);
    // Builds the interface for owner (outlets set, awakeFromNib sent to the top-level objects
    // and the owner) and answers its top-level objects; empty when there is no such interface.
    static std::vector<Ref<Object>> instantiateNibNamed(const std::string& name, const Ref<Object>& owner);
};
