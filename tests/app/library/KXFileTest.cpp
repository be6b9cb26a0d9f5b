#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "LibraryTestSupport.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/library/items/FileAttributeDescriptor.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXAVFFile.h"
#include "app/library/kinds/KXFolder.h"
#include "app/library/kinds/KXQCFile.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/metadata/KXMetadataItem.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UniquePath.h"

using libtest::FakeDelegate;
namespace st = kxfilestatus;

namespace {

// A plain base item of a kind that has no class of its own.
Ref<KXFile> virtualItem(const std::string& name, int64_t type = kxfiletype::Web) {
    return KXFileManager::fileAtPathOfType("jexo:/test/" + name, type);
}

std::string touch(const std::string& folder, const std::string& name, const std::string& bytes = "x") {
    std::string path = folder + "/" + name;
    std::ofstream(path) << bytes;
    return path;
}

}  // namespace

TEST(KXFileKinds, TypeNumbersFindTheirClassesAndPathsTheirKinds) {
    struct Case {
        int64_t type;
        const char* className;  // nullptr: no class
    };
    const Case cases[] = {{0, nullptr},
                          {1, "KXAVFFile"},
                          {13, "KXFolder"},
                          {22, "KXRootFile"},
                          {33, nullptr},
                          {42, "KXSynopsisFileManager"},
                          {44, "KXNDIClientFileManager"},
                          {45, nullptr}};
    for (const auto& c : cases) {
        logging::Capture log;
        const KXFileClass* cls = KXFile::classForFileType(c.type);
        if (c.className) {
            ASSERT_NE(cls, nullptr) << c.type;
            EXPECT_EQ(cls->className, c.className);
            EXPECT_EQ(cls->type, c.type);
        } else {
            EXPECT_EQ(cls, nullptr) << c.type;
            EXPECT_TRUE(log.contains("\t\terr: could not find class " + std::to_string(c.type) +
                                     ", +[KXFile classForFileType:]"));
        }
    }
    std::string folder = testenv::makeTempFolder("kinds");
    struct PathCase {
        std::string path;
        const char* className;
    };
    const PathCase paths[] = {{folder, "KXFolder"},
                              {touch(folder, "a.MOV"), "KXAVFFile"},
                              {touch(folder, "b.aiff"), "KXAVFFile"},
                              {touch(folder, "c.m4a"), "KXAVFFile"},  // by its content type
                              {touch(folder, "d.xyz"), nullptr},
                              {"/nowhere/e.mp4", "KXAVFFile"},  // by its extension, file or not
                              {"jexo:/Favorites", nullptr}};
    for (const auto& p : paths) {
        const KXFileClass* cls = KXFile::classForFileAtPath(p.path);
        EXPECT_EQ(cls ? cls->className : std::string("none"), p.className ? p.className : "none") << p.path;
    }
}

// The kinds register themselves, each in its own file; their ranks keep the registry order in
// which the first accepting kind wins a path.
TEST(KXFileKinds, EveryKindJoinsTheCatalogueInTheFixedOrder) {
    KXFile::classInit();
    const std::vector<std::string> order{"KXFolder",
                                         "KXDrivesManager",
                                         "KXMediaPage",
                                         "KXFileClip",
                                         "KXQCFile",
                                         "KXAVFFile",
                                         "KXGIFFile",
                                         "KXPDFFile",
                                         "KXImageFile",
                                         "KXTextFile",
                                         "KXWebFile",
                                         "KXFlashFile",
                                         "KXISFGeneratorFile",
                                         "KXNDIClientFile",
                                         "KXVuoGeneratorFile",
                                         "KXISFGeneratorManager",
                                         "KXPluginReceiverFile",
                                         "KXCIGeneratorFile",
                                         "KXLiveInputDevice",
                                         "KXLiveInputManager",
                                         "KXCIGeneratorManager",
                                         "KXFFGLSourceFile",
                                         "KXFileCollection",
                                         "KXSearchFile",
                                         "KXReceiverFile",
                                         "KXReceiverFileManager",
                                         "KXFFGLSourceManager",
                                         "KXPageController",
                                         "KXQCSourceManager",
                                         "KXWebBookmarksManager",
                                         "KXTextFileManager",
                                         "KXWindowInputFile",
                                         "KXWindowInputFileManager",
                                         "KXBlackMagicInputFile",
                                         "KXDisplayInputFile",
                                         "KXDisplayInputFileManager",
                                         "KXNDIClientFileManager",
                                         "KXVuoGeneratorManager",
                                         "KXSyphonServerFile",
                                         "KXSyphonFileManager",
                                         "KXPluginReceiverFileManager",
                                         "KXRootFile",
                                         "KXSynopsisFileManager"};
    auto& registry = ClassRegistry::shared();
    std::vector<std::string> names;
    for (const auto& cls : registry.detailsOf<KXFileClass>("KXFile")) {
        names.push_back(cls->className);
        EXPECT_EQ(registry.storedNumberOf(cls->className), cls->type) << cls->className;
    }
    EXPECT_EQ(names, order);
    EXPECT_EQ(registry.classForStoredNumber("KXFile", kxfiletype::Movie), "KXAVFFile");
    EXPECT_EQ(registry.detailOf<KXFileClass>("KXPDFFile")->kindPredicate,
              "(kMDItemContentType IN[cd] 'com.adobe.pdf')");
    EXPECT_EQ(registry.detailOf<KXFileClass>("KXRootFile")->kindPredicate, "FALSEPREDICATE");
    EXPECT_EQ(KXFile::classForFileAtPath("/nowhere/a.gif")->className, "KXGIFFile");
    EXPECT_EQ(KXFile::classForFileAtPath("/nowhere/a.png")->className, "KXImageFile");
}

