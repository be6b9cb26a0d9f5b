// The movie recorder's options, file naming, time code and status line, and the recorder's
// failures: an unusable folder, a tap with no frame, bad rates and sizes.

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <future>
#include <thread>

#include <filesystem>
#include <fstream>

#include "app/audio/KXAudioManager.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/plugins/recorder/VideoCaptureOptions.h"
#include "app/plugins/recorder/VideoCaptureOptionsInspector.h"
#include "app/plugins/recorder/VideoCaptureStatusView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/plugins/PatternTapSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"
#include "tests/platform/avfexport/FrameCodes.h"
#include "tests/platform/avfexport/ProbeSupport.h"

namespace {
namespace fs = std::filesystem;

class VideoCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("jexo-rec-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* key : {"KXAVFExportDefaultImgTypeIdentifier", "KXAVFExportDefaultVideoCodecIdentifier",
                                "KXAVFExportDefaultAudioCodecIdentifier"})
            UserDefaults::standard().removeObjectForKey(key);
        UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(dir.string()));
    }
    void TearDown() override {
        clearAlertTestAnswer();
        dispatch::drainMainQueue();
        fs::remove_all(dir);
    }
    fs::path dir;
};

std::time_t at(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::mktime(&t);
}
}  // namespace

TEST_F(VideoCaptureTest, NewOptionsHoldTheirDefaultsAndRoundTrip) {
    auto o = VideoCaptureOptions::make();
    EXPECT_EQ(o->imgCapFileType(), 3);
    EXPECT_EQ(o->vidCodecIdentifier(), std::optional<std::string>("jpeg"));
    EXPECT_DOUBLE_EQ(o->vidQuality(), 0.76);
    EXPECT_TRUE(o->throttleFPS() && o->nativeRes() && o->audio() && o->addToPage() && o->ignoreWorkspacePresets());
    EXPECT_FALSE(o->addEmptyFXChain() || o->addQuantized() || o->doCustomExport());
    EXPECT_EQ(o->res(), (gfx::Size{640, 480}));
    EXPECT_EQ(o->audioFormat(), VideoCaptureOptions::kLPCM);
    for (auto [canvas, fps] : {std::pair{60.0, 30.0}, {50.0, 25.0}, {144.0, 18.0}, {30.0, 30.0}, {24.0, 24.0}})
        EXPECT_DOUBLE_EQ(VideoCaptureOptions::initialFPSForCanvasFPS(canvas), fps) << canvas;

    o->setVidCodecIdentifier(std::string("avc1"));
    o->setRes({1920, 1080});
    o->setFPS(29.97);
    o->setCustomExportDir(std::string("~/Movies"));
    auto copy = VideoCaptureOptions::make();
    copy->loadSnapshot(o->createSnapshot());
    EXPECT_EQ(copy->createSnapshot(), o->createSnapshot());
    EXPECT_EQ(copy->res(), (gfx::Size{1920, 1080}));
}

TEST_F(VideoCaptureTest, OlderSnapshotsAndMissingKeys) {
    struct Case {
        Value snap;
        double quality;
    };
    const Case cases[] = {
        {Value::dictionary({{"vidQuality", Value(int64_t(2))}}), 0.5},
        {Value::dictionary({{"vidQuality", Value(int64_t(4))}}), 1.0},
        {Value::dictionary({}), 0.76},
        {Value::dictionary({{"avfVidQuality", Value(0.25)}, {"vidQuality", Value(int64_t(4))}}), 0.25},
    };
    for (const Case& c : cases) {
        auto o = VideoCaptureOptions::make();
        o->setVidQuality(0.1);
        o->setDoCustomExport(true);
        o->setCustomExportDir(std::string("/x"));
        o->loadSnapshot(c.snap);
        EXPECT_DOUBLE_EQ(o->vidQuality(), c.quality) << c.snap.debugString();
        EXPECT_FALSE(o->doCustomExport());
        EXPECT_FALSE(o->customExportDir());
    }
}

