#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "LibraryTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {
std::string touch(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "x";
    return path;
}
// "-" for a placeholder, else the clip's name.
std::string layout(const Ref<KXFile>& page) {
    std::string out;
    for (auto& c : page->contents()) {
        auto clip = std::dynamic_pointer_cast<KXFileClip>(c);
        out += (c->isEmptyFile() ? std::string("-") : clip ? clip->fileNameOrMedia() : c->fileName()) + " ";
    }
    return out;
}
Ref<KXFile> clipFor(const std::string& path) {
    return KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(path), nullptr);
}
}  // namespace

class KXMediaPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        list = KXPageController::defaultController();
        ASSERT_TRUE(list);
        folder = testenv::makeTempFolder("page");
    }
    Ref<KXPageController> list;
    std::string folder;
};

TEST_F(KXMediaPageTest, FilingUsesAndLeavesPlaceholders) {
    auto page = list->addNewEmptyPage();
    page->insertClips(
        {clipFor(touch(folder, "a.mov")), clipFor(touch(folder, "b.mov")), clipFor(touch(folder, "c.mov"))}, 0);
    page->insertClips({clipFor(touch(folder, "d.mov"))}, 6);
    EXPECT_EQ(layout(page), "a.mov b.mov c.mov - - - d.mov ");
    // Two clips dropped on [placeholder, clip]: the first fills the gap, the second goes before.
    page->insertClips({clipFor(touch(folder, "e.mov")), clipFor(touch(folder, "f.mov"))}, 5);
    EXPECT_EQ(layout(page), "a.mov b.mov c.mov - - e.mov f.mov d.mov ");
    auto items = page->contents();
    page->deleteFilesFromArray({items[0], items[2]}, true);
    EXPECT_EQ(layout(page), "- b.mov - - - e.mov f.mov d.mov ");
    // Moving a clip to another page leaves a placeholder behind.
    auto other = list->addNewEmptyPage();
    other->insertClips({page->contents()[7]}, 0);
    EXPECT_EQ(layout(page), "- b.mov - - - e.mov f.mov ");
    EXPECT_EQ(layout(other), "d.mov ");
}

TEST_F(KXMediaPageTest, PagesRoundTripThroughTheProjectsPageList) {
    list->removeAllPages();
    auto page = list->firstPage();
    page->insertClips({clipFor(touch(folder, "one.mov"))}, 2);
    page->renamePage("Intro");
    auto second = list->addNewEmptyPage();
    second->insertClips({clipFor(touch(folder, "two.mov"))}, 0);
    EXPECT_EQ(page->filePath(), "/Pages/Intro");

    Value project = Value::dictionary({{"_projPages", list->createSnapshot()}});
    ASSERT_TRUE(plist::writeFile(folder + "/project.plist", project));
    list->removeAllPages();
    ASSERT_EQ(list->contents().size(), 1u);

    auto stored = plist::readFile(folder + "/project.plist");
    ASSERT_TRUE(stored);
    list->loadSnapshot((*stored)["_projPages"]);
    auto pages = list->contents();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->fileName(), "Intro");
    EXPECT_EQ(layout(pages[0]), "- - one.mov ");
    EXPECT_EQ(layout(pages[1]), "two.mov ");
}

// A page restored from a snapshot tells its delegates of its new contents with every clip in,
// not once a clip: a page of thousands of clips would redraw its bin as often.
TEST_F(KXMediaPageTest, ARestoredPageTellsOfItsContentsWhole) {
    auto page = list->addNewEmptyPage();
    std::vector<Ref<KXFile>> clips;
    for (int i = 0; i < 5; ++i) clips.push_back(clipFor(touch(folder, "r" + std::to_string(i) + ".mov")));
    page->insertClips(clips, 0);
    const Value snap = page->createSnapshot();
    auto restored = list->addNewEmptyPage();
    auto user = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    std::vector<size_t> heard;  // the page's size at each notice of the page itself
    user->onChange = [&](const Ref<KXFile>& f) {
        if (f == restored) heard.push_back(restored->contents().size());
    };
    restored->addDelegate(user);
    restored->loadSnapshot(snap);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard, std::vector<size_t>(heard.size(), 5));
    EXPECT_EQ(layout(restored), layout(page));
    restored->removeDelegate(user);
}

