/*
 * Checks how buffer lists lay out, copy, merge and scale samples, and how the two queues built on
 * them hold buffers back. The lists are made from plain sample data with small sizes, so the
 * expected byte counts and values can be worked out by hand. The queue tests compare references,
 * which shows that the very buffer pushed comes out again and in what order.
 */
#include <gtest/gtest.h>

#include "kits/audiokit/KXAudioBufferList.h"
#include "kits/audiokit/KXAudioBufferListQueue.h"
#include "kits/audiokit/KXAudioQueueDelay.h"
#include "tests/kits/audiokit/AudioTestSupport.h"

// Planar stereo has one buffer per channel, 512 x 4 = 2048 bytes each; packed stereo has a single
// buffer of 512 x 2 x 4 = 4096 bytes. The sample count is per channel, so it is 512 for both.
TEST(BufferListTest, LayoutsAndCounts) {
    auto planar = KXAudioBufferList::createWithFrameCapacity(512, audio::floatDescription(48000, 2, true));
    auto packed = KXAudioBufferList::createWithFrameCapacity(512, audio::floatDescription(48000, 2));
    ASSERT_EQ(planar->audioBufferList()->mNumberBuffers(), 2u);
    EXPECT_EQ(planar->audioBufferList()->mBuffers[0].mDataByteSize, 2048u);
    EXPECT_EQ(packed->audioBufferList()->mBuffers[0].mDataByteSize, 4096u);
    for (auto& l : {planar, packed}) {
        EXPECT_EQ(l->numberOfSamplesPerChannel(), 512u);
        EXPECT_EQ(l->numberOfChannels(), 2u);
    }
    // A list that was never given a host time answers -1.
    EXPECT_EQ(packed->hostSampleTimeStamp(), -1.0);
    EXPECT_EQ(KXAudioBufferList::createWithFrameCapacity(0, audio::floatDescription(48000, 2))->numberOfFrames(), 0u);
    auto bm = KXAudioBufferList::createWithBMAudioData(std::vector<uint8_t>(32000).data(), 1000,
                                                       KXAudioBufferList::blackMagicDescriptionForChannelCount(8, 32));
    // 1000 frames x 8 channels x 4 bytes.
    EXPECT_EQ(bm->bufferDataLength(), 32000u);
    EXPECT_EQ(bm->numberOfFrames(), 1000u);
}

TEST(BufferListTest, OutsideDataShorterThanItsFrameCountIsCopiedOnlyAsFarAsItGoes) {
    std::vector<uint8_t> data(100, 0x3f);  // announces 512 frames of stereo float, holds 100 bytes
    auto l = KXAudioBufferList::createWithData(&data, 512, audio::floatDescription(48000, 2, true), nullptr);
    const AudioBufferList* abl = l->audioBufferList();
    ASSERT_EQ(abl->mNumberBuffers(), 2u);
    // The 100 bytes end inside the first channel, which has room for 2048. Byte 99 is the last one
    // copied; the rest of this channel and the whole second one must be 0.
    auto* first = static_cast<const uint8_t*>(abl->mBuffers[0].mData);
    EXPECT_EQ(first[99], 0x3f);
    EXPECT_EQ(first[100], 0);
    EXPECT_EQ(static_cast<const uint8_t*>(abl->mBuffers[1].mData)[0], 0);
    l->overWriteDataFromData(&data);  // short again: the rest becomes silent, nothing is read beyond
    EXPECT_EQ(first[100], 0);
}

