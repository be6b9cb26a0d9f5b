// Animated GIFs (ImageMagick) and PDFs (rsvg-convert) played by a layer's movie source.
#include <gtest/gtest.h>

#include "app/players/holders/PictureSequenceHolder.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"

using namespace playertest;

namespace {

// Frames of grey 20, 100 and 180 for 0.1, 0.3 and 0.05 s.
std::string greysGIF() {
    // ImageMagick counts -delay in hundredths of a second and applies it to the images that come
    // after it, so each delay stands before its own picture.
    return picture("greys.gif",
                   "-size 32x24 -delay 10 xc:'rgb(20,20,20)' -delay 30 xc:'rgb(100,100,100)' -delay 5 "
                   "xc:'rgb(180,180,180)' -loop 0");
}

// Pages of red, green and blue, 400 x 200 pixels of SVG each.
std::string rgbPDF() {
    const std::string path = folder() + "/rgb.pdf";
    std::string svgs;
    // SVG's "green" is only half bright (0, 128, 0), while "lime" is the full 255 that the page
    // test expects.
    for (const char* c : {"red", "lime", "blue"}) {
        const std::string svg = folder() + "/page-" + c + ".svg";
        // The attributes use single quotes because the text goes inside double quotes on the
        // shell's command line. Passing it to printf through '%s' keeps the percent signs from
        // being read as formats.
        const std::string text = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'>") +
                                 "<rect width='100%' height='100%' fill='" + c + "'/></svg>";
        std::system(("printf '%s' \"" + text + "\" > '" + svg + "'").c_str());
        svgs += " '" + svg + "'";
    }
    // The conversion is skipped when the PDF is already there. ADD_FAILURE is used since gtest's
    // ASSERT macros can't be used in a function that returns a value.
    if (std::system(("test -e '" + path + "' || rsvg-convert -f pdf -o '" + path + "'" + svgs).c_str()) != 0)
        ADD_FAILURE() << "rsvg-convert failed";
    return path;
}

class PictureSequencePlayerTest : public PlayerTest {
protected:
    Ref<MediaPlayerAVF> movie() {
        return std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
    }
    // Waits for the player first, then runs the main queue until the movie source has finished
    // loading too.
    bool load(const Ref<KXFile>& item) {
        player->loadFile(item);
        return settle(player) && dispatch::runMainQueueUntil([&] { return !movie()->isLoading(); }, 10);
    }
    // The centre pixel of the frame shown now; a = 0 when no frame came.
    rendertest::RGBA shown() {
        player->renderUpkeep();
        Ref<KXFrame> frame = player->allocAndRenderFrame();
        if (!frame || !frame->img()) return {};
        rendertest::Picture pic = rendertest::readBuffer(frame->img());
        if (pic.width == 0) return {};
        return pic.at(pic.width / 2, pic.height / 2);
    }
};

}  // namespace

TEST_F(PictureSequencePlayerTest, AGIFShowsTheFrameForTheTime) {
    ASSERT_TRUE(load(itemAt(greysGIF(), 36)));
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Movie);
    EXPECT_NEAR(player->duration(), 0.45, 1e-9);
    // Paused, so that the frame shown depends on the seek and not on how long the test takes.
    movie()->setPaused(true);
    // The frames cover 0 to 0.1, 0.1 to 0.4 and 0.4 to 0.45 s. 0.39 is still in the long middle
    // one, and the last step seeks backwards.
    for (auto [t, grey] : {std::pair{0.05, 20}, {0.12, 100}, {0.39, 100}, {0.42, 180}, {0.0, 20}}) {
        SCOPED_TRACE(t);
        movie()->seekToTime(t);
        const rendertest::RGBA px = shown();
        EXPECT_NEAR(px.r, grey, 2);
        EXPECT_EQ(px.r, px.g);
    }
    // Paused inside one frame the holder hands out the same buffer again.
    Ref<TimeBasedMediaPlayerProtocol> holder = movie()->playerHolder();
    ASSERT_TRUE(holder && holder->isGIFPlayerHolder());
    Ref<KXBuffer> first = holder->allocBufferWithTexCache(nullptr);
    // Without this check, two null buffers would count as the same one.
    EXPECT_TRUE(first);
    EXPECT_EQ(holder->allocBufferWithTexCache(nullptr), first);
}

