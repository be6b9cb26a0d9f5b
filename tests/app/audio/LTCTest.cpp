/*
 * Tests the LTC receiver and sender without sound hardware, checking each against a source other
 * than its counterpart. Receiver tests build a signal with ltctest::signal, push it through a
 * FakeDevice found by name in KXAudioManager, and call processBufferQueue themselves, so the test
 * decides how far decoding lags behind the audio. Sender tests pull blocks from an output device
 * and read them back with libltc or with a small bit reader written here. Times are compared as
 * frame counts, which makes "the next frame" a plain +1 even across dropped labels. The device
 * registry and the receiver registry are shared by the whole process, so the rigs and tests take
 * out what they put in.
 */
#include <gtest/gtest.h>
#include <ltc.h>

#include <atomic>
#include <latch>
#include <thread>

#include "app/audio/LTCReceiver.h"
#include "app/audio/LTCSender.h"
#include "platform/foundation/Log.h"
#include "tests/app/audio/LTCSupport.h"

using ltctest::FakeDevice;
using ltctime::Label;

namespace {
// Counts change callbacks. Registry tests also use it merely as a delegate that keeps a receiver
// in use.
struct Listener : LTCReceiverDelegate {
    int changes = 0;
    bool on = true;
    void ltcReceiverChanged(LTCReceiver&) override { ++changes; }
    bool enabled() const override { return on; }
};

// An input device in the registry and a receiver listening to one of its channels.
struct InputRig {
    Ref<FakeDevice> device;
    Ref<LTCReceiver> receiver = LTCReceiver::make();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    InputRig(double rate, uint32_t channels = 2, int channel = 0, const std::string& name = "LTC In") {
        device = FakeDevice::make(name, rate, channels, 0);
        KXAudioManager::addDevice(device);
        receiver->setInputDeviceByName(name);
        receiver->setTargetAudioChannel(channel);
        receiver->addDelegate(listener);
    }
    // The receiver lets go before its device leaves the registry; the other order is the "removed
    // while in use" case, which logs an error.
    ~InputRig() {
        receiver->prepareToBeDeleted();
        KXAudioManager::removeDevice(device);
    }
    // Pushes mono samples onto every channel in blocks, decoding after every `perTick` blocks.
    void feed(const std::vector<float>& mono, uint32_t block, int perTick) {
        // The samples are mono, so each one is copied to all channels and the receiver finds the
        // signal whichever valid channel it listens to.
        const uint32_t channels = device->inputChannelCount();
        int blocks = 0;
        for (size_t at = 0; at < mono.size(); at += block) {
            // The last block is shorter when the signal is not a multiple of the block size.
            const size_t n = std::min<size_t>(block, mono.size() - at);
            std::vector<float> inter(n * channels);
            for (size_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < channels; ++c) inter[i * channels + c] = mono[at + i];
            auto b = KXMutableAudioBuffer::make();
            b->setDataWithBufferData(inter.data(), inter.size() * 4, uint32_t(n), channels, device->sampleRate());
            device->pushAudioBufferToInputDelegates(b);
            // A larger perTick stands for a slower control thread: with 512-sample blocks and
            // perTick 7, 3584 samples pile up between two decodes.
            if (++blocks % perTick == 0) receiver->processBufferQueue();
        }
        // Decodes what is left when the number of blocks is not a multiple of perTick; without it
        // the last frames could stay in the queue unread.
        receiver->processBufferQueue();
    }
};

// The fps must be the rate of the signal that was read, since the same label stands for another
// count at another rate.
int64_t frames(const LTCTimecode& t, double fps) {
    return ltctime::labelToFrames({t.hours, t.minutes, t.seconds, t.frame}, fps);
}
}  // namespace

