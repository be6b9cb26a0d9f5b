#pragma once
// What shows or plays a library item: it says whether it needs the item loaded (11), loaded
// and cached (12) or not at all (any other answer, by convention 1), and hears of loads,
// changes and deletion. An item holds its delegates weakly.

#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

class KXFile;

class KXFileDelegateProtocol {
public:
    virtual ~KXFileDelegateProtocol() = default;
    virtual void fileDidLoad(const Ref<KXFile>& file) = 0;
    virtual void fileDidChange(const Ref<KXFile>& file) = 0;
    virtual int64_t statusForFile(const Ref<KXFile>& file) = 0;
    virtual void fileWillBeDeleted(const Ref<KXFile>& file) = 0;
    // Where the item is in use (a layer's name); empty when not visibly in use.
    virtual std::string fileDelegateDisplayName(const Ref<KXFile>& file) = 0;
};