TEST_F(VideoCaptureTest, RatesAndSizesOutOfRangeKeepTheOldValue) {
    auto o = VideoCaptureOptions::make();
    ASSERT_TRUE(o->setFPS(25));
    ASSERT_TRUE(o->setRes({320, 240}));
    for (double fps : {0.001, 0.005, 1e9, 1e8, 0.0, -1.0, double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(o->setFPS(fps)) << fps;
        EXPECT_DOUBLE_EQ(o->fps(), 25) << fps;
    }
    EXPECT_TRUE(o->setFPS(0.01));
    EXPECT_TRUE(o->setFPS(1000));
    for (gfx::Size s : {gfx::Size{0, 240}, {-5, 240}, {100000, 240}, {320, 0}, {320, double(NAN)}}) {
        EXPECT_FALSE(o->setRes(s));
        EXPECT_EQ(o->res(), (gfx::Size{320, 240}));
    }
    // The same limits hold for snapshots.
    o->loadSnapshot(Value::dictionary({{"fps", Value(0.001)}, {"res", Value("{0, 100000}")}}));
    EXPECT_DOUBLE_EQ(o->fps(), 1000);
    EXPECT_EQ(o->res(), (gfx::Size{320, 240}));
}

TEST_F(VideoCaptureTest, FileNamesStayInsideTheFolder) {
    const std::time_t when = at(2024, 3, 5, 14, 7, 9);
    struct Case {
        std::string tap;
        std::string name;
    };
    const Case cases[] = {
        {"Main Output", "24.03.05-Main Output-14.07.09.mov"},
        {"Layer 'A'", "24.03.05-Layer A-14.07.09.mov"},
        {"a\"b`c", "24.03.05-abc-14.07.09.mov"},
        {"../../etc/passwd", "24.03.05-.._.._etc_passwd-14.07.09.mov"},
        {"/abs/path", "24.03.05-_abs_path-14.07.09.mov"},
        {std::string("nul\0byte", 8), "24.03.05-nul_byte-14.07.09.mov"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recordingnames::fileName(when, c.tap, ".mov", 0), c.name);
        const auto path = recordingnames::uniquePath(dir.string(), c.tap, ".mov", when);
        ASSERT_TRUE(path);
        EXPECT_EQ(fs::path(*path).parent_path(), dir) << *path;
        EXPECT_EQ(fs::path(*path).filename().string(), c.name);
    }
    EXPECT_EQ(recordingnames::safeTapName(".."), "_..");
    EXPECT_EQ(recordingnames::safeTapName(""), "_");
    // Two in the same second: the plain name, then -01; then -02.
    std::ofstream(dir / "24.03.05-Main Output-14.07.09.mov") << "x";
    EXPECT_EQ(fs::path(*recordingnames::uniquePath(dir.string(), "Main Output", ".mov", when)).filename(),
              "24.03.05-Main Output-14.07.09-01.mov");
    std::ofstream(dir / "24.03.05-Main Output-14.07.09-01.mov") << "x";
    EXPECT_EQ(fs::path(*recordingnames::uniquePath(dir.string(), "Main Output", ".mov", when)).filename(),
              "24.03.05-Main Output-14.07.09-02.mov");
    EXPECT_EQ(recordingnames::fileName(when, "T", ".tiff", 100), "24.03.05-T-14.07.09-100.tiff");
    EXPECT_FALSE(recordingnames::uniquePath("", "T", ".mov", when));
    for (auto [type, ext] : {std::pair{1, ".jpg"}, {2, ".png"}, {3, ".tiff"}})
        EXPECT_EQ(recordingnames::imageExtension(type), std::optional<std::string>(ext));
    EXPECT_FALSE(recordingnames::imageExtension(0));
    EXPECT_FALSE(recordingnames::imageExtension(7));
}

TEST_F(VideoCaptureTest, FolderTests) {
    const fs::path file = dir / "file";
    std::ofstream(file) << "x";
    struct Case {
        std::optional<std::string> dir;
        bool usable;
    };
    const Case cases[] = {{dir.string(), true},   {dir.string() + "/", true},
                          {file.string(), false}, {(dir / "nope").string(), false},
                          {std::nullopt, false},  {std::string(""), false}};
    for (const Case& c : cases) EXPECT_EQ(VideoCaptureOptions::dirIsUsable(c.dir), c.usable) << c.dir.value_or("nil");
    auto o = VideoCaptureOptions::make();
    o->setDoCustomExport(true);  // fills the custom folder from the default
    EXPECT_EQ(o->customExportDir(), std::optional<std::string>(dir.string()));
    EXPECT_EQ(o->exportDir(), dir.string());
}

TEST_F(VideoCaptureTest, TimeCodes) {
    struct Case {
        double t, rate;
        std::array<int64_t, 4> tc;
    };
    const Case cases[] = {{61.5, 30, {0, 1, 1, 16}},      {3600, 30, {1, 0, 0, 1}},     {-1, 30, {0, 0, 0, 0}},
                          {0, 30, {0, 0, 0, 1}},          {1.0 / 30, 30, {0, 0, 0, 2}}, {5, 0, {0, 0, 0, 0}},
                          {double(NAN), 30, {0, 0, 0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(VideoCapture::timecode(c.t, c.rate), c.tc) << c.t;
}

TEST_F(VideoCaptureTest, StatusLinePrecedence) {
    auto v = VideoCaptureStatusView::initWithFrame(gfx::Rect(0, 0, 200, 20));
    EXPECT_EQ(v->lineText(true), "00:00:00.00");
    v->setSMPTE(0, 1, 1, 16);
    EXPECT_EQ(v->lineText(true), "00:01:01.16");
    v->setStatusString(std::string("Ready to record!"));
    EXPECT_EQ(v->lineText(true), "Ready to record!");
    v->setWarningString(std::string("ERROR: Dropping frames!"));
    for (int i = 0; i < VideoCaptureStatusView::kWarningDraws; ++i)
        ASSERT_EQ(v->lineText(true), "ERROR: Dropping frames!") << i;
    EXPECT_EQ(v->lineText(true), "Ready to record!");
    v->setWarningString(std::string("w"));
    v->setWarningString(std::nullopt);
    EXPECT_EQ(v->lineText(false), "Ready to record!");
    v->setStatusString(std::nullopt);
    EXPECT_EQ(v->lineText(false), "00:01:01.16");
    v->prepareToBeDeleted();
}

TEST_F(VideoCaptureTest, RecordingFailsCleanlyAndTheToggleStaysUsable) {
    setAlertTestAnswer(kAlertDefaultReturn);
    auto p = VideoCapture::make();
    EXPECT_EQ(p->status(), VideoCapture::kReady);
    EXPECT_EQ(p->statusString(), std::optional<std::string>("Ready to record!"));

    // An unusable folder: the toggle goes back off, nothing starts.
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value((dir / "missing").string()));
    p->recButtonUsed(true);
    EXPECT_FALSE(p->recordToggleOn());
    EXPECT_FALSE(p->exporter());
    EXPECT_EQ(p->status(), VideoCapture::kReady);

    // A tap with no frame yet has no size: the recording fails, the toggle is usable again.
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(dir.string()));
    p->tapReceiver()->setName(std::string("No Such Tap"));
    p->recButtonUsed(true);
    EXPECT_EQ(p->status(), VideoCapture::kFailed);
    EXPECT_EQ(p->statusString(), std::optional<std::string>("ERR: couldn't record"));
    EXPECT_FALSE(p->recordToggleOn());
    EXPECT_TRUE(p->recordToggleEnabled());
    EXPECT_FALSE(p->exporter());
    EXPECT_TRUE(fs::is_empty(dir));
    p->prepareToBeDeleted();
}

TEST_F(VideoCaptureTest, OptionsInspectorEditsWhatEachCodecAllows) {
    auto p = VideoCapture::make();
    auto i = VideoCaptureOptionsInspector::instance();
    ASSERT_TRUE(i->codecPUB && i->qualityPUB && i->alphaToggle && i->fpsField && i->widthField);
    EXPECT_EQ(i->name(), "Movie Recorder Inspector");
    p->setInspected(true);
    ASSERT_EQ(i->inspectedOptions(), p->options());
    i->refresh();
    EXPECT_EQ(i->headerText(), "(" + p->pluginName() + ")");
    const auto& o = p->options();
    auto pickCodec = [&](const std::string& title) {
        i->codecPUB->selectItemWithTitle(title);
        ASSERT_EQ(i->codecPUB->titleOfSelectedItem(), title);
        i->refresh();
    };
    pickCodec("h.264");
    EXPECT_EQ(o->vidCodecIdentifier(), std::optional<std::string>("avc1"));
    EXPECT_EQ(i->qualityPUB->menuItemCount(), 0);
    EXPECT_FALSE(i->qualityPUB->enabled());
    EXPECT_FALSE(i->alphaToggle->isEnabled());
    pickCodec("Hap Alpha");
    EXPECT_EQ(i->qualityPUB->menuItemCount(), 5);
    EXPECT_TRUE(i->alphaToggle->isEnabled());
    pickCodec("ProRes 4444");
    i->alphaToggle->setState(ui::ControlState::Off);
    i->videoItemUsed(i->alphaToggle.get());
    EXPECT_FALSE(o->alpha());
    pickCodec("PJPEG");
    EXPECT_TRUE(o->alpha());

    // Typed numbers, in either decimal mark; what does not parse changes nothing.
    struct Typed {
        std::string fps;
        double expected;
    };
    for (const Typed& t : {Typed{"29.97", 29.97}, {"abc", 29.97}, {"25,5", 25.5}, {"", 25.5}, {"0.001", 25.5}}) {
        i->fpsField->setStringValue(t.fps);
        i->fpsItemUsed(i->fpsField.get());
        EXPECT_DOUBLE_EQ(o->fps(), t.expected) << t.fps;
    }
    i->widthField->setStringValue("1280");
    i->heightField->setStringValue("720");
    i->resItemUsed(i->widthField.get());
    EXPECT_EQ(o->res(), (gfx::Size{1280, 720}));
    i->heightField->setStringValue("");
    i->resItemUsed(i->heightField.get());
    EXPECT_EQ(o->res(), (gfx::Size{1280, 720}));

    // Clearing add-to-page clears the two boxes in the view, not their options.
    o->setAddEmptyFXChain(true);
    i->refresh();
    EXPECT_EQ(i->addEmptyToggle->state(), ui::ControlState::On);
    i->addToPageToggle->setState(ui::ControlState::Off);
    i->pageItemUsed(i->addToPageToggle.get());
    i->refresh();
    EXPECT_FALSE(i->addEmptyToggle->isEnabled());
    EXPECT_EQ(i->addEmptyToggle->state(), ui::ControlState::Off);
    EXPECT_TRUE(o->addEmptyFXChain());

    // A typed folder must be a directory.
    o->setDoCustomExport(true);
    const fs::path file = dir / "file";
    std::ofstream(file) << "x";
    i->customExportDirField->setStringValue(file.string());
    i->customExportItemUsed(i->customExportDirField.get());
    EXPECT_EQ(o->customExportDir(), std::optional<std::string>(dir.string()));
    i->refresh();
    EXPECT_EQ(i->customExportDirField->stringValue(), dir.string());

    // A quality from an older snapshot that matches no item selects none.
    o->loadSnapshot(Value::dictionary({{"avfVidQuality", Value(0.3)}}));
    i->refresh();
    EXPECT_EQ(i->qualityPUB->indexOfSelectedItem(), -1);

    // The pop-ups are item controls with their texts: a receiver's choice on its own thread
    // reaches the options though a refresh runs first (before, plain pop-ups no receiver reached).
    const std::string d = i->uiItemDescription();
    EXPECT_EQ(i->codecPUB->popUpButtonUIObject()->uiItemDescription().rfind(d + " -> Video Codec", 0), 0u);
    EXPECT_EQ(i->audioCodecPUB->popUpButtonUIObject()->uiItemDescription().rfind(d + " -> Audio Codec", 0), 0u);
    EXPECT_EQ(i->customExportChooseButton->uiItemDescription().rfind(d, 0), 0u);
    std::thread([&] { i->imgFileTypePUB->popUpButtonUIObject()->selectItemAtIndex(2); }).join();
    i->refresh();
    dispatch::drainMainQueue();
    EXPECT_EQ(o->imgCapFileType(), 3) << "TIFF";
    // Disabled without audio, the format pop-up still shows the options' format.
    o->setAudio(false);
    o->setAudioFormat(VideoCaptureOptions::kAAC);
    i->refresh();
    EXPECT_EQ(i->audioCodecPUB->titleOfSelectedItem(), "AAC");
    EXPECT_FALSE(i->audioCodecPUB->enabled());
    p->prepareToBeDeleted();
    EXPECT_FALSE(i->inspectedOptions());
}

// Quantised, a start and a stop wait for the first clock's downbeat; other downbeats change
// nothing.
TEST_F(VideoCaptureTest, QuantisedStartAndStopWaitForTheDownbeat) {
    auto clock = ClockPlugin::make();
    auto p = VideoCapture::make();
    const std::string downbeat = clock->stringOfDownbeatDataSource();
    ASSERT_FALSE(downbeat.empty());
    // The downbeat node goes to 1 on the downbeat and back to 0 on the next division.
    auto beat = [&] {
        for (float v : {1.0f, 0.0f}) {
            auto msg = OSCMessage::createWithAddress(downbeat);
            msg->addFloat(v);
            OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        }
        dispatch::drainMainQueue();
    };
    p->quantizeButtonUsed(true);
    beat();  // idle: nothing
    EXPECT_EQ(p->status(), VideoCapture::kReady);
    p->recButtonUsed(true);
    EXPECT_EQ(p->status(), VideoCapture::kQuantWaitStart);
    EXPECT_EQ(p->statusString(), std::optional<std::string>("Quant.- Waiting to Start..."));
    p->recButtonUsed(false);  // cancelled
    EXPECT_EQ(p->status(), VideoCapture::kReady);
    EXPECT_EQ(p->statusString(), std::optional<std::string>("Ready to Record!"));
    p->recButtonUsed(true);
    // The downbeat starts it: here the tap has no frame, so the start fails cleanly.
    p->tapReceiver()->setName(std::string("No Such Tap"));
    beat();
    EXPECT_EQ(p->status(), VideoCapture::kFailed);
    beat();  // nothing pending any more
    EXPECT_EQ(p->status(), VideoCapture::kFailed);
    // Switching quantising off with a start pending starts at once.
    p->recButtonUsed(true);
    EXPECT_EQ(p->status(), VideoCapture::kQuantWaitStart);
    p->quantizeButtonUsed(false);
    EXPECT_EQ(p->status(), VideoCapture::kFailed);
    EXPECT_FALSE(p->quantizing());
    // The trigger follows the downbeat through its own receiver; one rebound by the user keeps
    // its source while quantising is off, and an untouched one keeps nothing.
    auto triggerSource = [](VideoCapture& r) {
        Ref<KXNodeReceiver> first = r.quantTrigger()->receiverArray()->lockFirstObject();
        return first ? first->srcString() : std::string("(none)");
    };
    p->quantizeButtonUsed(true);
    EXPECT_EQ(triggerSource(*p), downbeat);
    p->quantTrigger()->receiverArray()->lockFirstObject()->setSrcString("/Custom/Beat");
    p->quantizeButtonUsed(false);
    EXPECT_EQ(triggerSource(*p), "(none)");
    EXPECT_EQ(p->createSnapshot()["quantTrigger"]["rcvrs"].size(), 1u) << "kept aside, still saved";
    p->quantizeButtonUsed(true);
    EXPECT_EQ(triggerSource(*p), "/Custom/Beat");
    // The quantise switch and the trigger are saved; a restored record toggle is ignored by
    // default.
    Value snap = p->createSnapshot();
    auto copy = VideoCapture::make();
    snap.set("vidCapToggle", Value::dictionary({{"val", Value(int64_t(1))}}));
    copy->loadSnapshot(snap);
    EXPECT_TRUE(copy->quantizing());
    EXPECT_EQ(triggerSource(*copy), "/Custom/Beat");
    EXPECT_EQ(copy->status(), VideoCapture::kReady);
    copy->prepareToBeDeleted();
    p->prepareToBeDeleted();
    clock->prepareToBeDeleted();
}

TEST_F(VideoCaptureTest, FinishedFilesBecomeClipsOnTheChosenPage) {
    struct Bars {
        double seconds, measure;
        std::optional<int32_t> bars;
    };
    for (const Bars& b : {Bars{8.02, 2, 4},
                          {9, 2, 5},
                          {0.4, 2, 1},
                          {0, 2, std::nullopt},
                          {8, 0, std::nullopt},
                          {-1, 2, std::nullopt},
                          {1e300, 1e-300, INT32_MAX},
                          {double(NAN), 2, std::nullopt}})
        EXPECT_EQ(VideoCapture::durationInBars(b.seconds, b.measure), b.bars) << b.seconds << " / " << b.measure;

    // A movie another program made, filed as a recording of 8.02 s.
    const fs::path movie = dir / "take.mov";
    ASSERT_EQ(
        std::system(
            ("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x48:r=10:d=1 -c:v mjpeg '" + movie.string() + "'").c_str()),
        0);
    auto pages = KXPageController::defaultController();
    auto page = pages->firstPage() ? pages->firstPage() : pages->addNewEmptyPage();
    ASSERT_TRUE(page);
    auto clock = ClockPlugin::make();
    const double measure = clock->clockDS()->measureDuration();
    ASSERT_GT(measure, 0);
    auto p = VideoCapture::make();
    p->options()->setAddEmptyFXChain(true);
    p->options()->setAddQuantized(true);
    const size_t before = page->contentsCount();
    auto clips = p->fileIntoPage(movie.string(), true, measure * 4.01, true);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(page->contentsCount(), before + 1);
    EXPECT_EQ(clips[0]->attributeForKey("qp").toInt(), 1);
    EXPECT_EQ(clips[0]->attributeForKey("durInBars").toInt(), 4);
    EXPECT_TRUE(clips[0]->attributeForKey("FXChain").isDictionary());
    // Stills never play quantised; nothing is filed with add-to-page off.
    auto still = p->fileIntoPage(movie.string(), false, 0, false);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_TRUE(still[0]->attributeForKey("qp").isNull());
    // The chosen page takes the files, and is saved; a path that is no page means the first.
    auto second = pages->addNewPageWithPaths({});
    ASSERT_TRUE(second);
    p->setPagePath(second->filePath());
    ASSERT_EQ(p->fileIntoPage(movie.string(), false, 0, false).size(), 1u);
    EXPECT_EQ(second->contentsCount(), 1u);
    auto copy = VideoCapture::make();
    copy->loadSnapshot(p->createSnapshot());
    EXPECT_EQ(copy->targetPage(), second);
    copy->setPagePath(std::string("/no/such/page"));
    EXPECT_EQ(copy->targetPage(), pages->firstPage());
    copy->prepareToBeDeleted();
    p->options()->setAddToPage(false);
    EXPECT_TRUE(p->fileIntoPage(movie.string(), true, 1, true).empty());
    p->prepareToBeDeleted();
    clock->prepareToBeDeleted();
}

// A project's pages loaded while a recorder shows the page list come back as they were saved:
// the recorder's page pop-up, refreshed meanwhile, adds none.
TEST_F(VideoCaptureTest, PagesLoadedWhileARecorderShowsThemComeBackAsSaved) {
    auto pages = KXPageController::defaultController();
    pages->removeAllPages();
    pages->addNewEmptyPage()->renamePage("Opening");
    pages->deletePages({pages->contents().front()}, false);
    const Value saved = pages->createSnapshot();
    auto p = VideoCapture::make();
    pages->loadSnapshot(saved);
    dispatch::drainMainQueue();
    std::vector<std::string> names;
    for (const Ref<KXFile>& page : pages->contents()) names.push_back(page->fileName());
    EXPECT_EQ(names, std::vector<std::string>{"Opening"});
    p->prepareToBeDeleted();
}

// The tap's thread only hands frames over: with the read-back held, twenty frames published from
// another thread (as the render thread publishes "Main Output") all return at once; the frames
// beyond the read-back's queue drop, counted and named in the status line; released, the queued
// ones reach the movie.
TEST_F(VideoCaptureTest, TheTapsThreadNeverWaitsForTheReadBackAndDropsAreCounted) {
    ASSERT_TRUE(glkittest::globalPool());
    patterntap::PatternTap pattern("Recorder Test Pattern", 64, 32);
    auto p = VideoCapture::make();
    p->options()->setThrottleFPS(false);
    p->options()->setAudio(false);
    p->tapReceiver()->setName(std::string("Recorder Test Pattern"));
    pattern.send();  // the tap's size comes from its frame
    std::atomic<double> now{100};
    VideoCapture::recordingClock.install([&] { return now.load(); });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    VideoCapture::readbackWillRun.install([released] { released.wait(); });
    struct Reset {
        ~Reset() {
            VideoCapture::readbackWillRun.reset();
            VideoCapture::recordingClock.reset();
        }
    } reset;

    p->recButtonUsed(true);
    ASSERT_EQ(p->status(), VideoCapture::kRecording) << p->statusString().value_or("");
    constexpr int kFrames = 20;
    auto publisher = std::async(std::launch::async, [&] {
        for (int i = 0; i < kFrames; ++i) {
            now = now.load() + 1.0 / 30;
            pattern.send();
        }
    });
    const bool returned = publisher.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the tap's thread waited for the read-back";
    const int64_t dropped = kFrames - VideoCapture::kMaxFramesInReadback;
    EXPECT_EQ(p->framesDroppedInReadback(), dropped);
    EXPECT_EQ(p->detailString(), std::to_string(dropped) + " dropped (read-back slow)");
    release.set_value();
    publisher.wait();
    ASSERT_TRUE(
        dispatch::runMainQueueUntil([&] { return p->framesWritten() == VideoCapture::kMaxFramesInReadback; }, 20));
    p->recButtonUsed(false);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return p->status() == VideoCapture::kReady; }, 30))
        << p->statusString().value_or("");
    const auto path = p->lastMoviePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(probesupport::probe(*path, "v:0", "nb_read_frames"),
              "nb_read_frames=" + std::to_string(VideoCapture::kMaxFramesInReadback) + "\n");
    // The count stays on the line after the recording, until the next one starts.
    EXPECT_EQ(p->detailString(), std::to_string(dropped) + " dropped (read-back slow)");
    p->prepareToBeDeleted();
}