// A page of many clips is snapshotted and its media looked up on several threads: the snapshot
// keeps the page's order, and the restore makes one item for each path, the one the manager
// holds, whichever thread made it.
TEST_F(KXMediaPageTest, ALongPageComesBackInItsOrderWithOneItemForEachPath) {
    list->removeAllPages();
    auto page = list->firstPage();
    std::vector<std::string> paths;
    std::vector<Ref<KXFile>> clips;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(touch(folder, "long" + std::to_string(i) + ".mov"));
        clips.push_back(clipFor(paths.back()));
    }
    for (int i = 0; i < 3; ++i) clips.push_back(clipFor(paths[7]));  // clips that share a movie
    // Archived fields of each clip's own, decoded ahead of the clips' restore.
    for (size_t i = 0; i < clips.size(); ++i) {
        clips[i]->setAttribute(Value(int64_t(i)), "order");
        if (i % 10 == 0) clips[i]->setRelinkHint(Value::dictionary({{"was", Value(int64_t(i))}}));
    }
    const size_t clipCount = clips.size();
    page->insertClips(clips, 0);
    page->insertClips({clipFor(paths[8])}, clips.size() + 4);  // after placeholders
    const std::string before = layout(page);

    const Value stored = list->createSnapshot();
    const auto firstPageItems = [](const Value& pages) { return pages["contents"].asArray().at(0)["contents"]; };
    {
        const Value storedItems = firstPageItems(stored);
        const auto items = page->contents();
        ASSERT_EQ(storedItems.asArray().size(), items.size());
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(storedItems.asArray()[i], items[i]->createSnapshot()) << "item " << i;
    }
    page.reset();

    // Restored from movies of the same names in another folder, which no item was made for.
    list->removeAllPages();
    clips.clear();
    const std::string again = folder + "/again";
    std::filesystem::create_directory(again);
    for (std::string& p : paths) p = touch(again, std::filesystem::path(p).filename().string());
    std::function<void(Value&)> moved = [&](Value& v) {
        if (v.isString() && v.asString().rfind(folder + "/long", 0) == 0)
            v = Value(again + v.asString().substr(folder.size()));
        else if (v.isArray())
            for (Value& e : *v.arrayPtr()) moved(e);
        else if (v.isDictionary())
            for (auto& [key, e] : *v.dictionaryPtr()) moved(e);
    };
    Value snap = stored;
    moved(snap);
    auto m = KXFileManager::defaultManager();
    for (const std::string& p : paths) ASSERT_FALSE(m->registeredFileAtPath(p)) << p;
    std::vector<const Value*> mediaSnaps;
    const Value items = firstPageItems(snap);
    for (const Value& c : items.asArray())
        if (c["mediaSnap"].isDictionary()) mediaSnaps.push_back(&c["mediaSnap"]);
    const Value noPath = Value::dictionary({{"type", Value(int64_t(kxfiletype::Movie))}});
    const Value notAMovie = Value::dictionary({{"path", again + "/x.txt"}, {"type", Value(int64_t(0))}});
    mediaSnaps.insert(mediaSnaps.end(), {&noPath, &notAMovie, nullptr});
    const auto ahead = KXFileManager::lookUpFilesForSnapshots(mediaSnaps);
    ASSERT_EQ(ahead.size(), mediaSnaps.size());
    for (size_t i = 0; i + 3 < ahead.size(); ++i) {
        ASSERT_TRUE(ahead[i]) << i;
        EXPECT_EQ(ahead[i], m->registeredFileAtPath((*mediaSnaps[i])["path"].toString())) << i;
    }
    EXPECT_FALSE(ahead[ahead.size() - 3] || ahead[ahead.size() - 2] || ahead.back()) << "made only for movies";
    list->loadSnapshot(snap);
    auto restored = list->firstPage();
    EXPECT_EQ(layout(restored), before);
    std::map<std::string, Ref<KXFile>> media;
    for (auto& c : restored->contents()) {
        auto clip = std::dynamic_pointer_cast<KXFileClip>(c);
        if (!clip || c->isEmptyFile()) continue;
        Ref<KXFile> movie = clip->mediaFile();
        ASSERT_TRUE(movie);
        EXPECT_EQ(m->registeredFileAtPath(movie->filePath()), movie) << movie->filePath();
        EXPECT_NE(movie->status(), kxfilestatus::Missing) << movie->filePath();
        EXPECT_EQ(movie->filePath().rfind(again + "/", 0), 0u) << movie->filePath();
        auto [it, first] = media.try_emplace(movie->filePath(), movie);
        EXPECT_EQ(it->second, movie) << "one item for " << movie->filePath();
        EXPECT_NE(std::find(ahead.begin(), ahead.end(), movie), ahead.end()) << "the one made ahead";
    }
    EXPECT_EQ(media.size(), paths.size());
    // Each clip has its own fields back, and stores its attributes' archive as it was stored.
    const auto back = restored->contents();
    ASSERT_EQ(back.size(), items.asArray().size());
    for (size_t i = 0; i < clipCount; ++i) {
        const Ref<KXFile>& c = back[i];
        EXPECT_EQ(c->attributes()["order"].toInt(-1), int64_t(i)) << "item " << i;
        EXPECT_EQ(c->relinkHint()["was"].toInt(-1), i % 10 == 0 ? int64_t(i) : -1) << "item " << i;
        EXPECT_EQ(c->createSnapshot()["attribs"], items.asArray()[i]["attribs"]) << "item " << i;  // as stored
    }
}