// At 29.97 drop-frame, labels 0 and 1 are skipped at the start of each minute except every tenth.
// So 0:01:00.02 is 1802 - 2 = 1800, directly after 1799, and ten minutes hold 18000 - 9 * 2 =
// 17982 frames. The cases sit on both sides of a minute that skips, of a tenth minute that does
// not, and at the end of the day.
TEST(LTCTimecodeTest, DropFrameLabelsAndSeconds) {
    struct Case {
        Label label;
        int64_t frames;
    } cases[] = {
        {{0, 0, 59, 29}, 1799},
        {{0, 1, 0, 2}, 1800},
        {{0, 9, 59, 29}, 17981},
        {{0, 10, 0, 0}, 17982},
        {{0, 10, 0, 1}, 17983},
        {{0, 11, 0, 2}, 17982 + 1800},
        {{23, 59, 59, 29}, 24 * 6 * 17982 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ltctime::labelToFrames(c.label, 29.97), c.frames);
        // The way back is checked too, so an error made alike in both directions cannot hide
        // behind a matching round trip: the count and the label fields are both compared with the
        // table.
        const Label back = ltctime::framesToLabel(c.frames, 29.97);
        EXPECT_EQ(ltctime::labelToFrames(back, 29.97), c.frames);
        EXPECT_EQ(back.minutes, c.label.minutes);
        EXPECT_EQ(back.frame, c.label.frame);
    }
    // Clock seconds go through the 30000/1001 frame count, not straight into the label.
    const Label at60 = ltctime::secondsToLabel(60.0, 29.97);
    // 60 * 30000 / 1001 is 1798.2, so frame 1798 is running, which is 0:59.28 and not 1:00.02.
    EXPECT_EQ((std::vector<int>{at60.minutes, at60.seconds, at60.frame}), (std::vector<int>{0, 59, 28}));
    // The reverse: 1799 * 1001 / 30000 = 60.027 s, although the label still reads 59 seconds.
    EXPECT_NEAR(ltctime::labelToSeconds({0, 0, 59, 29}, 29.97), 60.027, 0.0005);
    const Label l25 = ltctime::secondsToLabel(3725.5, 25);
    // Half a second is 12.5 frames at 25 fps; the fraction is cut off, giving frame 12.
    EXPECT_EQ((std::vector<int>{l25.hours, l25.minutes, l25.seconds, l25.frame}), (std::vector<int>{1, 2, 5, 12}));
    // Labels wrap at 24 hours, so hour 25 reads as hour 1.
    EXPECT_EQ(ltctime::secondsToLabel(25 * 3600.0, 25).hours, 1);
}

// A signal made from the standard's bit layout decodes to the times it holds and its rate.
TEST(LTCReceiverTest, DecodesIndependentSignalAtEachRate) {
    struct Case {
        double rate, fps, expectedFps;
    } cases[] = {{48000, 25, 25}, {48000, 29.97, 29.97}, {44100, 30, 30}, {96000, 25, 25}, {48000, 24, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.fps << " fps");
        InputRig rig(c.rate);
        const int64_t first = ltctime::labelToFrames({1, 2, 3, 4}, c.fps);
        // Two seconds of signal; at 29.97 the product 59.94 is cut to 59 whole frames.
        const int count = int(2 * c.fps);
        auto s = ltctest::signal(c.rate, c.fps, first, count, 0.4f);
        // The level climbs from half to full, 0.2 to 0.4, so decoding must not depend on a fixed
        // amplitude. The noise is added afterwards and therefore stays the same size throughout,
        // being strongest in relation to the signal at the start.
        for (size_t i = 0; i < s.size(); ++i) s[i] *= float(0.5 + 0.5 * double(i) / double(s.size()));
        ltctest::addNoise(s, 0.02f);
        rig.feed(s, 512, 3);
        EXPECT_TRUE(rig.receiver->signalDetected());
        EXPECT_DOUBLE_EQ(rig.receiver->fps(), c.expectedFps);
        const auto last = rig.receiver->lastTimecode();
        // One frame of slack, because noise can blur the edge that ends the last frame.
        EXPECT_NEAR(double(frames(last, c.fps)), double(first + count - 1), 1.0);
        EXPECT_EQ(last.dropFrame, ltctime::isDropFrame(c.fps));
        // The receiver's time must be the clock time of the label it holds, whichever frame was
        // read last, so the expectation is derived from that label and not from the signal's
        // length.
        const double expected = ltctime::labelToSeconds(ltctime::framesToLabel(frames(last, c.fps), c.fps), c.fps);
        EXPECT_NEAR(rig.receiver->currentTime(), expected, 1e-9);
        EXPECT_GT(rig.receiver->signalLevel(), 0.5);
        EXPECT_GE(rig.listener->changes, 1);
    }
}

