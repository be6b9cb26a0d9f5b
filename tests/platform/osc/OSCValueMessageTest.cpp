/*
 * Exercises OSC addresses, values, messages and patterns through their public functions.
 * Addresses, value conversions and patterns are mostly checked by tables of cases walked by a loop
 * that prints the failing input. Address rules are tested twice, once on the path helpers and once
 * through message creation, which returns null for a bad address. Pattern matching is also tested
 * twice: by hand-picked cases, and by comparing the compiled form with a small recursive matcher
 * over generated patterns and names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"
#include "platform/osc/OSCValue.h"

TEST(OSCPath, ValidityAndSanitising) {
    struct Case {
        const char* input;
        bool valid;
        const char* sanitised;
    };
    const Case cases[] = {
        {"/MIDI/ch. 3/ctrl [7]", true, "/MIDI/ch. 3/ctrl [7]"},
        {"/<No Src Chosen>", true, "/<No Src Chosen>"},
        {"/Mouse/X", true, "/Mouse/X"},
        {"/layer/*/opacity", true, "/layer/_/opacity"},
        {"Mouse/X", false, "/Mouse/X"},
        {"/Mouse/X/", false, "/Mouse/X"},
        {"//Mouse///X", false, "/Mouse/X"},
        {"/", false, ""},
        {"", false, ""},
        {"/a#b,c", false, "/a_b_c"},
        {"/a\tb\x01", false, "/ab"},
        {"/caf\xc3\xa9", true, "/caf\xc3\xa9"},
        {"/bad\xff\xfeutf8", false, "/badutf8"},
        {"/\xc0\xaf", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osc::isValidAddress(c.input), c.valid) << c.input;
        EXPECT_EQ(osc::stringBySanitizingForOSCPath(c.input), c.sanitised) << c.input;
        std::string s = osc::stringBySanitizingForOSCPath(c.input);
        EXPECT_TRUE(s.empty() || osc::isValidAddress(s)) << "sanitised form must be valid: " << s;
    }
    EXPECT_EQ(osc::trimFirstAndLastSlashes("/a/b/"), "a/b");
}

TEST(OSCValue, ConvertingReadsOfEveryType) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        OSCValue value;
        double asDouble;
        int32_t asInt;
        bool asBool;
    };
    // Integer reads drop the fraction and stop at the int32 limit, so 2.75 gives 2, and 2^40 and
    // infinity both give the maximum. The boolean is not taken from the integer: 0.25 reads as 0
    // but is true. Text that is no number, nil and colours read as zero and false.
    const Case cases[] = {
        {OSCValue::createWithInt(-7), -7, -7, true},
        {OSCValue::createWithFloat(0.25f), 0.25, 0, true},
        {OSCValue::createWithDouble(2.75), 2.75, 2, true},
        {OSCValue::createWithLongLong(int64_t{1} << 40), 1099511627776.0, std::numeric_limits<int32_t>::max(), true},
        {OSCValue::createWithBool(true), 1, 1, true},
        {OSCValue::createWithBool(false), 0, 0, false},
        {OSCValue::createWithChar('A'), 65, 65, true},
        {OSCValue::createWithString("0.5"), 0.5, 0, true},
        {OSCValue::createWithString("abc"), 0, 0, false},
        {OSCValue::createWithNil(), 0, 0, false},
        {OSCValue::createWithInfinity(), inf, std::numeric_limits<int32_t>::max(), true},
        {OSCValue::createWithColor({1, 0, 0, 1}), 0, 0, false},
    };
    for (const auto& c : cases) {
        // Exact comparison works because the finite numbers in the table have exact binary forms
        // and infinity equals itself.
        EXPECT_EQ(c.value.calculateDoubleValue(), c.asDouble) << c.value.description();
        EXPECT_EQ(c.value.calculateIntValue(), c.asInt) << c.value.description();
        EXPECT_EQ(c.value.calculateBoolValue(), c.asBool) << c.value.description();
    }
    // NaN stays out of the table because it never equals itself, so the double column could not be
    // compared.
    EXPECT_EQ(OSCValue::createWithDouble(std::nan("")).calculateIntValue(), 0);
}