TEST_F(KXMediaPageTest, QueuedPathsBecomeClipsInTheBackground) {
    auto page = list->addNewEmptyPage();
    auto user = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    page->addDelegate(user);
    page->moveFilesAtPathsToIndex({touch(folder, "x.mov"), touch(folder, "y.mov"), folder + "/missing.mov"}, -1);
    ASSERT_TRUE(libtest::waitFor([&] { return page->contents().size() == 3; }, 10));
    EXPECT_EQ(layout(page), "x.mov y.mov missing.mov ");
    auto recent = KXFileManager::fileAtPath("/Recent Files");
    ASSERT_TRUE(recent);
    ASSERT_TRUE(libtest::waitFor([&] { return recent->contents().size() >= 2; }));  // after the filing
    EXPECT_EQ(recent->contents()[0]->filePath(), folder + "/x.mov");
    page->removeDelegate(user);
}

// An add of twelve files puts only its first ten, in order, at the front of the recent files,
// which keep ten.
TEST_F(KXMediaPageTest, TheFirstTenFilesOfAnAddLeadTheRecentFiles) {
    auto page = list->addNewEmptyPage();
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) paths.push_back(touch(folder, "r" + std::to_string(i) + ".mov"));
    ASSERT_EQ(page->doThreadedCreateClipsForPaths(paths, -1, false).size(), 12u);
    auto recent = KXFileManager::fileAtPath("/Recent Files");
    ASSERT_TRUE(recent);
    std::vector<std::string> listed;
    for (auto& f : recent->contents()) listed.push_back(f->filePath());
    EXPECT_EQ(listed, std::vector<std::string>(paths.begin(), paths.begin() + 10));
}

// While a page is cached, its first "MaxFilePreloadPerPage" movie or image clips are kept cached
// and the rest only loaded; a page that is not being cached keeps every clip loaded.
TEST_F(KXMediaPageTest, OnlyTheFirstClipsOfACachedPageArePreloaded) {
    UserDefaults::standard().setObject("MaxFilePreloadPerPage", Value(int64_t(2)));
    auto page = list->addNewEmptyPage();
    page->insertClips({clipFor(touch(folder, "p0.mov")), KXFileClip::createEmptyClip(),
                       clipFor(touch(folder, "p1.mov")), clipFor(touch(folder, "p2.mov"))},
                      0);
    auto clips = page->contents();
    ASSERT_EQ(clips.size(), 4u);
    ASSERT_TRUE(clips[3]->canBePreloaded());
    page->setStatus(kxfilestatus::LoadedAndCached);
    EXPECT_EQ(page->statusForFile(clips[0]), kxfilestatus::LoadedAndCached);
    EXPECT_EQ(page->statusForFile(clips[2]), kxfilestatus::LoadedAndCached) << "a placeholder counts for nothing";
    EXPECT_EQ(page->statusForFile(clips[3]), kxfilestatus::Loaded);
    page->setStatus(kxfilestatus::Loaded);
    EXPECT_EQ(page->statusForFile(clips[0]), kxfilestatus::Loaded);
    UserDefaults::standard().removeObjectForKey("MaxFilePreloadPerPage");
}

