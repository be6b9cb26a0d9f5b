// The movie recorder on a real X server: the Plugins tab's new-plug-in menu makes a "Movie
// Recorder"; its record toggle, clicked, records a second of "Main Output" showing a test
// pattern layer; the movie is read back by ffprobe and ffmpeg; the status line is legible on
// screen; the still button writes a TIFF; a recording still running when the plug-in is deleted
// is finished into a complete movie.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/audio/KXAudioManager.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/plugins/recorder/VideoCaptureOptionsInspector.h"
#include "app/plugins/recorder/VideoCaptureStatusView.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/avfexport/ProbeSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
namespace fs = std::filesystem;

using probesupport::run;

std::string probe(const std::string& path, const std::string& entries) {
    return probesupport::probe(path, "v:0", entries);
}

std::vector<uint8_t> decodedFrame(const std::string& path, int index) {
    const std::string raw = run("ffmpeg -v error -i '" + path + "' -map 0:v -vf \"select=eq(n\\," +
                                std::to_string(index) + ")\" -vframes 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return {raw.begin(), raw.end()};
}

// The first and last rows of the view on screen (from its top) holding a light pixel.
std::pair<int, int> inkRows(const ui::View& view) {
    const gfx::Rect onScreen = view.window()->convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const int w = int(onScreen.size.width), h = int(onScreen.size.height);
    const std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - h), w, h);
    int top = -1, bottom = -1;
    for (int y = 0; y < h && px.size() == size_t(w) * size_t(h); ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = px[size_t(y) * size_t(w) + size_t(x)];
            if (((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 3 * 0x80) continue;
            if (top < 0) top = y;
            bottom = y;
            break;
        }
    return {top, bottom};
}

Ref<VideoCapture> newRecorderFromThePluginsTab(AppController& c) {
    return std::dynamic_pointer_cast<VideoCapture>(shellxvfb::newPluginFromThePluginsTab(c, "Movie Recorder"));
}
}  // namespace

