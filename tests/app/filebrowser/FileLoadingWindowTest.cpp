#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/filebrowser/FileLoadingWindow.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace {
class FileLoadingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = testenv::makeTempFolder("loading");
        std::ofstream(folder + "/m.mov") << "x";
        movie_ = KXFileManager::fileAtPath(folder + "/m.mov");
        clip_ = KXFileClip::createFileClipWithFile(movie_, nullptr);
        window_ = FileLoadingWindow::shared();
    }
    void TearDown() override { FileLoadingWindow::tearDown(); }
    bool closes() {
        return dispatch::runMainQueueUntil([&] { return !window_->loadingInProgress(); }, 10);
    }
    // The count shown comes to text (the progress is shown at most every kProgressInterval).
    bool shows(const std::string& text) {
        const bool shown =
            dispatch::runMainQueueUntil([&] { return window_->countField()->stringValue() == text; }, 10);
        if (!shown) ADD_FAILURE() << "shown \"" << window_->countField()->stringValue() << "\", not \"" << text << "\"";
        return shown;
    }
    Ref<KXFile> movie_, clip_;
    Ref<FileLoadingWindow> window_;
};
}  // namespace

// A skipped load opens nothing; the next one opens and counts the clips waiting, and the last
// load to end closes it once no later change came.
TEST_F(FileLoadingWindowTest, ItOpensOnALoadCountsTheClipsAndClosesAfterTheLast) {
    ASSERT_TRUE(movie_->isDiskBased());
    window_->skipNextLoadingWindow();
    window_->queueChanged(movie_, kxfilestatus::Loading, 1);
    EXPECT_FALSE(window_->loadingInProgress());
    EXPECT_EQ(window_->pausedLoads(), 0);

    window_->queueChanged(movie_, kxfilestatus::Loading, 1);
    EXPECT_TRUE(window_->loadingInProgress());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return window_->window()->isVisible(); }, 10));
    for (int i = 0; i < 3; ++i) window_->queueChanged(clip_, kxfilestatus::WaitingToLoad, 3);
    EXPECT_EQ(window_->loadingCount(), 3);
    window_->queueChanged(movie_, kxfilestatus::Loaded, 3);
    EXPECT_EQ(window_->loadedCount(), 1);
    ASSERT_TRUE(shows("1 of 3"));
    EXPECT_EQ(window_->currentFileField()->stringValue(), "Loading: m.mov");
    EXPECT_EQ(window_->progress(), 1);
    EXPECT_EQ(window_->progressMaximum(), 3);

    // Items that do not count: built-in directories and a directory's own load.
    Ref<KXFile> root = KXFileManager::fileAtPath("/Root");
    window_->queueChanged(root, kxfilestatus::Loaded, 3);
    EXPECT_EQ(window_->loadedCount(), 1);

    // A close asked for is called off by any later change.
    window_->queueChanged(movie_, kxfilestatus::Loaded, 1);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return window_->waitingToClose(); }, 10));
    window_->queueChanged(movie_, kxfilestatus::LoadingAndCaching, 2);
    EXPECT_FALSE(window_->waitingToClose());
    window_->queueChanged(movie_, kxfilestatus::Loaded, 1);
    ASSERT_TRUE(closes());
    EXPECT_FALSE(window_->window()->isVisible());
}

// Changes that come faster than the window is worth redrawing are shown a few times a second, the
// last of them once the interval is over.
TEST_F(FileLoadingWindowTest, ABurstOfChangesIsShownAFewTimesASecond) {
    window_->queueChanged(movie_, kxfilestatus::Loading, 1);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return window_->window()->isVisible(); }, 10));
    const int before = window_->progressShows();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int changes = 0;
    while (elapsed() < 0.3) {
        window_->queueChanged(clip_, kxfilestatus::WaitingToLoad, 3);
        ++changes;
        dispatch::drainMainQueue();
    }
    const double took = elapsed();
    EXPECT_LE(window_->progressShows() - before, int(took / FileLoadingWindow::kProgressInterval) + 2)
        << changes << " changes in " << took << " s";
    EXPECT_TRUE(shows("0 of " + std::to_string(window_->loadingCount())));
}

// The count shown takes in the clips still in the library's loading queue, whatever told the
// window about them; the name is the item whose change came last.
TEST_F(FileLoadingWindowTest, TheCountTakesInTheClipsStillQueued) {
    Ref<KXFileManager> files = KXFileManager::defaultManager();
    files->pauseFileLoading();
    std::vector<Ref<KXFile>> clips;
    for (int i = 0; i < 5; ++i) {
        clips.push_back(KXFileClip::createFileClipWithFile(movie_, nullptr));
        files->addFileToLoadingQueue(clips.back());
    }
    const size_t queued = files->loadingClipCount();
    ASSERT_GE(queued, clips.size());
    window_->queueChanged(movie_, kxfilestatus::Loading, queued);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return window_->window()->isVisible(); }, 10));
    window_->queueChanged(movie_, kxfilestatus::Loaded, queued);
    ASSERT_TRUE(shows("1 of " + std::to_string(queued + 1)));
    EXPECT_EQ(window_->currentFileField()->stringValue(), "Loading: m.mov");
    EXPECT_FALSE(window_->waitingToClose());
    files->cancelLoading();
    files->resumeFileLoading();
    // With the clips gone the next update asks for the close.
    window_->queueChanged(clips[0], kxfilestatus::Loaded, 1);
    dispatch::drainMainQueue();
    EXPECT_EQ(window_->countField()->stringValue(), "1 of " + std::to_string(queued + 1));
    EXPECT_TRUE(closes());
}

TEST_F(FileLoadingWindowTest, AnItemGoingOfflineDuringALoadClosesItAndCancelStopsEverything) {
    window_->queueChanged(movie_, kxfilestatus::Loading, 1);
    ASSERT_TRUE(window_->loadingInProgress());
    window_->queueChanged(movie_, kxfilestatus::NotLoaded, 1);
    EXPECT_TRUE(window_->waitingToClose());
    ASSERT_TRUE(closes());

    // Skips left over are dropped with the close; Cancel closes at once.
    window_->skipNextLoadingWindow();
    window_->skipNextLoadingWindow();
    window_->queueChanged(movie_, kxfilestatus::Loading, 1);
    EXPECT_EQ(window_->pausedLoads(), 1);
    window_->cancelFileLoading();
    EXPECT_EQ(window_->pausedLoads(), 0);
    window_->queueChanged(movie_, kxfilestatus::Loading, 1);
    ASSERT_TRUE(window_->loadingInProgress());
    window_->cancelFileLoading();
    EXPECT_FALSE(window_->loadingInProgress());
    EXPECT_FALSE(window_->window()->isVisible());
}

TEST_F(FileLoadingWindowTest, AProjectOpenShowsItsNameWhileTheFilesAreCounted) {
    window_->openForProjectLoad("/shows/Tour.jexo5");
    EXPECT_EQ(window_->currentFileField()->stringValue(), "Opening Project Tour.jexo5");
    EXPECT_EQ(window_->countField()->stringValue(), "Counting Files...");
    EXPECT_LT(window_->progressMaximum(), 0);
    EXPECT_FALSE(window_->loadingInProgress());
    window_->openForProjectLoad("");
    EXPECT_EQ(window_->currentFileField()->stringValue(), "Opening Project...");
    window_->close();
    EXPECT_FALSE(window_->window()->isVisible());
}
