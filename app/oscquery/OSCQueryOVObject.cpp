/*
 * Copies a mirrored tree into outline items in one recursive pass and answers the outline's
 * questions about them. initWithNode makes a node's value items, then descends into its children
 * and drops those the words exclude. The counting and indexing methods rest on the two lists this
 * leaves behind.
 */
#include "app/oscquery/OSCQueryOVObject.h"

#include "app/control/mirror/J5OSCAddressSpace.h"

namespace {
// A node of any other class has no store here, so its item carries no values.
Ref<J5OSCNodeValue> valueOf(const Ref<OSCNode>& node) {
    if (auto n = std::dynamic_pointer_cast<J5OSCNode>(node)) return n->nodeValue();
    if (auto s = std::dynamic_pointer_cast<J5OSCAddressSpace>(node)) return s->nodeValue();
    return nullptr;
}

bool matches(const Ref<OSCNode>& node, const std::vector<std::string>* words) {
    auto n = std::dynamic_pointer_cast<J5OSCNode>(node);
    return n && n->matchesFilterStringArray(words);
}
}  // namespace

Ref<OSCQueryOVObject> OSCQueryOVObject::initWithNode(const Ref<OSCNode>& node, const std::vector<std::string>* words) {
    if (!node) return nullptr;
    if (words && words->empty()) words = nullptr;
    auto item = makeObject<OSCQueryOVObject>();
    item->type_ = kNodeItem;
    item->address_ = node->fullName();
    if (auto store = valueOf(node); store && store->numberOfValues() > 0)
        for (const auto& ref : store->valueRefs())
            if (auto v = initWithValRef(ref)) item->valRefs_.push_back(v);
    for (const auto& child : node->nodeContents()) {
        // The child's subtree is built before the child is judged, because the nodes it kept count
        // too: if only /mix/gain matches, /mix stays on its account.
        auto sub = initWithNode(child, words);
        if (!sub) continue;
        // A child's own values do not keep it: only a match, or a kept child node of its own.
        if (!words || matches(child, words) || sub->hasChildNodes()) item->contents_.push_back(sub);
    }
    return item;
}

Ref<OSCQueryOVObject> OSCQueryOVObject::initWithValRef(const Ref<J5OSCNodeValueRef>& ref) {
    if (!ref) return nullptr;
    auto item = makeObject<OSCQueryOVObject>();
    item->type_ = kValueItem;
    item->address_ = ref->address();
    item->valRef_ = ref;
    return item;
}

long OSCQueryOVObject::numberOfChildren() const {
    if (type_ == kValueItem) return 0;
    return long(valRefs_.size() + contents_.size());
}

// With 2 values and 3 nodes, indexes 0 and 1 are values, 2 to 4 are nodes and 5 gives nullptr.
Ref<OSCQueryOVObject> OSCQueryOVObject::childAtIndex(long index) const {
    if (type_ == kValueItem || index < 0) return nullptr;
    if (size_t(index) < valRefs_.size()) return valRefs_[size_t(index)];
    const size_t i = size_t(index) - valRefs_.size();
    return i < contents_.size() ? contents_[i] : nullptr;
}

// A lone value does not make a node expandable, though numberOfChildren still counts it.
bool OSCQueryOVObject::isExpandable() const { return !contents_.empty() || valRefs_.size() > 1; }

size_t OSCQueryOVObject::itemCount() const {
    size_t n = 1 + valRefs_.size();
    for (const auto& c : contents_) n += c->itemCount();
    return n;
}

std::string OSCQueryOVObject::description() const {
    return std::string(type_ == kNodeItem ? "<node " : "<value ") + address_ + ">";
}