TEST(BufferListTest, MergeOrdersChannelsAndRefusesNonFloat) {
    // Two frames each: a brings one channel, b two. The merged frame takes the channels in the
    // order of the source buffers, so each frame reads 1, 2, 3.
    std::vector<float> a = {1, 1}, b = {2, 3, 2, 3};
    AudioBufferList src;
    src.mBuffers.push_back({1, 8, a.data()});
    src.mBuffers.push_back({2, 16, b.data()});
    auto merged =
        KXAudioBufferList::createWithDataFromAudioBufferList(&src, audio::floatDescription(48000, 3), nullptr);
    auto* m = static_cast<float*>(merged->bufferData());
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{1, 2, 3, 1, 2, 3}));
    // A description without a bit depth, and sources that announce no channels, must still give a
    // list and not null.
    AudioStreamBasicDescription zeroBits = audio::floatDescription(48000, 3);
    zeroBits.mBitsPerChannel = 0;
    AudioBufferList empty;
    empty.mBuffers.push_back({0, 8, a.data()});
    empty.mBuffers.push_back({0, 8, a.data()});
    EXPECT_NE(KXAudioBufferList::createWithDataFromAudioBufferList(&src, zeroBits, nullptr), nullptr);
    EXPECT_NE(KXAudioBufferList::createWithDataFromAudioBufferList(&empty, audio::floatDescription(48000, 2), nullptr),
              nullptr);
}

TEST(BufferListTest, ScaledCopyAndPeak) {
    auto l = audiotest::floatList({0, 1, 2, 3}, 1, 48000);
    auto same = l->createCopyFromScaledToSampleLength(4);
    EXPECT_EQ(same->bufferListAsData(), l->bufferListAsData());
    auto twice = l->createCopyFromScaledToSampleLength(8);
    auto* t = static_cast<float*>(twice->bufferData());
    // Doubling the length puts output sample i at input position i / 2, so sample 3 lies halfway
    // between 1 and 2.
    EXPECT_FLOAT_EQ(t[2], 1.0f);
    EXPECT_FLOAT_EQ(t[3], 1.5f);
    EXPECT_FLOAT_EQ(audiotest::floatList({-3, -1, -2}, 1, 48000)->computePeak(), 1.0f);
}

TEST(QueueDelayTest, DelaysByTheStreamsOwnRate) {
    auto delay = KXAudioQueueDelay::make();
    // 0.1 s at 48 kHz is 4800 samples. Four buffers hold 4096, too few to release one; the fifth
    // makes 5120 and lets the first out.
    delay->setDelayInSeconds(0.1);
    std::vector<Ref<KXAudioBufferList>> pushed;
    for (int i = 0; i < 4; ++i) {
        pushed.push_back(KXAudioBufferList::createWithFrameCapacity(1024, audio::floatDescription(48000, 2)));
        delay->pushBufferToQueue(pushed.back());
        EXPECT_EQ(delay->pullBufferFromQueue(), nullptr);
    }
    pushed.push_back(KXAudioBufferList::createWithFrameCapacity(1024, audio::floatDescription(48000, 2)));
    delay->pushBufferToQueue(pushed.back());
    EXPECT_EQ(delay->pullBufferFromQueue(), pushed[0]);

    // A rebuild from history at 96 kHz takes 0.05 s of 96 kHz audio, not of 48 kHz.
    auto fast = KXAudioQueueDelay::make();
    for (int i = 0; i < 40; ++i)
        fast->pushBufferToQueue(KXAudioBufferList::createWithFrameCapacity(512, audio::floatDescription(96000, 2)));
    fast->adjustDelayInSecondsTo(0.05);
    // 0.05 s at 96 kHz is 4800 samples, 9.4 buffers of 512, rounded up to 10. Counted at 48 kHz it
    // would be 2400 samples and 5 buffers.
    EXPECT_EQ(fast->samplesInBuffer(), 10u * 512u);

    auto q = KXAudioBufferListQueue::make();
    for (int i = 0; i < 4; ++i) q->pushBufferToQueue(pushed[size_t(i)]);
    EXPECT_EQ(q->pullBufferFromQueue(), pushed[0]);
    EXPECT_EQ(q->pullBufferFromQueue(), pushed[1]);
    EXPECT_EQ(q->pullBufferFromQueue(), pushed[2]);
    // Four buffers went in, yet the fourth pull gives null: this queue does not hand out the last
    // one.
    EXPECT_EQ(q->pullBufferFromQueue(), nullptr);
}