TEST(MovieRecorderXvfbTest, RecordsThreeSecondsOfMainOutputFromThePluginsTab) {
    const fs::path dir = fs::temp_directory_path() / ("jexo-recorder-xvfb-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(dir.string()));
    UserDefaults::standard().setObject("KXAVFExportDefaultVideoCodecIdentifier", Value("avc1"));

    // The default input: a stereo 1 kHz tone at 48 kHz, its cycles run as the clock goes by.
    auto backend = NullAudioBackend::make();
    AudioDeviceInfo in;
    in.name = "Null Mic";
    in.uid = "null-mic";
    in.inputChannels = 2;
    const uint32_t mic = backend->addDevice(in);
    backend->setDefaultInputDevice(mic);
    backend->setInputGenerator(mic, [](float* s, uint32_t n, double at) {
        for (uint32_t i = 0; i < n; ++i) s[i * 2] = s[i * 2 + 1] = float(0.5 * std::sin((at + i) * 0.1309));
    });
    AudioDeviceBackend::setCurrent(backend);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    const auto audioStart = std::chrono::steady_clock::now();
    uint64_t delivered = 0;
    auto pump = [&] {
        const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - audioStart).count() * 48000;
        while (double(delivered + 512) <= due) {
            backend->runCycles(mic, 1);
            delivered += 512;
        }
    };

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> pattern = c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();

    Ref<VideoCapture> recorder = newRecorderFromThePluginsTab(*c);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->pluginName(), "Movie Recorder 1");
    EXPECT_EQ(recorder->tapReceiver()->desiredName(), std::optional<std::string>("Main Output"));
    if (!recorder->dragTabWindow()) recorder->openInNewWindow();
    Ref<DragTabWindow> window = recorder->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<KXButton> toggle = shellxvfb::findSubview<KXButton>(recorder->contentView());
    Ref<VideoCaptureStatusView> status = shellxvfb::findSubview<VideoCaptureStatusView>(recorder->contentView());
    ASSERT_TRUE(toggle && status);
    ASSERT_TRUE(app->runUntil(
        [&] {
            pump();
            return status->drawnText() == "Ready to record!";
        },
        20))
        << status->drawnText();
    // Legible: the line's letters, as the X server shows them, stand at least 9 pixels high
    // (ascenders to descenders) and lie wholly inside the view.
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto [top, bottom] = inkRows(*status);
            return bottom - top + 1 >= 9 && top > 0 && bottom < int(status->bounds().height()) - 1;
        },
        10))
        << "ink rows " << inkRows(*status).first << " to " << inkRows(*status).second;
    ASSERT_TRUE(app->runUntil(
        [&] {
            return KXTapSend::findTapNamed("Main Output") &&
                   KXTapSend::findTapNamed("Main Output")->allocAndSafelyGetBuffer();
        },
        20));

    auto pages = KXPageController::defaultController();
    Ref<KXMediaPage> page = pages->firstPage() ? pages->firstPage() : pages->addNewEmptyPage();
    ASSERT_TRUE(page);
    const size_t clipsBefore = page->contentsCount();

    // Record: a click on the toggle, three seconds of frames (by their time code), another click.
    const bool started = app->runUntil(
        [&] {
            pump();
            if (recorder->status() != VideoCapture::kRecording) shellxvfb::click(*window, *toggle, {30, 12});
            return recorder->status() == VideoCapture::kRecording;
        },
        20);
    ASSERT_TRUE(started) << recorder->statusString().value_or("");
    EXPECT_TRUE(toggle->intValue());
    EXPECT_EQ(recorder->audioSourceName(), std::optional<std::string>("Null Mic"));
    // At least three seconds: a loaded machine may not draw the status within the fourth second.
    auto secondsShown = [&] {
        int h = 0, m = 0, sec = 0, f = 0;
        return std::sscanf(status->drawnText().c_str(), "%d:%d:%d.%d", &h, &m, &sec, &f) == 4 ? h * 3600 + m * 60 + sec
                                                                                              : -1;
    };
    ASSERT_TRUE(app->runUntil(
        [&] {
            pump();
            return secondsShown() >= 3;
        },
        60))
        << status->drawnText();
    shellxvfb::guideShot(*window, "guide-09-recorder");
    shellxvfb::click(*window, *toggle, {30, 12});
    ASSERT_TRUE(app->runUntil(
        [&] {
            pump();
            return recorder->status() == VideoCapture::kReady;
        },
        60));
    EXPECT_FALSE(toggle->intValue());
    EXPECT_TRUE(app->runUntil([&] { return status->drawnText() == "Ready to Record!"; }, 20)) << status->drawnText();

    const auto path = recorder->lastMoviePath();
    ASSERT_TRUE(path && fs::exists(*path));
    // The finished movie is a clip at the end of the first page.
    ASSERT_TRUE(app->runUntil([&] { return page->contentsCount() == clipsBefore + 1; }, 20));
    EXPECT_EQ(page->contents().back()->mediaFilePath(), *path);
    EXPECT_EQ(fs::path(*path).parent_path(), dir);
    EXPECT_NE(fs::path(*path).filename().string().find("-Main Output-"), std::string::npos);
    const gfx::Size size = KXTapSend::findTapNamed("Main Output")->safelyGetSize();
    const std::string info = probe(*path, "codec_name,width,height");
    EXPECT_EQ(info, "codec_name=h264\nwidth=" + std::to_string(int(size.width) / 2 * 2) +
                        "\nheight=" + std::to_string(int(size.height) / 2 * 2) + "\n");
    EXPECT_EQ(probesupport::probe(*path, "a:0", "codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    // Audio and video end together (the audio is cut at the stop request).
    auto streamDuration = [&](const char* stream) {
        return std::atof(run("ffprobe -v error -select_streams " + std::string(stream) +
                             " -show_entries stream=duration -of csv=p=0 '" + *path + "' 2>/dev/null")
                             .c_str());
    };
    EXPECT_NEAR(streamDuration("a:0"), streamDuration("v:0"), 0.25);
    const std::string frames = probe(*path, "nb_read_frames");
    ASSERT_EQ(frames.rfind("nb_read_frames=", 0), 0u) << frames;
    EXPECT_GE(std::atoi(frames.c_str() + 15), 2);
    const double duration = std::atof(
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + *path + "' 2>/dev/null").c_str());
    EXPECT_GE(duration, 2.9);

    // The first and last frames look like "Main Output" (a still test pattern): mean colour.
    Ref<KXBuffer> now = KXTapSend::findTapNamed("Main Output")->allocAndSafelyGetBuffer();
    auto node = GLtoCPUNode::make();
    node->setMaxOutputSize(size);
    auto expected = node->allocBitmapRepForTexBuffer(now);
    ASSERT_TRUE(expected);
    auto mean = [](const uint8_t* p, size_t n, size_t step) {
        std::array<double, 3> m{};
        for (size_t i = 0; i < n; ++i)
            for (int c2 = 0; c2 < 3; ++c2) m[c2] += p[i * step + size_t(c2)];
        for (double& v : m) v /= double(n);
        return m;
    };
    const auto want = mean(expected->pixels.data(), size_t(expected->width) * size_t(expected->height), 4);
    const int frameCount = std::atoi(frames.c_str() + 15);
    for (int which : {0, frameCount - 1}) {
        const auto got = decodedFrame(*path, which);
        ASSERT_GE(got.size(), 3u) << which;
        const auto have = mean(got.data(), got.size() / 3, 3);
        for (int c2 = 0; c2 < 3; ++c2) EXPECT_NEAR(have[c2], want[c2], 12) << which << " channel " << c2;
    }

    // A still: the default type is TIFF.
    const Ref<KXButton> still = shellxvfb::findSubview<KXButton>(
        recorder->contentView(), [&](KXButton& b) { return b.myObject() == recorder->imgCapButton(); });
    ASSERT_TRUE(still);
    shellxvfb::click(*window, *still, {still->bounds().midX(), still->bounds().midY()});
    ASSERT_TRUE(app->runUntil([&] { return recorder->lastStillPath().has_value(); }, 20));
    EXPECT_EQ(fs::path(*recorder->lastStillPath()).extension(), ".tiff");
    EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_name,width -of default=nw=1 '" +
                  *recorder->lastStillPath() + "' 2>/dev/null"),
              "codec_name=tiff\nwidth=" + std::to_string(int(size.width)) + "\n");

    // The page menu chooses where files go: the next still joins a second page.
    Ref<KXMediaPage> other = pages->addNewPageWithPaths({});
    ASSERT_TRUE(other);
    Ref<KXPopUpButton> pageMenu = shellxvfb::findSubview<KXPopUpButton>(
        recorder->contentView(), [&](KXPopUpButton& b) { return b.myObject() == recorder->pagePUB(); });
    ASSERT_TRUE(pageMenu);
    ASSERT_TRUE(app->runUntil([&] { return pageMenu->indexOfItemWithTitle(other->fileName()) >= 0; }, 10));
    // As the control reports a choice of the user's.
    pageMenu->noteActivated(int(pageMenu->indexOfItemWithTitle(other->fileName())));
    EXPECT_TRUE(
        app->runUntil([&] { return recorder->pagePath() == std::optional<std::string>(other->filePath()); }, 10));
    shellxvfb::click(*window, *still, {still->bounds().midX(), still->bounds().midY()});
    ASSERT_TRUE(app->runUntil([&] { return other->contentsCount() == 1; }, 20));
    EXPECT_EQ(other->contents().front()->mediaFilePath(), *recorder->lastStillPath());
    // The quantise toggle shows the trigger, bound to nothing without a clock.
    Ref<KXButton> quantise =
        shellxvfb::findSubview<KXButton>(recorder->contentView(), [](KXButton& b) { return b.title() == "Q"; });
    Ref<KXButton> trigger = shellxvfb::findSubview<KXButton>(
        recorder->contentView(), [&](KXButton& b) { return b.myObject() == recorder->quantTrigger(); });
    ASSERT_TRUE(quantise && trigger);
    EXPECT_TRUE(trigger->isHidden());
    shellxvfb::click(*window, *quantise, {15, 12});
    ASSERT_TRUE(app->runUntil([&] { return recorder->quantizing() && !trigger->isHidden(); }, 10));
    shellxvfb::click(*window, *quantise, {15, 12});
    ASSERT_TRUE(app->runUntil([&] { return !recorder->quantizing() && trigger->isHidden(); }, 10));

    // Inspected, the recorder shows its options in the workspace inspector.
    if (!recorder->inspected()) KXPlugin::inspectThisObject(recorder);
    auto options = VideoCaptureOptionsInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return options->objectView() && options->objectView()->window(); }, 10));
    EXPECT_EQ(options->name(), "Movie Recorder Inspector");
    EXPECT_EQ(options->inspectedOptions(), recorder->options());
    EXPECT_EQ(options->codecPUB->titleOfSelectedItem(), "h.264");
    // Its pop-ups are item controls (before, plain pop-ups): a right press shows the still type's
    // model, and a receiver set there chooses over OSC from oscsend.
    {
        itemtable::OSCFeed osc;
        ASSERT_TRUE(osc.open());
        itemtable::driveTable(*app, options->objectView(),
                              {{"recorderStillType", options->imgFileTypePUB->myObject(), "s PNG",
                                [&] { return recorder->options()->imgCapFileType() == 2; }}},
                              osc);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }

    // Deleted mid-recording: the movie is finished and holds every frame it was given.
    recorder->recButtonUsed(true);
    ASSERT_TRUE(app->runUntil([&] { return recorder->framesWritten() >= 5; }, 60));
    Ref<MovieExporter> exporter = recorder->exporter();
    ASSERT_TRUE(exporter);
    const auto second = recorder->lastMoviePath();
    ProjPlugins::singleton()->selectItemInList(recorder);
    ProjPlugins::singleton()->deleteSelectedPlugins();
    EXPECT_TRUE(exporter->finished());
    EXPECT_FALSE(exporter->failed());
    ASSERT_TRUE(second);
    EXPECT_EQ(probe(*second, "nb_read_frames"), "nb_read_frames=" + std::to_string(exporter->framesWritten()) + "\n");
    recorder.reset();
    fs::remove_all(dir);
}

