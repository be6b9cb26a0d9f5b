#include <gtest/gtest.h>

#include <thread>

#include "app/audio/KXAudioManager.h"
#include "app/audio/KXLiveAudioDevices.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/library/live/KXBlackMagicInputFile.h"
#include "app/video_io/BMVidInputsCtrlr.h"
#include "app/video_io/BMVideoInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/app/video_io/VideoIOTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
constexpr uint32_t kHD1080p25 = 0x48703235, kHD720p50 = 0x68703530, kNTSC = 0x6e747363;

bool runMainUntil(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, 20); }

std::shared_ptr<KXBMFakeDevice> card(const std::string& name, bool detect) {
    return std::make_shared<KXBMFakeDevice>(name, 7,
                                            std::vector<KXBMMode>{{kNTSC, "NTSC", false, 720, 486},
                                                                  {kHD1080p25, "HD 1080p 25", true, 1920, 1080},
                                                                  {kHD720p50, "HD 720p 50", true, 1280, 720}},
                                            detect);
}

Ref<BMVideoInput> bmInput() {
    auto all = ProjVideoInputs::bmInputs();
    return all.empty() ? nullptr : std::dynamic_pointer_cast<BMVideoInput>(all.front());
}

class BMInputsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        list = ProjVideoInputs::make();
        bm = std::dynamic_pointer_cast<BMVidInputsCtrlr>(list->listController(LiveInputKind::Blackmagic));
        ASSERT_TRUE(bm);
    }
    void TearDown() override {
        KXBMHWDetector::unplugAll();
        ProjVideoInputs::tearDown();
        dispatch::drainMainQueue();
        EXPECT_EQ(LiveInputTab::madeOrTornDownOffTheMainThread(), 0);
    }
    Value cell(const char* column, long row) {
        return bm->objectValueForTableColumn(bm->tableView().get(),
                                             bm->tableView()->tableColumnWithIdentifier(column).get(), row);
    }
    Ref<ProjVideoInputs> list;
    Ref<BMVidInputsCtrlr> bm;
    const uint8_t orange[16] = {0, 128, 255, 255, 0, 128, 255, 255, 0, 128, 255, 255, 0, 128, 255, 255};
};
}  // namespace

