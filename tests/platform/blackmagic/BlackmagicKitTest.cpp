/*
 * Runs a capture and playback card against a fake device. Plugging the fake into the process-wide
 * detector makes one input and one output appear in the shared lists, and the tests take them from
 * there. The fake then sends frames, sound or format changes, and the assertions compare the
 * input's own state with what StatusLog recorded as its delegate. Plugging in comes before input()
 * is of use, since that answers null while the list is empty. Unplugging after each test empties
 * what the detector shares between tests.
 */
#include <gtest/gtest.h>

#include "platform/blackmagic/KXBlackmagicKit.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
constexpr uint32_t kHD1080p25 = 0x48703235, kHD720p50 = 0x68703530, kNTSC = 0x6e747363;

// input is a plain pointer that has to be set before a status change arrives, because
// statusChanged() reads the status through it without a check.
struct StatusLog : KXBMInputDelegate {
    std::vector<KXBMStatus> seen;
    KXBMInput* input = nullptr;
    void statusChanged() override { seen.push_back(input->status()); }
    void receivedBuffer(const Ref<KXBuffer>&) override {}
    struct Block {
        std::vector<int32_t> samples;
        int64_t packetTime = 0;
    };
    std::vector<Block> sound;
    // One frame holds a sample for each channel, so 3 stereo frames are copied as 6 values.
    // Copying lets a test compare them after the call has returned.
    void receivedAudioData(const void* data, int64_t frames, int64_t packetTime) override {
        const auto* s = static_cast<const int32_t*>(data);
        sound.push_back({{s, s + frames * KXBMInput::kAudioChannels}, packetTime});
    }
};

class BlackmagicKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        KXBMHWDetector::start();
        // NTSC stands first but is marked unsupported, so an input that simply took the first
        // entry would be caught by the check of its default mode.
        device = std::make_shared<KXBMFakeDevice>("DeckLink Mini", 77,
                                                  std::vector<KXBMMode>{{kNTSC, "NTSC", false, 720, 486},
                                                                        {kHD1080p25, "HD 1080p 25", true, 1920, 1080},
                                                                        {kHD720p50, "HD 720p 50", true, 1280, 720}},
                                                  true);
    }
    void TearDown() override { KXBMHWDetector::unplugAll(); }
    Ref<KXBMInput> input() const {
        auto all = allBMInputs()->lockCreateArrayCopy();
        return all.empty() ? nullptr : all.front();
    }
    std::shared_ptr<KXBMFakeDevice> device;
};

TEST_F(BlackmagicKitTest, ACardIsAnnouncedAndWithdrawnWithItsInputAndOutput) {
    std::vector<std::string> seen;
    std::vector<NotificationToken> tokens;
    for (const char* name : {kKXBMHWAddedNotification, kKXBMHWWillBeRemovedNotification, kKXBMHWWasRemovedNotification,
                             kDecklinkHWChangedNotification})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const Notification& n) {
            // The kind comes from the object's dynamic type. An object that is neither an input
            // nor an output adds no suffix, as the plain hardware-changed entries below expect.
            const char* kind = dynamic_cast<KXBMInput*>(n.object.get())    ? " input"
                               : dynamic_cast<KXBMOutput*>(n.object.get()) ? " output"
                                                                           : "";
            seen.push_back(n.name + kind);
        }));
    KXBMHWDetector::plugIn(device);
    KXBMHWDetector::plugIn(device);  // the same card again: nothing
    ASSERT_EQ(allBMInputs()->lockCreateArrayCopy().size(), 1u);
    Ref<KXBMOutput> output = allBMOutputs()->lockCreateArrayCopy().at(0);
    EXPECT_EQ(input()->uniqueName(), "DeckLink Mini");
    EXPECT_EQ(output->topologicalID(), 77);
    EXPECT_EQ(input()->inputModeInUse(), kHD1080p25);  // the first supported mode
    // A reference of the test's own keeps the input usable after unplugging, when the shared list
    // no longer answers it.
    Ref<KXBMInput> in = input();
    KXBMHWDetector::unplug(device);
    EXPECT_EQ(in->status(), KXBMStatus::NoHardware);
    EXPECT_TRUE(allBMInputs()->lockCreateArrayCopy().empty());
    // The order is part of the check: input before output in each pair, both "will be removed"
    // notices before the first "was removed", and the general change notice once after each plug
    // or unplug. The second plugIn() would show up here as extra entries.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "kKXBMHWAddedNotification input", "kKXBMHWAddedNotification output",
                        "kDecklinkHWChangedNotification", "kKXBMHWWillBeRemovedNotification input",
                        "kKXBMHWWillBeRemovedNotification output", "kKXBMHWWasRemovedNotification input",
                        "kKXBMHWWasRemovedNotification output", "kDecklinkHWChangedNotification"}));
}