TEST(KXFileKinds, SearchStringsJoinTheKindsInRegistryOrder) {
    EXPECT_EQ(KXFile::searchStringForKinds(nullptr), "(false)");
    std::vector<std::string> none{"No Such Kind"};
    EXPECT_EQ(KXFile::searchStringForKinds(&none), "");
    std::vector<std::string> two{"Movie", "Folder"};  // asked out of order
    EXPECT_EQ(KXFile::searchStringForKinds(&two),
              KXFolder::fileClass().mdSearchKindString + "||" + KXAVFFile::fileClass().mdSearchKindString);
    auto kinds = KXFile::supportedKinds();
    ASSERT_GE(kinds.size(), 43u);
    EXPECT_EQ(kinds.front(), "Folder");
}

TEST(KXFileItems, IdentityNamesAndPlaceholders) {
    int64_t before = KXFile::nextUniqueID();
    KXFile::loadedFileWithUniqueID(before + 500);
    EXPECT_EQ(KXFile::nextUniqueID(), before + 501);
    KXFile::loadedFileWithUniqueID(3);  // never goes down
    EXPECT_EQ(KXFile::nextUniqueID(), before + 502);

    auto empty = KXFile::createEmptyFile();
    EXPECT_TRUE(empty->isEmptyFile());
    EXPECT_EQ(empty->uniqueFileID(), before + 503);
    EXPECT_EQ(empty->filePath(), "KXFile:/" + std::to_string(before + 503));
    EXPECT_EQ(KXFileManager::defaultManager()->registeredFileAtPath(empty->filePath()), empty);

    auto v = virtualItem("Some Set.fcol");
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->isDiskBased());
    EXPECT_EQ(v->fileName(), "Some Set");
    EXPECT_EQ(v->status(), st::New);
    EXPECT_EQ(v->type(), kxfiletype::Web);
    EXPECT_EQ(v->kind(), "Web");
    EXPECT_EQ(KXFileManager::fileAtPathOfType("jexo:/test/Some Set.fcol", 6), v);  // one item per path

    auto missing = KXFileManager::fileAtPath("/no/such/movie.mov");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status(), st::Missing);
    EXPECT_EQ(missing->fileName(), "movie.mov");
    EXPECT_TRUE(missing->isDiskBased());
}

TEST(KXFileItems, SnapshotsRoundTripAndKeepTheirDefaults) {
    auto a = virtualItem("snapA");
    a->setFileName("Renamed");
    a->setIsLocked(true);
    a->setRevertOnEject(true);
    a->setAttribute(Value(0.25), "opacity");
    a->setAttribute(Value::dictionary({{"val", Value(0.5)}}), "rateControl");
    Value snap = a->createSnapshot();
    EXPECT_TRUE(snap["attribs"].isData());  // stored as a keyed archive

    auto b = virtualItem("snapB");
    b->loadSnapshot(snap);
    EXPECT_EQ(b->fileName(), "Renamed");
    EXPECT_EQ(b->uniqueFileID(), a->uniqueFileID());
    EXPECT_TRUE(b->isLocked());
    EXPECT_TRUE(b->revertOnEject());
    EXPECT_EQ(b->attributeForKey("opacity"), Value(0.25));
    EXPECT_EQ(b->attributeForKey("rateControl")["val"], Value(0.5));
    EXPECT_EQ(b->size(), (gfx::Size{4, 3}));  // no sizes in a plain snapshot

    snap.remove("rvt");
    b->loadSnapshot(snap);
    EXPECT_FALSE(b->revertOnEject());

    // Archive data that decodes to something other than a dictionary leaves the attributes.
    Value bad = snap;
    bad.set("attribs", Value(Value::Data{1, 2, 3}));
    b->loadSnapshot(bad);
    EXPECT_EQ(b->attributeForKey("opacity"), Value(0.25));

    // A disk-based item keeps its file's name.
    std::string folder = testenv::makeTempFolder("snap");
    auto disk = KXFileManager::fileAtPath(touch(folder, "clip.mov"));
    disk->loadSnapshot(Value::dictionary({{"name", Value("Other")}}));
    EXPECT_EQ(disk->fileName(), "clip.mov");
}

// A refresh after the file is rewritten or renamed names the item in the form it was made in:
// with the extension from a path, without it from a metadata item's display name or where the
// kind names its items so.
TEST(KXFileItems, RefreshKeepsTheNameFormOfTheCreation) {
    enum class Made { FromPath, FromMetadata, AsVuoGenerator };
    struct Case {
        Made made;
        const char* file;
        const char* named;      // after the creation and after a rewrite
        const char* renamedTo;  // the file's new name on disk
        const char* renamed;    // after the refresh that follows the rename
    };
    const Case cases[] = {
        {Made::FromPath, "Spot.qtz", "Spot.qtz", "Glow.qtz", "Glow.qtz"},
        {Made::FromPath, "take.mov", "take.mov", "take two.mov", "take two.mov"},
        {Made::FromPath, "still.png", "still.png", "still.jpeg", "still.jpeg"},
        {Made::FromMetadata, "found.mov", "found", "lost.mov", "lost"},
        {Made::AsVuoGenerator, "Wave.vuo", "Wave", "Ripple.vuo", "Ripple"},
    };
    const std::string folder = testenv::makeTempFolder("refreshnames");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = touch(folder, c.file);
        Ref<KXFile> f;
        switch (c.made) {
            case Made::FromPath: f = KXFileManager::fileAtPath(path); break;
            case Made::FromMetadata: f = KXAVFFile::createWithMetadataItem(KXMetadataItem::createWithPath(path)); break;
            case Made::AsVuoGenerator: f = KXVuoGeneratorFile::createWithPath(path); break;
        }
        ASSERT_TRUE(f);
        EXPECT_EQ(f->fileName(), c.named);
        // Rewritten in place: the item keeps its name.
        touch(folder, c.file, "rewritten");
        f->refresh();
        EXPECT_EQ(f->fileName(), c.named);
        // Renamed: the new file name, in the same form.
        const std::string moved = folder + "/" + c.renamedTo;
        ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
        f->setMetaData(KXMetadataItem::createWithPath(moved));
        f->refresh();
        EXPECT_EQ(f->filePath(), moved);
        EXPECT_EQ(f->fileName(), c.renamed);
    }
}