TEST_F(BMInputsTest, ACardsInputIsListedCapturesOnItsTapAndFollowsItsStatus) {
    auto device = card("DeckLink Duo", true);
    std::thread([&] { KXBMHWDetector::plugIn(device); }).join();  // announced on the kit's thread
    ASSERT_TRUE(runMainUntil([] { return bmInput() != nullptr; }));
    Ref<BMVideoInput> input = bmInput();
    EXPECT_EQ(input->JEXOName(), "DeckLink Duo");
    EXPECT_EQ(cell(VidInputsListCtrlr::kStatusColumn, 0).toString(), "Ready...");
    Ref<BMInputController> tab = input->controller();
    ASSERT_TRUE(tab && tab->inputPUB);
    EXPECT_EQ(tab->inputPUB->allItemNames(),
              (std::vector<std::string>{"<Disabled>", "NTSC", "HD 1080p 25", "HD 720p 50"}));
    EXPECT_FALSE(tab->inputPUB->itemWithTitle(std::string("NTSC"))->enabled());
    EXPECT_TRUE(tab->inputPUB->popUp()) << "the mode chooser is a pop-up control with its model";
    EXPECT_FALSE(tab->detectButton->isHidden());

    // The running column starts it detecting; the signal's first frame settles the mode.
    bm->setObjectValue(bm->tableView().get(), bm->tableView()->tableColumnWithIdentifier("enable").get(), 0,
                       Value(int64_t(1)));
    EXPECT_EQ(input->kitInput()->status(), KXBMStatus::Detecting);
    EXPECT_EQ(cell(VidInputsListCtrlr::kEnableColumn, 0).toInt(0), 1);
    device->setSignalMode(kHD720p50);
    ASSERT_TRUE(device->sendFrame(orange, 2, 2, 8));
    ASSERT_TRUE(runMainUntil([&] { return tab->statusLabel->stringValue() == "Capturing!"; }));
    EXPECT_EQ(tab->inputPUB->titleOfSelectedItem(), "HD 720p 50");
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("DeckLink Duo");
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->type(), KXTapTypeBlackmagicInput);
    auto frame = readback::uprightRGBA(KXBufferPool::globalKXBufferPool(), tap->allocAndSafelyGetBuffer());
    ASSERT_TRUE(frame);
    EXPECT_EQ((std::vector<uint8_t>(frame->pixels.begin(), frame->pixels.begin() + 4)),
              (std::vector<uint8_t>{255, 128, 0, 255}));

    // Smoothing: frames wait for the render upkeep.
    tab->smoothFPSToggle->setState(ui::ControlState::On);
    tab->smoothFPSToggleUsed();
    const uint64_t before = input->publishedFrames();
    device->sendFrame(orange, 2, 2, 8);
    EXPECT_EQ(input->publishedFrames(), before);
    BMVidInputsCtrlr::fetchNewFrames();
    EXPECT_EQ(input->publishedFrames(), before + 1);

    // Without hot-swap a format change ends the capture: the input stops and its tap goes.
    device->changeSignalFormat(kHD1080p25);
    ASSERT_TRUE(runMainUntil([&] { return !input->isRunning(); }));
    EXPECT_EQ(KXTapSend::findTapNamed("DeckLink Duo"), nullptr);
    EXPECT_EQ(tab->inputPUB->indexOfSelectedItem(), 0);
    EXPECT_EQ(tab->statusLabel->stringValue(), "Available, not running");

    // Choosing a mode while stopped sets it and starts; "<Disabled>" stops.
    tab->inputPUB->selectItemAtIndex(2, false);
    tab->inputPUBUsed();
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(input->kitInput()->inputModeInUse(), kHD1080p25);
    tab->inputPUB->selectItemAtIndex(0, false);
    tab->inputPUBUsed();
    EXPECT_FALSE(input->isRunning());
    // The pop-up's own action (as from a receiver) chooses a mode too.
    tab->inputPUB->popUp()->selectItemAtIndex(3, true);
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(input->kitInput()->inputModeInUse(), kHD720p50);
}

TEST_F(BMInputsTest, SnapshotsRestoreModeSmoothingAndRunning) {
    KXBMHWDetector::plugIn(card("Intensity", false));
    ASSERT_TRUE(runMainUntil([] { return bmInput() != nullptr; }));
    Ref<BMVideoInput> input = bmInput();
    EXPECT_TRUE(input->controller()->detectButton->isHidden());  // no detection on this card
    EXPECT_TRUE(input->controller()->hotSwapToggle->isHidden());
    Value snap = Value::dictionary();
    snap.set("inputPUB", Value::dictionary({{"mode", Value(int64_t(kHD720p50))}}));
    snap.set("smooth", true);
    snap.set("running", true);
    input->loadSnapshot(snap);
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(input->kitInput()->status(), KXBMStatus::Capturing);
    EXPECT_EQ(input->kitInput()->inputModeInUse(), kHD720p50);
    EXPECT_TRUE(input->smoothFPS());
    const Value saved = list->createSnapshot()["Intensity"];
    EXPECT_EQ(saved["inputPUB"]["mode"].toInt(0), int64_t(kHD720p50));
    EXPECT_EQ(saved["inputPUB"]["selectedItemName"].toString(), "HD 720p 50") << "the pop-up's snapshot";
    EXPECT_TRUE(saved["running"].toBool(false));
    snap.set("running", false);
    input->loadSnapshot(snap);
    EXPECT_FALSE(input->isRunning());
    // The pop-up's snapshot alone (no mode code) chooses its item's mode.
    snap.set("inputPUB", Value::dictionary({{"selectedItemName", "HD 1080p 25"}}));
    snap.set("running", true);
    input->loadSnapshot(snap);
    EXPECT_EQ(input->kitInput()->inputModeInUse(), kHD1080p25);
    EXPECT_TRUE(input->isRunning());
    // A new project stops the input and keeps it.
    input->start();
    list->newProject();
    EXPECT_FALSE(input->isRunning());
    EXPECT_EQ(bmInput(), input);
}

