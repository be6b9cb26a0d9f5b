// The audio spectrum element on devices of the null audio backend: it listens only once
// started, a tone from ffmpeg peaks in its band, "Off" and disabling stop it, snapshots choose
// the device, the menu follows devices, and switching inputs while sound flows never hangs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "app/audio/KXAudioManager.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "platform/audio/NullAudioBackend.h"
#include "tests/app/audio/AudioLayerSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
class AudioSpectrumReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        mic = addMic("Null Mic", &tone);
        backend->setDefaultInputDevice(mic);
        KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    }
    void TearDown() override { KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr); }
    uint32_t addMic(const std::string& name, const std::vector<float>* signal) {
        AudioDeviceInfo in;
        in.name = name;
        in.uid = name;
        in.inputChannels = 2;
        in.sampleRate = 48000;
        in.bufferFrameSize = 512;
        const uint32_t id = backend->addDevice(in);
        backend->setInputGenerator(id, [signal, at = size_t(0)](float* s, uint32_t n, double) mutable {
            for (uint32_t i = 0; i < n * 2; ++i) s[i] = signal->empty() ? 0.0f : (*signal)[(at + i) % signal->size()];
            at += n * 2;
        });
        return id;
    }
    bool listening(const Ref<KXAudioSpectrumReceiver>& e) { return e->inputDevice() != nullptr; }
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    uint32_t mic = 0;
    std::vector<float> tone;
};

// The band whose centre is nearest the frequency, in octaves.
int nearestBand(double frequency) {
    Ref<KXAudioBiquadFilterArray> bank = KXAudioBiquadFilterArray::make();
    bank->setPointCount(KXAudioSpectrumReceiver::kBands, 48000);
    int best = 0;
    for (int b = 1; b < KXAudioSpectrumReceiver::kBands; ++b)
        if (std::abs(std::log2(bank->centreFrequency(b) / frequency)) <
            std::abs(std::log2(bank->centreFrequency(best) / frequency)))
            best = b;
    return best;
}
}  // namespace

TEST_F(AudioSpectrumReceiverTest, AToneOfTheChosenInputPeaksInItsBand) {
    Ref<KXAudioSpectrumReceiver> element = KXAudioSpectrumReceiver::make();
    EXPECT_EQ(element->title(), "Choose Audio Input:");
    EXPECT_EQ(element->popUpButton()->allItemNames(), (std::vector<std::string>{"Off", "<Default>", "Null Mic"}));
    EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), "<Default>");
    backend->runCycles(mic, 4);
    EXPECT_FALSE(listening(element)) << "a new element waits for a choice";
    EXPECT_FALSE(element->audioSpectrum());
    EXPECT_EQ(element->peakValue(), 0.0f);

    for (double frequency : {250.0, 1000.0, 6000.0}) {
        tone = audiolayer::ffmpegSignal("sine=frequency=" + std::to_string(int(frequency)) + ":sample_rate=48000",
                                        48000, 2, 0.2);
        ASSERT_GT(tone.size(), 4096u) << "ffmpeg";
        element->popUpButton()->selectItemWithTitle(std::string("Null Mic"));
        ASSERT_TRUE(listening(element));
        backend->runCycles(mic, 2);
        // The first read still holds the levels of the tone before (held values drop once read).
        element->audioSpectrum();
        const auto levels = element->audioSpectrum();
        ASSERT_TRUE(levels && levels->size() == 16u) << frequency;
        const int loudest = int(std::max_element(levels->begin(), levels->end()) - levels->begin());
        EXPECT_EQ(loudest, nearestBand(frequency)) << frequency << " Hz";
        float loudestSample = 0;
        for (float v : tone) loudestSample = std::max(loudestSample, std::abs(v));
        EXPECT_NEAR(element->peakValue(), 10 * loudestSample, 0.05) << frequency << " Hz";
    }

    // "Off" stops listening and keeps the last levels; disabled, a choice does not start it.
    element->popUpButton()->selectItemWithTitle(std::string("Off"));
    EXPECT_FALSE(listening(element));
    EXPECT_TRUE(element->audioSpectrum());
    element->setEnabled(false);
    element->popUpButton()->selectItemWithTitle(std::string("<Default>"));
    EXPECT_FALSE(listening(element));
    element->setEnabled(true);
    ASSERT_TRUE(listening(element)) << "enabled again, it follows the choice";
    EXPECT_EQ(element->inputDevice()->deviceName(), "Null Mic") << "the default input";
    tone.assign(4096, 0.0f);
    backend->runCycles(mic, 2);
    EXPECT_EQ(element->audioSpectrum(), std::vector<float>(16, 0.0f)) << "silence";
    element->prepareToBeDeleted();
    EXPECT_EQ(KXAudioManager::defaultManager()->deviceNamed("Null Mic")->delegateCount(), 0u);
}

