#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/filebrowser/FileBrowserServices.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/project/ProjectFileManager.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/ScopedAlertPresenter.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
// The file's birth time as a date, where the file system keeps one.
std::optional<Value::Date> bornAt(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    return Value::Date::fromUnixTime(double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9);
}
// Waits until files made from now on are born half a second after `date`.
void waitPastWindowOf(const Value::Date& date) {
    while (Value::Date::now().secondsSinceReferenceDate < date.secondsSinceReferenceDate + 0.5)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A project's page whose clips lay in old/, and the folder new/ they moved to.
class RelinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testenv::makeTempFolder("relink");
        fs::create_directories(root_ + "/old");
        fs::create_directories(root_ + "/new");
        page_ = KXPageController::defaultController()->addNewEmptyPage();
        relinker_ = FileRelinkingController::mainInstance();
        relinker_->setSearchFolders({root_ + "/new"});
    }
    void TearDown() override {
        FileRelinkingController::tearDown();
        KXPageController::defaultController()->removeAllPages();
        dispatch::drainMainQueue();
    }
    std::string file(const std::string& relative) {
        const std::string path = root_ + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "movie";
        return path;
    }
    // Clips on the page for files in old/ that are not there.
    std::vector<Ref<KXFileClip>> missing(const std::vector<std::string>& names) {
        std::vector<Ref<KXFile>> clips;
        std::vector<Ref<KXFileClip>> out;
        for (const std::string& n : names) {
            auto c = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(root_ + "/old/" + n), nullptr);
            clips.push_back(c);
            out.push_back(c);
        }
        page_->insertClips(clips, 0);
        for (const Ref<KXFileClip>& c : out)
            EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return c->status() == kxfilestatus::Missing; }, 10))
                << c->mediaFilePath();
        return out;
    }
    void finish() {
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !relinker_->isRunning(); }, 60));
        dispatch::drainMainQueue();
    }

    std::string root_;
    Ref<KXMediaPage> page_;
    Ref<FileRelinkingController> relinker_;
};
}  // namespace

TEST_F(RelinkTest, SmartRelinkTakesEachClipsOwnFileAndLeavesTheDoubtfulMissing) {
    const std::string a = file("new/a.mov"), b = file("new/sub/b.mov"), odd = file("new/we\"ird\\*?.mov");
    file("new/a2.mov");
    file("new/a.mov copy.mov");
    file("new/weXird\\ab.mov");  // matches the odd name's wildcards, not its letters
    file("new/c2.mov");
    file("new/c.mov copy.mov");
    file("outside/c.mov");                         // not in the folders searched
    fs::create_directories(root_ + "/new/d.mov");  // a folder: no library kind takes it as media
    fs::create_symlink(root_ + "/new", root_ + "/new/loop");
    auto clips = missing({"a.mov", "b.mov", "we\"ird\\*?.mov", "c.mov", "d.mov"});
    relinker_->fastRelinkAllClips();
    finish();
    EXPECT_EQ(clips[0]->mediaFilePath(), a);
    EXPECT_EQ(clips[1]->mediaFilePath(), b);
    EXPECT_EQ(clips[2]->mediaFilePath(), odd);
    EXPECT_EQ(clips[3]->mediaFilePath(), root_ + "/old/c.mov");
    EXPECT_EQ(clips[4]->mediaFilePath(), root_ + "/old/d.mov");
    EXPECT_EQ(relinker_->statusText(), "2 Files Not Relinked");
}

TEST_F(RelinkTest, EveryClipOfOneFolderGetsItsOwnFile) {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("take" + std::to_string(i) + ".mov");
        file("new/" + names.back());
    }
    auto clips = missing(names);
    relinker_->fastRelinkAllClips();
    finish();
    for (size_t i = 0; i < clips.size(); ++i) EXPECT_EQ(clips[i]->mediaFilePath(), root_ + "/new/" + names[i]);
    EXPECT_EQ(relinker_->statusText(), "Found All Files");
}

