#include "app/control/mirror/ValueRefItemTypes.h"

#include "app/control/mirror/J5OSCNodeValue.h"
#include "platform/foundation/LockedValue.h"

namespace valrefitems {
namespace {
LockedValue<Classifier>& classifierSlot() {
    static LockedValue<Classifier> slot;
    return slot;
}
}  // namespace

void setClassifier(Classifier classifier) { classifierSlot().set(std::move(classifier)); }

int32_t itemTypeForValueRef(const J5OSCNodeValueRef& ref, J5OSCNodeValue& store) {
    if (ref.valueCount() <= 0 || ref.index() >= store.numberOfValues()) return kItemNone;
    Classifier classifier = classifierSlot().get();
    return classifier ? classifier(ref, store) : kItemNone;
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
