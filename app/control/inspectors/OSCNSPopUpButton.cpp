/*
 * Turns a press into a freshly built address menu, and the chosen item into a call to the
 * delegate. Mouse and action both arrive at pressed, which pops the menu up only if prepareMenu
 * could fill menu_. The item's handler comes back through oscNodeChosen, which drops the menu and
 * its model again.
 */
#include "app/control/inspectors/OSCNSPopUpButton.h"

#include "app/control/ground/AddressSpaceMenus.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"

Ref<OSCNSPopUpButton> OSCNSPopUpButton::initWithFrame(const gfx::Rect& frame) {
    auto b = makeObject<OSCNSPopUpButton>(frame);
    b->setAction(ui::Action::bind(b, &OSCNSPopUpButton::pressed));
    return b;
}

OSCNSPopUpButton::OSCNSPopUpButton(const gfx::Rect& frame) : ui::Button(frame, ui::ButtonType::MomentaryPushIn) {
    setTitle(kTitle);
}

bool OSCNSPopUpButton::prepareMenu() {
    // The button owns the model built with this handler, so a strong capture could keep both alive
    // for good.
    auto weakSelf = WeakRef<OSCNSPopUpButton>(selfRef<OSCNSPopUpButton>());
    auto rep = addressspacemenus::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), shared_from_this(),
                                                  [weakSelf](Object* item) {
                                                      if (auto self = weakSelf.lock()) self->oscNodeChosen(item);
                                                  });
    if (!rep) return false;
    menuModel_ = rep;
    menu_ = rep->createNSMenuFromMe();
    return menu_ != nullptr;
}

void OSCNSPopUpButton::mouseDown(const ui::Event&) { pressed(this); }

void OSCNSPopUpButton::pressed(Object*) {
    if (!prepareMenu()) return;
    // oscNodeChosen resets menu_, possibly while the popup call is still running; this local
    // reference keeps the menu alive until it returns.
    Ref<ui::Menu> shown = menu_;
    shown->popUpMenuPositioningItem(nullptr, gfx::Point(0, 0), this);
}

void OSCNSPopUpButton::oscNodeChosen(Object* item) {
    std::string address = addressspacemenus::addressOfItem(item);
    if (address.empty())
        if (auto* platformItem = dynamic_cast<ui::MenuItem*>(item))
            if (auto node = std::dynamic_pointer_cast<NodeAddressObject>(platformItem->representedObject()))
                address = node->address();
    if (!address.empty())
        if (auto d = std::dynamic_pointer_cast<OSCKXPopUpButtonDelegateProtocol>(delegate())) d->oscNodeChosen(address);
    menu_.reset();
    menuModel_.reset();
    setTitle(kTitle);
}
