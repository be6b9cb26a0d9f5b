// GIF and PDF holders on files made by ImageMagick (GIF) and rsvg-convert (PDF).
#include "app/players/holders/PictureSequenceHolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "kits/glkit/KXGLKitClock.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The folder is made at the first call and shared by all tests in the process, so each file name
// in it must stand for one content.
const std::string& folder() {
    static const std::string made = testenv::makeTempFolder("picture-holders");
    return made;
}

// Appends the quoted path to the command, so the command must end where its output path belongs.
// An existing file is reused without running the command, which means a second command under the
// same name gets the first one's file. A failure is recorded but the path is still returned, and
// the test goes on.
std::string made(const std::string& name, const std::string& command) {
    const std::string path = folder() + "/" + name;
    if (std::system(("test -e '" + path + "' || " + command + " '" + path + "' >/dev/null 2>&1").c_str()) != 0)
        ADD_FAILURE() << "could not make " << name;
    return path;
}

// Delays of 0.10, 0.30, 0.05 s and 0 (shown for 0.1 s).
std::string delaysGIF() {
    // Each -delay counts hundredths of a second and applies to the image after it.
    return made("delays.gif",
                "convert -size 32x24 -delay 10 xc:gray10 -delay 30 xc:gray40 -delay 5 xc:gray70 -delay 0 xc:white "
                "-loop 0");
}

// Writes one SVG per colour and joins them into a PDF with one page each, in the order given. The
// command ends in -o so that made() can append the output path. The SVGs are rewritten on every
// call, even when the PDF exists.
std::string pages(const std::string& name, const std::vector<std::string>& colours, int w, int h) {
    std::string svgs;
    for (const std::string& c : colours) {
        const std::string svg = folder() + "/" + name + "-" + c + ".svg";
        const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
                                 std::to_string(h) + "'><rect width='100%' height='100%' fill='" + c + "'/></svg>";
        // The SVG uses single quotes for its attributes because the shell string around it is
        // double-quoted. Passing it through '%s' keeps printf from reading the percent signs of
        // 100% as formats.
        std::system(("printf '%s' \"" + text + "\" > '" + svg + "'").c_str());
        svgs += " '" + svg + "'";
    }
    return made(name, "rsvg-convert -f pdf" + svgs + " -o");
}

// One delegate for both holder kinds. The end count is atomic, so it may be raised on another
// thread; the path list has no lock and must be read on the thread that delivers the callbacks.
class Recorder : public Object,
                 public TimeBasedMediaPlayerDelegateProtocol,
                 public GIFPlayerHolderDelegate,
                 public PDFPlayerHolderDelegate {
public:
    void playerDidReachEnd(Object*) override { ends++; }
    void gifPlayerHolderFinishedLoadingFileAtPath(Object*, const std::string& path) override { loaded.push_back(path); }
    void pdfPlayerHolderFinishedLoadingFileAtPath(Object*, const std::string& path) override { loaded.push_back(path); }
    std::atomic<int> ends{0};
    std::vector<std::string> loaded;
};

// Runs the holder's upkeep for a while, as the render thread would.
void runUpkeep(PictureSequenceHolder& h, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        h.renderUpkeep();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

}  // namespace

TEST(PictureSequenceItemTest, GIFFramesLastTheirOwnDelays) {
    Ref<KXGIFPlayerItem> item = KXGIFPlayerItem::playerItemWithURL(delaysGIF());
    ASSERT_TRUE(item);
    ASSERT_EQ(item->frameCount(), 4u);
    // 0.10 + 0.30 + 0.05 + 0.10, the last being the time given to the zero delay.
    EXPECT_EQ(item->durationInSeconds(), 0.55);
    // With uneven delays the rate is an average: 4 frames in 0.55 s, about 7.27.
    EXPECT_NEAR(item->fps(), 4 / 0.55, 1e-9);
    EXPECT_EQ(item->presentationSize(), (gfx::Size{32, 24}));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Starts and durations count 600ths of a second: 0.1 s is 60 and the whole GIF 330. A time on
    // a boundary belongs to the later frame, so 0.1 gives the one starting at 60. Times before the
    // start give the first frame; times past the end, and NaN, give the last. Infinite and huge
    // values must be bounded before any conversion to an integer, which could not hold them.
    struct Case {
        double seconds;
        int64_t start, duration;
    } cases[] = {{0, 0, 60},      {0.099, 0, 60},  {0.1, 60, 180},  {0.39, 60, 180}, {0.4, 240, 30},
                 {0.45, 270, 60}, {0.54, 270, 60}, {5, 270, 60},    {-1, 0, 60},     {-inf, 0, 60},
                 {inf, 270, 60},  {nan, 270, 60},  {1e300, 270, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Ref<KXPictureFrame> frame = item->frameForTime(c.seconds);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->timeRange().start, c.start);
        EXPECT_EQ(frame->timeRange().duration, c.duration);
    }
}

