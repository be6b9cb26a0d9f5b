#include "app/control/ground/AddressSpaceMenus.h"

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
    auto* rep = dynamic_cast<const KXMenuItemRep*>(item);
    auto address = rep ? std::dynamic_pointer_cast<NodeAddressObject>(rep->representedObject()) : nullptr;
    return address ? address->address() : std::string();
}
}  // namespace addressspacemenus
