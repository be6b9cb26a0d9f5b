#pragma once
// One item of an outline of a mirrored remote tree: a node item (its address, one value item
// per value of the node, and the items of the child nodes that pass the filter) or a value
// item (one value reference). A node's children are its value items first, then its node
// items. The whole tree is built from the mirror at once and not changed afterwards, so it
// may be read from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "platform/osc/OSCNode.h"

class OSCQueryOVObject : public Object {
public:
    static constexpr int64_t kNodeItem = 1;
    static constexpr int64_t kValueItem = 2;

    // nullptr for a nil node. Without words every child is kept; with words a child is kept
    // when it matches one of them or keeps child nodes of its own. The node itself is not
    // tested, and a kept node lists all its values.
    static Ref<OSCQueryOVObject> initWithNode(const Ref<OSCNode>& node, const std::vector<std::string>* words);
    static Ref<OSCQueryOVObject> createWithNode(const Ref<OSCNode>& node, const std::vector<std::string>* words) {
        return initWithNode(node, words);
    }
    // nullptr for a nil reference.
    static Ref<OSCQueryOVObject> initWithValRef(const Ref<J5OSCNodeValueRef>& ref);
    static Ref<OSCQueryOVObject> createWithValRef(const Ref<J5OSCNodeValueRef>& ref) { return initWithValRef(ref); }

    int64_t type() const { return type_; }
    const std::string& address() const { return address_; }
    const Ref<J5OSCNodeValueRef>& valRef() const { return valRef_; }
    const std::vector<Ref<OSCQueryOVObject>>& valRefs() const { return valRefs_; }
    const std::vector<Ref<OSCQueryOVObject>>& contents() const { return contents_; }
    bool hasChildNodes() const { return !contents_.empty(); }

    long numberOfChildren() const;
    Ref<OSCQueryOVObject> childAtIndex(long index) const;
    bool isExpandable() const;
    // Items in the tree below (and with) this one.
    size_t itemCount() const;

    std::string description() const override;

protected:
    OSCQueryOVObject() = default;
    friend struct ::ObjectFactory;

private:
    int64_t type_ = kNodeItem;
    std::string address_;
    Ref<J5OSCNodeValueRef> valRef_;
    std::vector<Ref<OSCQueryOVObject>> valRefs_;
    std::vector<Ref<OSCQueryOVObject>> contents_;
};
