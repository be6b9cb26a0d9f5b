/*
 * Drives a movie player holder in two layers. The first tests need no GL: they load, seek and
 * change rate, then check the clock, the end handling, the delegate calls and the decoder thread
 * count. The later ones hold a headless GL context, take buffers through a texture cache and read
 * the pixels back. Decoding goes on outside the calling thread, so a test sets a time, then polls
 * renderUpkeep and allocBufferWithTexCache until the wanted state shows. The fixture movies carry
 * their frame number in the picture's brightness, which ties a buffer to the time asked for.
 */
#include "app/players/holders/AVFPlayerHolder.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "app/players/holders/AVFPlayerHolderDelegate.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "kits/glkit/KXGLKitClock.h"
#include "kits/glkit/SwizzleNode.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/media/TextureCache.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Adopts both protocols, so one object sees the end calls as well as the load reports. The calls
// may come from another thread than the one checking them: the end count is atomic and the path
// list is touched under the mutex.
class RecordingDelegate : public Object, public TimeBasedMediaPlayerDelegateProtocol, public AVFPlayerHolderDelegate {
public:
    void playerDidReachEnd(Object*) override { ends++; }
    void avfPlayerHolderFinishedLoadingFileAtPath(Object*, const std::string& path) override {
        std::lock_guard<std::mutex> g(lock);
        loaded.push_back(path);
    }
    std::atomic<int> ends{0};
    std::mutex lock;
    std::vector<std::string> loaded;
};

// Adopts neither delegate protocol.
class PlainObject : public Object {};

// Polls on the calling thread with 2 ms between tries, so a predicate may drive the holder itself
// and use the GL context current there. The last call after the deadline counts a predicate that
// came true during the final sleep. Callers must check the result, since a timeout is reported as
// false and not as a test failure.
bool waitFor(const std::function<bool()>& pred, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

}  // namespace

TEST(AVFPlayerHolderTest, AnEmptyHolderAsksForBlack) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    EXPECT_TRUE(h->wantsBlackFrame());
    EXPECT_EQ(h->allocBufferWithTexCache(nullptr), nullptr);
    EXPECT_EQ(h->durationInSeconds(), 0);
    // With no movie the in point is -1; loading one sets it to 0, as the next test checks.
    EXPECT_EQ(h->startTime(), -1.0);
    EXPECT_EQ(h->presentationSize(), (gfx::Size{16, 9}));
    EXPECT_EQ(h->loopMode(), kLoopModeLoop);
    EXPECT_EQ(h->rate(), 1.0);
    EXPECT_EQ(h->volume(), 1.0);
    EXPECT_EQ(h->playerStatus(), 0);
    // Before any load the presentation size is 0 x 0: no division by it.
    EXPECT_EQ(h->cleanApertureSettings(), (gfx::Rect{0, 0, 1, 1}));
    EXPECT_TRUE(h->isAVFPlayerHolder());
    EXPECT_FALSE(h->isGIFPlayerHolder() || h->isPDFPlayerHolder());
    EXPECT_EQ(AVFPlayerHolder::supportedFileExtensions(), (std::vector<std::string>{"mov", "mp4", "avi"}));
}

