// A recording holds every frame the canvas rendered once, on a regular time grid: a movie whose
// frames carry their index plays on a layer (dropped on a media bin, its cell clicked), a Movie
// Recorder made from the Plugins tab records "Main Output" from its toggle, and the indices read
// back from the file step by one. The movie's clock advances one frame per canvas frame, so the
// canvas shows each of its frames once however loaded the machine is; a frame the recorder loses
// must be counted on its status line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/holders/AVFPlayerHolder.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "app/uiviews/nib/KXButton.h"
#include "kits/glkit/KXGLKitClock.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/avfexport/FrameCodes.h"
#include "tests/support/TreePaths.h"

namespace {
namespace fs = std::filesystem;

// Counts the frames "Main Output" publishes (on the render thread, as each is published).
class CanvasFrames : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive&) override { frames.fetch_add(1); }
    std::atomic<long> frames{0};
};

// A movie clock one frame of 30 fps on per canvas frame, read in the middle of the frame.
class CanvasFrameClock : public KXGLKitClock {
public:
    explicit CanvasFrameClock(Ref<CanvasFrames> frames) : frames_(std::move(frames)) {}
    double now() const override { return (double(frames_->frames.load()) + 0.5) / 30; }

private:
    Ref<CanvasFrames> frames_;
};

// The code "Main Output" shows now (-1 for none).
int codeOnTheCanvas() {
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Main Output");
    Ref<KXBuffer> now = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    if (!now) return -1;
    auto node = GLtoCPUNode::make();
    node->setMaxOutputSize(now->srcRect().size);
    auto bitmap = node->allocBitmapRepForTexBuffer(now);
    if (!bitmap || bitmap->width < framecodes::kColumns || bitmap->height < 1) return -1;
    std::array<int, framecodes::kColumns> px{};
    const size_t row = size_t(bitmap->height / 2) * size_t(bitmap->width);
    for (int c = 0; c < framecodes::kColumns; ++c)
        px[size_t(c)] =
            bitmap->pixels[(row + size_t((2 * c + 1) * bitmap->width / (2 * framecodes::kColumns))) * 4 + 1];
    return framecodes::decode(px);
}

// The count the status line gives as "N dropped", 0 without one.
long droppedOnTheStatusLine(const VideoCapture& recorder) {
    const std::string detail = recorder.detailString().value_or("");
    const size_t at = detail.find(" dropped");
    if (at == std::string::npos) return 0;
    const size_t from = detail.find_last_not_of("0123456789", at - 1);
    return std::atol(detail.substr(from == std::string::npos ? 0 : from + 1, at).c_str());
}
// What a recording of the frame-coded movie holds, and the recorder's own counts.
struct Recording {
    std::vector<int> codes;
    std::vector<double> times;
    std::string frameRate;
    std::string detail;
    double canvasRate = 0;
    long dropped = 0, droppedCounted = 0;
};

// Two minutes of codes at 30 frames a second of that size, long enough for a recording on a
// loaded machine to end before the movie does. Made once per build tree and shared by the cases
// and their runs (ffmpeg takes seconds over it): made under a name of its own, then moved in.
std::string codesMovie(gfx::Size size) {
    const int width = int(size.width) / 2 * 2, height = int(size.height) / 2 * 2;
    const fs::path folder = treepaths::build("test-media");
    const fs::path movie = folder / ("recorder-codes-" + std::to_string(width) + "x" + std::to_string(height) + ".mov");
    std::error_code ec;
    if (fs::exists(movie, ec)) return movie.string();
    fs::create_directories(folder, ec);
    const fs::path staged = folder / (".staged-" + std::to_string(getpid()) + "-" + movie.filename().string());
    if (!framecodes::makeMovie(staged.string(), width, height, 30, 120, "-c:v libx264 -preset ultrafast -g 30")) {
        fs::remove(staged, ec);
        return {};
    }
    fs::rename(staged, movie, ec);
    return ec ? std::string() : movie.string();
}