// A snapshot keeps the archive of attributes that did not change, and archives them again after
// each kind of change, of an item made here and of one loaded from a snapshot.
TEST(KXFileItems, SnapshotsFollowEveryChangeOfTheAttributes) {
    const auto roundTrip = [](const Ref<KXFile>& from, const char* name) {
        auto to = virtualItem(name);
        to->loadSnapshot(from->createSnapshot());
        return to;
    };
    auto a = virtualItem("archA");
    a->setAttribute(Value(0.25), "opacity");
    EXPECT_EQ(a->createSnapshot()["attribs"], a->createSnapshot()["attribs"]);
    const struct {
        const char* name;
        std::function<void(KXFile&)> edit;
        Value opacity;
    } edits[] = {
        {"archSet", [](KXFile& f) { f.setAttribute(Value(0.5), "opacity"); }, Value(0.5)},
        {"archRemove", [](KXFile& f) { f.removeAttributeForKey("opacity"); }, Value()},
    };
    for (const auto& e : edits) {
        for (const bool loaded : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (loaded ? " of a loaded item" : ""));
            auto item = loaded ? roundTrip(a, e.name) : virtualItem(std::string(e.name) + "Made");
            if (!loaded) item->setAttribute(Value(0.25), "opacity");
            EXPECT_EQ(roundTrip(item, "archCheck0")->attributeForKey("opacity"), Value(0.25));
            e.edit(*item);
            EXPECT_EQ(roundTrip(item, "archCheck1")->attributeForKey("opacity"), e.opacity);
        }
    }
}

// A path that is a link stands for what it leads to; any other path, a missing one or one under a
// linked folder, stays as it is.
TEST(KXFileItems, OnlyAPathThatIsALinkIsResolved) {
    namespace fs = std::filesystem;
    const std::string folder = fs::canonical(testenv::makeTempFolder("aliases")).string();
    const std::string movie = touch(folder, "movie.mov");
    fs::create_directory(folder + "/real");
    const std::string inner = touch(folder + "/real", "inner.mov");
    fs::create_symlink(movie, folder + "/link.mov");
    fs::create_symlink(folder + "/link.mov", folder + "/chain.mov");
    fs::create_symlink(folder + "/gone.mov", folder + "/dangling.mov");
    fs::create_directory_symlink(folder + "/real", folder + "/linkedFolder");
    const struct {
        std::string path, resolved;
    } cases[] = {
        {movie, movie},
        {folder + "/link.mov", movie},
        {folder + "/chain.mov", movie},
        {folder + "/dangling.mov", folder + "/dangling.mov"},
        {folder + "/missing.mov", folder + "/missing.mov"},
        {folder + "/linkedFolder/inner.mov", folder + "/linkedFolder/inner.mov"},
        {folder + "/linkedFolder", inner.substr(0, inner.rfind('/'))},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KXFile::resolveAliasFilePath(c.path), c.resolved) << c.path;
}

// A hint that differs from the archived one only where == cannot tell (the sign of a zero) is
// archived anew.
TEST(KXFileItems, TheRelinkHintsArchiveFollowsTheSignOfAZero) {
    auto item = virtualItem("hintSign");
    item->setRelinkHint(Value::dictionary({{"offset", Value(0.0)}}));
    ASSERT_TRUE(item->createSnapshot()["relinkHint"].isData());
    item->setRelinkHint(Value::dictionary({{"offset", Value(-0.0)}}));
    const Value stored = item->createSnapshot()["relinkHint"];
    ASSERT_TRUE(stored.isData());
    const std::optional<Value> back = keyedarchive::unarchive(stored.asData());
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::signbit((*back)["offset"].toDouble(1.0)));
}

// Items with the same attributes share an archive's bytes; any other attributes, down to the sign
// of a zero, get their own.
TEST(KXFileItems, EachItemsArchiveHoldsItsOwnAttributes) {
    const Value empty = Value::dictionary();
    const Value kinds[] = {
        Value::dictionary({{"movRange", empty}}),
        Value::dictionary({{"movRange", empty}}),
        Value::dictionary({{"movRange", Value::dictionary({{"start", Value(0.0)}})}}),
        Value::dictionary({{"movRange", Value::dictionary({{"start", Value(-0.0)}})}}),
        Value::dictionary({{"movRange", Value::dictionary({{"start", Value(0)}})}}),
        Value::dictionary({{"movRange", empty}, {"fps", Value(30.0)}}),
        Value::dictionary({{"movRange", empty}}),
    };
    std::vector<Value> archives;
    int n = 0;
    for (const Value& attributes : kinds) {
        auto item = virtualItem("shared" + std::to_string(n++));
        for (const auto& [key, value] : item->attributes()) item->removeAttributeForKey(key);
        for (const auto& [key, value] : attributes.asDictionary()) item->setAttribute(value, key);
        const Value stored = item->createSnapshot()["attribs"];
        ASSERT_TRUE(stored.isData());
        const std::optional<Value> back = keyedarchive::unarchive(stored.asData());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, attributes) << "item " << n;
        EXPECT_EQ(keyedarchive::archive(attributes), stored.asData()) << "item " << n;
        archives.push_back(stored);
    }
    EXPECT_EQ(archives[0], archives[1]);
    EXPECT_EQ(archives[0], archives[6]);
    EXPECT_NE(archives[2], archives[3]) << "0 and -0";
    EXPECT_NE(archives[2], archives[4]) << "a real and an integer";
}

