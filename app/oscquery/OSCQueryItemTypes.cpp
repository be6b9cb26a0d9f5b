/*
 * Chooses a control for one element of a remote value and works out what fills it.
 * itemTypeForValueRef goes by the element's type, then its possible values or limits, and uses the
 * reference's value count to pick a single or a multi control. popUpItems and sliderRange read the
 * same limits again on their own, so a change to the integer rules in one place must be matched in
 * the others. The functions keep no state between calls.
 */
#include "app/oscquery/OSCQueryItemTypes.h"

#include <cmath>
#include <limits>

#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "platform/foundation/Log.h"

namespace oscqitems {
namespace {
using namespace valrefitems;

bool isIntegerType(OSCValueType t) { return t == OSCValueType::Int || t == OSCValueType::LongLong; }

// A limit that is infinite or NaN counts as missing, so sliderRange has one kind of absence to
// handle.
std::optional<double> finiteDouble(const std::optional<OSCValue>& v) {
    if (!v) return std::nullopt;
    const double d = v->calculateDoubleValue();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// An integer of the value's own type; nullopt when a 32-bit value cannot hold it.
std::optional<OSCValue> integerOfType(OSCValueType type, __int128 n) {
    if (type == OSCValueType::Int) {
        // Tested before the cast, which would not keep the number: 2147483648 is left out rather
        // than listed as another value.
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return OSCValue::createWithInt(int32_t(n));
    }
    if (n < std::numeric_limits<int64_t>::min() || n > std::numeric_limits<int64_t>::max()) return std::nullopt;
    return OSCValue::createWithLongLong(int64_t(n));
}

// n must fit 64 bits; popUpItems calls this only after integerOfType has accepted the number.
std::string decimal(__int128 n) { return std::to_string(int64_t(n)); }
}  // namespace

int32_t itemTypeForValueRef(const J5OSCNodeValueRef& ref, J5OSCNodeValue& value) {
    const int32_t k = ref.index(), n = ref.valueCount();
    if (n <= 0 || k < 0 || k >= value.numberOfValues()) return kItemNone;
    const auto type = OSCValueType(value.valTypeForIndex(k));
    const auto possible = value.possibleValsForIndex(k);
    const bool hasPossible = possible && !possible->empty();
    switch (type) {
        case OSCValueType::Int:
        case OSCValueType::LongLong: {
            if (hasPossible) {
                if (possible->size() != 2) return kItemPopUpButton;
                // Two possible values make a toggle only when they are 0 and 1, in either order; 0
                // and 5 stay a pop-up.
                const int64_t a = (*possible)[0].calculateLongLongValue(), b = (*possible)[1].calculateLongLongValue();
                return (a == 0 && b == 1) || (a == 1 && b == 0) ? kItemToggle : kItemPopUpButton;
            }
            const auto min = value.minValForIndex(k), max = value.maxValForIndex(k);
            // With a limit missing there is no span to measure; popUpItems then makes up a window
            // of 16 integers.
            if (!min || !max) return kItemPopUpButton;
            // In 128 bits: the span of a full 64-bit range still fits.
            const __int128 lo = min->calculateLongLongValue(), hi = max->calculateLongLongValue();
            if (lo == 0 && hi == 1) return n > 1 ? kItemMultiToggle : kItemToggle;
            if (lo == hi) return n > 1 ? kItemMultiMomentary : kItemMomentaryButton;
            // 0 to 128 has a span of 128 and stays a pop-up of 129 entries; 0 to 129 becomes a
            // slider.
            if (hi - lo > kMaxPopUpSpan) return n > 1 ? kItemMultiSlider : kItemSlider;
            return kItemPopUpButton;
        }
        case OSCValueType::Float:
        case OSCValueType::Double:
            if (hasPossible) return kItemPopUpButton;
            return n == 1 ? kItemSlider : n == 2 ? kItem2DPosition : kItemMultiSlider;
        case OSCValueType::String:
        case OSCValueType::Char: return hasPossible ? kItemPopUpButton : kItemTextInput;
        case OSCValueType::Color: return hasPossible ? kItemPopUpButton : kItemColorInput;
        case OSCValueType::Bool: return n > 1 ? kItemMultiToggle : kItemToggle;
        case OSCValueType::Nil:
        case OSCValueType::Infinity: return n > 1 ? kItemMultiMomentary : kItemMomentaryButton;
        default: return kItemNone;
    }
}

std::vector<PopUpItem> popUpItems(J5OSCNodeValue& value, int32_t index) {
    std::vector<PopUpItem> items;
    if (index < 0 || index >= value.numberOfValues()) return items;
    if (auto possible = value.possibleValsForIndex(index); possible && !possible->empty()) {
        for (const auto& v : *possible) items.push_back({v.calculateStringValue(), v});
        return items;
    }
    const auto type = OSCValueType(value.valTypeForIndex(index));
    // A type that is not an integer and has no possible values gets 32-bit integers as entries.
    const OSCValueType itemType = isIntegerType(type) ? type : OSCValueType::Int;
    const auto min = value.minValForIndex(index), max = value.maxValForIndex(index);
    __int128 from = 0, to = 15;
    if (min && max) {
        from = min->calculateLongLongValue();
        to = max->calculateLongLongValue();
        if (to - from > kMaxPopUpSpan) {
            KXLog("\t\terr: %s, %s lists only %lld of its values", "-[OSCQueryClientView _populatePopUp]",
                  value.address().c_str(), (long long)(kMaxPopUpSpan + 1));
            // Keeps the lowest 129 integers: 0 to 1000 lists 0 to 128.
            to = from + kMaxPopUpSpan;
        }
    } else if (min) {
        from = min->calculateLongLongValue();
        to = from + 15;
    } else if (max) {
        // Widened before the subtraction, so the lowest 64-bit maximum does not overflow. A
        // maximum of 10 alone lists -6 to 9.
        to = __int128(max->calculateLongLongValue()) - 1;
        from = to - 15;
    }
    // The 128-bit counter can step past the largest 64-bit integer, so the loop ends even when
    // that is the last entry.
    for (__int128 i = from; i <= to; ++i)
        if (auto v = integerOfType(itemType, i)) items.push_back({decimal(i), *v});
    return items;
}

std::pair<double, double> sliderRange(J5OSCNodeValue& value, int32_t index) {
    const auto lo = finiteDouble(value.minValForIndex(index)), hi = finiteDouble(value.maxValForIndex(index));
    double min = 0, max = 1;
    if (lo && hi) {
        min = *lo, max = *hi;
    } else if (lo) {
        // A minimum of 5 alone gives 5 to 105; 0.5 gives 0.5 to 1.
        min = *lo, max = *lo > 1 ? *lo + 100 : 1;
    } else if (hi) {
        // A maximum of -10 alone gives -110 to -10; 5 gives 0 to 5.
        min = *hi < 0 ? *hi - 100 : 0, max = *hi;
    }
    // An empty or inverted range (a minimum of 1 alone, a maximum of 0 alone) gets one unit.
    if (!(max > min)) max = min + 1;
    // A span past the double range would turn a slider's arithmetic infinite.
    if (!std::isfinite(max) || !std::isfinite(max - min) || !(max > min)) min = 0, max = 1;
    // The order max > min is tested twice because adding 1 to a huge minimum such as 1e300 changes
    // nothing; that case ends as 0 to 1.
    return {min, max};
}

// Tries divisors up to the square root and keeps the last one, which gives the closest pair: 12
// passes 1, 2 and 3 and yields (3, 4), while a prime such as 7 yields (1, 7). The square is taken
// in 64 bits so that it cannot overflow near the largest count.
std::pair<int32_t, int32_t> elementSplit(int32_t count) {
    if (count < 1) return {1, 1};
    int32_t best = 1;
    for (int32_t a = 1; int64_t(a) * a <= count; ++a)
        if (count % a == 0) best = a;
    return {best, count / best};
}

void installClassifier() {
    valrefitems::classifier.install(
        [](const J5OSCNodeValueRef& ref, J5OSCNodeValue& value) { return itemTypeForValueRef(ref, value); });
}
}  // namespace oscqitems