TEST(AVFPlayerHolderTest, LoadsMoviesAndSoundFiles) {
    struct Case {
        std::string path;
        bool audioOnly;
        double fps;
        gfx::Size size;
        double duration;
    };
    const Case cases[] = {
        {mediafix::video("h264.mp4"), false, 10, {64, 48}, 2.0},
        {mediafix::video("hapq.mov"), false, 10, {64, 48}, 2.0},
        {mediafix::audio("aac.m4a"), true, 0, {0, 0}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Loaded through a file URL, while path() must give back the bare path without the scheme.
        Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL("file://" + c.path);
        EXPECT_EQ(h->playerStatus(), 1);
        EXPECT_EQ(h->path(), c.path);
        EXPECT_EQ(h->audioOnly(), c.audioOnly);
        // A sound file loads with status 1 but has no picture, so it goes on asking for black.
        EXPECT_EQ(h->wantsBlackFrame(), c.audioOnly);
        EXPECT_NEAR(h->fps(), c.fps, 0.01);
        EXPECT_EQ(h->naturalSize(), c.size);
        EXPECT_NEAR(h->durationInSeconds(), c.duration, 0.05);
        // Times count in 1/600 s, which makes the 2 s movies 1200 units long.
        EXPECT_EQ(h->duration().timescale, 600);
        EXPECT_EQ(h->startTime(), 0);
        EXPECT_NEAR(h->endTime(), c.duration, 0.05);
        EXPECT_EQ(h->cleanApertureSettings(), (gfx::Rect{0, 0, 1, 1}));
    }
    // Three accepted forms: percent escapes are decoded, a localhost host part is dropped, and a
    // string without a scheme passes through unchanged.
    EXPECT_EQ(pathFromFileURL("file:///a%20b/c.mov"), "/a b/c.mov");
    EXPECT_EQ(pathFromFileURL("file://localhost/x.mov"), "/x.mov");
    EXPECT_EQ(pathFromFileURL("/plain/path.mov"), "/plain/path.mov");
}

TEST(AVFPlayerHolderTest, ARenderPassReadsTheMovieAtItsInstantHoweverLateItFetches) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL("file://" + mediafix::video("h264.mp4"));
    ASSERT_EQ(h->playerStatus(), 1);
    const Ref<KXGLKitClock> steady = KXGLKitClock::system();
    double first = 0, later = 0;
    {
        // Pins the clock's instant for this scope. The extra braces matter: the pin must be gone
        // before the last check, which expects the time to move again.
        KXGLKitClock::FrameInstant pass(steady->now());
        // Exact equality is wanted between this and the later reading. At 10 frames a second the
        // 0.15 s spin covers one and a half frames, so a pass that followed the running clock
        // would read two different times and could mix two frames.
        first = h->currentTime();
        // The pass goes on for longer than a frame of the movie before the next fetch.
        const double until = steady->now() + 0.15;
        while (steady->now() < until) std::this_thread::yield();
        later = h->currentTime();
    }
    EXPECT_EQ(first, later);
    EXPECT_NE(h->currentTime(), later);  // outside a pass the movie runs on the clock
}

TEST(AVFPlayerHolderTest, AFailedLoadLeavesNothingPlaying) {
    const std::string tmp = testenv::makeTempFolder("holder");
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video("h264.mp4"));
    ASSERT_EQ(h->playerStatus(), 1);
    // With -frames:v 0 the encoder is given no picture, so the file exists but has no video frame
    // to show.
    const std::string zeroFrames = mediafix::make(
        "zero_frames.mp4", "ffmpeg -v error -y -f lavfi -i \"color=black:s=64x48:r=10:d=1\" -frames:v 0 -c:v libx264");
    const std::string bad[] = {tmp + "/missing.mov", mediafix::writeFile(tmp, "junk.mov", std::string(500, 'x')),
                               mediafix::writeFile(tmp, "empty.mp4", ""), zeroFrames,
                               mediafix::make("huge.mov",
                                              "ffmpeg -v error -y -f lavfi -i \"color=gray:s=16384x16:r=1:d=1\" "
                                              "-frames:v 1 -c:v mjpeg")};
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // A good movie is loaded before each bad one, so the checks below prove that the failed
        // load cleared the old path, decoder and duration. On a fresh holder they would pass
        // without any clearing.
        ASSERT_TRUE(h->loadFileAtPath(mediafix::video("h264.mp4")));
        EXPECT_FALSE(h->loadFileAtPath(path));
        EXPECT_EQ(h->playerStatus(), 2);
        EXPECT_TRUE(h->wantsBlackFrame());
        EXPECT_EQ(h->path(), "");
        EXPECT_EQ(h->decoder(), nullptr);
        EXPECT_EQ(h->durationInSeconds(), 0);
        EXPECT_FALSE(h->lastError().empty());
    }
    EXPECT_FALSE(h->loadFileAtURL(""));
    EXPECT_FALSE(h->loadAsset(nullptr));
}

TEST(AVFPlayerHolderTest, TellsOnlyConformingLivingDelegates) {
    auto delegate = makeObject<RecordingDelegate>();
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    h->setDelegate(delegate);
    const std::string a = mediafix::video("h264.mp4"), b = mediafix::video("prores.mov");
    // The load callback is queued on the main queue; only the newest load is reported.
    ASSERT_TRUE(h->loadFileAtPath(a));
    ASSERT_TRUE(h->loadFileAtPath(b));
    // The predicate stays false, so the main queue is drained for the full 0.2 s. Stopping at the
    // first report would miss a late one for the replaced load.
    dispatch::runMainQueueUntil([&] { return false; }, 0.2);
    {
        std::lock_guard<std::mutex> g(delegate->lock);
        EXPECT_EQ(delegate->loaded, std::vector<std::string>{b});
    }
    h->setLoopMode(kLoopModeHoldOnEnd);
    // Called directly in place of waiting for the movie to run out. In hold-on-end mode it tells
    // the delegate once.
    h->itemDidPlayToEnd();
    EXPECT_EQ(delegate->ends.load(), 1);

    h->setDelegate(makeObject<PlainObject>());
    h->itemDidPlayToEnd();
    h->setDelegate(nullptr);
    ASSERT_TRUE(h->loadFileAtPath(a));
    h->itemDidPlayToEnd();
    dispatch::runMainQueueUntil([&] { return false; }, 0.1);
    // The test still owns the first recorder, so a call wrongly sent to it after it was replaced
    // would raise this count above 1. The same goes for the list of loaded paths, which must still
    // hold the one entry from before.
    EXPECT_EQ(delegate->ends.load(), 1);
    std::lock_guard<std::mutex> g(delegate->lock);
    EXPECT_EQ(delegate->loaded.size(), 1u);
}