// The relink hint's archive, read or made, is what snapshots store while the hint stays; a new
// hint is archived anew, and an unreadable one stores none.
TEST(KXFileItems, SnapshotsKeepTheRelinkHintsArchiveWhileTheHintStays) {
    const Value date = Value::dictionary({{"$date", 1.5e9}});
    const std::optional<Value::Data> binary = keyedarchive::archive(date);
    ASSERT_TRUE(binary);
    // The same archive in another property-list form: bytes a new archive would not make.
    const std::optional<Value> decoded = plist::parse(*binary);
    ASSERT_TRUE(decoded);
    const std::optional<Value::Data> xml = plist::serialize(*decoded, plist::Format::XML);
    ASSERT_TRUE(xml && *xml != *binary);
    auto item = virtualItem("hintKept");
    Value snap = item->createSnapshot();
    snap.set("relinkHint", Value(*xml));
    item->loadSnapshot(snap);
    EXPECT_EQ(item->relinkHint(), date);
    EXPECT_EQ(item->createSnapshot()["relinkHint"], Value(*xml));
    EXPECT_EQ(item->createSnapshot()["relinkHint"], Value(*xml)) << "a second snapshot";

    const Value later = Value::dictionary({{"$date", 1.6e9}});
    item->setRelinkHint(later);
    const Value changed = item->createSnapshot()["relinkHint"];
    ASSERT_TRUE(changed.isData());
    EXPECT_EQ(keyedarchive::unarchive(changed.asData()), later);
    EXPECT_EQ(item->createSnapshot()["relinkHint"], changed);
    item->setRelinkHint(date);
    EXPECT_EQ(item->createSnapshot()["relinkHint"], Value(*binary)) << "a hint set again is archived anew";

    snap.set("relinkHint", Value(Value::Data{1, 2, 3}));
    item->loadSnapshot(snap);
    EXPECT_TRUE(item->relinkHint().isNull());
    EXPECT_FALSE(item->createSnapshot().has("relinkHint"));
}

// The archive an item was loaded from is what its snapshots store, until an attribute really
// changes: a load that sets what the snapshot held already keeps it.
TEST(KXFileItems, SettingAnAttributeToWhatItHoldsKeepsItsArchive) {
    const Value::Dictionary attributes{{"fps", Value(30.0)}, {"playerSize", Value("1280 x 720")}};
    const std::optional<Value::Data> binary = keyedarchive::archive(Value(attributes));
    ASSERT_TRUE(binary);
    // The same archive in another property-list form: bytes a new archive would not make.
    const std::optional<Value> decoded = plist::parse(*binary);
    ASSERT_TRUE(decoded);
    const std::optional<Value::Data> xml = plist::serialize(*decoded, plist::Format::XML);
    ASSERT_TRUE(xml && *xml != *binary);
    auto item = virtualItem("archKept");
    Value snap = item->createSnapshot();
    snap.set("attribs", Value(*xml));
    item->loadSnapshot(snap);
    ASSERT_EQ(item->createSnapshot()["attribs"], Value(*xml));
    item->setAttribute(Value(30.0), "fps");
    item->setAttribute(Value("1280 x 720"), "playerSize");
    EXPECT_EQ(item->createSnapshot()["attribs"], Value(*xml)) << "an attribute set to what it held archived anew";
    item->setAttribute(Value(25.0), "fps");
    const Value changed = item->createSnapshot()["attribs"];
    EXPECT_NE(changed, Value(*xml));
    ASSERT_TRUE(changed.isData());
    const std::optional<Value> back = keyedarchive::unarchive(changed.asData());
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["fps"], Value(25.0));
}

TEST(KXFileItems, DescriptionsAndLocalizedPaths) {
    auto v = virtualItem("desc.fcol");
    EXPECT_EQ(v->description(),
              "KXFile Name: desc, Path: jexo:/test/desc.fcol, Type: 6, ID: " + std::to_string(v->uniqueFileID()));
    auto m = KXFileManager::defaultManager();
    v->addLocalizedPath("jexo:/test/alias");
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/alias"), v);
    auto other = virtualItem("other.fcol");
    other->addLocalizedPath("jexo:/test/alias");  // taken
    EXPECT_TRUE(other->localizedPaths().empty());
    logging::Capture log;
    EXPECT_FALSE(m->removeLocalizedPath("jexo:/test/alias", other));
    EXPECT_TRUE(log.contains("err: Attempted to remove alias path jexo:/test/alias from incorrect file"));
    other->removeLocalizedPath("jexo:/test/alias");  // not its own: nothing changes
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/alias"), v);
    v->removeLocalizedPath("jexo:/test/alias");
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/alias"), nullptr);
}

TEST(KXFileItems, UniqueChildNamesTreatTheBareBaseAsTaken) {
    EXPECT_EQ(virtualItem("names")->nextUniqueNameWithBaseString(""), "File");
    std::string folder = testenv::makeTempFolder("names");
    touch(folder, "Clip");
    auto dir = KXFolder::createWithPath(folder);
    auto user = FakeDelegate::make(kxfilestatus::Loaded);  // keeps the queues from unloading it
    dir->addDelegate(user, false);
    ASSERT_TRUE(dir->loadIfNeeded());
    ASSERT_EQ(dir->contents().size(), 0u);  // no kind takes a file without extension
    touch(folder, "Clip.mov");
    touch(folder, "Take 7.mov");
    dir->unload();
    ASSERT_TRUE(dir->loadIfNeeded());
    ASSERT_EQ(dir->contents().size(), 2u);
    EXPECT_EQ(dir->nextUniqueNameWithBaseString("Clip.mov"), "Clip.mov 2");
    EXPECT_EQ(dir->nextUniqueNameWithBaseString("Take"), "Take 8");
    EXPECT_EQ(dir->nextUniqueNameWithBaseString("Other"), "Other");
}

