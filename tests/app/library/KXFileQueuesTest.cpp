// The load and unload queues: background loading, duplicates, cancelled needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>

#include "LibraryTestSupport.h"
#include "MediaFixtures.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePrefetch.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/items/KXOperationQueue.h"
#include "app/library/kinds/KXAVFFile.h"
#include "app/library/kinds/KXFileClip.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"

using libtest::FakeDelegate;
namespace st = kxfilestatus;

namespace {
std::string copyMovie(const std::string& folder, const std::string& name) {
    std::string to = folder + "/" + name;
    std::ifstream in(mediafix::video("h264.mp4"), std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
    return to;
}

class ThreadRecorder : public FakeDelegate {
public:
    static Ref<ThreadRecorder> make() {
        auto d = makeObject<ThreadRecorder>();
        d->need = st::Loaded;
        return d;
    }
    void fileDidLoad(const Ref<KXFile>& f) override {
        loadThread = std::this_thread::get_id();
        FakeDelegate::fileDidLoad(f);
    }
    std::thread::id loadThread;

protected:
    ThreadRecorder() = default;
    friend struct ::ObjectFactory;
};
// An item whose load waits until the test opens it.
class GatedItem : public KXFile {
public:
    static Ref<GatedItem> make() {
        auto f = makeObject<GatedItem>();
        f->generalInit();
        f->setFilePath("jexo:/queues-test/" + std::to_string(f->uniqueFileID()));
        return f;
    }
    void threadedLoadMethod() override {
        libtest::waitFor([&] { return open.load(); }, 20);
    }
    std::atomic<bool> open{false};

protected:
    GatedItem() = default;
    friend struct ::ObjectFactory;
};

// A delegate whose load notice waits until the test lets it go, so the load operation is
// still running meanwhile.
class HeldNotice : public FakeDelegate {
public:
    static Ref<HeldNotice> make() {
        auto d = makeObject<HeldNotice>();
        d->need = st::Loaded;
        return d;
    }
    void fileDidLoad(const Ref<KXFile>& f) override {
        libtest::waitFor([&] { return released.load(); }, 20);
        FakeDelegate::fileDidLoad(f);
    }
    std::atomic<bool> released{false};

protected:
    HeldNotice() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(KXFileQueuesTest, NeedsAskedAsALoadEndsLeaveTheItemLoaded) {
    auto f = GatedItem::make();
    auto d = HeldNotice::make();
    f->addDelegate(d);
    ASSERT_TRUE(libtest::waitFor([&] { return f->status() == st::Loading; }));
    // The needs are asked again while the load runs; the load ends between the status being read
    // and the answers being weighed.
    // The hook holds what it uses: a loader thread may still ask the delegate after the test.
    auto armed = std::make_shared<std::atomic<bool>>(true);
    const auto asker = std::this_thread::get_id();
    WeakRef<GatedItem> gated = f;
    d->onStatus = [armed, asker, gated](const Ref<KXFile>&) {
        if (std::this_thread::get_id() != asker || !armed->exchange(false)) return;
        Ref<GatedItem> item = gated.lock();
        if (!item) return;
        item->open.store(true);
        libtest::waitFor([&] { return item->status() == st::Loaded; });
    };
    f->updateStatus();
    d->released.store(true);
    EXPECT_TRUE(libtest::waitFor([&] { return f->status() == st::Loaded; }, 5)) << f->status();
    f->removeDelegate(d);
    KXFileManager::defaultManager()->waitUntilIdle();
}

TEST(KXFileQueuesTest, ItemsLoadOnQueueThreadsNeverTheCaller) {
    std::string folder = testenv::makeTempFolder("q");
    auto f = KXFileManager::fileAtPath(copyMovie(folder, "bg.mp4"));
    auto d = ThreadRecorder::make();
    f->addDelegate(d);
    EXPECT_NE(f->status(), st::Loaded);  // addDelegate only queued it
    ASSERT_TRUE(libtest::waitFor([&] { return d->loads.load() == 1; }, 20));
    EXPECT_NE(d->loadThread, std::this_thread::get_id());
    EXPECT_EQ(f->status(), st::Loaded);
    f->removeDelegate(d);
    ASSERT_TRUE(libtest::waitFor([&] { return f->status() == st::NotLoaded; }));
}

// A movie queued to load has its file's ends asked for ahead; a FIFO, a folder or a missing
// path in the prefetch queue is passed over without a wait, and the files after it are asked.
TEST(KXFileQueuesTest, QueuedFilesAreAskedForAheadAndOddPathsPassedOver) {
    KXFilePrefetch& prefetch = KXFilePrefetch::shared();
    const std::string folder = testenv::makeTempFolder("qprefetch");
    const std::string fifo = folder + "/fifo.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    prefetch.waitUntilIdle();
    size_t before = prefetch.filesAsked();
    for (const std::string& path : {fifo, folder, folder + "/missing.mov", std::string(), copyMovie(folder, "a.mp4")})
        prefetch.prefetch(path);
    prefetch.waitUntilIdle();
    EXPECT_EQ(prefetch.filesAsked(), before + 1);

    auto m = KXFileManager::defaultManager();
    auto f = KXFileManager::fileAtPath(copyMovie(folder, "queued.mp4"));
    m->pauseFileLoading();
    before = prefetch.filesAsked();
    EXPECT_TRUE(m->addFileToLoadingQueue(f));
    prefetch.waitUntilIdle();
    EXPECT_EQ(prefetch.filesAsked(), before + 1) << "while its load still waits";
    m->cancelLoading();
    m->resumeFileLoading();
}

TEST(KXFileQueuesTest, QueuingTwiceAddsOneOperationAndOneNotification) {
    auto m = KXFileManager::defaultManager();
    std::string folder = testenv::makeTempFolder("q2");
    auto f = KXFileManager::fileAtPath(copyMovie(folder, "twice.mp4"));
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("KXFileManagerLoadingQueueChanged", f,
                                                                 [&](const Notification&) { ++posts; });
    m->pauseFileLoading();
    EXPECT_TRUE(m->addFileToLoadingQueue(f));
    EXPECT_FALSE(m->addFileToLoadingQueue(f));
    auto queued = m->loadingFiles();  // the root's built-in texts may be loading meanwhile
    EXPECT_EQ(std::count(queued.begin(), queued.end(), f), 1);
    EXPECT_EQ(m->loadingFileCount(), queued.size());
    EXPECT_EQ(posts, 1);
    m->cancelLoading();  // cancelled loads leave the queue (a built-in text's running load may stay listed)
    queued = m->loadingFiles();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), f), 0);
    EXPECT_EQ(m->loadingFileCount(), queued.size()) << "a cancelled load that waits is not counted";
    EXPECT_TRUE(m->addFileToLoadingQueue(f)) << "a cancelled load waits no more";
    EXPECT_FALSE(m->addFileToLoadingQueue(f));
    m->cancelLoading();
    m->resumeFileLoading();
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The counts the loading window shows stay what a walk of the queue finds, as loads are queued,
// cancelled before they start, and run to their end.
TEST(KXFileQueuesTest, TheLoadingCountsFollowTheQueue) {
    auto m = KXFileManager::defaultManager();
    std::string folder = testenv::makeTempFolder("qclips");
    auto walked = [&] {
        auto queued = m->loadingFiles();
        return size_t(std::count_if(queued.begin(), queued.end(),
                                    [](const Ref<KXFile>& f) { return f->type() == kxfiletype::Clip; }));
    };
    std::vector<Ref<KXFile>> movies, clips;
    for (int i = 0; i < 4; ++i) {
        movies.push_back(KXFileManager::fileAtPath(copyMovie(folder, "c" + std::to_string(i) + ".mp4")));
        clips.push_back(KXFileClip::createFileClipWithFile(movies.back(), nullptr));
        ASSERT_EQ(clips.back()->type(), kxfiletype::Clip);
    }
    m->pauseFileLoading();
    const size_t before = m->loadingClipCount();
    ASSERT_EQ(before, walked());
    for (auto& f : movies) m->addFileToLoadingQueue(f);
    for (auto& c : clips) EXPECT_TRUE(m->addFileToLoadingQueue(c));
    EXPECT_FALSE(m->addFileToLoadingQueue(clips[0])) << "a clip queued twice counts once";
    EXPECT_EQ(m->loadingClipCount(), before + clips.size());
    EXPECT_EQ(m->loadingClipCount(), walked());
    EXPECT_EQ(m->loadingFileCount(), m->loadingFiles().size()) << "the movies and the clips";
    m->removeFileFromLoadingQueue(clips[1]);
    m->removeFileFromLoadingQueue(movies[2]);
    EXPECT_EQ(m->loadingClipCount(), before + clips.size() - 1);
    EXPECT_EQ(m->loadingClipCount(), walked());
    EXPECT_EQ(m->loadingFileCount(), m->loadingFiles().size());
    m->resumeFileLoading();
    ASSERT_TRUE(libtest::waitFor([&] { return m->loadingClipCount() == 0; }, 20));
    m->waitUntilIdle();
    EXPECT_EQ(walked(), 0u);
    EXPECT_EQ(m->loadingFileCount(), m->loadingFiles().size());
}

TEST(KXFileQueuesTest, AnUnloadDuringALoadLeavesNoLoadedItem) {
    auto m = KXFileManager::defaultManager();
    std::string folder = testenv::makeTempFolder("q3");
    std::vector<Ref<KXAVFFile>> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(std::dynamic_pointer_cast<KXAVFFile>(
            KXFileManager::fileAtPath(copyMovie(folder, "m" + std::to_string(i) + ".mp4"))));
    for (int round = 0; round < 3; ++round) {
        for (auto& f : files) {
            auto d = FakeDelegate::make(st::Loaded);
            f->addDelegate(d);
            if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(round));
            f->removeDelegate(d);  // gone before, during or after the load
        }
        ASSERT_TRUE(libtest::waitFor(
            [&] {
                m->waitUntilIdle();
                for (auto& f : files)
                    if (f->status() != st::NotLoaded && f->status() != st::New) return false;
                return true;
            },
            20));
        for (auto& f : files) EXPECT_EQ(f->avAsset(), nullptr) << f->filePath();
    }
}

