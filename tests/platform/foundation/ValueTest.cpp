/*
 * Pins down the dynamic value type: strict deep equality, converting reads with fallbacks,
 * container access that creates or replaces, independent copies, dates and debug text. Equality
 * and conversion run from tables whose rows carry a name for the failure message. The to... reads
 * convert between kinds, whereas the as... reads give an empty result for another kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/Value.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct EqualityCase {
    const char* name;
    Value a, b;
    bool equal;
};

TEST(Value, EqualityIsDeepAndStrictAboutKinds) {
    // Kinds are compared before contents, so 1 and 1.0 differ, even deep inside a container. NaN
    // equals itself here, unlike plain doubles, so a value holding one still equals its copy.
    const EqualityCase cases[] = {
        {"null", Value(), nullptr, true},
        {"int vs real", 1, 1.0, false},
        {"bool vs int", true, 1, false},
        {"bool vs real", false, 0.0, false},
        {"real", 0.5, 0.5, true},
        {"nan equals nan", kNaN, kNaN, true},
        {"zero signs", 0.0, -0.0, true},
        {"string vs data", "ab", Value(Value::Data{'a', 'b'}), false},
        {"data", Value(Value::Data{0, 1, 0}), Value(Value::Data{0, 1, 0}), true},
        {"date", Value(Value::Date{1.5}), Value(Value::Date{1.5}), true},
        {"date vs real", Value(Value::Date{1.5}), 1.5, false},
        {"nested equal", Value::dictionary({{"a", Value::array({1, "x", Value::dictionary({{"b", 2.5}})})}}),
         Value::dictionary({{"a", Value::array({1, "x", Value::dictionary({{"b", 2.5}})})}}), true},
        {"nested differs deep", Value::dictionary({{"a", Value::array({1, Value::dictionary({{"b", 2}})})}}),
         Value::dictionary({{"a", Value::array({1, Value::dictionary({{"b", 2.0}})})}}), false},
        {"array order", Value::array({1, 2}), Value::array({2, 1}), false},
        {"empty array vs empty dict", Value::array(), Value::dictionary(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Both directions are compared, so that equality can't depend on which operand is on the
        // left.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
    }
}

struct ConversionCase {
    const char* name;
    Value v;
    bool asBool;
    int64_t asInt;
    double asDouble;
    std::string asString;
};

TEST(Value, ConvertingReads) {
    const int64_t big = std::numeric_limits<int64_t>::max();
    const int64_t small = std::numeric_limits<int64_t>::min();
    // Fallbacks are true / -7 / -7.5 / "fb", so a case that falls back shows them.
    const ConversionCase cases[] = {
        {"null", Value(), true, -7, -7.5, "fb"},
        {"true", true, true, 1, 1, "1"},
        {"false", false, false, 0, 0, "0"},
        {"int", 42, true, 42, 42, "42"},
        {"zero", 0, false, 0, 0, "0"},
        {"negative real truncates toward zero", -2.7, true, -2, -2.7, "-2.7"},
        {"real shortest form", 0.1, true, 0, 0.1, "0.1"},
        {"real above int range clamps", 1e30, true, big, 1e30, "1e+30"},
        {"real below int range clamps", -1e30, true, small, -1e30, "-1e+30"},
        {"nan", kNaN, true, -7, kNaN, "nan"},
        {"numeric string", " 12 ", true, 12, 12, " 12 "},
        {"plus sign", "+3", true, 3, 3, "+3"},
        {"real string", "3.75", true, 3, 3.75, "3.75"},
        {"exponent string", "1e3", true, 1000, 1000, "1e3"},
        {"zero string", "0", false, 0, 0, "0"},
        {"overflowing integer string", "99999999999999999999", true, big, 1e20, "99999999999999999999"},
        {"yes", "YES", true, -7, -7.5, "YES"},
        {"false word", "False", false, -7, -7.5, "False"},
        {"not a number", "12abc", true, -7, -7.5, "12abc"},
        {"empty string", "", true, -7, -7.5, ""},
        {"double sign", "++1", true, -7, -7.5, "++1"},
        {"data", Value(Value::Data{1}), true, -7, -7.5, "fb"},
        {"array", Value::array({1}), true, -7, -7.5, "fb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.toBool(true), c.asBool) << c.name;
        EXPECT_EQ(c.v.toInt(-7), c.asInt) << c.name;
        // NaN compares unequal to everything as a double, so it needs its own check.
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(c.v.toDouble(-7.5))) << c.name;
        else
            EXPECT_DOUBLE_EQ(c.v.toDouble(-7.5), c.asDouble) << c.name;
        EXPECT_EQ(c.v.toString("fb"), c.asString) << c.name;
    }
    // Text beyond the range of a double still counts as a number: too large gives infinity and too
    // small gives 0, not the fallback of -1.
    EXPECT_EQ(Value("1e400").toDouble(), HUGE_VAL);
    EXPECT_EQ(Value("1e-400").toDouble(-1), 0.0);
}

TEST(Value, UnsignedAboveInt64BecomesReal) {
    // The largest uint64 doesn't fit int64. As a real it rounds to 2 to the power 64, and reading
    // it back as an integer clamps. The largest int64 below is the last value that stays an
    // integer.
    Value top(std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(top.isReal());
    EXPECT_DOUBLE_EQ(top.toDouble(), 18446744073709551615.0);
    EXPECT_EQ(top.toInt(), std::numeric_limits<int64_t>::max());
    Value fits(static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    EXPECT_TRUE(fits.isInteger());
    EXPECT_EQ(fits.toInt(), std::numeric_limits<int64_t>::max());
}

TEST(Value, ContainerAccess) {
    Value v;
    v["a"]["b"] = 1;  // null turns into dictionaries on the way down
    EXPECT_TRUE(v.isDictionary());
    EXPECT_EQ(v["a"]["b"], Value(1));
    // The const reference selects the reading operator, which returns null for a missing key; the
    // non-const one would insert it.
    const Value& cv = v;
    EXPECT_TRUE(cv["missing"].isNull());
    EXPECT_TRUE(cv["a"]["b"]["deeper"].isNull());
    EXPECT_FALSE(cv.has("missing"));
    EXPECT_TRUE(v.isDictionary()) << "const reads must not insert";
    EXPECT_EQ(v.size(), 1u);

    v.set("z", "last");
    v.set("m", 2);
    EXPECT_EQ(v.keys(), (std::vector<std::string>{"a", "m", "z"}));
    EXPECT_TRUE(v.remove("m"));
    EXPECT_FALSE(v.remove("m"));

    Value list;
    list.push_back(1);
    list.push_back("two");
    EXPECT_EQ(list, Value::array({1, "two"}));
    // An index past the end reads as null.
    EXPECT_TRUE(list.at(2).isNull());
    EXPECT_EQ(list.at(1).asString(), "two");

    Value scalar = 5;
    scalar["k"] = true;  // a non-dictionary is replaced by one
    EXPECT_EQ(scalar, Value::dictionary({{"k", true}}));
    EXPECT_FALSE(Value(3).remove("k"));
    EXPECT_TRUE(Value(3)["k"].isNull());

    // Parentheses make five bytes; braces would make one byte of value 5.
    EXPECT_EQ(Value(Value::Data(5)).size(), 5u);
    // Text doesn't count as a container, so empty() is true even though the string has characters.
    EXPECT_TRUE(Value("text").empty());
    EXPECT_TRUE(Value(1).asString().empty());
    EXPECT_TRUE(Value("x").asArray().empty());
}

TEST(Value, CopiesAreIndependent) {
    Value original = Value::dictionary({{"list", Value::array({1, 2})}});
    Value copy = original;
    // Changing a nested list is the telling step, as a shallow copy would share it with the
    // original.
    copy["list"].push_back(3);
    copy["new"] = "x";
    EXPECT_EQ(original, Value::dictionary({{"list", Value::array({1, 2})}}));
    EXPECT_EQ(copy["list"].size(), 3u);
}

TEST(Value, Dates) {
    // 978307200 is the number of seconds from the Unix epoch to the 2001 reference date, so one
    // day and a half second remain.
    Value::Date d = Value::Date::fromUnixTime(978307200.0 + 86400.5);
    EXPECT_DOUBLE_EQ(d.secondsSinceReferenceDate, 86400.5);
    EXPECT_DOUBLE_EQ(d.unixTime(), 978307200.0 + 86400.5);
    // Fractions round down and not toward zero: -0.5 gives the last second of 2000, while 86400.5
    // loses its half second.
    const std::pair<double, const char*> iso[] = {
        {0, "2001-01-01T00:00:00Z"},
        {-0.5, "2000-12-31T23:59:59Z"},
        {86400.5, "2001-01-02T00:00:00Z"},
        {-978307200.0, "1970-01-01T00:00:00Z"},
        {3124137600.0, "2100-01-01T00:00:00Z"},
        {-63113904000.0, "0001-01-01T00:00:00Z"},
    };
    for (const auto& [seconds, text] : iso) EXPECT_EQ(Value::Date{seconds}.isoString(), text) << seconds;
    // The bound is about 22 years after the reference date, so the machine's clock must be set
    // later than that.
    EXPECT_GT(Value::Date::now().secondsSinceReferenceDate, 700000000.0);
}

TEST(Value, DebugStringQuotesAndNests) {
    Value v = Value::dictionary({{"k", Value::array({1, true, "a\"b", Value(Value::Data{0, 255})})}});
    // Quotes inside strings are escaped, and data is shown as hex in angle brackets, which keeps
    // it distinct from text.
    EXPECT_EQ(v.debugString(), R"({"k": [1, true, "a\"b", <00ff>]})");
    EXPECT_EQ(Value().debugString(), "null");
}
}  // namespace
