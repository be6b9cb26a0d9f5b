/*
 * Checks the array and dictionary helpers: searching and removing by pointer identity, splitting
 * two lists into shared and exclusive members, cleaning nested property lists, appending
 * dictionaries without duplicates, and reading a colour from numbers. The list helpers are tried
 * with strings, which compare by value, and with Token references, which compare by pointer.
 * Larger groups of inputs run as tables of cases, and the case name or value is printed on
 * failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/containers/CollectionAdditions.h"

namespace {

// Two tokens can hold the same number and still be different objects, which is what the identity
// tests need.
class Token : public Object {
public:
    static Ref<Token> make(int v) { return makeObject<Token>(v); }
    int value;

protected:
    explicit Token(int v) : value(v) {}
    friend struct ::ObjectFactory;
};

using Tokens = std::vector<Ref<Token>>;
using Strings = std::vector<std::string>;

TEST(ArrayIdentity, ComparesPointersNotEquality) {
    auto a = Token::make(1), twinOfA = Token::make(1), b = Token::make(2);
    Tokens list{a, b, a};
    EXPECT_EQ(arrays::indexOfIdenticalPtr(list, twinOfA), kNotFound);
    EXPECT_EQ(arrays::indexOfIdenticalPtr(list, Ref<Token>()), kNotFound);
    EXPECT_EQ(arrays::indexOfIdenticalPtr(list, b), 1);
    EXPECT_TRUE(arrays::containsIdenticalPtr(list, a.get()));

    // Removes the first match only: from a, b, a the later a stays. The result tells whether
    // anything was removed.
    EXPECT_TRUE(arrays::removeIdenticalPtr(list, a));
    EXPECT_EQ(list, (Tokens{b, a}));
    EXPECT_FALSE(arrays::removeIdenticalPtr(list, twinOfA));
    EXPECT_EQ(list, (Tokens{b, a}));
}

TEST(ArraySetOperations, EqualityAndIdentityForms) {
    // Each member of the second list can be matched once, so two x against one x give one x. The
    // result keeps the first list's order: a, b, c against c, a gives a, c.
    EXPECT_EQ(arrays::itemsCommonToArrayA(Strings{"x", "x"}, Strings{"x"}), Strings{"x"});
    EXPECT_EQ(arrays::itemsCommonToArrayA(Strings{"a", "b", "c"}, Strings{"c", "a"}), (Strings{"a", "c"}));
    // Exclusive members keep their repeats, so both a survive.
    EXPECT_EQ(arrays::itemsExclusiveTo(Strings{"a", "b", "a", "c"}, Strings{"b"}), (Strings{"a", "a", "c"}));

    auto x = Token::make(0), y = Token::make(0);
    EXPECT_EQ(arrays::identicalPtrsCommonToArrayA(Tokens{x, x, y}, Tokens{x, x}), (Tokens{x, x}));
    EXPECT_EQ(arrays::identicalPtrsCommonToArrayA(Tokens{x, x}, Tokens{x}), Tokens{x});
    EXPECT_EQ(arrays::identicalPtrsExclusiveTo(Tokens{x, y, y}, Tokens{x}), (Tokens{y, y}));
}

// Members are paired off one by one. With a, a, b against a, c, one a is common and the other
// stays in the first list's remainder.
TEST(ArraySetOperations, ThreeWaySplitIsAMultisetSplit) {
    struct Case {
        const char* name;
        std::optional<Strings> a, b;
        Strings priorB, onlyA, onlyB, common;
    } cases[] = {
        {"spec example", Strings{"a", "a", "b"}, Strings{"a", "c"}, {}, {"a", "b"}, {"c"}, {"a"}},
        {"no a", std::nullopt, Strings{"p", "q"}, {}, {}, {"p", "q"}, {}},
        {"no b", Strings{"p"}, std::nullopt, {}, {"p"}, {}, {}},
        {"earlier B-only members take part", Strings{"z"}, Strings{"c"}, {"z"}, {}, {"c"}, {"z"}},
    };
    for (const auto& c : cases) {
        // onlyB is both input and output. In the last case it starts with z, which pairs with the
        // z of the first list and moves to common, while c takes its place.
        Strings onlyA, onlyB = c.priorB, common;
        arrays::givenArrayA(c.a ? &*c.a : nullptr, c.b ? &*c.b : nullptr, &onlyA, &onlyB, &common);
        EXPECT_EQ(onlyA, c.onlyA) << c.name;
        EXPECT_EQ(onlyB, c.onlyB) << c.name;
        EXPECT_EQ(common, c.common) << c.name;
    }
    Strings a{"a"}, out1, out2;
    // With no output for the common members the call adds nothing, although the "no b" case shows
    // that a lone first list otherwise goes to its own output.
    arrays::givenArrayA<std::string>(&a, nullptr, &out1, &out2, nullptr);
    EXPECT_TRUE(out1.empty());
}

TEST(PropertyListCollections, RecursiveRemovalAndDuplicateFreeAppend) {
    Value snap = Value::dictionary({
        {"thumb", Value(Value::Data{1, 2})},
        {"name", "n"},
        {"items", Value::array({Value(Value::Data{3}), 4, Value::dictionary({{"d", Value(Value::Data{})}, {"k", 5}})})},
    });
    // Removal reaches through arrays and the dictionaries inside them. Containers stay even when
    // they lose members, and empty data is removed like the rest.
    dicts::recursivelyRemoveObjectsOfClass(snap, Value::Type::Data);
    EXPECT_EQ(snap, Value::dictionary({{"name", "n"}, {"items", Value::array({4, Value::dictionary({{"k", 5}})})}}));

    Value list = Value::array({1, Value::dictionary({{"x", "y"}})});
    arrays::recursivelyRemoveObjectsOfClass(list, Value::Type::Dictionary);
    EXPECT_EQ(list, Value::array({1}));

    Value dicts = Value::array();
    EXPECT_TRUE(arrays::addDictIfNotEqualToContents(dicts, Value::dictionary({{"a", 1}})));
    EXPECT_FALSE(arrays::addDictIfNotEqualToContents(dicts, Value::dictionary({{"a", 1}})));
    // A null value is refused like a duplicate, so the list ends with just the two different
    // dictionaries.
    EXPECT_FALSE(arrays::addDictIfNotEqualToContents(dicts, Value()));
    EXPECT_TRUE(arrays::addDictIfNotEqualToContents(dicts, Value::dictionary({{"a", 2}})));
    EXPECT_EQ(dicts.size(), 2u);
}

TEST(PropertyListCollections, ColourFromNumbers) {
    struct Case {
        Value array;
        std::optional<ui::Color> color;
    } cases[] = {
        {Value::array({1, 0}), std::nullopt},
        {Value::array({1, 0.5, 0}), ui::Color{1, 0.5, 0, 1}},
        {Value::array({0.1, 0.2, 0.3, 0.4, 0.9}), ui::Color{0.1, 0.2, 0.3, 0.4}},
        {Value::array({2, -1, 0, 1}), ui::Color{2, -1, 0, 1}},  // not clamped
    };
    for (const auto& c : cases) EXPECT_EQ(arrays::rgbaColorFromContents(c.array), c.color) << c.array.debugString();
}

}  // namespace
