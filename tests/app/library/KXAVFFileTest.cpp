// Movie and sound items on files the ffmpeg tool made, loaded through the file manager's queues.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "LibraryTestSupport.h"
#include "MediaFixtures.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXAVFFile.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "tests/support/TestEnvironment.h"

using libtest::FakeDelegate;
namespace st = kxfilestatus;

namespace {

// Loads the item through its queue as a layer would (a delegate that needs it).
Ref<KXAVFFile> loaded(const std::string& path, Ref<FakeDelegate>& user) {
    // The file manager picks the item's class, so the cast gives null when the path yields another
    // kind of item; callers test for that before using it.
    auto f = std::dynamic_pointer_cast<KXAVFFile>(KXFileManager::fileAtPath(path));
    if (!f) return nullptr;
    // The delegate goes back through the reference because it is what keeps the item needed: the
    // caller holds it and removes it from the item when done.
    user = FakeDelegate::make(st::Loaded, "Layer 1");
    f->addDelegate(user);
    // Waits for the state first and then for the delegate's own call, which may come later.
    // Neither result is checked, so a file that fails to load still comes back, after 40 seconds
    // at most, and the caller looks at its status or error.
    libtest::waitFor([&] { return f->status() == st::Loaded || user->loads.load() > 0; }, 20);
    libtest::waitFor([&] { return user->loads.load() > 0; }, 20);
    return f;
}

std::string copyTo(const std::string& from, const std::string& folder, const std::string& name) {
    std::string to = folder + "/" + name;
    std::ifstream in(from, std::ios::binary);
    // The output stream is a temporary, so the copy is flushed and closed at the end of this
    // statement, before the path is handed out.
    std::ofstream(to, std::ios::binary) << in.rdbuf();
    return to;
}

}  // namespace

TEST(KXAVFFileLoad, ReportsWhatTheFileHolds) {
    struct Case {
        std::string path;
        int width, height;
        double fps;
        const char* codec;      // as ffprobe names it
        const char* codecLine;  // in the description
        // Zero marks a movie fixture; the expected length below depends on it, 1 second for sound
        // and 2 for a movie.
        int channels;
    };
    const Case cases[] = {
        {mediafix::video("h264.mp4"), 64, 48, 10, "h264", "  H.264", 0},
        {mediafix::video("prores.mov"), 64, 48, 10, "prores", "  Apple ProRes 422", 0},
        {mediafix::video("hap.mov"), 64, 48, 10, "hap", "  HAP", 0},
        {mediafix::video("mjpeg.avi"), 64, 48, 10, "mjpeg", "Codecs:", 0},
        {mediafix::audio("aac.m4a"), 0, 0, 0, "", "  MPEG-4 Low Complexity AAC", 2},
        {mediafix::audio("mono.wav"), 0, 0, 0, "", "  Linear PCM", 1},
    };
    for (const auto& c : cases) {
        // The fixture helpers give an empty path when the file could not be made.
        ASSERT_FALSE(c.path.empty()) << "ffmpeg could not make a fixture";
        Ref<FakeDelegate> user;
        auto f = loaded(c.path, user);
        ASSERT_TRUE(f) << c.path;
        EXPECT_EQ(f->status(), st::Loaded) << c.path;
        EXPECT_EQ(f->loadError(), "") << c.path;
        EXPECT_NEAR(f->durationInSeconds(), c.channels ? 1.0 : 2.0, 0.1) << c.path;
        EXPECT_EQ(f->size(), (gfx::Size{double(c.width), double(c.height)})) << c.path;
        EXPECT_NEAR(f->fps(), c.fps, 0.01) << c.path;
        EXPECT_EQ(f->videoCodec(), c.codec) << c.path;
        EXPECT_EQ(f->audioChannels(), c.channels) << c.path;
        EXPECT_EQ(mediafix::openDescriptors(c.path), 0) << c.path << ": a loaded item keeps its file open";
        std::string text = f->extendedFileDescription();
        EXPECT_NE(text.find(c.codecLine), std::string::npos) << text;
        char res[64];
        std::snprintf(res, sizeof res, "Resolution: %d x %d", c.width, c.height);
        EXPECT_NE(text.find(res), std::string::npos) << text;
        // Only the movie cases have a width; a sound file has no frame to make a thumbnail from.
        if (c.width) {
            // The thumbnail comes once a view asks for it, and its users hear of it.
            const int changes = user->changes.load();
            // The return value is dropped: the call is made to ask for the thumbnail, which
            // arrives later and is picked up by polling. The change count was read before it, so a
            // notice that comes at once is counted too.
            f->iconForDisplay();
            ASSERT_TRUE(libtest::waitFor([&] { return !f->copyLockRetainedIcon().empty(); })) << c.path;
            EXPECT_TRUE(libtest::waitFor([&] { return user->changes.load() > changes; })) << c.path;
            auto icon = f->copyLockRetainedIcon();
            // Stops the case before the bytes below are read from an icon that is too short.
            ASSERT_GE(icon.size(), 3u) << c.path;
            EXPECT_EQ(icon[0], 0xFF);  // a JPEG
            EXPECT_EQ(icon[1], 0xD8);
            EXPECT_EQ(KXThumbnailCache::globalCache()->cachedThumbForPath(c.path), icon);
        }
        f->removeDelegate(user);
    }
}