// A stored media path finds the clips playing it, also when it starts with "~"; a clip name finds
// the clips of that name, then those named like it without its extension.
TEST_F(KXMediaPageTest, ClipsAreFoundByMediaPathAndByName) {
    list->removeAllPages();
    const std::string home = paths::homeFolder();
    std::filesystem::create_directories(home + "/Shows");
    const std::string movie = touch(home + "/Shows", "intro.mov");
    auto clip = clipFor(movie);
    auto named = KXFileClip::createFileClipWithFile(nullptr, nullptr);
    named->setFileName("intro");
    list->firstPage()->insertClips({clip, named}, 0);
    EXPECT_EQ(list->clipsMatchingFilePath(movie), (std::vector<Ref<KXFile>>{clip}));
    EXPECT_EQ(list->clipsMatchingFilePath("~/Shows/intro.mov"), (std::vector<Ref<KXFile>>{clip}));
    EXPECT_TRUE(list->clipsMatchingFilePath("~/Shows/outro.mov").empty());
    EXPECT_EQ(list->clipsMatchingClipName("intro.mov"), (std::vector<Ref<KXFile>>{clip, named}));
}

// Files opened one by one (the command line, several drops) are appended in the order asked,
// though each is queued before the earlier ones are filed.
TEST_F(KXMediaPageTest, AppendsQueuedOneByOneKeepTheirOrder) {
    auto page = list->addNewEmptyPage();
    page->insertClips({clipFor(touch(folder, "first.mov"))}, 0);
    for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov"})
        page->moveFilesAtPathsToIndex({touch(folder, name)}, -1);
    ASSERT_TRUE(libtest::waitFor([&] { return page->contents().size() == 5; }, 10));
    EXPECT_EQ(layout(page), "first.mov a.mov b.mov c.mov d.mov ");
}

TEST_F(KXMediaPageTest, ACancelledAddTakesBackOnlyWhatItMade) {
    auto page = list->addNewEmptyPage();
    auto restored = clipFor(touch(folder, "kept.mov"));
    page->insertClips({restored}, 0);
    restored->setStatus(kxfilestatus::WaitingToLoad);  // restored from the project, not loaded yet
    auto made = page->doThreadedCreateClipsForPaths({touch(folder, "new.mov")}, -1, false);
    ASSERT_EQ(made.size(), 1u);
    made[0]->setStatus(kxfilestatus::WaitingToLoad);
    page->cancelLoad();
    page->finishCancelLoad();
    EXPECT_EQ(layout(page), "kept.mov ");
}

TEST_F(KXMediaPageTest, PathsThatMakeNoClipAreLoggedWithTheirReason) {
    auto page = list->addNewEmptyPage();
    logging::Capture log;
    const std::string cube = touch(folder, "grade.cube"), csv = touch(folder, "layout.csv");
    EXPECT_TRUE(page->doThreadedCreateClipsForPaths({cube, csv, folder + "/gone.cube"}, -1, false).empty());
    EXPECT_TRUE(log.contains(cube + " was not added: no kind of clip reads .cube files")) << log.lines().size();
    EXPECT_TRUE(log.contains(csv + " was not added: no kind of clip reads .csv files"));
    EXPECT_TRUE(log.contains(folder + "/gone.cube was not added: there is no such file"));
    EXPECT_EQ(log.count("files to create was empty"), 1u);

    auto made = page->doThreadedCreateClipsForPaths({touch(folder, "kept.mov"), cube}, -1, false);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(log.count("was not added"), 4u) << "only the one path that made nothing";
}

TEST_F(KXMediaPageTest, PageNamesAreUniqueInTheList) {
    list->removeAllPages();  // one page, "Page"
    EXPECT_EQ(list->contents()[0]->fileName(), "Page");
    EXPECT_EQ(list->addNewEmptyPage()->fileName(), "Page 1");
    EXPECT_EQ(list->addNewEmptyPage()->fileName(), "Page 2");
    auto p = std::dynamic_pointer_cast<KXMediaPage>(list->contents()[0]);
    p->renamePage("Page 2");
    EXPECT_EQ(p->fileName(), "Page 2 1");  // another page's name counts as taken
    p->renamePage("Page 2 1");             // as a reopened page restores its name
    EXPECT_EQ(p->fileName(), "Page 2 1");
    list->deletePages(list->contents(), true);
    EXPECT_EQ(list->contents().size(), 1u);
}

