// Watching on disk: the watcher on its own, and items that follow their files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "LibraryTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXKQueueCenter.h"
#include "tests/support/TestEnvironment.h"

using libtest::FakeDelegate;
namespace st = kxfilestatus;

namespace {

class Recorder : public Object, public KXKQueueCenterDelegate {
public:
    void fileChanged(const std::string& path, uint32_t flags, const std::string& newPath) override {
        std::lock_guard lock(m);
        events.push_back({path, flags, newPath});
    }
    struct Ev {
        std::string path;
        uint32_t flags;
        std::string newPath;
    };
    uint32_t flagsFor(const std::string& path) {
        std::lock_guard lock(m);
        uint32_t f = 0;
        for (auto& e : events)
            if (e.path == path) f |= e.flags;
        return f;
    }
    std::string newPathFor(const std::string& path) {
        std::lock_guard lock(m);
        for (auto& e : events)
            if (e.path == path && !e.newPath.empty()) return e.newPath;
        return {};
    }
    void clear() {
        std::lock_guard lock(m);
        events.clear();
    }
    std::mutex m;
    std::vector<Ev> events;
};

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

}  // namespace

TEST(KXKQueueCenterTest, ReportsChangesAndSharesOneRegistrationPerPath) {
    auto center = KXKQueueCenter::make();
    ASSERT_TRUE(center);
    std::string folder = testenv::makeTempFolder("kq");
    std::string a = folder + "/a.txt", b = folder + "/b.txt";
    write(a, "1");
    auto one = std::make_shared<Recorder>(), two = std::make_shared<Recorder>();
    center->addObserver(one, a);
    center->addObserver(two, a);
    center->waitForRequests();
    EXPECT_EQ(center->registrationCount(), 1u);

    write(a, "2");
    ASSERT_TRUE(libtest::waitFor([&] { return one->flagsFor(a) & kxfilechange::Written; }));
    ASSERT_TRUE(libtest::waitFor([&] { return two->flagsFor(a) & kxfilechange::Written; }));

    center->removeObserver(one, a);  // the other keeps its events
    center->waitForRequests();
    one->clear();
    two->clear();
    ASSERT_EQ(std::rename(a.c_str(), b.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return two->flagsFor(a) & kxfilechange::Renamed; }));
    EXPECT_EQ(two->newPathFor(a), b);
    EXPECT_EQ(one->flagsFor(a), 0u);

    center->addObserver(two, b);
    center->waitForRequests();
    ASSERT_EQ(std::remove(b.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return two->flagsFor(b) & kxfilechange::Deleted; }));

    center->removeAllObservations(two);
    center->waitForRequests();
    EXPECT_EQ(center->registrationCount(), 0u);
    EXPECT_EQ(center->folderWatchCount(), 0u);
}

TEST(KXKQueueCenterTest, SurvivesTheFolderBeingReplacedAndDropsFreedObservers) {
    auto center = KXKQueueCenter::make();
    std::string base = testenv::makeTempFolder("kqr");
    std::string folder = base + "/media";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::string path = folder + "/clip.txt";
    write(path, "1");
    auto rec = std::make_shared<Recorder>();
    center->addObserver(rec, path);
    center->waitForRequests();

    // Replace the folder: a new one is moved in over the old name.
    std::string fresh = base + "/media.new";
    ASSERT_EQ(::mkdir(fresh.c_str(), 0755), 0);
    ASSERT_EQ(std::rename(folder.c_str(), (base + "/media.old").c_str()), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), folder.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return rec->flagsFor(path) & kxfilechange::Renamed; }));
    rec->clear();
    write(path, "again");  // the new folder's file
    ASSERT_TRUE(libtest::waitFor([&] { return rec->flagsFor(path) & kxfilechange::Written; }));

    std::weak_ptr<Recorder> gone = rec;
    rec.reset();
    write(path, "more");
    auto other = std::make_shared<Recorder>();
    center->addObserver(other, base + "/elsewhere.txt");  // a pass of the thread
    center->waitForRequests();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(center->registrationCount(), 1u);  // only the live observer's path
}

TEST(KXKQueueCenterTest, AFolderHearsOfAFileInItWhenItsWritingEnds) {
    // A folder's observer reads what is in it: a file created and written a moment later must
    // reach it again once written, or it keeps the empty file it read at the creation.
    auto center = KXKQueueCenter::make();
    std::string folder = testenv::makeTempFolder("kqw");
    auto rec = std::make_shared<Recorder>();
    center->addObserver(rec, folder);
    center->waitForRequests();
    std::FILE* file = std::fopen((folder + "/mode.fs").c_str(), "w");
    ASSERT_TRUE(file);
    ASSERT_TRUE(libtest::waitFor([&] { return rec->flagsFor(folder) & kxfilechange::Written; }));
    rec->clear();
    std::fputs("vec4 CompositeTop(vec4 top) { return top; }\n", file);
    std::fclose(file);
    EXPECT_TRUE(libtest::waitFor([&] { return rec->flagsFor(folder) & kxfilechange::Written; }))
        << "the end of the file's writing did not reach its folder's observer";
}