// ----- load state -----

class KXFileStatus : public ::testing::Test {
protected:
    // Nothing queued runs while a case looks at the status it left.
    void SetUp() override {
        KXFileManager::defaultManager()->pauseFileLoading();
        KXFileManager::defaultManager()->fileUnloadingQueue()->setSuspended(true);
    }
    void TearDown() override {
        auto m = KXFileManager::defaultManager();
        m->fileUnloadingQueue()->setSuspended(false);
        m->fileLoadingQueue()->cancelAllOperations();
        m->directoryLoadingQueue()->cancelAllOperations();
        m->resumeFileLoading();
    }
};

TEST_F(KXFileStatus, DelegateNeedsMoveTheStatus) {
    struct Case {
        int64_t from;
        std::vector<int64_t> needs;
        int64_t to;
    };
    const Case cases[] = {
        {st::NotLoaded, {11, 12}, st::WaitingToLoadAndCache},
        {st::NotLoaded, {11}, st::WaitingToLoad},
        {st::Loaded, {12}, st::WaitingToCache},
        {st::LoadedAndCached, {12}, st::LoadedAndCached},
        {st::LoadedAndCached, {11}, st::WaitingToDropCache},
        {st::WaitingToCache, {11}, st::Loaded},
        {st::Loaded, {}, st::WaitingToUnload},
        {st::LoadedAndCached, {1}, st::WaitingToDropCache},
        {st::WaitingToLoad, {}, st::NotLoaded},
        {st::WaitingToUnload, {}, st::WaitingToUnload},
        {st::Missing, {11}, st::Missing},  // a missing item waits for its file
    };
    int n = 0;
    for (const auto& c : cases) {
        auto f = virtualItem("status" + std::to_string(n++));
        std::vector<Ref<FakeDelegate>> delegates;
        for (auto need : c.needs) {
            delegates.push_back(FakeDelegate::make(need));
            f->addDelegate(delegates.back(), false);
        }
        f->setStatus(c.from);
        f->updateStatus();
        EXPECT_EQ(f->status(), c.to) << "from " << c.from << " case " << n;
    }
}

TEST_F(KXFileStatus, QuestioningStopsAtTheFirstCacheAnswer) {
    auto f = virtualItem("firstTwelve");
    auto a = FakeDelegate::make(12), b = FakeDelegate::make(11);
    int asked = 0;
    b->onStatus = [&](const Ref<KXFile>&) { ++asked; };
    f->addDelegate(a, false);
    f->addDelegate(b, false);
    f->setStatus(st::NotLoaded);
    f->updateStatus();
    EXPECT_EQ(f->status(), st::WaitingToLoadAndCache);
    EXPECT_EQ(asked, 0);
}

TEST_F(KXFileStatus, DelegatesMayChangeTheListWhileAsked) {
    auto f = virtualItem("reentrant");
    auto leaver = FakeDelegate::make(1);
    auto joiner = FakeDelegate::make(1);
    leaver->onStatus = [&](const Ref<KXFile>& file) {
        file->removeDelegate(leaver, false);
        file->addDelegate(joiner, false);
    };
    f->addDelegate(leaver, false);
    f->setStatus(st::NotLoaded);
    f->updateStatus();  // would deadlock if the list were locked while asking
    EXPECT_EQ(f->delegateCount(), 1u);
}

// A delegate whose owner lets go of it while a loader thread tells it of a load (a media bin's
// grid view closed then) is let go on the main thread, never on the loader's.
TEST_F(KXFileStatus, ADelegateLetGoDuringANoticeOffTheMainThreadEndsOnTheMainThread) {
    struct Watched : FakeDelegate {
        std::atomic<bool>* endedOnMain = nullptr;
        ~Watched() override { endedOnMain->store(dispatch::isMainThread()); }
    };
    auto f = virtualItem("let go");
    std::atomic<bool> endedOnMain{false};
    for (const bool loaded : {true, false}) {
        endedOnMain = false;
        Ref<Watched> owner = makeObject<Watched>();
        owner->endedOnMain = &endedOnMain;
        WeakRef<Watched> watched = owner;
        f->addDelegate(owner, false);
        owner->onLoad = [&] { owner.reset(); };
        std::thread([&] { loaded ? f->notifyDelegatesFileWasLoaded() : f->notifyDelegatesFileDidChange(); }).join();
        EXPECT_FALSE(watched.expired()) << "held until the main thread lets go";
        dispatch::drainMainQueue();
        EXPECT_TRUE(watched.expired());
        EXPECT_TRUE(endedOnMain.load()) << (loaded ? "load" : "change");
    }
}

TEST_F(KXFileStatus, AddingDelegatesRefusesSelfAndDuplicates) {
    auto f = virtualItem("dups");
    auto d = FakeDelegate::make();
    EXPECT_FALSE(f->addDelegate(f));
    EXPECT_FALSE(f->addDelegate(nullptr));
    EXPECT_TRUE(f->addDelegate(d));
    EXPECT_TRUE(f->addDelegate(d));
    EXPECT_EQ(f->delegateCount(), 1u);
    d.reset();  // zeroing weak entries
    EXPECT_EQ(f->delegateCount(), 0u);
}

