/*
 * Builds the box around a node pop-up and finds the pop-up in it again. Choices reach the element
 * because it is the pop-up's delegate.
 */
#include "app/elements/node/OSCNodeElementView.h"

#include "app/elements/taps/TapElementView.h"

namespace elementviews {
Ref<ElementBoxView> boxWithNodePopUp(const gfx::Rect& frame, const Ref<OSCNodeElement>& element) {
    Ref<OSCKXPopUpButton> popUp = OSCKXPopUpButton::initWithFrame(gfx::Rect(0, 0, 1, 1));
    popUp->setDelegate(element);
    popUp->setNodeTypeIndexes(OSCNodeElement::nodeTypes());
    // The stored address is added as an item so that there is a title to select, whether or not
    // its node exists now.
    if (const std::optional<std::string> address = element ? element->chosenNodeAddress() : std::nullopt) {
        popUp->addItemWithTitle(*address);
        popUp->selectItemWithTitle(*address, false);
    }
    return boxWithControl(frame, element, popUp);
}

Ref<OSCKXPopUpButton> nodePopUpOfBox(const Ref<ElementBoxView>& box) {
    if (!box || box->contentView()->subviews().empty()) return nullptr;
    // Relies on the pop-up being the first subview of the box's content view.
    return std::dynamic_pointer_cast<OSCKXPopUpButton>(box->contentView()->subviews().front());
}
}  // namespace elementviews
