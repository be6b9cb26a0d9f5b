/*
 * Feeds hand-made capture buffers to the live audio devices and checks the interleaved float
 * blocks their delegates receive. Block produces the input from a ramp whose value depends on
 * frame and channel, so a shifted frame or swapped channel changes the result, and Collector keeps
 * the output. Delegates also control running: the first one added starts the device and its
 * source, and removing the last one stops the device. The capture device delivers as buffers
 * arrive, while the NDI device delivers on an audio clock that the test moves by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/audio/KXAudioManager.h"
#include "app/audio/KXLiveAudioDevices.h"
#include "kits/audiokit/KXAudioClockThread.h"

namespace {
// Counts its starts and does not react to being stopped: `running` stays true until a test changes
// it, which lets a device meet a source that is already running.
struct Input : KXLiveAudioSource {
    bool running = false;
    int starts = 0;
    bool isRunning() const override { return running; }
    void start() override {
        running = true;
        ++starts;
    }
};

// Keeps references, not copies. The tests read early blocks after later ones have arrived, so each
// delivery must come in a buffer that is not overwritten.
struct Collector : KXAudioInputDeviceDelegate, KXAudioRawInputDeviceDelegate {
    std::vector<Ref<KXAudioBuffer>> blocks;
    std::vector<Ref<KXAudioBufferABL>> raws;
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& b) override { blocks.push_back(b); }
    void audioDeviceDidReceiveSampleBuffer(KXAudioDevice&, const Ref<KXAudioBufferABL>& b) override {
        raws.push_back(b);
    }
};

// Repeats every 5000 frames and stays below 1: the highest value with eight channels is 0.4999 +
// 0.35, so scaling by 32768 fits into 16 bits.
float ramp(uint64_t frame, uint32_t channel) { return float(frame % 5000) * 1e-4f + 0.05f * float(channel); }

// One capture buffer of a ramp: non-interleaved float (one buffer per channel), or interleaved
// 16-bit integers.
struct Block {
    // `list` points into `planes` or `ints`, so a Block must outlive each use of its list, and a
    // copy would still point into the original.
    std::vector<std::vector<float>> planes;
    std::vector<int16_t> ints;
    AudioBufferList list;
    AudioStreamBasicDescription format;
    Block(uint64_t first, uint32_t frames, uint32_t channels, double rate, bool int16) {
        if (int16) {
            format = audio::int16Description(rate, channels);
            ints.resize(size_t(frames) * channels);
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    ints[size_t(f) * channels + c] = int16_t(std::lrint(ramp(first + f, c) * 32768));
            list.mBuffers = {{channels, uint32_t(ints.size() * 2), ints.data()}};
            return;
        }
        format = audio::floatDescription(rate, channels, true);
        // All planes get their full size before pointers to them are taken; growing the vectors
        // later would leave the list pointing at freed memory.
        planes.assign(channels, std::vector<float>(frames));
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t f = 0; f < frames; ++f) planes[c][f] = ramp(first + f, c);
            list.mBuffers.push_back({1, frames * 4, planes[c].data()});
        }
    }
};
}  // namespace

// Non-interleaved capture buffers come out as interleaved float blocks of the same frame count,
// one block behind (the converter's lead); a format change reconfigures the device.
TEST(LiveAudioDeviceTest, CaptureBuffersBecomeInterleavedBlocksAndFollowFormatChanges) {
    auto input = std::make_shared<Input>();
    auto device = KXAVFAudioDevice::createWithName("Capture 1", "cam-1", input);
    ASSERT_TRUE(device);
    EXPECT_FALSE(KXAVFAudioDevice::createWithName("", "x", input));
    KXAudioManager::addDevice(device);
    // The device is found under its second argument, the identifier, not only under its display
    // name.
    EXPECT_EQ(KXAudioManager::defaultManager()->deviceNamed("cam-1"), device);
    auto sink = std::make_shared<Collector>();
    device->addInputDelegate(sink);
    device->addRawInputDelegate(sink);
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(input->starts, 1);

    for (uint64_t b = 0; b < 4; ++b) {
        Block block(b * 1024, 1024, 2, 48000, false);
        device->receivedSampleBuffer(&block.list, block.format, 1024);
    }
    // Input is counted for one plane, 1024 frames of 4 bytes. Output is interleaved stereo and
    // takes 8 bytes a frame.
    EXPECT_EQ(device->audioConverter()->inputBufferSize(), 1024u * 4);
    EXPECT_EQ(device->audioConverter()->outputBufferSize(), 1024u * 8);
    ASSERT_EQ(sink->blocks.size(), 4u);
    ASSERT_EQ(sink->raws.size(), 4u);
    // Starts at 1 because of the lead: block b carries the input of block b - 1, so block 0 has no
    // complete input to compare with. The rate does not change, so the samples must match exactly.
    for (size_t b = 1; b < 4; ++b) {
        const auto& out = sink->blocks[b];
        ASSERT_EQ(out->numberOfSamples(), 1024u);
        ASSERT_EQ(out->numberOfChannels(), 2u);
        for (uint32_t f = 0; f < 1024; f += 97)
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(out->bufferData()[f * 2 + c], ramp((b - 1) * 1024 + f, c)) << b << " " << f;
        EXPECT_EQ(sink->raws[b]->streamDescription().mBytesPerFrame, 8u);
    }

    // 2 → 8 channels of 16-bit integers, in larger blocks: the device follows.
    sink->blocks.clear();
    for (uint64_t b = 0; b < 3; ++b) {
        Block block(b * 4096, 4096, 8, 44100, true);
        device->receivedSampleBuffer(&block.list, block.format, 4096);
    }
    EXPECT_EQ(device->inputChannelCount(), 8u);
    EXPECT_EQ(device->sampleRate(), 44100);
    ASSERT_EQ(sink->blocks.size(), 3u);
    EXPECT_EQ(sink->blocks[2]->numberOfChannels(), 8u);
    EXPECT_EQ(sink->blocks[2]->numberOfSamples(), 4096u);
    // Again one block behind: blocks[2] holds the second input block, which starts at frame 4096.
    // The tolerance covers rounding to 16 bits, about 0.00003.
    EXPECT_NEAR(sink->blocks[2]->bufferData()[100 * 8 + 7], ramp(4096 + 100, 7), 1e-3);

    // Interleaved float exactly: delivered as a copy, without conversion.
    sink->blocks.clear();
    std::vector<float> same(512 * 2, 0.25f);
    AudioBufferList list;
    list.mBuffers = {{2, uint32_t(same.size() * 4), same.data()}};
    device->receivedSampleBuffer(&list, audio::floatDescription(48000, 2), 512);
    // With no conversion there is no lead either: the very first block already carries the
    // samples.
    ASSERT_EQ(sink->blocks.size(), 1u);
    EXPECT_EQ(sink->blocks[0]->bufferData()[1], 0.25f);

    device->removeInputDelegate(sink.get());
    device->removeRawInputDelegate(sink.get());
    EXPECT_FALSE(device->isRunning());
    // A capture input that already runs: the device stays "not running" but still delivers.
    input->running = true;
    device->addInputDelegate(sink);
    EXPECT_FALSE(device->isRunning());
    device->removeInputDelegate(sink.get());
    KXAudioManager::removeDevice(device);
    device->prepareToBeDeleted();
    EXPECT_EQ(device->UIDString(), "");
}

// NDI audio in 512-frame blocks on the device's clock: a change of rate restarts the clock at
// the new rate; stopping and starting again resumes once audio arrives.
TEST(LiveAudioDeviceTest, NDIBlocksFollowTheReceivedFormat) {
    auto input = std::make_shared<Input>();
    auto device = KXNDIAudioDevice::createWithName("Studio (Cam 2)", "ndi-2", input);
    ASSERT_TRUE(device);
    double now = 0;
    // Time comes from `now`, which only the test advances, so the number of blocks does not depend
    // on how fast the machine is.
    device->audioThread()->setTimeSource([&] { return now; }, false);
    auto sink = std::make_shared<Collector>();
    device->addInputDelegate(sink);
    EXPECT_TRUE(input->running);
    EXPECT_FALSE(device->audioThread()->isRunning());  // not before the first audio

    struct Phase {
        double rate;
        uint32_t channels;
    } phases[] = {{48000, 2}, {44100, 2}, {44100, 6}};
    // Runs on across the phases, so the ramp has no break when the format changes.
    uint64_t frame = 0;
    for (const auto& ph : phases) {
        // Six buffers of 480 make 2880 frames, enough for several blocks of 512 even though the
        // sizes do not divide evenly.
        for (int i = 0; i < 6; ++i) {
            Block block(frame, 480, ph.channels, ph.rate, false);
            frame += 480;
            device->receivedAudioBufferList(&block.list, block.format);
            // The clock moves by exactly the duration of the audio just received, 10 ms at 48 kHz,
            // so supply and demand stay level.
            now += 480 / ph.rate;
            device->audioThread()->update();
        }
        EXPECT_EQ(device->audioThread()->sampleRate(), ph.rate);
        EXPECT_EQ(device->inputChannelCount(), ph.channels);
        EXPECT_EQ(device->audioConverter()->inputBufferSize(),
                  4u * KXNDIAudioDevice::kLeadFrames);  // one plane a channel
        ASSERT_FALSE(sink->blocks.empty());
        for (const auto& b : sink->blocks) EXPECT_EQ(b->numberOfSamples(), 512u);
        EXPECT_EQ(sink->blocks.back()->numberOfChannels(), ph.channels);
        // Cleared so that the channel check of the next phase cannot be met by blocks of this one.
        sink->blocks.clear();
    }
    // Stopped with its last delegate, then started again while the input keeps running.
    device->removeInputDelegate(sink.get());
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(device->audioThread()->isRunning());
    device->addInputDelegate(sink);
    // The source never stopped, so the device must not start it a second time.
    EXPECT_EQ(input->starts, 1);
    Block block(frame, 480, 6, 44100, false);
    device->receivedAudioBufferList(&block.list, block.format);
    EXPECT_TRUE(device->audioThread()->isRunning());
    // Neither `now` nor update() has moved since the restart, so the block has to come out of the
    // receiving call itself.
    EXPECT_FALSE(sink->blocks.empty());
    device->removeInputDelegate(sink.get());
    device->prepareToBeDeleted();
}
