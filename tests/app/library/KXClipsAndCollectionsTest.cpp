/*
 * Checks clips, named collections and the root item against the real file manager, with real files
 * in temporary folders and in the user folder. Most items come from the file manager by path,
 * which hands out one shared object per registered path, so many checks compare pointers rather
 * than contents. Storage is tested by writing through one object and loading into a second one
 * that starts without the data. Registered items, stored collections and user defaults outlive a
 * single test, so cases use names of their own and clear what could be left over before relying on
 * it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "LibraryTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {
// The stream is a temporary, so it is closed and flushed at the end of its statement and the file
// is on disk before the path is returned. The single byte is no real movie: the tests that expect
// a movie type rely on the extension.
std::string touch(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "x";
    return path;
}
// Any failure of stat counts as absent, and a folder counts as present just like a file.
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}
// Keeps the order of the contents, so comparing the result checks positions as well as members.
std::vector<std::string> names(const Ref<KXFile>& dir) {
    std::vector<std::string> out;
    for (auto& c : dir->contents()) out.push_back(c->fileName());
    return out;
}
// Gives the item registered under the name, creating it when needed, so two calls with one name
// share state. Tests that need an independent object for the same stored name use
// KXFileCollection::createWithName instead. The cast gives null if the path belongs to an item of
// another kind, and callers use the result unchecked.
Ref<KXFileCollection> collection(const std::string& name) {
    return std::dynamic_pointer_cast<KXFileCollection>(
        KXFileManager::fileAtPathOfType("jexo:/" + name, kxfiletype::Collection));
}
}  // namespace

TEST(KXFileClipTest, PlaceholdersAndClipsRoundTripThroughSnapshots) {
    auto empty = KXFileClip::createEmptyClip();
    EXPECT_TRUE(empty->isEmptyFile());
    EXPECT_EQ(empty->fileName(), "<empty>");
    EXPECT_EQ(empty->status(), kxfilestatus::Loaded);
    // A placeholder stands for no file, so its snapshot must carry neither a path of its own nor
    // one for media.
    Value es = empty->createSnapshot();
    EXPECT_FALSE(es.has("path"));
    EXPECT_FALSE(es.has("mediaSnap"));

    std::string folder = testenv::makeTempFolder("clips");
    auto movie = KXFileManager::fileAtPath(touch(folder, "take.mov"));
    // Set on the media before the clip exists and not on the clip itself, so the value read from
    // the clip below can come from nowhere but the media.
    movie->setAttribute(Value(0.5), "opacity");
    auto clip = KXFileClip::createFileClipWithFile(movie, nullptr);
    EXPECT_EQ(clip->mediaFile(), movie);
    // The path is built from the clip's ID and not from the media's path, so two clips of the same
    // movie stay distinct. A clip with ID 7 has the path "KXFileClip:/7".
    EXPECT_EQ(clip->filePath(), "KXFileClip:/" + std::to_string(clip->uniqueFileID()));
    EXPECT_EQ(clip->fileName(), "take.mov");                  // the media's, having none of its own
    EXPECT_EQ(clip->attributeForKey("opacity"), Value(0.5));  // taken from the media
    EXPECT_EQ(clip->mediaFileType(), kxfiletype::Movie);
    EXPECT_EQ(clip->sizingMode(), -1);
    clip->setClipDescription("intro");
    clip->setAttribute(Value(2.0), "rate");

    Value snap = clip->createSnapshot();
    EXPECT_EQ(snap["mediaPath"], Value(movie->filePath()));
    // The literal pins the number that goes into saved snapshots; renumbering the type would break
    // files already stored.
    EXPECT_EQ(snap["type"], Value(10));
    // Going through a file, instead of handing the snapshot straight over, also proves that its
    // numbers and strings survive the property-list encoding.
    ASSERT_TRUE(plist::writeFile(folder + "/clip.plist", snap));
    // Starts without media, so whatever it shows after loading came from the snapshot. Loading
    // also replaces the ID it was created with, which leaves two live clips sharing one ID here.
    auto again = KXFileClip::createFileClipWithFile(nullptr, nullptr);
    again->loadSnapshot(*plist::readFile(folder + "/clip.plist"));
    EXPECT_EQ(again->mediaFile(), movie);
    EXPECT_EQ(again->clipDescription(), "intro");
    EXPECT_EQ(again->attributeForKey("rate"), Value(2.0));
    EXPECT_EQ(again->uniqueFileID(), clip->uniqueFileID());

    // A clip given another clip takes over its media and settings, keeping its own identity.
    auto y = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(touch(folder, "other.mov")), nullptr);
    // Recorded before the media changes, since the point is that these two stay put. The clip
    // passed in is unwrapped: y ends up holding the movie itself, not a clip inside a clip.
    int64_t yid = y->uniqueFileID();
    std::string ypath = y->filePath();
    y->setMediaFile(clip);
    EXPECT_EQ(y->mediaFile(), movie);
    EXPECT_EQ(y->attributeForKey("rate"), Value(2.0));
    EXPECT_EQ(y->uniqueFileID(), yid);
    EXPECT_EQ(y->filePath(), ypath);

    ASSERT_FALSE(clip->writeToPath(folder + "/saved.kxfc") == false);
    // The extension is appended even to a path that already ends in it, so "saved.kxfc" is stored
    // as "saved.kxfc.kxfc".
    EXPECT_TRUE(exists(folder + "/saved.kxfc.kxfc"));
}

// A new clip takes the Files defaults: its own effect chain, a movie's duration in measures
// left to be counted, and the default frame rate for a custom size.
TEST(KXFileClipTest, NewClipsTakeTheFileDefaults) {
    // These defaults are shared by the whole process and are consulted while a clip is being set
    // up, so they must be in place before the first clip is made. The frame rate key is cleared so
    // that the 30.0 expected below is the fallback and not a stored choice.
    UserDefaults& d = UserDefaults::standard();
    d.setObject("FileDefaultCustomFXState", Value(int64_t(1)));
    d.setObject("FileDefaultPrecomputeDurInMeasures", Value(int64_t(1)));
    d.removeObjectForKey("FileDefaultFPS");
    const std::string folder = testenv::makeTempFolder("clipdefaults");
    auto movie = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(touch(folder, "a.mov")), nullptr);
    EXPECT_EQ(movie->attributeForKey("FXChain"), Value::dictionary());
    EXPECT_EQ(movie->attributeForKey("durInBars"), Value(-1.0));
    auto custom = KXFileClip::createFileClipWithFile(nullptr, nullptr);
    // The sizing mode goes in before the media, so it is already known when setMediaFile runs.
    // Using a collection as media also shows that the measure count is left unset for something
    // that is not a movie.
    custom->setSizingMode(2);
    custom->setMediaFile(KXFileManager::fileAtPathOfType("jexo:/clipdefaults", kxfiletype::Collection));
    ASSERT_TRUE(custom->mediaFile());
    EXPECT_EQ(custom->attributeForKey("fps"), Value(30.0));
    EXPECT_TRUE(custom->attributeForKey("durInBars").isNull()) << "only movies count measures";
    d.removeObjectForKey("FileDefaultCustomFXState");
    d.removeObjectForKey("FileDefaultPrecomputeDurInMeasures");
    // Made after the keys are gone: without the default the chain is null, which differs from the
    // empty dictionary a clip gets when the default is on.
    auto plain = KXFileClip::createFileClipWithFile(nullptr, nullptr);
    EXPECT_TRUE(plain->attributeForKey("FXChain").isNull());
}

// A clip sits between its media and its own users, so when the media asks for a status the clip
// answers from what its users want. In the table the answer equals the greatest number among the
// users, such as 12 for 11 and 12, and 1 when there are none.
TEST(KXFileClipTest, AnswersTheMediaWithItsOwnUsersNeeds) {
    struct Case {
        std::vector<int64_t> needs;
        int64_t answer;
    };
    const Case cases[] = {{{}, 1}, {{1, 11}, 11}, {{11, 12}, 12}, {{1, 1}, 1}};
    auto media = KXFileManager::fileAtPathOfType("jexo:/clipmedia", kxfiletype::Collection);
    for (const auto& c : cases) {
        auto clip = KXFileClip::createFileClipWithFile(nullptr, nullptr);
        // Keeps the fakes alive until the status is asked for, whatever hold the clip itself takes
        // on its delegates.
        std::vector<Ref<libtest::FakeDelegate>> users;
        for (auto n : c.needs) {
            users.push_back(libtest::FakeDelegate::make(n));
            clip->addDelegate(users.back(), false);
        }
        EXPECT_EQ(clip->statusForFile(media), c.answer);
    }
}

TEST(KXFileCollectionTest, TakingItemsInKeepsTheirOrder) {
    auto c = collection("orderTest");
    c->setShouldWriteToDisk(false);
    std::vector<Ref<KXFile>> items;
    for (const char* n : {"a", "x", "y", "z"})
        items.push_back(KXFileManager::fileAtPathOfType(std::string("jexo:/order/") + n, kxfiletype::Search));
    c->moveFilesToIndex({items[0]}, -1);
    // The three go in as one block in the order given. Inserting each at 0 in turn would give z,
    // y, x, a.
    c->moveFilesToIndex({items[1], items[2], items[3]}, 0);
    EXPECT_EQ(names(c), (std::vector<std::string>{"x", "y", "z", "a"}));
    // The target index counts positions before the item is taken out. In x, y, z, a, index 3 means
    // in front of a; once y leaves, that place is 2, giving x, z, y, a. Applying 3 after the
    // removal would put y last.
    c->moveFilesToIndex({items[2]}, 3);
    EXPECT_EQ(names(c), (std::vector<std::string>{"x", "z", "y", "a"}));
    logging::Capture log;
    // A collection holding itself would make its tree endless, so the move is refused with a log
    // line and the four items stay as they were.
    c->moveFilesToIndex({c}, 0);
    EXPECT_TRUE(log.contains("err: attempted to insert a collection into itself!"));
    EXPECT_EQ(c->contents().size(), 4u);
    EXPECT_EQ(c->nextUniqueNameWithBaseString(""), "New Item");
}

// A recent list keeps its newest entries; one pushed off the end is handed back to the file
// manager, which forgets it when nothing else uses it.
TEST(KXFileCollectionTest, ARecentEntryPushedOffTheEndIsHandedBack) {
    auto c = collection("recentTrim");
    c->setShouldWriteToDisk(false);
    const std::string folder = testenv::makeTempFolder("recenttrim");
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(touch(folder, "f" + std::to_string(i) + ".mov"));
    c->addRecentPaths({paths[0], paths[1], paths[2]}, 3);
    // The new paths go in front and one already listed moves instead of appearing twice: f3, f1,
    // f0, f2. With a limit of 3, f2 falls off the end.
    c->addRecentPaths({paths[3], paths[1]}, 3);
    std::vector<std::string> listed;
    for (auto& f : c->contents()) listed.push_back(f->filePath());
    EXPECT_EQ(listed, (std::vector<std::string>{paths[3], paths[1], paths[0]}));
    // This lookup does not create an item, as fileAtPath would. The test keeps paths and not
    // items, so no reference of its own holds f2 in the registry.
    EXPECT_EQ(KXFileManager::defaultManager()->registeredFileAtPath(paths[2]), nullptr);
    EXPECT_NE(KXFileManager::defaultManager()->registeredFileAtPath(paths[0]), nullptr);
}

TEST(KXFileCollectionTest, StoredNamesAreSingleComponentsOutsideTheFoldersOwnFiles) {
    struct Case {
        const char* name;
        bool storable;
    };
    // A storable name is one non-empty path component, neither "." nor "..", and not a name that
    // the user folder uses for something else.
    const Case cases[] = {{"Favorites", true},
                          {"Recent Files", true},
                          {"../../../.profile", false},
                          {"a/b", false},
                          {"..", false},
                          {".", false},
                          {"", false},
                          {"SavedVidFXChains", false},
                          {"thumbData_v2.plist", false},
                          {"FileThumbs", false}};
    for (const auto& c : cases) EXPECT_EQ(KXFileCollection::isStorableName(c.name), c.storable) << c.name;

    // Where the name would have led, from the collections folder and from the user folder.
    const std::string escape = "../../../.profile";
    // The dots are resolved on the text alone, so the targets need not exist. With a user folder
    // /a/b/c, the name leads to /a/.profile from the collections folder and to /.profile from the
    // user folder.
    std::vector<std::string> outside;
    for (const std::string& from : {paths::userFolder() + "/Collections/", paths::userFolder() + "/"})
        outside.push_back(std::filesystem::path(from + escape).lexically_normal().string());
    // Creating the object with such a name succeeds; it is writeToDisk that refuses, returns false
    // and logs. The capture starts after creation, so the message has to come from the write.
    auto evil = KXFileCollection::createWithName(escape);
    logging::Capture log;
    EXPECT_FALSE(evil->writeToDisk());
    for (const auto& path : outside) EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(log.contains("refused to store collection"));
}

// Collections keep to a folder of their own: one named like a file or folder of the user
// folder (the composition-mode library here) leaves it alone. Collections an earlier version
// stored in the user folder itself are still read.
TEST(KXFileCollectionTest, CollectionsNamedLikeTheUserFoldersOwnFilesLeaveThemAlone) {
    ASSERT_TRUE(paths::ensureFolder(paths::userFolder()));
    const std::string library = paths::userFolder() + "/SavedCompModes";
    ASSERT_TRUE(plist::writeFile(library, Value::dictionary({{"modes", Value("Mode")}})));
    std::string folder = testenv::makeTempFolder("reserved");
    auto named = collection("SavedCompModes");
    named->setIsReadOnly(false);
    named->removeFilesFromArray(named->contents());  // what an earlier run of the case left in it
    named->moveFilesAtPathsToIndex({touch(folder, "clip.mov")}, -1);
    ASSERT_TRUE(named->writeToDisk());
    // An unreadable library falls back to an empty value, so the check fails normally instead of
    // dereferencing an empty optional.
    EXPECT_EQ(plist::readFile(library).value_or(Value())["modes"], Value("Mode")) << "the library was overwritten";
    auto reread = KXFileCollection::createWithName("SavedCompModes");
    // The stored file is found by the name given at creation, not by this path. A path of its own
    // keeps the second object apart from the registered one.
    reread->setFilePath("jexo:/SavedCompModes Reread");
    // Called directly, the load runs on this thread and the contents can be read on the next line
    // without waiting.
    reread->threadedLoadMethod();
    ASSERT_EQ(reread->contents().size(), 1u);
    EXPECT_EQ(reread->contents()[0]->filePath(), folder + "/clip.mov");

    const std::string old = paths::userFolder() + "/Older Favorites";
    std::filesystem::remove(KXFileCollection::storagePathForName("Older Favorites"));  // only the older file
    // The least a stored collection needs here: a "contents" array with one dictionary per child,
    // giving its path and type.
    ASSERT_TRUE(plist::writeFile(
        old, Value::dictionary({{"contents", Value::array({Value::dictionary(
                                                 {{"path", Value(folder + "/clip.mov")}, {"type", Value(0)}})})}})));
    auto legacy = KXFileCollection::createWithName("Older Favorites");
    legacy->setFilePath("jexo:/Older Favorites");
    legacy->threadedLoadMethod();
    ASSERT_EQ(legacy->contents().size(), 1u);
    EXPECT_EQ(legacy->contents()[0]->filePath(), folder + "/clip.mov");
}

TEST(KXFileCollectionTest, VirtualCollectionsRoundTripThroughTheUserFolder) {
    std::string folder = testenv::makeTempFolder("coll");
    auto fav = collection("RoundTrip Favorites");
    fav->setIsReadOnly(false);
    fav->removeFilesFromArray(fav->contents());
    std::vector<std::string> paths;
    for (const char* n : {"one.mov", "two.mov"}) paths.push_back(touch(folder, n));
    fav->moveFilesAtPathsToIndex(paths, -1);
    ASSERT_EQ(fav->contents().size(), 2u);
    ASSERT_TRUE(fav->writeToDisk());
    std::string stored = KXFileCollection::storagePathForName("RoundTrip Favorites");
    ASSERT_TRUE(exists(stored));

    auto reread = KXFileCollection::createWithName("RoundTrip Favorites");
    reread->setFilePath("jexo:/RoundTrip Reread");
    reread->threadedLoadMethod();
    std::vector<std::string> got;
    for (auto& m : reread->contents()) got.push_back(m->filePath());
    // Compares whole paths in sequence, so a lost, added or reordered child fails the check.
    EXPECT_EQ(got, paths);
}

TEST(KXFileCollectionTest, ChildNamesFromAFileBecomeOneComponentEach) {
    std::string folder = testenv::makeTempFolder("fcol");
    std::string file = folder + "/set.fcol";
    Value::Array children;
    // The first "Clip" keeps its name and the second becomes "Clip 2". The other three are not
    // single components, so each is dropped with a log line while loading carries on, which
    // accounts for the count of 3.
    for (const char* n : {"Clip", "Clip", "../../escape", "a/b", ".."})
        children.push_back(Value::dictionary({{"name", Value(n)}, {"type", Value(kxfiletype::Search)}}));
    ASSERT_TRUE(plist::writeFile(file, Value::dictionary({{"contents", Value(children)}})));
    auto c = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath(file));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->isDiskBased());
    logging::Capture log;
    c->threadedLoadMethod();
    std::vector<std::string> paths;
    for (auto& m : c->contents()) paths.push_back(m->filePath());
    // Children of a disk-based collection get paths below the collection file itself, although
    // that file is no folder.
    EXPECT_EQ(paths, (std::vector<std::string>{file + "/Clip", file + "/Clip 2"}));
    EXPECT_EQ(log.count("refused child name"), 3u);
}

TEST(KXRootFileTest, TheFirstLoadMakesTheTopLevelInOrder) {
    auto root = KXFileManager::defaultManager()->registeredFileAtPath("/Root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->type(), kxfiletype::Root);
    EXPECT_EQ(root->parent(), nullptr);
    KXFileManager::defaultManager()->waitUntilIdle();  // the first load may still run
    // This is a copy of the list, so the comparison after refresh is against the state from before
    // it.
    auto children = root->contents();
    ASSERT_EQ(children.size(), 20u);  // Synopsis is off
    EXPECT_EQ(children.front()->filePath(), "jexo:/Favorites");
    EXPECT_EQ(children[2]->filePath(), "jexo:/Recent Files");
    EXPECT_EQ(children.back()->filePath(), "/Pages");
    // Both spellings lead to the same object, not to two items with equal names.
    EXPECT_EQ(KXFileManager::fileAtPath("/Favorites"), KXFileManager::fileAtPath("jexo:/Favorites"));
    EXPECT_EQ(children.front()->fileName(), "Favorites");
    EXPECT_FALSE(children.front()->isReadOnly());
    EXPECT_TRUE(children[2]->isReadOnly());
    EXPECT_EQ(children[2]->parent(), root);
    root->refresh();
    KXFileManager::defaultManager()->waitUntilIdle();
    // Comparing references means a reload must keep the very same child objects, in the same
    // order.
    EXPECT_EQ(root->contents(), children);  // a later load changes nothing
}