TEST(LTCReceiverTest, DropFrameLabelReadsAsClockSeconds) {
    InputRig rig(48000);
    const int64_t at = ltctime::labelToFrames({0, 0, 59, 29}, 29.97);
    // 41 frames starting 40 before the wanted one make 0:00:59.29 the very last frame. The extra
    // bit that signal() appends supplies its closing edge, so the exact label can be demanded
    // here.
    rig.feed(ltctest::signal(48000, 29.97, at - 40, 41), 480, 2);
    ASSERT_EQ(rig.receiver->smpteString(), "0:0:59.29");
    // Read straight from the label, 59 + 29/30 would give 59.967; the clock time of frame 1799 is
    // 60.027.
    EXPECT_NEAR(rig.receiver->currentTime(), 60.027, 0.0005);
}

// Blocks of 512 samples decoded every 7 blocks: at 96 kHz a 25 fps frame is longer than what
// a queue bounded to a few thousand samples keeps, so it must still lock within a second.
TEST(LTCReceiverTest, LocksAt96kHzWithSlowTicks) {
    InputRig rig(96000);
    // A frame is 96000 / 25 = 3840 samples, while one tick brings 7 * 512 = 3584, so no single
    // tick carries a whole frame. 25 frames from 100 end at 124.
    rig.feed(ltctest::signal(96000, 25, 100, 25), 512, 7);
    EXPECT_TRUE(rig.receiver->signalDetected());
    EXPECT_DOUBLE_EQ(rig.receiver->fps(), 25);
    EXPECT_NEAR(double(frames(rig.receiver->lastTimecode(), 25)), 124, 1);
}

// A control thread that stalls lets the queue grow; after the stall the times are right.
TEST(LTCReceiverTest, StallGivesNoWrongTime) {
    // One short stall of five frames and one of 1.5 s; both end while signal is still coming, so
    // recovery can be observed.
    for (const double stall : {0.2, 1.5}) {
        SCOPED_TRACE(stall);
        InputRig rig(48000);
        const auto s = ltctest::signal(48000, 25, 0, 125);
        // With 1.5 s the stall runs from sample 48000 to 120000, out of about 240000.
        const size_t stallStart = 48000, stallEnd = stallStart + size_t(stall * 48000);
        int64_t lastSeen = -1;
        bool wrong = false;
        for (size_t at = 0; at < s.size(); at += 480) {
            const size_t n = std::min<size_t>(480, s.size() - at);
            std::vector<float> inter(n * 2);
            for (size_t i = 0; i < n; ++i) inter[2 * i] = inter[2 * i + 1] = s[at + i];
            auto b = KXMutableAudioBuffer::make();
            b->setDataWithBufferData(inter.data(), inter.size() * 4, uint32_t(n), 2, 48000);
            rig.device->pushAudioBufferToInputDelegates(b);
            // Audio keeps arriving during the stall; only the decoding stops, which is what makes
            // the queue grow.
            if (at >= stallStart && at < stallEnd) continue;
            rig.receiver->processBufferQueue();
            // While the signal counts as dropped there is no time to judge.
            if (rig.receiver->signalDropped()) continue;
            // The frame read is never later than the audio pushed, nor earlier than the last one.
            const int64_t f = frames(rig.receiver->lastTimecode(), 25);
            // A frame is 48000 / 25 = 1920 samples, so after 96000 samples no frame above 50 can
            // have been heard. A stale or misplaced queue would show up as a step back or as a
            // time ahead of the audio.
            if (f < lastSeen || double(f) > double(at + n) / 1920.0) wrong = true;
            lastSeen = f;
        }
        EXPECT_FALSE(wrong);
        // 124 is the last of the 125 frames, so the receiver must also have caught up, not merely
        // stayed silent after the stall.
        EXPECT_EQ(lastSeen, 124);
    }
}