TEST(PictureSequenceItemTest, PDFPagesLastAnEighthAndStayWithinTheBound) {
    const std::string pdf = pages("three.pdf", {"red", "lime", "blue"}, 400, 200);
    Ref<PDFPlayerHolder> holder = PDFPlayerHolder::init();
    // A 400 by 200 page must shrink by four to fit, which gives 100 by 50 and keeps its shape.
    holder->setMaxPictureSize({100, 100});
    ASSERT_TRUE(holder->loadFileAtPath(pdf)) << holder->lastError();
    // Three pages of 75 ticks each, and 225 / 600 is 0.375 s.
    EXPECT_EQ(holder->duration().value, 225);
    EXPECT_EQ(holder->durationInSeconds(), 0.375);
    EXPECT_EQ(holder->fps(), 8.0);
    EXPECT_EQ(holder->presentationSize(), (gfx::Size{100, 50})) << "pages drawn at most at the bound";
    Ref<KXPictureSequenceItem> item = holder->playerItem();
    // 0.13 s is tick 78, just inside the second page, and 0.3 s is tick 180, inside the third. 9.0
    // lies past the end and stays on the last page.
    for (auto [t, start] : {std::pair{0.0, 0}, {0.13, 75}, {0.3, 150}, {9.0, 150}})
        EXPECT_EQ(item->frameForTime(t)->timeRange().start, start) << t;
}

TEST(PictureSequenceHolderTest, EmptyAndBadFilesPlayNothing) {
    for (Ref<PictureSequenceHolder> h :
         {Ref<PictureSequenceHolder>(GIFPlayerHolder::init()), Ref<PictureSequenceHolder>(PDFPlayerHolder::init())}) {
        EXPECT_TRUE(h->wantsBlackFrame());
        EXPECT_FALSE(h->allocBufferWithTexCache(nullptr));
        EXPECT_EQ(h->presentationSize(), (gfx::Size{16, 9}));
        // The PDF rate is fixed per page and holds without a file; a GIF rate comes from its
        // frames, and here there are none.
        EXPECT_EQ(h->fps(), h->isPDFPlayerHolder() ? 8.0 : 0.0);
        EXPECT_FALSE(h->loadAsset(nullptr));
    }
    const std::string text = made("text.gif", "printf 'GIF89a not really' >");
    const std::string cut = made("cut.gif", "head -c 40 '" + delaysGIF() + "' >");
    const std::string pdfText = made("text.pdf", "printf '%%PDF-1.4 broken' >");
    struct Case {
        bool gif;
        std::string path;
    } cases[] = {{true, ""},  {true, folder() + "/missing.gif"},  {true, text},     {true, cut},
                 {false, ""}, {false, folder() + "/missing.pdf"}, {false, pdfText}, {false, delaysGIF()}};
    // The last case gives the PDF holder a GIF that the GIF holder loads, so the refusal there is
    // about kind, not damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ref<PictureSequenceHolder> h = c.gif ? Ref<PictureSequenceHolder>(GIFPlayerHolder::init())
                                             : Ref<PictureSequenceHolder>(PDFPlayerHolder::init());
        EXPECT_FALSE(h->loadFileAtPath(c.path));
        EXPECT_TRUE(h->wantsBlackFrame());
        EXPECT_EQ(h->durationInSeconds(), 0);
        EXPECT_FALSE(h->allocBufferWithTexCache(nullptr));
        // An empty path must fail too, but it need not leave an error text.
        if (!c.path.empty()) {
            EXPECT_FALSE(h->lastError().empty());
        }
    }
}

