// The capture input's tab: its format menu, running-time counter, record and still buttons,
// snapshots, and the sound it plays through from a chosen source to a chosen output (null audio
// devices stand in for the sound cards).

#include <gtest/gtest.h>

#include <cmath>

#include "app/audio/KXAudioManager.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/video_io/CaptureInput.h"
#include "app/video_io/CaptureInputController.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/video_io/VideoIOTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using videoiotest::waitUntil;

// Packs the four letters little-endian, the first in the low byte: "UYVY" gives 0x59565955. The
// array of five takes the literal with its terminator, so a code of another length does not
// compile. The cast through uint8_t keeps a negative char from spreading sign bits over the other
// letters.
constexpr uint32_t fourcc(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

TEST(CaptureInputControllerTest, TheFormatMenuKeepsOneFormatPerSizeLargestFirst) {
    using F = capture::Format;
    struct Case {
        const char* what;
        std::vector<F> offered;
        std::vector<F> listed;
    };
    // Three of the formats share 1280 x 720 and 30 fps, so only the pixel format can decide
    // between them. The 1080 and 1200 ones share their width, so only the height can order them,
    // and the last repeats a size at a higher rate.
    const F uyvy720{1280, 720, 30, fourcc("UYVY")}, nv12720{1280, 720, 30, fourcc("NV12")},
        bgra720{1280, 720, 30, fourcc("BGR4")}, yuyv1080{1920, 1080, 30, fourcc("YUYV")},
        yuyv1200{1920, 1200, 30, fourcc("YUYV")}, yuyv720at60{1280, 720, 60, fourcc("YUYV")};
    // Read together, the first three rows fix a ranking: UYVY lowest, 32-bit RGB above it, the
    // rest on top. YUYV ranks with that rest, so in the fourth row it ties with NV12, and its 60
    // fps do not help it displace the earlier entry.
    const Case cases[] = {
        {"4:2:2 loses to another format of its size", {uyvy720, nv12720}, {nv12720}},
        {"32-bit RGB beats 4:2:2, others beat RGB", {uyvy720, bgra720}, {bgra720}},
        {"others beat 32-bit RGB", {bgra720, nv12720}, {nv12720}},
        {"on equal grade the first stays", {nv12720, yuyv720at60}, {nv12720}},
        {"larger widths first, then larger heights", {yuyv1080, uyvy720, yuyv1200}, {yuyv1200, yuyv1080, uyvy720}},
        {"empty sizes are left out", {F{0, 0, 30, 0}, uyvy720}, {uyvy720}},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureInputController::menuFormats(c.offered), c.listed) << c.what;
    EXPECT_EQ(CaptureInputController::formatTitle(yuyv1200), "1920 x 1200");
}

TEST(CaptureInputControllerTest, TheCounterShowsHoursMinutesSecondsAndFrames) {
    // The last field counts thirtieths of a second and is cut, not rounded: 3725.5 s is 1 h 2 min
    // 5 s and 0.5 * 30 = 15 frames, while 59.999 s leaves 29.97 and shows 29. Hours do not wrap
    // and may take three digits. Negative and NaN times show as zero.
    const std::pair<double, const char*> cases[] = {{0, "00:00:00.00"},      {3725.5, "01:02:05.15"},
                                                    {59.999, "00:00:59.29"}, {360000, "100:00:00.00"},
                                                    {-1, "00:00:00.00"},     {NAN, "00:00:00.00"}};
    for (auto [t, text] : cases) EXPECT_EQ(CaptureInputController::smpteText(t), text) << t;
}

// A camera and a refusing one, their inputs in the list, and null sound devices: a microphone
// with a 1 kHz tone at half scale and speakers whose output is kept.
class CaptureTabTest : public ::testing::Test {
protected:
    // Serves as the render time of KXAudioOutputNode, so that time stands still however long a
    // test takes.
    static double frozenClock() { return 0.0; }
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    // The order matters: the sound devices and the managers that list them are ready before the
    // inputs are made and the tab is fetched. The first tab test relies on this, as it finds both
    // devices in the menus without draining the main queue.
    void SetUp() override {
        folder = videoiotest::setUpCameraAndRefuser("Cam", "tab");

        KXAudioOutputNode::setRenderTimeSource(&frozenClock);
        AudioDeviceBackend::setCurrent(backend);
        // Two channels in and none out, 48000 Hz, 512 frames a cycle; the speakers below have the
        // channels the other way round. The returned ID is what the generator, the sink, runCycles
        // and removeDevice are addressed by.
        mic = backend->addDevice({0, "Tab Mic", "tab-mic", 2, 0, 48000, 512});
        speakers = backend->addDevice({0, "Tab Speakers", "tab-speakers", 0, 2, 48000, 512});
        // Time t counts frames, so t + i carries the sine's phase on from block to block. One
        // period is 48 frames, and both channels of the interleaved block get the same sample.
        backend->setInputGenerator(mic, [](float* s, uint32_t frames, double t) {
            for (uint32_t i = 0; i < frames; ++i)
                s[2 * i] = s[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 1000 * (t + i) / 48000));
        });
        // Samples come interleaved in stereo, hence frames * 2. They pile up over cycles until
        // playedLevel() clears them.
        backend->setOutputSink(speakers, [this](const float* s, uint32_t frames, double) {
            played.insert(played.end(), s, s + frames * 2);
        });
        // The manager and the shared built-in device controller must look at the same backend, or
        // the menus and the sound path would know different devices.
        system = KXSystemAudioManager::makeWithBackend(backend);
        system->setEnableSystemDevices(true);
        KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);

        list = ProjVideoInputs::make();
        cam = std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID("cam"));
        ASSERT_TRUE(cam);
        tab = std::dynamic_pointer_cast<CaptureInputController>(cam->controller());
        ASSERT_TRUE(tab);
    }
    // The inputs go first, while the sound backend they may still be playing through is in place.
    // The hook, the shared controller's backend, the current backend, the synthetic cameras and
    // the defaults key outlive a fixture, so each is put back here to keep one test out of the
    // next.
    void TearDown() override {
        ProjVideoInputs::tearDown();
        CaptureInputController::mediaPageNames.reset();
        KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
        system->prepareToBeDeleted();
        AudioDeviceBackend::setCurrent(nullptr);
        capturedevices::removeAllSyntheticDevices();
        UserDefaults::standard().removeObjectForKey("FileOutputDestinationDefault");
    }
    // Stands in for a user's pick: the tests read the input's source or output right after it. The
    // assertion on a missing title returns from this helper only, so the calling test runs on with
    // its old selection.
    static void choose(KXPopUpButton& popUp, const std::string& title) {
        ASSERT_GE(popUp.indexOfItemWithTitle(title), 0) << title;
        popUp.selectItemWithTitle(title);
    }
    // The RMS of what the speakers played in 100 cycles after the first 20.
    double playedLevel() {
        // Drops what earlier cycles played, so that a level measured after a mute is not mixed
        // with the sound before it.
        played.clear();
        // The microphone runs before the speakers in each round, so there is fresh input to play
        // when the output asks for it. 120 rounds of 512 frames are 61440 frames, or 1.28 s.
        for (int i = 0; i < 120; ++i) {
            backend->runCycles(mic, 1);
            backend->runCycles(speakers, 1);
        }
        double sum = 0;
        // Skips the start-up of the sound path: 20 cycles of 512 stereo frames are 20480 samples.
        const size_t from = 20 * 512 * 2;
        for (size_t i = from; i < played.size(); ++i) sum += double(played[i]) * played[i];
        // With nothing played, or no more than the skipped part, the level is 0, which avoids a
        // division by zero and lets a dead path read as silence.
        return played.size() > from ? std::sqrt(sum / double(played.size() - from)) : 0;
    }

    std::string folder;
    // Made with the fixture, so it exists before SetUp() adds devices to it. Members are destroyed
    // in reverse order, so tab, cam, list and system release their references before this one.
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    uint32_t mic = 0, speakers = 0;
    std::vector<float> played;
    Ref<KXSystemAudioManager> system;
    Ref<ProjVideoInputs> list;
    Ref<CaptureInput> cam;
    Ref<CaptureInputController> tab;
};