TEST(AVFPlayerHolderTest, ALoadNeverWaitsForTheMainThread) {
    auto delegate = makeObject<RecordingDelegate>();
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    h->setDelegate(delegate);
    // The main thread is busy (not draining its queue) while another thread loads.
    auto done = std::async(std::launch::async, [&] { return h->loadFileAtPath(mediafix::video("hap.mov")); });
    // The test thread blocks here without draining the main queue. A load that waited for a block
    // on that queue could not finish, and the wait would time out.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    // The report was only queued, so it arrives once this thread starts to drain the queue.
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            std::lock_guard<std::mutex> g(delegate->lock);
            return delegate->loaded.size() == 1;
        },
        5));
}

TEST(AVFPlayerHolderTest, EndsFollowTheLoopMode) {
    struct Case {
        int64_t mode;
        bool stops, black;
    };
    for (Case c : {Case{kLoopModeCutToBlack, true, true}, Case{kLoopModeHoldOnEnd, true, false},
                   Case{kLoopModeLoop, false, false}, Case{kLoopModeReversingLoop, false, false}}) {
        SCOPED_TRACE(c.mode);
        auto delegate = makeObject<RecordingDelegate>();
        Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video("h264.mp4"));
        h->setDelegate(delegate);
        h->setLoopMode(c.mode);
        // A range of 0.1 s inside a 2 s movie makes the end come 100 ms after the seek at rate 1.
        // It also shows that the end is taken from the out point and not from the file's length.
        h->setStartTime(0.5);
        h->setEndTime(0.6);
        h->seekToTime(0.5);
        h->setRate(1);
        ASSERT_TRUE(waitFor([&] {
            h->renderUpkeep();
            return delegate->ends.load() >= 1;
        }));
        // The looping modes have their next end another 100 ms away while the poll runs every 2
        // ms, so one end is still the right count for them here.
        EXPECT_EQ(delegate->ends.load(), 1);  // once per end
        if (c.stops) {
            h->renderUpkeep();
            // Longer than the whole 0.1 s range: a clock that had not stopped would have run on
            // and could have brought a second end by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            h->renderUpkeep();
            EXPECT_EQ(delegate->ends.load(), 1);
            EXPECT_NEAR(h->currentTime(), 0.6, 1e-9);
            EXPECT_EQ(h->allocBufferWithTexCache(nullptr), nullptr);
            EXPECT_EQ(h->wantsBlackFrame(), c.black);
            // A new rate leaves the end.
            h->seekToTime(0.5);
            EXPECT_FALSE(h->wantsBlackFrame() && !c.black);
        } else {
            // These modes go on by themselves, so a second end must come without a seek or a new
            // rate. The time then lies within the range, with 1e-9 allowed for rounding.
            EXPECT_TRUE(waitFor([&] {
                h->renderUpkeep();
                return delegate->ends.load() >= 2;
            }));
            double t = h->currentTime();
            EXPECT_GE(t, 0.5 - 1e-9);
            EXPECT_LE(t, 0.6 + 1e-9);
            EXPECT_FALSE(h->wantsBlackFrame());
        }
    }
}

TEST(AVFPlayerHolderTest, AOneFrameMovieLoops) {
    const std::string path = mediafix::make(
        "one_frame.mov", "ffmpeg -v error -y -f lavfi -i \"color=gray:s=64x48:r=10:d=1\" -frames:v 1 -c:v mjpeg");
    auto delegate = makeObject<RecordingDelegate>();
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(path);
    ASSERT_EQ(h->playerStatus(), 1);
    h->setDelegate(delegate);
    // One frame at 10 frames a second lasts about 0.1 s, so at rate 4 an end is due roughly every
    // 25 ms. The wait for three ends shows that the movie starts over even though its first frame
    // is also its last.
    h->setRate(4);
    EXPECT_TRUE(waitFor([&] {
        h->renderUpkeep();
        h->allocBufferWithTexCache(nullptr);
        return delegate->ends.load() >= 3;
    }));
    EXPECT_GE(h->currentTime(), 0);
    EXPECT_LE(h->currentTime(), h->durationInSeconds() + 1e-9);
}

