// The movie recorder on a real X server: the Plugins tab's new-plug-in menu makes a "Movie
// Recorder"; its record toggle, clicked, records a second of "Main Output" showing a test
// pattern layer; the movie is read back by ffprobe and ffmpeg; the still button writes a TIFF;
// a recording still running when the plug-in is deleted is finished into a complete movie.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/foundation/controls/KXButton.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/plugins/recorder/VideoCaptureStatusView.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/avfexport/ProbeSupport.h"

namespace {
namespace fs = std::filesystem;

using probesupport::run;

std::string probe(const std::string& path, const std::string& entries) {
    return probesupport::probe(path, "v:0", entries);
}

std::vector<uint8_t> decodedFrame(const std::string& path, const std::string& which) {
    const std::string raw =
        run("ffmpeg -v error " + which + " -i '" + path + "' -vframes 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return {raw.begin(), raw.end()};
}

template <class T>
Ref<T> findSubview(const Ref<ui::View>& root) {
    if (!root) return nullptr;
    if (auto v = std::dynamic_pointer_cast<T>(root)) return v;
    for (const auto& s : root->subviews())
        if (auto v = findSubview<T>(s)) return v;
    return nullptr;
}

Ref<VideoCapture> newRecorderFromThePluginsTab(AppController& c) {
    c.menu()->itemWithTitle("Windows")->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    if (!inspector || !inspector->tabView()) return nullptr;
    Ref<ProjPluginsView> section;
    const auto& items = inspector->tabView()->tabViewItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->identifier() == "Plugins") {
            inspector->tabView()->selectTabViewItemAtIndex(long(i));
            section = std::dynamic_pointer_cast<ProjPluginsView>(items[i]->view());
        }
    if (!section) return nullptr;
    const Ref<ui::PopUpButton>& newPlugin = section->newPluginMenu();
    const auto titles = newPlugin->itemTitles();
    const auto entry = std::find(titles.begin(), titles.end(), "Movie Recorder");
    if (entry == titles.end()) return nullptr;
    const size_t before = VideoCapture::livePlugins().size();
    newPlugin->noteActivated(int(entry - titles.begin()));
    auto plugins = VideoCapture::livePlugins();
    return plugins.size() == before + 1 ? plugins.back() : nullptr;
}
}  // namespace

TEST(MovieRecorderXvfbTest, RecordsASecondOfMainOutputFromThePluginsTab) {
    const fs::path dir = fs::temp_directory_path() / ("jexo-recorder-xvfb-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(dir.string()));
    UserDefaults::standard().setObject("KXAVFExportDefaultVideoCodecIdentifier", Value("avc1"));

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
    Ref<KXButton> toggle = findSubview<KXButton>(recorder->contentView());
    Ref<VideoCaptureStatusView> status = findSubview<VideoCaptureStatusView>(recorder->contentView());
    ASSERT_TRUE(toggle && status);
    ASSERT_TRUE(app->runUntil([&] { return status->drawnText() == "Ready to record!"; }, 20)) << status->drawnText();
    ASSERT_TRUE(app->runUntil(
        [&] {
            return KXTapSend::findTapNamed("Main Output") &&
                   KXTapSend::findTapNamed("Main Output")->allocAndSafelyGetBuffer();
        },
        20));

    // Record: a click on the toggle, a second of frames (by their time code), another click.
    const bool started = app->runUntil(
        [&] {
            if (recorder->status() != VideoCapture::kRecording) shellxvfb::click(*window, *toggle, {30, 12});
            return recorder->status() == VideoCapture::kRecording;
        },
        20);
    ASSERT_TRUE(started) << recorder->statusString().value_or("");
    EXPECT_TRUE(toggle->intValue());
    ASSERT_TRUE(app->runUntil([&] { return status->drawnText().rfind("00:00:01.", 0) == 0; }, 60))
        << status->drawnText();
    shellxvfb::click(*window, *toggle, {30, 12});
    ASSERT_TRUE(app->runUntil([&] { return recorder->status() == VideoCapture::kReady; }, 60));
    EXPECT_FALSE(toggle->intValue());
    EXPECT_TRUE(app->runUntil([&] { return status->drawnText() == "Ready to Record!"; }, 20)) << status->drawnText();

    const auto path = recorder->lastMoviePath();
    ASSERT_TRUE(path && fs::exists(*path));
    EXPECT_EQ(fs::path(*path).parent_path(), dir);
    EXPECT_NE(fs::path(*path).filename().string().find("-Main Output-"), std::string::npos);
    const gfx::Size size = KXTapSend::findTapNamed("Main Output")->safelyGetSize();
    const std::string info = probe(*path, "codec_name,width,height");
    EXPECT_EQ(info, "codec_name=h264\nwidth=" + std::to_string(int(size.width) / 2 * 2) +
                        "\nheight=" + std::to_string(int(size.height) / 2 * 2) + "\n");
    const std::string frames = probe(*path, "nb_read_frames");
    ASSERT_EQ(frames.rfind("nb_read_frames=", 0), 0u) << frames;
    EXPECT_GE(std::atoi(frames.c_str() + 15), 2);
    const double duration = std::atof(
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + *path + "' 2>/dev/null").c_str());
    EXPECT_GE(duration, 0.9);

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
    for (const char* which : {"", "-sseof -0.2"}) {
        const auto got = decodedFrame(*path, which);
        ASSERT_GE(got.size(), 3u) << which;
        const auto have = mean(got.data(), got.size() / 3, 3);
        for (int c2 = 0; c2 < 3; ++c2) EXPECT_NEAR(have[c2], want[c2], 12) << which << " channel " << c2;
    }

    // A still: the default type is TIFF.
    const Ref<ui::Button> still = findSubview<ui::Button>(recorder->contentView());
    ASSERT_TRUE(still);
    still->performClick();  // a native button: clicked as the window system would
    ASSERT_TRUE(app->runUntil([&] { return recorder->lastStillPath().has_value(); }, 20));
    EXPECT_EQ(fs::path(*recorder->lastStillPath()).extension(), ".tiff");
    EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_name,width -of default=nw=1 '" +
                  *recorder->lastStillPath() + "' 2>/dev/null"),
              "codec_name=tiff\nwidth=" + std::to_string(int(size.width)) + "\n");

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
