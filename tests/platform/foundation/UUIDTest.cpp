/*
 * Checks that generated UUIDs are distinct, upper case and version 4, and that validation takes
 * either case but only the hyphenated form.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/UUID.h"

namespace {
TEST(UUID, CreatesDistinctCanonicalUpperCaseText) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = uuid::create();
        ASSERT_TRUE(uuid::isValid(id)) << id;
        for (char c : id) ASSERT_FALSE(c >= 'a' && c <= 'z') << id;
        // Eight digits, a hyphen, four digits and a hyphen come first, so index 14 starts the
        // third group, where the version digit stands.
        EXPECT_EQ(id[14], '4') << "random UUIDs are version 4: " << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUID, Validation) {
    // The refused texts lack hyphens, are one digit short or long, or hold a wrong character.
    const std::pair<const char*, bool> cases[] = {
        {"123E4567-E89B-12D3-A456-426614174000", true},   {"123e4567-e89b-12d3-a456-426614174000", true},
        {"123E4567E89B12D3A456426614174000", false},      {"123E4567-E89B-12D3-A456-42661417400", false},
        {"123E4567-E89B-12D3-A456-4266141740000", false}, {"123E4567-E89B-12D3-A456_426614174000", false},
        {"G23E4567-E89B-12D3-A456-426614174000", false},  {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(uuid::isValid(text), valid) << text;
}
}  // namespace