TEST_F(CaptureTabTest, TheTabIsTitledByItsInputAndListsItsFormatsAndSounds) {
    EXPECT_EQ(tab->controllerTabTitle(), "Cam");
    EXPECT_EQ(tab->videoInput(), cam);
    EXPECT_EQ(cam->controller(), tab);
    EXPECT_FALSE(tab->formatPUB->allItemNames().empty());
    EXPECT_EQ(tab->formatPUB->titleOfSelectedItem(), CaptureInputController::formatTitle(cam->activeFormat()));
    const auto sources = tab->audioSourcesPopUpButton->allItemNames();
    // At least two entries: the "none" title, which has to come first, and one device. The
    // assertion also guards the index below.
    ASSERT_GE(sources.size(), 2u);
    EXPECT_EQ(sources[0], CaptureInputController::kNoSound);
    EXPECT_NE(std::find(sources.begin(), sources.end(), "Tab Mic"), sources.end());
    const auto outputs = tab->audioOutputsPopUpButton->allItemNames();
    ASSERT_GE(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], CaptureInputController::kNoPlayThru);
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), "Tab Speakers"), outputs.end());
    // A rename retitles the tab.
    cam->setJEXOName("Stage Cam");
    // The new name is looked for in the tab once the main queue's pending work has run.
    dispatch::drainMainQueue();
    EXPECT_EQ(tab->controllerTabTitle(), "Stage Cam");
}

