/*
 * Finds the control kind of a value reference and gives kinds their display names. References that
 * cannot have a control are screened out before the installed classifier is asked.
 */
#include "app/control/mirror/ValueRefItemTypes.h"

#include "app/control/mirror/J5OSCNodeValue.h"

namespace valrefitems {
Hook<int32_t(const J5OSCNodeValueRef&, J5OSCNodeValue&)> classifier("valrefitems::classifier", kItemNone);

int32_t itemTypeForValueRef(const J5OSCNodeValueRef& ref, J5OSCNodeValue& store) {
    // A count of 0 marks a value that an earlier reference's control already covers. In a store of
    // 3 values, index 3 is refused and index 2 goes on to the classifier.
    if (ref.valueCount() <= 0 || ref.index() >= store.numberOfValues()) return kItemNone;
    return classifier(ref, store);
}

std::string stringForItemType(int32_t type) {
    switch (type) {
        case kItemNone: return "";
        case kItemPopUpButton: return "Pop-Up Button";
        case kItemToggle: return "Toggle";
        case kItemSlider: return "Slider";
        case kItemTextInput: return "Text Input";
        case kItemColorInput: return "Color Input";
        case kItemMomentaryButton: return "Momentary Button";
        case kItem2DPosition: return "2D Position";
        case kItemMultiSlider: return "Multi-Slider";
        case kItemMultiMomentary: return "Multi-Momentary";
        case kItemMultiToggle: return "Multi-Toggle";
        default: return "??";
    }
}
}  // namespace valrefitems
