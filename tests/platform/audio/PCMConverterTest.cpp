/*
 * Drives PCMConverter through its pull callback and NullAudioBackend through hand-stepped cycles.
 * The converter asks Source for input whenever it needs more, so each fill shows both the samples
 * produced and how the requests were split. The backend test counts callbacks and records change
 * notices to check when each may occur.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/NullAudioBackend.h"
#include "platform/audio/PCMConverter.h"

namespace {
// Feeds a converter from memory without copying: the buffers handed out point into samples, which
// must stay unchanged while a fill runs.
struct Source {
    std::vector<float> samples;  // interleaved
    uint32_t channels;
    // Counted in frames, not samples, hence the multiplication by channels when the pointer is
    // formed.
    uint32_t pos = 0;
    uint32_t requests = 0;
    // Kept in the struct because the converter reads it through a pointer after proc has returned.
    AudioBufferList abl;
    static int32_t proc(void* user, uint32_t* packets, const AudioBufferList** data) {
        auto* s = static_cast<Source*>(user);
        ++s->requests;
        // At the end this is 0, so the callback reports zero packets with a success status.
        uint32_t left = uint32_t(s->samples.size() / s->channels) - s->pos;
        *packets = std::min(*packets, left);
        s->abl.mBuffers = {{s->channels, *packets * 4 * s->channels, s->samples.data() + size_t(s->pos) * s->channels}};
        s->pos += *packets;
        *data = &s->abl;
        return 0;
    }
};
}  // namespace

TEST(PCMConverterTest, FormatsMapsAndRequests) {
    int32_t status = 0;
    EXPECT_EQ(PCMConverter::create(audio::floatDescription(0.5, 2), audio::floatDescription(48000, 2), &status),
              nullptr);
    EXPECT_EQ(status, PCMConverter::kInputSampleRateOutOfRange);
    AudioStreamBasicDescription aac;
    aac.mFormatID = kAudioFormatMPEG4AAC;
    aac.mChannelsPerFrame = 2;
    aac.mSampleRate = 44100;
    EXPECT_EQ(PCMConverter::create(aac, audio::floatDescription(48000, 2), &status), nullptr);
    EXPECT_EQ(status, PCMConverter::kFormatNotSupported);

    auto c = PCMConverter::create(audio::floatDescription(48000, 2), audio::int16Description(48000, 2), &status);
    ASSERT_NE(c, nullptr);
    // Output channel 0 takes input channel 1, and -1 leaves output channel 1 silent: -0.25 * 32768
    // gives the -8192 expected below.
    c->setChannelMap({1, -1});
    c->setMaxInputPacketsPerRequest(3);
    Source s{{0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f}, 2, 0, 0, {}};
    // Filled with 99 so that the zero found later proves silence was written.
    std::vector<int16_t> out(10, 99);
    AudioBufferList abl;
    abl.mBuffers.push_back({2, 20, out.data()});
    uint32_t frames = 5;
    EXPECT_EQ(c->fill(&frames, &abl, &Source::proc, &s), 0);
    EXPECT_EQ(frames, 5u);
    EXPECT_EQ(s.requests, 2u);  // 3 + 2 frames
    EXPECT_EQ(out[0], -8192);
    EXPECT_EQ(out[1], 0);
    // 40 bytes of stereo int16 are 10 frames, and 10 stereo float frames take 80 bytes.
    EXPECT_EQ(c->inputBytesForOutputBytes(40), 80u);
}

TEST(PCMConverterTest, ResamplesWithoutChangingPitch) {
    int32_t status = 0;
    auto c = PCMConverter::create(audio::floatDescription(44100, 1), audio::floatDescription(48000, 1), &status);
    ASSERT_NE(c, nullptr);
    c->setMaxOutputFrames(4800);
    Source s{std::vector<float>(44100), 1, 0, 0, {}};
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    std::vector<float> out(48000);
    for (uint32_t at = 0; at < 48000; at += 4800) {
        AudioBufferList abl;
        abl.mBuffers.push_back({1, 4800 * 4, out.data() + at});
        uint32_t frames = 4800;
        c->fill(&frames, &abl, &Source::proc, &s);
        EXPECT_EQ(frames, 4800u);
    }
    // Count zero crossings over the middle of the output: 440 Hz at 48 kHz.
    int crossings = 0;
    // Skips a tenth of a second at each end. The remaining 38400 frames last 0.8 s, where 440 Hz
    // crosses zero about 704 times, two per period.
    for (size_t i = 4800; i < 43200; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings / (38400.0 / 48000.0) / 2, 440, 3);
    float peak = 0;
    for (size_t i = 4800; i < 43200; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.5, 0.01);
}

TEST(NullAudioBackendTest, CyclesRunOnlyWhileStartedAndRemovalNotifies) {
    auto b = NullAudioBackend::make();
    uint32_t out = b->addDevice({0, "Out", "", 0, 2, 48000, 64});
    uint32_t other = b->addDevice({0, "Other", "", 0, 2, 48000, 64});
    EXPECT_EQ(b->defaultOutputDevice(), out);
    int cycles = 0;
    uint64_t proc = b->startIO(
        out, [&](const AudioBufferList* in, const AudioTimeStamp&, AudioBufferList* o, const AudioTimeStamp& t) {
            EXPECT_EQ(in, nullptr);
            // 64 frames of two 4-byte channels, 512 bytes in all.
            EXPECT_EQ(o->mBuffers[0].mDataByteSize, 64u * 8u);
            EXPECT_EQ(t.mSampleTime, 64.0 * cycles);
            ++cycles;
        });
    b->runCycles(out, 3);
    EXPECT_TRUE(b->stopIO(out, proc));
    b->runCycles(out, 3);
    EXPECT_EQ(cycles, 3);
    std::vector<AudioDeviceBackend::Change> seen;
    // Registered only now, so the additions above are not recorded. Removing the default device
    // must report the device list first, then the new default.
    int token = b->addListener([&](AudioDeviceBackend::Change c, uint32_t) { seen.push_back(c); });
    b->removeDevice(out);
    EXPECT_EQ(seen, (std::vector{AudioDeviceBackend::Change::devices, AudioDeviceBackend::Change::defaultOutput}));
    EXPECT_EQ(b->defaultOutputDevice(), other);
    b->removeListener(token);
}