// A clean signal read in passes shorter than a frame (60 passes a second, frames at 24, 25 and
// 30 a second) is never dropped once its first frame is read.
TEST(LTCReceiverTest, PassesShorterThanAFrameAreNoDropout) {
    for (const int fps : {24, 25, 30}) {
        SCOPED_TRACE(fps);
        InputRig rig(48000);
        const auto s = ltctest::signal(48000, fps, 0, 2 * fps);
        int passes = 0, dropped = 0;
        bool read = false;
        // 800 samples are 1/60 s, while a frame takes 2000, 1920 or 1600 samples at 24, 25 and 30
        // fps. Many passes therefore complete no new frame, and that alone must not count as a
        // dropout.
        for (size_t at = 0; at < s.size(); at += 800) {
            const size_t n = std::min<size_t>(800, s.size() - at);
            std::vector<float> inter(n * 2);
            for (size_t i = 0; i < n; ++i) inter[2 * i] = inter[2 * i + 1] = s[at + i];
            auto b = KXMutableAudioBuffer::make();
            b->setDataWithBufferData(inter.data(), inter.size() * 4, uint32_t(n), 2, 48000);
            rig.device->pushAudioBufferToInputDelegates(b);
            rig.receiver->processBufferQueue();
            // Frame 0 has the same label as a receiver that has read nothing, so reading counts as
            // begun from the first label that is not zero.
            read = read || rig.receiver->lastTimecode().frame > 0 || rig.receiver->lastTimecode().seconds > 0;
            if (!read) continue;
            ++passes;
            if (rig.receiver->signalDropped()) ++dropped;
        }
        // Two seconds make about 120 passes; the lower bound keeps the dropout check from passing
        // because hardly any pass was counted.
        EXPECT_GT(passes, 60);
        EXPECT_EQ(dropped, 0) << "of " << passes << " passes";
    }
}

// A dropout in the signal: no time while it lasts, the right times again after it.
TEST(LTCReceiverTest, DropoutGivesNoTimeThenTheRightOne) {
    InputRig rig(48000);
    auto s = ltctest::signal(48000, 25, 0, 50);
    // At 1920 samples a frame, this silences frames 20 to 24.
    std::fill(s.begin() + 38400, s.begin() + 48000, 0.0f);  // 0.8 s to 1.0 s
    bool droppedInside = false, wrong = false;
    int64_t lastSeen = -1;
    // Each step feeds one frame's worth of samples, so the state can be looked at between frames.
    for (size_t at = 0; at < s.size(); at += 1920) {
        const std::vector<float> part(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + 1920)));
        rig.feed(part, 480, 4);
        // Only steps lying wholly in the silence and starting a full frame after its beginning are
        // asked for a dropout: those for frames 21 to 24. During the first silent frame the
        // receiver may still hold its last time.
        if (at >= 40320 && at + 1920 <= 48000) droppedInside = droppedInside || rig.receiver->signalDropped();
        if (rig.receiver->signalDropped()) continue;
        const int64_t f = frames(rig.receiver->lastTimecode(), 25);
        // After the step that starts at sample 1920 * k, no frame above k + 1 is plausible; going
        // back is wrong as well.
        if (f < lastSeen || f > int64_t((at + 1920) / 1920)) wrong = true;
        lastSeen = f;
    }
    EXPECT_TRUE(droppedInside);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(lastSeen, 49);
}

