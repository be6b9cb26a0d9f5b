#include "platform/media/MovieAudioDecoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/platform/media/ToneFixtures.h"

namespace {

struct Collected {
    std::mutex lock;
    std::vector<float> samples;
    std::vector<media::AudioBlock> blocks;  // samples pointer not kept
};

media::MovieAudioDecoder::Sink collector(Collected& c) {
    return [&c](const media::AudioBlock& b) {
        std::lock_guard<std::mutex> g(c.lock);
        c.samples.insert(c.samples.end(), b.samples, b.samples + size_t(b.frames) * b.channels);
        media::AudioBlock copy = b;
        copy.samples = nullptr;
        c.blocks.push_back(copy);
        return true;
    };
}

bool waitFinished(const Ref<media::MovieAudioDecoder>& d) {
    for (int i = 0; i < 1000 && !d->finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return d->finished();
}

TEST(MovieAudioDecoder, DecodesTheToneOfFilesFfmpegMade) {
    struct Case {
        std::string file;
        uint32_t channels;
        double rate;
        double power;  // ffmpeg's sine is at 1/8 (power 1/256); its mono-to-stereo mix takes 3 dB off
    } cases[] = {
        {"tone.mov", 2, 48000, 1.0 / 512}, {"tone.mp4", 1, 44100, 1.0 / 256}, {"tone.wav", 1, 44100, 1.0 / 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tonefix::movie(c.file);
        ASSERT_FALSE(path.empty());
        std::string why;
        auto d = media::MovieAudioDecoder::open(path, &why);
        ASSERT_TRUE(d) << why;
        EXPECT_EQ(d->channels(), c.channels);
        EXPECT_EQ(d->sampleRate(), c.rate);
        Collected got;
        d->start(0, collector(got));
        ASSERT_TRUE(waitFinished(d));
        d->stop();
        // Two seconds (the AAC priming may add or drop a block), the tone in every channel at
        // its level, nothing at another frequency.
        EXPECT_NEAR(double(got.samples.size() / c.channels), 2 * c.rate, 2048);
        ASSERT_FALSE(got.blocks.empty());
        EXPECT_TRUE(got.blocks.front().startOfStream);
        for (size_t i = 1; i < got.blocks.size(); ++i) EXPECT_FALSE(got.blocks[i].startOfStream);
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            EXPECT_NEAR(tonefix::powerAt(got.samples, int(c.channels), int(ch), 1000, c.rate), c.power, 0.15 * c.power);
            EXPECT_LT(tonefix::powerAt(got.samples, int(c.channels), int(ch), 1500, c.rate), 1e-3 * c.power);
        }
    }
}

TEST(MovieAudioDecoder, StartsAtTheAskedTimeSampleExactly) {
    // A WAV file, and PCM beside H.264 in a movie (its packets are not one sample each).
    struct Case {
        const char* file;
        double at, rate;
        size_t channels;
    } cases[] = {{"tone.wav", 0.5, 44100, 1}, {"clicks.mov", 0.2375, 48000, 2}, {"clicks.mov", 1.4, 48000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
        auto d = media::MovieAudioDecoder::open(tonefix::movie(c.file));
        ASSERT_TRUE(d);
        Collected whole, part;
        d->start(0, collector(whole));
        ASSERT_TRUE(waitFinished(d));
        d->start(c.at, collector(part));  // a restart stops the running pass first
        ASSERT_TRUE(waitFinished(d));
        d->stop();
        ASSERT_FALSE(part.blocks.empty());
        EXPECT_NEAR(part.blocks.front().time, c.at, 1.0 / c.rate);
        EXPECT_TRUE(part.blocks.front().startOfStream);
        const size_t offset = size_t(std::llround(c.at * c.rate)) * c.channels;
        ASSERT_EQ(part.samples.size() + offset, whole.samples.size());
        for (size_t i = 0; i < part.samples.size(); i += 97) ASSERT_EQ(part.samples[i], whole.samples[i + offset]) << i;
        // Block times run on without gaps.
        for (size_t i = 1; i < part.blocks.size(); ++i)
            EXPECT_NEAR(part.blocks[i].time, part.blocks[i - 1].time + part.blocks[i - 1].frames / c.rate, 1e-9);
    }
}

TEST(MovieAudioDecoder, ARangeEndsOrLoopsSampleExactly) {
    // steps.wav: 1 kHz, then 2 kHz from 1 s; a loop over 0.5 .. 1.5 s holds both.
    auto d = media::MovieAudioDecoder::open(tonefix::movie("steps.wav"));
    ASSERT_TRUE(d);
    Collected whole;
    d->start(0, collector(whole));
    ASSERT_TRUE(waitFinished(d));
    ASSERT_EQ(whole.samples.size(), 88200u);

    // Ending early: the pass finishes at exactly the range's end.
    Collected ended;
    d->start(0.25, collector(ended), {1.25, 0, false});
    ASSERT_TRUE(waitFinished(d));
    ASSERT_EQ(ended.samples.size(), size_t(44100));
    for (size_t i = 0; i < ended.samples.size(); i += 31) ASSERT_EQ(ended.samples[i], whole.samples[i + 11025]) << i;

    // Looping: after each 44100 samples the stream goes on at the loop start, and the only
    // start-of-stream block is the first.
    Collected looped;
    constexpr size_t kWanted = 3 * 44100;
    d->start(0.75,
             [&](const media::AudioBlock& b) {
                 std::lock_guard<std::mutex> g(looped.lock);
                 if (looped.samples.size() >= kWanted) return false;
                 looped.samples.insert(looped.samples.end(), b.samples, b.samples + b.frames);
                 EXPECT_EQ(b.startOfStream, looped.blocks.empty());
                 looped.blocks.push_back(b);
                 return true;
             },
             {1.5, 0.5, true});
    // Wraps are counted as the decoder reads, ahead of what the sink has taken: wait for the samples.
    auto taken = [&] {
        std::lock_guard<std::mutex> g(looped.lock);
        return looped.samples.size();
    };
    for (int i = 0; i < 2000 && taken() < kWanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d->stop();
    EXPECT_FALSE(d->finished());
    EXPECT_GE(d->loopsDone(), 2u);
    ASSERT_GE(looped.samples.size(), kWanted);
    for (size_t n = 0; n < kWanted; ++n) {
        const size_t source = 22050 + (n + 11025) % 44100;  // 0.75 s is 11025 samples into the loop
        ASSERT_EQ(looped.samples[n], whole.samples[source]) << n;
    }
}

TEST(MovieAudioDecoder, RefusingSinkHoldsTheThreadAndStopEndsIt) {
    auto d = media::MovieAudioDecoder::open(tonefix::movie("tone.wav"));
    ASSERT_TRUE(d);
    const int before = media::MovieAudioDecoder::liveThreadCount();
    std::mutex lock;
    std::condition_variable offered;
    int offers = 0;
    d->start(0, [&](const media::AudioBlock&) {
        {
            std::lock_guard<std::mutex> g(lock);
            ++offers;
        }
        offered.notify_all();
        return false;
    });
    bool reoffered;
    {
        std::unique_lock<std::mutex> g(lock);
        reoffered = offered.wait_for(g, std::chrono::seconds(30), [&] { return offers >= 3; });
    }
    if (!reoffered) d->prepareToBeDeleted();
    ASSERT_TRUE(reoffered) << "the decoder stopped offering the block its sink refused";
    EXPECT_EQ(d->framesDelivered(), 0u);
    EXPECT_TRUE(d->running());
    d->prepareToBeDeleted();
    EXPECT_FALSE(d->running());
    EXPECT_EQ(media::MovieAudioDecoder::liveThreadCount(), before);
}

TEST(MovieAudioDecoder, RefusesFilesWithoutAudio) {
    std::string why;
    EXPECT_FALSE(media::MovieAudioDecoder::open(mediafix::video("h264.mp4"), &why));
    EXPECT_EQ(why, "no audio stream");
    EXPECT_FALSE(media::MovieAudioDecoder::open(mediafix::dir() + "/missing.mov", &why));
    EXPECT_FALSE(why.empty());
}

// Found by the fuzz target: a WAV whose info tag declares 1.4 GB made FFmpeg allocate and zero
// that much before it found the file short. Each FFmpeg allocation is capped now.
TEST(MovieAudioDecoder, AHugeDeclaredChunkAllocatesNothingLikeItsSize) {
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
    };
    std::string wav = "RIFF";
    le32(wav, 0x366);
    wav += "WAVEfmt ";
    le32(wav, 16);
    wav += std::string("\x01\x00\x01\x00", 4);  // PCM, mono
    le32(wav, 8000);
    le32(wav, 16000);
    wav += std::string("\x02\x00\x10\x00", 4);
    wav += "LIST";
    le32(wav, 0xffffffeb);
    wav += "INFOISFT";
    le32(wav, 0x535b000e);  // the tag's text, 1.4 GB
    wav += std::string("Lavf59.27.100\0", 14);
    wav += "data";
    le32(wav, 800);
    wav += std::string(800, '\x10');
    const std::string path = mediafix::dir() + "/huge-info-list.wav";
    std::ofstream(path, std::ios::binary) << wav;

    auto maxRSS = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return long(u.ru_maxrss);  // kilobytes
    };
    const long before = maxRSS();
    std::string why;
    if (auto d = media::MovieAudioDecoder::open(path, &why)) {
        Collected c;
        d->start(0, collector(c));
        waitFinished(d);
        d->prepareToBeDeleted();
    } else {
        EXPECT_FALSE(why.empty());
    }
    EXPECT_LT(maxRSS() - before, 512L * 1024);
}

}  // namespace