TEST_F(RelinkTest, AManualRunAsksAndTheAnswerDecides) {
    const std::string a2 = file("new/a2.mov");
    file("new/a.mov copy.mov");
    auto clips = missing({"a.mov", "b.mov"});
    file("new/b.mov");
    std::mutex m;
    std::vector<FileRelinkingController::Conflict> asked;
    relinker_->setConflictPresenter([&](const FileRelinkingController::Conflict& c) {
        {
            std::lock_guard g(m);
            asked.push_back(c);
        }
        // The first clip goes to the file the user picks, the second is skipped even though its
        // own name was found: a manual run never picks by itself.
        if (asked.size() == 1)
            relinker_->relinkConflictWithPath(a2);
        else
            relinker_->skipConflict();
    });
    relinker_->relinkFileClips({clips[0], clips[1]}, true, false, false);
    finish();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].candidates.size(), 2u);
    EXPECT_EQ(asked[1].candidates.size(), 1u);
    EXPECT_EQ(asked[1].preselected, 0);
    EXPECT_EQ(clips[0]->mediaFilePath(), a2);
    EXPECT_EQ(clips[1]->mediaFilePath(), root_ + "/old/b.mov");
    EXPECT_EQ(relinker_->statusText(), "1 Files Not Relinked");
}

TEST_F(RelinkTest, AFoundFileBringsItsSiblingsAlong) {
    const std::string one = file("new/shoot/one.mov"), two = file("new/shoot/two.mov");
    file("new/shoot/three-renamed.mov");
    auto clips = missing({"shoot/one.mov", "shoot/two.mov", "shoot/three.mov"});
    // Located by hand: the siblings are looked for at the same place, not searched for.
    relinker_->setOpenPanelRunner([&](const std::string& message, const std::string& folder) {
        EXPECT_EQ(message, "Locate missing file one.mov");
        EXPECT_EQ(folder, root_ + "/old/shoot");
        return one;
    });
    relinker_->relinkFileClips({clips[0]}, false, false, true);
    finish();
    EXPECT_EQ(clips[0]->mediaFilePath(), one);
    EXPECT_EQ(clips[1]->mediaFilePath(), two);
    EXPECT_EQ(clips[2]->mediaFilePath(), root_ + "/old/shoot/three.mov");
}

TEST_F(RelinkTest, TheMissingFilesAlertOffersSmartRelink) {
    const std::string a = file("new/a.mov");
    auto clips = missing({"a.mov"});
    std::vector<KXAlertRequest> alerts;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        alerts.push_back(r);
        return KXAlertAnswer{kAlertDefaultReturn};
    });
    alertpanel::hold();  // as during a launch: asked when it is over
    relinker_->doMissingFileModalIfNeeded();
    EXPECT_TRUE(alerts.empty());
    alertpanel::release(true);
    alertpanel::presenter.reset();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Missing Files");
    EXPECT_EQ(alerts[0].message, "1 Files are missing");
    EXPECT_EQ(alerts[0].defaultButton, "Smart Relink");
    EXPECT_EQ(alerts[0].alternateButton, "Ignore");
    EXPECT_EQ(alerts[0].otherButton, "Manual Relink");
    finish();
    EXPECT_EQ(clips[0]->mediaFilePath(), a);
}

TEST_F(RelinkTest, CancelEndsARunThatWaitsForAnAnswer) {
    file("new/a2.mov");
    auto clips = missing({"a.mov"});
    std::atomic<bool> shown{false};
    relinker_->setConflictPresenter([&](const FileRelinkingController::Conflict&) { shown = true; });
    relinker_->relinkFileClips({clips[0]}, true, false, false);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return shown.load(); }, 60));
    relinker_->cancel();
    EXPECT_FALSE(relinker_->isRunning());
    EXPECT_EQ(relinker_->statusText(), "");
    EXPECT_EQ(clips[0]->mediaFilePath(), root_ + "/old/a.mov");
}