// No case may produce a time, whether the samples hold no complete frame or the device's settings
// rule out decoding. A null log means that nothing is asked of the log for that case.
TEST(LTCReceiverTest, BadInputGivesNoTimeAndALogLine) {
    struct Case {
        const char* what;
        double rate;
        uint32_t channels;
        int channel;
        std::vector<float> signal;
        const char* log;
    } cases[] = {
        {"noise", 48000, 2, 0,
         [] {
             // addNoise has a fixed default seed, so this is the same noise on each run and the
             // result cannot vary by chance.
             std::vector<float> s(48000);
             ltctest::addNoise(s, 0.8f);
             return s;
         }(),
         nullptr},
        {"silence", 48000, 2, 0, std::vector<float>(48000), nullptr},
        {"truncated frame", 48000, 2, 0,
         [] {
             auto s = ltctest::signal(48000, 25, 0, 1);
             // Half a frame ends before bit 64, where the sync word starts, so there is nothing to
             // lock on to.
             s.resize(s.size() / 2);
             return s;
         }(),
         nullptr},
        {"rate 0", 0, 2, 0, ltctest::signal(48000, 25, 0, 10), "sample rate"},
        {"rate 1e9", 1e9, 2, 0, ltctest::signal(48000, 25, 0, 10), "sample rate"},
        {"channel past the device's", 48000, 2, 2, ltctest::signal(48000, 25, 0, 10), "past the device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Capturing starts before the rig is built, so lines logged while the device and channel
        // are being set are counted too.
        logging::Capture log;
        InputRig rig(c.rate, c.channels, c.channel);
        rig.feed(c.signal, 512, 2);
        EXPECT_FALSE(rig.receiver->signalDetected());
        EXPECT_LE(rig.receiver->currentTime(), 0);
        EXPECT_EQ(rig.receiver->lastTimecode().frame, 0);
        if (c.log) {
            // Exactly one line, although the signal arrives in dozens of blocks: the message must
            // not repeat for each of them.
            EXPECT_EQ(log.count(c.log), 1u);
        }
    }
    logging::Capture log;
    InputRig rig(48000);
    rig.receiver->setTargetAudioChannel(-1);
    // A refused channel leaves the earlier one in place, here 0.
    EXPECT_EQ(rig.receiver->targetAudioChannel(), 0);
    EXPECT_TRUE(log.contains("channel -1 refused"));
}

TEST(LTCReceiverTest, RegistrySharesOneReceiverPerDeviceAndChannel) {
    auto& registry = LTCGlobalController::shared();
    // One vector for each thread, so the threads share nothing but the registry and need no lock
    // of their own.
    std::vector<Ref<LTCReceiver>> got[2];
    std::thread threads[2];
    std::latch start(2);  // both ask for the first receiver together
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 1000; ++i) got[t].push_back(registry->receiverForInputDeviceNamed("Shared In", 1));
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 2; ++t)
        for (const auto& r : got[t]) EXPECT_EQ(r, got[0][0]);
    // The channel is part of the key: another channel of the same device gets its own receiver.
    EXPECT_NE(registry->receiverForInputDeviceNamed("Shared In", 2), got[0][0]);
    EXPECT_EQ(registry->receiverForInputDeviceNamed("", 0), nullptr);
    EXPECT_EQ(registry->receiverForInputDeviceNamed("Shared In", -1), nullptr);
    auto listener = std::make_shared<Listener>();
    got[0][0]->addDelegate(listener);
    // Pruning goes by delegates. The receiver for channel 2 has none and goes; the one for channel
    // 1 stays because of the listener.
    registry->pruneReceivers();
    EXPECT_EQ(registry->receiverCount(), 1u);
    got[0][0]->removeDelegate(listener.get());
    registry->pruneReceivers();
    // `got` still holds references to the receiver at this point, so a reference alone does not
    // keep it in the registry.
    EXPECT_EQ(registry->receiverCount(), 0u);
}

// A receiver handed out with its delegate joined is never torn down by a prune on another
// thread: each look-up makes a fresh receiver (no delegate holds one between rounds) while
// the pruner runs all the time.
TEST(LTCReceiverTest, AReceiverHandedOutWithItsDelegateOutlivesAConcurrentPrune) {
    auto& registry = LTCGlobalController::shared();
    constexpr int kJoiners = 4, kRounds = 300;
    std::atomic<int> joinersLeft{kJoiners}, lost{0};
    // One more than the joiners, for the pruner, so that pruning is under way when the look-ups
    // begin.
    std::latch start(kJoiners + 1);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        start.arrive_and_wait();
        while (joinersLeft.load() > 0) registry->pruneReceivers();
    });
    for (int t = 0; t < kJoiners; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                auto listener = std::make_shared<Listener>();
                // The listener is passed into the look-up itself. With a separate addDelegate
                // afterwards, a prune could fall between the two calls and remove a receiver that
                // has no delegate yet.
                Ref<LTCReceiver> r = registry->receiverForInputDeviceNamed("Pruned In", t, listener);
                // Each joiner uses its own channel t, so its own listener must be the only
                // delegate; a null receiver or another count means that a prune got in between.
                if (!r || r->delegateCount() != 1) ++lost;
                // Dropping the delegate makes the receiver prunable again, so a later round can
                // meet a new one.
                if (r) r->removeDelegate(listener.get());
            }
            // The pruner loops until this reaches zero; a joiner that left without counting down
            // would make the join below hang.
            --joinersLeft;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(lost.load(), 0);
    // The pruner may stop before it has seen the last receivers released, so one more pass clears
    // them before the count is checked.
    registry->pruneReceivers();
    EXPECT_EQ(registry->receiverCount(), 0u);
}

