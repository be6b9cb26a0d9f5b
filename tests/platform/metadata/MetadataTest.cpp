/*
 * Checks the metadata layer from type lookup up to live queries over a real folder. The type tests
 * declare types and read back their ancestor trees, and the item test reads attributes from files
 * that `touch` writes. The predicate tests parse query text, evaluate it against a hand-built
 * dictionary, then parse the formatted text again and expect the same answer. The index test joins
 * these parts: a query gathers files, posts notifications and is then checked against changes on
 * disk. Its notifications are counted through `Counter` and an atomic, because the test has to
 * wait for work it does not run itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/KXMetadataQuery.h"
#include "platform/metadata/MDPredicate.h"
#include "platform/metadata/MetadataIndex.h"
#include "platform/metadata/UTTypes.h"
#include "tests/support/TestEnvironment.h"

using mdpredicate::Predicate;

namespace {
std::string touch(const std::string& folder, const std::string& name, const std::string& text = "x") {
    std::string p = folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned. An existing file of that name is truncated.
    std::ofstream(p) << text;
    return p;
}
// Counts the notifications an observer gets and lets the test wait for a number of them.
struct Counter {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    void add() {
        {
            // The lock ends before the notify, so a woken waiter does not run straight into a
            // mutex still held here.
            std::lock_guard guard(lock);
            ++count;
        }
        changed.notify_all();
    }
    // False when the count is not reached within the (generous) limit.
    bool waitFor(int n) {
        // The predicate is tested before the first sleep, so a notification that arrived before
        // this call still counts. The count is not reset, so `n` is the total since construction,
        // not the number still to come.
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return count >= n; });
    }
};
}  // namespace

TEST(UTTypesTest, TreesFollowTheLastParentAndEndOnRepeats) {
    EXPECT_EQ(uttypes::typeTree("public.item"), (std::vector<std::string>{"public.item"}));
    EXPECT_EQ(uttypes::typeTree("public.mpeg-4"),
              (std::vector<std::string>{"public.mpeg-4", "public.movie", "public.audiovisual-content", "public.data",
                                        "public.content"}));
    // The parent is named before it is declared. The walk goes from loop-a to loop-b and stops
    // when loop-a would come up a second time, which leaves two entries.
    uttypes::declareType("test.loop-a", {"loopa"}, {"test.loop-b"});
    uttypes::declareType("test.loop-b", {}, {"test.loop-a"});
    EXPECT_EQ(uttypes::typeTree("test.loop-a"), (std::vector<std::string>{"test.loop-a", "test.loop-b"}));
    std::string prev = "test.chain-0";
    // Each pass declares the previous id with the next one as its parent. Ids 0 to 98 are declared
    // and 99 appears only as a parent, so an uncapped walk from chain-0 would list 100 ids; the
    // check below expects the cap instead.
    for (int i = 1; i < 100; ++i) {
        std::string id = "test.chain-" + std::to_string(i);
        uttypes::declareType(prev, {}, {id});
        prev = id;
    }
    EXPECT_EQ(uttypes::typeTree("test.chain-0").size(), uttypes::kMaxTreeLength);
    // Extensions match regardless of case, and one that is not known falls back to the general
    // data type instead of an empty result.
    EXPECT_EQ(uttypes::typeForExtension("MOV"), "com.apple.quicktime-movie");
    EXPECT_EQ(uttypes::typeForExtension("zzz"), "public.data");
}

TEST(KXMetadataItemTest, ItemsDescribeFilesOnDisk) {
    std::string folder = testenv::makeTempFolder("md");
    // A missing file and an empty path both give null, so callers must test the result before
    // using it.
    EXPECT_EQ(KXMetadataItem::createWithPath(folder + "/none.mov"), nullptr);
    EXPECT_EQ(KXMetadataItem::createWithPath(""), nullptr);
    auto item = KXMetadataItem::createWithPath(touch(folder, "Take One.mp4", "12345"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->valueForAttribute("kMDItemFSName"), Value("Take One.mp4"));
    EXPECT_EQ(item->valueForAttribute("kMDItemContentType"), Value("public.mpeg-4"));
    // The size is in bytes: the text written above has five characters. In the tree, entry 0 is
    // the type itself, so entry 1 is its direct parent.
    EXPECT_EQ(item->valueForAttribute("kMDItemFSSize"), Value(5));
    EXPECT_EQ(item->valueForAttribute("kMDItemContentTypeTree").at(1), Value("public.movie"));
    Value some = item->valuesForAttributes({"kMDItemPath", "kMDItemNothing"});
    EXPECT_TRUE(some["kMDItemNothing"].isNull());
    EXPECT_TRUE(some.has("kMDItemNothing"));
}

TEST(MDPredicateTest, ParsesAndEvaluatesBothForms) {
    // The mixed-case extension and the accented letters are there so that the cases with and
    // without the c and d options give different answers. The size sits exactly on the limit used
    // with `<=` below.
    Value::Dictionary item{{"kMDItemFSName", Value("Take One.MP4")},
                           {"kMDItemContentType", Value("public.mpeg-4")},
                           {"kMDItemContentTypeTree", Value::array({Value("public.mpeg-4"), Value("public.movie")})},
                           {"kMDItemFSSize", Value(2048)},
                           {"kMDItemDisplayName", Value("Café Ünder")}};
    struct Case {
        const char* text;
        bool matches;
    };
    // Options may follow the operator in brackets or trail the quoted string. An absent attribute
    // is unequal to everything here: `!=` holds and `==` fails. `?` stands for one character and
    // `*` for a run, so 't?ke*' with c matches "Take One.MP4".
    const Case cases[] = {
        {"kMDItemContentType == \"public.mpeg-4\"", true},
        {"kMDItemContentType = \"PUBLIC.MPEG-4\"cd", true},
        {"kMDItemContentType = \"PUBLIC.MPEG-4\"", false},
        {"kMDItemFSName == \"*one*\"c", true},
        {"kMDItemFSName == \"*one*\"", false},
        {"kMDItemContentTypeTree == \"public.movie\"", true},  // any element of an array
        {"kMDItemContentTypeTree CONTAINS[cd] 'MOVIE'", true},
        {"kMDItemDisplayName CONTAINS[cd] 'cafe under'", true},  // diacritics and case aside
        {"kMDItemDisplayName CONTAINS[c] 'CAFÉ ÜNDER'", true},
        {"kMDItemDisplayName CONTAINS[c] 'cafe'", false},
        {"kMDItemDisplayName == \"*UNDER\"cd", true},
        {"kMDItemFSSize > 1000 && kMDItemFSSize <= 2048", true},
        {"kMDItemFSSize < 1000 || (false)", false},
        {"NOT kMDItemFSName BEGINSWITH 'Take'", false},
        {"!(kMDItemFSName ENDSWITH[c] '.mp4')", false},
        {"kMDItemFSName LIKE[c] 't?ke*'", true},
        {"kMDItemMissing != \"x\"", true},
        {"kMDItemMissing == \"x\"", false},
        {"TRUEPREDICATE AND kMDItemContentType IN \"public.mpeg-4 public.mp3\"", true},
        {"(kMDItemContentType = \"com.apple.quicktime-movie\"cd)||(kMDItemContentType = \"public.mpeg-4\"cd)", true},
    };
    for (const auto& c : cases) {
        std::string error;
        auto p = Predicate::parse(c.text, &error);
        ASSERT_TRUE(p) << c.text << ": " << error;
        EXPECT_EQ(p->evaluate(item), c.matches) << c.text;
        // The formatted text need not equal the input, but it must parse and give the same answer,
        // or a stored predicate would change its meaning.
        auto again = Predicate::parse(p->format(), &error);
        ASSERT_TRUE(again) << p->format() << ": " << error;
        EXPECT_EQ(again->evaluate(item), c.matches) << p->format();
    }
    for (const char* bad :
         {"", "kMDItemFSName", "kMDItemFSName ==", "a == 'x", "(a == 1", "a == 1 junk", "== 3", "a ~ 1"}) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // check that this one reported an error.
        std::string error;
        EXPECT_EQ(Predicate::parse(bad, &error), nullptr) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // Nesting 200 deep must be refused rather than followed to the bottom. The error argument is
    // left out here, so it is optional.
    EXPECT_EQ(Predicate::parse(std::string(200, '(') + "a == 1" + std::string(200, ')')), nullptr);
}

TEST(MDPredicateTest, SpotlightFriendlyDropsConstants) {
    // A null result means that no condition was left once the constants were removed; it is mapped
    // to "nil" so that it can be compared as text.
    auto f = [](const char* t) {
        auto p = Predicate::spotlightFriendly(Predicate::parse(t));
        return p ? p->format() : std::string("nil");
    };
    // The expected side goes through parse and format as well, so the check does not depend on how
    // the canonical text is spelled.
    EXPECT_EQ(f("TRUEPREDICATE AND a == 1"), Predicate::parse("a == 1")->format());
    EXPECT_EQ(f("NOT TRUEPREDICATE"), "nil");
    EXPECT_EQ(f("TRUEPREDICATE"), "nil");
    EXPECT_EQ(f("a == 1 OR FALSEPREDICATE OR b == 2"), Predicate::parse("a == 1 OR b == 2")->format());
}

TEST(MetadataIndexTest, QueriesGatherAndFollowNewFilesLive) {
    std::string folder = testenv::makeTempFolder("idx");
    touch(folder, "a.mov");
    touch(folder, "notes.txt");
    auto query = KXMetadataQuery::make();
    query->setQueryString("kMDItemContentTypeTree == \"public.movie\"");
    query->setSearchScopes({folder});
    query->setQueryOptionFlags(KXMetadataQuery::kWantsUpdates);
    Counter finished;
    std::atomic<int> updates{0};
    auto& center = NotificationCenter::defaultCenter();
    // The handlers capture locals by reference, which is why both observers are removed before the
    // test returns.
    auto t1 = center.addObserver("NSMetadataQueryDidFinishGatheringNotification", query,
                                 [&](const Notification&) { finished.add(); });
    auto t2 =
        center.addObserver("NSMetadataQueryDidUpdateNotification", query, [&](const Notification&) { ++updates; });
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished.waitFor(1)) << "the query did not finish gathering";
    // Only a.mov has the movie type in its tree; notes.txt is in scope but must not match.
    EXPECT_EQ(query->resultCount(), 1u);
    // A query changes its results before it posts the update, so waiting on the count alone
    // can read the update count too early; the index returns from waitForPendingChanges once
    // the events queued so far are applied and their listeners have run.
    auto index = MetadataIndex::shared();
    ASSERT_TRUE(index);
    ::mkdir((folder + "/sub").c_str(), 0755);
    index->waitForPendingChanges();  // the new folder is watched before a file appears in it
    touch(folder + "/sub", "b.mp4");
    index->waitForPendingChanges();
    ASSERT_EQ(query->resultCount(), 2u);
    // A lower bound, since the test does not fix how many updates one change on disk produces.
    EXPECT_GE(updates.load(), 1);
    std::remove((folder + "/a.mov").c_str());
    index->waitForPendingChanges();
    // b.mp4 in the subfolder remains, so removing one file must not disturb the other result.
    ASSERT_EQ(query->resultCount(), 1u);
    query->stopQuery();
    center.removeObserver(t1);
    center.removeObserver(t2);

    auto noScope = KXMetadataQuery::make();
    noScope->setQueryString("a == 1");
    // Two separate reasons to refuse a start: here the query text is valid but no scope is set,
    // and below the scope is set but the text does not parse.
    EXPECT_FALSE(noScope->startQuery());
    noScope->setSearchScopes({folder});
    noScope->setQueryString("a ==");
    EXPECT_FALSE(noScope->startQuery());
}

// Found by the fuzz target: canonical text must not nest deeper than what was parsed.
TEST(MDPredicateTest, CanonicalTextOfDeepButLegalInputParsesAgain) {
    const std::string inputs[] = {std::string(50, '!') + "Size >C0",
                                  [] {
                                      std::string chain = "a == 1";
                                      // This gives 201 comparisons on one level. If format wrapped
                                      // each `&&` in its own parentheses, the text would nest
                                      // about 200 deep, a depth that the parser refuses.
                                      for (int i = 0; i < 200; ++i) chain += " && b == " + std::to_string(i);
                                      return chain;
                                  }(),
                                  "a == 1 || b == 2 && c == 3", "(a == 1 || b == 2) && !(c == 3 && d == 4)",
                                  // repeated raw options after a string: written back once each
                                  "kMDItemFSName in \"*take?,*\"ccccccccccd", "a ==[wwcc] 'x'"};
    const Value::Dictionary item{
        {"a", Value(1)}, {"b", Value(2)}, {"c", Value(3)}, {"d", Value(5)}, {"Size", Value(9)}};
    for (const auto& text : inputs) {
        auto p = Predicate::parse(text);
        ASSERT_TRUE(p) << text;
        std::string error;
        auto again = Predicate::parse(p->format(), &error);
        ASSERT_TRUE(again) << p->format() << ": " << error;
        // Formatting must settle after one pass: text that is already canonical comes back
        // unchanged.
        EXPECT_EQ(again->format(), p->format());
        EXPECT_EQ(again->evaluate(item), p->evaluate(item)) << text;
    }
    // Options in brackets are comparison letters only: others could not be written back.
    EXPECT_TRUE(Predicate::parse("Name ==[cd] 'x'"));
    std::string error;
    EXPECT_FALSE(Predicate::parse("Name ==[c,] '?x'", &error));
    EXPECT_FALSE(error.empty());
}
