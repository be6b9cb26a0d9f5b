/*
 * Checks the buffer classes on small data whose results can be worked out by hand: mixing, gain,
 * peaks, joining, length checks and the interleaving of buffer lists. Many inputs pass through the
 * helper buffer(), which turns a vector of interleaved floats into a KXMutableAudioBuffer. Two
 * kinds of refusal are kept apart: a missing channel or a failed join gives an empty buffer, while
 * the KXAudioBufferABL factories give null for a list, format or frame count they don't accept.
 * Each test builds its own data.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/audio/KXAudioBuffer.h"
#include "tests/app/audio/AudioLayerSupport.h"

using audiolayer::buffer;

TEST(AudioBufferTest, MeasuresSplitsAndMixes) {
    // Stereo 0.25 / 0.5 in every frame.
    std::vector<float> stereo;
    for (int f = 0; f < 8; ++f) stereo.insert(stereo.end(), {0.25f, 0.5f});
    auto b = buffer(stereo, 2, 48000);
    auto mono = b->createMonoBuffer();
    ASSERT_EQ(mono->numberOfSamples(), 8u);
    EXPECT_EQ(mono->numberOfChannels(), 1u);
    // The mono mix is the sum of the channels, 0.25 + 0.5 = 0.75, not their average of 0.375.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(mono->bufferData()[i], 0.75f);
    auto right = b->audioBufferForChannel(1);
    ASSERT_EQ(right->numberOfSamples(), 8u);
    EXPECT_FLOAT_EQ(right->bufferData()[3], 0.5f);
    auto none = b->audioBufferForChannel(2);  // equal to the channel count: empty, not null
    ASSERT_TRUE(none);
    EXPECT_EQ(none->numberOfSamples(), 0u);
    // The result is used without a null check: a negative index must give an empty buffer too.
    EXPECT_EQ(b->audioBufferForChannel(-1)->numberOfSamples(), 0u);

    struct Case {
        std::vector<float> samples;
        float peak;
    } cases[] = {
        {{-0.5f, -0.1f}, 0.5f},  // the largest magnitude, also when every sample is negative
        {{0.2f, -0.7f, 0.1f, 0.3f}, 0.7f},
        {{}, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(buffer(c.samples, 1, 48000)->computePeak(), c.peak);

    // The gain works in place: 0.5 * 2 = 1.0. Once the buffer is read-only, a gain of 0 must
    // change nothing; if it were applied, the peak would fall to 0.
    b->applyGain(2.0f);
    EXPECT_FLOAT_EQ(b->computePeak(), 1.0f);
    b->setReadOnly(true);
    b->applyGain(0.0f);
    EXPECT_FLOAT_EQ(b->computePeak(), 1.0f);
}

TEST(AudioBufferTest, JoinsOnlyMatchingFormats) {
    auto a = buffer(audiolayer::sine(100, 48000, 512, 2, 0.5), 2, 48000);
    auto b = buffer(audiolayer::sine(100, 48000, 256, 2, 0.5), 2, 48000);
    auto m = buffer(audiolayer::sine(100, 48000, 256, 1, 0.5), 1, 48000);
    auto r = buffer(audiolayer::sine(100, 44100, 256, 2, 0.5), 2, 44100);
    EXPECT_EQ(KXMutableAudioBuffer::createMutableCopyFromBufferArray({a, b})->numberOfSamples(), 768u);
    // Different channel counts or sample rates refuse the whole join. The result is an empty
    // buffer rather than a copy of the first part.
    EXPECT_EQ(KXMutableAudioBuffer::createMutableCopyFromBufferArray({a, m})->numberOfSamples(), 0u);
    EXPECT_EQ(KXMutableAudioBuffer::createMutableCopyFromBufferArray({a, r})->numberOfChannels(), 0u);
    auto joined = KXMutableAudioBuffer::createMutableCopyFromBufferArray({a, b});
    // The first buffer fills 512 * 2 = 1024 floats, so index 1027 is the second buffer's float 3:
    // its frame 1, second channel.
    EXPECT_EQ(joined->bufferData()[512 * 2 + 3], b->bufferData()[3]);
}

TEST(AudioBufferTest, RefusesLengthsShorterThanTheFramesClaim) {
    std::vector<float> s(16, 0.5f);
    // The length is in bytes: 8 frames of 2 channels at 4 bytes need 64. With 63 the whole buffer
    // is refused rather than shortened to 7 frames.
    struct Case {
        uint64_t length;
        uint32_t frames, channels;
        uint32_t expectFrames;
    } cases[] = {
        {64, 8, 2, 8},  // exact
        {63, 8, 2, 0},  // a byte short
        {8, 8, 2, 0},
        {64, 4, 2, 4},  // longer than needed: cut
    };
    for (const auto& c : cases) {
        auto b = KXMutableAudioBuffer::make();
        b->setDataWithBufferData(s.data(), c.length, c.frames, c.channels, 48000);
        EXPECT_EQ(b->numberOfSamples(), c.expectFrames) << c.length;
        EXPECT_LE(b->bufferDataLength(), c.length);
        EXPECT_EQ(b->usableSampleCount(), size_t(c.expectFrames) * (c.expectFrames ? c.channels : 0));
    }
}

TEST(AudioBufferTest, BufferListsAreInterleavedOverTheSmallestFrameCount) {
    float a[4] = {0, 1, 2, 3}, bb[4] = {10, 11, 12, 13}, c[2] = {20, 21};
    // The third argument asks for a non-interleaved format, in which each list entry holds its own
    // channel. An entry is given as channel count, byte size and data, so 16 bytes are 4 mono
    // frames.
    const auto d = audio::floatDescription(48000, 2, true);
    AudioBufferList list;
    list.mBuffers = {{1, 16, a}, {1, 16, bb}};
    auto abl = KXAudioBufferABL::createWithAudioBufferList(&list, d);
    ASSERT_TRUE(abl);
    EXPECT_EQ(abl->numberOfChannels(), 2u);
    EXPECT_EQ(abl->numberOfSamples(), 4u);
    EXPECT_EQ(abl->bufferDataLength(), 32u);
    const float expect[8] = {0, 10, 1, 11, 2, 12, 3, 13};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(abl->bufferData()[i], expect[i]);

    // Unequal frame counts copy the smallest; buffers without channels are skipped.
    list.mBuffers = {{1, 16, a}, {0, 400, nullptr}, {1, 8, c}};
    // The entries hold 4 and 2 frames, so 2 are copied. The entry without channels takes no part,
    // neither with its 400 bytes nor with its null pointer. Float 3 is frame 1 of the second
    // remaining channel, c[1] = 21.
    abl = KXAudioBufferABL::createWithAudioBufferList(&list, d);
    ASSERT_TRUE(abl);
    EXPECT_EQ(abl->numberOfChannels(), 2u);
    EXPECT_EQ(abl->numberOfSamples(), 2u);
    EXPECT_EQ(abl->bufferData()[3], 21.0f);
    // A list whose entries all lack channels still gives a buffer, with no frames. Only a list
    // without entries gives null, as checked next.
    list.mBuffers = {{0, 64, a}};
    abl = KXAudioBufferABL::createWithAudioBufferList(&list, d);
    ASSERT_TRUE(abl);
    EXPECT_EQ(abl->numberOfSamples(), 0u);
    EXPECT_FLOAT_EQ(abl->computePeak(), 0.0f);

    list.mBuffers.clear();
    EXPECT_FALSE(KXAudioBufferABL::createWithAudioBufferList(&list, d));
    list.mBuffers = {{1, 16, a}};
    EXPECT_FALSE(KXAudioBufferABL::createWithAudioBufferList(&list, audio::int16Description(48000, 1)));

    // 512 frames * 2 channels * 4 bytes = 4096 bytes.
    auto zeroed = KXAudioBufferABL::createWithFrameCount(512, audio::floatDescription(48000, 2));
    ASSERT_TRUE(zeroed);
    EXPECT_EQ(zeroed->bufferDataLength(), 4096u);
    EXPECT_EQ(zeroed->numberOfSamples(), 512u);
    EXPECT_FALSE(KXAudioBufferABL::createWithFrameCount(0, audio::floatDescription(48000, 2)));

    // A wrapped list stays the caller's.
    list.mBuffers = {{1, 16, a}};
    {
        // With false as the last argument the buffer points at the caller's floats instead of
        // copying them, so the array must outlive it. The check after the scope shows that the
        // data is intact once the wrapper is gone.
        auto wrapped = KXAudioBufferABL::createWithAudioBufferList(&list, audio::floatDescription(48000, 1), false);
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->bufferData(), a);
    }
    EXPECT_EQ(a[3], 3.0f);
}
