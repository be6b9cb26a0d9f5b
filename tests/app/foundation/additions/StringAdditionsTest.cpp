/*
 * Checks the string helpers mainly with tables: a local struct holds input and expected result,
 * and a loop calls the helper for each row and prints the input when it fails. Strings are UTF-8
 * but are counted in UTF-16 units, so many tables contain accented letters or an emoji. An absent
 * result (std::nullopt) is kept apart from an empty string throughout. Time, clock and colour
 * texts are also written and read back, which ties each formatter to its reader. The file date
 * test creates real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <fstream>

#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Log.h"
#include "tests/support/TestEnvironment.h"

using namespace strings;
using Opt = std::optional<std::string>;
using List = std::vector<std::string>;

TEST(StringAdditions, CountsInUTF16Units) {
    struct Case {
        std::string text;
        uint64_t units;
        std::string last;
    };
    // The emoji takes four bytes and two units, which with "a" makes 3. The euro sign is cut off
    // from the "1" after it because a hex escape takes in all hex digits that follow; written
    // together, "\xAC1" would be a single escape.
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 3, "c"},
        {"caf\xC3\xA9", 4, "\xC3\xA9"},                // é: one unit
        {"a\xF0\x9F\x8E\xB9", 3, "\xF0\x9F\x8E\xB9"},  // a surrogate pair counts two
        {"\xE2\x82\xAC"
         "1",
         2, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(length(c.text), c.units) << c.text;
        EXPECT_EQ(range(c.text), (Range{0, c.units})) << c.text;
        EXPECT_EQ(lastChar(c.text), c.last) << c.text;
        EXPECT_EQ(fromUTF16(toUTF16(c.text)), c.text);
        EXPECT_EQ(toUTF16(c.text).size(), c.units);
    }
}

TEST(StringAdditions, SlashesAndPathComponents) {
    struct Case {
        std::string in;
        std::string trimEnd, withSlash;
        Opt firstLast;
        Opt dropFirst;
        std::string firstTwo;
    };
    // An empty text and a lone slash differ: without its outer slashes "" has no result, while "/"
    // gives an empty string. Dropping the first component keeps the slash in front of the rest, so
    // "a/b/" gives "/b". Keeping the first two adds a leading slash if there is none.
    const Case cases[] = {
        {"", "", "/", std::nullopt, std::nullopt, ""},
        {"/", "", "/", "", std::nullopt, "/"},
        {"/a/b/c", "/a/b/c", "/a/b/c", "a/b/c", "/b/c", "/a/b"},
        {"a/b/", "a/b", "/a/b/", "a/b", "/b", "/a/b"},
        {"/a/", "/a", "/a/", "a", "", "/a/"},
        {"/\xC3\xA9t\xC3\xA9/x", "/\xC3\xA9t\xC3\xA9/x", "/\xC3\xA9t\xC3\xA9/x", "\xC3\xA9t\xC3\xA9/x", "/x",
         "/\xC3\xA9t\xC3\xA9/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimExtraSlashFromEnd(c.in), c.trimEnd) << c.in;
        EXPECT_EQ(startsWithSlash(c.in), c.withSlash) << c.in;
        EXPECT_EQ(stringByDeletingFirstAndLastSlashes(c.in), c.firstLast) << c.in;
        EXPECT_EQ(stringByDeletingFirstPathComponent(c.in), c.dropFirst) << c.in;
        EXPECT_EQ(stringByDeletingAllButFirstTwoPathComponents(c.in), c.firstTwo) << c.in;
    }
    // The root slash and a trailing slash are components of their own, while a doubled slash in
    // the middle adds none.
    EXPECT_EQ(mutablePathComponents("/tmp//x/"), (List{"/", "tmp", "x", "/"}));
    EXPECT_EQ(mutablePathComponents("a/b"), (List{"a", "b"}));
    EXPECT_EQ(lastPathComponent("/tmp/x.mov/"), "x.mov");
}

TEST(StringAdditions, RelativePaths) {
    struct Case {
        std::string from, to;
        Opt expected;
    };
    const Case cases[] = {
        {"/a/b/file.txt", "/a/b/file.txt", std::nullopt},
        {"/a/b/file.txt", "/a/c/x.png", "../c/x.png"},
        {"/a/file.txt", "/a/c/x.png", "./c/x.png"},
        {"/a/b/c/file.txt", "/a/x.png", "../../x.png"},
        {"rel/file", "other/x", "other/x"},  // nothing in common
    };
    for (const Case& c : cases) EXPECT_EQ(relativePathTo(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

TEST(StringAdditions, FileSortMethods) {
    // The names Alpha and beta decide; by folder, /x would sort after /a. Case is ignored.
    EXPECT_EQ(filePathNameSortMethod("/x/Alpha.mov", "/a/beta.mov"), -1);
    EXPECT_EQ(filePathNameSortMethod("/x/ALPHA", "/y/alpha"), 0);

    std::string dir = testenv::makeTempFolder("sort");
    std::string older = dir + "/older", newer = dir + "/newer";
    // The stream is a temporary and closes at the end of the statement, so the text is on file
    // before utime sets the date. A later flush would replace that date.
    std::ofstream(older) << "1";
    std::ofstream(newer) << "2";
    // Fixed dates, because two files written one after the other may get the same time stamp.
    struct utimbuf oldTime {
        1000, 1000
    }, newTime{2000, 2000};
    ASSERT_EQ(utime(older.c_str(), &oldTime), 0);
    ASSERT_EQ(utime(newer.c_str(), &newTime), 0);
    EXPECT_EQ(filePathModDateSortMethod(older, newer), -1);
    EXPECT_EQ(filePathModDateSortMethod(newer, older), 1);

    logging::Capture log;
    // A file that cannot be read compares as equal, and the log line tells which side was missing:
    // the first call lacks the receiver, the second the argument.
    EXPECT_EQ(filePathModDateSortMethod(dir + "/missing", newer), 0);
    EXPECT_EQ(filePathModDateSortMethod(newer, dir + "/missing"), 0);
    EXPECT_TRUE(log.contains("\t\terr: my attribs dict is nil"));
    EXPECT_TRUE(log.contains("\t\terr: attribs dict for passed is nil"));
}

TEST(StringAdditions, SmallOperations) {
    EXPECT_TRUE(startsWithString("hello", "he"));
    // An empty prefix does not count as a match, unlike the usual meaning of "starts with".
    EXPECT_FALSE(startsWithString("hello", ""));
    EXPECT_FALSE(startsWithString("he", "hello"));
    EXPECT_EQ(stringByPrependingString("world", "hello "), "hello world");
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(" \t x y"), "x y");
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(" \t "), "");
    // Spaces and tabs are removed, a line break is not.
    EXPECT_EQ(stringByDeletingPrependedWhitespaces("\nx"), "\nx");
    for (const char* name : {"MIDI", "Key", "Button", "Dedicated MIDI", "OSC", "Dedicated OSC", "DMX", "Dedicated DMX"})
        EXPECT_TRUE(collidesWithDedicatedDS(name)) << name;
    // The reserved names match exactly, with case and trailing space.
    EXPECT_FALSE(collidesWithDedicatedDS("midi"));
    EXPECT_FALSE(collidesWithDedicatedDS("MIDI "));
    EXPECT_EQ(intValue("  -42abc"), -42);
    // Reading skips leading blanks, stops at the first non-digit and holds at the 32-bit limit
    // instead of overflowing.
    EXPECT_EQ(intValue("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(intValue("x1"), 0);
}

TEST(StringAdditions, Base64AndDigests) {
    struct Case {
        std::string in;
        Opt decoded;
    };
    // Decoding is strict and yields text, not bytes: a wrong length, a foreign character or bytes
    // that are not valid UTF-8 give no result. An empty input is valid and gives an empty string.
    const Case cases[] = {
        {"aGVsbG8=", "hello"},       {"aGk=", "hi"}, {"", ""}, {"w6k=", "\xC3\xA9"},
        {"aGVsbG8", std::nullopt},    // missing padding
        {"aGVs bG8=", std::nullopt},  // outside the alphabet
        {"aG=sbG8=", std::nullopt},   // padding inside
        {"/w==", std::nullopt},       // the byte 0xFF is not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBase64String(c.in), c.decoded) << c.in;

    EXPECT_EQ(sha1DigestString(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1DigestString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 1000 bytes fill more than one 64-byte SHA-1 block, which the two short inputs do not.
    EXPECT_EQ(sha1DigestString(std::string(1000, 'a')), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
    // The no-break space (C2 A0) goes too. The literal is split before "e" because that letter is
    // a hex digit and would join the escape.
    EXPECT_EQ(clearedWhitespaces(" a b\tc\r\nd\xC2\xA0"
                                 "e "),
              "abcde");
    EXPECT_EQ(clearedWhitespaces("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
}

TEST(StringAdditions, EditDistance) {
    struct Case {
        std::string a, b;
        float distance;
    };
    // Outer white space is trimmed and case is folded, for É as well as for ASCII. Swapping two
    // neighbours costs 1, so "abc" to "acb" is 1. In optimal string alignment a swapped pair may
    // not be edited again, so "ca" to "abc" costs 3, where full Damerau finds 2.
    const Case cases[] = {
        {"abc", "acb", 1},
        {" ABC ", "abc", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"kitten", "sitting", 3},
        {"ca", "abc", 3},  // optimal string alignment, not full Damerau
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9\n", 0},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(fuzzyCompareString(c.a, c.b), c.distance) << c.a << "/" << c.b;
}

TEST(StringAdditions, RegularExpressions) {
    EXPECT_TRUE(isMatchedByRegex("abc123", "[0-9]+"));
    EXPECT_FALSE(isMatchedByRegex("abc", "[0-9]+"));
    // A broken pattern counts as no match and does not throw.
    EXPECT_FALSE(isMatchedByRegex("abc", "(unclosed"));

    struct Case {
        std::string text, pattern;
        uint32_t options;
        std::optional<List> expected;
    };
    // The first element is the whole text, not the whole match: "xx" comes first although the
    // match is "x". After it come the groups of the first match, or each match if the pattern has
    // no groups, as with the three numbers. Since unused groups are dropped, an element's position
    // need not be its group number. Option 1 ignores case.
    const std::vector<Case> cases = {
        {"a", ".*", 0, std::nullopt},  // receiver too short
        {"1 0.5 0", "[0-9]*\\.?[0-9]+", 0, List{"1 0.5 0", "1", "0.5", "0"}},
        {"key=value", "(\\w+)=(\\w+)", 0, List{"key=value", "key", "value"}},
        {"xx", "(a)|(x)", 0, List{"xx", "x"}},  // a group that did not take part is left out
        {"ABC", "abc", 0, std::nullopt},
        {"ABC", "abc", 1, List{"ABC", "ABC"}},
        {"abc", "(", 0, std::nullopt},
        {"abc", "z", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captureComponentsMatchedByRegex(c.text, c.pattern, c.options), c.expected)
            << c.text << " " << c.pattern;

    struct Split {
        std::string text, pattern;
        List pieces;
    };
    // A match at the start leaves an empty first piece, and a broken pattern returns the text in
    // one piece. The long capital word acts as the separator marker itself: a text that contains
    // it is split there although no digit matches.
    const Split splits[] = {
        {"12:34.56", "[^0-9]+", {"12", "34", "56"}},
        {"-5", "[^0-9]+", {"", "5"}},
        {"abc", "(", {"abc"}},
        {"aKXREGEXREPLACESEPKXb", "[0-9]", {"a", "b"}},
        {"\xC3\xA9"
         "1\xC3\xA9",
         "[0-9]",
         {"\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Split& s : splits) EXPECT_EQ(componentsSeparatedByRegex(s.text, s.pattern), s.pieces) << s.text;
}

TEST(StringAdditions, InputNameConventions) {
    using Test = bool (*)(const std::string&);
    struct Case {
        Test test;
        std::string name;
        bool expected;
    };
    // The point, struct and DMX endings are case-sensitive, need something in front of them and
    // may occur just once, so "_X" and "a_Xb_X" both fail. The other markers shown in mixed or
    // upper case, such as FONTMENU, ignore case. Grid names take a space, "x" or "_" between the
    // two numbers. The shortest button name here, "MultiButton 4x4", has exactly 15 characters.
    const Case cases[] = {
        {denotesXPointInput, "pos_X", true},
        {denotesXPointInput, "pos_x", false},
        {denotesXPointInput, "a_Xb_X", false},
        {denotesXPointInput, "_X", false},
        {denotesYPointInput, "pos_Y", true},
        {denotesZPointInput, "\xC3\xA9_Z", true},
        {denotesKelmStruct, "grid_KelmStruct", true},
        {denotesKelmStruct, "_KelmStruct", false},
        {denotesDMXUniverseInput, "uni_DMX", true},
        {denotesDMXUniverseInput, "a_DMXb_DMX", false},
        {denotesBPMInput, "my jexobpm", true},
        {denotesLogSliderInput, "gainlogslider", true},
        {denotesMeasPosInput, "measure_position", true},
        {denotesMeasPosInput, "Measure Pos", false},
        {denotesXYPointInput, "thexyPad", true},
        {denotesRectInput, "cropRect", true},
        {denotesFontMenu, "FONTMENU", true},
        {denotesFXFilePathInput, "LayerFilePath", true},
        {denotesFXFilePathInput, "layerFilePath2", false},
        {denotesMultiButtonStruct, "Pads MultiButton 4x4", true},
        {denotesMultiButtonStruct, "Pads_multibutton_4_4", true},
        {denotesMultiButtonStruct, "MultiButton 4x4", true},
        {denotesMultiButtonStruct, "MultiButton4x4", false},  // shorter than 15
        {denotesMultiSliderStruct, "Mixer MultiSlider 8 1", true},
        {denotesMultiSliderStruct, "Mixer MultiSlider", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(c.name), c.expected) << c.name;

    // The suffix is removed only from a name that passes the matching test; otherwise there is no
    // result, which callers can tell from an empty name.
    EXPECT_EQ(stringByDeletingXPointProtocol("pos_X"), "pos");
    EXPECT_EQ(stringByDeletingXPointProtocol("pos_x"), std::nullopt);
    EXPECT_EQ(stringByDeletingYPointProtocol("_Y"), std::nullopt);
    EXPECT_EQ(stringByDeletingZPointProtocol("a_Z"), "a");
    EXPECT_EQ(stringByDeletingMultiButtonProtocol("Pads MultiButton 4x4"), "Pads ");  // greedy first group
    // With nothing in front of the marker the name comes back unchanged, not empty.
    EXPECT_EQ(stringByDeletingMultiSliderProtocol("MultiSlider____8_1"), "MultiSlider____8_1");
    EXPECT_EQ(stringByDeletingMultiSliderProtocol("Pads MultiButton 4x4"), std::nullopt);

    // Long names from composition files: the grid patterns backtrack in cubic time, so a match
    // gives up after a bounded number of steps instead of holding up the load (4000 characters
    // took minutes); a long name whose grid suffix is there still matches.
    const std::string longName(4000, 'a');
    EXPECT_FALSE(denotesMultiButtonStruct(longName + "MultiButtonZ5"));
    EXPECT_EQ(stringByDeletingMultiSliderProtocol(longName + "MultiSlider 8x"), std::nullopt);
    EXPECT_TRUE(denotesMultiButtonStruct(longName + " MultiButton 4x4"));

    // The partner is found without regard to case: "pos_y" serves "pos_X". The name asked about
    // must itself carry the capital suffix, so "pos_x" finds nothing.
    const List inputs = {"pos_X", "pos_y", "size_Y", "size_Z", "depth_X", "depth_z"};
    EXPECT_TRUE(arrays::containsStringDenotingYInputForXInput(inputs, "pos_X"));
    EXPECT_FALSE(arrays::containsStringDenotingYInputForXInput(inputs, "pos_x"));
    EXPECT_FALSE(arrays::containsStringDenotingXInputForYInput(inputs, "size_Y"));
    EXPECT_TRUE(arrays::containsStringDenotingZInputForYInput(inputs, "size_Y"));
    EXPECT_TRUE(arrays::containsStringDenotingZInputForXInput(inputs, "depth_X"));
    EXPECT_FALSE(arrays::containsStringDenotingZInputForXInput(inputs, "pos_X"));
}

TEST(StringAdditions, SMPTETexts) {
    using Format = std::string (*)(double, double);
    struct Case {
        Format fn;
        double t, fps;
        std::string expected;
    };
    // 3723.5 s is 1 h, 2 min, 3 s and 0.5 * 30 = 15 frames. The frame number stays below the rate:
    // 0.99 * 30 = 29.7 is shown as 29. Movie times show frame 01 on a whole second. The truncated
    // form drops leading hours and minutes that are zero, and it rounds: 0.5 * 25 = 12.5 becomes
    // 13. A minus sign stands in front of the whole text.
    const Case cases[] = {
        {smpteStringForTimeInSeconds, 3723.5, 30, "01:02:03.15"},
        {smpteStringForTimeInSeconds, -0.5, 30, "-00:00:00.15"},
        {smpteStringForTimeInSeconds, 59.99, 30, "00:00:59.29"},
        {smpteStringForTimeInSeconds, 60 * 3600 + 1, 30, "00:00:01.00"},  // hours wrap at 60
        {smpteStringForTimeInSeconds, 1.98, 29.97, "00:00:01.29"},
        {smpteStringForMovieTimeInSeconds, 10.0, 30, "00:00:10.01"},
        {smpteStringForMovieTimeInSeconds, 10.99, 30, "00:00:10.29"},
        {truncatedSMPTEStringForTimeInSeconds, 5.5, 25, "05.13"},
        {truncatedSMPTEStringForTimeInSeconds, 65.0, 25, "01:05.00"},
        {truncatedSMPTEStringForTimeInSeconds, 3600, 25, "01:00:00.00"},
        {truncatedSMPTEStringForTimeInSeconds, -5.5, 25, "-05.13"},
        {smpteStringForTimeInSecondsForCSV, 3723.5, 30, "01:02:03:15"},
        // no frames without a positive rate, and nothing undefined for odd input
        {smpteStringForTimeInSeconds, 1.5, 0, "00:00:01.00"},
        {smpteStringForMovieTimeInSeconds, 1.5, -25, "00:00:01.00"},
        {smpteStringForTimeInSeconds, 1.5, NAN, "00:00:01.00"},
        {smpteStringForTimeInSeconds, INFINITY, 30, "00:00:00.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.t, c.fps), c.expected) << c.t << " @ " << c.fps;

    struct Read {
        Opt text;
        double fps;
        double seconds;
    };
    // Pieces are counted from the right, so a lone "15" means frames, 15 / 30 = 0.5 s, and a fifth
    // piece on the left is ignored. The minus sign covers the frames as well: -(60 + 0.5). Without
    // a positive rate the frames count as nothing, which avoids a division by zero.
    const Read reads[] = {
        {"-00:01:00.15", 30, -60.5},
        {"01:02:03.15", 30, 3723.5},
        {"01:02:03:15", 30, 3723.5},
        {"15", 30, 0.5},
        {"2.15", 30, 2.5},
        {"9:01:02:03.15", 30, 3723.5},
        {"", 30, 0},
        {std::nullopt, 30, 0},
        {"abc", 30, 0},
        {"00:00:01.15", 0, 1.0},
        {"00:00:01.15", -30, 1.0},
    };
    for (const Read& r : reads) {
        double v = timeInSecondsForSMPTEString(r.text, r.fps);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_DOUBLE_EQ(v, r.seconds) << r.text.value_or("(none)");
    }
}

TEST(StringAdditions, SMPTETextsRoundTrip) {
    for (double fps : {24.0, 25.0, 30.0}) {
        for (double whole : {0.0, 1.0, 59.0, 3723.0, -754.0, 86399.0}) {
            // The text holds whole frames, so a time between two frames could not come back
            // unchanged. For negative times the seven frames are subtracted to move further from
            // zero.
            const double t = whole + (whole < 0 ? -7 : 7) / fps;  // on a frame
            EXPECT_NEAR(timeInSecondsForSMPTEString(smpteStringForTimeInSeconds(t, fps), fps), t, 1e-9)
                << t << " @ " << fps;
            EXPECT_NEAR(timeInSecondsForSMPTEString(smpteStringForTimeInSecondsForCSV(t, fps), fps), t, 1e-9);
            EXPECT_NEAR(timeInSecondsForSMPTEString(truncatedSMPTEStringForTimeInSeconds(t, fps), fps), t, 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(timeInSecondsForSMPTEString("00:00:08.09", 30), 8.3);
}

TEST(StringAdditions, ClockTexts) {
    // The arguments 4, 4 split a measure into 4 beats of 4 parts. 2.375 is 2 measures, 0.375 * 4 =
    // 1.5 beats and 0.5 * 4 = 2 parts; the clock form counts each from 1, giving 3:2:3, the offset
    // form from 0, giving 2:1:2.
    EXPECT_EQ(clockStringForTimeInMeasures(2.375, 4, 4), "3:2:3");
    EXPECT_EQ(clockOffsetStringForTimeInMeasures(2.375, 4, 4), "2:1:2");
    EXPECT_EQ(clockStringForTimeInMeasures(0, 4, 4), "1:1:1");
    EXPECT_EQ(clockStringForTimeInMeasures(NAN, 4, 4), "1:1:1");

    struct Read {
        Opt text;
        int64_t d, s;
        double clock, offset;
    };
    // The same text read in both ways: as a clock "3:2:3" is 2 + 1/4 + 2/16 = 2.375, as an offset
    // it is 3 + 2/4 + 3/16. A zero division, an empty text or none gives 0.
    const Read reads[] = {
        {"3:2:3", 4, 4, 2.375, 3.5 + 3.0 / 16},
        {"2:1:2", 4, 4, 1.0625, 2.375},
        {"3:2:3", 0, 4, 0, 0},
        {"3:2:3", 4, 0, 0, 0},
        {std::nullopt, 4, 4, 0, 0},
        {"", 4, 4, 0, 0},
        {"7:3:2:3", 4, 4, 2.375, 3.5 + 3.0 / 16},  // only the last three pieces count
    };
    for (const Read& r : reads) {
        EXPECT_DOUBLE_EQ(timeInMeasuresForClockString(r.text, r.d, r.s), r.clock) << r.text.value_or("(none)");
        EXPECT_DOUBLE_EQ(offsetTimeInMeasuresForClockString(r.text, r.d, r.s), r.offset) << r.text.value_or("(none)");
    }
    // These positions are multiples of 1/16, the smallest step the text can hold with 4, 4; others
    // would not come back exactly.
    for (double p : {0.0, 1.25, 7.5, 15.8125}) {
        EXPECT_DOUBLE_EQ(timeInMeasuresForClockString(clockStringForTimeInMeasures(p, 4, 4), 4, 4), p);
        EXPECT_DOUBLE_EQ(offsetTimeInMeasuresForClockString(clockOffsetStringForTimeInMeasures(p, 4, 4), 4, 4), p);
    }
}

TEST(StringAdditions, InterimAddresses) {
    auto names = calculateInterimAddressesStartingAt("/ch. 1/note 60", "/ch. 1/note 75");
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 16u);
    EXPECT_EQ(names->front(), "/ch. 1/note 60");
    EXPECT_EQ(names->back(), "/ch. 1/note 75");

    // Every number is all its digits, however many the two ends have (leading zeros not kept).
    struct Case {
        const char *from, *to;
        size_t count;
        const char *first, *last;
    };
    // Each number in the address runs over its own range, and the ranges multiply: 1 to 12 twice
    // gives 144, 9 to 10 with 10 to 9 gives 2 * 2 = 4. A range may run downwards. Numbers are
    // written anew, so "08" becomes "8".
    const Case ranges[] = {
        {"/note 60", "/note 75", 16, "/note 60", "/note 75"},
        {"/x/1", "/x/16", 16, "/x/1", "/x/16"},
        {"/x/16", "/x/1", 16, "/x/16", "/x/1"},
        {"/g/1/1", "/g/12/12", 144, "/g/1/1", "/g/12/12"},
        {"/g/9/10", "/g/10/9", 4, "/g/9/10", "/g/10/9"},
        {"/a 08", "/a 10", 3, "/a 8", "/a 10"},
        {"/7", "/12", 6, "/7", "/12"},
    };
    for (const Case& c : ranges) {
        auto got = calculateInterimAddressesStartingAt(c.from, c.to);
        // Must hold before front() and back() are used on the list.
        ASSERT_TRUE(got) << c.from << " to " << c.to;
        EXPECT_EQ(got->size(), c.count) << c.from << " to " << c.to;
        EXPECT_EQ(got->front(), c.first) << c.from << " to " << c.to;
        EXPECT_EQ(got->back(), c.last) << c.from << " to " << c.to;
    }
    EXPECT_EQ(calculateInterimAddressesStartingAt("/fader3", "/fader1"), (List{"/fader3", "/fader2", "/fader1"}));
    // The first number changes fastest: a1 and a2 come with b2 before b3 begins.
    EXPECT_EQ(calculateInterimAddressesStartingAt("/a1/b2", "/a2/b3"), (List{"/a1/b2", "/a2/b2", "/a1/b3", "/a2/b3"}));
    // The text around the numbers has to be the same at both ends.
    EXPECT_EQ(calculateInterimAddressesStartingAt("/a1x", "/b2x"), std::nullopt);
    EXPECT_EQ(calculateInterimAddressesStartingAt("/x1/1", "/y12/1"), std::nullopt);

    // Huge or overflowing ranges are refused rather than expanded.
    EXPECT_EQ(calculateInterimAddressesStartingAt("/ch 1/n 0", "/ch 1/n 2000000000"), std::nullopt);
    EXPECT_EQ(calculateInterimAddressesStartingAt("/ch 1/n 0", "/ch 1/n 99999999999999999999999"), std::nullopt);
    // The limit applies to the product: 10 * 10000 = 100000 addresses.
    EXPECT_EQ(calculateInterimAddressesStartingAt("/a0/b0", "/a9/b9999"), std::nullopt);
    // From 1 to the limit is exactly the limit, which is still allowed.
    auto capped = calculateInterimAddressesStartingAt("/ch 1/n 1", "/ch 1/n " + std::to_string(kMaxInterimAddresses));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->size(), kMaxInterimAddresses);
}

TEST(StringAdditions, StemsAndValueReferences) {
    struct Case {
        List names;
        Opt stem;
    };
    // The stem is the common start without the trailing number and space. é (C3 A9) and è (C3 A8)
    // share their first byte, so a plain byte comparison would keep half a character; the cut goes
    // back to the "t". Names with no common start, and an empty list, have no stem.
    const Case cases[] = {
        {{"Layer 1", "Layer 2", "Layer 10"}, "Layer"},
        {{"Layer 0"}, "Layer"},
        {{"Layer x"}, "Layer x"},
        {{"Single"}, "Single"},
        {{"Layer 1", "Other 2"}, std::nullopt},
        {{}, std::nullopt},
        {{"\xC3\xA9t\xC3\xA9 1", "\xC3\xA9t\xC3\xA8 2"}, "\xC3\xA9t"},  // never cut inside a character
    };
    for (const Case& c : cases) EXPECT_EQ(patternForArrayOfStrings(c.names), c.stem);

    std::string address;
    int index = -1;
    // The last underscore separates the index, so earlier ones stay in the address.
    EXPECT_TRUE(J5OSCQueryNodeValueRefParseOSCAddress("/a_b_3", &address, &index));
    EXPECT_EQ(address, "/a_b");
    EXPECT_EQ(index, 3);
    // The address is also sanitized: "#" becomes "_" and the doubled slash becomes one.
    EXPECT_TRUE(J5OSCQueryNodeValueRefParseOSCAddress("/my layer/ch #1//color_2", &address, &index));
    EXPECT_EQ(address, "/my layer/ch _1/color");  // node names keep their spaces
    EXPECT_EQ(stringBySanitizingForOSCPath("a/b*/"), "/a/b_");
    EXPECT_EQ(stringBySanitizingForOSCPath("//"), "");
    // The control character is dropped, not replaced by "_".
    EXPECT_EQ(stringBySanitizingForOSCPath("\x01/b"), "/b");
    for (const char* bad : {"/a_", "_3", "/abc", ""}) {
        // Both outputs are set again for each text, since a failed parse must leave them
        // untouched: no index, no address, no underscore, or nothing at all.
        address = "kept";
        index = 7;
        EXPECT_FALSE(J5OSCQueryNodeValueRefParseOSCAddress(bad, &address, &index)) << bad;
        EXPECT_EQ(address, "kept");
        EXPECT_EQ(index, 7);
    }
    EXPECT_FALSE(J5OSCQueryNodeValueRefParseOSCAddress("/a_3", nullptr, &index));
}