// Canvas frames published late or early keep the slots of the canvas's frame grid: the movie's
// times lie on the grid, a second frame in one slot is not written, a period no frame reached is
// counted as dropped; a throttle at half the rate keeps the first canvas frame of each period.
TEST_F(VideoCaptureTest, FramesTakeTheSlotsOfTheCanvasGrid) {
    ASSERT_TRUE(glkittest::globalPool());
    patterntap::PatternTap pattern("Recorder Grid Pattern", 32, 16);
    std::atomic<double> now{100};
    VideoCapture::recordingClock.install([&] { return now.load(); });
    struct Reset {
        ~Reset() { VideoCapture::recordingClock.reset(); }
    } reset;
    // When each frame is published, in canvas periods of 1/30 s from the first.
    const std::vector<double> published = {0, 1.3, 2.1, 3.45, 5.0, 6.2, 6.4, 7.0};
    struct Case {
        double throttle;            // 0: every frame
        std::vector<bool> written;  // per frame published
        std::vector<double> times;
        int64_t canvasDrops;
    };
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 0, 1}, {0, 1 / 30.0, 2 / 30.0, 3 / 30.0, 5 / 30.0, 6 / 30.0, 7 / 30.0}, 1},
        {15, {1, 0, 1, 0, 1, 1, 0, 0}, {0, 1 / 15.0, 2 / 15.0, 3 / 15.0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throttle);
        auto p = VideoCapture::make();
        p->options()->setAudio(false);
        p->options()->setThrottleFPS(c.throttle > 0);
        if (c.throttle > 0) {
            ASSERT_TRUE(p->options()->setFPS(c.throttle));
        }
        p->tapReceiver()->setName(std::string("Recorder Grid Pattern"));
        pattern.send();  // the tap's size comes from its frame
        p->recButtonUsed(true);
        ASSERT_EQ(p->status(), VideoCapture::kRecording) << p->statusString().value_or("");
        const double start = now.load();
        for (size_t i = 0; i < published.size(); ++i) {
            now = start + published[i] / 30;
            const int64_t written = p->framesWritten();
            pattern.send();
            // One at a time, so the read-back never drops one.
            if (c.written[i]) {
                ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return p->framesWritten() > written; }, 20)) << i;
            }
        }
        p->recButtonUsed(false);
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return p->status() == VideoCapture::kReady; }, 30))
            << p->statusString().value_or("");
        EXPECT_EQ(p->framesDroppedInReadback(), 0);
        EXPECT_EQ(p->framesDroppedByCanvas(), c.canvasDrops);
        const auto path = p->lastMoviePath();
        ASSERT_TRUE(path);
        const std::vector<double> times = framecodes::times(*path);
        ASSERT_EQ(times.size(), c.times.size());
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[0], c.times[i], 1e-3) << i;
        if (c.canvasDrops) {
            EXPECT_EQ(p->detailString(), std::to_string(c.canvasDrops) + " dropped (canvas late)");
        }
        p->prepareToBeDeleted();
    }
}