TEST_F(KXFileStatus, LoadIfNeededFollowsTheStatus) {
    struct Case {
        int64_t from;
        int64_t need;  // the delegate's, so the update after the load moves nothing
        bool answer;
        int64_t to;
    };
    const Case cases[] = {{st::LoadedAndCached, 12, true, st::LoadedAndCached},
                          {st::Loading, 11, false, st::NotLoaded},
                          {st::WaitingToLoad, 11, true, st::Loaded},
                          {st::WaitingToLoadAndCache, 12, true, st::LoadedAndCached},
                          {st::WaitingToCache, 12, true, st::LoadedAndCached}};
    int n = 0;
    for (const auto& c : cases) {
        auto f = virtualItem("lin" + std::to_string(n++));
        auto keep = FakeDelegate::make(c.need);
        f->addDelegate(keep, false);
        f->setStatus(c.from);
        EXPECT_EQ(f->loadIfNeeded(), c.answer) << c.from;
        EXPECT_EQ(f->status(), c.to) << c.from;
    }
}

// A reader that meets a load under way on another thread waits for it and reads its result;
// it neither gives up nor marks the item unloaded under the loader.
TEST_F(KXFileStatus, ContentsReadDuringAnotherThreadsLoadWaitForIt) {
    auto f = virtualItem("busy");
    std::atomic<bool> locked{false}, returned{false};
    std::thread loader([&] {
        f->wrlock();
        f->setStatus(st::Loading);
        locked = true;
        // Held until the reader gives up, or long enough for it to be waiting.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        f->setStatus(st::Loaded);
        f->unlock();
    });
    while (!locked) std::this_thread::yield();
    bool used = false;
    EXPECT_TRUE(f->useLoadedContents([&](const std::vector<Ref<KXFile>>&) { used = true; }));
    returned = true;
    loader.join();
    EXPECT_TRUE(used);
    EXPECT_EQ(f->status(), st::Loaded);
}

// A purge claims an unused item before it leaves the registry: a user that looked it up
// before cannot join it afterwards, and an item in use is never claimed.
TEST_F(KXFileStatus, AnItemClaimedForPurgeTakesNoDelegate) {
    auto used = virtualItem("claimUsed");
    auto user = FakeDelegate::make(st::Loaded);
    ASSERT_TRUE(used->addDelegate(user, false));
    EXPECT_FALSE(used->claimIfUnused());
    EXPECT_TRUE(used->addDelegate(FakeDelegate::make(st::Loaded), false));
    used->removeDelegate(user, false);

    auto idle = virtualItem("claimIdle");
    ASSERT_TRUE(idle->claimIfUnused());
    EXPECT_FALSE(idle->addDelegate(user, false));
    EXPECT_EQ(idle->delegateCount(), 0u);
}

namespace {
// A delegate whose teardown asks its item, as a player that purges its items does.
class AskingDelegate : public FakeDelegate {
public:
    static Ref<AskingDelegate> make(const Ref<KXFile>& item) {
        auto d = makeObject<AskingDelegate>();
        d->item_ = item;
        return d;
    }
    ~AskingDelegate() override {
        if (Ref<KXFile> item = item_.lock()) item->delegateCount();
    }

protected:
    AskingDelegate() = default;
    friend struct ::ObjectFactory;

private:
    WeakRef<KXFile> item_;
};
}  // namespace