TEST(StringAdditions, ColourTexts) {
    using Color = ui::Color;
    using OptColor = std::optional<Color>;
    EXPECT_EQ(stringForRGBColor(Color{1, 0.5, 0, 1}, true), "1.00 0.50 0.00 1.00");
    // Two decimals, rounded: 0.126 becomes 0.13. The flag decides whether alpha is written.
    EXPECT_EQ(stringForRGBColor(Color{0.126, 0.333, 1, 0.5}, false), "0.13 0.33 1.00");
    EXPECT_EQ(stringForRGBColor(std::nullopt, true), std::nullopt);

    struct Case {
        Opt text;
        OptColor color;
    };
    // The numbers are picked out of the surrounding text, so "rgb(...)" and commas do no harm.
    // Three numbers mean an opaque colour, four include alpha, and any other count here gives no
    // result.
    const Case cases[] = {
        {"1 0.5 0", Color{1, 0.5, 0, 1}},
        {"1.00 0.50 0.00 0.25", Color{1, 0.5, 0, 0.25}},
        {"rgb(.5, .25, 1)", Color{0.5, 0.25, 1, 1}},
        {"1 0.5", std::nullopt},
        {"1 0.5 0 1 1", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(colorFromRGBString(c.text), c.color) << c.text.value_or("(none)");
    // These components survive being written with two decimals, so exact equality holds; 1/3 would
    // come back as 0.33.
    for (double r : {0.0, 0.25, 1.0}) {  // both ways
        const Color color{r, 1 - r, 0.5, 0.75};
        EXPECT_EQ(colorFromRGBString(stringForRGBColor(color, true)), color);
    }
    {
        logging::Capture log;  // read for every OSC value: no log lines
        for (int i = 0; i < 100; ++i) colorFromRGBString("0.1 0.2 0.3");
        EXPECT_TRUE(log.lines().empty());
    }

    struct Hex {
        std::string text;
        OptColor color;
    };
    // A prefix and six or eight characters are required, with alpha last. The length is checked on
    // characters, not on digits: "#FF80ZZ" passes, reads as 0x00FF80 and so has no red.
    const Hex hexes[] = {
        {"#FF000080", Color{1, 0, 0, 128.0 / 255}},
        {"#FF8000", Color{1, 128.0 / 255, 0, 1}},
        {"0x00ff00", Color{0, 1, 0, 1}},
        {"0X0000FFFF", Color{0, 0, 1, 1}},
        {"FF8000", std::nullopt},
        {"#FF80", std::nullopt},
        {"#FF8000FF00", std::nullopt},
        {"#FF80ZZ", Color{0, 1, 128.0 / 255, 1}},  // reading stops at the first non-digit
    };
    for (const Hex& h : hexes) EXPECT_EQ(rgbaColorFrom8BPCHexContents(h.text), h.color) << h.text;
}

TEST(StringAdditions, DecimalTextsKeepAtLeastOneFractionDigit) {
    // ".0" is added to a plain whole number but not to the exponent form "1e+09". Six significant
    // digits are kept, as 1/3 shows.
    const std::pair<double, const char*> cases[] = {{2, "2.0"},     {10, "10.0"},   {0.125, "0.125"},
                                                    {-3.5, "-3.5"}, {1e9, "1e+09"}, {1.0 / 3, "0.333333"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(strings::decimalTextWithOneFractionDigit(v), text) << v;
}