// Sound devices plugged in and out while the tab exists: both menus list what is there, a choice
// whose device stays stays chosen, and one whose device went falls back to none.
TEST_F(CaptureTabTest, TheSoundMenusFollowDevicesAsTheyComeAndGo) {
    // A negative index means the title is not in the menu.
    auto listed = [](KXPopUpButton& p, const char* title) { return p.indexOfItemWithTitle(title) >= 0; };
    choose(*tab->audioSourcesPopUpButton, "Tab Mic");
    choose(*tab->audioOutputsPopUpButton, "Tab Speakers");
    // Both arrive after a choice was made, so the rebuilt menus have to carry the selection over
    // and not just add the new titles.
    const uint32_t lateMic = backend->addDevice({0, "Late Mic", "late-mic", 2, 0, 48000, 512});
    const uint32_t lateOut = backend->addDevice({0, "Late Speakers", "late-speakers", 0, 2, 48000, 512});
    dispatch::drainMainQueue();
    EXPECT_TRUE(listed(*tab->audioSourcesPopUpButton, "Late Mic"));
    EXPECT_TRUE(listed(*tab->audioOutputsPopUpButton, "Late Speakers"));
    EXPECT_EQ(tab->audioSourcesPopUpButton->titleOfSelectedItem(), "Tab Mic");
    EXPECT_EQ(tab->audioOutputsPopUpButton->titleOfSelectedItem(), "Tab Speakers");

    backend->removeDevice(lateMic);
    backend->removeDevice(lateOut);
    dispatch::drainMainQueue();
    EXPECT_FALSE(listed(*tab->audioSourcesPopUpButton, "Late Mic"));
    EXPECT_FALSE(listed(*tab->audioOutputsPopUpButton, "Late Speakers"));
    EXPECT_EQ(tab->audioSourcesPopUpButton->titleOfSelectedItem(), "Tab Mic");

    // Now the chosen device itself goes. The menu has to fall back to the "none" title and the
    // input has to forget the UID as well, or the two would disagree about the source.
    backend->removeDevice(mic);
    dispatch::drainMainQueue();
    EXPECT_FALSE(listed(*tab->audioSourcesPopUpButton, "Tab Mic"));
    EXPECT_EQ(tab->audioSourcesPopUpButton->titleOfSelectedItem(), CaptureInputController::kNoSound);
    EXPECT_EQ(cam->audioInputUID(), "");
}