// A delegate let go on one thread while another reads the list may lose its last reference
// inside the list's lock: its teardown must run after the lock.
TEST_F(KXFileStatus, ADelegateLetGoWhileTheListIsReadIsTornDownOutsideTheLock) {
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<long> lettings{0}, reads{0};
        std::atomic<int> ended{0};
    };
    auto shared = std::make_shared<Shared>();  // threads that deadlock never touch the stack
    auto item = virtualItem("letGo");
    auto steady = FakeDelegate::make();
    std::thread([item, shared] {
        while (!shared->stop.load()) {
            auto d = AskingDelegate::make(item);
            item->addDelegate(d, false);
            d.reset();  // races the other thread's reads of the list
            ++shared->lettings;
        }
        ++shared->ended;
    }).detach();
    std::thread([item, steady, shared] {
        while (!shared->stop.load()) {
            item->addDelegate(steady, false);
            item->removeDelegate(steady, false);
            ++shared->reads;
        }
        ++shared->ended;
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A deadlocked thread counts no more.
    const long lettings = shared->lettings.load(), reads = shared->reads.load();
    EXPECT_TRUE(libtest::waitFor([&] { return shared->lettings.load() > lettings && shared->reads.load() > reads; }, 5))
        << "a thread stopped after " << lettings << " delegates let go and " << reads << " reads";
    shared->stop.store(true);
    if (!HasFailure()) {
        EXPECT_TRUE(libtest::waitFor([&] { return shared->ended.load() == 2; }, 5));
    }
}

TEST_F(KXFileStatus, ChangeFlagsAreReadBitByBit) {
    std::string folder = testenv::makeTempFolder("flags");
    struct Case {
        uint32_t flags;
        bool fileThere;
        int64_t to;
        int changes;
    };
    const Case cases[] = {
        {kxfilechange::Written | kxfilechange::Attributes, true, st::New, 1},
        {kxfilechange::Written | kxfilechange::Deleted, false, st::Missing, 1},
        {kxfilechange::Renamed | kxfilechange::Written, true, st::Changed, 1},  // refreshed
        {kxfilechange::Attributes, true, st::New, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string path = touch(folder, "f" + std::to_string(n++) + ".mov");
        auto f = KXFileManager::fileAtPath(path);
        auto d = FakeDelegate::make(1);
        f->addDelegate(d, false);
        if (!c.fileThere) std::remove(path.c_str());
        f->fileChanged(path, c.flags);
        EXPECT_EQ(f->status(), c.to) << c.flags;
        EXPECT_EQ(d->changes.load(), c.changes) << c.flags;
    }
}

TEST_F(KXFileStatus, DeletedItemsDoNothing) {
    auto f = virtualItem(testenv::uniquePath("gone"));  // a deleted item keeps its path
    auto d = FakeDelegate::make(11, "Layer 1");
    f->addDelegate(d);
    EXPECT_TRUE(f->inUse());
    f->prepareToBeDeleted();
    EXPECT_EQ(d->deletions.load(), 1);
    EXPECT_FALSE(f->addDelegate(FakeDelegate::make()));
    EXPECT_FALSE(f->loadIfNeeded());
    EXPECT_FALSE(f->inUse());
    f->notifyDelegatesFileDidChange();
    EXPECT_EQ(d->changes.load(), 0);
}

// ----- file manager -----

TEST(KXFileItems, InspectionGoesThroughTheOneInstalledFileInspector) {
    // Items of this run: one an earlier run deleted stays deleted at its path.
    auto a = virtualItem(testenv::uniquePath("inspect a")), b = virtualItem(testenv::uniquePath("inspect b"));
    KXFile::inspectThisObject(a);  // no inspector yet: nothing happens
    EXPECT_FALSE(a->inspected());
    EXPECT_EQ(KXFile::fileInspector(), nullptr);

    int made = 0;
    KXFile::fileInspectorMaker.install([&] {
        ++made;
        return InspectorObject::make();
    });
    KXFile::inspectThisObject(a);
    KXFile::inspectThisObjectToo(b);
    KXFile::inspectThisObjectToo(KXFile::createEmptyFile());
    auto inspector = KXFile::fileInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 2);
    EXPECT_TRUE(a->inspected() && b->inspected());
    EXPECT_EQ(KXFile::firstInspectedObject(), a);

    KXFile::inspectThisObject(b);  // alone
    EXPECT_FALSE(a->inspected());
    EXPECT_EQ(KXFile::firstInspectedObject(), b);
    // An item going away leaves the inspector.
    b->notifyDelegatesFileWillBeDeleted();
    EXPECT_FALSE(b->inspected());
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
    // One torn down (with the shell that installed its maker) is made anew when an item is
    // inspected, not when one leaves (as a loading thread's unload does) or is looked for.
    inspector->prepareToBeDeleted();
    b->notifyDelegatesFileWillBeDeleted();
    KXFile::uninspectAll();
    EXPECT_EQ(KXFile::firstInspectedObject(), nullptr);
    EXPECT_EQ(made, 1);
    KXFile::inspectThisObject(a);
    EXPECT_EQ(made, 2);
    ASSERT_NE(KXFile::fileInspector(), inspector);
    EXPECT_EQ(KXFile::fileInspector()->countOfObjectsInInspector(), 1);
    // Torn down with its maker, as the shell leaves it: a later case finds none.
    KXFile::uninspectAll();
    KXFile::fileInspector()->prepareToBeDeleted();
    KXFile::fileInspectorMaker.reset();
    EXPECT_EQ(KXFile::fileInspector(), nullptr);
}

TEST(KXFileManagerRegistry, ConcurrentLookupsOfOnePathShareOneItem) {
    std::string folder = testenv::makeTempFolder("race");
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) paths.push_back(touch(folder, "m" + std::to_string(i) + ".mov"));
    std::vector<std::vector<Ref<KXFile>>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (auto& p : paths) seen[size_t(t)].push_back(KXFileManager::fileAtPath(p));
        });
    for (auto& th : threads) th.join();
    for (size_t i = 0; i < paths.size(); ++i)
        for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[size_t(t)][i], seen[0][i]) << paths[i];
    EXPECT_EQ(KXFileManager::defaultManager()->registeredFileAtPath(paths[0]), seen[0][0]);
}

TEST(KXFileManagerRegistry, SnapshotsRelinkThroughLocalizedPaths) {
    std::string folder = testenv::makeTempFolder("relink");
    std::string real = touch(folder, "found.mov");
    logging::Capture log;
    Value snap = Value::dictionary(
        {{"path", Value(folder + "/lost.mov")}, {"type", Value(1)}, {"lPaths", Value::array({Value(real)})}});
    auto f = KXFileManager::fileForSnapshot(snap);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->filePath(), real);
    EXPECT_TRUE(log.contains("could not be found at original path; Found similar localized file at path: " + real));
    auto placeholder = KXFileManager::fileForSnapshot(Value::dictionary({{"type", Value(1)}}));
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isEmptyFile());
}

TEST(KXFileManagerRegistry, MovingOntoAnotherItemPurgesIt) {
    auto m = KXFileManager::defaultManager();
    auto a = virtualItem("moveA");
    auto b = virtualItem("moveB");
    auto d = FakeDelegate::make();
    b->addDelegate(d);
    a->setFilePath("jexo:/test/moveB");
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/moveB"), a);
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/moveA"), nullptr);
    EXPECT_EQ(d->deletions.load(), 1);
    EXPECT_TRUE(b->isDeleted());
}

