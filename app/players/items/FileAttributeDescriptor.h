#pragma once
// The description of one per-file attribute: its key in the item's attributes, the key path
// from its owner, a display name, its type (0 forward, 1 group, 2 value, 3 snapshot), the
// editor the inspector shows and, for groups, the member descriptors.

#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class FileAttributeDescriptor : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<FileAttributeDescriptor> attributeWithKey(const std::string& key, const std::string& keyPath,
                                                         const std::string& name, int64_t type,
                                                         std::vector<Ref<FileAttributeDescriptor>> contents,
                                                         int64_t viewType = 0) {
        return makeObject<FileAttributeDescriptor>(key, keyPath, name, type, std::move(contents), viewType);
    }
    const std::string& attributeKey() const { return key_; }
    const std::string& attributeKeyPath() const { return keyPath_; }
    const std::string& attributeName() const { return name_; }
    int64_t attributeType() const { return type_; }
    int64_t viewType() const { return viewType_; }
    const std::vector<Ref<FileAttributeDescriptor>>& contents() const { return contents_; }
    // Itself when its key matches, else the first match among its contents (depth first).
    Ref<FileAttributeDescriptor> attributeForKey(const std::string& key) {
        if (key_ == key) return selfRef<FileAttributeDescriptor>();
        for (const auto& member : contents_)
            if (auto found = member ? member->attributeForKey(key) : nullptr) return found;
        return nullptr;
    }

protected:
    FileAttributeDescriptor(std::string key, std::string keyPath, std::string name, int64_t type,
                            std::vector<Ref<FileAttributeDescriptor>> contents, int64_t viewType)
        : key_(std::move(key)),
          keyPath_(std::move(keyPath)),
          name_(std::move(name)),
          type_(type),
          viewType_(viewType),
          contents_(std::move(contents)) {}

private:
    std::string key_, keyPath_, name_;
    int64_t type_, viewType_;
    std::vector<Ref<FileAttributeDescriptor>> contents_;
};
