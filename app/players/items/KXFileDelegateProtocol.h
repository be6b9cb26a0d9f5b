#pragma once
// What a library item tells the objects that use it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

class KXFile;

class KXFileDelegateProtocol {
public:
    virtual ~KXFileDelegateProtocol() = default;
    virtual void fileDidLoad(const Ref<KXFile>& item) = 0;
    virtual void fileDidChange(const Ref<KXFile>& item) = 0;
    virtual void fileWillBeDeleted(const Ref<KXFile>& item) = 0;
    // 1 not in use, 11 in use, 12 in use and kept running.
    virtual int64_t statusForFile(const Ref<KXFile>& item) = 0;
    virtual std::optional<std::string> fileDelegateDisplayName(const Ref<KXFile>& item) = 0;
};
