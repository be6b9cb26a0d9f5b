#pragma once
// Menus of an address space's nodes, for choosing a source: one item per child of a node
// (in name order, hidden nodes left out); a child that has children of its own opens a
// submenu of them. Every item sends the action to the target and carries its node's full
// address as its represented object.

#include <set>
#include <string>

#include "app/foundation/menus/KXMenuRep.h"
#include "platform/osc/OSCNode.h"

// A node's full address as a menu item's represented object.
class NodeAddressObject : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<NodeAddressObject> make(std::string address) {
        return makeObject<NodeAddressObject>(std::move(address));
    }
    const std::string& address() const { return address_; }
    std::string description() const override { return address_; }

protected:
    explicit NodeAddressObject(std::string address) : address_(std::move(address)) {}

private:
    const std::string address_;
};

namespace addressspacemenus {
// nullptr for no node.
Ref<KXMenuRep> makeMenuForNode(const Ref<OSCNode>& node, const Ref<Object>& target, KXMenuItemRep::Action action);
// The same restricted to the nodes of the listed types and those that lead to one; a listed
// node that holds others heads its submenu with an item for itself, so it can be chosen too.
Ref<KXMenuRep> makeMenuForNode(const Ref<OSCNode>& node, const std::set<int>& types, const Ref<Object>& target,
                               const KXMenuItemRep::Action& action);
// The source menu of a receiver: "Clear Receiver" (same target and action, no address), a
// separator, then the node's menu. nullptr for no node.
Ref<KXMenuRep> makeReceiverControllerMenuForNode(const Ref<OSCNode>& node, const Ref<Object>& target,
                                                 KXMenuItemRep::Action action);
// The address an item of such a menu carries ("" for none).
std::string addressOfItem(const Object* item);
}  // namespace addressspacemenus