TEST(KXKQueueCenterTest, RequestsOneAtATimeCostWhatTheyChange) {
    // An open adds its clips' paths one request at a time: each must look at its own path only,
    // not at every path watched so far.
    auto center = KXKQueueCenter::make();
    std::string folder = testenv::makeTempFolder("kqn");
    auto rec = std::make_shared<Recorder>();
    const int n = 300;
    for (int i = 0; i < n; ++i) {
        center->addObserver(rec, folder + "/clip" + std::to_string(i) + ".mov");
        center->waitForRequests();
    }
    EXPECT_EQ(center->registrationCount(), size_t(n));
    EXPECT_EQ(center->folderWatchCount(), 2u);  // the folder and its parent
    EXPECT_LE(center->pathCheckCount(), size_t(2 * n)) << "each batch looked at every watched path";

    // A watched path made a folder later is watched itself, and dropping every path drops every watch.
    std::string sub = folder + "/clip0.mov";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return center->folderWatchCount() == 3u; }));
    write(sub + "/inside.txt", "1");
    EXPECT_TRUE(libtest::waitFor([&] { return rec->flagsFor(sub) & kxfilechange::Written; }));
    center->removeAllObservations(rec);
    center->waitForRequests();
    EXPECT_EQ(center->registrationCount(), 0u);
    EXPECT_EQ(center->folderWatchCount(), 0u);
}

TEST(KXKQueueCenterTest, ChangesBesideManyObservedPathsCostWhatTheyTouch) {
    // A show's clips sit in folders that other work writes to: each change is matched to the
    // paths it concerns, not every observed path to every change.
    auto center = KXKQueueCenter::make();
    std::string folder = testenv::makeTempFolder("kqd");
    auto rec = std::make_shared<Recorder>();
    const int observed = 400, written = 20;
    for (int i = 0; i < observed; ++i) center->addObserver(rec, folder + "/clip" + std::to_string(i) + ".mov");
    center->waitForRequests();
    const size_t before = center->deliveryCheckCount();
    for (int i = 0; i < written; ++i) write(folder + "/other" + std::to_string(i) + ".txt", "1");
    const std::string last = folder + "/clip0.mov";
    write(last, "1");
    ASSERT_TRUE(libtest::waitFor([&] { return rec->flagsFor(last) & kxfilechange::Written; }));
    EXPECT_LT(center->deliveryCheckCount() - before, size_t(observed))
        << "every observed path was looked at for the changes beside it";

    // Paths inside a folder that moves still follow it.
    std::string sub = folder + "/sub", moved = folder + "/sub.moved";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    write(sub + "/inside.mov", "1");
    center->addObserver(rec, sub + "/inside.mov");
    center->waitForRequests();
    ASSERT_EQ(std::rename(sub.c_str(), moved.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return rec->flagsFor(sub + "/inside.mov") & kxfilechange::Renamed; }));
    EXPECT_EQ(rec->newPathFor(sub + "/inside.mov"), moved + "/inside.mov");
    EXPECT_EQ(rec->flagsFor(folder + "/clip1.mov"), 0u);
    center->removeAllObservations(rec);
}

TEST(KXFileWatching, ItemsFollowRenamesMovesRewritesAndDeletion) {
    auto m = KXFileManager::defaultManager();
    std::string folder = testenv::makeTempFolder("watch");
    std::string other = testenv::makeTempFolder("watch2");
    std::string path = folder + "/take.mov";
    write(path, "not really a movie");
    std::string anchor = other + "/anchor.mov";  // keeps the second folder watched
    write(anchor, "x");
    auto keep = KXFileManager::fileAtPath(anchor);
    m->watchFile(keep);

    auto f = KXFileManager::fileAtPath(path);
    auto d = FakeDelegate::make();
    f->addDelegate(d);
    m->watchFile(f);
    KXKQueueCenter::mainCenter()->waitForRequests();

    // Rename within the folder: the item moves with its path.
    std::string renamed = folder + "/renamed.mov";
    ASSERT_EQ(std::rename(path.c_str(), renamed.c_str()), 0);
    // The path, the registry, the watch and the name follow one after another on other threads.
    ASSERT_TRUE(libtest::waitFor([&] {
        return f->filePath() == renamed && m->registeredFileAtPath(renamed) == f && m->isWatchingPath(renamed) &&
               !m->isWatchingPath(path) && f->fileName() == "renamed.mov";
    }));
    EXPECT_EQ(m->registeredFileAtPath(renamed), f);
    EXPECT_EQ(m->registeredFileAtPath(path), nullptr);
    EXPECT_TRUE(m->isWatchingPath(renamed));
    EXPECT_FALSE(m->isWatchingPath(path));
    EXPECT_EQ(f->fileName(), "renamed.mov");
    KXKQueueCenter::mainCenter()->waitForRequests();

    // Move to another watched folder.
    std::string moved = other + "/renamed.mov";
    ASSERT_EQ(std::rename(renamed.c_str(), moved.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return f->filePath() == moved; }));
    KXKQueueCenter::mainCenter()->waitForRequests();

    // Rewrite (a new file renamed over it): a change, the item stays.
    int before = d->changes.load();
    std::string tmp = other + "/.tmp-write";
    write(tmp, "new contents");
    ASSERT_EQ(std::rename(tmp.c_str(), moved.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return d->changes.load() > before; }));
    EXPECT_EQ(f->filePath(), moved);
    EXPECT_NE(f->status(), st::Missing);

    // Delete: missing.
    ASSERT_EQ(std::remove(moved.c_str()), 0);
    ASSERT_TRUE(libtest::waitFor([&] { return f->status() == st::Missing && !m->isWatchingPath(moved); }));
}