TEST(PictureSequenceHolderTest, InstallingTellsTheDelegateAndRestartsTheClock) {
    Ref<GIFPlayerHolder> h = GIFPlayerHolder::init();
    auto rec = makeObject<Recorder>();
    h->setDelegate(rec);
    EXPECT_FALSE(h->loadPlayerItem(KXPDFPlayerItem::playerItemWithURL(pages("one.pdf", {"red"}, 20, 20))))
        << "a GIF holder takes GIF items only";
    ASSERT_TRUE(h->loadFileAtPath(delaysGIF()));
    // A count of one also shows that the refused PDF item gave no callback.
    ASSERT_EQ(rec->loaded.size(), 1u);
    EXPECT_EQ(rec->loaded[0], delaysGIF());
    EXPECT_EQ(h->endTime(), 0.55);
    // Moves the clock off zero, so the zero read after the next install can only come from that
    // install.
    h->seekToTime(0.3);
    EXPECT_TRUE(h->loadPlayerItem(KXGIFPlayerItem::playerItemWithURL(delaysGIF())));
    EXPECT_EQ(h->currentTime(), 0);
    // Installing null succeeds and empties the holder: the end time returns to 0 and the frame to
    // black.
    EXPECT_TRUE(h->loadPlayerItem(nullptr));
    EXPECT_EQ(rec->loaded.size(), 2u) << "no callback for an empty install";
    EXPECT_EQ(h->endTime(), 0);
    EXPECT_TRUE(h->wantsBlackFrame());
}

TEST(PictureSequenceHolderTest, ARenderPassReadsThePicturesAtItsInstant) {
    Ref<GIFPlayerHolder> h = GIFPlayerHolder::init();
    ASSERT_TRUE(h->loadFileAtPath(delaysGIF()));
    // Looping keeps the clock moving; in another mode it could come to rest at the end and the two
    // readings would match for the wrong reason.
    h->setLoopMode(kLoopModeLoop);
    h->setRate(1);
    const Ref<KXGLKitClock> steady = KXGLKitClock::system();
    double first = 0, later = 0;
    {
        // While this object lives, the holder's time is read at one fixed instant. The steady
        // clock itself still advances, or the wait below would never finish.
        KXGLKitClock::FrameInstant pass(steady->now());
        first = h->currentTime();
        const double until = steady->now() + 0.1;  // longer than the GIF's shortest frame
        while (steady->now() < until) std::this_thread::yield();
        later = h->currentTime();
    }
    EXPECT_EQ(first, later);
    // Once the pass is over the clock catches up. At least 0.1 s of a 0.55 s loop has gone by, so
    // the time differs.
    EXPECT_NE(h->currentTime(), later);
}

TEST(PictureSequenceHolderTest, EndsAreReportedOncePerEndWhilePlaying) {
    for (int64_t mode : {kLoopModeCutToBlack, kLoopModeHoldOnEnd, kLoopModeLoop}) {
        SCOPED_TRACE(mode);
        Ref<GIFPlayerHolder> h = GIFPlayerHolder::init();
        auto rec = makeObject<Recorder>();
        h->setDelegate(rec);
        ASSERT_TRUE(h->loadFileAtPath(delaysGIF()));
        h->setLoopMode(mode);
        // Taken before the rate is set, so the number of passes worked out below is never too low.
        const auto began = std::chrono::steady_clock::now();
        h->setRate(2);  // 0.275 s a pass
        // Looping waits for three ends to see repeated reports; the resting modes can give only
        // one.
        const int wanted = mode == kLoopModeLoop ? 3 : 1;
        const auto deadline = began + std::chrono::seconds(30);
        while (rec->ends.load() < wanted && std::chrono::steady_clock::now() < deadline) runUpkeep(*h, 0.01);
        ASSERT_GE(rec->ends.load(), wanted);
        // Longer than one 0.275 s pass, so a repeated report would have time to show.
        runUpkeep(*h, 0.3);
        // For example, 1.15 s gives 4.18 passes, which allows at most 5 reports.
        const double passes = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / 0.275;
        if (mode == kLoopModeLoop) {
            EXPECT_LE(rec->ends.load(), int(passes) + 1) << "at most one report per pass";
        } else {
            EXPECT_EQ(rec->ends.load(), 1) << "the clock rests at the end: one report";
        }
        // Paused and resumed: no end for either, and none while paused however long.
        const int before = rec->ends.load();
        h->setRate(0);
        runUpkeep(*h, 0.4);
        EXPECT_EQ(rec->ends.load(), before);
        // A resumed loop soon reaches a real new end, so only the resting modes can be checked for
        // silence.
        if (mode != kLoopModeLoop) {
            h->setRate(2);
            runUpkeep(*h, 0.1);
            EXPECT_EQ(rec->ends.load(), before) << "resuming at the end is not a new end";
        }
    }
}
