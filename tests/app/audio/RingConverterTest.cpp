#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/audio/KXAVFAudioConverter.h"

namespace {
// Writes interleaved ramps block by block and pulls fixed blocks, collecting what comes out.
struct Feed {
    Ref<KXAVFAudioConverter> conv = KXAVFAudioConverter::make();
    uint32_t inChannels, outChannels;
    uint64_t written = 0;  // frames
    std::vector<float> out;
    Feed(double inRate, uint32_t inCh, double outRate, uint32_t outCh, uint32_t pullFrames, uint32_t leadFrames)
        : inChannels(inCh), outChannels(outCh) {
        conv->setInputBufferSize(leadFrames * 4 * inCh);
        conv->setOutputBufferSize(pullFrames * 4 * outCh);
        conv->setVolume(1.0);
        conv->setInputStreamDescription(audio::floatDescription(inRate, inCh));
        conv->setOutputStreamDescription(audio::floatDescription(outRate, outCh));
    }
    static float value(uint64_t frame, uint32_t channel) { return float(frame % 100000) * 1e-5f + float(channel); }
    void write(uint32_t frames) {
        std::vector<float> block(size_t(frames) * inChannels);
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < inChannels; ++c) block[size_t(f) * inChannels + c] = value(written + f, c);
        written += frames;
        AudioBufferList list;
        list.mBuffers = {{inChannels, uint32_t(block.size() * 4), block.data()}};
        conv->writeAudioBufferListToRingBuffer(&list);
    }
    uint32_t pull(uint32_t frames) {
        auto dest = KXAudioBufferABL::createWithFrameCount(frames, audio::floatDescription(48000, outChannels));
        const uint32_t got = conv->writeOutputToAudioBuffer(dest);
        out.insert(out.end(), dest->bufferData(), dest->bufferData() + size_t(got) * outChannels);
        return got;
    }
};
}  // namespace

// Blocks of changing size come out as the consumer's fixed blocks: the lead's silence, then the
// ramp sample for sample, with no gap and nothing read twice.
TEST(RingConverterTest, ChangingBlocksComeOutAsFixedBlocksSampleExact) {
    struct Case {
        std::vector<uint32_t> blocks;
        uint32_t pull, lead;
    } cases[] = {
        {{64, 4096, 4096, 4096, 4096}, 512, 800 / 8},       // a small first block, then large ones
        {{300, 17, 1000, 512, 2048, 77, 4096}, 256, 1600},  // NDI's lead of 1600 frames
        {{128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}, 2048, 0},
    };
    for (const auto& c : cases) {
        Feed feed(48000, 2, 48000, 2, c.pull, c.lead);
        uint64_t pulled = 0;
        for (uint32_t b : c.blocks) {
            feed.write(b);
            // Pull while the writer stays ahead.
            while (pulled + c.pull <= feed.written + c.lead) {
                const uint32_t got = feed.pull(c.pull);
                if (got == 0) break;  // the first pull after the reset clears
                pulled += got;
            }
        }
        ASSERT_GE(feed.conv->ringBufferLength(), 16u * c.blocks.back() * 8) << c.pull;
        ASSERT_GE(feed.conv->ringBufferLength(), 2u * (c.lead + c.pull) * 8);
        ASSERT_GT(pulled, 0u);
        for (uint64_t f = 0; f < pulled; ++f)
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const float expect = f < c.lead ? 0.0f : Feed::value(f - c.lead, ch);
                ASSERT_EQ(feed.out[f * 2 + ch], expect) << "frame " << f << " pull " << c.pull;
            }
    }
}

TEST(RingConverterTest, RateAndChannelChangesKeepTheStreamWhole) {
    // 44.1 → 48 kHz of a slow ramp: after the resampler settles every step is the ramp's.
    Feed feed(44100, 2, 48000, 2, 512, 0);
    uint64_t pulled = 0;
    for (int i = 0; i < 40; ++i) {
        feed.write(i % 3 == 0 ? 441 : 1024);
        while ((pulled + 512) * 44100 / 48000 + 600 < feed.written) {
            const uint32_t got = feed.pull(512);
            if (got == 0) break;
            pulled += got;
        }
    }
    ASSERT_GT(pulled, 8000u);
    const double slope = 1e-5 * 44100.0 / 48000.0;
    for (uint64_t f = 2048; f + 1 < pulled; ++f)
        ASSERT_NEAR(feed.out[(f + 1) * 2] - feed.out[f * 2], slope, slope * 0.05) << f;

    // 2 → 8 channels: the new description rebuilds the ring for the wider blocks.
    Feed wide(48000, 2, 48000, 2, 256, 0);
    wide.write(64);
    wide.pull(256);
    wide.inChannels = 8;
    wide.conv->setInputStreamDescription(audio::floatDescription(48000, 8));
    for (int i = 0; i < 8; ++i) {
        wide.write(4096);
        wide.pull(256);
    }
    EXPECT_EQ(wide.conv->ringBufferCount(), 1u);
    EXPECT_GE(wide.conv->ringBufferLength(), 16u * 4096 * 32);
}