TEST_F(CaptureTabTest, RecordClicksNeedARunningInputAndARefusedMovieLeavesTheButtonOff) {
    // Stopped: the click is undone.
    tab->recordButton->setBoolValueAndOutput(true, true);
    EXPECT_FALSE(tab->recordButton->boolValue());
    EXPECT_FALSE(cam->isRecording());
    // Running: recording, the counter runs; off files the movie.
    cam->start();
    ASSERT_TRUE(cam->isRunning());
    tab->recordButton->setBoolValueAndOutput(true, true);
    ASSERT_TRUE(cam->isRecording());
    // The source menu is locked for as long as the recording lasts and has to open again
    // afterwards, also when the recording never got going, as with the refusing camera below.
    EXPECT_FALSE(tab->audioSourcesPopUpButton->enabled());
    // The queue is drained inside the condition because the test occupies this thread: work queued
    // for the main queue gets its turn between the polls.
    ASSERT_TRUE(waitUntil([&] {
        dispatch::drainMainQueue();
        return tab->counterText() != "00:00:00.00";
    })) << "the counter did not move";
    tab->recordButton->setBoolValueAndOutput(false, true);
    EXPECT_FALSE(cam->isRecording());
    EXPECT_TRUE(tab->audioSourcesPopUpButton->enabled());
    EXPECT_EQ(tab->counterText(), "00:00:00.00");

    // A device that refuses its file output: the button goes off again and nothing records.
    auto refuser = std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID("ref"));
    auto refTab = std::dynamic_pointer_cast<CaptureInputController>(refuser->controller());
    ASSERT_TRUE(refTab);
    // Started first, so that the button's going off is due to the refused file output and not to a
    // stopped input.
    refuser->start();
    refTab->recordButton->setBoolValueAndOutput(true, true);
    EXPECT_FALSE(refuser->isRecording());
    EXPECT_FALSE(refTab->recordButton->boolValue());
    EXPECT_TRUE(refTab->audioSourcesPopUpButton->enabled());
    refuser->stop();
    cam->stop();
}

TEST_F(CaptureTabTest, TheSnapshotRestoresTheSoundAndNeverRecords) {
    cam->start();
    choose(*tab->audioSourcesPopUpButton, "Tab Mic");
    choose(*tab->audioOutputsPopUpButton, "Tab Speakers");
    tab->audioOutputVolumeSlider->setDoubleValue(0.5, true);
    // The snapshot below is taken in mid-recording, with the button on. That is the hard case for
    // a restore that must not record.
    tab->recordButton->setBoolValueAndOutput(true, true);
    ASSERT_TRUE(cam->isRecording());
    // The format pop-up is an item control: its receiver is saved with the tab.
    const Ref<PopUpButtonUIObject> format = tab->formatPUB->popUpButtonUIObject();
    ASSERT_TRUE(format);
    format->indexReceiver()->setSrcString("/OSC/cam/format");
    format->indexReceiver()->setEnabled(true);
    const std::string shownFormat = tab->formatPUB->titleOfSelectedItem();
    const Value snap = cam->createSnapshot();
    tab->recordButton->setBoolValueAndOutput(false, true);
    // Switched off after the snapshot, so the receiver can only be on again at the end if loading
    // turned it on.
    format->indexReceiver()->setEnabled(false);
    ASSERT_TRUE(snap["controller"].isDictionary());
    for (const char* key : {"recordButton", "audioSourcesPopUpButton", "audioOutputsPopUpButton",
                            "audioOutputVolumeSlider", "audioOutputMuteButton", "formatPUB"})
        EXPECT_FALSE(snap["controller"][key].isNull()) << key;

    // Moves both choices away from the saved ones, so the UIDs checked after loading must come
    // from the snapshot.
    choose(*tab->audioSourcesPopUpButton, CaptureInputController::kNoSound);
    choose(*tab->audioOutputsPopUpButton, CaptureInputController::kNoPlayThru);
    EXPECT_EQ(cam->audioOutputUID(), "");
    cam->loadSnapshot(snap);
    EXPECT_EQ(cam->audioInputUID(), "tab-mic");
    EXPECT_EQ(cam->audioOutputUID(), "tab-speakers");
    EXPECT_NEAR(cam->volume(), 0.5, 1e-6);
    EXPECT_TRUE(format->indexReceiver()->enabled()) << "the format pop-up lost its receiver";
    EXPECT_EQ(format->indexReceiver()->srcString(), "/OSC/cam/format");
    EXPECT_EQ(tab->formatPUB->titleOfSelectedItem(), shownFormat);
    // The camera is still running at this point, so a button pressed by the restore could really
    // start a movie; it has to stay off.
    EXPECT_FALSE(tab->recordButton->boolValue());
    EXPECT_FALSE(cam->isRecording());
    cam->stop();
}