// Plays the movie on a layer (dropped on a media bin, its cell clicked) and records "Main Output"
// for 120 canvas frames from the recorder's toggle. `stepped`: the movie's clock moves on one frame
// per canvas frame; otherwise it is the holders' own.
void recordTheMovie(bool stepped, Recording& out) {
    const fs::path dir = fs::temp_directory_path() /
                         ("jexo-recorded-frames-" + std::to_string(getpid()) + (stepped ? "-stepped" : "-own"));
    fs::remove_all(dir);
    fs::create_directories(dir / "recordings");
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value((dir / "recordings").string()));
    UserDefaults::standard().setObject("KXAVFExportDefaultVideoCodecIdentifier", Value("jpeg"));

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    ASSERT_TRUE(app->runUntil(
        [] {
            return KXTapSend::findTapNamed("Main Output") &&
                   KXTapSend::findTapNamed("Main Output")->allocAndSafelyGetBuffer();
        },
        30));
    auto counter = makeObject<CanvasFrames>();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
    receiver->setDelegate(counter);
    receiver->setWantsEveryFrame(true);
    if (stepped) AVFPlayerHolder::setClockForNewHolders(makeObject<CanvasFrameClock>(counter));
    struct Restore {
        Ref<KXTapReceive> receiver;
        ~Restore() {
            AVFPlayerHolder::setClockForNewHolders(nullptr);
            receiver->prepareToBeDeleted();
        }
    } restore{receiver};

    // The movie at the canvas's size, so its columns fill the canvas.
    const std::string movie = codesMovie(KXTapSend::findTapNamed("Main Output")->safelyGetSize());
    ASSERT_FALSE(movie.empty()) << "ffmpeg";
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    // Dropped on the grid, and its cell clicked (the page may hold earlier recordings).
    Ref<MediaBrowserTriggerView> cells = bin->triggerView();
    ASSERT_TRUE(cells && shellxvfb::dropOnGrid(*cells, {movie}));
    Ref<KXSprite> cell;
    ASSERT_TRUE(app->runUntil(
        [&] {
            cells->resizeView();
            for (const Ref<KXSprite>& s : cells->spriteManager()->spriteArray()->lockCreateArrayCopy())
                if (auto file = std::dynamic_pointer_cast<KXFile>(s->NRUserInfo());
                    file && file->mediaFilePath() == movie)
                    cell = s;
            return cell != nullptr;
        },
        30))
        << "the movie's cell never showed";
    shellxvfb::clickSprite(*bin->dragTabWindow(), *cells, *cell);
    ASSERT_TRUE(app->runUntil([&] { return codeOnTheCanvas() >= 1; }, 60)) << "the canvas never showed the movie";

    auto recorder =
        std::dynamic_pointer_cast<VideoCapture>(shellxvfb::newPluginFromThePluginsTab(*c, "Movie Recorder"));
    ASSERT_TRUE(recorder);
    // Every canvas frame, at the canvas's rate.
    recorder->options()->setAudio(false);
    recorder->options()->setThrottleFPS(false);
    const double canvasRate = Canvas::mainCanvas()->nominalRenderingFPS();
    if (!recorder->dragTabWindow()) recorder->openInNewWindow();
    Ref<DragTabWindow> window = recorder->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<KXButton> toggle = shellxvfb::findSubview<KXButton>(
        recorder->contentView(), [&](KXButton& b) { return b.myObject() == recorder->vidCapToggle(); });
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (recorder->status() != VideoCapture::kRecording) shellxvfb::click(*window, *toggle, {30, 12});
            return recorder->status() == VideoCapture::kRecording;
        },
        20))
        << recorder->statusString().value_or("");
    // A hundred and twenty canvas frames, however long they take.
    const long from = counter->frames.load();
    ASSERT_TRUE(app->runUntil([&] { return counter->frames.load() - from >= 120; }, 120));
    shellxvfb::click(*window, *toggle, {30, 12});
    ASSERT_TRUE(app->runUntil([&] { return recorder->status() == VideoCapture::kReady; }, 60))
        << recorder->statusString().value_or("");
    const auto path = recorder->lastMoviePath();
    ASSERT_TRUE(path && fs::exists(*path));

    out.codes = framecodes::read(*path);
    out.times = framecodes::times(*path);
    out.frameRate = framecodes::frameRate(*path);
    out.detail = recorder->detailString().value_or("(nothing)");
    out.canvasRate = canvasRate;
    out.dropped = droppedOnTheStatusLine(*recorder);
    out.droppedCounted =
        recorder->framesDroppedByCanvas() + recorder->framesDroppedInReadback() + recorder->framesDroppedByExporter();

    ProjPlugins::singleton()->selectItemInList(recorder);
    ProjPlugins::singleton()->deleteSelectedPlugins();
    recorder.reset();
    fs::remove_all(dir);
}
}  // namespace

TEST(RecordedFramesXvfbTest, EveryCanvasFrameIsRecordedOnceOnARegularGrid) {
    Recording r;
    ASSERT_NO_FATAL_FAILURE(recordTheMovie(true, r));
    const framecodes::Steps steps = framecodes::steps(r.codes);
    const framecodes::Grid grid = framecodes::grid(r.times, r.canvasRate);
    std::printf(
        "recorded %ld frames: %ld differ from the one before, %ld repeats, %ld skips (%ld frames), %ld backwards; "
        "r_frame_rate %s, %s times, %ld empty slots; status line: %s\n",
        steps.frames, steps.differ, steps.repeats, steps.skips, steps.skipped, steps.backwards, r.frameRate.c_str(),
        grid.regular ? "regular" : "irregular", grid.emptySlots, r.detail.c_str());
    EXPECT_GE(steps.frames, 30);
    EXPECT_EQ(long(r.times.size()), steps.frames);
    EXPECT_EQ(steps.repeats, 0);
    EXPECT_EQ(steps.backwards, 0);
    EXPECT_LE(steps.skipped, r.dropped) << "frames lost without the status line counting them";
    EXPECT_TRUE(grid.regular);
    EXPECT_LE(grid.emptySlots, r.dropped);
    EXPECT_EQ(r.frameRate, std::to_string(std::lround(r.canvasRate)) + "/1");
    EXPECT_EQ(r.dropped, r.droppedCounted);
}

// On the holders' own clock the canvas shows the movie's frames in order, whatever the timing.
TEST(RecordedFramesXvfbTest, AMovieOnItsOwnClockIsShownInOrder) {
    Recording r;
    ASSERT_NO_FATAL_FAILURE(recordTheMovie(false, r));
    const framecodes::Steps steps = framecodes::steps(r.codes);
    std::printf("recorded %ld frames: %ld differ, %ld repeats, %ld skips, %ld backwards\n", steps.frames, steps.differ,
                steps.repeats, steps.skips, steps.backwards);
    EXPECT_GE(steps.frames, 30);
    EXPECT_GE(steps.differ, 10);  // the movie plays
    EXPECT_EQ(steps.backwards, 0);
}
