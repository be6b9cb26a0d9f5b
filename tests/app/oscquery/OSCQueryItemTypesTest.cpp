/*
 * Table-driven tests of how a value's type tags and range decide its control, the items of its
 * pop-up and the bounds of its slider. The cases pass through store(), which builds a node value
 * from a type string and JSON text, and the functions under test then read that value at an index.
 * One test also installs the classifier behind the valrefitems function, shared state that it has
 * to reset before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/oscquery/OSCQueryItemTypes.h"

namespace {
using namespace valrefitems;

// The texts are parsed with value(), so a case with malformed JSON throws and fails its test
// instead of running with an empty range. The JSON text "null" means no value or no range.
Ref<J5OSCNodeValue> store(const char* type, const char* range, const char* value = "null") {
    return J5OSCNodeValue::initWithTypeString(std::string(type), oscqueryjson::valueFromString(value).value(),
                                              oscqueryjson::valueFromString(range).value(), std::string("/v"));
}

// The integer cases pin the border between menu and slider: 0 to 128 is 129 values and still a
// pop-up, 0 to 129 is 130 and becomes a slider. A reversed range such as 3 to 1 stays a pop-up,
// and 4 to 4, a single value, is a momentary button.
TEST(OSCQueryItemTypes, EachValueTypeAndRangeGetsItsControl) {
    struct Case {
        const char* type;
        const char* range;
        // How many values the control starting at index 0 covers, 4 for "ffff".
        int32_t count;
        int32_t item;
    } cases[] = {
        {"f", "null", 1, kItemSlider},
        {"ff", "null", 2, kItem2DPosition},
        {"ffff", "null", 4, kItemMultiSlider},
        {"f", R"([{"VALS": [0.25, 0.75]}])", 1, kItemPopUpButton},
        {"i", R"([{"MIN": 0, "MAX": 128}])", 1, kItemPopUpButton},
        {"i", R"([{"MIN": 0, "MAX": 129}])", 1, kItemSlider},
        {"i", R"([{"MIN": 3, "MAX": 1}])", 1, kItemPopUpButton},
        {"i", R"([{"MIN": 0, "MAX": 1}])", 1, kItemToggle},
        {"i", R"([{"MIN": 4, "MAX": 4}])", 1, kItemMomentaryButton},
        {"i", R"([{"MIN": 5}])", 1, kItemPopUpButton},
        {"i", R"([{"VALS": [1, 0]}])", 1, kItemToggle},
        {"i", R"([{"VALS": [0, 2]}])", 1, kItemPopUpButton},
        {"i", R"([{"VALS": [0, 1, 2]}])", 1, kItemPopUpButton},
        // The full 32-bit range and a 64-bit one past it: sliders, not menus of billions.
        {"i", R"([{"MIN": -2147483648, "MAX": 2147483647}])", 1, kItemSlider},
        {"h", R"([{"MIN": 0, "MAX": 4294967396}])", 1, kItemSlider},
        {"h", R"([{"MIN": -9223372036854775808, "MAX": 9223372036854775807}])", 1, kItemSlider},
        {"hhh", R"([{"MIN": 0, "MAX": 1}, {"MIN": 0, "MAX": 1}, {"MIN": 0, "MAX": 1}])", 3, kItemMultiToggle},
        {"s", "null", 1, kItemTextInput},
        {"c", "null", 1, kItemTextInput},
        {"s", R"([{"VALS": ["a", "b"]}])", 1, kItemPopUpButton},
        {"r", "null", 1, kItemColorInput},
        {"T", "null", 1, kItemToggle},
        {"N", "null", 1, kItemMomentaryButton},
        {"II", "null", 2, kItemMultiMomentary},
    };
    for (const auto& c : cases) {
        auto v = store(c.type, c.range);
        // The checks before the two EXPECT lines have to stop the test, because v and ref are
        // dereferenced next.
        ASSERT_TRUE(v) << c.type;
        auto ref = v->valueRefForIndex(0);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->valueCount(), c.count) << c.type << " " << c.range;
        EXPECT_EQ(oscqitems::itemTypeForValueRef(*ref, *v), c.item) << c.type << " " << c.range;
    }
    // The values inside a run start no control of their own.
    auto run = store("ffff", "null");
    EXPECT_EQ(oscqitems::itemTypeForValueRef(*run->valueRefForIndex(1), *run), kItemNone);
    // From here the valrefitems function answers by the oscqitems rules. Without the reset below,
    // later tests in this process would be classified by them too.
    oscqitems::installClassifier();
    EXPECT_EQ(valrefitems::itemTypeForValueRef(*run->valueRefForIndex(0), *run), kItemMultiSlider);
    valrefitems::classifier.reset();
}

// With one bound missing, 16 integers are listed: MIN 5 gives 5 to 20, MAX 10 gives -6 to 9. MIN
// 2147483640 gives just 8, since the list stops at 2147483647 instead of wrapping.
TEST(OSCQueryItemTypes, PopUpsListAtMost129IntegersOfTheValuesType) {
    struct Case {
        const char* type;
        const char* range;
        size_t count;
        const char* first;
        const char* last;
    } cases[] = {
        {"i", R"([{"MIN": 0, "MAX": 128}])", 129, "0", "128"},
        {"i", R"([{"MIN": 3, "MAX": 1}])", 0, "", ""},
        {"i", R"([{"MIN": 5}])", 16, "5", "20"},
        {"i", R"([{"MAX": 10}])", 16, "-6", "9"},
        {"i", "null", 16, "0", "15"},
        {"i", R"([{"MIN": 2147483640}])", 8, "2147483640", "2147483647"},
        {"h", R"([{"MIN": 0, "MAX": 4294967396}])", 129, "0", "128"},
        {"i", R"([{"VALS": [7, 3]}])", 2, "7", "3"},
    };
    for (const auto& c : cases) {
        auto v = store(c.type, c.range);
        const auto items = oscqitems::popUpItems(*v, 0);
        ASSERT_EQ(items.size(), c.count) << c.range;
        // The reversed range expects no items, and an empty list has no front or back to look at.
        if (items.empty()) continue;
        EXPECT_EQ(items.front().title, c.first) << c.range;
        EXPECT_EQ(items.back().title, c.last) << c.range;
        EXPECT_EQ(int32_t(items.front().value.type()), v->valTypeForIndex(0)) << c.range;
    }
}

// A missing bound is filled in from the other: MIN 10 gives 10 to 110, MIN 0.5 gives 0.5 to 1. An
// equal or reversed pair becomes MIN to MIN + 1. Bounds the type can't hold fall back to 0 to 1,
// as does -1e308 to 1e308, whose width of 2e308 overflows a double.
TEST(OSCQueryItemTypes, SliderRangesAreFiniteAndNeverEmpty) {
    struct Case {
        const char* type;
        const char* range;
        double min, max;
    } cases[] = {
        {"f", "null", 0, 1},
        {"f", R"([{"MIN": 10}])", 10, 110},
        {"f", R"([{"MIN": 0.5}])", 0.5, 1},
        {"f", R"([{"MAX": -5}])", -105, -5},
        {"f", R"([{"MAX": 3}])", 0, 3},
        {"f", R"([{"MIN": 1}])", 1, 2},
        {"f", R"([{"MAX": 0}])", 0, 1},
        {"f", R"([{"MIN": 2, "MAX": 2}])", 2, 3},
        {"f", R"([{"MIN": 5, "MAX": 1}])", 5, 6},
        {"f", R"([{"MIN": 0, "MAX": 1e300}])", 0, 1},
        {"d", R"([{"MIN": -1e308, "MAX": 1e308}])", 0, 1},
    };
    for (const auto& c : cases) {
        auto v = store(c.type, c.range);
        const auto [min, max] = oscqitems::sliderRange(*v, 0);
        EXPECT_TRUE(std::isfinite(min) && std::isfinite(max) && max > min) << c.range;
        EXPECT_DOUBLE_EQ(min, c.min) << c.range;
        EXPECT_DOUBLE_EQ(max, c.max) << c.range;
    }
    using P = std::pair<int32_t, int32_t>;
    // The two factors multiply to n, the smaller first and as close together as they go: 12 is 3
    // by 4, while the prime 7 stays 1 by 7.
    const std::pair<int32_t, P> splits[] = {{1, {1, 1}}, {2, {1, 2}},  {6, {2, 3}},
                                            {7, {1, 7}}, {12, {3, 4}}, {16, {4, 4}}};
    for (const auto& [n, split] : splits) EXPECT_EQ(oscqitems::elementSplit(n), split) << n;
}
}  // namespace
