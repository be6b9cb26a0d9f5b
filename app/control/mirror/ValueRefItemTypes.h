#pragma once
// The kind of control the OSCQuery client builds for a value reference, as the value store's
// text filter asks for it. The client installs its classifier; until then every reference
// has kind 0 (none). The classifier reads the store through its public operations, so it
// is never called while the store's lock is held.

#include <cstdint>
#include <string>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"

class J5OSCNodeValue;
class J5OSCNodeValueRef;

namespace valrefitems {
enum : int32_t {
    kItemNone = 0,
    kItemPopUpButton = 1,
    kItemToggle = 2,
    kItemSlider = 3,
    kItemTextInput = 4,
    kItemColorInput = 5,
    kItemMomentaryButton = 6,
    kItem2DPosition = 7,
    kItemMultiSlider = 8,
    kItemMultiMomentary = 9,
    kItemMultiToggle = 10,
};

// The client's kind for a reference (0 until installed).
extern Hook<int32_t(const J5OSCNodeValueRef& ref, J5OSCNodeValue& store)> classifier;
// 0 for a value count of 0 or less or an index past the store's values; else the classifier's.
int32_t itemTypeForValueRef(const J5OSCNodeValueRef& ref, J5OSCNodeValue& store);
// "" for 0, "Pop-Up Button", "Toggle", "Slider", ..., "??" for an unknown kind.
std::string stringForItemType(int32_t type);
}  // namespace valrefitems