// With no audio input the status line says so; a microphone that becomes the default input later
// is taken (no input was chosen) and recorded; a choice of the user's is kept.
TEST_F(VideoCaptureTest, TheDefaultInputIsRecordedAndItsAbsenceIsShown) {
    ASSERT_TRUE(glkittest::globalPool());
    auto backend = NullAudioBackend::make();
    AudioDeviceBackend::setCurrent(backend);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    struct Restore {
        ~Restore() {
            AudioDeviceBackend::setCurrent(nullptr);
            KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
        }
    } restore;
    patterntap::PatternTap pattern("Recorder Sound Pattern", 32, 32);
    auto p = VideoCapture::make();
    p->tapReceiver()->setName(std::string("Recorder Sound Pattern"));
    EXPECT_EQ(p->detailString(), std::optional<std::string>("no audio input"));
    p->options()->setAudio(false);
    EXPECT_EQ(p->detailString(), std::nullopt);  // no sound asked for: nothing to say
    p->options()->setAudio(true);

    AudioDeviceInfo in;
    in.name = "Late Mic";
    in.uid = "late-mic";
    in.inputChannels = 1;
    in.sampleRate = 8000;
    const uint32_t mic = backend->addDevice(in);
    backend->setDefaultInputDevice(mic);
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return p->audioSourceName() == std::optional<std::string>("Late Mic"); }, 20));
    EXPECT_EQ(p->detailString(), std::nullopt);

    // Recorded: the movie has the microphone's sound.
    pattern.send();
    p->recButtonUsed(true);
    ASSERT_EQ(p->status(), VideoCapture::kRecording) << p->statusString().value_or("");
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            pattern.send();
            backend->runCycles(mic, 1);
            return p->framesWritten() >= 10;
        },
        20));
    p->recButtonUsed(false);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return p->status() == VideoCapture::kReady; }, 30));
    ASSERT_TRUE(p->lastMoviePath());
    EXPECT_EQ(probesupport::probe(*p->lastMoviePath(), "a:0", "codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n");

    // A second microphone made the default does not replace a chosen input.
    in.name = "Other Mic";
    in.uid = "other-mic";
    backend->setDefaultInputDevice(backend->addDevice(in));
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return KXAudioManager::defaultManager()->deviceNamed("Other Mic") != nullptr; }, 20));
    dispatch::drainMainQueue();
    EXPECT_EQ(p->audioSourceName(), std::optional<std::string>("Late Mic"));
    p->prepareToBeDeleted();
}