// A project saved with its media in old/, the media moved to new/ (a renamed copy and a decoy
// beside them), then opened again: the alert offers relinking and Smart Relink takes each
// clip's own file.
TEST_F(RelinkTest, AReopenedProjectWhoseMediaMovedIsRelinked) {
    ProjectFileManager::registerStandardSections();
    filebrowserservices::startUp();
    const std::string a = file("old/a.mov"), b = file("old/b.mov");
    std::vector<Ref<KXFile>> clips;
    for (const std::string& p : {a, b})
        clips.push_back(KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(p), nullptr));
    page_->insertClips(clips, 0);
    const std::string project = root_ + "/show";
    ASSERT_TRUE(ProjectFileManager::mainInstance()->saveProject(project));
    for (const char* n : {"a.mov", "b.mov"}) fs::rename(root_ + "/old/" + n, root_ + "/new/" + n);
    file("new/a copy.mov");
    file("new/b2.mov");
    KXPageController::defaultController()->removeAllPages();
    dispatch::drainMainQueue();
    std::vector<std::string> alerts;
    testenv::ScopedAlertPresenter alertPresenter([&](const KXAlertRequest& r) {
        alerts.push_back(r.title + ": " + r.message);
        return KXAlertAnswer{kAlertDefaultReturn};
    });
    ASSERT_TRUE(ProjectFileManager::mainInstance()->openProject(project + ".jexo5"));
    alertPresenter.end();
    finish();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Missing Files: 2 Files are missing");
    std::vector<std::string> relinked;
    for (const Ref<KXFile>& pageItem : KXPageController::defaultController()->contents())
        for (const Ref<KXFile>& c : pageItem->contents()) relinked.push_back(c->mediaFilePath());
    std::sort(relinked.begin(), relinked.end());
    EXPECT_EQ(relinked, (std::vector<std::string>{root_ + "/new/a.mov", root_ + "/new/b.mov"}));
    EXPECT_EQ(relinker_->statusText(), "Found All Files");
    filebrowserservices::tearDown();
    ProjectFileManager::tearDown();
}

// A clip whose file was renamed is found by the creation date it stored; a file created outside
// the window is left alone, and a clip whose date only that file is near stays missing.
TEST_F(RelinkTest, ARenamedFileIsFoundByItsCreationDate) {
    const std::string shot = file("old/shot.mov");
    const std::optional<Value::Date> born = bornAt(shot);
    if (!born) GTEST_SKIP() << "the file system keeps no birth times";
    // The library's hint is the index's creation date, which a rename keeps.
    const Value hint = KXFileManager::fileAtPath(shot)->relinkHint();
    ASSERT_TRUE(hint.isDate());
    EXPECT_EQ(hint.asDate(), *born);
    KXFileManager::defaultManager()->purgeFile(KXFileManager::fileAtPath(shot));
    const std::string renamed = root_ + "/new/renamed take.mov";
    fs::rename(shot, renamed);
    waitPastWindowOf(*born);
    const std::string decoy = file("new/decoy.mov");
    const std::optional<Value::Date> decoyBorn = bornAt(decoy);
    ASSERT_TRUE(decoyBorn);
    ASSERT_GT(decoyBorn->secondsSinceReferenceDate - born->secondsSinceReferenceDate, 0.2);
    auto clips = missing({"shot.mov", "lost.mov"});
    clips[0]->mediaFile()->setRelinkHint(hint);
    // Near the decoy, yet outside the window.
    clips[1]->mediaFile()->setRelinkHint(Value(Value::Date{decoyBorn->secondsSinceReferenceDate + 0.2}));
    relinker_->fastRelinkAllClips();
    finish();
    EXPECT_EQ(clips[0]->mediaFilePath(), renamed);
    EXPECT_EQ(clips[1]->mediaFilePath(), root_ + "/old/lost.mov");
    EXPECT_EQ(relinker_->statusText(), "1 Files Not Relinked");
}

// Two files created at the stored date (two names of one file): a Smart run takes neither, a
// manual one asks with both and the hint, and takes the one chosen.
TEST_F(RelinkTest, TwoFilesOfTheCreationDateAreAskedAbout) {
    const std::string one = file("new/first name.mov"), two = root_ + "/new/second name.mov";
    fs::create_hard_link(one, two);
    const std::optional<Value::Date> born = bornAt(one);
    if (!born) GTEST_SKIP() << "the file system keeps no birth times";
    auto clips = missing({"gone.mov"});
    clips[0]->mediaFile()->setRelinkHint(Value(*born));
    relinker_->fastRelinkAllClips();
    finish();
    EXPECT_EQ(clips[0]->mediaFilePath(), root_ + "/old/gone.mov");

    std::mutex m;
    std::vector<FileRelinkingController::Conflict> asked;
    relinker_->setConflictPresenter([&](const FileRelinkingController::Conflict& c) {
        {
            std::lock_guard g(m);
            asked.push_back(c);
        }
        relinker_->relinkConflictWithPath(two);
    });
    relinker_->relinkFileClip(clips[0]);
    finish();
    ASSERT_EQ(asked.size(), 1u);
    std::vector<std::string> offered;
    for (const Ref<KXFile>& f : asked[0].candidates) offered.push_back(f->filePath());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{one, two}));
    EXPECT_EQ(asked[0].hint.rfind("Created: 20", 0), 0u) << asked[0].hint;
    EXPECT_EQ(clips[0]->mediaFilePath(), two);
}