TEST(AVFPlayerHolderTest, ChangingTheModeAtAnEndRunsTheNewModesEnd) {
    auto delegate = makeObject<RecordingDelegate>();
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video("h264.mp4"));
    h->setDelegate(delegate);
    h->setLoopMode(kLoopModeHoldOnEnd);
    h->itemDidPlayToEnd();
    ASSERT_EQ(delegate->ends.load(), 1);
    EXPECT_EQ(h->rate(), 1.0);  // the asked rate stays; the clocks stopped
    // The holder is stopped at its end when the mode changes, so the end is handled again under
    // the new mode. That is why the delegate hears of a second end although nothing was played in
    // between.
    h->setLoopMode(kLoopModeLoop);
    EXPECT_EQ(delegate->ends.load(), 2);
}

TEST(AVFPlayerHolderTest, PrerollPausesAtTheStart) {
    Ref<AVFPlayerHolder> empty = AVFPlayerHolder::init();
    EXPECT_FALSE(empty->preroll());
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video("prores.mov"));
    h->setStartTime(0.3);
    // The first argument is a rate and the second a time. The holder goes to 0.7 s but stays
    // paused: the rate reads 0 afterwards, whatever was passed.
    EXPECT_TRUE(h->prerollWithRate(1, 0.7));
    EXPECT_EQ(h->rate(), 0);
    EXPECT_NEAR(h->currentTime(), 0.7, 1e-9);
    // 0.1 s lies before the in point of 0.3 s, so the time is raised to 0.3.
    EXPECT_TRUE(h->prerollWithRate(1, 0.1));  // not before the in point
    EXPECT_NEAR(h->currentTime(), 0.3, 1e-9);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NEAR(h->currentTime(), 0.3, 1e-9);
}

TEST(AVFPlayerHolderTest, NoDecoderThreadOutlivesLoadsAndEjects) {
    // Counts are compared with this starting value, so threads that belong to something else in
    // the process do not upset the result.
    const int before = media::MovieDecoder::liveThreadCount();
    const char* movies[] = {"h264.mp4", "hap.mov", "prores.mov", "mjpeg.avi", "hapq.mov"};
    {
        Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
        std::atomic<bool> stop{false};
        // Runs against the loads, seeks and ejects below to show that the two sides may overlap.
        // It uses h by reference and so has to be joined before the inner scope destroys the
        // holder.
        std::thread reader([&] {  // the render thread asking meanwhile
            while (!stop) {
                h->renderUpkeep();
                h->allocBufferWithTexCache(nullptr);
                h->currentTime();
                h->wantsBlackFrame();
            }
        });
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(h->loadFileAtPath(mediafix::video(movies[i % 5])));
            // Cycles through -1, 0 and 1, so loads and ejects meet backward, paused and forward
            // play. The seeks below range from 0 to 1.9 s.
            h->setRate(i % 3 - 1.0);
            h->seekToTime(0.1 * (i % 20));
            // Odd rounds eject the movie and even ones leave it for the next load to replace, so
            // both ways of ending a decoder are covered. Round 49 is odd, so the loop ends
            // ejected.
            if (i % 2) h->unload();
        }
        stop = true;
        reader.join();
        // One holder may account for one decoder thread at most, however many movies went through
        // it. After the scope closes the count must be back at the starting value exactly.
        EXPECT_LE(media::MovieDecoder::liveThreadCount(), before + 1);
    }
    EXPECT_EQ(media::MovieDecoder::liveThreadCount(), before);
}

// ---- the frame path, on the headless GL display