TEST_F(PictureSequencePlayerTest, APDFShowsOnePageAnEighthOfASecond) {
    // Three pages of 0.125 s make 0.375 s, with page changes at 0.125 and 0.25 s.
    ASSERT_TRUE(load(itemAt(rgbPDF(), 38)));
    EXPECT_NEAR(player->duration(), 0.375, 1e-9);
    EXPECT_NEAR(player->playerFPS(), 8, 1e-9);
    movie()->setPaused(true);
    struct Case {
        double t;
        int r, g, b;
    } cases[] = {{0.01, 255, 0, 0}, {0.2, 0, 255, 0}, {0.3, 0, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        movie()->seekToTime(c.t);
        const rendertest::RGBA px = shown();
        EXPECT_NEAR(px.r, c.r, 2);
        EXPECT_NEAR(px.g, c.g, 2);
        EXPECT_NEAR(px.b, c.b, 2);
    }
    // Drawn no larger than the canvas.
    const gfx::Size size = movie()->playerHolder()->presentationSize();
    const gfx::Size canvas = Canvas::canvasSize();
    EXPECT_LE(size.width, canvas.width);
    EXPECT_LE(size.height, canvas.height);
}

TEST_F(PictureSequencePlayerTest, LoopModesDecideTheEnd) {
    struct Case {
        int64_t mode;
        bool black;
    } cases[] = {{kLoopModeCutToBlack, true}, {kLoopModeHoldOnEnd, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(load(itemAt(greysGIF(), 36)));
        movie()->setLoopMode(c.mode);
        // Starts 0.01 s before the end, inside the last frame, so that playing in real time
        // reaches the end quickly.
        movie()->seekToTime(0.44);
        movie()->setRate(1);
        Ref<TimeBasedMediaPlayerProtocol> holder = movie()->playerHolder();
        ASSERT_TRUE(dispatch::runMainQueueUntil(
            [&] {
                // Renders a frame on each pass while the movie plays on; the pixel itself isn't
                // needed here.
                shown();
                return holder->currentTime() >= 0.45;
            },
            10));
        const rendertest::RGBA px = shown();
        EXPECT_EQ(holder->wantsBlackFrame(), c.black);
        if (!c.black) {
            EXPECT_NEAR(px.r, 180, 2) << "the last frame stays";
        }
    }
    // Looping wraps to the first frame.
    movie()->setLoopMode(kLoopModeLoop);
    movie()->seekToTime(0.44);
    movie()->setRate(1);
    // The seek landed in the frame of grey 180, so grey 20 can come only from the wrap. Frames are
    // polled because the first one lasts just 0.1 s of each round.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return std::abs(shown().r - 20) <= 2; }, 10));
}

TEST_F(PictureSequencePlayerTest, ABadFileFailsOnlyItsLayer) {
    ASSERT_TRUE(load(itemAt(greysGIF(), 36)));
    // Shows that the first layer has a picture before the other one fails, so that the same check
    // at the end means something.
    ASSERT_NE(shown().a, 0);
    const std::string broken = folder() + "/broken.gif";
    // The file opens with a GIF signature but has no valid picture data after it.
    std::system(("printf 'GIF89a broken' > '" + broken + "'").c_str());
    Ref<FilePlayer> other = makePlayer();
    Ref<MediaPlayerAVF> otherMovie = std::dynamic_pointer_cast<MediaPlayerAVF>(other->sourcePlayer(SourceType::Movie));
    logging::Capture log;
    other->loadFile(itemAt(broken, 36));
    // A failed load must still settle; it may not leave the player waiting.
    ASSERT_TRUE(settle(other));
    EXPECT_TRUE(log.contains("couldn't load the GIF"));
    EXPECT_FALSE(otherMovie->isLoading());
    EXPECT_FALSE(other->allocAndRenderFrame());
    EXPECT_EQ(other->duration(), 0);
    EXPECT_NE(shown().a, 0) << "the first layer plays on";
}

TEST_F(PictureSequencePlayerTest, SwitchingKindsAndEjectingLeaveNothingBehind) {
    ASSERT_TRUE(load(itemAt(greysGIF(), 36)));
    // Loaded straight over the GIF, with no eject between, so the player has to change the kind of
    // holder itself.
    ASSERT_TRUE(load(itemAt(rgbPDF(), 38)));
    movie()->setPaused(true);
    movie()->seekToTime(0.01);
    // Red 255 is the first page; a leftover first GIF frame would read 20.
    EXPECT_NEAR(shown().r, 255, 2);
    EXPECT_TRUE(movie()->playerHolder()->isPDFPlayerHolder());
    // This reference keeps the holder alive past the eject, so that the test can see that it was
    // emptied and not merely let go.
    auto holder = std::dynamic_pointer_cast<PictureSequenceHolder>(movie()->playerHolder());
    ASSERT_TRUE(holder);
    player->eject();
    ASSERT_TRUE(settle(player));
    EXPECT_FALSE(holder->playerItem()) << "ejecting empties the holder";
    EXPECT_FALSE(movie()->playerHolder());
    // With nothing loaded the duration is -1, unlike the 0 of a file that failed to load.
    EXPECT_EQ(player->duration(), -1);
}