// Reading a clip makes no thumbnail: only the items a view shows decode a frame for one, once,
// whether the view asks before the item is read or after.
TEST(KXAVFFileLoad, MakesAThumbnailOnlyForAnItemAViewShows) {
    const std::string folder = testenv::makeTempFolder("thumbs");
    const std::string movie = mediafix::video("h264.mp4");
    ASSERT_FALSE(movie.empty());
    // Each copy has a path of its own in a new folder, so the three are separate items and the
    // cache holds no thumbnail for them yet.
    const std::string unseen = copyTo(movie, folder, "unseen.mp4");
    const std::string later = copyTo(movie, folder, "later.mp4");
    const std::string before = copyTo(movie, folder, "before.mp4");
    // The counter runs on across the cases of the process, so only its growth from here is
    // compared.
    const uint64_t decodes = KXAVFFile::thumbnailDecodes();

    auto early = std::dynamic_pointer_cast<KXAVFFile>(KXFileManager::fileAtPath(before));
    ASSERT_TRUE(early);
    // Nothing has been read yet, so the answer is empty, but the request is remembered and met
    // once the item is loaded below.
    EXPECT_TRUE(early->iconForDisplay().empty());
    Ref<FakeDelegate> u1, u2, u3;
    auto a = loaded(unseen, u1), b = loaded(later, u2), c = loaded(before, u3);
    ASSERT_TRUE(a && b && c);
    // The same path gives the same item, so the request made through `early` belongs to the one
    // that was just loaded.
    ASSERT_EQ(c, early);
    EXPECT_TRUE(libtest::waitFor([&] { return !c->copyLockRetainedIcon().empty(); })) << "asked before it was read";
    EXPECT_TRUE(a->copyLockRetainedIcon().empty());
    EXPECT_TRUE(b->copyLockRetainedIcon().empty());
    // Three items are loaded but one was asked for, hence one decode.
    EXPECT_EQ(KXAVFFile::thumbnailDecodes(), decodes + 1);

    // Repeated requests while the first may still be running must not start more decodes: three
    // calls here add one to the count.
    for (int i = 0; i < 3; ++i) b->iconForDisplay();
    EXPECT_TRUE(libtest::waitFor([&] { return !b->copyLockRetainedIcon().empty(); })) << "asked after it was read";
    EXPECT_EQ(b->copyLockRetainedIcon(), KXThumbnailCache::globalCache()->cachedThumbForPath(later));
    EXPECT_FALSE(b->iconForDisplay().empty());
    EXPECT_EQ(KXAVFFile::thumbnailDecodes(), decodes + 2) << "one decode for each item shown";
    EXPECT_TRUE(a->copyLockRetainedIcon().empty());
    EXPECT_TRUE(KXThumbnailCache::globalCache()->cachedThumbForPath(unseen).empty()) << "nothing kept for it";

    // Read again, as a reopened project reads it, the shown item takes its kept thumbnail.
    const Value::Data kept = b->copyLockRetainedIcon();
    // With its only delegate gone the item unloads and drops its icon, while the cache keeps the
    // thumbnail under the path. The copy in `kept` is taken before that, to compare with later.
    b->removeDelegate(u2);
    ASSERT_TRUE(libtest::waitFor([&] { return b->status() == st::NotLoaded; }));
    EXPECT_TRUE(b->copyLockRetainedIcon().empty());
    b->iconForDisplay();
    ASSERT_EQ(loaded(later, u2), b);
    EXPECT_TRUE(libtest::waitFor([&] { return b->copyLockRetainedIcon() == kept; }));
    // The count stays at two more than at the start, which shows that the icon came from the cache
    // and not from a new decode.
    EXPECT_EQ(KXAVFFile::thumbnailDecodes(), decodes + 2) << "the kept thumbnail is not made again";
    for (auto [f, u] : {std::pair{a, u1}, std::pair{b, u2}, std::pair{c, u3}}) f->removeDelegate(u);
}