TEST(OSCValue, TypeTagsCompareAndConversion) {
    for (int t = 1; t <= 13; ++t) {
        auto type = static_cast<OSCValueType>(t);
        EXPECT_EQ(OSCValue::typeForTypeTagChar(OSCValue::typeTagCharForType(type)), type) << t;
    }
    // Bool has one tag for true and one for false, but the loop tries a single character per type,
    // so F needs its own check.
    EXPECT_EQ(OSCValue::typeForTypeTagChar('F'), OSCValueType::Bool);
    EXPECT_EQ(OSCValue::typeForTypeTagChar('x'), OSCValueType::Unknown);

    EXPECT_EQ(OSCValue::createWithFloat(0.5f).compare(OSCValue::createWithFloat(0.5f)), 0);
    EXPECT_NE(OSCValue::createWithFloat(0.5f).compare(OSCValue::createWithDouble(0.5)), 0) << "type counts";
    EXPECT_NE(OSCValue::createWithString("a").compare(OSCValue::createWithString("b")), 0);

    auto arr = OSCValue::createArray();
    arr.addValue(OSCValue::createWithInt(1));
    auto copy = arr;
    copy.addValue(OSCValue::createWithInt(2));
    EXPECT_EQ(arr.valueArray().size(), 1u) << "copies of an array do not share later additions";
    EXPECT_EQ(copy.typeTagString(), "[ii]");

    // A failed conversion gives an empty result, unlike the calculate functions, which fall back
    // to 0 for text such as "abc".
    EXPECT_EQ(OSCValue::createWithString("12").createValByConvertingToType(OSCValueType::Int)->intValue(), 12);
    EXPECT_FALSE(OSCValue::createWithString("x").createValByConvertingToType(OSCValueType::Float));
    EXPECT_FALSE(OSCValue::createWithColor({}).createValByConvertingToType(OSCValueType::Double));
    // Channels are scaled to 0-255 and written as red, green, blue, alpha: 0.5 * 255 = 127.5,
    // which rounds to 128, hex 80.
    EXPECT_EQ(OSCValue::createWithColor({1, 0.5, 0, 1}).jsonValue().asString(), "#FF8000FF");
    // JSON has no NaN, so null takes its place.
    EXPECT_TRUE(OSCValue::createWithDouble(std::nan("")).jsonValue().isNull());
}

TEST(OSCMessage, AddressesAndValueAccess) {
    for (const char* bad : {"", "/", "noslash", "/a//b", "/a/", "/a\nb", "/a#b", "/\xff"}) {
        EXPECT_EQ(OSCMessage::createWithAddress(bad), nullptr) << bad;
    }
    auto msg = OSCMessage::createWithAddress("/MIDI/ch. 1/ctrl [7]");
    ASSERT_TRUE(msg);
    // Square brackets in an address do not set the wildcard flag, although the pattern matcher
    // reads them as a character set.
    EXPECT_FALSE(msg->wildcardsInAddress());
    EXPECT_TRUE(OSCMessage::createWithAddress("/a/*")->wildcardsInAddress());
    EXPECT_EQ(msg->value(), nullptr);
    EXPECT_EQ(msg->calculateDoubleValue(), 0);

    msg->addFloat(0.1f);
    auto arr = OSCValue::createArray();
    arr.addValue(OSCValue::createWithInt(5));
    arr.addValue(OSCValue::createWithString("s"));
    msg->addValue(arr);
    msg->addBOOL(true);
    // The array counts as one value here, but flat indexes step into it and give the array itself
    // no index: 0 is the float, 1 and 2 are its elements, 3 is the boolean.
    EXPECT_EQ(msg->valueCount(), 3);
    EXPECT_EQ(msg->valueAtIndex(-1), nullptr);
    EXPECT_EQ(msg->valueAtIndex(3), nullptr);
    EXPECT_EQ(msg->valueAtFlatIndex(1)->intValue(), 5);
    EXPECT_EQ(msg->valueAtFlatIndex(2)->stringValue(), "s");
    EXPECT_TRUE(msg->valueAtFlatIndex(3)->boolValue());
    EXPECT_EQ(msg->valueAtFlatIndex(4), nullptr);
    EXPECT_EQ(msg->typeTagString(), ",f[is]T");
}