namespace {
// An output device and a sender writing into it; `render` plays blocks and keeps one channel.
struct OutputRig {
    Ref<FakeDevice> device;
    Ref<LTCSender> sender = LTCSender::make();
    OutputRig(double rate, int64_t format, uint32_t channels = 2, int channel = 1) {
        device = FakeDevice::make("LTC Out", rate, 0, channels);
        KXAudioManager::addDevice(device);
        // The format is an index: 0 is 24 fps, 1 is 25, 2 is 29.97 and 3 is 30, as SeeksAndFormats
        // checks.
        sender->setFormat(format);
        sender->setTargetAudioChannel(channel);
        sender->setOutputDeviceByName("LTC Out");
    }
    ~OutputRig() {
        sender->prepareToBeDeleted();
        KXAudioManager::removeDevice(device);
    }
    // Renders whole blocks, so the result can be longer than `total`: 12000 samples in blocks of
    // 512 come out as 12288. `keep` must be below the device's channel count.
    std::vector<float> render(size_t total, uint32_t block, uint32_t keep) {
        const uint32_t channels = device->outputChannelCount();
        auto buffer =
            KXAudioBufferABL::createWithFrameCount(block, audio::floatDescription(device->sampleRate(), channels));
        std::vector<float> out;
        out.reserve(total);
        for (size_t done = 0; done < total; done += block) {
            // The buffer is reused, so it is cleared before each pull; otherwise samples of the
            // last block could pass for new output.
            std::fill_n(buffer->mutableBufferData(), size_t(block) * channels, 0.0f);
            device->pullAudioBufferFromOutputDelegates(buffer);
            for (uint32_t i = 0; i < block; ++i) out.push_back(buffer->mutableBufferData()[i * channels + keep]);
        }
        return out;
    }
};

// libltc's decoder over a whole signal: the frame counts it read, in order.
std::vector<int64_t> decodeWithLibrary(const std::vector<float>& s, double rate, double fps) {
    // The first argument is the expected samples per video frame, a starting value the decoder
    // adapts, so cutting 1601.6 to 1601 does no harm. The second is the length of its frame queue.
    LTCDecoder* d = ltc_decoder_create(int(rate / fps), 64);
    std::vector<int64_t> out;
    std::vector<float> chunk;
    for (size_t at = 0; at < s.size(); at += 4096) {
        // The library takes a non-const pointer, hence the copy into `chunk`.
        chunk.assign(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + 4096)));
        ltc_decoder_write_float(d, chunk.data(), chunk.size(), ltc_off_t(at));
        LTCFrameExt f;
        // The queue is emptied after each chunk. 4096 samples hold about two or three frames at
        // these rates, far below the 64 it has room for, so none is lost.
        while (ltc_decoder_read(d, &f) > 0) {
            SMPTETimecode t;
            ltc_frame_to_time(&t, &f.ltc, 0);
            out.push_back(ltctime::labelToFrames({t.hours, t.mins, t.secs, t.frame}, fps));
        }
    }
    ltc_decoder_free(d);
    return out;
}
}  // namespace

// Ten minutes at 48 kHz in 29.97 drop-frame: the frames played vary in length, and exactly
// what the encoder made is played, so the count holds and no frame jumps.
TEST(LTCSenderTest, TenMinutesOfDropFrameCountAndRunOn) {
    OutputRig rig(48000, 2);
    const auto s = rig.render(size_t(600 * 48000), 1024, 1);
    const auto got = decodeWithLibrary(s, 48000, 29.97);
    ASSERT_FALSE(got.empty());
    // 600 * 30000 / 1001 is 17982.02 frames. The slack allows for a frame lost at the start or cut
    // off at the end.
    EXPECT_NEAR(double(got.size()), 17982, 1.5);
    int jumps = 0;
    // A single lost or doubled frame would show here even if the total still fell within the
    // slack.
    for (size_t i = 1; i < got.size(); ++i) jumps += got[i] != got[i - 1] + 1;
    EXPECT_EQ(jumps, 0);
    EXPECT_NEAR(double(got.back()), 17981, 1.5);
}