TEST_F(BlackmagicKitTest, CaptureDetectionAndHotSwapFollowTheSignal) {
    KXBMHWDetector::plugIn(device);
    Ref<KXBMInput> in = input();
    StatusLog log;
    log.input = in.get();
    in->setDelegate(&log);
    const uint8_t pixel[4] = {1, 2, 3, 4};

    in->start();
    EXPECT_EQ(in->status(), KXBMStatus::Capturing);
    EXPECT_TRUE(device->sendFrame(pixel, 1, 1, 4));
    EXPECT_EQ(in->framesCaptured(), 1u);
    // Without hot-swap a format change ends capture; with it the input follows.
    device->changeSignalFormat(kHD720p50);
    EXPECT_EQ(in->status(), KXBMStatus::Available);
    // The format change has stopped capture, so hot-swap is allowed first and capture is then
    // started again.
    in->setAllowHotSwap(true);
    in->start();
    device->changeSignalFormat(kHD1080p25);
    EXPECT_EQ(in->status(), KXBMStatus::Capturing);
    EXPECT_EQ(in->inputModeInUse(), kHD1080p25);
    // Detection: running while detecting, capturing in the found mode.
    device->setSignalMode(kHD720p50);
    // The requested mode differs from the signal on purpose: asked for 1080p25 with detection on,
    // the input must end up in 720p50, which it can learn just from the signal.
    in->setInputModeInUse(kHD1080p25, true);
    EXPECT_EQ(in->status(), KXBMStatus::Detecting);
    EXPECT_TRUE(KXBMInput::isStatusRunning(in->status()));
    // The arriving frame ends the detection; until then the status stays at Detecting.
    device->sendFrame(pixel, 1, 1, 4);
    EXPECT_EQ(in->status(), KXBMStatus::Capturing);
    EXPECT_EQ(in->inputModeInUse(), kHD720p50);
    in->setInputModeInUse(kHD1080p25, true);
    device->failDetection();
    EXPECT_EQ(in->status(), KXBMStatus::DetectFailed);
    EXPECT_FALSE(in->isRunning());
    // An unsupported mode is refused.
    in->setInputModeInUse(kNTSC);
    in->start();
    EXPECT_EQ(in->status(), KXBMStatus::Error);
    // stop() also clears the error, so the input is available again without being plugged in anew.
    in->stop();
    EXPECT_EQ(in->status(), KXBMStatus::Available);
    EXPECT_FALSE(device->capturing());
    // A cleared delegate hears nothing more.
    const size_t heard = log.seen.size();
    in->setDelegate(nullptr);
    in->start();
    EXPECT_EQ(log.seen.size(), heard);
    // The first status heard is Capturing, so neither attaching the delegate nor starting reported
    // anything before it.
    EXPECT_EQ(log.seen.front(), KXBMStatus::Capturing);
}

TEST_F(BlackmagicKitTest, AnOutputTakesOnlyItsCardsModes) {
    KXBMHWDetector::plugIn(device);
    Ref<KXBMOutput> out = allBMOutputs()->lockCreateArrayCopy().at(0);
    struct Case {
        uint32_t mode, inUse;
    };
    // Good and unknown modes alternate, so a refused mode must reset the earlier one to 0 in both
    // the output and the device. Leaving 720p50 in place after 0x12345678 would fail.
    for (const Case& c : {Case{kHD720p50, kHD720p50}, Case{0x12345678, 0}, Case{kHD1080p25, kHD1080p25}, Case{0, 0}}) {
        out->setOutputModeInUse(c.mode);
        EXPECT_EQ(out->outputModeInUse(), c.inUse);
        EXPECT_EQ(device->outputMode(), c.inUse);
    }
    out->setNextBuffer(nullptr);
    EXPECT_EQ(out->framesPlayed(), 0u);
}
}  // namespace

TEST_F(BlackmagicKitTest, TheCardsSoundReachesTheDelegateWhileCapturingAndBadBlocksAreDropped) {
    KXBMHWDetector::plugIn(device);
    Ref<KXBMInput> in = input();
    StatusLog log;
    log.input = in.get();
    in->setDelegate(&log);
    const std::vector<int32_t> stereo{1, -1, 2, -2, 3, -3};
    // The result tells whether the card was capturing, not whether the delegate got the sound: the
    // bad blocks below are dropped and still answer true.
    EXPECT_FALSE(device->sendAudio(stereo.data(), 3, 0)) << "not capturing";
    in->start();
    ASSERT_TRUE(device->sendAudio(stereo.data(), 3, 4800));
    ASSERT_EQ(log.sound.size(), 1u);
    EXPECT_EQ(log.sound[0].samples, stereo);
    EXPECT_EQ(log.sound[0].packetTime, 4800);

    // One frame over the limit, with memory really that long, so the block is wrong in its length
    // alone.
    const std::vector<int32_t> long_(size_t(KXBMInput::kMaxAudioFrames + 1) * KXBMInput::kAudioChannels);
    struct Bad {
        const int32_t* samples;
        int64_t frames;
    };
    for (const Bad& bad : {Bad{nullptr, 3}, Bad{stereo.data(), 0}, Bad{stereo.data(), -5},
                           Bad{long_.data(), KXBMInput::kMaxAudioFrames + 1}}) {
        // A new capture for each block, so that a line logged for an earlier one can't satisfy the
        // check.
        logging::Capture lines;
        EXPECT_TRUE(device->sendAudio(bad.samples, bad.frames, 0));
        EXPECT_TRUE(lines.contains("dropped a sound block")) << bad.frames << " frames";
    }
    EXPECT_EQ(log.sound.size(), 1u);
    // A cleared delegate hears nothing more.
    in->setDelegate(nullptr);
    EXPECT_TRUE(device->sendAudio(stereo.data(), 3, 9600));
    EXPECT_EQ(log.sound.size(), 1u);
    in->stop();
}