namespace {
// The plain recursive reading of '?', '*', "[ab]" and literals, for short texts.
bool naiveMatch(std::string_view p, std::string_view n) {
    if (p.empty()) return n.empty();
    // A star either matches nothing and is dropped, or swallows one letter and stays. This comes
    // before the empty-name check because a trailing star may match an empty rest.
    if (p[0] == '*') return naiveMatch(p.substr(1), n) || (!n.empty() && naiveMatch(p, n.substr(1)));
    if (n.empty()) return false;
    // Must precede the literal comparison, which would otherwise take '[' as an ordinary
    // character.
    if (p.substr(0, 4) == "[ab]") return (n[0] == 'a' || n[0] == 'b') && naiveMatch(p.substr(4), n.substr(1));
    return (p[0] == '?' || p[0] == n[0]) && naiveMatch(p.substr(1), n.substr(1));
}
}  // namespace

TEST(OSCPath, CompiledPatternsAgreeWithThePlainReading) {
    // Every pattern of up to five of these pieces against every name of up to five letters.
    const char* const pieces[] = {"a", "b", "?", "*", "[ab]"};
    // Both lists grow while they are walked, so the loops use indexes; a push may reallocate and
    // invalidate iterators.
    std::vector<std::string> patterns{""}, names{""};
    for (size_t at = 0; at < patterns.size() && patterns.size() < 4000; ++at)
        for (const char* piece : pieces)
            if (patterns[at].size() < 8) patterns.push_back(patterns[at] + piece);
    // Gives 1 + 3 + 9 + 27 + 81 + 243 = 364 names. The letter c occurs in no pattern piece, so
    // only '?' and '*' can match it.
    for (size_t at = 0; at < names.size(); ++at)
        if (names[at].size() < 5)
            for (const char* letter : {"a", "b", "c"}) names.push_back(names[at] + letter);
    for (const auto& p : patterns) {
        // Compiled once and reused for every name, so a match must not depend on the ones before
        // it.
        const osc::Pattern compiled(p);
        for (const auto& n : names)
            ASSERT_EQ(compiled.matches(n), naiveMatch(p, n)) << "pattern '" << p << "' name '" << n << "'";
    }
}

TEST(OSCPath, PatternMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // An unclosed bracket is matched as plain text. In the last case the braces take the first 2
    // and the star takes the second.
    const Case cases[] = {
        {"opacity", "opacity", true},
        {"opacity", "opacit", false},
        {"op*", "opacity", true},
        {"*ty", "opacity", true},
        {"*", "", true},
        {"o?acity", "opacity", true},
        {"o?acity", "oacity", false},
        {"[0-9]", "7", true},
        {"[!0-9]", "7", false},
        {"[abc]x", "bx", true},
        {"{red,green}", "green", true},
        {"{red,green}", "blue", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"[unclosed", "[unclosed", true},
        {"layer{1,2}*", "layer22", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osc::patternMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    // The name holds no x, so a matcher that backtracks at each star would try every way of
    // sharing 4000 letters among 40 stars before giving up. Such a matcher would show up as a test
    // that does not finish, not as a wrong answer.
    EXPECT_FALSE(osc::patternMatches(std::string(40, '*') + "x", std::string(4000, 'a'))) << "no blow-up on stars";
}
