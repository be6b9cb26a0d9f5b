/*
 * Extends the library item with a tap name set at construction, which receiverName() returns where
 * the base gives nullopt; an empty name still comes back as a present, empty string.
 */
#pragma once
// An item whose video is carried by a named tap.

#include "app/players/items/KXFile.h"

class KXReceiverFile : public KXFile {
    friend struct ::ObjectFactory;

public:
    static Ref<KXReceiverFile> make(int64_t type, const std::string& path, const std::string& tapName) {
        return makeObject<KXReceiverFile>(type, path, tapName);
    }
    std::optional<std::string> receiverName() const override { return tapName_; }

protected:
    KXReceiverFile(int64_t type, std::string path, std::string tapName)
        : KXFile(type, std::move(path)), tapName_(std::move(tapName)) {}

private:
    std::string tapName_;
};
