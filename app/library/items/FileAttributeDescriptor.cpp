/*
 * Models file attributes as a tree in which nodes of type Group gather others through their
 * contents. attributeForKey searches from a node downward, flatten reduces a tree to its non-group
 * nodes, and description prints it; all three tolerate null entries.
 */
#include "app/library/items/FileAttributeDescriptor.h"

#include "platform/foundation/Log.h"

Ref<FileAttributeDescriptor> FileAttributeDescriptor::attributeWithKey(
    const std::string& key, const std::string& keyPath, const std::string& name, int64_t type,
    std::vector<Ref<FileAttributeDescriptor>> contents, int64_t viewType) {
    auto d = makeObject<FileAttributeDescriptor>();
    d->attributeKey_ = key;
    d->attributeKeyPath_ = keyPath;
    d->attributeName_ = name;
    d->attributeType_ = type;
    d->contents_ = std::move(contents);
    d->viewType_ = viewType;
    return d;
}

Ref<FileAttributeDescriptor> FileAttributeDescriptor::attributeForKey(const std::string& key) {
    // A node with an empty key ends the search for its whole subtree, so a group needs a key for
    // its contents to be found.
    if (attributeKey_.empty() || key.empty()) return nullptr;
    if (attributeKey_ == key) return selfRef<FileAttributeDescriptor>();
    // Depth first and in order, so the first match wins where a key occurs twice.
    for (auto& c : contents_)
        if (c)
            if (auto hit = c->attributeForKey(key)) return hit;
    return nullptr;
}

Value FileAttributeDescriptor::valueForUndefinedKey(const std::string& key) const {
    KXLog("err: FileAttributeDescriptor valueForUndefinedKey: %s", key.c_str());
    return Value();
}

std::vector<Ref<FileAttributeDescriptor>> FileAttributeDescriptor::flatten(
    const std::vector<Ref<FileAttributeDescriptor>>& tree) {
    std::vector<Ref<FileAttributeDescriptor>> out;
    for (auto& d : tree) {
        if (!d) continue;
        // A group gives way to its flattened contents: A, Group(B, Group(C)), D becomes A, B, C,
        // D. Nodes of other types are kept as they are, without a look into their contents.
        if (d->attributeType() == Group) {
            auto sub = flatten(d->contents());
            out.insert(out.end(), sub.begin(), sub.end());
        } else {
            out.push_back(d);
        }
    }
    return out;
}

std::string FileAttributeDescriptor::description() const {
    if (contents_.empty()) return "FileAttributeDescriptor: " + attributeKey_;
    std::string inner;
    for (auto& c : contents_) inner += (inner.empty() ? "" : ", ") + (c ? c->description() : std::string("nil"));
    return "FileAttributeDescriptor: " + attributeKey_ + " with contents: (" + inner + ")";
}