namespace {

// Gives each test its own context, with the lock on it held from SetUp to TearDown so that the GL
// calls in the helpers have a context to run in. The buffer pool is made once per process and
// outlives the tests.
class FramePathTest : public ::testing::Test {
protected:
    static Ref<KXBufferPool> globalPool() {
        // A function-local static runs its initializer once, on the first call. SetUp calls this
        // before it makes the test's own context, so the global pool and its shared context exist
        // by then.
        static Ref<KXBufferPool> pool = [] {
            Ref<gl::Context> root = gl::Context::create();
            EXPECT_TRUE(root) << "no desktop OpenGL context (Mesa surfaceless EGL required)";
            KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(root);
            return KXBufferPool::globalKXBufferPool();
        }();
        return pool;
    }
    void SetUp() override {
        ASSERT_TRUE(globalPool());
        ctx = gl::Context::create();
        ASSERT_TRUE(ctx);
        lock = std::make_unique<gl::ContextLock>(ctx);
        cache = media::TextureCache::globalTextureCache();
        ASSERT_TRUE(cache);
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the cache reference goes while the context is
        // still locked, and the lock goes before the context it was made for.
        cache.reset();
        lock.reset();
        ctx.reset();
    }
    // The buffer's pixels as RGBA, top row first.
    static std::vector<uint8_t> read(const Ref<KXBuffer>& b, int* w, int* h) {
        *w = int(b->size().width);
        *h = int(b->size().height);
        // glGetTexImage writes the whole of level 0, so the buffer's size must be that of its
        // texture. A 64 x 48 texture takes 64 * 48 * 4 = 12288 bytes.
        std::vector<uint8_t> px(size_t(*w) * *h * 4);
        glBindTexture(b->target(), b->name());
        // Rows come back without padding, whatever alignment was set before, so pixel x, y is at
        // (y * w + x) * 4 as the tests index it.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(b->target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(b->target(), 0);
        return px;
    }
    // Asks GL for the format the texture really has. For Hap movies a compressed format here shows
    // that the blocks were uploaded as they are and not unpacked first.
    static GLint internalFormat(const Ref<KXBuffer>& b) {
        GLint f = 0;
        glBindTexture(b->target(), b->name());
        glGetTexLevelParameteriv(b->target(), 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
        glBindTexture(b->target(), 0);
        return f;
    }
    // Repeats a render pass until the frame for the current time is decoded. The result is null
    // when none came within 10 s, and also when the holder has nothing new, so callers seek to
    // another frame first.
    Ref<KXBuffer> fetch(AVFPlayerHolder& h) {
        Ref<KXBuffer> b;
        waitFor([&] {
            h.renderUpkeep();
            b = h.allocBufferWithTexCache(cache);
            return b != nullptr;
        });
        return b;
    }
    Ref<gl::Context> ctx;
    std::unique_ptr<gl::ContextLock> lock;
    Ref<media::TextureCache> cache;
};

}  // namespace

TEST_F(FramePathTest, HandsOutTheFrameForTheClockTime) {
    struct Case {
        const char* file;
        GLint internalFormat;  // of the texture handed out, 0: not checked
    };
    for (Case c : {Case{"h264.mp4", GL_RGBA8}, Case{"prores.mov", GL_RGBA8}, Case{"mjpeg.avi", GL_RGBA8},
                   Case{"hap.mov", GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
                   Case{"hap_alpha.mov", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}, Case{"hapq.mov", 0}}) {
        Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video(c.file));
        // At rate 0 the time changes by seeks alone, so each seek names one frame, however long
        // decoding takes.
        h->setRate(0);
        for (int frame : {3, 11, 7, 19}) {
            SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(frame));
            // Half a frame is added to land in the middle of the frame's span: frame 3 is asked
            // for at 0.35 s, where rounding cannot tip it over to frame 2 or 4.
            h->seekToTime((frame + 0.5) / mediafix::kFps);
            Ref<KXBuffer> b = fetch(*h);
            ASSERT_NE(b, nullptr);
            if (c.internalFormat) {
                EXPECT_EQ(internalFormat(b), c.internalFormat);
            }
            int w = 0, ht = 0;
            std::vector<uint8_t> px = read(b, &w, &ht);
            ASSERT_GE(w, mediafix::kWidth);
            ASSERT_GE(ht, mediafix::kHeight);
            // The red value of the centre pixel is eight times the frame number, so frame 11 gives
            // 88. The tolerance of 4 leaves room for lossy codecs but still shuts out the
            // neighbours' 80 and 96.
            EXPECT_NEAR(px[(size_t(ht / 2) * w + w / 2) * 4], frame * 8, 4);
            // Paused on the same frame: nothing new to hand out.
            EXPECT_EQ(h->allocBufferWithTexCache(cache), nullptr);
            EXPECT_FALSE(h->wantsBlackFrame());
        }
    }
}

TEST_F(FramePathTest, CutToBlackAtTheEndAndRefusesWithoutACache) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video("h264.mp4"));
    EXPECT_EQ(h->allocBufferWithTexCache(nullptr), nullptr);  // no cache: no frame
    h->setLoopMode(kLoopModeCutToBlack);
    h->setRate(0);
    h->seekToTime(0.25);
    ASSERT_NE(fetch(*h), nullptr);
    h->itemDidPlayToEnd();
    EXPECT_EQ(h->allocBufferWithTexCache(cache), nullptr);
    EXPECT_TRUE(h->wantsBlackFrame());
    // Back on the frame shown before the black: it is handed out again, not taken as "no news".
    h->seekToTime(0.25);
    ASSERT_NE(fetch(*h), nullptr);
    EXPECT_FALSE(h->wantsBlackFrame());
}

