#pragma once
// Describes one per-file setting an owner (a layer, its controllers, a player) can store in a
// library item's attributes: a group handed on to a sub-owner (type 0), an element made of
// child attributes (1), a value at a key path (2) or the snapshot of a control (3). The view
// type names the inspector's editor for it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class FileAttributeDescriptor : public Object {
public:
    enum AttributeType : int64_t { Group = 0, Element = 1, ValueAttribute = 2, ControlState = 3 };
    enum ViewType : int64_t {
        ByKey = 0,
        Slider = 1,
        Button = 2,
        PopUpButton = 3,
        SizeEditor = 4,
        NoEditor = 5,
        TextField = 6,
        NumberField = 7,
        TextView = 8,
        ParameterPanel = 9,
        LocalPresetList = 10,
        RectEditor = 11,
        QuadEditor = 12,
    };

    static Ref<FileAttributeDescriptor> attributeWithKey(const std::string& key, const std::string& keyPath,
                                                         const std::string& name, int64_t type,
                                                         std::vector<Ref<FileAttributeDescriptor>> contents,
                                                         int64_t viewType = ByKey);

    // This descriptor when its key matches, else the first match depth first; nullptr when
    // the own key or the argument is empty, or nothing matches.
    Ref<FileAttributeDescriptor> attributeForKey(const std::string& key);
    // Key-value fallback: logs and answers null.
    Value valueForUndefinedKey(const std::string& key) const;

    std::string attributeKey() const { return attributeKey_; }
    void setAttributeKey(const std::string& k) { attributeKey_ = k; }
    std::string attributeKeyPath() const { return attributeKeyPath_; }
    void setAttributeKeyPath(const std::string& k) { attributeKeyPath_ = k; }
    std::string attributeName() const { return attributeName_; }
    void setAttributeName(const std::string& n) { attributeName_ = n; }
    int64_t attributeType() const { return attributeType_; }
    void setAttributeType(int64_t t) { attributeType_ = t; }
    int64_t viewType() const { return viewType_; }
    void setViewType(int64_t v) { viewType_ = v; }
    const std::vector<Ref<FileAttributeDescriptor>>& contents() const { return contents_; }
    void setContents(std::vector<Ref<FileAttributeDescriptor>> c) { contents_ = std::move(c); }

    // The tree for display: groups replaced by their flattened children.
    static std::vector<Ref<FileAttributeDescriptor>> flatten(const std::vector<Ref<FileAttributeDescriptor>>& tree);

    std::string description() const override;

protected:
    FileAttributeDescriptor() = default;
    friend struct ::ObjectFactory;

private:
    std::string attributeKey_, attributeKeyPath_, attributeName_;
    int64_t attributeType_ = 0;
    int64_t viewType_ = 0;
    std::vector<Ref<FileAttributeDescriptor>> contents_;
};

// An object that describes and applies per-file settings.
class FileAttributeOwner {
public:
    virtual ~FileAttributeOwner() = default;
    virtual std::vector<Ref<FileAttributeDescriptor>> fileAttributes() = 0;
    virtual Value valueForAttributeKey(const std::string& key) = 0;
    virtual void setValueForAttributeKey(const Value& value, const std::string& key) = 0;
};