// A project restores its inputs before its media pages, which start afresh: the page the tab
// chose comes back once the pages do, is saved while it waits, and a page chosen meanwhile stays.
TEST_F(CaptureTabTest, TheChosenPageComesBackWhenTheProjectsPagesDo) {
    const Ref<KXPageController> pages = KXPageController::defaultController();
    ASSERT_TRUE(pages);
    // The tab gets its page names through this hook, which asks the page controller anew at each
    // call. The lambda keeps its own reference to the controller until TearDown() resets the hook.
    CaptureInputController::mediaPageNames.install([pages] {
        std::vector<std::string> names;
        for (const Ref<KXFile>& p : pages->contents()) names.push_back(p->name());
        return names;
    });
    // The page controller is shared and may hold pages already; clearing it makes the names given
    // to the new pages predictable.
    pages->removeAllPages();
    const Ref<KXMediaPage> second = pages->addNewEmptyPage(), third = pages->addNewEmptyPage();
    ASSERT_TRUE(second && third);
    const std::string chosen = third->name(), other = second->name();
    dispatch::drainMainQueue();
    choose(*tab->pagesPopUpButton, chosen);
    ASSERT_EQ(tab->chosenPage(), chosen);
    // Two separate snapshots, so that reopen() can load the input before the pages and open a gap
    // between them.
    const Value inputSnap = cam->createSnapshot(), pagesSnap = pages->createSnapshot();
    // Replays opening a project. Draining after the removal lets the tab see that the page is
    // gone; then the input loads a choice it cannot yet meet, the callback acts in that gap, and
    // the pages follow. The last drain lets the tab take up the returned pages.
    auto reopen = [&](const std::function<void()>& beforeThePages) {
        pages->removeAllPages();
        dispatch::drainMainQueue();
        cam->loadSnapshot(inputSnap);
        beforeThePages();
        pages->loadSnapshot(pagesSnap);
        dispatch::drainMainQueue();
    };

    reopen([&] {
        // The page does not exist yet, so its name waits as pending. A snapshot made now has to
        // write that name and not the menu's momentary selection, or saving during loading would
        // lose the choice.
        EXPECT_EQ(tab->pendingPage(), chosen);
        EXPECT_EQ(cam->createSnapshot()["controller"]["pagesPopUpButton"]["selectedItemName"].toString(), chosen)
            << "a save before the pages come keeps the choice";
    });
    EXPECT_EQ(tab->pagesPopUpButton->titleOfSelectedItem(), chosen);
    EXPECT_EQ(tab->chosenPage(), chosen);
    // Once met, the pending name is cleared, so a later change of the pages cannot bring it back
    // over a newer choice.
    EXPECT_EQ(tab->pendingPage(), "");

    reopen([&] {
        // Names are given out afresh after the removal, so the first page added has the name of
        // the first one added above. That makes it a page the user can pick while the saved one is
        // still pending.
        ASSERT_EQ(pages->addNewEmptyPage()->name(), other);
        dispatch::drainMainQueue();
        choose(*tab->pagesPopUpButton, other);
    });
    EXPECT_EQ(tab->chosenPage(), other) << "the choice made while the pages were loading was undone";
    // Leaves none of this test's pages in the shared controller.
    pages->removeAllPages();
}

TEST_F(CaptureTabTest, TheChosenSourcePlaysThroughWhileTheInputRunsAndMuteSilencesIt) {
    choose(*tab->audioSourcesPopUpButton, "Tab Mic");
    choose(*tab->audioOutputsPopUpButton, "Tab Speakers");
    EXPECT_FALSE(cam->playThruActive()) << "a stopped input plays nothing";
    cam->start();
    // Play-through may become active some time after start() returns, so it is waited for; its end
    // after stop() is expected at once.
    ASSERT_TRUE(waitUntil([&] { return cam->playThruActive(); }));
    // A sine's RMS is its peak over the square root of 2: 0.5 gives about 0.354, which means the
    // tone arrives at full volume.
    EXPECT_NEAR(playedLevel(), 0.5 / std::sqrt(2.0), 0.02);
    // Mute keeps the volume at 0 whatever the slider says.
    tab->audioOutputMuteButton->setBoolValueAndOutput(true, true);
    // The slider is moved while muted: the volume has to stay 0, but 0.8 is remembered and applies
    // as soon as the mute ends.
    tab->audioOutputVolumeSlider->setDoubleValue(0.8, true);
    EXPECT_EQ(cam->volume(), 0);
    EXPECT_LT(playedLevel(), 0.01);
    tab->audioOutputMuteButton->setBoolValueAndOutput(false, true);
    EXPECT_NEAR(cam->volume(), 0.8, 1e-6);
    cam->stop();
    EXPECT_FALSE(cam->playThruActive());
}
}  // namespace