TEST_F(FramePathTest, AStreamThatBreaksOffFailsThisHolderOnly) {
    const std::string tmp = testenv::makeTempFolder("holder");
    const std::string big = mediafix::make("mjpeg_big.avi",
                                           "ffmpeg -v error -y -f lavfi -i "
                                           "\"testsrc2=s=640x480:r=10:d=2\" -c:v mjpeg -q:v 1");
    const std::string bytes = mediafix::readFile(big);
    // The movie is cut short below, so a copy in the test's own folder is used and the shared
    // fixture stays whole.
    const std::string path = mediafix::writeFile(tmp, "cut.avi", bytes);
    Ref<AVFPlayerHolder> broken = AVFPlayerHolder::initWithURL(path);
    Ref<AVFPlayerHolder> healthy = AVFPlayerHolder::initWithURL(mediafix::video("hap.mov"));
    // A frame must arrive before the cut. That proves the movie opened and played, so the later
    // failure comes from the stream and not from the load.
    ASSERT_NE(fetch(*broken), nullptr);
    // Cuts the file while the holder has it open. About a third of the 20 frames stay readable,
    // and at rate 4 play soon runs into the missing part.
    ASSERT_EQ(::truncate(path.c_str(), long(bytes.size() / 3)), 0);
    broken->setRate(4);
    EXPECT_TRUE(waitFor([&] {
        broken->allocBufferWithTexCache(cache);
        return broken->playerStatus() == 2;
    }));
    EXPECT_FALSE(broken->lastError().empty());
    healthy->setRate(0);
    healthy->seekToTime(0.55);
    EXPECT_NE(fetch(*healthy), nullptr);
    EXPECT_EQ(healthy->playerStatus(), 1);
}

// hap.mov with the snappy data of the frames in `frames` made corrupt at the same size: each
// frame's first tag becomes a copy from far before the start. Empty when the movie is not as
// expected.
static std::string hapWithCorruptFrames(const std::string& folder, const std::string& name,
                                        const std::set<int>& frames) {
    std::string movie = mediafix::readFile(mediafix::video("hap.mov"));
    // FFmpeg writes the long section header of a snappy DXT1 frame (a zero 24-bit size, type
    // 0xBB, the 32-bit size), then the stream's decoded length, 1 536 bytes, as a varint.
    const std::string header("\0\0\0\xBB", 4), length("\x80\x0C", 2);
    // The lengths are given because the header begins with zero bytes, at which a plain C string
    // would end. The two varint bytes decode as 0 + 12 * 128 = 1536, the DXT1 size of 64 x 48: 16
    // x 12 blocks of 8 bytes.
    int frame = 0;
    for (size_t at = movie.find(header); at != std::string::npos; at = movie.find(header, at + 1)) {
        // The header and its 32-bit size take 8 bytes and the varint 2, so the first snappy tag is
        // 10 bytes after the match. A match without that varint is a chance one and is skipped
        // uncounted.
        const size_t tags = at + 8 + length.size();
        if (tags + 5 > movie.size() || movie.compare(at + 8, length.size(), length) != 0) continue;
        // The counter moves on for each real frame, chosen or not, so the set holds frame numbers
        // in file order. A tag byte of 0xFF means a copy with a 4-byte offset, and the other four
        // bytes make that offset 0xFFFFFFFF. Replacing 5 bytes by 5 keeps the container's sample
        // positions valid.
        if (frames.count(frame++)) movie.replace(tags, 5, std::string(5, '\xFF'));
    }
    if (frame != mediafix::kFrames) return {};
    return mediafix::writeFile(folder, name, movie);
}

