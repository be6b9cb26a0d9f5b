// The real ALSA path without a sound card: the test's home holds an .asoundrc whose devices are
// ALSA's own null plugin and a file plugin that writes what it plays to a WAV file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "kits/audiokit/KXAudioFFTAnalysis.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "tests/kits/audiokit/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Writes the ALSA configuration into a fresh folder and makes that folder HOME, because ALSA looks
// for .asoundrc there; call it before a backend is made. The plug device turns what it gets into
// S16_LE for the file plugin, which records it in played.wav and passes it on to null. HOME stays
// changed after the test.
std::string prepareAlsaHome() {
    const std::string home = testenv::makeTempFolder("alsa");
    std::ofstream(home + "/.asoundrc") << "pcm.jexo_tone {\n"
                                          "  type plug\n"
                                          "  slave { pcm \"jexo_tone_file\"; format S16_LE }\n"
                                          "  hint { show on; description \"JEXO Tone\" }\n"
                                          "}\n"
                                          "pcm.jexo_tone_file {\n"
                                          "  type file\n"
                                          "  slave.pcm \"null\"\n"
                                          "  file \"" +
                                              home +
                                              "/played.wav\"\n"
                                              "  format \"wav\"\n"
                                              "}\n"
                                              "pcm.jexo_silent {\n"
                                              "  type null\n"
                                              "  hint { show on; description \"JEXO Silent\" }\n"
                                              "}\n";
    // The 1 replaces a HOME that is already set; with 0 the user's own configuration would stay in
    // force.
    setenv("HOME", home.c_str(), 1);
    return home;
}

// Plays a 48 kHz stereo tone on demand: before every fill it writes one block into the
// connection's converter, which converts and delivers it in the same fill.
class ToneSender : public Object, public KXAudioConnectionSenderProtocol {
public:
    std::vector<float> block = std::vector<float>(8192 * 2);
    AudioBufferList abl;
    uint64_t frame = 0;
    // The entry points into the storage of block, so block must not be resized. The byte size
    // stays 0 until a fill sets it.
    ToneSender() { abl.mBuffers.push_back({2, 0, block.data()}); }
    void audioConnectionChanged(KXAudioConnection*) override {}
    void audioConnectionWillBeDisconnected(KXAudioConnection*) override {}
    void audioConnectionIsReadyForMoreData(KXAudioConnection* c, KXAudioBufferList* buffer) override {
        // The block holds 8192 stereo frames, so a larger request gets just that many.
        const uint32_t frames = std::min<uint32_t>(buffer->numberOfFrames(), 8192);
        for (uint32_t i = 0; i < frames; ++i)
            block[i * 2] = block[i * 2 + 1] =
                float(0.5 * std::sin(2 * audiotest::kPi * 1000 * double(frame + i) / 48000));
        // The running count carries the phase from one fill to the next; starting each block at
        // phase 0 would put jumps into the tone and blur its spectrum.
        frame += frames;
        // 8 bytes a frame: two channels of 4-byte floats.
        abl.mBuffers[0].mDataByteSize = frames * 8;
        c->writeAudioBufferListToRingBuffer(&abl);
    }
    friend struct ::ObjectFactory;
};

struct Wav {
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<float> samples;  // interleaved
};

// Walks the chunks until it meets the data chunk. Fields are copied with memcpy because they need
// not be aligned, and in host byte order, so a little-endian host is assumed. Samples are read as
// 16 bits whatever the fmt chunk says, which is why the caller checks bits as well.
Wav readWav(const std::string& path) {
    Wav w;
    std::vector<uint8_t> f = audiotest::readFile(path);
    // The first 12 bytes are the RIFF mark, the file size and the WAVE mark.
    size_t at = 12;
    while (at + 8 <= f.size()) {
        uint32_t size;
        std::memcpy(&size, &f[at + 4], 4);
        // The chunk's body starts at +8. The last field wanted, the bits per sample, ends at +24,
        // so that much must be in the file.
        if (!std::memcmp(&f[at], "fmt ", 4) && at + 24 <= f.size()) {
            std::memcpy(&w.channels, &f[at + 10], 2);
            std::memcpy(&w.rate, &f[at + 12], 4);
            std::memcpy(&w.bits, &f[at + 22], 2);
        } else if (!std::memcmp(&f[at], "data", 4)) {
            size_t end = std::min<size_t>(f.size(), at + 8 + size);  // a header not yet updated counts to the end
            if (size == 0 || size == 0xffffffff) end = f.size();
            for (size_t p = at + 8; p + 2 <= end; p += 2) {
                int16_t s;
                std::memcpy(&s, &f[p], 2);
                // 16384 becomes 0.5 and -32768 becomes -1.
                w.samples.push_back(s / 32768.0f);
            }
            break;
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return w;
}
}  // namespace

// The description hint in the configuration comes back as the device's name, and the uid is the
// PCM's name behind "alsa:".
TEST(AlsaDeviceTest, ConfiguredDevicesAreListedWithNamesAndFormats) {
    prepareAlsaHome();
    auto backend = AlsaAudioBackend::make();
    std::vector<std::string> names;
    for (uint32_t id : backend->deviceIDs()) {
        auto info = backend->deviceInfo(id);
        names.push_back(info->name);
        if (info->name == "JEXO Tone") {
            EXPECT_EQ(info->uid, "alsa:jexo_tone");
            EXPECT_EQ(info->outputChannels, 2u);
            EXPECT_EQ(info->sampleRate, 48000);
        }
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "JEXO Tone"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "JEXO Silent"), names.end());
    backend->prepareToBeDeleted();
}