namespace {
TEST(DisplayInputControllerTest, FormatsHalveTheSizeForEachBackingStepAtTheRateAndHalfOfIt) {
    using Item = DisplayInputController::FormatItem;
    struct Case {
        const char* what;
        double width, height, backing, rate;
        std::vector<Item> items;
    };
    // Each item is a title, a rate and a scale. 1440 x 900 at a factor of 2 is 2880 x 1800 at
    // scale 1, then halved once to 1440 x 900 at scale 0.5. Each size comes at the full rate
    // first, then at half of it.
    const std::vector<Item> retina{{"2880 x 1800 (60.00 fps)", 60, 1},
                                   {"2880 x 1800 (30.00 fps)", 30, 1},
                                   {"1440 x 900 (60.00 fps)", 60, 0.5},
                                   {"1440 x 900 (30.00 fps)", 30, 0.5}};
    // The number of sizes follows from halving the factor down to 1: 2 gives two sizes, 1 gives
    // one, 0.5 none. A rate of 59.94 yields the same items as 60, rate value included, and 0 is
    // taken as 60.
    const Case cases[] = {
        {"a factor of 2 gives four", 1440, 900, 2, 60, retina},
        {"59.94 Hz snaps to the same titles", 1440, 900, 2, 59.94, retina},
        {"a factor of 1 gives two",
         1280,
         1024,
         1,
         60,
         {{"1280 x 1024 (60.00 fps)", 60, 1}, {"1280 x 1024 (30.00 fps)", 30, 1}}},
        {"no rate counts as 60", 800, 600, 1, 0, {{"800 x 600 (60.00 fps)", 60, 1}, {"800 x 600 (30.00 fps)", 30, 1}}},
        {"a factor below 1 gives none", 800, 600, 0.5, 60, {}},
        {"an empty screen gives none", 0, 600, 1, 60, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayInputController::formatItems(c.width, c.height, c.backing, c.rate), c.items) << c.what;
}
}  // namespace

namespace {
// A camera with muxed sound: its audio device is in the registry under the camera's ID; a user of
// the device starts the camera and gets the tone as float blocks; the device goes with the input.
TEST_F(CaptureTabTest, AMuxedCameraPublishesItsSoundAsAnAudioDevice) {
    capturedevices::Device d;
    d.uniqueID = "muxed";
    d.name = "Muxed Cam";
    d.muxed = true;
    capturedevices::addSyntheticDevice(d);
    // The list was made before this camera existed; the reload is what gives it an input.
    list->reloadCaptureDevices();
    auto muxed = std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID("muxed"));
    ASSERT_TRUE(muxed && muxed->audioDevice());
    EXPECT_EQ(cam->audioDevice(), nullptr) << "a camera without sound has no audio device";
    // The lookup goes by the camera's unique ID, not by its display name "Muxed Cam".
    Ref<KXAudioDevice> device = KXAudioManager::defaultManager()->deviceNamed("muxed");
    ASSERT_EQ(device, muxed->audioDevice());

    auto sink = std::make_shared<videoiotest::SoundSink>();
    EXPECT_FALSE(muxed->isRunning());
    // Nothing in the test calls start() on this camera: adding the delegate is the only thing that
    // can have set it running.
    device->addInputDelegate(sink);
    EXPECT_TRUE(muxed->isRunning()) << "the sound's user did not start the camera";
    ASSERT_TRUE(waitUntil([&] { return sink->count() >= 48000; })) << "no sound arrived";
    // Taken off by its plain pointer before the samples are read, so that no new ones are wanted
    // while the level is worked out.
    device->removeInputDelegate(sink.get());
    {
        // The inner block releases the sink's lock before the camera is stopped below.
        std::lock_guard guard(sink->lock);
        EXPECT_EQ(sink->channels, 2u);
        double sum = 0;
        for (float s : sink->samples) sum += double(s) * s;
        // The level of a tone with a peak of 0.25, about 0.177; the wide tolerance allows for a
        // period cut off at either end.
        EXPECT_NEAR(std::sqrt(sum / double(sink->samples.size())), 0.25 / std::sqrt(2.0), 0.02);
    }
    muxed->stop();
    // Removing the device is not enough: the reload drops the input, and its audio device has to
    // leave the registry with it.
    capturedevices::removeSyntheticDevice("muxed");
    list->reloadCaptureDevices();
    EXPECT_EQ(KXAudioManager::defaultManager()->deviceNamed("muxed"), nullptr) << "the device outlived its input";
}
}  // namespace