TEST_F(AudioSpectrumReceiverTest, SnapshotsChooseTheInputAndTheMenuFollowsTheDevices) {
    Ref<KXAudioSpectrumReceiver> chosen = KXAudioSpectrumReceiver::make();
    chosen->setKey("spectrum");
    chosen->setUIItemDescription("Comp");
    EXPECT_EQ(chosen->uiItemDescription(), "Comp -> Audio Spectrum UI 'spectrum'");
    chosen->popUpButton()->selectItemWithTitle(std::string("Null Mic"), false);
    const Value snap = chosen->createSnapshot();
    ASSERT_TRUE(snap["PUB"].isDictionary());

    Ref<KXAudioSpectrumReceiver> loaded = KXAudioSpectrumReceiver::make();
    loaded->loadSnapshot(snap);
    ASSERT_TRUE(listening(loaded)) << "a loaded snapshot starts listening";
    EXPECT_EQ(loaded->inputDevice()->deviceName(), "Null Mic");

    // A new device joins the menu and leaves the choice; a removed one leaves the element idle.
    const uint32_t second = addMic("Second Mic", &tone);
    KXBuiltInAudioDevicesController::defaultController()->refreshDeviceList();
    EXPECT_EQ(loaded->popUpButton()->allItemNames(),
              (std::vector<std::string>{"Off", "<Default>", "Null Mic", "Second Mic"}));
    EXPECT_EQ(loaded->popUpButton()->titleOfSelectedItem(), "Null Mic");
    loaded->popUpButton()->selectItemWithTitle(std::string("Second Mic"));
    ASSERT_TRUE(listening(loaded));
    backend->removeDevice(second);
    KXBuiltInAudioDevicesController::defaultController()->refreshDeviceList();
    EXPECT_FALSE(listening(loaded));

    class Hears : public Object, public KXAudioSpectrumReceiverDelegate {
    public:
        void audioSpectrumUpdated(KXAudioSpectrumReceiver*) override { ++count; }
        std::atomic<int> count{0};
    };
    auto hears = makeObject<Hears>();
    loaded->setDelegate(KXMutableAudioBuffer::make());  // answers no callback: not kept
    loaded->setDelegate(hears);
    loaded->popUpButton()->selectItemWithTitle(std::string("Null Mic"));
    backend->runCycles(mic, 3);
    EXPECT_EQ(hears->count.load(), 3) << "once per buffer";
    loaded->prepareToBeDeleted();
    EXPECT_TRUE(loaded->createSnapshot().isNull());
    chosen->prepareToBeDeleted();
}

TEST_F(AudioSpectrumReceiverTest, SwitchingInputsAThousandTimesWhileSoundFlowsNeverHangs) {
    tone = audiolayer::sine(440, 48000, 4800, 2, 0.5);
    const uint32_t second = addMic("Second Mic", &tone);
    KXBuiltInAudioDevicesController::defaultController()->refreshDeviceList();
    Ref<KXAudioSpectrumReceiver> element = KXAudioSpectrumReceiver::make();
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread audio([&] {
        while (!stop) {
            backend->runCycles(mic, 1);
            backend->runCycles(second, 1);
            ++cycles;
        }
    });
    std::thread reader([&] {
        while (!stop) {
            element->audioSpectrum();
            element->peakValue();
            std::this_thread::yield();  // a loaded machine still runs the switching thread
        }
    });
    const char* const choices[] = {"Null Mic", "Second Mic", "Off", "<Default>"};
    // A switch or a cycle that hangs fails the test at once, with the threads' stacks.
    testenv::keepStepping(std::chrono::seconds(20), "switching inputs while sound flows",
                          [&](const std::function<void()>& step) {
                              for (int i = 0; i < 1000; ++i) {
                                  element->popUpButton()->selectItemWithTitle(std::string(choices[i % 4]));
                                  // Sound flows between the switches: the audio thread runs a cycle for
                                  // each round of the four choices (one for every switch makes the run
                                  // a thousand trips through the scheduler, minutes on a loaded machine).
                                  if (i % 4 != 3) continue;
                                  const int seen = cycles.load();
                                  while (cycles.load() == seen) std::this_thread::yield();
                                  step();
                              }
                              stop = true;
                              audio.join();
                              reader.join();
                          });
    ASSERT_TRUE(listening(element));
    EXPECT_EQ(element->inputDevice()->deviceName(), "Null Mic") << "the last choice, the default input";
    EXPECT_EQ(KXAudioManager::defaultManager()->deviceNamed("Second Mic")->delegateCount(), 0u)
        << "the devices it left do not hear it";
    element->prepareToBeDeleted();
    backend->removeDevice(second);
}