TEST(AlsaDeviceTest, ToneThroughTheHardwareDeviceReachesTheFileAtItsLevel) {
    const std::string home = prepareAlsaHome();
    auto backend = AlsaAudioBackend::make();
    AudioDeviceBackend::setCurrent(backend);
    auto manager = KXSystemAudioManager::makeWithBackend(backend);
    manager->setEnableSystemDevices(true);
    auto device = manager->deviceNamed("JEXO Tone");
    ASSERT_NE(device, nullptr);
    auto out = device->outputNode();
    ASSERT_NE(out, nullptr);
    auto tone = makeObject<ToneSender>();
    auto c = KXAudioConnection::createConnection();
    // Room for one full block of the sender, 8192 frames of 8 bytes.
    c->setInputBufferSize(8192 * 8);
    c->setInputAudioStreamBasicDescription(audio::floatDescription(48000, 2));
    c->setSender(tone);
    out->addConnection(c);  // starts the device
    ASSERT_TRUE(device->isRunning());
    struct stat st {};
    const std::string wav = home + "/played.wav";
    // Polls for up to 2000 x 5 ms = 10 s until the file holds 384000 bytes, two seconds of 16-bit
    // stereo. That covers the 4096 + 48000 frames measured below. The size in st is looked at only
    // when stat has succeeded.
    for (int i = 0; i < 2000 && (stat(wav.c_str(), &st) != 0 || st.st_size < 4 * 48000 * 2); ++i) usleep(5000);
    out->removeConnection(c);  // stops the device; ALSA closes the file
    EXPECT_FALSE(device->isRunning());
    c->prepareToBeDeleted();
    Wav w = readWav(wav);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000u);
    EXPECT_EQ(w.bits, 16);
    ASSERT_GT(w.samples.size(), 48000u * 2);
    // The start of the recording is left out of the measurement. 48000 frames are 1000 whole
    // periods of 1 kHz, so no cut period skews the level.
    const size_t skip = 4096, frames = 48000;
    EXPECT_NEAR(audiotest::toneLevel(w.samples.data() + skip * 2, frames, 2, 1000, 48000), 0.5, 0.01);
    EXPECT_NEAR(audiotest::toneLevel(w.samples.data() + skip * 2 + 1, frames, 2, 1000, 48000), 0.5, 0.01);
    // The spectrum: the peak lies in the bin of 1 kHz.
    std::vector<float> mono(8192);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = w.samples[(skip + i) * 2];
    auto results = KXAudioFFTAnalysis::make()->processAudioBufferWithFFT(audiotest::floatList(mono, 1, 48000));
    const auto& mags = results.at(0)->magnitudes();
    // Bin 0 is the constant part of the signal, not a tone, so the search starts at bin 1.
    size_t peak = size_t(std::max_element(mags.begin() + 1, mags.end()) - mags.begin());
    // A tone that falls between two bins peaks in one beside it, hence the tolerance of one bin
    // width.
    EXPECT_NEAR(double(peak) * results[0]->binWidth(), 1000.0, results[0]->binWidth());
    manager->prepareToBeDeleted();
    // The current backend outlives the test, so it is cleared before this one is shut down.
    AudioDeviceBackend::setCurrent(nullptr);
    backend->prepareToBeDeleted();
}
