/*
 * Checks how attributed strings are built from optional text and attributes, and how a link is
 * laid over a phrase inside them. The table test builds a fresh string for each case, because both
 * link functions change the string they are given. It then reads the attributes at each index, so
 * a link that spills out of its range or disturbs the colour is noticed as well as one that is
 * absent.
 */
#include <gtest/gtest.h>

#include "app/foundation/additions/AttributedStringAdditions.h"

using ui::AttributedString;
using ui::TextAttributes;
using ui::TextRange;

TEST(AttributedStringAdditions, CreateAndLinks) {
    TextAttributes base;
    base.foregroundColor = ui::Color{1, 0, 0, 1};
    // Absent text or absent attributes give a null result, while empty text gives a real string of
    // length 0.
    EXPECT_EQ(attributedstrings::createWithString(std::nullopt, base), nullptr);
    EXPECT_EQ(attributedstrings::createWithString("text", std::nullopt), nullptr);
    Ref<AttributedString> empty = attributedstrings::createWithString("", base);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);

    struct Case {
        std::string text;
        std::optional<std::string> link;
        bool centred;
        std::optional<TextRange> linked;  // where the link lands, if anywhere
        bool alignedAfter;
    };
    const std::string url = "https://example.org/help";
    const Case cases[] = {
        {"docs", url, false, TextRange{9, 4}, false},  // the first "docs" only
        {"nowhere", url, false, std::nullopt, false},
        {"", url, false, std::nullopt, false},
        {"docs", std::nullopt, false, std::nullopt, false},
        {"docs", std::string(), false, TextRange{9, 4}, false},  // an empty link is still a link
        {"docs", url, true, TextRange{9, 4}, true},
        {"nowhere", url, true, std::nullopt, true},          // centred even without the text
        {"docs", std::string(), true, std::nullopt, false},  // centring needs a link
        {"docs", std::nullopt, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        Ref<AttributedString> s = attributedstrings::createWithString("Read the docs — docs", base);
        if (c.centred)
            attributedstrings::makeTextCenteredClickableLinkTo(*s, c.text, c.link);
        else
            attributedstrings::makeTextClickableLinkTo(*s, c.text, c.link);
        const std::string label = c.text + (c.centred ? " centred" : "");
        // Range {9, 4} covers indices 9 to 12, since "Read the " takes 0 to 8 and end() is one
        // past the link. A case without a range requires that no index has a link.
        for (size_t i = 0; i < s->length(); ++i) {
            const TextAttributes a = s->attributesAtIndex(i);
            const bool inLink = c.linked && i >= c.linked->location && i < c.linked->end();
            EXPECT_EQ(a.link.has_value(), inLink) << label << " at " << i;
            EXPECT_EQ(a.foregroundColor, base.foregroundColor) << label << " keeps its colour";
            EXPECT_EQ(a.alignment == gfx::TextAlignment::Center, c.alignedAfter) << label << " at " << i;
        }
    }
}
