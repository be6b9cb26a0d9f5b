/*
 * Checks the decompressor against ffmpeg's own decoding of the same file, and against bad input.
 * The ffmpeg command line encodes a tone, demux() turns the file into one byte block plus a list
 * of packet positions, and the decompressor's planar float output is compared with a raw float
 * dump. The other tests alter or fill sample buffers by hand to cover empty data, broken packets,
 * unusable rates and too many claimed channels. A decompressor keeps the first description it
 * sees, so a test that needs another format makes a new one.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstring>

#include "kits/audiokit/KXAudioDecompressor.h"
#include "tests/kits/audiokit/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
// The packets of the file's audio track, as a demuxer hands them over.
KXAudioSampleBuffer demux(const std::string& path) {
    KXAudioSampleBuffer b;
    AVFormatContext* fmt = nullptr;
    // A file that does not open gives a buffer without packets, which the callers catch by
    // asserting that packets is not empty.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return b;
    avformat_find_stream_info(fmt, nullptr);
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecParameters* par = fmt->streams[index]->codecpar;
    b.format.mSampleRate = par->sample_rate;
    b.format.mChannelsPerFrame = static_cast<uint32_t>(par->ch_layout.nb_channels);
    b.format.mFormatID = par->codec_id == AV_CODEC_ID_AAC ? kAudioFormatMPEG4AAC : kAudioFormatAppleLossless;
    b.format.mFramesPerPacket = par->codec_id == AV_CODEC_ID_AAC ? 1024 : 4096;
    // The codec's setup bytes belong to the format context, so they are copied before
    // avformat_close_input() frees them.
    b.cookie.assign(par->extradata, par->extradata + par->extradata_size);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index) {
            // The offset is the data size before the append: packets of 300 and 200 bytes get
            // offsets 0 and 300.
            b.packets.push_back({int64_t(b.data.size()), 0, uint32_t(pkt->size)});
            b.data.insert(b.data.end(), pkt->data, pkt->data + pkt->size);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return b;
}

std::vector<float> floats(const std::vector<uint8_t>& bytes) {
    // Bytes past the last whole float are dropped, so 10 bytes give 2 floats.
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}
}  // namespace

TEST(DecompressorTest, AacAndAlacMatchTheReferenceDecoder) {
    struct Case {
        const char* codec;
        const char* file;
        // Largest difference allowed for one sample. ALAC is lossless and must match exactly,
        // hence 0; AAC gets a little room for rounding.
        double tolerance;
    };
    const std::string dir = testenv::makeTempFolder("dec");
    for (Case c : {Case{"aac -b:a 192k", "tone_aac.m4a", 1e-4}, Case{"alac", "tone_alac.m4a", 0}}) {
        const std::string path = dir + "/" + c.file, ref = path + ".f32";
        ASSERT_EQ(audiotest::run("ffmpeg -v error -y -f lavfi -i "
                                 "\"aevalsrc=0.125*sin(2*PI*1000*t)|0.125*sin(2*PI*1000*t):s=44100:d=1\" -c:a " +
                                 std::string(c.codec) + " " + path),
                  0);
        ASSERT_EQ(audiotest::run("ffmpeg -v error -y -i " + path + " -f f32le -c:a pcm_f32le " + ref), 0);
        KXAudioSampleBuffer packets = demux(path);
        ASSERT_FALSE(packets.packets.empty()) << c.file;
        auto dec = KXAudioDecompressor::make();
        auto out = dec->decompressCMSampleBufferRefToAudioBufferList(&packets);
        ASSERT_NE(out, nullptr) << c.file;
        EXPECT_EQ(out->numberOfChannels(), 2u);
        EXPECT_EQ(out->sampleRate(), 44100);
        EXPECT_FALSE(out->interleaved());
        const std::vector<float> reference = floats(audiotest::readFile(ref));  // interleaved stereo
        const AudioBufferList* abl = out->audioBufferList();
        const float* left = static_cast<const float*>(abl->mBuffers[0].mData);
        const float* right = static_cast<const float*>(abl->mBuffers[1].mData);
        const size_t ours = out->numberOfFrames(), theirs = reference.size() / 2;
        // The search below needs at least one offset where the whole reference fits; with fewer
        // frames the later loops would read past our buffers.
        ASSERT_GE(ours, theirs);
        // The reference trims the encoder's priming frames; find where its first frame lies in ours.
        size_t best = 0;
        double bestErr = 1e9;
        // Compares the first 2000 left samples at each offset and gives up on an offset once its
        // error reaches the best so far. The strict comparison keeps the earliest of equal
        // offsets: if offset 0 matches exactly, bestErr is 0 and no later offset can replace it.
        for (size_t off = 0; off + theirs <= ours && off <= 4096; ++off) {
            double err = 0;
            for (size_t i = 0; i < 2000 && err < bestErr; ++i) err += std::fabs(left[off + i] - reference[i * 2]);
            if (err < bestErr) bestErr = err, best = off;
        }
        double worst = 0;
        for (size_t i = 0; i < theirs; ++i) {
            worst = std::max(worst, double(std::fabs(left[best + i] - reference[i * 2])));
            worst = std::max(worst, double(std::fabs(right[best + i] - reference[i * 2 + 1])));
        }
        EXPECT_LE(worst, c.tolerance) << c.file;
        // And the decoded signal is the generated one: a 1 kHz sine at 1/8 of full scale.
        EXPECT_NEAR(audiotest::toneLevel(left + best + 2048, theirs - 4096, 1, 1000, 44100), 0.125, 0.002) << c.file;
    }
}

TEST(DecompressorTest, FirstDescriptionStaysAndEmptyOrBrokenInputGivesNothing) {
    auto dec = KXAudioDecompressor::make();
    KXAudioSampleBuffer pcm;
    pcm.format = audio::int16Description(44100, 2);
    // Stereo int16 takes 4 bytes a frame, so 400 bytes make the 100 frames expected below, split
    // into one buffer per channel.
    pcm.data.assign(400, 0);
    auto out = dec->decompressCMSampleBufferRefToAudioBufferList(&pcm);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->numberOfFrames(), 100u);
    EXPECT_EQ(out->audioBufferList()->mNumberBuffers(), 2u);
    KXAudioSampleBuffer other = pcm;
    other.format = audio::floatDescription(48000, 1);
    // The second buffer says 48 kHz mono float, yet the output keeps the 44.1 kHz of the first
    // call.
    EXPECT_EQ(dec->decompressCMSampleBufferRefToAudioBufferList(&other)->sampleRate(), 44100);
    KXAudioSampleBuffer empty = pcm;
    empty.data.clear();
    EXPECT_EQ(dec->decompressCMSampleBufferRefToAudioBufferList(&empty), nullptr);
    // AAC packets that lie beyond their data, or hold garbage, decode to nothing rather than crash.
    auto aac = KXAudioDecompressor::make();
    KXAudioSampleBuffer junk;
    junk.format.mFormatID = kAudioFormatMPEG4AAC;
    junk.format.mSampleRate = 44100;
    junk.format.mChannelsPerFrame = 2;
    junk.data.assign(64, 0xff);
    // The first packet fits the 64 bytes but holds only 0xff, the second would end at byte 124,
    // and the third starts before the data.
    junk.packets = {{0, 0, 64}, {60, 0, 64}, {-4, 0, 8}};
    EXPECT_EQ(aac->decompressCMSampleBufferRefToAudioBufferList(&junk), nullptr);
}

TEST(DecompressorTest, RateOutsideTheDecoderRangeGetsNoDecoder) {
    // Negative rates, rates too large for a 32-bit int (3e9 is above 2147483647) and NaN. They
    // have to be turned away as doubles, since converting an out-of-range double or NaN to an int
    // is undefined in C++.
    for (double rate : {-44100.0, -1.2e307, 3e9, 1e300, std::nan("")}) {
        auto dec = KXAudioDecompressor::make();
        KXAudioSampleBuffer b;
        b.format.mFormatID = kAudioFormatMPEG4AAC;
        b.format.mSampleRate = rate;
        b.format.mChannelsPerFrame = 2;
        b.data.assign(64, 0x21);
        EXPECT_EQ(dec->decompressCMSampleBufferRefToAudioBufferList(&b), nullptr) << rate;
        EXPECT_FALSE(dec->hasConverter()) << rate;
    }
}

TEST(DecompressorTest, ChannelsTheStreamLacksStaySilent) {
    const std::string path = testenv::makeTempFolder("dec") + "/stereo.m4a";
    ASSERT_EQ(
        audiotest::run(
            "ffmpeg -v error -y -f lavfi -i \"sine=frequency=1000:sample_rate=44100:d=0.2\" -ac 2 -c:a aac " + path),
        0);
    KXAudioSampleBuffer packets = demux(path);
    ASSERT_FALSE(packets.packets.empty());
    packets.format.mChannelsPerFrame = 4;  // the container claims more channels than the stream has
    auto out = KXAudioDecompressor::make()->decompressCMSampleBufferRefToAudioBufferList(&packets);
    ASSERT_NE(out, nullptr);
    const AudioBufferList* abl = out->audioBufferList();
    ASSERT_EQ(abl->mNumberBuffers(), 4u);
    // Largest absolute sample of one channel; the buffers are planar, so the byte size divided by
    // 4 is the frame count.
    auto peak = [&](uint32_t ch) {
        const float* s = static_cast<const float*>(abl->mBuffers[ch].mData);
        float p = 0;
        for (uint32_t i = 0; i < abl->mBuffers[ch].mDataByteSize / 4; ++i) p = std::max(p, std::fabs(s[i]));
        return p;
    };
    EXPECT_GT(peak(0), 0.05f);
    // Compared with exact zero: channels 2 and 3 have no source in the stereo stream and must hold
    // silence, not leftover memory.
    EXPECT_EQ(peak(2), 0.0f);
    EXPECT_EQ(peak(3), 0.0f);
}