TEST(LTCSenderTest, SeeksAndFormats) {
    struct Case {
        int64_t format;
        double seek;
        Label expected;
        double fps;
    } cases[] = {
        {2, 60.0, {0, 0, 59, 28}, 29.97}, {1, 3725.5, {1, 2, 5, 12}, 25}, {1, 25 * 3600.0, {1, 0, 0, 0}, 25},
        {0, 10.0, {0, 0, 10, 0}, 24},     {3, 1.5, {0, 0, 1, 15}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seek);
        OutputRig rig(48000, c.format);
        EXPECT_DOUBLE_EQ(rig.sender->fps(), c.fps);
        // Lets the encoder run for a quarter of a second first, so the seek has to move a running
        // signal.
        rig.render(48000 / 4, 512, 1);
        rig.sender->seekToTimeInSeconds(c.seek);
        const auto s = rig.render(48000, 512, 1);
        const auto got = decodeWithLibrary(s, 48000, c.fps);
        const int64_t want = ltctime::labelToFrames(c.expected, c.fps);
        ASSERT_FALSE(got.empty());
        // The frames after the seek run on from the requested label.
        bool found = false;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] == want) {
                found = true;
                // Frames from before the seek may still come first, so the wanted label is
                // searched for. From there on each frame must be one higher: with 20 frames after
                // it, the last must be want + 20.
                EXPECT_EQ(got.back(), want + int64_t(got.size() - 1 - i));
            }
        EXPECT_TRUE(found);
    }
    // A seek within two frames of the running time leaves the encoder alone; a farther one moves it.
    for (const auto& [offset, after] : {std::pair{0.04, 0.04}, std::pair{0.12, 0.16}}) {
        OutputRig rig(48000, 1);
        rig.render(48000, 480, 1);
        const double running = rig.sender->lastEncodedTime();
        rig.sender->seekToTimeInSeconds(running + offset);
        rig.render(1920, 480, 1);
        // A frame is 0.04 s and 1920 samples render exactly one. The seek by one frame is ignored,
        // so only that frame is added: 0.04. The seek by three frames is carried out and the frame
        // follows it: 0.12 + 0.04 = 0.16.
        EXPECT_NEAR(rig.sender->lastEncodedTime(), running + after, 1e-9);
    }
}

// The encoder's signal read by the test's own reader of the bit layout: bits back into labels.
TEST(LTCSenderTest, OutputMatchesTheBitLayout) {
    OutputRig rig(48000, 1);
    rig.sender->seekToTimeInSeconds(3725.5);
    const auto s = rig.render(48000, 480, 1);
    // Zero crossings to bit lengths: a long interval is a zero, two short ones a one.
    const double bit = 48000.0 / 25 / 80;
    std::vector<int> bits;
    size_t lastCross = 0;
    bool pendingShort = false;
    for (size_t i = 1; i < s.size(); ++i) {
        // Only changes of sign matter, so the reader does not depend on the level or on the shape
        // of the edges.
        if ((s[i - 1] < 0) == (s[i] < 0)) continue;
        const double len = double(i - lastCross);
        lastCross = i;
        // A bit is 24 samples, so a zero gives intervals near 24 and a one two near 12; the limit
        // of 18 lies midway. A long interval also clears a pending short one, which brings the
        // pairing back in step if reading began in the middle of a bit.
        if (len > 0.75 * bit) {
            bits.push_back(0);
            pendingShort = false;
        } else if (pendingShort) {
            bits.push_back(1);
            pendingShort = false;
        } else {
            pendingShort = true;
        }
    }
    const int sync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    std::vector<int64_t> labels;
    // `i` is the end of an 80-bit window, and the sync word fills its last 16 bits. Sliding by one
    // bit finds frames wherever the first one starts.
    for (size_t i = 80; i <= bits.size(); ++i) {
        if (!std::equal(sync, sync + 16, bits.begin() + long(i - 16))) continue;
        const auto f = bits.begin() + long(i - 80);
        auto field = [&](int first, int count) {
            int v = 0;
            // The lowest bit of each field is sent first.
            for (int k = 0; k < count; ++k) v |= f[first + k] << k;
            return v;
        };
        const Label l{field(48, 4) + 10 * field(56, 2), field(32, 4) + 10 * field(40, 3),
                      field(16, 4) + 10 * field(24, 3), field(0, 4) + 10 * field(8, 2)};
        labels.push_back(ltctime::labelToFrames(l, 25));
    }
    // One second holds 25 frames at most; the first and last may be incomplete.
    ASSERT_GT(labels.size(), 20u);
    const int64_t want = ltctime::labelToFrames({1, 2, 5, 12}, 25);
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end());
    // The distance in frames from the wanted label to the last one must equal the number of labels
    // after it, so none was skipped or repeated.
    EXPECT_EQ(labels.back() - want,
              int64_t(labels.size()) - 1 - (std::find(labels.begin(), labels.end(), want) - labels.begin()));
}