// The panel's controls are item models of the recorder: each loads its older stored form (a bare
// {"val"}, a page's path) and its own snapshot, and is saved as its snapshot.
TEST_F(VideoCaptureTest, TheControlsLoadEveryStoredFormAndSaveTheirSnapshots) {
    auto pages = KXPageController::defaultController();
    ASSERT_TRUE(pages);
    auto page = pages->addNewPageWithPaths({});
    ASSERT_TRUE(page);
    const Value receiver = Value::dictionary({{"src", "/rec/still"}});
    const struct {
        const char* name;
        Value quant, pagePUB, still;
        size_t stillReceivers;
    } cases[] = {
        {"older forms", Value::dictionary({{"val", 1}}), Value::dictionary({{"selectedItemName", page->filePath()}}),
         Value(), 0},
        {"the controls' snapshots", Value::dictionary({{"val", true}}),
         Value::dictionary({{"selectedItemName", page->fileName()}}),
         Value::dictionary({{"rcvrs", Value::array({receiver})}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = VideoCapture::make();
        ASSERT_TRUE(p->vidCapToggle() && p->imgCapButton() && p->quantToggle() && p->pagePUB());
        Value snap = p->createSnapshot();
        snap.set("quantToggle", c.quant);
        snap.set("pagePUB", c.pagePUB);
        if (!c.still.isNull()) snap.set("imgCapButton", c.still);
        p->loadSnapshot(snap);
        EXPECT_TRUE(p->quantizing());
        EXPECT_TRUE(p->quantToggle()->boolValue());
        EXPECT_EQ(p->targetPage(), page);
        const Value saved = p->createSnapshot();
        EXPECT_TRUE(saved["quantToggle"]["val"].toBool());
        EXPECT_EQ(saved["pagePUB"]["selectedItemName"].toString(), page->fileName());
        EXPECT_EQ(saved["imgCapButton"]["rcvrs"].size(), c.stillReceivers);
        EXPECT_FALSE(saved["vidCapToggle"]["val"].toBool());
        p->prepareToBeDeleted();
    }
    // The record toggle's model starts and stops through the recorder's own rules.
    auto p = VideoCapture::make();
    p->vidCapToggle()->setBoolValueAndOutput(true, true);
    ASSERT_TRUE(
        dispatch::runMainQueueUntil([&] { return p->recordToggleOn() || p->status() != VideoCapture::kReady; }, 10));
    p->prepareToBeDeleted();
}
