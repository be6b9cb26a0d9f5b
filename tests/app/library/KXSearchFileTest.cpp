/*
 * Runs live queries over temporary folders and direct searches over library items, checking what
 * is found, how results follow the disk and what a snapshot keeps. A live search is given its
 * scopes first, then a FakeDelegate that wants it Loaded, and its contents are polled with waitFor
 * because they arrive from another thread. The collection tests instead write a property list,
 * open it by its "jexo:/" path and call the static searchFiles, whose matches come back as its
 * return value. Work queued on the shared file manager can outlast a search, so those tests end by
 * waiting until it is idle.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LibraryTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXSearchFile.h"
#include "app/library/kinds/KXSynopsisFileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UniquePath.h"

namespace {
// The temporary stream is destroyed at the end of its statement, so the byte is written and the
// file closed before the path is returned. The folder must already exist, since ofstream makes no
// directories.
std::string touch(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "x";
    return path;
}
// Sorted, because the tests do not rely on the order in which a search delivers its results.
// Expected lists must therefore be written in byte order, as "take one.mov" before "take
// three.mp4".
std::vector<std::string> paths(const Ref<KXFile>& dir) {
    std::vector<std::string> out;
    for (auto& c : dir->contents()) out.push_back(c->filePath());
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST(KXSearchFileTest, QueryStringsFindTheLibrarysKindsAndFollowNewFiles) {
    std::string folder = testenv::makeTempFolder("search");
    std::string a = touch(folder, "take one.mov");
    touch(folder, "take two.xyz");  // no kind takes it
    touch(folder, "other.mp4");
    // The trailing c makes the match ignore case. The three files separate two filters:
    // "other.mp4" fails on its name, while "take two.xyz" matches the name and is dropped for its
    // kind, which leaves one result.
    auto s = KXSearchFile::createWithQueryString("kMDItemFSName == \"take*\"c");
    ASSERT_TRUE(s);
    // Set before the delegate is added, so that the query is already limited to this folder when
    // the load starts it.
    s->setSearchScopes({folder});
    auto user = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    s->addDelegate(user);
    // The load starts the query; its results come later, from the query's thread.
    ASSERT_TRUE(libtest::waitFor([&] { return s->contents().size() == 1; }, 10));
    EXPECT_EQ(paths(s), (std::vector<std::string>{a}));
    // The description follows the results a moment later.
    EXPECT_TRUE(libtest::waitFor(
        [&] { return s->extendedFileDescription() == "Format: Search\nContents: 1 Files found\n"; }, 10))
        << s->extendedFileDescription();

    std::string b = touch(folder, "take three.mp4");
    // Nothing refreshes the search here: the running query has to notice the new file by itself.
    ASSERT_TRUE(libtest::waitFor([&] { return s->contents().size() == 2; }));
    EXPECT_EQ(paths(s), (std::vector<std::string>{a, b}));

    Value snap = s->createSnapshot();
    EXPECT_EQ(snap["queryString"], Value("kMDItemFSName == \"take*\"c"));
    EXPECT_EQ(snap["searchScopes"].at(0), Value(folder));
    EXPECT_FALSE(snap.has("contents"));  // results are not stored
    s->removeDelegate(user);
}

TEST(KXSearchFileTest, OverlappingRebuildsKeepEveryMember) {
    std::string folder = testenv::makeTempFolder("search2");
    for (int i = 0; i < 30; ++i) touch(folder, "clip" + std::to_string(i) + ".mov");
    auto s = KXSearchFile::createWithQueryString("kMDItemFSName == \"clip*\"");
    s->setSearchScopes({folder});
    auto user = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    s->addDelegate(user);
    // All 30 members must be in before the threads start, so that a different count afterwards can
    // only come from the rebuilds.
    ASSERT_TRUE(libtest::waitFor([&] { return s->contents().size() == 30; }, 10));
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // Three threads with 20 calls each make 60 rebuilds of the same contents, free to
            // overlap.
            for (int i = 0; i < 20; ++i) s->updateContents();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(s->contents().size(), 30u);
    // The count alone would not show a member that is still listed but has lost its delegate to an
    // overlapping rebuild, so each member is checked for at least one.
    for (auto& c : s->contents()) EXPECT_GE(c->delegateCount(), 1u) << c->filePath();
    s->removeDelegate(user);
}

TEST(KXSearchFileTest, LocalPredicatesSearchTheLibraryTree) {
    // The search starts from "/Root" and the hit reports its path with the "jexo:" prefix, so the
    // expected path is not simply "/Favorites".
    auto all = KXSearchFile::searchFiles({KXFileManager::fileAtPath("/Root")},
                                         mdpredicate::Predicate::parse("fileName == 'Favorites'"), 2);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->filePath(), "jexo:/Favorites");
    // A null predicate matches nothing rather than everything, and a third argument of -1 gives
    // nothing even with a predicate that is true for every item.
    EXPECT_TRUE(KXSearchFile::searchFiles({KXFileManager::fileAtPath("/Root")}, nullptr, 2).empty());
    EXPECT_TRUE(KXSearchFile::searchFiles({KXFileManager::fileAtPath("/Root")},
                                          mdpredicate::Predicate::parse("TRUEPREDICATE"), -1)
                    .empty());
}

TEST(KXSynopsisTest, TheDirectoryIsMadeByTypeAndFindsOnlySynopsisMovies) {
    std::string folder = testenv::makeTempFolder("syn");
    touch(folder, "plain.mov");
    auto dir = KXFileManager::fileAtPathOfType("/Synopsis", kxfiletype::SynopsisManager);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->fileName(), "Synopsis");
    EXPECT_EQ(dir->kind(), "Synopsis");
    EXPECT_EQ(KXFile::classForFileAtPath("Synopsis"), nullptr);     // never by path
    auto root = libtest::FakeDelegate::make(kxfilestatus::Loaded);  // as the root keeps it
    // With false passed here the test asks for the load itself on the next line. The status is
    // then checked without waiting, so the load has to be complete when loadIfNeeded returns.
    dir->addDelegate(root, false);
    dir->loadIfNeeded();
    EXPECT_EQ(dir->status(), kxfilestatus::Loaded);
    EXPECT_TRUE(dir->contents().empty());
    EXPECT_EQ(dir->parent(), KXFileManager::fileAtPath("/Root"));
    // A file that merely ends in .mov is not enough: this one holds a single byte, and no item is
    // made for it.
    EXPECT_EQ(KXSynopsisMetadataItem::initWithURL(folder + "/plain.mov"), nullptr);
}

TEST(KXSearchFileTest, PredicatesAndSmartFoldersSearchLikeQueryStrings) {
    std::string folder = testenv::makeTempFolder("search3");
    std::string a = touch(folder, "shot one.mov");
    touch(folder, "shot two.xyz");
    touch(folder, "notes.mov");
    auto user = libtest::FakeDelegate::make(kxfilestatus::Loaded);

    // The capitals in 'SHOT' match "shot one.mov" only because of [c]. "shot two.xyz" passes the
    // name test too, but is left out for its kind.
    auto p = KXSearchFile::createWithPredicate(mdpredicate::Predicate::parse("kMDItemFSName BEGINSWITH[c] 'SHOT'"));
    ASSERT_TRUE(p);
    // A search made from a predicate has no file of its own, so the predicate's text serves as its
    // path.
    EXPECT_EQ(p->filePath(), p->predicate());
    EXPECT_FALSE(p->isDiskBased());
    p->setSearchScopes({folder});
    p->addDelegate(user);
    ASSERT_TRUE(libtest::waitFor([&] { return p->contents().size() == 1; }, 10));
    EXPECT_EQ(paths(p), (std::vector<std::string>{a}));
    EXPECT_EQ(p->parent(), KXFileManager::defaultManager()->registeredFileAtPath("/Root"));

    // A smart-folder file written by another program: its raw query and scopes run.
    std::string smart = folder + "/Shots.savedSearch";
    // The quoting passes through C++, the shell and Python, so each \\\" ends as a plain quote
    // inside the raw query. sys.argv[1] is the file to write and sys.argv[2] its only scope.
    std::string cmd =
        "python3 -c 'import plistlib,sys; plistlib.dump({\"RawQueryDict\": {\"RawQuery\": "
        "\"kMDItemFSName == \\\"notes*\\\"\", \"SearchScopes\": [sys.argv[2]]}}, open(sys.argv[1], "
        "\"wb\"), fmt=plistlib.FMT_BINARY)' '" +
        smart + "' '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string raw;
    std::vector<std::string> scopes;
    ASSERT_TRUE(KXSearchFile::readSmartFolder(smart, &raw, &scopes));
    EXPECT_EQ(raw, "kMDItemFSName == \"notes*\"");
    EXPECT_EQ(scopes, (std::vector<std::string>{folder}));
    // No scopes are set on this search: they have to come from the file, or "notes.mov" would not
    // be the only result.
    auto s = KXSearchFile::createWithPath(smart);
    ASSERT_TRUE(s && s->isDiskBased());
    s->addDelegate(user);
    ASSERT_TRUE(libtest::waitFor([&] { return s->contents().size() == 1; }, 10));
    EXPECT_EQ(paths(s), (std::vector<std::string>{folder + "/notes.mov"}));
    EXPECT_FALSE(KXSearchFile::readSmartFolder(a, &raw, &scopes));  // not a property list

    // A snapshot's predicate round-trips; one that does not parse leaves the field alone.
    Value snap = p->createSnapshot();
    EXPECT_EQ(snap["predicate"], Value(p->predicate()));
    // A query of this run: a search is kept under its query string.
    auto restored =
        KXSearchFile::createWithQueryString("kMDItemFSName == \"" + testenv::uniquePath("restored") + "*\"");
    ASSERT_TRUE(restored);
    // The comparison has no right-hand side, so it cannot be parsed. The field stays empty because
    // this search was made from a query string, and the good predicate loaded next must still be
    // taken.
    Value bad = Value::dictionary({{"predicate", Value("kMDItemFSName ==")}});
    restored->loadSnapshot(bad);
    EXPECT_EQ(restored->predicate(), "");
    restored->loadSnapshot(Value::dictionary({{"predicate", snap["predicate"]}}));
    EXPECT_EQ(restored->predicate(), p->predicate());
    s->removeDelegate(user);
    p->removeDelegate(user);
}

namespace {
// Writes the collection's property list where the library stores that name, then opens it by type,
// so the file must be written first. Members starting with "jexo:/" are stored as collections and
// the others with type 0. The result is null if the item opened is not a KXFileCollection.
Ref<KXFileCollection> storedCollection(const std::string& name, const std::vector<std::string>& memberPaths) {
    Value::Array members;
    for (const auto& p : memberPaths)
        members.push_back(Value::dictionary(
            {{"path", Value(p)},
             {"type", Value(p.rfind("jexo:/", 0) == 0 ? int64_t(kxfiletype::Collection) : int64_t(0))}}));
    std::string stored = KXFileCollection::storagePathForName(name);
    std::filesystem::create_directories(std::filesystem::path(stored).parent_path());
    EXPECT_TRUE(plist::writeFile(stored, Value::dictionary({{"contents", Value(members)}})));
    return std::dynamic_pointer_cast<KXFileCollection>(
        KXFileManager::fileAtPathOfType("jexo:/" + name, kxfiletype::Collection));
}
}  // namespace

TEST(KXSearchFileTest, CollectionsNobodyKeepsLoadedAreSearchedWhole) {
    // Each load queues an unload (nobody wants the collection) that empties and purges its
    // members while the search may still be reading them.
    std::string folder = testenv::makeTempFolder("search4");
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) files.push_back(touch(folder, "take" + std::to_string(i) + ".mov"));
    auto c = storedCollection("Search Race", files);
    ASSERT_TRUE(c);
    // All eight names begin with 'take', so a smaller result means the search lost members to an
    // unload.
    auto predicate = mdpredicate::Predicate::parse("fileName BEGINSWITH 'take'");
    // Whether an unload falls in the middle of a search depends on timing, hence the many rounds.
    for (int round = 0; round < 60; ++round) {
        auto found = KXSearchFile::searchFiles({c}, predicate, 1);
        ASSERT_EQ(found.size(), files.size()) << "round " << round;
    }
    KXFileManager::defaultManager()->waitUntilIdle();
}

TEST(KXSearchFileTest, CollectionsInsideThemselvesAreSearchedOnce) {
    std::string folder = testenv::makeTempFolder("search5");
    std::string x = touch(folder, "loop x.mov"), y = touch(folder, "loop y.mov");
    // A holds itself and B; B holds A.
    auto b = storedCollection("Loop B", {"jexo:/Loop A", y});
    // Loop B was stored first and already names Loop A, which has no file until this line writes
    // it.
    auto a = storedCollection("Loop A", {"jexo:/Loop A", "jexo:/Loop B", x});
    ASSERT_TRUE(a && b);
    {
        // With both loaded, a member's news go round the ring A, B, A once and reach A's users.
        auto listener = libtest::FakeDelegate::make(kxfilestatus::Loaded),
             userB = libtest::FakeDelegate::make(kxfilestatus::Loaded);
        a->addDelegate(listener);
        b->addDelegate(userB);
        // A stores three entries but shows two, Loop B and x, because its own entry is left out. B
        // shows Loop A and y.
        ASSERT_TRUE(libtest::waitFor([&] { return a->contents().size() == 2 && b->contents().size() == 2; }))
            << a->contents().size() << " " << b->contents().size();  // never itself
        // x is a direct member of A alone. The call must also return, which it would not if the
        // news kept circling between A and B.
        KXFileManager::fileAtPath(x)->notifyDelegatesFileDidChange();
        EXPECT_GE(listener->changes.load(), 1);
        a->removeDelegate(listener);
        b->removeDelegate(userB);
    }
    // Unloading, the two purge each other's members: A is looked up afresh each time.
    auto predicate = mdpredicate::Predicate::parse("fileName BEGINSWITH 'loop'");
    // The first pass leaves the loading to the search, and the second has a delegate that wants A
    // loaded.
    for (bool kept : {false, true}) {
        auto loopA = KXFileManager::fileAtPathOfType("jexo:/Loop A", kxfiletype::Collection);
        auto user = libtest::FakeDelegate::make(kxfilestatus::Loaded);
        if (kept) loopA->addDelegate(user);
        std::vector<std::string> got;
        // Duplicates are kept on purpose: if the search went round the ring twice, x or y would be
        // listed twice and the comparison would fail. y is found only by going through Loop B.
        for (auto& f : KXSearchFile::searchFiles({loopA}, predicate, 4, true)) got.push_back(f->filePath());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{x, y})) << (kept ? "kept loaded" : "loaded by the search");
        if (kept) loopA->removeDelegate(user);
    }
    KXFileManager::defaultManager()->waitUntilIdle();
}