// A camera whose device has a sound card (found through sysfs for V4L2 nodes) plays that card
// through: its input is the source at the start, and the tab shows it; a camera without one has
// none. Of a card's PCMs the converting one wins; a longer card ID is another card.
TEST_F(CaptureTabTest, ACameraWithASoundCardStartsWithThatCardAsItsSource) {
    // The raw PCM is added before the converting one, so being first in the list cannot explain
    // the choice. The third device's card ID merely begins with USBCam and must not match.
    backend->addDevice({0, "USB Cam raw", "alsa:hw:CARD=USBCam,DEV=0", 2, 0, 48000, 512});
    backend->addDevice({0, "USB Cam", "alsa:plughw:CARD=USBCam,DEV=0", 2, 0, 48000, 512});
    backend->addDevice({0, "Other", "alsa:plughw:CARD=USBCam2,DEV=0", 2, 0, 48000, 512});
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    capturedevices::Device paired;
    paired.uniqueID = "paired";
    paired.name = "Webcam";
    // Matched against the CARD= part of the sound devices' UIDs.
    paired.soundCard = "USBCam";
    capturedevices::addSyntheticDevice(paired);
    list->reloadCaptureDevices();
    auto webcam = std::dynamic_pointer_cast<CaptureInput>(list->captureInputWithUniqueID("paired"));
    ASSERT_TRUE(webcam);
    EXPECT_EQ(webcam->audioInputUID(), "alsa:plughw:CARD=USBCam,DEV=0");
    auto webcamTab = std::dynamic_pointer_cast<CaptureInputController>(webcam->controller());
    ASSERT_TRUE(webcamTab);
    EXPECT_EQ(webcamTab->audioSourcesPopUpButton->titleOfSelectedItem(), "USB Cam");
    // The plain camera names no sound card, so it must not pick up one of the cards just added.
    EXPECT_EQ(cam->audioInputUID(), "");
    EXPECT_EQ(tab->audioSourcesPopUpButton->titleOfSelectedItem(), CaptureInputController::kNoSound);

    // Three PCMs of card C920, the converting one last, and one of card C9200, whose ID begins
    // with the same letters.
    const std::vector<std::string> uids = {"tab-mic", "alsa:hw:CARD=C920,DEV=0", "alsa:front:CARD=C920,DEV=0",
                                           "alsa:sysdefault:CARD=C920", "alsa:plughw:CARD=C9200,DEV=0"};
    // With all UIDs offered, C920 gets sysdefault although hw and front come earlier. From index 4
    // only C9200 is left, which is no match for C920. C9 begins both IDs and matches neither, and
    // an empty card matches nothing.
    const struct {
        std::string card;
        size_t from;  // the UIDs offered: uids[from...]
        std::string chosen;
    } cases[] = {
        {"C920", 0, "alsa:sysdefault:CARD=C920"},
        {"C920", 4, ""},
        {"C9200", 0, "alsa:plughw:CARD=C9200,DEV=0"},
        {"C9", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureInput::pairedSoundSource(c.card, {uids.begin() + long(c.from), uids.end()}), c.chosen)
            << c.card << " from " << c.from;
    // front is offered first here, yet hw is taken: after the converting PCMs comes hw, then
    // whatever else the card has.
    EXPECT_EQ(CaptureInput::pairedSoundSource("C920", {uids[2], uids[1]}), uids[1]) << "hw before other PCMs";
    EXPECT_EQ(CaptureInput::pairedSoundSource("C920", {uids[2]}), uids[2]) << "any PCM of the card";
}