// Thumbnails asked for after the reads are made on a queue the exit waits for; a quit makes no
// more of them, so it ends at once however many are asked for.
TEST(KXAVFFileLoad, TheExitWaitsForQueuedThumbnailsAndAQuitMakesNoMore) {
    const std::string folder = testenv::makeTempFolder("quit-thumbs");
    const std::string movie = mediafix::video("h264.mp4");
    ASSERT_FALSE(movie.empty());
    // Each pair keeps an item together with the delegate that needs it, so all 40 stay loaded
    // until the end of the case.
    std::vector<std::pair<Ref<KXAVFFile>, Ref<FakeDelegate>>> items(40);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].first = loaded(copyTo(movie, folder, "m" + std::to_string(i) + ".mp4"), items[i].second);
        ASSERT_TRUE(items[i].first);
    }
    // Holds left by the loads must be gone first; otherwise the wait that is expected to fail
    // below could fail because of them and prove nothing about thumbnails.
    ASSERT_TRUE(exitwait::waitForHolds(10)) << "work of an earlier case is still running";
    testenv::Gate gate;
    // Occupies the thumbnail queue until the gate opens, so the requests made next pile up behind
    // this block. Waiting until it is entered makes sure that it is really running.
    KXAVFFile::thumbnailQueue()->async([&gate] { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    const uint64_t decodes = KXAVFFile::thumbnailDecodes();
    for (auto& [f, user] : items) f->iconForDisplay();
    // The wait is meant to run out, so it is kept short; the closed gate makes the result
    // independent of the machine's speed.
    EXPECT_FALSE(exitwait::waitForHolds(0.05)) << "the exit did not wait for the queued thumbnails";
    // The stop must come before the gate opens, or the queue could decode some thumbnails before
    // it learns of the quit.
    scanguard::stop();
    gate.release();
    EXPECT_TRUE(exitwait::waitForHolds(1)) << "the quit waited for the thumbnails";
    // An empty block run in turn behind the requests: once it returns, the queue has dealt with
    // them and the counter can be compared.
    KXAVFFile::thumbnailQueue()->sync([] {});
    // The stop holds for the whole process, so it is lifted for the later cases, but only after
    // the queue has run dry, as a request still waiting could decode again.
    scanguard::relaunch();
    EXPECT_EQ(KXAVFFile::thumbnailDecodes(), decodes) << "thumbnails were made after the quit";
    for (auto& [f, user] : items) f->removeDelegate(user);
}

TEST(KXAVFFileLoad, BadFilesGiveAnErrorAndNothingElseStops) {
    std::string folder = testenv::makeTempFolder("bad");
    std::string good = mediafix::video("h264.mp4");
    ASSERT_FALSE(good.empty());
    std::string truncated = folder + "/truncated.mp4";
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the first third of the bytes, so the file starts like a real movie and then breaks
        // off.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    std::string empty = folder + "/empty.mov";
    std::ofstream(empty).close();
    std::string mislabelled = folder + "/text.mov";
    std::ofstream(mislabelled) << "this is not a movie at all, just some words\n";
    // Removing all permissions afterwards leaves a file that exists but can't be opened, unlike
    // the other three, which open and hold bad content.
    std::string unreadable = copyTo(good, folder, "locked.mp4");
    ::chmod(unreadable.c_str(), 0);
    bool root = ::geteuid() == 0;
    for (const std::string& path : {truncated, empty, mislabelled, unreadable}) {
        if (path == unreadable && root) continue;  // root reads anything
        Ref<FakeDelegate> user;
        auto f = loaded(path, user);
        ASSERT_TRUE(f) << path;
        // The item itself exists for a bad file: the failure shows in its error text and
        // description, and its duration stays 0.
        EXPECT_FALSE(f->loadError().empty()) << path;
        EXPECT_NE(f->extendedFileDescription().find("Error: "), std::string::npos) << path;
        EXPECT_EQ(f->durationInSeconds(), 0) << path;
    }
    Ref<FakeDelegate> user;
    // Loaded after the bad files, so it shows that their failures did not block the loading of
    // others.
    auto ok = loaded(copyTo(good, folder, "fine.mp4"), user);
    EXPECT_EQ(ok->loadError(), "");
    EXPECT_NEAR(ok->durationInSeconds(), 2.0, 0.1);
}

// A holder that becomes ready after a few checks and records what it was told.
class FakeHolder : public KXPreloadedPlayerHolder {
public:
    void loadAsset(const std::string& p) override { path = p; }
    // Each call counts as one check: with readyAfter at 3 the first two return 0 and the third and
    // later ones return 1. This makes the item ask again before it can pre-roll.
    int64_t playerStatus() override { return ++checks >= readyAfter ? 1 : 0; }
    double durationInSeconds() override { return 2.0; }
    void setStartTime(double s, bool) override { start = s; }
    void setEndTime(double s, bool) override { end = s; }
    bool prerollWithRate(double r, double t) override {
        rate = r;
        at = t;
        ++prerolls;
        return true;
    }
    void setSystemSampleRate(double) override {}
    void setUseDefaultAudioDevice(bool v) override { defaultAudio = v; }
    std::string path;
    // Atomic because the test polls these counts while the item may be calling the holder from a
    // queue's thread.
    std::atomic<int> checks{0}, prerolls{0};
    int readyAfter = 3;
    // The times start at -1 so that a recorded 0 can be told from a call that never came.
    double start = -1, end = -1, rate = 0, at = -1;
    bool defaultAudio = false;
};

TEST(KXAVFFileCache, PrerollsOnceReadyAndHandsTheHolderToOneSource) {
    auto holder = std::make_shared<FakeHolder>();
    // The factory is static and serves every item, so it is installed before the item is made and
    // reset at the end of the case. It returns the same holder each time, which lets the test
    // watch the one the item uses.
    KXAVFFile::playerHolderFactory.install([holder] { return holder; });
    std::string folder = testenv::makeTempFolder("preload");
    auto f = std::dynamic_pointer_cast<KXAVFFile>(
        KXFileManager::fileAtPath(copyTo(mediafix::video("h264.mp4"), folder, "p.mp4")));
    ASSERT_TRUE(f);
    // Asking for LoadedAndCached rather than Loaded is what takes the item on to preparing a
    // player.
    auto user = FakeDelegate::make(st::LoadedAndCached);
    f->addDelegate(user);
    ASSERT_TRUE(libtest::waitFor([&] { return f->status() == st::LoadedAndCached; }, 20));
    // The status alone doesn't show that the holder was asked often enough, so the third check is
    // waited for separately.
    ASSERT_TRUE(libtest::waitFor([&] { return holder->checks.load() >= holder->readyAfter; }));  // retried
    EXPECT_EQ(f->playerHolder(), holder);

    auto first = FakeDelegate::make(), second = FakeDelegate::make();
    // The first source to ask gets the holder, another is refused while it is taken, and the owner
    // may ask again without losing it.
    EXPECT_TRUE(f->trySetPreloadDelegate(first));
    EXPECT_FALSE(f->trySetPreloadDelegate(second));
    EXPECT_TRUE(f->trySetPreloadDelegate(first));
    // Read after the claim, so that the call below is compared with the count at the time a source
    // already owns the holder.
    int prerolls = holder->prerolls.load();
    EXPECT_TRUE(f->finishCacheMethod());  // owned by a source: no more pre-rolls
    EXPECT_EQ(holder->prerolls.load(), prerolls);
    // Passing null gives the holder back. The call returns false because nobody owns it
    // afterwards, not because it failed; the second source can then claim it.
    EXPECT_FALSE(f->trySetPreloadDelegate(nullptr));
    EXPECT_TRUE(holder->defaultAudio);
    EXPECT_TRUE(f->trySetPreloadDelegate(second));

    f->removeDelegate(user);  // no longer needed: the cache goes
    // The second source still has its claim here, so a claim doesn't keep the cache alive; only a
    // delegate that needs the cached state does.
    ASSERT_TRUE(libtest::waitFor([&] { return f->playerHolder() == nullptr; }));
    KXAVFFile::playerHolderFactory.reset();
}

TEST(KXAVFFileKinds, ExtensionsAndContentTypes) {
    auto cls = KXAVFFile::fileClass();
    // Extensions match in either case.
    for (const char* p : {"/a/b.MOV", "/a/b.AIFF", "/a/b.mp3", "/a/b.wav"}) EXPECT_TRUE(cls.acceptsPath(p)) << p;
    // "/a/mov" has the letters but no dot, so it has no extension. The refusal of .m4a concerns
    // acceptsPath alone: the first case in these tests still gets a KXAVFFile for its aac.m4a
    // fixture from the file manager.
    for (const char* p : {"/a/b.m4a", "/a/b", "/a/mov"}) EXPECT_FALSE(cls.acceptsPath(p)) << p;
    EXPECT_EQ(KXAVFFile::videoCodecName("avc1"), "H.264");
    EXPECT_EQ(KXAVFFile::videoCodecName("HAP1"), "HAP");
    // An empty code has a name of its own, while an unknown one is shown in brackets so that the
    // description still tells what the file holds.
    EXPECT_EQ(KXAVFFile::videoCodecName(""), "Uncompressed");
    EXPECT_EQ(KXAVFFile::videoCodecName("qqqq"), "Unrecognized (qqqq)");
    EXPECT_EQ(KXAVFFile::audioCodecName("LPCM"), "Linear PCM");
}