TEST_F(FramePathTest, CorruptHapFramesAreLeftOutAndARunOfThemBreaksTheMovieOff) {
    const std::string tmp = testenv::makeTempFolder("holder");
    const std::string one = hapWithCorruptFrames(tmp, "one.mov", {5});
    std::set<int> all;
    for (int i = 0; i < mediafix::kFrames; ++i) all.insert(i);
    const std::string every = hapWithCorruptFrames(tmp, "every.mov", all);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(every.empty());

    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(one);
    h->setRate(0);
    h->seekToTime(0.55);
    // Waits until the decoder itself offers frame 5. Without this the null buffers below could
    // just mean that the frame had not arrived yet.
    ASSERT_TRUE(waitFor([&] {
        auto f = h->decoder()->frameForTime(0.55, 0);
        return f && std::lround(f->time * mediafix::kFps) == 5;
    }));
    // The broken frame gives no buffer (the caller keeps its picture), and is not decoded again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h->allocBufferWithTexCache(cache), nullptr);
    EXPECT_EQ(h->playerStatus(), 1);
    h->seekToTime(0.65);
    Ref<KXBuffer> b = fetch(*h);
    ASSERT_NE(b, nullptr) << "the frame after it plays";
    int w = 0, ht = 0;
    // Since C++17 the call to read comes before the subscript is worked out, so w and ht are
    // already filled in when the index uses them. Frame 6 has the value 48.
    EXPECT_NEAR(read(b, &w, &ht)[(size_t(ht / 2) * w + w / 2) * 4], 6 * 8, 4);

    Ref<AVFPlayerHolder> broken = AVFPlayerHolder::initWithURL(every);
    broken->setLoopMode(kLoopModeLoop);
    broken->setRate(1);
    // One bad frame left the status at 1. Here none can be shown, so no pass may give a buffer and
    // the run of failures must end in status 2.
    EXPECT_TRUE(waitFor([&] {
        broken->renderUpkeep();
        EXPECT_EQ(broken->allocBufferWithTexCache(cache), nullptr);
        return broken->playerStatus() == 2;
    }));
    EXPECT_FALSE(broken->lastError().empty());
}

TEST_F(FramePathTest, ReleasedFramesLendTheirTexturesToLaterOnes) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::video("prores.mov"));
    h->setRate(0);
    const size_t before = cache->cachedTextureCount();
    GLuint first = 0;
    for (int frame = 0; frame < 12; ++frame) {
        h->seekToTime((frame + 0.5) / mediafix::kFps);
        // b goes away at the end of each round, which frees its texture for the next frame.
        // Keeping it longer would break the name check below.
        Ref<KXBuffer> b = fetch(*h);
        ASSERT_NE(b, nullptr);
        if (frame == 0) first = b->name();
        EXPECT_EQ(b->name(), first) << "frame " << frame;  // the one texture, refilled
    }
    EXPECT_LE(cache->cachedTextureCount(), before + 1);
    // A frame still held keeps its texture; the next one gets another.
    h->seekToTime(0.05);
    // Both buffers are alive at once, so the second frame may not be written into the first one's
    // texture. The pixels prove it: frame 0 still reads 0 after frame 1, with 8, was filled in.
    Ref<KXBuffer> held = fetch(*h);
    h->seekToTime(0.15);
    Ref<KXBuffer> next = fetch(*h);
    ASSERT_TRUE(held && next);
    EXPECT_NE(held->name(), next->name());
    int w = 0, ht = 0;
    EXPECT_NEAR(read(held, &w, &ht)[(size_t(ht / 2) * w + w / 2) * 4], 0, 4);
    EXPECT_NEAR(read(next, &w, &ht)[(size_t(ht / 2) * w + w / 2) * 4], 8, 4);
}