TEST_F(KXMediaPageTest, APageFollowsItsSyncFolder) {
    std::string folder = testenv::makeTempFolder("sync");
    std::string b = touch(folder, "b.txt");
    std::string a = touch(folder, "a.txt");
    auto page = KXMediaPage::createWithName("Synced");
    ASSERT_TRUE(page);
    page->setAutoLoadOnSyncFileChange(true);
    page->setSortMode(1);
    auto media = [&] {
        std::vector<std::string> out;
        for (auto& c : page->contents()) out.push_back(c->isEmptyFile() ? "-" : c->mediaFilePath());
        return out;
    };
    auto folderItem = KXFileManager::fileAtPath(folder);
    ASSERT_TRUE(folderItem && folderItem->isDirectory());
    page->setSyncFile(folderItem);
    ASSERT_TRUE(libtest::waitFor(
        [&] {
            return media() == std::vector<std::string>{a, b};
        },
        10))
        << media().size() << " " << folderItem->status() << " " << folderItem->contents().size();

    // New files join, files gone leave without leaving placeholders. The folder is told to
    // list again here (its watch is tested with the folders).
    std::string c = touch(folder, "c.txt");
    folderItem->refresh();
    ASSERT_TRUE(libtest::waitFor(
        [&] {
            return media() == std::vector<std::string>{a, b, c};
        },
        10))
        << media().size() << " " << folderItem->status() << " " << folderItem->contents().size() << " "
        << KXFileManager::defaultManager()->isWatchingPath(folder);
    std::remove(a.c_str());
    folderItem->refresh();
    ASSERT_TRUE(libtest::waitFor([&] { return media() == std::vector<std::string>{b, c}; }, 10));

    page->setSortDirection(false);
    page->sortContents();
    EXPECT_EQ(media(), (std::vector<std::string>{c, b}));
    Value snap = page->createSnapshot();
    EXPECT_TRUE(snap["syncFile"].isDictionary());
    page->setSyncFile(nullptr);
    EXPECT_FALSE(page->syncFile());
    EXPECT_EQ(page->statusForFile(folderItem), kxfilestatus::NotLoaded);
    folderItem->unload();  // no watch outlives the test
    KXFileManager::defaultManager()->waitUntilIdle();
}

TEST_F(KXMediaPageTest, PagesMoveOnTheListAndOtherItemsMakeAPage) {
    std::string sub = folder + "/Shots";
    std::filesystem::create_directories(sub);
    touch(sub, "x.mov");
    std::string movie = touch(folder, "dropped.mov");
    list->removeAllPages();
    auto one = list->firstPage();
    auto two = list->addNewEmptyPage();
    auto three = list->addNewEmptyPage();
    auto order = [&] {
        std::vector<Ref<KXFile>> out = list->contents();
        return out;
    };
    ASSERT_EQ(order(), (std::vector<Ref<KXFile>>{one, two, three}));
    list->moveFilesAtPathsToIndex({three->filePath()}, 0);
    EXPECT_EQ(order(), (std::vector<Ref<KXFile>>{three, one, two}));
    list->copyFilesAtPathsToIndex({one->filePath()}, 3);  // pages are moved even by a copy
    EXPECT_EQ(order(), (std::vector<Ref<KXFile>>{three, two, one}));

    // A file dropped on the list becomes a new page holding it.
    list->copyFilesAtPathsToIndex({movie}, 1);
    auto pages = order();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0], three);
    auto made = pages[1];
    ASSERT_TRUE(libtest::waitFor([&] { return layout(made) == "dropped.mov "; }, 10)) << layout(made);

    // A folder page is named after its folder at once.
    auto shots = list->addSubdirectoryWithPaths({sub});
    ASSERT_TRUE(shots);
    EXPECT_EQ(shots->fileName(), "Shots");
    EXPECT_EQ(list->contents().back(), shots);
    KXFileManager::defaultManager()->waitUntilIdle();  // the queued add has run; none outlives the test
    EXPECT_TRUE(libtest::waitFor([&] { return layout(shots) == "x.mov "; }, 10)) << layout(shots);
}
