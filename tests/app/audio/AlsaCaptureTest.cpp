// The real ALSA path without a sound card: the test's home holds an .asoundrc whose capture
// device is ALSA's file plugin reading a raw stereo float file that ffmpeg made.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>

#include "app/audio/KXAudioBiquadFilter.h"
#include "app/audio/KXAudioFFT.h"
#include "app/audio/KXAudioManager.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "tests/app/audio/AudioLayerSupport.h"

namespace {
// Blocks arrive on a thread other than the test's, which sleeps in wait_for meanwhile. So lock
// guards both samples and channels, and more wakes the test after each block.
struct Capture : KXAudioInputDeviceDelegate {
    std::mutex lock;
    std::condition_variable more;
    std::vector<float> samples;  // interleaved stereo
    uint32_t channels = 0;
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& b) override {
        std::lock_guard guard(lock);
        channels = b->numberOfChannels();
        // usableSampleCount counts floats over all channels, not frames, so it is the right end
        // offset for interleaved data. A block without data adds nothing but still updates the
        // channel count.
        if (b->bufferData()) samples.insert(samples.end(), b->bufferData(), b->bufferData() + b->usableSampleCount());
        more.notify_all();
    }
};
}  // namespace

TEST(AlsaCaptureTest, ASineReadByTheFilePluginPeaksAtItsFrequency) {
    const std::string home = testenv::makeTempFolder("alsa");
    const std::string raw = home + "/sine.raw";
    // Ten seconds are 480000 frames, far more than the 8192 the test waits for. The sine source is
    // mono; -ac 2 puts the tone on both channels.
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=1000:sample_rate=48000\" "
        "-t 10 -ac 2 -ar 48000 -f f32le -acodec pcm_f32le \"" +
        raw + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ALSA reads it. The hint block is what makes the PCM show up in ALSA's device listing.
    std::ofstream(home + "/.asoundrc") << "pcm.jexo_sine {\n"
                                          "  type file\n"
                                          "  slave.pcm \"null\"\n"
                                          "  file \"/dev/null\"\n"
                                          "  infile \"" +
                                              raw +
                                              "\"\n"
                                              "  format \"raw\"\n"
                                              "  hint { show on; description \"JEXO Sine\" }\n"
                                              "}\n";
    // ALSA finds .asoundrc through HOME when it loads its configuration, so this must come before
    // the backend is made.
    setenv("HOME", home.c_str(), 1);
    auto backend = AlsaAudioBackend::make();
    auto controller = KXBuiltInAudioDevicesController::defaultController();
    controller->useBackend(backend);
    Ref<KXAudioDevice> device;
    for (auto& d : KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy())
        if (d->deviceName().find("jexo_sine") != std::string::npos ||
            d->deviceName().find("JEXO Sine") != std::string::npos)
            device = d;
    ASSERT_TRUE(device) << "the file plugin's PCM is not listed";
    EXPECT_EQ(device->inputChannelCount(), 2u);
    auto capture = std::make_shared<Capture>();
    device->addInputDelegate(capture);
    {
        std::unique_lock guard(capture->lock);
        // Waits for the data, not for a time: the limit only ends a run where nothing comes.
        ASSERT_TRUE(capture->more.wait_for(guard, std::chrono::seconds(60),
                                           [&] { return capture->samples.size() >= 8192 * 2; }));
    }
    // The scope above has released the lock by now. Removing the last delegate stops the device,
    // and a stop waits for the cycle in progress, which may itself need that lock.
    device->removeInputDelegate(capture.get());
    EXPECT_FALSE(device->isRunning());
    std::vector<float> got;
    {
        std::lock_guard guard(capture->lock);
        got = capture->samples;
    }
    EXPECT_EQ(capture->channels, 2u);
    // Takes frames 2048 to 4095 of the capture, away from its start.
    auto block = audiolayer::buffer(got, 2, 48000, 2048, 2048);
    auto fft = KXAudioFFT::make();
    auto r = fft->processAudioBufferWithFFT(block);
    ASSERT_TRUE(r);
    // The tolerance is 46.875 Hz, so a peak from about 953 to 1047 Hz passes.
    EXPECT_NEAR(r->peakFrequency(), 1000, 48000.0 / 1024);
    // The filter around 1 kHz hears it loudest.
    float best = -1, bestFrequency = 0;
    // Each frequency gets a new filter, so no state carries over from one to the next. A peak is
    // at least 0, so the first level always replaces the starting -1.
    for (float f : {250.0f, 1000.0f, 4000.0f}) {
        auto filter = KXAudioBiquadFilter::make();
        filter->setMode(2);
        filter->setFrequency(f);
        filter->setWidth(0.5f);
        const float level = filter->processedAudioBuffer(block)->computePeak();
        if (level > best) best = level, bestFrequency = f;
    }
    EXPECT_EQ(bestFrequency, 1000.0f);
    controller->useBackend(nullptr);
}