// Ten minutes on the recording's own clock, from a microphone that ran for seconds before: the
// sound is stamped on the clock the pictures are, so both start within a frame of each other,
// end within a frame, and nothing follows the stop.
TEST(MovieRecorderXvfbTest, TenMinutesKeepSoundAndPictureTogether) {
    const fs::path dir = fs::temp_directory_path() / ("jexo-recorder-long-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(dir.string()));
    UserDefaults::standard().setObject("KXAVFExportDefaultVideoCodecIdentifier", Value("avc1"));
    std::atomic<double> now{1000.0};
    VideoCapture::recordingClock.install([&] { return now.load(); });

    auto backend = NullAudioBackend::make();
    AudioDeviceInfo in;
    in.name = "Slow Mic";
    in.uid = "slow-mic";
    in.inputChannels = 1;
    in.sampleRate = 8000;
    in.bufferFrameSize = 400;  // 50 ms a block
    const uint32_t mic = backend->addDevice(in);
    backend->setDefaultInputDevice(mic);
    backend->setInputGenerator(mic, [](float* s, uint32_t n, double) {
        for (uint32_t i = 0; i < n; ++i) s[i] = 0.25f;
    });
    AudioDeviceBackend::setCurrent(backend);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    // One block, then the clock moves on by its length.
    auto block = [&] {
        now = now.load() + 0.05;
        backend->runCycles(mic, 1);
    };

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
    ASSERT_TRUE(
        app->runUntil([&] { return KXAudioManager::defaultManager()->deviceNamed("Slow Mic") != nullptr; }, 10));
    Ref<VideoCapture> recorder = newRecorderFromThePluginsTab(*c);
    ASSERT_TRUE(recorder);
    recorder->options()->setNativeRes(false);
    ASSERT_TRUE(recorder->options()->setRes({64, 48}));
    recorder->options()->setThrottleFPS(true);
    ASSERT_TRUE(recorder->options()->setFPS(30));
    recorder->setAudioSourceName(std::string("Slow Mic"));
    ASSERT_TRUE(app->runUntil(
        [&] {
            return KXTapSend::findTapNamed("Main Output") &&
                   KXTapSend::findTapNamed("Main Output")->allocAndSafelyGetBuffer();
        },
        20));
    for (int i = 0; i < 100; ++i) block();  // five seconds before the recording

    recorder->recButtonUsed(true);
    ASSERT_EQ(recorder->status(), VideoCapture::kRecording) << recorder->statusString().value_or("");
    ASSERT_TRUE(app->runUntil([&] { return recorder->framesWritten() >= 1; }, 20));
    // Twenty blocks a simulated second, and a picture every ten seconds (a tap may pause).
    for (int second = 0; second < 600; ++second) {
        for (int i = 0; i < 20; ++i) block();
        if (second % 10 != 9) continue;
        const int64_t frames = recorder->framesWritten();
        ASSERT_TRUE(app->runUntil([&] { return recorder->framesWritten() > frames; }, 20)) << second;
    }
    recorder->recButtonUsed(false);
    ASSERT_TRUE(app->runUntil([&] { return recorder->status() == VideoCapture::kReady; }, 60));
    for (int i = 0; i < 20; ++i) block();  // after the stop: never recorded

    const auto path = recorder->lastMoviePath();
    ASSERT_TRUE(path && fs::exists(*path));
    auto times = [&](const char* stream) {
        const std::string out =
            run("ffprobe -v error -select_streams " + std::string(stream) +
                " -show_entries stream=start_time,duration -of csv=p=0 '" + *path + "' 2>/dev/null");
        double start = 0, duration = 0;
        EXPECT_EQ(std::sscanf(out.c_str(), "%lf,%lf", &start, &duration), 2) << stream << ": " << out;
        return std::pair{start, start + duration};
    };
    const auto [videoStart, videoEnd] = times("v:0");
    const auto [audioStart, audioEnd] = times("a:0");
    constexpr double kFrame = 1.0 / 30;
    EXPECT_NEAR(audioStart, videoStart, kFrame);
    EXPECT_NEAR(audioEnd, videoEnd, kFrame);
    EXPECT_NEAR(videoEnd - videoStart, 600, 1.0);
    VideoCapture::recordingClock.reset();
    ProjPlugins::singleton()->selectItemInList(recorder);
    ProjPlugins::singleton()->deleteSelectedPlugins();
    recorder.reset();
    fs::remove_all(dir);
}
