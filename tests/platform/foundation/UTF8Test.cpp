/*
 * Checks UTF-8 validation and case folding against tables of byte strings, with non-ASCII text
 * written as hex escapes so that the exact bytes are fixed.
 */
#include "platform/foundation/UTF8.h"

#include <gtest/gtest.h>

#include <string>

TEST(UTF8Test, AcceptsWellFormedTextOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // The NUL case passes its length, since a plain literal would end at the NUL. The upper limit
    // is tested from both sides: F4 8F BF BF is U+10FFFF and passes, F4 90 80 80 is one higher and
    // fails.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with NUL", std::string("a\0b", 3), true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"a stray continuation byte", "a\x80", false},
        {"a sequence cut at the end", "\xE2\x82", false},
        {"a lead byte without its continuation", "\xC3z", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::isValid(c.bytes), c.valid) << c.what;
}

// Case-insensitive ordering and matching of user text fold beyond ASCII.
TEST(UTF8Test, FoldedOrderIgnoresCaseBeyondASCII) {
    struct Case {
        const char* a;
        const char* b;
        bool less, same;
    };
    // less and same are both false when a sorts after b, as with Zebra and apple; equal folds must
    // give less = false. The sharp s literal is split because a hex escape would otherwise swallow
    // the following e.
    const Case cases[] = {
        {"apple", "Banana", true, false},
        {"\xC3\x89tude", "\xC3\xA9tude", false, true},                          // Étude, étude
        {"\xC3\x84pfel", "\xC3\xA4rger", true, false},                          // Äpfel before ärger
        {"\xD0\x91\xD0\xB0\xD0\xBC", "\xD0\xB1\xD0\xB0\xD0\xBC", false, true},  // Бам, бам
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false, true},  // ß folds to ss
        {"Zebra", "apple", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::foldedLess(c.a, c.b), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(utf8::folded(c.a, true, false) == utf8::folded(c.b, true, false), c.same) << c.a << " ~ " << c.b;
    }
}