TEST(RingConverterTest, ChannelMapsVolumeAndStartUp) {
    struct Case {
        int offset;
        std::vector<bool> silent;  // per output channel
    } cases[] = {{0, {false, false, true, true}}, {1, {true, true, false, false}}};
    for (const auto& c : cases) {
        Feed feed(48000, 2, 48000, 4, 256, 0);
        feed.conv->setAudioChannelOffset(c.offset);
        feed.write(1024);
        ASSERT_EQ(feed.pull(256), 256u);
        for (uint32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(feed.out[4 * 100 + ch] == 0.0f, c.silent[ch]) << c.offset << ch;
    }

    // Nothing before both descriptions; the first pull after a reconfiguration only clears.
    auto conv = KXAVFAudioConverter::make();
    conv->setVolume(1.0);
    conv->setOutputBufferSize(256 * 8);
    std::vector<float> block(512 * 2, 0.5f);
    AudioBufferList list;
    list.mBuffers = {{2, uint32_t(block.size() * 4), block.data()}};
    conv->writeAudioBufferListToRingBuffer(&list);
    auto dest = KXAudioBufferABL::createWithFrameCount(256, audio::floatDescription(48000, 2));
    EXPECT_EQ(conv->writeOutputToAudioBuffer(dest), 0u);
    conv->setInputStreamDescription(audio::floatDescription(48000, 2));
    conv->setOutputStreamDescription(audio::floatDescription(48000, 2));
    EXPECT_EQ(conv->writeOutputToAudioBuffer(dest), 0u);  // clears
    conv->writeAudioBufferListToRingBuffer(&list);
    EXPECT_EQ(conv->writeOutputToAudioBuffer(dest), 256u);
    EXPECT_FLOAT_EQ(dest->bufferData()[99 * 2], 0.0f);  // the lead of 800 bytes
    EXPECT_FLOAT_EQ(dest->bufferData()[100 * 2], 0.5f);

    // Mute and volume 0 leave the destination alone but still read and measure.
    auto quiet = KXAudioBufferABL::createWithFrameCount(256, audio::floatDescription(48000, 2));
    conv->setMute(true);
    const uint32_t before = conv->lastReadTime();
    EXPECT_EQ(conv->writeOutputToAudioBuffer(quiet), 0u);
    EXPECT_EQ(quiet->computePeak(), 0.0f);
    EXPECT_NE(conv->lastReadTime(), before);
    EXPECT_NEAR(conv->audioLevel(), 4 * 0.5, 1e-4);
    conv->prepareToBeDeleted();
    EXPECT_EQ(conv->writeOutputToAudioBuffer(quiet), 0u);
    conv->writeAudioBufferListToRingBuffer(&list);
}

// Samples from outside that are not finite come out as silence, and the level stays a number.
TEST(RingConverterTest, NonFiniteInputIsSilenceInTheMixAndTheLevel) {
    Feed feed(48000, 2, 48000, 2, 256, 0);
    std::vector<float> block(512 * 2, 0.25f);
    for (size_t i = 0; i < block.size(); i += 3)
        block[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    AudioBufferList list;
    list.mBuffers = {{2, uint32_t(block.size() * 4), block.data()}};
    feed.conv->writeAudioBufferListToRingBuffer(&list);
    feed.pull(256);  // the first pull after the reset clears
    feed.conv->writeAudioBufferListToRingBuffer(&list);
    ASSERT_EQ(feed.pull(256), 256u);
    size_t silent = 0;
    for (float v : feed.out) {
        ASSERT_TRUE(std::isfinite(v));
        silent += v == 0.0f;
    }
    EXPECT_GT(silent, 100u);
    EXPECT_TRUE(std::isfinite(feed.conv->audioLevel()));
    EXPECT_GT(feed.conv->audioLevel(), 0.0);
}