// Cards plugged and unplugged on another thread while inputs capture: tabs are made and torn
// down on the main thread only; a torn-down input is no longer the card's delegate.
TEST_F(BMInputsTest, CardsComingAndGoingWhileCapturing) {
    std::atomic<bool> quit{false};
    std::thread plugger([&] {
        for (int i = 0; !quit.load(); ++i) {
            auto device = card("Churn", true);
            KXBMHWDetector::plugIn(device);
            for (int k = 0; k < 10; ++k) {
                device->sendFrame(orange, 2, 2, 8);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            KXBMHWDetector::unplug(device);
        }
    });
    std::vector<Ref<KXBMInput>> seen;
    for (int round = 0; round < 40; ++round) {
        dispatch::runMainQueueUntil([] { return false; }, 0.02);
        for (const Ref<LiveInput>& input : ProjVideoInputs::bmInputs()) {
            input->start();
            if (auto* b = dynamic_cast<BMVideoInput*>(input.get())) seen.push_back(b->kitInput());
        }
    }
    quit.store(true);
    plugger.join();
    EXPECT_TRUE(runMainUntil([] { return ProjVideoInputs::bmInputs().empty(); }));
    for (const Ref<KXBMInput>& kit : seen) EXPECT_EQ(kit->delegate(), nullptr);
}

// "Live Inputs" lists the card's input after the capture devices; its item starts the input
// when a player wants it, names the input's tap, and reads missing once the card is gone.
TEST_F(BMInputsTest, TheCardsInputIsALiveInputsItem) {
    auto device = card("Library Card", false);
    KXBMHWDetector::plugIn(device);
    ASSERT_TRUE(runMainUntil([] { return bmInput() != nullptr; }));
    Ref<BMVideoInput> input = bmInput();
    auto dir = KXFileManager::fileAtPathOfType(KXRootFile::kLiveInputPath, kxfiletype::LiveInputManager);
    ASSERT_TRUE(dir);
    auto delegate = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    dir->addDelegate(delegate);
    KXFileManager::defaultManager()->waitUntilIdle();
    Ref<KXFile> item;
    for (const Ref<KXFile>& f : dir->contents())
        if (f->filePath() == "Library Card") item = f;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type(), kxfiletype::BlackMagicInput);
    auto bmItem = std::dynamic_pointer_cast<KXBlackMagicInputFile>(item);
    ASSERT_TRUE(bmItem);
    EXPECT_EQ(bmItem->videoInput(), input);
    EXPECT_EQ(bmItem->receiverName(), std::optional<std::string>(input->JEXOName()));
    EXPECT_TRUE(bmItem->threadedCacheMethod());
    EXPECT_TRUE(input->isRunning());
    KXBMHWDetector::unplug(device);
    ASSERT_TRUE(runMainUntil([] { return bmInput() == nullptr; }));
    bmItem->refresh();
    EXPECT_TRUE(runMainUntil([&] { return bmItem->status() == kxfilestatus::Missing; })) << bmItem->status();
    // An unload queued while the card was there (nobody wants the item) ends missing too.
    bmItem->unload();
    EXPECT_EQ(bmItem->status(), kxfilestatus::Missing);
    dir->removeDelegate(delegate);
}

