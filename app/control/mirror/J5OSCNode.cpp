/*
 * Gives mirror nodes their value store and their creating lookups. The slot swaps whole stores
 * under its own lock, so a reader keeps the store it fetched while a new fill replaces it.
 * findOrCreateChild and resolvePath do the lookups for both nodes and the root, and a rename
 * passes the new full name on to the store.
 */
#include "app/control/mirror/J5OSCNode.h"

#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCPath.h"

Ref<J5OSCNodeValue> J5OSCNodeValueSlot::get() const {
    std::lock_guard lk(lock_);
    return value_;
}

void J5OSCNodeValueSlot::populate(const std::optional<std::string>& typeString, const Value& jsonVal,
                                  const Value& jsonRange, const std::optional<std::string>& address) {
    auto value = J5OSCNodeValue::initWithTypeString(typeString, jsonVal, jsonRange, address);
    // The new store is built before the lock is taken. After the swap, value holds the old store
    // and is destroyed after lk, so its destructor runs outside the lock.
    std::lock_guard lk(lock_);
    value_.swap(value);
}

void J5OSCNodeValueSlot::clear() {
    // Declared before the guard so that the old store is released after the unlock.
    Ref<J5OSCNodeValue> old;
    std::lock_guard lk(lock_);
    old.swap(value_);
}

namespace mirror {

Ref<OSCNode> findOrCreateChild(const Ref<OSCNode>& parent, std::string_view name, bool createIfMissing,
                               bool intermediate) {
    if (auto child = parent->findLocalNodeNamed(name); child || !createIfMissing) return child;
    auto fresh = J5OSCNode::createWithName(std::string(name));
    if (!fresh) return nullptr;
    // Set before the node joins the tree, so other threads don't find it there with another type.
    if (intermediate) fresh->setNodeType(kOSCNodeTypeUntyped);
    if (parent->addLocalNode(fresh)) return fresh;
    // Another thread added a child of that name first (the add re-checks under the write lock).
    return parent->findLocalNodeNamed(name);
}

Ref<OSCNode> resolvePath(const Ref<OSCNode>& start, const std::vector<std::string_view>& components,
                         bool createIfMissing, const char* operation) {
    // An empty path does not mean the start node; it is logged and answers nullptr.
    if (components.empty()) {
        KXLog("\terr: a was %s in %s", "()", operation);
        return nullptr;
    }
    Ref<OSCNode> node = start;
    for (size_t k = 0; k < components.size() && node; ++k) {
        // For a, b, c the nodes a and b are created as intermediate and c is not. An invalid name
        // ends the walk with nullptr, but nodes created before it stay in the tree.
        node = findOrCreateChild(node, components[k], createIfMissing, k + 1 < components.size());
    }
    return node;
}

std::string foldForSearch(const std::string& text) { return strings::foldedForSearch(text); }

}  // namespace mirror

Ref<J5OSCNode> J5OSCNode::createWithName(const std::string& name) {
    if (!osc::isValidNodeName(name)) return nullptr;
    return makeObject<J5OSCNode>(name);
}

void J5OSCNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    OSCNode::prepareToBeDeleted();
    nodeValue_.clear();
}

void J5OSCNode::populateNodeValueWithTypeString(const std::optional<std::string>& typeString, const Value& jsonVal,
                                                const Value& jsonRange) {
    nodeValue_.populate(typeString, jsonVal, jsonRange, fullName());
}

Ref<OSCMessage> J5OSCNode::createOSCMessage() const {
    auto value = nodeValue();
    return value ? value->createOSCMessage() : nullptr;
}

bool J5OSCNode::matchesFilterStringArray(const std::vector<std::string>* words) const {
    if (!words) return false;
    std::vector<std::string> folded;
    for (const auto& w : *words) {
        // Empty words are left out because find would report an empty string in any text. If no
        // word remains, nothing matches.
        if (!w.empty()) folded.push_back(mirror::foldForSearch(w));
    }
    if (folded.empty()) return false;
    auto matches = [&](const std::string& text) {
        if (text.empty()) return false;
        std::string haystack = mirror::foldForSearch(text);
        // One matching word is enough; the words need not all occur.
        for (const auto& w : folded) {
            if (haystack.find(w) != std::string::npos) return true;
        }
        return false;
    };
    if (matches(fullName()) || matches(oscDescription())) return true;
    // The store's item names are built after the full name and description have both missed.
    auto value = nodeValue();
    return value && matches(value->typeAndUIItemString());
}

Ref<OSCNode> J5OSCNode::findLocalNodeNamed(const std::string& name, bool createIfMissing) {
    return mirror::findOrCreateChild(selfRef<OSCNode>(), name, createIfMissing, false);
}

Ref<OSCNode> J5OSCNode::findNodeForAddressArray(const std::vector<std::string_view>& components, bool createIfMissing) {
    return mirror::resolvePath(selfRef<OSCNode>(), components, createIfMissing,
                               "-[J5OSCNode findNodeForAddressArray:createIfMissing:]");
}

void J5OSCNode::informDelegatesOfNameChange() {
    OSCNode::informDelegatesOfNameChange();
    // Runs after the base class call and reads fullName() afresh; without it the store would go on
    // creating messages for the old address.
    if (auto value = nodeValue()) value->setAddress(fullName());
}
