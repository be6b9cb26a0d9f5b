/*
 * Checks the property list reader and writer in XML and binary: values are serialised and parsed
 * and must come back equal, while malformed input must give no value and an error text. Helpers
 * build samples, hash output and assert rejection, and BinaryBuilder lays out binary lists by
 * hand, including broken ones. A parameterised suite runs shared cases in both formats, and a file
 * fixture gives its tests a temporary folder for saves, backups and leftover temporaries. Some
 * tests run /usr/bin/python3 to compare with a separate reader or writer, so it must be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"
#include "tests/platform/foundation/BinaryPlistBuilder.h"
#include "tests/support/TestEnvironment.h"

namespace {
using plist::Format;
using plisttest::BinaryBuilder;

Value::Data bytesOf(const std::string& s) { return Value::Data(s.begin(), s.end()); }

// Puts depth arrays around one string, so nested(0) is the bare string and nested(511) has 511
// levels. The depth limit tests count on this: one more container around nested(511) makes 512.
Value nested(int depth) {
    Value v = "leaf";
    for (int i = 0; i < depth; ++i) v = Value::array({v});
    return v;
}

// An empty result can come from either step; error then holds the message of the one that failed.
// parse is not told the format, so it has to recognise it from the bytes.
std::optional<Value> roundTrip(const Value& v, Format format, std::string* error = nullptr) {
    auto bytes = plist::serialize(v, format, error);
    if (!bytes) return std::nullopt;
    return plist::parse(*bytes, error);
}

// Values that exercise every object the binary writer lays out: the sizes of integers,
// references and offsets, reals stored as float or double, ASCII and UTF-16 strings of
// both length forms, keys equal to strings, repeated values, UIDs, dates and containers
// beyond 14 members.
Value binaryLayoutSample(int members) {
    // Equal neighbours, such as the two "ascii" strings and the two UIDs of 3, show how repeated
    // values are laid out. One literal is split before its d because \xB8d would be read as a
    // single, longer hex escape.
    Value::Array list = {
        Value("$null"),
        Value("ascii"),
        Value("ascii"),
        Value("\xC3\xBCn\xC3\xAF c\xC3\xB8"
              "d\xC3\xA9 \xF0\x9F\x98\x80"),
        Value("a string of at least fifteen characters"),
        Value("\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9"),
        Value(""),
        Value(0),
        Value(1),
        Value(255),
        Value(256),
        Value(65535),
        Value(65536),
        Value(static_cast<long long>(4294967296LL)),
        Value(-1),
        Value(1),
        Value(0.5),
        Value(0.1),
        Value(-0.0),
        Value(1e300),
        Value(0.5),
        Value(true),
        Value(false),
        Value(true),
        Value(Value::Data{1, 2, 3}),
        Value(Value::Data{}),
        Value(Value::Data(20, 7)),
        Value::dictionary({{"CF$UID", Value(3)}}),
        Value::dictionary({{"CF$UID", Value(3)}}),
        Value::dictionary({{"CF$UID", Value(300)}}),
        Value::dictionary({{"CF$UID", Value(70000)}}),
        Value(Value::Date{1000.25}),
        Value(Value::Date{-5e9}),
        Value::array(),
        Value::dictionary()};
    // The strings s0, s1 and so on are all different, so members sets the number of objects. 16
    // keeps the total below 256, where one-byte references do; 300 takes it past that and forces
    // two bytes.
    Value::Array many;
    for (int i = 0; i < members; ++i) many.push_back(Value("s" + std::to_string(i)));
    list.push_back(Value(std::move(many)));
    return Value::dictionary({{"$objects", Value(std::move(list))},
                              {"ascii", Value("ascii")},
                              {"nested", Value::dictionary({{"k", Value::dictionary({{"CF$UID", Value(0)}})}})},
                              {"", Value("")}});
}

// Lets a test pin the whole output with one number. The product wraps modulo 2^64, which is
// defined for unsigned integers, and each step builds on the one before, so the order of the bytes
// counts too.
uint64_t fingerprint(const Value::Data& bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Input is either a string or a byte vector, so both ways of calling parse can be checked.
template <class Input>
void expectRejected(const char* name, const Input& input) {
    std::string error;
    auto v = plist::parse(input, &error);
    // The message is only built when the check fails, which means v holds a value, so the
    // dereference is valid. The cut to 200 characters keeps a large result from flooding the log.
    EXPECT_FALSE(v) << name << " gave " << v->debugString().substr(0, 200);
    EXPECT_FALSE(error.empty()) << name;
}

// A sample with every kind of value, used by the corruption tests.
Value richSample() {
    // The 300-character string needs a length of two bytes in binary (300 > 255), and the
    // non-ASCII keys and texts need UTF-16 objects. Cuts and changed bytes can therefore land in
    // long lengths, in text, in the data and in the tables alike.
    return Value::dictionary({
        {"array", Value::array({1, -2, 3.5, true, "text", Value(Value::Data{0, 1, 2, 0})})},
        {"date", Value(Value::Date{86400})},
        {"dict", Value::dictionary({{"ключ", "значение"}, {"empty", Value::array()}})},
        {"long string", std::string(300, 'x')},
        {"unicode", "Grüße – 日本語 🎛"},
    });
}

// Holds no state; the format of the current run comes from GetParam().
class PropertyListFormat : public ::testing::TestWithParam<Format> {};

TEST_P(PropertyListFormat, RoundTripsEveryKindLosslessly) {
    Value::Data everyByte;
    // 7 is odd, so its multiples modulo 256 run through all 256 byte values before they repeat: i
    // = 37 gives 259, stored as 3. 1024 steps cover the range four times.
    for (int i = 0; i < 1024; ++i) everyByte.push_back(static_cast<uint8_t>(i * 7));
    const std::pair<const char*, Value> cases[] = {
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"minus one", -1},
        {"int64 min", std::numeric_limits<int64_t>::min()},
        {"int64 max", std::numeric_limits<int64_t>::max()},
        {"2^40", int64_t(1) << 40},
        {"tenth", 0.1},
        {"tiny", -2.5e-300},
        {"denormal", 5e-324},
        {"huge", 1.7976931348623157e308},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"empty string", ""},
        {"markup", "<&>\"' ]]> <!-- --> &amp;"},
        {"unicode", "Grüße – 日本語 🎛"},
        {"whitespace", "  padded\ttab\nline  "},
        {"empty data", Value(Value::Data{})},
        {"data with NULs", Value(Value::Data{0, 0, 1, 0})},
        {"every byte", Value(everyByte)},
        {"whole date", Value(Value::Date{86400})},
        {"old whole date", Value(Value::Date{-978307200})},
        {"empty array", Value::array()},
        {"empty dictionary", Value::dictionary()},
        {"unicode keys", Value::dictionary({{"ключ", 1}, {"", "empty key"}, {"🎚 fader", Value::array()}})},
        {"nested", Value::dictionary({{"a", Value::array({Value::dictionary({{"b", Value::array({1, 2.5, "c"})}}),
                                                          Value::dictionary()})},
                                      {"z", Value::dictionary({{"deep", Value::dictionary({{"x", false}})}})}})},
        {"uid form", Value::dictionary({{"CF$UID", 3}})},
        {"deepest nesting", nested(511)},  // 512 with the wrapper
    };
    for (const auto& [name, v] : cases) {
        // Tests the value as the root, under a key and twice in one array, where the binary writer
        // meets equal values side by side. The last two add one level, which takes nested(511) to
        // the accepted depth of 512.
        for (const Value& wrapped : {v, Value::dictionary({{"k", v}}), Value::array({v, v})}) {
            std::string error;
            auto back = roundTrip(wrapped, GetParam(), &error);
            // Has to be an ASSERT: the next line dereferences back, which is empty after a
            // failure.
            ASSERT_TRUE(back) << name << ": " << error;
            // The nan case passes only if Value's == takes two NaNs as equal, unlike the == of
            // double.
            EXPECT_EQ(*back, wrapped) << name << ": " << back->debugString();
        }
    }
}

TEST_P(PropertyListFormat, DatesKeepTheFormatsPrecision) {
    // XML holds whole seconds; binary holds microseconds through libplist. Dates beyond
    // about 68 years from 2001 keep whole seconds in both.
    const bool xml = GetParam() == Format::XML;
    // A tolerance of 0 demands the exact number. In XML a fraction may move a date by up to a
    // second: -1.75 may come back as -2, which is 0.25 away. 2147483647.9999997 rounds to
    // 2147483648 in whole microseconds, one past the largest 32-bit signed number, so it gets a
    // full second in both formats.
    const struct {
        double seconds;
        double tolerance;
    } cases[] = {
        {0.5, xml ? 1 : 1e-6},
        {-0.5, xml ? 1 : 1e-6},
        {-1.75, xml ? 1 : 1e-6},
        {3.999999, xml ? 1 : 1e-6},
        {123456789.123456, xml ? 1 : 2e-6},
        {-978307200.25, xml ? 1 : 2e-6},
        {2147483647.9999997, 1},  // rounds past what libplist takes
        {3124137600.0, 0},        // 2100
        {3124137600.7, 1},        // 2100, fraction dropped
        {-3187296000.0, 0},       // 1900
        {63113904000.0, 0},       // 4001
        {-63113904000.0, 0},      // year 1
    };
    for (const auto& c : cases) {
        std::string error;
        auto back = roundTrip(Value(Value::Date{c.seconds}), GetParam(), &error);
        ASSERT_TRUE(back) << c.seconds << ": " << error;
        ASSERT_TRUE(back->isDate());
        EXPECT_LE(std::fabs(back->asDate().secondsSinceReferenceDate - c.seconds), c.tolerance)
            << std::fixed << c.seconds << " came back as " << back->asDate().secondsSinceReferenceDate;
    }
}

TEST_P(PropertyListFormat, EveryTruncationIsRejected) {
    auto bytes = plist::serialize(richSample(), GetParam());
    ASSERT_TRUE(bytes);
    size_t end = bytes->size();
    if (GetParam() == Format::XML)
        while (end > 0 && (*bytes)[end - 1] != '>') --end;  // trailing whitespace is not content
    // Tries each proper prefix, from no bytes at all to one byte short of the end. In binary a cut
    // also shifts the trailer, which is read from the last 32 bytes.
    for (size_t cut = 0; cut < end; ++cut) {
        Value::Data part(bytes->begin(), bytes->begin() + static_cast<long>(cut));
        expectRejected(("cut at " + std::to_string(cut)).c_str(), part);
    }
}

TEST_P(PropertyListFormat, MutatedInputNeverCrashes) {
    auto bytes = plist::serialize(richSample(), GetParam());
    ASSERT_TRUE(bytes);
    // Fixed seeds, one per format, give the same mutations on each run, so a failure can be
    // repeated.
    std::mt19937 rng(GetParam() == Format::XML ? 1 : 2);
    for (int round = 0; round < 3000; ++round) {
        Value::Data mutated = *bytes;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
        std::string error;
        auto v = plist::parse(mutated, &error);
        // A changed byte may leave a list that is still valid, or even be the byte that was there,
        // so success is allowed. What must not happen is a crash, or a refusal without a message.
        if (!v) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Without this the TEST_P cases above would not run. The lambda puts XML or Binary in the test
// names in place of an index.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListFormat, ::testing::Values(Format::XML, Format::Binary),
                         [](const auto& info) { return info.param == Format::XML ? "XML" : "Binary"; });

TEST(PropertyList, BinaryOutputIsLaidOutByteForByteAsLibplistLaysItOut) {
    // Size and fingerprint of libplist's own output for the same values: files written now
    // are those written before, with one-byte and two-byte references and offsets.
    struct Case {
        int members;
        size_t size;
        uint64_t fingerprint;
    };
    // The numbers belong to binaryLayoutSample as it stands: an edit to that sample needs new
    // ones, taken from libplist's output. The size is checked as well because it tells a shifted
    // layout from changed content, and parsing the bytes shows that they still mean the sample.
    for (const Case& c : {Case{16, 545, 0x2e9a7e6b6362910eull}, Case{300, 3080, 0x87abe1016def556eull}}) {
        const Value sample = binaryLayoutSample(c.members);
        std::optional<Value::Data> bytes = plist::serialize(sample, Format::Binary);
        ASSERT_TRUE(bytes) << c.members;
        EXPECT_EQ(bytes->size(), c.size) << c.members;
        EXPECT_EQ(fingerprint(*bytes), c.fingerprint) << c.members;
        std::optional<Value> back = plist::parse(*bytes);
        ASSERT_TRUE(back) << c.members;
        EXPECT_EQ(*back, sample) << c.members;
    }
}

TEST(PropertyList, RandomBytesAreRejected) {
    std::mt19937 rng(7);
    // The rounds rotate through bare noise, noise after the binary signature and noise after an
    // XML opening. The last two get past the recognition of the format and into the parsers. n can
    // be 0, so an empty input or a bare opening may occur too. The fixed seed keeps the inputs the
    // same on each run.
    for (int round = 0; round < 3000; ++round) {
        Value::Data bytes;
        if (round % 3 == 1) bytes = bytesOf("bplist00");
        if (round % 3 == 2) bytes = bytesOf("<?xml version=\"1.0\"?><plist>");
        size_t n = rng() % 200;
        for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
        expectRejected(("round " + std::to_string(round)).c_str(), bytes);
    }
}

TEST(PropertyList, ReadsHandWrittenXml) {
    // Starts with a UTF-8 byte order mark and has comments both before and after the plist
    // element, none of which may disturb the reading.
    const char* text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
        "<!-- settings -->\n<plist version=\"1.0\"><dict>\n"
        "  <key>hex</key> <integer> 0x1F </integer>\n"
        "  <key>neg</key><integer>-12</integer>\n"
        "  <key>real</key><real>-1.5e2</real>\n"
        "  <key>inf</key><real>+infinity</real>\n"
        "  <key>yes</key><true></true> <key>no</key><false/>\n"
        "  <key>text</key><string>a &lt;b&gt; &amp; &#65;&#x42; <![CDATA[<raw>]]><!-- c --></string>\n"
        "  <key>empty</key><string/>\n"
        "  <key>data</key><data>\n AAEC\n AwQ=\n</data>\n"
        "  <key>date</key><date>2001-01-02T00:00:01Z</date>\n"
        "  <key>list</key><array><integer>0</integer><array/><dict/></array>\n"
        "</dict></plist>\n<!-- end -->\n";
    std::string error;
    auto v = plist::parse(std::string(text), &error);
    ASSERT_TRUE(v) << error;
    // 0x1F is 31 and -1.5e2 is -150. The text joins plain characters, entities, the references for
    // A and B and a CDATA section, while the comment inside it adds nothing. Blanks within the
    // base64 are skipped: AAECAwQ= gives the bytes 0 to 4. The date is one day and one second
    // after the start of 2001, so 86401.
    Value expected = Value::dictionary({
        {"hex", 31},
        {"neg", -12},
        {"real", -150.0},
        {"inf", std::numeric_limits<double>::infinity()},
        {"yes", true},
        {"no", false},
        {"text", "a <b> & AB <raw>"},
        {"empty", ""},
        {"data", Value(Value::Data{0, 1, 2, 3, 4})},
        {"date", Value(Value::Date{86401})},
        {"list", Value::array({0, Value::array(), Value::dictionary()})},
    });
    EXPECT_EQ(*v, expected) << v->debugString();
}

TEST(PropertyList, RejectsMalformedXml) {
    // Each row is meant to break one rule, so a failure points at it by name. The two integers out
    // of range are 2^64, one past the largest unsigned number, and one below the smallest int64.
    // The row with a NUL passes its length of 35, since a plain literal would end at the NUL and
    // test only a truncated text.
    const std::pair<const char*, std::string> cases[] = {
        {"not markup", "hello"},
        {"empty", ""},
        {"no plist element", "<?xml version=\"1.0\"?><string>a</string>"},
        {"empty plist", "<plist></plist>"},
        {"self-closed plist", "<plist/>"},
        {"missing close", "<plist><string>a</string>"},
        {"two roots", "<plist><string>a</string><string>b</string></plist>"},
        {"content after plist", "<plist><true/></plist><plist><true/></plist>"},
        {"text after plist", "<plist><true/></plist>junk"},
        {"unknown element", "<plist><foo/></plist>"},
        {"text between elements", "<plist><array>junk<true/></array></plist>"},
        {"integer letters", "<plist><integer>abc</integer></plist>"},
        {"integer suffix", "<plist><integer>12abc</integer></plist>"},
        {"integer real", "<plist><integer>1e3</integer></plist>"},
        {"integer octal-looking", "<plist><integer>010</integer></plist>"},
        {"integer empty", "<plist><integer/></plist>"},
        {"integer too large", "<plist><integer>18446744073709551616</integer></plist>"},
        {"integer too small", "<plist><integer>-9223372036854775809</integer></plist>"},
        {"real letters", "<plist><real>abc</real></plist>"},
        {"real comma", "<plist><real>1,5</real></plist>"},
        {"date garbage", "<plist><date>garbage</date></plist>"},
        {"date month 13", "<plist><date>2001-13-01T00:00:00Z</date></plist>"},
        {"date without zone", "<plist><date>2001-01-01T00:00:00</date></plist>"},
        {"data bad characters", "<plist><data>!!!!</data></plist>"},
        {"data padding inside", "<plist><data>AA==AA==</data></plist>"},
        {"data unpadded", "<plist><data>AAE</data></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"key after key", "<plist><dict><key>a</key><key>b</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string><integer>1</integer></dict></plist>"},
        {"key in array", "<plist><array><key>k</key></array></plist>"},
        {"bare key", "<plist><key>k</key></plist>"},
        {"mismatched close", "<plist><array></dict></plist>"},
        {"element in string", "<plist><string>a<b/>c</string></plist>"},
        {"text in bool", "<plist><true>yes</true></plist>"},
        {"unterminated comment", "<plist><!-- <true/></plist>"},
        {"unknown entity", "<plist><string>&bogus;</string></plist>"},
        {"nul entity", "<plist><string>&#0;x</string></plist>"},
        {"hex nul entity", "<plist><string>&#x00;x</string></plist>"},
        {"surrogate entity", "<plist><key>&#xD800;</key></plist>"},
        {"surrogate entity in a key", "<plist><dict><key>&#xD800;</key><true/></dict></plist>"},
        {"invalid UTF-8", "<plist><string>\xC3\x28</string></plist>"},
        {"encoded surrogate", "<plist><string>\xED\xA0\x80</string></plist>"},
        {"NUL byte", std::string("<plist><string>a\0b</string></plist>", 35)},
    };
    for (const auto& [name, text] : cases) expectRejected(name, text);
}

TEST(PropertyList, RejectsMalformedBinary) {
    // "bplist00", the string at 8 (4 bytes), the array at 12 (marker and one reference),
    // the offset table at 15, the trailer at 23.
    BinaryBuilder base;
    size_t abc = base.ascii("abc");
    Value::Data good = base.build(base.array({abc}));
    // 8 bytes of header, 4 of string, 3 of array, 8 of offset table (two entries of 4) and 32 of
    // trailer. The patches below use fixed positions, so this stops the test if the builder's
    // layout changes.
    ASSERT_EQ(good.size(), 55u);
    ASSERT_TRUE(plist::parse(good));

    std::vector<std::pair<const char*, Value::Data>> cases;
    // Works on a copy of the sound list, so a patched case differs from it in a single byte.
    auto patched = [&](size_t at, uint8_t byte) {
        Value::Data d = good;
        d[at] = byte;
        return d;
    };
    // Trailer numbers are big-endian, so their low byte comes last: +15 ends the object count, +23
    // the index of the top object and +31 the start of the offset table, while +6 is the size of
    // an offset. Writing 5 at +23 names object 5 in a list of two. The byte just before the
    // trailer is the low byte of the array's offset.
    const size_t trailer = good.size() - 32;
    cases.push_back({"other version", patched(7, '1')});
    cases.push_back({"top out of range", patched(trailer + 23, 5)});
    cases.push_back({"zero objects", patched(trailer + 15, 0)});
    cases.push_back({"offset table past the end", patched(trailer + 31, 0xF0)});
    cases.push_back({"zero offset size", patched(trailer + 6, 0)});
    cases.push_back({"object offset inside the header", patched(trailer - 1, 2)});
    cases.push_back({"object offset into the table", patched(trailer - 1, static_cast<uint8_t>(trailer))});
    cases.push_back({"reference out of range", patched(14, 9)});
    cases.push_back({"unsupported set marker", patched(12, 0xC1)});
    // 0x5E claims 14 ASCII characters where 3 are stored, so the text would run on into the array
    // and the offset table.
    cases.push_back({"length past the data", patched(8, 0x5E)});

    // make adds objects to a fresh builder and returns the index of the top one, which build needs
    // for the trailer.
    auto craft = [&](const char* name, auto&& make) {
        BinaryBuilder b;
        size_t t = make(b);
        cases.push_back({name, b.build(t)});
    };
    craft("cyclic array", [](BinaryBuilder& b) {
        // Written as raw bytes because array() takes indices of objects that exist already. The
        // builder is empty, so this becomes object 0, the one it refers to.
        b.objects.push_back({0xA1, 0x00, 0x00});  // an array holding itself
        return size_t(0);
    });
    craft("dictionary key not a string", [](BinaryBuilder& b) {
        // 0x10 0x01 is the integer 1, used as key and as value, so only its place as a key is
        // wrong.
        size_t k = b.add({0x10, 0x01});
        return b.dict({k}, {k});
    });
    craft("null object", [](BinaryBuilder& b) { return b.add({0x00}); });
    craft("ascii with NUL", [](BinaryBuilder& b) { return b.ascii(std::string("a\0b", 3)); });
    craft("lone high surrogate", [](BinaryBuilder& b) { return b.utf16({0x41, 0xD800, 0x41}); });
    craft("lone low surrogate", [](BinaryBuilder& b) { return b.utf16({0xDC00}); });
    craft("128-bit integer beyond 64 bits", [](BinaryBuilder& b) { return b.int128(1, 0); });
    craft("nan date", [](BinaryBuilder& b) { return b.date(std::numeric_limits<double>::quiet_NaN()); });
    craft("nesting too deep", [](BinaryBuilder& b) {
        size_t t = b.ascii("leaf");
        // 600 levels lie well past the 512 that the round trip test accepts.
        for (int i = 0; i < 600; ++i) t = b.array({t});
        return t;
    });
    craft("nesting too deep through a shared object", [](BinaryBuilder& b) {
        // [X, Y]: X is 400 arrays deep; Y wraps X in 400 more.
        size_t x = b.ascii("leaf");
        for (int i = 0; i < 400; ++i) x = b.array({x});
        size_t y = x;
        // X on its own is within the limit, but through Y it lies 800 levels down. A reader that
        // checks an object once and then trusts that result wherever it is shared would let this
        // pass.
        for (int i = 0; i < 400; ++i) y = b.array({y});
        return b.array({x, y});
    });
    craft("shared-object bomb", [](BinaryBuilder& b) {
        // 64 levels of [x, x]: 2^64 values once expanded.
        size_t t = b.ascii("x");
        // The file has only 65 objects, so neither its size nor its object count shows how far it
        // expands. The reader has to count values while it expands them.
        for (int i = 0; i < 64; ++i) t = b.array({t, t});
        return t;
    });

    for (const auto& [name, bytes] : cases) expectRejected(name, bytes);
}

TEST(PropertyList, BinaryObjectsOfEveryWidthReadAsBefore) {
    // The forms another writer may choose: integers, reals and UIDs of each width, text in
    // either encoding, a key given twice; a single object, or the value of key "k".
    const double two64 = 18446744073709551615.0;
    const Value uid = Value::dictionary({{"CF$UID", Value(0x8182ull)}});
    // The low half of an integer or real marker is the power of two of its width: 0x12 has 4
    // bytes. For a UID it is the width less one: 0x82 has 3. Integers of 1, 2 and 4 bytes are
    // unsigned, so 0xFF is 255, while those of 8 bytes are signed, so one ending in 0xFE after
    // seven 0xFF is -2.
    const struct {
        const char* name;
        Value::Data bytes;
        Value want;  // null: rejected
    } cases[] = {
        {"1-byte integer", {0x10, 0xFF}, Value(255)},
        {"2-byte integer", {0x11, 0xFF, 0xFE}, Value(65534)},
        {"4-byte integer", {0x12, 0xFF, 0, 0, 1}, Value(4278190081LL)},
        {"8-byte integer", {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, Value(-2)},
        {"16-byte integer", {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, Value(7)},
        {"16-byte integer above INT64_MAX",
         {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Value(two64)},
        {"4-byte real", {0x22, 0x3F, 0xC0, 0, 0}, Value(1.5)},
        {"8-byte real", {0x23, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}, Value(-2.5)},
        {"1-byte UID", {0x80, 0x81}, Value::dictionary({{"CF$UID", Value(0x81ull)}})},
        {"2-byte UID", {0x81, 0x81, 0x82}, uid},
        {"4-byte UID", {0x83, 0, 0, 0x81, 0x82}, uid},
        {"3-byte UID", {0x82, 0, 0x81, 0x82}, uid},
        {"8-byte UID", {0x87, 0, 0, 0, 0, 0, 0, 0x81, 0x82}, uid},
        {"UTF-8 in an ASCII object", {0x52, 0xC3, 0xA9}, Value("\xC3\xA9")},
        {"Latin-1 in an ASCII object", {0x51, 0xE9}, Value()},
    };
    for (const auto& c : cases) {
        // Reads the object once as the root and once as a dictionary's value, since the two may
        // take different paths through the reader.
        for (bool keyed : {false, true}) {
            BinaryBuilder b;
            size_t object = b.add(c.bytes);
            size_t top = keyed ? b.dict({b.ascii("k")}, {object}) : object;
            std::string error;
            std::optional<Value> v = plist::parse(b.build(top), &error);
            // Value() in the table stands for a refusal, not for a null that should be read.
            if (c.want.isNull()) {
                EXPECT_FALSE(v) << c.name;
                continue;
            }
            ASSERT_TRUE(v) << c.name << ": " << error;
            EXPECT_EQ(*v, keyed ? Value::dictionary({{"k", c.want}}) : c.want) << c.name << ": " << v->debugString();
        }
    }
    BinaryBuilder b;
    // k and u are two objects that spell the same key, one in ASCII and one in UTF-16, so the
    // repeat has to be noticed by text and not by object index.
    size_t k = b.ascii("k"), u = b.utf16({'k'});
    std::optional<Value> twice =
        plist::parse(b.build(b.dict({k, u, k}, {b.add({0x10, 1}), b.add({0x10, 2}), b.add({0x10, 3})})));
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, Value::dictionary({{"k", 3}})) << "a key given twice keeps its last value";
}

TEST(PropertyList, SharedBinaryObjectsExpand) {
    BinaryBuilder b;
    // 0xD83C and 0xDF9B are a surrogate pair and make one character, U+1F39B: 0x10000 + (0x3C <<
    // 10) + 0x39B. The same string object serves as the key and as both array members.
    size_t s = b.utf16({0x00E9, 0xD83C, 0xDF9B});  // "é🎛"
    size_t inner = b.array({s, s});
    size_t top = b.dict({s}, {inner});
    std::string error;
    auto v = plist::parse(b.build(top), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(*v, Value::dictionary({{"é🎛", Value::array({"é🎛", "é🎛"})}}));
}

TEST(PropertyList, LargeIntegersNeverWrap) {
    // Value holds int64; unsigned integers above INT64_MAX come back as reals.
    const double top = 18446744073709551615.0;
    // Both ways of writing 2^64 - 1 expect 2^64, the nearest number a double can hold.
    // 9223372036854775807 is the last value that stays an integer; one more turns it into a real.
    const std::pair<std::string, Value> xml[] = {
        {"18446744073709551615", top},
        {"9223372036854775808", 9223372036854775808.0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"0xFFFFFFFFFFFFFFFF", top},
    };
    for (const auto& [text, expected] : xml) {
        std::string error;
        auto v = plist::parse("<plist><integer>" + text + "</integer></plist>", &error);
        ASSERT_TRUE(v) << text << ": " << error;
        EXPECT_EQ(*v, expected) << text << " gave " << v->debugString();
    }
    BinaryBuilder b;
    // The upper half is 0, so the number still fits in 64 bits and is read as a real. With 1 in
    // the upper half the same kind of object is refused, as the malformed cases show.
    size_t big = b.int128(0, UINT64_MAX);
    auto v = plist::parse(b.build(big));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, Value(top));

    auto written = roundTrip(Value(std::numeric_limits<uint64_t>::max()), Format::Binary);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, Value(top));
}

TEST(PropertyList, DeepXmlIsRejectedNotOverflowed) {
    std::string deep = "<plist>";
    // The text is well formed, so depth is the only ground for refusal. A reader that recursed
    // without a limit would run out of stack here, and the check of the message makes sure that it
    // was the limit that stopped it.
    for (int i = 0; i < 100000; ++i) deep += "<array>";
    for (int i = 0; i < 100000; ++i) deep += "</array>";
    deep += "</plist>";
    std::string error;
    EXPECT_FALSE(plist::parse(deep, &error));
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error;
}

TEST(PropertyList, RefusesWhatAFileCannotHold) {
    // 513 levels are one more than the round trip test accepts. 6e11 seconds are about 19000
    // years, past the last four-digit year. Strings with a NUL are given with their length so that
    // the part after it is kept.
    const std::pair<const char*, Value> cases[] = {
        {"null root", Value()},
        {"null inside", Value::dictionary({{"a", Value::array({1, Value()})}})},
        {"string with NUL", std::string("a\0b", 3)},
        {"invalid UTF-8 string", "\xC3\x28"},
        {"invalid UTF-8 key", Value::dictionary({{"\xFF", 1}})},
        {"key with NUL", Value::dictionary({{std::string("k\0", 2), 1}})},
        {"too deep", nested(513)},
        {"nan date", Value(Value::Date{std::numeric_limits<double>::quiet_NaN()})},
        {"year 20000", Value(Value::Date{6e11})},
    };
    // Both writers must refuse the same values, so a value that can be saved in one format does
    // not fail in the other for one of these reasons.
    for (const auto& [name, v] : cases) {
        for (Format format : {Format::XML, Format::Binary}) {
            std::string error;
            EXPECT_FALSE(plist::serialize(v, format, &error)) << name;
            EXPECT_FALSE(error.empty()) << name;
        }
    }
}

TEST(PropertyList, ParallelUseIsSafe) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the thread may still be
        // starting. It makes the samples differ between threads, so data mixed up between them
        // would show as an unequal result.
        threads.emplace_back([&, t] {
            Value sample = richSample();
            sample["thread"] = t;
            for (int i = 0; i < 100; ++i) {
                auto back = roundTrip(sample, i % 2 ? Format::XML : Format::Binary);
                // Threads only count failures; the assertion waits until they have been joined.
                if (!back || *back != sample) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

class PropertyListFile : public ::testing::Test {
protected:
    // Must stay above path, which is built from it: members are initialised in the order of their
    // declaration.
    std::string folder = testenv::makeTempFolder("plist");
    std::string path = folder + "/file.plist";

    // A directory is listed in no particular order, so tests that expect more than one name sort
    // the result first.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(PropertyListFile, WritesAtomicallyAndReadsBack) {
    for (Format format : {Format::XML, Format::Binary}) {
        Value v = richSample();
        v["format"] = format == Format::XML ? "xml" : "binary";
        std::string error;
        ASSERT_TRUE(plist::writeFile(path, v, format, &error)) << error;
        auto back = plist::readFile(path, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, v);
        // The list must be the only entry after each save, which shows that the temporary has been
        // renamed or removed. The second round also saves over an existing file.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"file.plist"}) << "temporary file left behind";
    }
    // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
    // process: a file made by another thread between the two calls would get the wrong mode.
    mode_t mask = umask(022);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file must end up with the mode a plain open would give, 0644 under a mask of 022, and
    // not the tighter mode that temporary files often have.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PropertyListFile, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(plist::writeFile(path, Value::dictionary({{"keep", 1}})));
    std::string error;
    // The null inside the array makes serialisation fail, so there are no bytes to put in place of
    // the old file.
    EXPECT_FALSE(plist::writeFile(path, Value::array({Value()}), Format::XML, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(*plist::readFile(path), Value::dictionary({{"keep", 1}}));

    error.clear();
    // Here the value is fine and the folder is absent, so the failure comes from the file system
    // and the message has to name the path.
    EXPECT_FALSE(plist::writeFile(folder + "/missing/file.plist", Value(1), Format::XML, &error));
    EXPECT_NE(error.find("missing/file.plist"), std::string::npos) << error;
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"file.plist"});
}

// A save of the bytes the file already holds leaves that file (its inode) in place; any other
// bytes, a link in the path's place or a backup asked for still write a new file.
TEST_F(PropertyListFile, AFileThatHoldsTheBytesIsLeftAsItIs) {
    // lstat does not follow links, so a link would report its own inode. 0 stands for a path that
    // is not there.
    const auto inode = [](const std::string& p) {
        struct stat st {};
        return lstat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_TRUE(plist::writeFile(path, Value(1)));
    const ino_t first = inode(path);
    ASSERT_TRUE(plist::writeFile(path, Value(1)));
    EXPECT_EQ(inode(path), first) << "the same bytes were written again";
    ASSERT_TRUE(plist::writeFile(path, Value(2)));  // as long, other bytes
    // A replacement made beside the old file gets another inode, as both exist for a moment. A
    // rewrite in place would keep the number.
    EXPECT_NE(inode(path), first);
    EXPECT_EQ(*plist::readFile(path), Value(2));
    // The same value in the other format is a different run of bytes, so it has to be written and
    // not skipped.
    ASSERT_TRUE(plist::writeFile(path, Value(2), Format::Binary));
    EXPECT_EQ(*plist::readFile(path), Value(2));
    EXPECT_NE(std::filesystem::file_size(path), 0u);

    // A link to a file of the same bytes is replaced by a file, as any save replaces it.
    const std::string target = folder + "/target.plist", linked = folder + "/linked.plist";
    ASSERT_TRUE(plist::writeFile(target, Value(3)));
    ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
    ASSERT_TRUE(plist::writeFile(linked, Value(3)));
    struct stat st {};
    ASSERT_EQ(lstat(linked.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    plist::WriteOptions options;
    options.backupPath = path + ".bak";
    const ino_t before = inode(path);
    ASSERT_TRUE(plist::writeFile(path, Value(2), Format::Binary, nullptr, options));
    EXPECT_NE(inode(path), before) << "a save with a backup writes its file";
    EXPECT_EQ(*plist::readFile(options.backupPath), Value(2));
}

// Saves under FolderSyncs (nested, in two folders) are in their files as each returns, and a
// save after the outermost has ended syncs its folder itself again.
TEST_F(PropertyListFile, SavesUnderFolderSyncsLandAsTheyAreMade) {
    const std::string other = testenv::makeTempFolder("plist-other") + "/other.plist";
    {
        plist::FolderSyncs outer;
        ASSERT_TRUE(plist::writeFile(path, Value(1)));
        {
            plist::FolderSyncs inner;
            ASSERT_TRUE(plist::writeFile(other, Value(2)));
            ASSERT_TRUE(plist::writeFile(path, Value(3)));
        }
        // Read after the inner object has ended and while the outer one still lives, so the
        // contents can't be waiting for the outermost end.
        EXPECT_EQ(*plist::readFile(path), Value(3));
        EXPECT_EQ(*plist::readFile(other), Value(2));
        // Another thread's saves are its own.
        std::thread([&] { EXPECT_TRUE(plist::writeFile(other, Value(4))); }).join();
        EXPECT_EQ(*plist::readFile(other), Value(4));
    }
    ASSERT_TRUE(plist::writeFile(path, Value(5)));
    EXPECT_EQ(*plist::readFile(path), Value(5));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"file.plist"});
}

TEST_F(PropertyListFile, KeepsABackupAndRemovesTheTemporariesOfEndedProcesses) {
    plist::WriteOptions options;
    options.backupPath = path + ".bak";
    options.removeStaleTemporaries = true;
    ASSERT_TRUE(plist::writeFile(path, Value(1), Format::XML, nullptr, options));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"file.plist"}) << "no backup of nothing";
    // A process that has ended (its PID reaped), one that runs (this one's parent) and names
    // that only look alike.
    pid_t ended = fork();
    // _exit skips the exit handlers and the flushing of buffers that the child has copied from the
    // test process, so no output appears twice.
    if (ended == 0) _exit(0);
    // Until it is waited for, an ended child keeps its PID as a zombie and can still look like a
    // running process.
    waitpid(ended, nullptr, 0);
    const std::string gone = "file.plist.tmp-" + std::to_string(ended) + "-7";
    const std::string live = "file.plist.tmp-" + std::to_string(getppid()) + "-7";
    const std::string goneBackup = "file.plist.bak.tmp-" + std::to_string(ended) + "-2";
    for (const std::string& name :
         {gone, live, goneBackup, std::string("file.plist.tmp-x-1"), "file.plist.tmp-" + std::to_string(ended)})
        std::ofstream(folder + "/" + name) << "half";
    ASSERT_TRUE(plist::writeFile(path, Value(2), Format::XML, nullptr, options));
    EXPECT_EQ(*plist::readFile(path), Value(2));
    EXPECT_EQ(*plist::readFile(path + ".bak"), Value(1));
    // Gone are the temporaries of the ended process, both the file's and the backup's. The one
    // with the parent's PID stays because that process runs, and the last two because x is not a
    // PID and the other has no second number.
    std::vector<std::string> expected = {"file.plist", "file.plist.bak", live, "file.plist.tmp-x-1",
                                         "file.plist.tmp-" + std::to_string(ended)};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> entries = folderEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
    // A failed write leaves both files as they were.
    EXPECT_FALSE(plist::writeFile(path, Value::array({Value()}), Format::XML, nullptr, options));
    EXPECT_EQ(*plist::readFile(path), Value(2));
    EXPECT_EQ(*plist::readFile(path + ".bak"), Value(1));
}

// A save killed between the backup's rename and its own leaves the file and its backup as two
// links to one file; the next save keeps that as the backup and leaves no temporary beside it.
TEST_F(PropertyListFile, ASaveOverABackupThatIsTheFileItselfLeavesNoTemporary) {
    plist::WriteOptions options;
    options.backupPath = path + ".bak";
    ASSERT_TRUE(plist::writeFile(path, Value(1), Format::XML, nullptr, options));
    // The save above had nothing to back up, so the backup's name is still free, which link()
    // needs.
    ASSERT_EQ(::link(path.c_str(), options.backupPath.c_str()), 0);
    std::string error;
    // rename() does nothing when both names are links to the same file. A temporary link renamed
    // onto this backup would therefore stay behind, which the listing below would show.
    ASSERT_TRUE(plist::writeFile(path, Value(2), Format::XML, &error, options)) << error;
    EXPECT_EQ(*plist::readFile(path), Value(2));
    EXPECT_EQ(*plist::readFile(options.backupPath), Value(1));
    std::vector<std::string> entries = folderEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"file.plist", "file.plist.bak"}));
}

TEST_F(PropertyListFile, AWriteRemovesTemporaryFilesOfProcessesThatEnded) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Reaping the child frees its PID; before that it would still count as a process.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), mine = std::to_string(::getpid());
    const std::string stale[] = {"file.plist.tmp-" + dead + "-0", "file.plist.tmp-" + dead + "-17"};
    const std::string kept[] = {
        "file.plist.tmp-" + mine + "-99",  // a save of this process under way
        "file.plist.tmp-1-0",              // a process still running
        "other.plist.tmp-" + dead + "-0",  // another file's
        "file.plist.tmp-" + dead,          // not of the writer's form
        "file.plist.tmp-" + dead + "-1x",
    };
    for (const std::string& name : stale) std::ofstream(folder + "/" + name) << "partial";
    for (const std::string& name : kept) std::ofstream(folder + "/" + name) << "partial";
    // No options are passed: an ordinary save has to clear these leftovers too. The two stale
    // names differ only in their last number, so it is the process that decides.
    ASSERT_TRUE(plist::writeFile(path, Value(1)));
    std::vector<std::string> want(std::begin(kept), std::end(kept));
    want.push_back("file.plist");
    std::sort(want.begin(), want.end());
    std::vector<std::string> got = folderEntries();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

// The three cases fail at different points: nothing to open, a folder instead of a file, and
// content that is no list. The path has to be in the message for each.
TEST_F(PropertyListFile, ReadErrorsNameTheFile) {
    const std::pair<const char*, std::string> cases[] = {
        {"missing", folder + "/nothing.plist"},
        {"folder", folder},
        {"garbage", path},
    };
    std::ofstream(path) << "garbage";
    for (const auto& [name, p] : cases) {
        std::string error;
        EXPECT_FALSE(plist::readFile(p, &error)) << name;
        EXPECT_NE(error.find(p), std::string::npos) << name << ": " << error;
    }
}
// What the size or kind of a file shows is refused before its content is read: a sparse file claims
// gigabytes it never holds, a FIFO without a writer would block the reader for ever.
TEST_F(PropertyListFile, FilesThatCannotBeListsAreRefusedBeforeTheyAreRead) {
    const std::string sparse = folder + "/sparse.jexo5", zeros = folder + "/zeros.jexo5";
    const std::string fifo = folder + "/fifo.jexo5";
    for (const auto& [p, size] : {std::pair{sparse, 30ll << 30}, std::pair{zeros, 200ll << 20}}) {
        // Creates an empty file. The braces matter: with round brackets the statement would
        // declare a stream named p.
        std::ofstream{p};
        // Sets the length without writing data, so 30 GB and 200 MB take next to no disk space and
        // read as zeros.
        ASSERT_EQ(::truncate(p.c_str(), size), 0);
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {
        {sparse, "file too large (30 GB"},
        {zeros, "not a property list"},  // found in the first block, not after 200 MB
        {fifo, "not a regular file"},
    };
    for (const auto& [p, want] : cases) {
        // Runs in another thread so that a blocked read can be noticed. p is copied into the
        // lambda under its own name because a structured binding can't be captured directly in
        // C++17. Exceptions, such as a failed allocation, are turned into an error text that will
        // not match the expected one.
        auto read = std::async(std::launch::async, [p = p] {
            std::string error;
            std::optional<Value> v;
            try {
                v = plist::readFile(p, &error);
            } catch (const std::exception& e) {
                error = std::string("threw ") + e.what();
            }
            return std::make_pair(v.has_value(), error);
        });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ::close(::open(p.c_str(), O_WRONLY | O_NONBLOCK));  // frees a reader blocked on the FIFO
            // The failure is recorded and the loop goes on. Without the writer opened and closed
            // above, read.get() would wait for a reader that can't return.
            ADD_FAILURE() << p << " blocked the reader";
        }
        const auto [ok, error] = read.get();
        EXPECT_FALSE(ok) << p;
        EXPECT_NE(error.find(want), std::string::npos) << error;
        EXPECT_NE(error.find(p), std::string::npos) << error;
    }
}

namespace {
// The bytes this process has read through read(2) and pread(2) so far.
uint64_t bytesReadSoFar() {
    // Linux lists the process's I/O counters here as a name and a number on each line. rchar also
    // counts reads served from the cache, so it shows what was asked for and not what came from
    // the disk. The result is 0 when the field can't be found.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}
}  // namespace

// A file that only starts like a binary list (a valid first block, zeros after it) is refused from
// its trailer, read on its own, not after reading it all; one past the bound of a real show is
// refused from its size, and the message gives that bound as it is.
TEST_F(PropertyListFile, ABinaryListsFrameIsCheckedBeforeTheWholeIsRead) {
    const std::string hollow = folder + "/hollow.jexo5", huge = folder + "/huge.jexo5";
    for (const auto& [p, size] : {std::pair{hollow, 200ll << 20}, std::pair{huge, 3900ll << 20}}) {
        // 0xD1 opens a dictionary of one pair and the next two bytes are its references, so the
        // first block looks like a real list.
        std::ofstream(p, std::ios::binary) << "bplist00\xD1\x01\x02" << std::string(4096, '\0');
        // The added length reads as zeros, so the last 32 bytes, where the trailer belongs, are
        // zeros too.
        ASSERT_EQ(::truncate(p.c_str(), size), 0);
    }
    std::string error;
    const uint64_t before = bytesReadSoFar();
    EXPECT_FALSE(plist::readFile(hollow, &error));
    EXPECT_NE(error.find("invalid trailer"), std::string::npos) << error;
    // The limit of 1 MB leaves room for the first block, the trailer and the counter file itself,
    // but not for the 200 MB body.
    EXPECT_LT(bytesReadSoFar() - before, uint64_t(1) << 20) << "the body of " << hollow << " was read";
    EXPECT_FALSE(plist::readFile(huge, &error));
    EXPECT_NE(error.find("file too large (3.8 GB, at most 256 MB)"), std::string::npos) << error;
    // Still measured from the first reading, so both refusals together must stay below 1 MB.
    EXPECT_LT(bytesReadSoFar() - before, uint64_t(1) << 20);
    // A sound binary list of the same kind still reads.
    ASSERT_TRUE(plist::writeFile(path, Value::dictionary({{"a", Value(1)}}), Format::Binary, &error)) << error;
    EXPECT_EQ(plist::readFile(path, &error), Value::dictionary({{"a", Value(1)}})) << error;
    // UINT32_MAX is one byte short of 4 GB, so cutting the fraction off would give a smaller
    // number. The next line adds half of the 256 MB limit to itself: 256 + 128 = 384.
    EXPECT_EQ(regularfile::sizeText(UINT32_MAX), "4 GB") << "rounded, never cut";
    EXPECT_EQ(regularfile::sizeText(plist::kMaxFileBytes + (plist::kMaxFileBytes >> 1)), "384 MB");
}

TEST(PropertyList, LongBinaryArraysReadInLinearTime) {
    // 2^19 references in one array: reading them one by one from the start of libplist's
    // list would take hours; read in one pass it takes a moment.
    constexpr size_t kCount = size_t(1) << 19;
    BinaryBuilder b;
    size_t s = b.ascii("x");
    // All references name one string, so the file stays small and the work lies in walking the
    // list. Starting from the front for each would take about 2^37 steps.
    size_t top = b.array(std::vector<size_t>(kCount, s));
    std::string error;
    std::optional<Value> v;
    // The lambda fills v and error by reference. The time limit turns a slow reader into a failure
    // with a message instead of a test that seems to hang.
    testenv::finishWithin(std::chrono::seconds(60), "reading a long binary array (not in one pass)",
                          [&] { v = plist::parse(b.build(top), &error); });
    ASSERT_TRUE(v) << error;
    ASSERT_EQ(v->size(), kCount);
    EXPECT_EQ(v->at(kCount - 1), Value("x"));
}

TEST(PropertyList, BinaryInputHasADecodingBudget) {
    // 4 KB of data behind 15 levels of [x, x]: 128 MB once expanded, from a 4 KB file, with
    // only 2^16 values (well within the value limit).
    BinaryBuilder b;
    size_t t = b.data(4096, 0xAB);
    for (int i = 0; i < 15; ++i) t = b.array({t, t});
    std::string error;
    // 2^15 copies of 4096 bytes make the 128 MB. A limit on the number of values would not catch
    // this, so the reader has to count bytes as well.
    EXPECT_FALSE(plist::parse(b.build(t), &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;

    // The same shape within the budget still expands.
    BinaryBuilder small;
    t = small.data(16, 0xAB);
    // 2^10 copies of 16 bytes come to 16 KB. Three steps down the tree there is still an array of
    // two, which shows that the shared levels were really expanded.
    for (int i = 0; i < 10; ++i) t = small.array({t, t});
    auto v = plist::parse(small.build(t), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->at(1).at(1).at(0).size(), 2u);
}

TEST(PropertyList, DatesAreReadExactlyWhereTheyAreWritten) {
    // Years 0001 to 9999 in both formats; the reader takes what the writer can write.
    const struct {
        const char* xml;
        double seconds;  // NAN: rejected
    } xmlCases[] = {
        {"0001-01-01T00:00:00Z", -63113904000.0},
        {"9999-12-31T23:59:59Z", 252423993599.0},
        {"2000-02-29T12:00:00Z", -26481600.0},
        {"0999-12-31T00:00:00Z", -31588617600.0},
        {"2001-01-01T00:00:00.25Z", 0.25},
        {"10000-03-04T00:00:00Z", NAN},
        {"0000-01-01T00:00:00Z", NAN},
        {"999-12-31T00:00:00Z", NAN},
        {"2001-02-30T00:00:00Z", NAN},
        {"1900-02-29T00:00:00Z", NAN},
        {"2001-04-31T00:00:00Z", NAN},
        {"2001-01-01T23:59:60Z", NAN},
        {"2001-01-01T24:00:00Z", NAN},
    };
    // The table marks a refusal with NAN, which has to be tested with isnan because NaN is not
    // equal to itself. 2000-02-29 at noon lies 306.5 days before 2001, so -26481600. 2000 had that
    // day while 1900 did not, and a leap second or an hour of 24 is refused.
    for (const auto& c : xmlCases) {
        std::string error;
        auto v = plist::parse(std::string("<plist><date>") + c.xml + "</date></plist>", &error);
        if (std::isnan(c.seconds)) {
            EXPECT_FALSE(v) << c.xml << " gave " << (v ? v->debugString() : "");
            continue;
        }
        ASSERT_TRUE(v) << c.xml << ": " << error;
        EXPECT_EQ(*v, Value(Value::Date{c.seconds}))
            << c.xml << " gave " << std::fixed << v->asDate().secondsSinceReferenceDate;
    }

    // Binary dates: accepted by the reader exactly when both writers take them.
    const double binaryCases[] = {-63113904000.0, -63113904000.5, 252423993599.5, 252423993600.0, 1e300, -1e300};
    // The range is half open: the start of year 1 is in and half a second earlier is out; half a
    // second before year 10000 is in and its start is out.
    for (double seconds : binaryCases) {
        BinaryBuilder b;
        // The date is the root here, so one out of range fails the whole parse. Inside a container
        // it would be dropped and the parse would succeed.
        bool read = plist::parse(b.build(b.date(seconds))).has_value();
        for (Format format : {Format::XML, Format::Binary})
            EXPECT_EQ(plist::serialize(Value(Value::Date{seconds}), format).has_value(), read)
                << std::fixed << seconds << (format == Format::XML ? " in XML" : " in binary");
        EXPECT_EQ(read, seconds >= -63113904000.0 && seconds < 252423993600.0) << std::fixed << seconds;
    }
}

TEST(PropertyList, XmlReaderFollowsXml10) {
    // Line ends are normalised (a CR only survives as a reference); references must be
    // complete and name characters XML allows.
    const std::pair<std::string, std::string> read[] = {
        {"<plist>\r\n<string>a\r\nb\rc</string>\r\n</plist>\r\n", "a\nb\nc"},
        {"<plist><string><![CDATA[x\r\ny]]></string></plist>", "x\ny"},
        {"<plist><string>a&#13;&#xD;b&#10;</string></plist>", "a\r\rb\n"},
        {"<plist><string>&#x10FFFF;&#xFFFD;&#9;</string></plist>", "\xF4\x8F\xBF\xBF\xEF\xBF\xBD\t"},
    };
    // Raw CR LF and a lone CR both become one LF, inside CDATA as well, while a CR written as a
    // reference stays. The references to U+10FFFF and U+FFFD check the upper ends of what is
    // allowed.
    for (const auto& [text, expected] : read) {
        std::string error;
        auto v = plist::parse(text, &error);
        ASSERT_TRUE(v) << error;
        EXPECT_EQ(*v, Value(expected)) << v->debugString();
    }
    // These are references without a semicolon, without digits or without a name, references to
    // characters XML excludes, a bare ampersand, and X41, since only a small x marks hexadecimal.
    const char* rejected[] = {
        "<plist><string>&amp1;</string></plist>",
        "<plist><string>&amp</string></plist>",
        "<plist><string>&#1;</string></plist>",
        "<plist><string>&#x1F;</string></plist>",
        "<plist><string>&#xFFFE;</string></plist>",
        "<plist><string>&#xFFFF;</string></plist>",
        "<plist><string>&#x110000;</string></plist>",
        "<plist><string>&#;</string></plist>",
        "<plist><string>&#x;</string></plist>",
        "<plist><string>&#X41;</string></plist>",
        "<plist><string>&;</string></plist>",
        "<plist><string>a & b</string></plist>",
        "<plist><dict><key>&amp1;</key><true/></dict></plist>",
    };
    for (const char* text : rejected) expectRejected(text, std::string(text));
}

// Tags carry only what XML allows (attributes after blanks, quoted, then '/>' or '>'); each case is
// judged as Python's plistlib (expat) judges it.
TEST(PropertyList, TagsTakeOnlyWellFormedAttributesAsAnotherReaderDoes) {
    const std::pair<const char*, bool> cases[] = {
        {"<plist version=\"1.0\"><true/></plist>", true},
        {"<plist version = '1.0' ><true /></plist >", true},
        {"<plist\nversion=\"1.0\"\n><string a=\"x>y\">s</string></plist>", true},
        {"<plist><string junk>s</string></plist>", false},
        {"<plist version=\"1.0\"x=\"2\"><true/></plist>", false},
        {"<plist version=1.0><true/></plist>", false},
        {"<plist version=\"1.0><true/></plist>", false},
        {"<plist version=\"<\"><true/></plist>", false},
        {"<plist =\"1\"><true/></plist>", false},
        {"<plist><true/ ></plist>", false},
        {"<plist><true//></plist>", false},
        {"<plist><string>s</string junk></plist>", false},
        {"<plist><string>s</string a=\"1\"></plist>", false},
        {"<plist><string>s</string/></plist>", false},
        {"<plist><true x></plist>", false},
    };
    std::string folder = testenv::makeTempFolder("plist-tags");
    std::string script = folder + "/judge.py", result = folder + "/result.txt";
    // Prints one line per argument, in the order given, which is what lets the results be matched
    // to the cases by position.
    std::ofstream(script) << "import plistlib, sys\n"
                             "for f in sys.argv[1:]:\n"
                             "    try:\n"
                             "        plistlib.load(open(f, 'rb')); print('ok')\n"
                             "    except Exception:\n"
                             "        print('refused')\n";
    // One Python process judges all the files. The paths are not quoted, so the temporary folder's
    // name must have no blanks.
    std::string command = "/usr/bin/python3 " + script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string file = folder + "/" + std::to_string(i) + ".plist";
        std::ofstream(file, std::ios::binary) << cases[i].first;
        command += " " + file;
    }
    // Refused files don't make the script fail, so a non-zero status means that Python itself
    // could not do its work. Its error output goes to the result file, which is shown in that
    // case.
    ASSERT_EQ(std::system((command + " > " + result + " 2>&1").c_str()), 0) << std::ifstream(result).rdbuf();
    std::ifstream judged(result);
    for (const auto& [text, wellFormed] : cases) {
        std::string other;
        std::getline(judged, other);
        // First checks the table against Python's verdict, then the reader against the table, so a
        // wrong entry is told apart from a wrong reader.
        EXPECT_EQ(other, wellFormed ? "ok" : "refused") << text;
        std::string error;
        EXPECT_EQ(plist::parse(std::string(text), &error).has_value(), wellFormed) << text << ": " << error;
    }
}

TEST(PropertyList, XmlOutputIsReadBackUnchangedByAnotherReader) {
    // Python's plistlib (expat underneath) reads what we write: CR, markup, the sign of zero,
    // four-digit years, and fractional dates rounded down on both sides of 2001.
    const double year500 = -47353939200.0;  // 0500-06-01T00:00:00Z
    Value v = Value::dictionary({
        {"cr", "a\rb\r\nc"},
        {"markup", "<&>]]>\t\n"},
        {"minus zero", -0.0},
        {"tenth", 0.1},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"int", std::numeric_limits<int64_t>::min()},
        {"year 500", Value(Value::Date{year500})},
        {"before 2001", Value(Value::Date{-0.5})},
        {"after 2001", Value(Value::Date{0.5})},
        {"data", Value(Value::Data{0, 1, 2, 3, 4})},
        {"\r key", true},
    });
    std::string error;
    auto bytes = plist::serialize(v, Format::XML, &error);
    ASSERT_TRUE(bytes) << error;
    std::string folder = testenv::makeTempFolder("plist-xml");
    std::string file = folder + "/out.plist", script = folder + "/read.py", result = folder + "/result.txt";
    // Opened in binary and written by length, so the bytes reach Python exactly as they were
    // serialised.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    std::ofstream(script) << "import plistlib, sys\n"
                             "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                             "for k in sorted(d): print(repr(k), repr(d[k]))\n";
    std::string command = "/usr/bin/python3 " + script + " " + file + " > " + result + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(result).rdbuf();
    std::ifstream in(result);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    // Sorted by key, so the one that starts with CR comes first. Half a second before 2001 shows
    // as 23:59:59 of the day before: fractions are rounded down and not towards zero.
    EXPECT_EQ(got,
              "'\\r key' True\n"
              "'after 2001' datetime.datetime(2001, 1, 1, 0, 0)\n"
              "'before 2001' datetime.datetime(2000, 12, 31, 23, 59, 59)\n"
              "'cr' 'a\\rb\\r\\nc'\n"
              "'data' b'\\x00\\x01\\x02\\x03\\x04'\n"
              "'infinity' -inf\n"
              "'int' -9223372036854775808\n"
              "'markup' '<&>]]>\\t\\n'\n"
              "'minus zero' -0.0\n"
              "'tenth' 0.1\n"
              "'year 500' datetime.datetime(500, 6, 1, 0, 0)\n");

    auto back = plist::parse(*bytes, &error);
    ASSERT_TRUE(back) << error;
    // Only the two fractional dates may differ from what was written: -0.5 becomes -1 and 0.5
    // becomes 0.
    Value expected = v;  // whole seconds, rounded down
    expected["before 2001"] = Value(Value::Date{-1});
    expected["after 2001"] = Value(Value::Date{0});
    EXPECT_EQ(*back, expected);
    // Doubles compare equal whichever sign a zero has, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit((*back)["minus zero"].toDouble()));
}

TEST(PropertyList, XmlRefusesCharactersItCannotCarry) {
    // XML 1.0 has no form for most C0 controls or for U+FFFE and U+FFFF; binary files keep them.
    const std::pair<const char*, Value> cases[] = {
        {"U+0001",
         "a\x01"
         "b"},
        {"escape", "\x1B[0m"},
        {"form feed in a key", Value::dictionary({{"a\fb", 1}})},
        {"U+FFFE", "\xEF\xBF\xBE"},
        {"U+FFFF in a key", Value::dictionary({{"k\xEF\xBF\xBF", 1}})},
    };
    // Makes sure that the refusal comes from the XML form and not from the value: the same value
    // must pass through binary unchanged. The first string is split before its b, which would
    // otherwise count as a hex digit of \x01.
    for (const auto& [name, v] : cases) {
        std::string error;
        EXPECT_FALSE(plist::serialize(v, Format::XML, &error)) << name;
        EXPECT_NE(error.find("XML can't carry"), std::string::npos) << name << ": " << error;
        auto back = roundTrip(v, Format::Binary, &error);
        ASSERT_TRUE(back) << name << ": " << error;
        EXPECT_EQ(*back, v) << name;
    }
}
TEST(PropertyList, ValuesNoWriterTakesAreDroppedAndTheRestKept) {
    // Dates beyond years 1 to 9999, and raw characters XML has no form for (the writer refuses
    // both): each such value goes with one log line, its container stays.
    const std::string xml =
        "<plist><dict>\n"
        "<key>good</key><integer>7</integer>\n"
        "<key>year 0</key><date>0000-12-30T00:00:00Z</date>\n"
        "<key>list</key><array><date>10000-01-01T00:00:00Z</date><string>ok</string>"
        "<string>a\x01z</string><string><![CDATA[\x1b[0m]]></string><string>\xEF\xBF\xBF</string></array>\n"
        "<key>key\x02</key><true/>\n"
        "<key>deep</key><dict><key>s</key><string>\xEF\xBF\xBE</string><key>t</key><string>\t&#13;</string></dict>\n"
        "</dict></plist>\n";
    // The binary sample has a date out of range under a key and another in an array beside a valid
    // one, so a drop is checked in both kinds of container.
    plisttest::BinaryBuilder b;
    size_t keys[] = {b.ascii("good"), b.ascii("far"), b.ascii("list")};
    size_t values[] = {b.add({0x10, 0x07}), b.date(1e300), b.array({b.date(-1e300), b.date(0)})};
    const Value::Data binary = b.build(b.dict({keys[0], keys[1], keys[2]}, {values[0], values[1], values[2]}));
    const struct {
        const char* name;
        Value::Data bytes;
        Value want;
        size_t drops;
    } cases[] = {
        {"XML", Value::Data(xml.begin(), xml.end()),
         Value::dictionary({{"good", 7}, {"list", Value::array({"ok"})}, {"deep", Value::dictionary({{"t", "\t\r"}})}}),
         7},
        {"binary", binary, Value::dictionary({{"good", 7}, {"list", Value::array({Value(Value::Date{0})})}}), 2},
    };
    // A new Capture for each case keeps the counts apart. XML loses seven values: two dates, three
    // strings of the list, the string in deep, and the key with U+0002, which takes its true
    // along.
    for (const auto& c : cases) {
        logging::Capture log;
        std::optional<Value> v = plist::parse(c.bytes);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(*v, c.want) << c.name << ": " << v->debugString();
        EXPECT_EQ(log.count("dropped"), c.drops) << c.name;
    }
    // Parses the XML again to check the wording. The messages have to tell a key from a string and
    // name the character.
    logging::Capture log;
    ASSERT_TRUE(plist::parse(xml));
    EXPECT_TRUE(log.contains("date out of range (years 1 to 9999)"));
    EXPECT_TRUE(log.contains("string holds U+0001, which XML can't carry"));
    EXPECT_TRUE(log.contains("dictionary key holds U+0002, which XML can't carry"));
    EXPECT_TRUE(log.contains("string holds U+FFFF"));

    // At the root the value is the whole file.
    for (const std::string& root : {std::string("<plist><date>0000-01-01T00:00:00Z</date></plist>"),
                                    std::string("<plist><string>a\x01</string></plist>")})
        expectRejected(root.c_str(), root);
}

TEST(PropertyList, ReadsBinaryFilesFromPythonsPlistlib) {
    std::string folder = testenv::makeTempFolder("plist-python");
    std::string file = folder + "/in.plist", script = folder + "/write.py", result = folder + "/result.txt";
    // The unnamed stream closes at the end of the statement, so the script is complete before
    // Python is started.
    std::ofstream(script)
        << "import plistlib, sys, datetime\n"
           "d = {'int': -5, 'big': 2**63 - 1, 'real': 0.1, 'yes': True, 'text': 'Gr\\u00fc\\u00dfe \\u65e5',\n"
           "     'data': b'\\x00\\x01\\xff', 'date': datetime.datetime(2001, 1, 2, 3, 4, 5),\n"
           "     'list': [1, [], {}, 'a' * 300], 'nested': {'k': [1.5, False]}}\n"
           "plistlib.dump(d, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)\n";
    std::string command = "/usr/bin/python3 " + script + " " + file + " > " + result + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(result).rdbuf();
    std::string error;
    auto v = plist::readFile(file, &error);
    ASSERT_TRUE(v) << error;
    // The date is a day, 3 hours, 4 minutes and 5 seconds after the start of 2001, 97445 seconds
    // in all. 2^63 - 1 must stay an integer, and the string of 300 letters has a length too long
    // for its marker, so it is stored as a number of its own.
    EXPECT_EQ(*v, Value::dictionary({
                      {"int", -5},
                      {"big", std::numeric_limits<int64_t>::max()},
                      {"real", 0.1},
                      {"yes", true},
                      {"text", "Grüße 日"},
                      {"data", Value(Value::Data{0, 1, 0xff})},
                      {"date", Value(Value::Date{86400 + 3 * 3600 + 4 * 60 + 5})},
                      {"list", Value::array({1, Value::array(), Value::dictionary(), std::string(300, 'a')})},
                      {"nested", Value::dictionary({{"k", Value::array({1.5, false})}})},
                  }))
        << v->debugString();
}
}  // namespace