namespace {
// An operation whose teardown looks at its queue, as a library item's unload operation does.
class QueueReadingOperation : public KXOperation {
public:
    void main() override {}
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        if (Ref<KXOperationQueue> q = queue.lock()) q->operationCount();
        if (tornDown) tornDown->set_value();
        tornDown.reset();
        KXOperation::prepareToBeDeleted();
    }
    WeakRef<KXOperationQueue> queue;
    std::shared_ptr<std::promise<void>> tornDown;

protected:
    QueueReadingOperation() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(KXFileQueuesTest, ADroppedCancelledOperationIsTornDownOutsideTheQueuesLock) {
    for (bool cancelled : {true, false}) {
        Ref<KXOperationQueue> queue = KXOperationQueue::initWithMaxConcurrent(1);
        queue->setSuspended(true);
        auto op = makeObject<QueueReadingOperation>();
        op->queue = queue;
        op->tornDown = std::make_shared<std::promise<void>>();
        std::future<void> tornDown = op->tornDown->get_future();
        queue->addOperation(op);
        if (cancelled) op->cancel();
        op.reset();  // the queue holds the last reference
        queue->setSuspended(false);
        if (tornDown.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            new Ref<KXOperationQueue>(queue);  // its worker is stuck: never joined
            FAIL() << "the teardown waited for the queue's lock (cancelled " << cancelled << ")";
        }
        queue->waitUntilAllOperationsAreFinished();
    }
}

// A run of operations ends once in the drained handler (where the file manager hands freed heap
// back to the system), after the last operation, never per operation.
TEST(KXFileQueuesTest, TheDrainedHandlerRunsOnceARunOfOperationsEnds) {
    Ref<KXOperationQueue> queue = KXOperationQueue::initWithMaxConcurrent(2);
    std::atomic<int> done{0}, drained{0}, doneWhenDrained{-1};
    auto wakes = std::make_shared<std::promise<void>>();
    std::future<void> woken = wakes->get_future();
    queue->setDrainedHandler([&, wakes] {
        doneWhenDrained.store(done.load());
        if (drained.fetch_add(1) == 0) wakes->set_value();
    });
    queue->setSuspended(true);
    for (int i = 0; i < 10; ++i) queue->addOperation(KXBlockOperation::make([&] { done.fetch_add(1); }));
    queue->setSuspended(false);
    ASSERT_EQ(woken.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(doneWhenDrained.load(), 10);
    EXPECT_EQ(drained.load(), 1);
    queue->setDrainedHandler(nullptr);
    queue->prepareToBeDeleted();
}

// Workers are woken only when one waits on a running queue: every operation still runs, whether
// it was added to idle workers one at a time, to busy ones in a burst, from several threads at
// once, or while the queue was suspended.
TEST(KXFileQueuesTest, EveryOperationRunsHoweverTheWorkersWereWhenItCame) {
    struct Pattern {
        const char* what;
        int threads, each;
        bool suspended, pause;
    };
    const Pattern patterns[] = {
        {"one at a time to idle workers", 1, 20, false, true},
        {"a burst to busy workers", 1, 500, false, false},
        {"four threads at once", 4, 250, false, false},
        {"while suspended", 2, 200, true, false},
    };
    for (const Pattern& p : patterns) {
        Ref<KXOperationQueue> queue = KXOperationQueue::initWithMaxConcurrent(3);
        std::atomic<int> ran{0};
        if (p.suspended) queue->setSuspended(true);
        std::vector<std::thread> adders;
        for (int t = 0; t < p.threads; ++t)
            adders.emplace_back([&] {
                for (int i = 0; i < p.each; ++i) {
                    queue->addOperation(KXBlockOperation::make([&] { ran.fetch_add(1); }));
                    if (p.pause) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        for (auto& t : adders) t.join();
        if (p.suspended) {
            EXPECT_EQ(ran.load(), 0) << p.what;
            queue->setSuspended(false);
        }
        const int all = p.threads * p.each;
        EXPECT_TRUE(libtest::waitFor([&] { return ran.load() == all; }, 30))
            << p.what << ": " << ran.load() << " of " << all << " ran";
        queue->prepareToBeDeleted();
    }
}
