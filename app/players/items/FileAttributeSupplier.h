/*
 * A pure interface: callers ask an object for its attribute descriptors, then read or write single
 * values by key, or hand over a whole dictionary, without knowing its concrete class.
 */
#pragma once
// An object that exchanges per-file attributes through descriptors.

#include <string>
#include <vector>

#include "app/players/items/FileAttributeDescriptor.h"
#include "platform/foundation/Value.h"

class FileAttributeSupplier {
public:
    virtual ~FileAttributeSupplier() = default;
    virtual std::vector<Ref<FileAttributeDescriptor>> fileAttributes() = 0;
    virtual Value valueForAttributeKey(const std::string& key) = 0;
    virtual void setValueForAttributeKey(const Value& value, const std::string& key) = 0;
    virtual void loadAttributesFromDictionary(const Value& dict) = 0;
};
