#include <gtest/gtest.h>

#include "app/foundation/additions/FuzzyMatch.h"

using namespace strings;

TEST(FuzzyMatch, ScoresTheBestPlacement) {
    struct Case {
        std::string searched, pattern;
        int score;
    };
    const Case cases[] = {
        {"abc", "abc", 145},
        {"a_b", "ab", 144},
        {"xAbD", "ad", 153},
        {"a_xab", "ab", 112},  // the first placement beats the alternative (97)
        {"ABC", "abc", 145},   // ASCII letters fold
        {"ab", "abc", kFuzzyNoMatchScore},
        {"", "a", kFuzzyNoMatchScore},
        {"abc", "", kFuzzyNoMatchScore},
        {"abc", "d", kFuzzyNoMatchScore},
        {"\xC3\x89"
         "cole",
         "\xC3\xA9", kFuzzyNoMatchScore},                                    // only ASCII folds
        {std::string(300, 'a'), std::string(300, 'a'), kFuzzyNoMatchScore},  // more than 256 positions
    };
    for (const Case& c : cases)
        EXPECT_EQ(fuzzyMatchForPattern(c.searched, c.pattern), c.score) << c.searched << "/" << c.pattern;

    // Long strings and patterns with many alternatives stay within the call limit.
    EXPECT_EQ(fuzzyMatchAgainstArrayOfStrings("aaaaab", {std::string(5000, 'a') + "b"}).size(), 1u);
    EXPECT_LT(fuzzyMatchForPattern(std::string(400, 'x') + "a", "a"), kFuzzyNoMatchScore);  // still a match
}

TEST(FuzzyMatch, SimpleTestAndRanking) {
    EXPECT_TRUE(isFuzzyMatchForPattern("abc", ""));
    EXPECT_TRUE(isFuzzyMatchForPattern("AbC", "ac"));
    EXPECT_FALSE(isFuzzyMatchForPattern("abc", "ca"));
    EXPECT_FALSE(isFuzzyMatchForPattern("", "a"));

    const std::vector<std::string> candidates = {"xxab", "ab", "zz", "ab", "a_b"};
    EXPECT_EQ(fuzzyMatchAgainstArrayOfStrings("ab", candidates), (std::vector<std::string>{"xxab", "ab", "a_b"}));
    EXPECT_TRUE(fuzzyMatchAgainstArrayOfStrings("ab", {}).empty());
    // A match whose score is the no-match value still counts.
    const std::string poor = std::string(185, 'x') + "a";  // 100 - 15 - 185 = -100
    ASSERT_EQ(fuzzyMatchForPattern(poor, "a"), kFuzzyNoMatchScore);
    EXPECT_EQ(fuzzyMatchAgainstArrayOfStrings("a", {poor}), (std::vector<std::string>{poor}));
}