TEST(KXFileManagerRegistry, PurgingAnItemRemovesEveryPathItWasGivenAndNoOther) {
    // An item registered under its path, two aliases and a path it moved to; a neighbour keeps
    // its own path, and an alias that moved to another item leaves with that one.
    auto m = KXFileManager::defaultManager();
    auto item = virtualItem("purgeA");
    auto neighbour = virtualItem("purgeB");
    ASSERT_TRUE(m->addLocalizedPath("jexo:/test/purgeA-alias1", item));
    ASSERT_TRUE(m->addLocalizedPath("jexo:/test/purgeA-alias2", item));
    ASSERT_TRUE(m->addLocalizedPath("jexo:/test/purgeB-alias", neighbour));
    ASSERT_TRUE(m->moveFileAtPathToPath("jexo:/test/purgeA-alias2", "jexo:/test/purgeA-moved"));
    ASSERT_TRUE(m->addFileToDictionary(neighbour));
    m->addFileToDictionary(item);  // again under its own path: still one entry
    m->purgeFile(item);
    for (const char* path : {"jexo:/test/purgeA", "jexo:/test/purgeA-alias1", "jexo:/test/purgeA-moved"})
        EXPECT_EQ(m->registeredFileAtPath(path), nullptr) << path;
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/purgeB"), neighbour);
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/purgeB-alias"), neighbour);
    // A path taken over by another item is that item's: the one it was taken from is purged
    // without it, and it leaves with its new item.
    auto third = virtualItem("purgeC");
    ASSERT_TRUE(m->addLocalizedPath("jexo:/test/purgeC-alias", third));
    ASSERT_TRUE(m->moveFileAtPathToPath("jexo:/test/purgeB-alias", "jexo:/test/purgeC-alias"));
    EXPECT_TRUE(third->isDeleted());
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/purgeC"), nullptr);
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/purgeC-alias"), neighbour);
    m->purgeFile(neighbour);
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/purgeB"), nullptr);
    EXPECT_EQ(m->registeredFileAtPath("jexo:/test/purgeC-alias"), nullptr);
}

TEST(KXFileManagerRegistry, WatchingKeepsFilesWithinTheBudgetAndAlwaysWatchesFolders) {
    std::string folder = testenv::makeTempFolder("budget");
    auto m = KXFileManager::defaultManager();
    const int saved = m->watchBudget();
    m->setWatchBudget(m->watchedFileCount() + 2);
    std::vector<Ref<KXFile>> files;
    for (const char* name : {"a.mov", "b.mov", "c.mov"})
        files.push_back(KXFileManager::fileAtPath(touch(folder, name)));
    auto dir = KXFileManager::fileAtPath(folder);
    ASSERT_TRUE(dir && dir->isDirectory());
    for (auto& f : files) m->watchFile(f);
    m->watchFile(dir);
    EXPECT_TRUE(m->isWatchingPath(files[0]->filePath()));
    EXPECT_TRUE(m->isWatchingPath(files[1]->filePath()));
    EXPECT_FALSE(m->isWatchingPath(files[2]->filePath()));
    EXPECT_TRUE(m->isWatchingPath(folder));
    m->stopWatchingFile(files[0]);  // frees a place for the next file
    m->watchFile(files[2]);
    EXPECT_TRUE(m->isWatchingPath(files[2]->filePath()));
    for (auto& f : files) m->stopWatchingFile(f);
    m->stopWatchingFile(dir);
    m->setWatchBudget(saved);
    // A missing item is listed once for each path it is registered under.
    auto lost = KXFileManager::fileAtPath(folder + "/lost.mov");
    ASSERT_TRUE(lost);
    ASSERT_EQ(lost->status(), st::Missing);
    ASSERT_TRUE(m->addLocalizedPath(folder + "/lost-alias.mov", lost));
    auto missing = m->missingFiles();
    EXPECT_EQ(std::count(missing.begin(), missing.end(), lost), 2);
}

TEST(KXFileManagerQueues, NestedPausesFromManyThreadsEndRunning) {
    auto m = KXFileManager::defaultManager();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100000; ++i) {
                m->pauseFileLoading();
                m->resumeFileLoading();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(m->pausedCount(), 0);
    EXPECT_FALSE(m->fileLoadingQueue()->isSuspended());
    EXPECT_FALSE(m->builtInQueue()->isSuspended());
    m->pauseFileLoading();
    m->pauseFileLoading();
    m->resumeFileLoading();
    EXPECT_TRUE(m->fileLoadingQueue()->isSuspended());
    EXPECT_FALSE(m->fileUnloadingQueue()->isSuspended());
    m->resumeFileLoading();
    EXPECT_FALSE(m->directoryLoadingQueue()->isSuspended());
}

// ----- attribute descriptors -----

TEST(FileAttributeDescriptors, LookupIsDepthFirstAndFlatteningDropsGroups) {
    using D = FileAttributeDescriptor;
    auto start = D::attributeWithKey("start", "startVal", "Start", D::ValueAttribute, {});
    auto slider = D::attributeWithKey("timeControl", "timeSlider", "Time", D::ControlState, {});
    auto element = D::attributeWithKey("time", "timeSlider", "Time", D::Element, {start, slider}, D::Slider);
    auto rate = D::attributeWithKey("rate", "rate", "Rate", D::ValueAttribute, {});
    auto group = D::attributeWithKey("srcControllerKey", "srcController", "Source", D::Group, {element, rate});
    EXPECT_EQ(group->attributeForKey("start"), start);
    EXPECT_EQ(group->attributeForKey("time"), element);
    EXPECT_EQ(group->attributeForKey("rate"), rate);
    EXPECT_EQ(group->attributeForKey("nothing"), nullptr);
    EXPECT_EQ(group->attributeForKey(""), nullptr);
    EXPECT_EQ(D::attributeWithKey("", "x", "X", D::Group, {rate})->attributeForKey("rate"), nullptr);
    EXPECT_EQ(start->viewType(), D::ByKey);
    auto flat = D::flatten({group});
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0], element);
    EXPECT_EQ(flat[1], rate);
    logging::Capture log;
    EXPECT_TRUE(start->valueForUndefinedKey("bogus").isNull());
    EXPECT_TRUE(log.contains("err: FileAttributeDescriptor valueForUndefinedKey: bogus"));
    EXPECT_EQ(start->description(), "FileAttributeDescriptor: start");
}