// A "Live Inputs" already listed lists a card plugged in afterwards and drops it when unplugged,
// though the kit's change notice comes before the project has the card's input.
TEST_F(BMInputsTest, AListedLiveInputsFollowsCardsPluggedInLater) {
    auto dir = KXFileManager::fileAtPathOfType(KXRootFile::kLiveInputPath, kxfiletype::LiveInputManager);
    ASSERT_TRUE(dir);
    auto delegate = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    dir->addDelegate(delegate);
    auto listed = [&] {
        for (const Ref<KXFile>& f : dir->contents())
            if (f->filePath() == "Late Card") return true;
        return false;
    };
    ASSERT_TRUE(runMainUntil([&] { return dir->status() == kxfilestatus::Loaded; }));
    ASSERT_FALSE(listed());
    auto device = card("Late Card", false);
    KXBMHWDetector::plugIn(device);
    EXPECT_TRUE(runMainUntil([&] { return dir->status() == kxfilestatus::Loaded && listed(); }));
    KXBMHWDetector::unplug(device);
    EXPECT_TRUE(runMainUntil([&] { return dir->status() == kxfilestatus::Loaded && !listed(); }));
    dir->removeDelegate(delegate);
}

// Flips of the card's running state in quick succession give one running notice, after them.
TEST_F(BMInputsTest, RunningFlipsWithinAQuarterSecondPostOnce) {
    auto device = card("Flipper", false);
    KXBMHWDetector::plugIn(device);
    ASSERT_TRUE(runMainUntil([] { return bmInput() != nullptr; }));
    Ref<BMVideoInput> input = bmInput();
    std::atomic<int> posts{0};
    NotificationToken t = NotificationCenter::defaultCenter().addObserver(kBMInputRunningChangedNotification, nullptr,
                                                                          [&](const Notification& n) {
                                                                              if (n.object == input) posts.fetch_add(1);
                                                                          });
    for (int i = 0; i < 5; ++i) {
        input->start();
        input->stop();
    }
    input->start();
    ASSERT_TRUE(runMainUntil([&] { return posts.load() > 0; }));
    dispatch::runMainQueueUntil([] { return false; }, 0.5);  // nothing more comes
    EXPECT_EQ(posts.load(), 1);
    NotificationCenter::defaultCenter().removeObserver(t);
}

// The card's sound is a registry audio device named like the input: its user starts the card and
// gets its stereo blocks as float, each channel in its place; the device goes with the card.
TEST_F(BMInputsTest, ACardsSoundIsPublishedAsAnAudioDevice) {
    auto device = card("DeckLink Sound", false);
    KXBMHWDetector::plugIn(device);
    ASSERT_TRUE(runMainUntil([&] { return bmInput() != nullptr; }));
    Ref<BMVideoInput> input = bmInput();
    ASSERT_TRUE(input->audioDevice());
    Ref<KXAudioDevice> sound = KXAudioManager::defaultManager()->deviceNamed(input->JEXOName());
    ASSERT_EQ(sound, input->audioDevice());

    auto sink = std::make_shared<videoiotest::SoundSink>();
    ASSERT_FALSE(input->isRunning());
    sound->addInputDelegate(sink);
    EXPECT_TRUE(input->isRunning()) << "the sound's user did not start the card";
    // Left at +0.5, right at -0.25, in blocks of 480 frames.
    std::vector<int32_t> block(480 * KXBMInput::kAudioChannels);
    for (size_t i = 0; i < block.size(); i += 2) block[i] = 1 << 30, block[i + 1] = -(1 << 29);
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(device->sendAudio(block.data(), 480, int64_t(n) * 480));
    sound->removeInputDelegate(sink.get());
    {
        std::lock_guard guard(sink->lock);
        ASSERT_EQ(sink->channels, 2u);
        ASSERT_GE(sink->samples.size(), 2u * 480u) << "no sound arrived";
        const size_t last = sink->samples.size() - 2;
        EXPECT_NEAR(sink->samples[last], 0.5, 0.01);
        EXPECT_NEAR(sink->samples[last + 1], -0.25, 0.01);
    }
    input->stop();
    KXBMHWDetector::unplug(device);
    ASSERT_TRUE(runMainUntil([&] { return bmInput() == nullptr; }));
    EXPECT_EQ(KXAudioManager::defaultManager()->deviceNamed("DeckLink Sound"), nullptr)
        << "the device outlived its card";
}
