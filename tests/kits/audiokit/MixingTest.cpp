/*
 * Checks the functions that change samples in place, and the channel layout blocks. A Block fills
 * each channel with its own number, so a mixed value shows which channels went into it and with
 * what weight. The mixing functions read and write through an AudioBufferList that points at
 * memory owned by the test. The layout test builds layouts, copies them through raw bytes and
 * tries blocks that are too short.
 */
#include <gtest/gtest.h>

#include "kits/audiokit/KXAudioChannelLayout.h"
#include "kits/audiokit/KXAudioMixingFunctions.h"

namespace {
// n channels, interleaved float; channel c holds the value c + 1 in every frame.
struct Block {
    std::vector<float> data;
    AudioBufferList abl;
    AudioStreamBasicDescription desc;
    Block(uint32_t channels, uint32_t frames)
        : data(size_t(channels) * frames), desc(audio::floatDescription(48000, channels)) {
        for (size_t i = 0; i < data.size(); ++i) data[i] = float(i % channels + 1);
        // The list points into data, so a Block must not be copied, and data must not grow, while
        // the list is in use.
        abl.mBuffers.push_back({channels, uint32_t(data.size() * 4), data.data()});
    }
    float at(uint32_t frame, uint32_t c) const { return data[size_t(frame) * desc.mChannelsPerFrame + c]; }
};
}  // namespace

TEST(MixingTest, DownmixTable) {
    struct Case {
        uint32_t in, out;
        int64_t mode;
        std::vector<float> expect;  // every channel of frame 0 after the down-mix
    };
    // Mode 2 goes with a mono output and mode 3 with a stereo one. Four channels into mono give 1
    // + 2 + 1.5 + 2 = 6.5 in the first channel. Channels that were mixed in are set to 0, but with
    // six or eight channels one stays out of the mix and keeps its value: 6 in the one case, 7 in
    // the other.
    const Case cases[] = {
        {4, 1, 2, {1 + 2 + 0.5f * 3 + 0.5f * 4, 0, 0, 0}},
        {5, 2, 3, {1 + 0.5f * 3 + 0.5f * 5, 2 + 0.5f * 4 + 0.5f * 5, 0, 0, 0}},
        {3, 2, 3, {1 + 0.5f * 3, 2 + 0.5f * 3, 0}},
        // Six and eight channels: the mix lands in the channels a stereo output takes.
        {6, 2, 3, {2 + 0.5f * 1 + 0.5f * 4, 3 + 0.5f * 1 + 0.5f * 5, 0, 0, 0, 6}},
        {8, 2, 3, {2 + 0.5f * (1 + 4 + 6), 3 + 0.5f * (1 + 5 + 8), 0, 0, 0, 0, 7, 0}},
        {2, 2, 3, {1, 2}},
    };
    for (const Case& c : cases) {
        Block b(c.in, 4);
        KXAudioConverterApplyDownmixToAbl(&b.abl, c.mode, 0, 4, b.desc, audio::floatDescription(48000, c.out));
        // Frame 3 is the last of the four, so a loop that stopped early would show.
        for (uint32_t ch = 0; ch < c.in; ++ch) EXPECT_FLOAT_EQ(b.at(3, ch), c.expect[ch]) << c.in << " channel " << ch;
    }
}

TEST(MixingTest, UpmixAndIntegerFormatsAreLeftAlone) {
    Block b(6, 2);
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t c = 2; c < 6; ++c) b.data[f * 6 + c] = 0;
    KXAudioConverterApplyUpmixToAbl(&b.abl, 0, 1, 0, 2, audio::floatDescription(48000, 2), b.desc);
    // The stereo pair is repeated over the six channels.
    EXPECT_EQ(std::vector<float>(b.data.begin(), b.data.begin() + 6), (std::vector<float>{1, 2, 1, 2, 1, 2}));

    Block mono(2, 2);
    // Same length as before, so the storage stays where it is; a longer list could move it and
    // leave mono.abl pointing at freed memory.
    mono.data = {5, 0, 7, 0};
    KXAudioConverterApplyUpmixToAbl(&mono.abl, 2, 2, 0, 2, audio::floatDescription(48000, 2), mono.desc);
    EXPECT_EQ(mono.data, (std::vector<float>{5, 5, 7, 7}));

    std::vector<int16_t> pcm = {1, 2, 3, 4};
    AudioBufferList ints;
    ints.mBuffers.push_back({2, 8, pcm.data()});
    auto d16 = audio::int16Description(48000, 2);
    EXPECT_EQ(KXAudioConverterApplyDownmixToAbl(&ints, 2, 0, 2, d16, d16), 0);
    // A gain of 0 would silence float samples; 16-bit ones must come back unchanged, with a result
    // of 0.
    EXPECT_EQ(KXAudioConverterApplyVolumeToAbl(&ints, 2, 0, 0, d16), 0);
    EXPECT_EQ(pcm, (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(MixingTest, GainRampContinuesAcrossBlocks) {
    std::vector<float> ones(4, 1.0f);
    AudioBufferList abl;
    abl.mBuffers.push_back({1, 16, ones.data()});
    auto d = audio::floatDescription(48000, 1);
    KXAudioConverterApplyVolumeToAbl(&abl, 4, 0.0, 1.0, d);
    // The step is (1 - 0) / 4. The end gain of 1 is not reached here, so the next block can start
    // at it without repeating a value.
    EXPECT_EQ(ones, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    std::vector<float> one = {3};
    AudioBufferList single;
    single.mBuffers.push_back({1, 4, one.data()});
    KXAudioConverterApplyVolumeToAbl(&single, 1, 0.0, 0.0, d);
    EXPECT_EQ(one[0], 3);  // a one-frame block is never scaled
}

TEST(ChannelLayoutTest, MadeLayoutsAndOutsideBlocks) {
    EXPECT_EQ(KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(1)->layoutTag(),
              kAudioChannelLayoutTag_Mono);
    // A count of 0 falls back to stereo.
    EXPECT_EQ(KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(0)->layoutTag(),
              kAudioChannelLayoutTag_Stereo);
    auto six = KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(6);
    // 32 bytes, which already include room for one description, plus 20 for each of the 6
    // channels.
    EXPECT_EQ(six->channelLayoutSize(), 152u);
    EXPECT_EQ(six->numberChannelDescriptions(), 6u);
    EXPECT_EQ(six->channelDescription(5).mChannelLabel, kAudioChannelLabel_Mono);
    auto copy = KXAudioChannelLayout::createWithData(six->audioChannelLayoutAsData());
    EXPECT_EQ(copy->audioChannelLayoutAsData(), six->audioChannelLayoutAsData());
    // A size of 0 means nothing may be read from the pointer, so the copy is empty.
    EXPECT_TRUE(KXAudioChannelLayout::createWithCopyFromAudioChannelLayout(six->audioChannelLayout(), 0)
                    ->audioChannelLayoutAsData()
                    .empty());
    // A block that announces more descriptions than it holds is no layout.
    std::vector<uint8_t> bad = six->audioChannelLayoutAsData();
    // Byte 8 is the low byte of the description count, which follows the tag and the bitmap of 4
    // bytes each. The block now claims 200 descriptions but holds 6.
    bad[8] = 200;
    EXPECT_EQ(KXAudioChannelLayout::createWithData(bad)->audioChannelLayout(), nullptr);
}
