#pragma once
// A node of a local mirror of a remote OSCQuery tree (J5OSCAddressSpace). Every node
// carries the typed value store of the remote node's values, addressed by the node's full
// path; it follows renames. Children created below a mirror node are mirror nodes too.
//
// Creating lookups are safe from several threads at once: a missing child is made, then
// added under the tree's write lock, and when another thread added one of that name first,
// that one is the result, so concurrent resolves never make duplicate siblings.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/control/mirror/J5OSCNodeValue.h"
#include "platform/osc/OSCNode.h"

// The value store slot a mirror node and a mirror root share the handling of.
class J5OSCNodeValueSlot {
public:
    Ref<J5OSCNodeValue> get() const;
    // Replaces the store with one made for the address; no type string or no address clears it.
    void populate(const std::optional<std::string>& typeString, const Value& jsonVal, const Value& jsonRange,
                  const std::optional<std::string>& address);
    void clear();

private:
    mutable std::mutex lock_;
    Ref<J5OSCNodeValue> value_;
};

class J5OSCNode : public OSCNode {
public:
    // nullptr for an invalid node name.
    static Ref<J5OSCNode> createWithName(const std::string& name);

    void prepareToBeDeleted() override;

    // A new value store from TYPE, VALUE and RANGE (each may be null) for the node's full name.
    void populateNodeValueWithTypeString(const std::optional<std::string>& typeString, const Value& jsonVal,
                                         const Value& jsonRange);
    Ref<J5OSCNodeValue> nodeValue() const { return nodeValue_.get(); }
    // The store's message, or nullptr without a store.
    Ref<OSCMessage> createOSCMessage() const;
    // Whether any word occurs in the full name, the description or the store's control kinds,
    // ignoring case and diacritics. nullptr, or an empty word, matches nothing.
    bool matchesFilterStringArray(const std::vector<std::string>* words) const;

    using OSCNode::findLocalNodeNamed;
    Ref<OSCNode> findLocalNodeNamed(const std::string& name, bool createIfMissing);
    // The node at the end of the components below this one; missing nodes are created when
    // asked (those before the last get node type 1). nullptr (and a log line) for none.
    Ref<OSCNode> findNodeForAddressArray(const std::vector<std::string_view>& components, bool createIfMissing);

    // After a rename the store's address (and its references') follow the new full name.
    void informDelegatesOfNameChange() override;

protected:
    explicit J5OSCNode(std::string name) : OSCNode(std::move(name)) {}
    friend struct ::ObjectFactory;

private:
    J5OSCNodeValueSlot nodeValue_;
};

namespace mirror {
// The child of that name below parent, made as a mirror node when missing and asked for.
Ref<OSCNode> findOrCreateChild(const Ref<OSCNode>& parent, std::string_view name, bool createIfMissing,
                               bool intermediate);
// Walks the components from start, creating mirror nodes when asked.
Ref<OSCNode> resolvePath(const Ref<OSCNode>& start, const std::vector<std::string_view>& components,
                         bool createIfMissing, const char* operation);
// The text folded for searching: no diacritics, case folded.
std::string foldForSearch(const std::string& text);
}  // namespace mirror
