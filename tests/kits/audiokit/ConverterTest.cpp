/*
 * Feeds known samples into the audio converter's ring buffer and checks what comes out, along with
 * its running byte and frame counts. The helpers set up a converter, write interleaved floats and
 * read a block back, all on the test's thread, so each step sees the finished result of the one
 * before. Sizes, preroll, skips and read and write totals are in bytes, while output counts are in
 * frames; the expected numbers depend on keeping the two apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kits/audiokit/KXAudioConverter.h"
#include "tests/kits/audiokit/AudioTestSupport.h"

namespace {
// Sizes are in bytes.
Ref<KXAudioConverter> converter(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out,
                                uint32_t inSize, uint32_t outSize) {
    auto c = KXAudioConverter::make();
    c->setInputBufferSize(inSize);
    c->setOutputBufferSize(outSize);
    c->setInputStreamDescription(in);
    c->setOutputStreamDescription(out);
    c->setLastVolume(1.0);  // no fade-in unless a test wants it
    return c;
}

// The list only points at the caller's samples; the const_cast is needed because its data pointer
// is not const.
void write(const Ref<KXAudioConverter>& c, const std::vector<float>& interleaved, uint32_t channels) {
    AudioBufferList abl;
    abl.mBuffers.push_back({channels, uint32_t(interleaved.size() * 4), const_cast<float*>(interleaved.data())});
    c->writeAudioBufferListToRingBuffer(&abl);
}

// Answers a full block even when the fill fails or writes nothing, so a caller that expects a
// failure must look at ok.
std::vector<float> read(const Ref<KXAudioConverter>& c, uint32_t frames, uint32_t channels, double rate,
                        bool* ok = nullptr) {
    auto out = KXAudioBufferList::createWithFrameCapacity(frames, audio::floatDescription(rate, channels));
    bool r = c->writeOutputToAudioBuffer(out.get(), true);
    if (ok) *ok = r;
    auto* p = static_cast<float*>(out->bufferData());
    return std::vector<float>(p, p + size_t(frames) * channels);
}
}  // namespace

TEST(ConverterTest, RingSizes) {
    struct Case {
        uint32_t in, out;
        double inRate, outRate;
        bool useLCM;
        uint32_t expect;
    };
    // Without the multiple, the ring is 16 times the larger size (8192 x 16 = 131072), and 32
    // times where the rates differ (800 x 32 = 25600). With it, the ring is 4 times the least
    // common multiple: 4096 and 6144 give 12288 x 4 = 49152. Two equal sizes use the factor 16
    // again, 4096 x 16 = 65536.
    const Case cases[] = {
        {800, 0, 48000, 48000, false, 12800},
        {800, 0, 44100, 48000, false, 25600},
        {4096, 8192, 48000, 48000, false, 131072},
        {4096, 8192, 48000, 48000, true, 32768},
        {4096, 6144, 48000, 48000, true, 49152},
        {4096, 4096, 48000, 48000, true, 65536},
        // 8192 and 8200 have a least common multiple of 8 396 800: the plain size serves.
        {8192, 8200, 48000, 48000, true, 131200},
        {0, 0, 48000, 48000, false, 12800},  // never 0
    };
    for (const Case& c : cases) {
        auto conv = KXAudioConverter::make();
        conv->setUseLCMBufferSize(c.useLCM);
        conv->setInputBufferSize(c.in);
        conv->setOutputBufferSize(c.out);
        conv->setInputStreamDescription(audio::floatDescription(c.inRate, 2));
        conv->setOutputStreamDescription(audio::floatDescription(c.outRate, 2));
        EXPECT_EQ(conv->ringBufferLength(), c.expect) << c.in << "/" << c.out;
    }
    EXPECT_EQ(lcm(8192, 8200), 8396800);
    EXPECT_EQ(gcd(0, 12), 12);
}

TEST(ConverterTest, InputRequestedInTwoHalvesPerFillComesOutWhole) {
    auto d = audio::floatDescription(48000, 2);
    auto c = converter(d, d, 4096, 4096);
    c->setMaxInputPacketsPerRequest(256);  // every 512-frame fill asks for its input in two requests
    std::vector<float> in(2048 * 2);
    // Each sample has its own value, so a lost, repeated or swapped half shows up in the
    // comparison.
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i);
    write(c, in, 2);
    std::vector<float> out;
    // Four fills of 512 frames take exactly the 2048 frames written.
    for (int i = 0; i < 4; ++i) {
        auto block = read(c, 512, 2, 48000);
        out.insert(out.end(), block.begin(), block.end());
    }
    EXPECT_EQ(out, in);
    EXPECT_EQ(c->totalReadTime(), in.size() * 4);
}

TEST(ConverterTest, ASkipDropsThatMuchInputAndARestartCancelsIt) {
    auto d = audio::floatDescription(48000, 1);
    auto c = converter(d, d, 4096, 4096);
    std::vector<float> in(2048);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i);
    auto slice = [&](size_t from, size_t n) {
        return std::vector<float>(in.begin() + long(from), in.begin() + long(from + n));
    };
    write(c, in, 1);
    EXPECT_EQ(read(c, 256, 1, 48000), slice(0, 256));
    // 100 mono frames of 4 bytes. The first read ended at frame 256, so the next one starts at
    // 356. Skipped frames don't count as output, which therefore stands at 2 x 256 = 512.
    c->skipInput(100 * 4);
    EXPECT_EQ(read(c, 256, 1, 48000), slice(356, 256));
    EXPECT_EQ(c->totalOutputFrames(), 512u);
    EXPECT_EQ(c->totalSkippedBytes(), 400u);
    // No further than what is written.
    c->skipInput(1u << 20);
    // The skip takes effect with the read, whose samples don't matter here. The position was 356 +
    // 256 = 612, so 1436 frames are left to drop, 5744 bytes on top of the earlier 400, and the
    // read position ends level with the writer at 8192 bytes.
    read(c, 256, 1, 48000);
    EXPECT_EQ(c->totalSkippedBytes(), (2048u - 612) * 4 + 400);
    EXPECT_EQ(c->totalReadTime(), 2048u * 4);
    // A restart drops a pending skip; the new stream counts from 0.
    c->skipInput(400);
    c->restartBuffer();
    write(c, in, 1);
    EXPECT_EQ(read(c, 256, 1, 48000), slice(0, 256));
    EXPECT_EQ(c->totalSkippedBytes(), 0u);
    EXPECT_EQ(c->totalOutputFrames(), 256u);
}

TEST(ConverterTest, AShortSupplyIsNotReadPastTheWriter) {
    // A fill that may come up short reads only what is written; what comes later is not lost.
    auto d = audio::floatDescription(48000, 1);
    auto c = converter(d, d, 4096, 4096);
    std::vector<float> in(512);
    // Counting from 1 keeps the samples distinct from silence.
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i + 1);
    write(c, std::vector<float>(in.begin(), in.begin() + 256), 1);
    auto out = KXAudioBufferList::createWithFrameCapacity(512, d);
    // The final false allows a short fill: 512 frames are asked for and 256 are there. The fill
    // still succeeds, and the read position advances by 256 x 4 bytes only, so the second half
    // written later comes out from its first sample.
    ASSERT_TRUE(c->writeOutputToAudioBuffer(out.get(), true, false));
    const auto* p = static_cast<const float*>(out->bufferData());
    EXPECT_EQ(std::vector<float>(p, p + 256), std::vector<float>(in.begin(), in.begin() + 256));
    EXPECT_EQ(c->totalReadTime(), 256u * 4);
    write(c, std::vector<float>(in.begin() + 256, in.end()), 1);
    EXPECT_EQ(read(c, 256, 1, 48000), std::vector<float>(in.begin() + 256, in.end()));
}

TEST(ConverterTest, PrerollGatesReadingAndWritesNeedBothDescriptions) {
    auto d = audio::floatDescription(48000, 2);
    // With no output description, neither the write nor the fill does anything, yet the fill
    // answers true. The 7 is a marker that shows the destination was left alone, so true alone
    // does not prove that samples were delivered.
    auto only = KXAudioConverter::make();
    only->setInputStreamDescription(d);
    write(only, std::vector<float>(512, 1.0f), 2);
    auto untouched = KXAudioBufferList::createWithFrameCapacity(16, d);
    static_cast<float*>(untouched->bufferData())[0] = 7;
    EXPECT_TRUE(only->writeOutputToAudioBuffer(untouched.get(), true));
    EXPECT_EQ(static_cast<float*>(untouched->bufferData())[0], 7);

    auto c = converter(d, d, 4096, 4096);
    c->setPrerollAmount(8192);
    write(c, std::vector<float>(1024, 0.5f), 2);  // 4096 bytes: below the preroll
    auto dest = KXAudioBufferList::createWithFrameCapacity(256, d);
    static_cast<float*>(dest->bufferData())[0] = 9;
    EXPECT_TRUE(c->writeOutputToAudioBuffer(dest.get(), true));
    EXPECT_EQ(static_cast<float*>(dest->bufferData())[0], 9);
    // The second 4096 bytes bring the total to the preroll of 8192, and reading starts.
    write(c, std::vector<float>(1024, 0.5f), 2);
    EXPECT_FLOAT_EQ(read(c, 256, 2, 48000)[0], 0.5f);
}

TEST(ConverterTest, FirstBlockFadesInFromSilence) {
    auto d = audio::floatDescription(48000, 1);
    auto c = converter(d, d, 1024, 1024);
    c->setLastVolume(0.0);
    write(c, std::vector<float>(1024, 1.0f), 1);
    auto first = read(c, 4, 1, 48000);
    // The gain climbs from the last volume to 1 across the block, by 1/4 per frame for these four
    // frames. The next block starts at full gain.
    EXPECT_EQ(first, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(read(c, 4, 1, 48000), (std::vector<float>{1, 1, 1, 1}));
}

// The map has one entry per output channel: the input channel that feeds it, or -1 for silence.
// Stereo into six channels at output offset 2 therefore gives -1, -1, 0, 1, -1, -1. In the row
// from six to two channels the input offset of 3 leaves the map at 0, 1.
TEST(ConverterTest, ChannelMaps) {
    struct Case {
        uint32_t in, out;
        int32_t inOffset, outOffset;
        std::vector<int32_t> map;
    };
    const Case cases[] = {
        {2, 1, -1, -1, {0}},   {2, 1, 1, -1, {1}},    {2, 6, -1, 2, {-1, -1, 0, 1, -1, -1}},
        {6, 2, 3, -1, {0, 1}}, {1, 2, 0, 0, {0, -1}},
    };
    for (const Case& c : cases) {
        auto conv = KXAudioConverter::make();
        conv->setAudioChannelInputOffset(c.inOffset);
        conv->setAudioChannelOutputOffset(c.outOffset);
        conv->setInputStreamDescription(audio::floatDescription(48000, c.in));
        conv->setOutputStreamDescription(audio::floatDescription(48000, c.out));
        EXPECT_EQ(conv->channelMapping(), c.map) << c.in << "->" << c.out;
    }
    auto conv = converter(audio::floatDescription(48000, 2), audio::floatDescription(48000, 1), 1024, 1024);
    // Here the offset is set after the descriptions, unlike in the loop above, so the map must
    // follow a later change too. Offset 1 picks the second channel of each frame, 0.75.
    conv->setAudioChannelInputOffset(1);
    conv->setLastVolume(1.0);
    write(conv, {0.25f, 0.75f, 0.25f, 0.75f}, 2);
    EXPECT_EQ(read(conv, 2, 1, 48000), (std::vector<float>{0.75f, 0.75f}));
}

TEST(ConverterTest, RateConversionKeepsToneAndLevel) {
    struct Case {
        double in, out;
    };
    for (Case rc : {Case{44100, 48000}, Case{48000, 44100}}) {
        auto c = converter(audio::floatDescription(rc.in, 2), audio::floatDescription(rc.out, 2), 4096, 4096);
        const uint32_t inFrames = static_cast<uint32_t>(rc.in);  // one second
        auto tone = audiotest::sine(1000, rc.in, inFrames, 2, 0.5);
        std::vector<float> out;
        // Producer and consumer interleave as two device threads would.
        for (uint32_t pos = 0; pos + 512 <= inFrames; pos += 512) {
            write(c, std::vector<float>(tone.begin() + pos * 2, tone.begin() + (pos + 512) * 2), 2);
            // The consumer takes what is there, in device-sized blocks.
            for (bool ok = true; ok;) {
                auto block = read(c, 256, 2, rc.out, &ok);
                // A failed fill ends the inner loop and its block is dropped; adding it would put
                // samples into the output that the converter did not deliver.
                if (ok) out.insert(out.end(), block.begin(), block.end());
            }
        }
        const size_t frames = out.size() / 2;
        ASSERT_GT(frames, 20000u) << rc.in;
        // Skip the filter's start, then measure: the tone keeps its pitch and its level.
        const size_t skip = 2048, n = frames - skip;
        double level = audiotest::toneLevel(out.data() + skip * 2, n, 2, 1000, rc.out);
        // Measured 100 Hz beside the tone, where almost nothing may show: a shifted pitch or heavy
        // distortion would raise this value.
        double off = audiotest::toneLevel(out.data() + skip * 2, n, 2, 1100, rc.out);
        EXPECT_NEAR(level, 0.5, 0.02) << rc.in << " -> " << rc.out;
        EXPECT_LT(off, 0.01);
        // Input and output must last equally long. The 0.05 s leave room for the unwritten
        // remainder and for input the converter still holds.
        EXPECT_NEAR(double(frames) / (rc.out), double(inFrames) / rc.in, 0.05);
    }
}

TEST(ConverterTest, WriterFarAheadResetsAndPausedConverterRefuses) {
    auto d = audio::floatDescription(48000, 2);
    auto c = converter(d, d, 1024, 1024);
    c->setPrerollAmount(512);
    // Each write is 256 floats, 1024 bytes or 128 stereo frames. Eight of them are far more than
    // the 512 bytes of preroll, and the read answers this lead with false and a reset.
    for (int i = 0; i < 8; ++i) write(c, std::vector<float>(256, 0.1f), 2);  // 8 KB written, nothing read
    bool ok = true;
    read(c, 64, 2, 48000, &ok);
    EXPECT_FALSE(ok);
    // 8192 bytes at 8 bytes a frame.
    EXPECT_EQ(c->maxReadFrames(), 1024u);  // reset pending: still counted until the next write
    write(c, std::vector<float>(256, 0.1f), 2);
    // The write carried out the reset first, so the total holds just its own 1024 bytes.
    EXPECT_EQ(c->totalWriteTime(), 1024u);
    c->setPaused(true);
    // A paused converter answers false, whereas one that waits for its preroll answers true.
    EXPECT_FALSE(c->writeOutputToAudioBuffer(KXAudioBufferList::createWithFrameCapacity(4, d).get(), true));
    EXPECT_EQ(c->maxReadAmount(), 0u);
}

TEST(ConverterTest, IntegerInputAndMaxReadFrames) {
    // 2048 bytes of 16-bit stereo and 4096 bytes of float stereo are both 512 frames.
    auto c = converter(audio::int16Description(48000, 2), audio::floatDescription(48000, 2), 2048, 4096);
    std::vector<int16_t> pcm(1024, 16384);
    AudioBufferList abl;
    abl.mBuffers.push_back({2, uint32_t(pcm.size() * 2), pcm.data()});
    c->writeAudioBufferListToRingBuffer(&abl);
    EXPECT_EQ(c->maxReadFrames(), 512u);
    // 16384 / 32768 = 0.5; index 3 is the right channel of the second frame.
    EXPECT_FLOAT_EQ(read(c, 8, 2, 48000)[3], 0.5f);
    auto f = converter(audio::floatDescription(48000, 2), audio::floatDescription(48000, 2), 4096, 4096);
    write(f, std::vector<float>(1024), 2);
    EXPECT_EQ(f->maxReadFrames(), 512u);
    // A limit of 0 means no limit: the call takes all 512 frames at once, and the next one finds
    // nothing and answers null.
    auto all = f->outputBufferWithMaxFrameCount(0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->numberOfFrames(), 512u);
    EXPECT_EQ(f->outputBufferWithMaxFrameCount(0), nullptr);
}
