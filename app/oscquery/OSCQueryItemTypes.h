#pragma once
// Which control the OSCQuery client gives a remote value, and how that control is seeded:
// the item type of a value reference, the entries of a pop-up, the range of a slider and
// the grid of a multi-control. Integer ranges are read in 64 bits, so a full 32-bit or a
// large 64-bit range is a slider, never a menu of billions of entries; ranges that are empty,
// inverted or not finite become usable ones.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/control/mirror/J5OSCNodeValue.h"
#include "app/control/mirror/ValueRefItemTypes.h"

namespace oscqitems {
// A pop-up lists at most this many integers (0 to 128 above the minimum).
inline constexpr int64_t kMaxPopUpSpan = 128;

// 0 (none) for a count of 0 or less, an index past the values or an unknown type.
int32_t itemTypeForValueRef(const J5OSCNodeValueRef& ref, J5OSCNodeValue& value);

struct PopUpItem {
    std::string title;
    OSCValue value;
};
// The possible values; else the integers from the minimum to the maximum (at most
// kMaxPopUpSpan + 1, none when the maximum is below the minimum); else 16 integers from the
// minimum, or up to the maximum - 1, or from 0. Integers a 32-bit value cannot hold are left
// out of an 'i' value's list.
std::vector<PopUpItem> popUpItems(J5OSCNodeValue& value, int32_t index);

// A slider's range from the minimum and maximum at the index: finite, with a finite span and
// max > min.
std::pair<double, double> sliderRange(J5OSCNodeValue& value, int32_t index);

// The factor pair of n (n >= 1) whose members differ least: (smaller, larger).
std::pair<int32_t, int32_t> elementSplit(int32_t count);

// Installs itemTypeForValueRef as the value store's classifier.
void installClassifier();
}  // namespace oscqitems
