#pragma once
// The metadata of one file on disk, by attribute name: kMDItemPath, kMDItemFSName,
// kMDItemDisplayName, kMDItemContentType, kMDItemContentTypeTree, kMDItemFSSize,
// kMDItemContentCreationDate, kMDItemContentModificationDate, plus whatever the index or a
// reader added (durations, pixel sizes, codecs). Immutable once made; safe on any thread.

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXMetadataItem : public Object {
public:
    // nullptr for an empty path or one with no file.
    static Ref<KXMetadataItem> createWithPath(const std::string& path);
    static Ref<KXMetadataItem> initWithPath(const std::string& path) { return createWithPath(path); }
    // An item of the given attributes (kMDItemPath among them); the index and tests use it.
    static Ref<KXMetadataItem> createWithAttributes(Value::Dictionary attributes);

    // The attribute, or a null Value.
    Value valueForAttribute(const std::string& name) const;
    Value valueForKey(const std::string& key) const { return valueForAttribute(key); }
    // A dictionary of the names asked; a missing attribute is a null Value.
    Value valuesForAttributes(const std::vector<std::string>& names) const;
    std::vector<std::string> attributes() const;
    const Value::Dictionary& attributeDictionary() const { return attributes_; }

    std::string path() const;
    std::string displayName() const;
    // A copy with more (or replaced) attributes.
    Ref<KXMetadataItem> itemByAddingAttributes(const Value::Dictionary& more) const;

    // Computes and caches the conformance chain of a type (the cache has its own lock).
    static void addTypeTreeForUTI(const std::string& uti);

    std::string description() const override;

protected:
    explicit KXMetadataItem(Value::Dictionary attributes) : attributes_(std::move(attributes)) {}
    friend struct ::ObjectFactory;

private:
    const Value::Dictionary attributes_;
};
