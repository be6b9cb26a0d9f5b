/*
 * Checks the rules that decide which found file may replace a missing one, mostly on plain path
 * strings and without a user. They cover the search queries by name and creation date, the choice
 * among candidates, the guess at where neighbouring files went, and the test that a find lies
 * inside the chosen folders. Only that last test touches the disk, because links have to be
 * resolved there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/filebrowser/RelinkRules.h"
#include "platform/metadata/MDPredicate.h"
#include "tests/support/TestEnvironment.h"

using namespace relinkrules;

TEST(RelinkRulesTest, NamesGoIntoQueriesAsLiterals) {
    // Quote, backslash, star and question mark each get a backslash, so a file name can neither
    // end the quoted text nor act as a wildcard.
    EXPECT_EQ(escapeQueryText(R"(a"b\c*d?e)"), R"(a\"b\\c\*d\?e)");
    EXPECT_EQ(escapeQueryText("plain.mov"), "plain.mov");
    // The query has two branches: names that start with the whole name, or names that start with
    // the stem and also meet the kind clause passed in. The trailing star is added after escaping,
    // so it stays a wildcard; "cd" ignores case and diacritics.
    EXPECT_EQ(nameQuery("x\".mov", "(K)"),
              R"(((kMDItemDisplayName == "x\".mov*"cd)||((kMDItemDisplayName == "x\"*"cd)&&(K))))");
}

TEST(RelinkRulesTest, OnlyAFileOfTheSameNameIsTakenWithoutAsking) {
    struct Case {
        const char* what;
        std::vector<Candidate> found;
        bool automatic;
        Choice choice;
        size_t index;
    };
    // The file sought is a.mov. Automatic mode takes a candidate only when exactly one has that
    // name, ignoring case; two are as bad as none. Manual mode asks whenever there is something to
    // show and points at the same name if present: index 1 for a2.mov, a.mov, otherwise index 0.
    const std::vector<Case> cases = {
        {"one of the same name", {{"/new/a2.mov"}, {"/new/a.mov"}}, true, Choice::Take, 1},
        {"the name ignoring case", {{"/new/A.MOV"}}, true, Choice::Take, 0},
        {"only names that start alike", {{"/new/a2.mov"}, {"/new/a.mov copy.mov"}}, true, Choice::Skip, 0},
        {"the same name twice", {{"/x/a.mov"}, {"/y/a.mov"}}, true, Choice::Skip, 0},
        {"one that may not be relinked", {{"/new/a.mov", true, false}}, true, Choice::Skip, 0},
        {"manual with names alike", {{"/new/a2.mov"}, {"/new/a.mov copy.mov"}}, false, Choice::Ask, 0},
        {"manual with one of the name", {{"/new/a2.mov"}, {"/new/a.mov"}}, false, Choice::Ask, 1},
        {"manual with nothing", {}, false, Choice::Skip, 0},
    };
    for (const Case& c : cases) {
        Decision d = decideByName("/old/a.mov", c.found, c.automatic);
        EXPECT_EQ(d.choice, c.choice) << c.what;
        // The index means something only when a candidate is taken or offered, so it isn't
        // compared for a skip.
        if (d.choice != Choice::Skip) {
            EXPECT_EQ(d.index, c.index) << c.what;
        }
    }
    // The fallback doesn't need the same name: a lone candidate with its second field true is
    // taken, and with it false is skipped. Two such candidates are skipped in automatic mode and
    // offered in manual mode.
    EXPECT_EQ(decideFallback({{"/new/a-renamed.mov", true}}, true).choice, Choice::Take);
    EXPECT_EQ(decideFallback({{"/new/a.jpg", false}}, true).choice, Choice::Skip);
    EXPECT_EQ(decideFallback({{"/new/a1.mov", true}, {"/new/a2.mov", true}}, true).choice, Choice::Skip);
    EXPECT_EQ(decideFallback({{"/new/a1.mov", true}, {"/new/a2.mov", true}}, false).choice, Choice::Ask);
}

TEST(RelinkRulesTest, TheCreationDateQueryTakesOnlyTheWindow) {
    // The fraction matters: a query that rounded the date to whole seconds would be off by about
    // 0.123, and offset 0 would already fall outside a window of roughly 0.05 either way.
    const double created = 819000000.123456;
    auto query = mdpredicate::Predicate::parse(creationDateQuery(created));
    ASSERT_TRUE(query) << creationDateQuery(created);
    const std::vector<std::pair<double, bool>> cases = {{0, true},      {0.049, true},   {-0.049, true},
                                                        {0.051, false}, {-0.051, false}, {1, false}};
    for (const auto& [offset, inside] : cases) {
        Value::Dictionary item{{"kMDItemContentCreationDate", Value(Value::Date{created + offset})}};
        EXPECT_EQ(query->evaluate(item), inside) << offset;
    }
    // An item without a creation date must not match.
    EXPECT_FALSE(query->evaluate(Value::Dictionary{}));
}

TEST(RelinkRulesTest, SiblingsFollowTheMoveOnWholeComponents) {
    struct Case {
        const char *oldPath, *newPath, *sibling;
        std::optional<std::string> expected;
    };
    // The trailing components that both paths share, ignoring case in the file name, are dropped,
    // and what remains is the move. From /old/x/a.mov to /new/x/a.mov that is /old to /new, so
    // /old/y/b.mov becomes /new/y/b.mov. The last two rows give the moved file itself as the
    // sibling, which yields nothing.
    const std::vector<Case> cases = {
        {"/old/a.mov", "/new/a.mov", "/old/b.mov", "/new/b.mov"},
        {"/old/x/a.mov", "/new/x/a.mov", "/old/y/b.mov", "/new/y/b.mov"},
        {"/old/a.mov", "/new/deeper/a.mov", "/old/sub/b.mov", "/new/deeper/sub/b.mov"},
        {"/old/a.mov", "/new/A.MOV", "/old/b.mov", "/new/b.mov"},
        // A renamed find says nothing about where its siblings went.
        {"/A/take1.mov", "/B/clip1.mov", "/A/take2.mov", std::nullopt},
        // "/older" is not inside "/old".
        {"/old/a.mov", "/new/a.mov", "/older/b.mov", std::nullopt},
        // A stored path that climbs out of the old folder stays out.
        {"/old/a.mov", "/new/a.mov", "/old/../../etc/passwd", std::nullopt},
        {"/old/a.mov", "/new/a.mov", "relative/b.mov", std::nullopt},
        {"/old/a.mov", "/new/a.mov", "/old/a.mov", std::nullopt},
        {"/old/a.mov", "/new/A.MOV", "/old/A.MOV", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relatedPath(c.oldPath, c.newPath, c.sibling), c.expected) << c.oldPath << " " << c.sibling;
}

TEST(RelinkRulesTest, FoundFilesStayInsideTheFoldersSearched) {
    namespace fs = std::filesystem;
    const std::string root = testenv::makeTempFolder("inside");
    fs::create_directories(root + "/chosen/sub");
    fs::create_directories(root + "/elsewhere");
    std::ofstream(root + "/chosen/sub/a.mov") << "x";
    std::ofstream(root + "/elsewhere/b.mov") << "x";
    // The link's target exists, so the refusal below comes from where the link leads and not from
    // a missing file.
    ASSERT_EQ(::symlink((root + "/elsewhere/b.mov").c_str(), (root + "/chosen/out.mov").c_str()), 0);
    // The two links point at each other. The first can be made while its target doesn't exist yet,
    // since creating a link doesn't check it.
    ASSERT_EQ(::symlink((root + "/chosen/loop1").c_str(), (root + "/chosen/loop2").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/chosen/loop2").c_str(), (root + "/chosen/loop1").c_str()), 0);
    const std::vector<std::string> chosen{root + "/chosen"};
    EXPECT_TRUE(existsInsideFolders(root + "/chosen/sub/a.mov", chosen));
    EXPECT_FALSE(existsInsideFolders(root + "/chosen/out.mov", chosen));  // a link out of the folder
    EXPECT_FALSE(existsInsideFolders(root + "/chosen/loop1", chosen));    // a loop ends, refused
    // As text this path begins with the chosen folder, but its two parent steps lead to the real
    // file in the other folder, so a plain prefix comparison would accept it.
    EXPECT_FALSE(existsInsideFolders(root + "/chosen/sub/../../elsewhere/b.mov", chosen));
    EXPECT_FALSE(existsInsideFolders(root + "/chosen/none.mov", chosen));
    EXPECT_TRUE(isInside("/a/b", "/a"));
    // The prefix has to end at a component boundary: "/ab" starts with the letters of "/a" but
    // isn't in it.
    EXPECT_FALSE(isInside("/ab", "/a"));
}
