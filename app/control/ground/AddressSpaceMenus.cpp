/*
 * Turns a tree of OSC nodes into nested menus and reads the chosen address back from an item. Both
 * builders recurse with the same target and action, so an item at whatever depth reports to one
 * place, and addressOfItem tells the handler which node was picked. The receiver menu wraps the
 * unfiltered builder and puts an item without an address on top.
 */
#include "app/control/ground/AddressSpaceMenus.h"

namespace {
// Whether the node or a node below it is of a listed type.
bool listsBelow(const Ref<OSCNode>& node, const std::set<int>& types, int depth = 0) {
    if (types.count(node->nodeType())) return true;
    // The type test comes first, so a node at depth 65 can still match, but its children are not
    // searched; this bounds the recursion.
    if (depth > 64) return false;
    // A hidden child cuts off its whole branch, as it does in the menus, so a listed node below it
    // does not count.
    for (const auto& child : node->nodeContents())
        if (!child->hiddenInMenu() && listsBelow(child, types, depth + 1)) return true;
    return false;
}
}  // namespace

namespace addressspacemenus {
Ref<KXMenuRep> makeMenuForNode(const Ref<OSCNode>& node, const Ref<Object>& target, KXMenuItemRep::Action action) {
    if (!node) return nullptr;
    auto menu = KXMenuRep::initWithTitle(node->nodeName());
    for (const auto& child : node->nodeContents()) {
        if (child->hiddenInMenu()) continue;
        auto item = KXMenuItemRep::initWithTitle(child->nodeName());
        item->setTarget(target);
        item->setAction(action);
        item->setRepresentedObject(NodeAddressObject::make(child->fullName()));
        if (child->childCount() > 0) item->setSubmenu(makeMenuForNode(child, target, action));
        menu->addItem(item);
    }
    return menu;
}

Ref<KXMenuRep> makeMenuForNode(const Ref<OSCNode>& node, const std::set<int>& types, const Ref<Object>& target,
                               const KXMenuItemRep::Action& action) {
    if (!node) return nullptr;
    auto menu = KXMenuRep::initWithTitle(node->nodeName());
    const auto itemFor = [&](const Ref<OSCNode>& n) {
        auto item = KXMenuItemRep::initWithTitle(n->nodeName());
        item->setTarget(target);
        item->setAction(action);
        item->setRepresentedObject(NodeAddressObject::make(n->fullName()));
        return item;
    };
    for (const auto& child : node->nodeContents()) {
        if (child->hiddenInMenu() || !listsBelow(child, types)) continue;
        auto item = itemFor(child);
        if (child->childCount() > 0) {
            Ref<KXMenuRep> sub = makeMenuForNode(child, types, target, action);
            // Both inserts go to index 0, so the later one ends on top: [A, B] becomes [separator,
            // A, B], then [child, separator, A, B].
            if (types.count(child->nodeType())) {
                sub->insertItem(KXMenuItemRep::initSeparator(), 0);
                sub->insertItem(itemFor(child), 0);
            }
            if (!sub->itemArray()->lockCreateArrayCopy().empty()) item->setSubmenu(sub);
        }
        menu->addItem(item);
    }
    return menu;
}

Ref<KXMenuRep> makeReceiverControllerMenuForNode(const Ref<OSCNode>& node, const Ref<Object>& target,
                                                 KXMenuItemRep::Action action) {
    Ref<KXMenuRep> menu = makeMenuForNode(node, target, action);
    if (!menu) return nullptr;
    menu->insertItem(KXMenuItemRep::initSeparator(), 0);
    auto clear = KXMenuItemRep::initWithTitle(std::string("Clear Receiver"));
    clear->setTarget(target);
    clear->setAction(std::move(action));
    menu->insertItem(clear, 0);
    return menu;
}

std::string addressOfItem(const Object* item) {
    // The cast gives null for a null item or another kind of object; an item without an address
    // object, such as "Clear Receiver", also ends as "".
    auto* rep = dynamic_cast<const KXMenuItemRep*>(item);
    auto address = rep ? std::dynamic_pointer_cast<NodeAddressObject>(rep->representedObject()) : nullptr;
    return address ? address->address() : std::string();
}
}  // namespace addressspacemenus