TEST(LTCSenderTest, WritesOnlyIntoItsChannel) {
    struct Case {
        const char* what;
        double rate;
        int channel;
        bool writes;
        const char* log;
    } cases[] = {
        {"in range", 48000, 1, true, nullptr},
        {"channel past the device's", 48000, 2, false, nullptr},
        {"rate 0", 0, 0, false, "refused"},
        {"rate 1e9", 1e9, 0, false, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logging::Capture log;
        OutputRig rig(c.rate, 1, 2, c.channel);
        // A larger block than the device has channels for: everything beyond stays untouched.
        std::vector<float> block(512 * 2 + 64, 0.25f);
        rig.sender->writeToSamples(block.data(), 512, 2);
        int changed = 0;
        for (size_t i = 0; i < block.size(); ++i) changed += block[i] != 0.25f;
        for (size_t i = 1024; i < block.size(); ++i) EXPECT_EQ(block[i], 0.25f);
        if (c.writes) {
            EXPECT_GT(changed, 400);
        } else {
            EXPECT_EQ(changed, 0);
        }
        if (c.log) {
            EXPECT_EQ(log.count(c.log), 1u);
        }
    }
    logging::Capture log;
    OutputRig rig(48000, 1);
    rig.sender->loadSnapshot(Value::dictionary({{"targetAudioChannel", -1}, {"format", 0}}));
    // The snapshot's channel is refused and the rig's 1 stays, while its format is still taken:
    // one bad value does not discard the others.
    EXPECT_EQ(rig.sender->targetAudioChannel(), 1);
    EXPECT_DOUBLE_EQ(rig.sender->fps(), 24);
    EXPECT_TRUE(log.contains("refused"));
    const Value snap = rig.sender->createSnapshot();
    EXPECT_EQ(snap["format"].toInt(), 0);
    EXPECT_EQ(snap["preferredAudioDeviceName"].toString(), "");
}

// A device that goes away is logged and forgotten; one that comes back by name is used again.
TEST(LTCDeviceTest, RemovedDeviceIsLoggedAndRetriedByName) {
    logging::Capture log;
    InputRig in(48000, 2, 0, "LTC Replug In");
    OutputRig out(48000, 1);
    in.feed(ltctest::signal(48000, 25, 50, 10), 480, 2);
    ASSERT_FALSE(in.receiver->signalDropped());
    KXAudioManager::removeDevice(in.device);
    // Leaving the registry and being torn down are separate steps; both are carried out for each
    // device before the results are checked.
    in.device->prepareToBeDeleted();
    KXAudioManager::removeDevice(out.device);
    out.device->prepareToBeDeleted();
    EXPECT_TRUE(log.contains("err: audio device was removed while in use by LTC input"));
    EXPECT_TRUE(log.contains("err: audio device was disconnected while in use for LTC output"));
    // -1 is the receiver's "no time", which keeps it apart from a real time of 0.
    EXPECT_EQ(in.receiver->currentTime(), -1);
    EXPECT_TRUE(in.receiver->deviceWasDisconnected());
    EXPECT_TRUE(out.sender->deviceWasDisconnected());

    // New device objects that share only the name with the old ones. They replace the rigs'
    // members, so feed, render and the destructors work on the devices now registered.
    in.device = FakeDevice::make("LTC Replug In", 48000, 2, 0);
    KXAudioManager::addDevice(in.device);
    out.device = FakeDevice::make("LTC Out", 48000, 0, 2);
    KXAudioManager::addDevice(out.device);
    // Adding the device is enough to reconnect; neither the receiver nor the sender is given the
    // name again.
    EXPECT_FALSE(in.receiver->deviceWasDisconnected());
    EXPECT_FALSE(out.sender->deviceWasDisconnected());
    in.feed(ltctest::signal(48000, 25, 200, 10), 480, 2);
    // Ten frames from 200 end at 209; a label left from the first signal would be at most 59.
    EXPECT_EQ(frames(in.receiver->lastTimecode(), 25), 209);
    const auto s = out.render(9600, 480, 1);
    EXPECT_FALSE(decodeWithLibrary(s, 48000, 25).empty());
}