// FFmpeg writes no Hap Q Alpha: the fixture rewrites its Hap Q frames into two planes.
TEST_F(FramePathTest, HapQAlphaShowsTheHapQColourWithItsAlphaPlane) {
    const std::string plain = mediafix::hapQPlainColour(), alpha = mediafix::hapQAlpha("hapm.mov");
    ASSERT_FALSE(alpha.empty());
    Ref<media::MediaAsset> asset = media::MediaAsset::open(alpha);
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->videoFourCC(), "HapM");
    // One holder through all three: each load sets its swizzle for the track.
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
    h->setRate(0);
    std::map<int, std::vector<uint8_t>> colour;  // the Hap Q movie's frames
    // The plain movie comes again after the one with alpha to show that the two-plane setup does
    // not stick. The first round fills the colour map, and the later rounds are compared with it.
    for (const std::string& movie : {plain, alpha, plain}) {
        ASSERT_TRUE(h->loadFileAtPath(movie));
        const bool withAlpha = movie == alpha;
        for (int frame : {2, 7}) {
            SCOPED_TRACE(movie + " frame " + std::to_string(frame));
            h->seekToTime((frame + 0.5) / mediafix::kFps);
            Ref<KXBuffer> b = fetch(*h);
            ASSERT_NE(b, nullptr);
            int w = 0, ht = 0;
            std::vector<uint8_t> px = read(b, &w, &ht);
            ASSERT_EQ(w, mediafix::kWidth);
            ASSERT_EQ(ht, mediafix::kHeight);
            if (!colour.count(frame)) colour[frame] = px;
            const std::vector<uint8_t>& want = colour[frame];
            int mismatches = 0;
            for (int y = 0; y < ht; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = (size_t(y) * w + x) * 4;
                    // In a buffer that is not flipped, row 0 is the picture's bottom row: with ht
                    // 48, y = 0 is row 47 from the top. The alpha pattern is set per 4 x 4 block,
                    // so x = 37 and top = 10 look up block 9, 2.
                    const int top = b->flipped() ? y : ht - 1 - y;  // row from the picture's top
                    const int a = withAlpha ? mediafix::hapAlphaAt(x / 4, top / 4) : 255;
                    const bool ok = std::abs(px[i] - want[i]) <= 1 && std::abs(px[i + 1] - want[i + 1]) <= 1 &&
                                    std::abs(px[i + 2] - want[i + 2]) <= 1 && std::abs(px[i + 3] - a) <= 1;
                    // The count rises for each wrong pixel, but only the first five are printed,
                    // which keeps a wholly wrong frame from flooding the log.
                    if (!ok && mismatches++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(px[i]) << " " << int(px[i + 1]) << " "
                                      << int(px[i + 2]) << " " << int(px[i + 3]) << ", alpha wanted " << a;
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
    EXPECT_NE(colour[2], colour[7]) << "the frames differ, so the colour comparison means something";
}

// The colour pass reads the Hap Q plane texel for texel: what the holder hands out equals the
// same plane swizzled through a filtering sampler, to the bit.
TEST_F(FramePathTest, HapQColourIsTheSameAsThroughAFilteringSampler) {
    const std::string movie = mediafix::make(
        "hapq_68x36.mov", "ffmpeg -v error -y -f lavfi -i \"testsrc2=s=68x36:r=30:d=0.5\" -c:v hap -format hap_q");
    ASSERT_FALSE(movie.empty());
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(movie);
    h->setRate(0);
    Ref<SwizzleNode> swizzle = SwizzleNode::make();
    swizzle->setSwizzleMode(SwizzleNode::kScaledCoCgYtoRGBA);
    for (int index : {2, 9}) {
        SCOPED_TRACE("frame " + std::to_string(index));
        const double t = (index + 0.5) / 30;
        h->seekToTime(t);
        Ref<KXBuffer> held = fetch(*h);
        ASSERT_NE(held, nullptr);
        std::shared_ptr<const media::VideoFrame> frame;
        // Fetches from the decoder the same frame the holder has just drawn, checked by its number
        // at 30 frames a second, so both pictures start from identical data.
        ASSERT_TRUE(waitFor([&] {
            frame = h->decoder()->frameForTime(t, 0);
            return frame && std::lround(frame->time * 30) == index;
        }));
        std::vector<Ref<KXBuffer>> planes = cache->createBuffersFromFrame(*frame);
        ASSERT_EQ(planes.size(), 1u);
        glBindTexture(GL_TEXTURE_2D, planes[0]->name());
        // Filtering is set on the plane's own texture before the swizzle samples it. Equal bytes
        // afterwards mean that linear sampling hits texel centres and blends nothing in.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        Ref<KXBuffer> filtered = swizzle->allocBufferBySwizzlingThisBuffer(planes[0]);
        ASSERT_NE(filtered, nullptr);
        int w = 0, ht = 0, fw = 0, fh = 0;
        const std::vector<uint8_t> got = read(held, &w, &ht), want = read(filtered, &fw, &fh);
        ASSERT_EQ(w, 68);
        ASSERT_EQ(ht, 36);
        // The message is built only when the check fails, so this scan for the largest difference
        // costs nothing in a passing run.
        EXPECT_TRUE(got == want) << "the most a channel differs: " << [&] {
            int most = 0;
            for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
                most = std::max(most, std::abs(int(got[i]) - int(want[i])));
            return most;
        }();
    }
}

TEST_F(FramePathTest, AOnePlaneHapQAlphaFrameGivesNoBuffer) {
    const std::string movie = mediafix::hapQAlpha("hapm_oneplane5.mov", {5});
    ASSERT_FALSE(movie.empty());
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(movie);
    h->setRate(0);
    h->seekToTime(0.55);
    std::shared_ptr<const media::VideoFrame> frame;
    ASSERT_TRUE(waitFor([&] {
        frame = h->decoder()->frameForTime(0.55, 0);
        return frame && std::lround(frame->time * mediafix::kFps) == 5;
    }));
    // Confirms that the fixture really left frame 5 with one plane. Otherwise the null buffers
    // below would have some other cause.
    ASSERT_EQ(frame->hapLayout.planes.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h->allocBufferWithTexCache(cache), nullptr);
    h->seekToTime(0.65);
    EXPECT_NE(fetch(*h), nullptr) << "a two-plane frame after it plays";
}
