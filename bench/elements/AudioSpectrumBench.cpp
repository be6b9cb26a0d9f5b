// The audio spectrum element's analysis of 512-frame stereo buffers at 48 kHz (a two-tone
// signal): each round hands the element a buffer as the audio thread does, then reads the 16
// band levels and the peak as a host does once per frame. Prints the median, 99th percentile and
// largest time per analysis and per hand-over, and the goal (analysis <= 50 us per buffer; the
// hand-over, the only work on the audio thread, stays far below it).
//
//   audiospectrum_bench [--buffers=20000]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/audio/KXAudioManager.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "bench/BenchSupport.h"

namespace {
// An input device that the bench drives itself, as a device's audio thread would.
class BenchInput : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    static Ref<BenchInput> make() { return makeObject<BenchInput>(); }

protected:
    BenchInput() {
        inputChannelCount_.store(2);
        sampleRate_.store(48000);
        setDeviceName("Bench Input");
    }
};
}  // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    int buffers = 20000;
    if (!bench::readOptions(argc, argv, {{"--buffers=", &buffers, 1}}, "audiospectrum_bench [--buffers=N]")) return 2;
    Ref<KXAudioDevice> device = BenchInput::make();
    KXAudioManager::addDevice(device);
    Ref<KXAudioSpectrumReceiver> element = KXAudioSpectrumReceiver::make();
    element->popUpButton()->selectItemWithTitle(std::string("Bench Input"));
    if (element->inputDevice() != device) {
        std::fprintf(stderr, "audiospectrum_bench: the element did not take the input\n");
        return 1;
    }
    constexpr uint32_t kFrames = 512, kChannels = 2;
    constexpr double kRate = 48000, kPi = 3.14159265358979323846;
    std::vector<Ref<KXMutableAudioBuffer>> blocks;
    for (int b = 0; b < 16; ++b) {
        std::vector<float> s(kFrames * kChannels);
        for (uint32_t f = 0; f < kFrames; ++f) {
            const double t = double(b * kFrames + f) / kRate;
            for (uint32_t c = 0; c < kChannels; ++c)
                s[f * kChannels + c] = float(0.3 * std::sin(2 * kPi * 440 * t) + 0.2 * std::sin(2 * kPi * 5000 * t));
        }
        Ref<KXMutableAudioBuffer> block = KXMutableAudioBuffer::make();
        block->setDataWithBufferData(s.data(), s.size() * 4, kFrames, kChannels, kRate);
        blocks.push_back(block);
    }
    std::vector<double> analysis, handOver;
    analysis.reserve(size_t(buffers));
    handOver.reserve(size_t(buffers));
    double checksum = 0;
    for (int i = 0; i < buffers; ++i) {
        const Clock::time_point a = Clock::now();
        device->pushAudioBufferToInputDelegates(blocks[size_t(i) % blocks.size()]);
        const Clock::time_point b = Clock::now();
        const auto levels = element->audioSpectrum();
        checksum += element->peakValue() + (levels ? (*levels)[3] : 0);
        const Clock::time_point c = Clock::now();
        handOver.push_back(std::chrono::duration<double, std::micro>(b - a).count());
        analysis.push_back(std::chrono::duration<double, std::micro>(c - b).count());
    }
    std::printf("audiospectrum_bench: %d buffers of %u stereo frames at %.0f Hz (checksum %.3f)\n", buffers, kFrames,
                kRate, checksum);
    std::printf("  analysis: median %.2f us, p99 %.2f us, max %.2f us; goal <= 50 us per buffer\n",
                bench::quantile(analysis, 0.5), bench::quantile(analysis, 0.99), bench::quantile(analysis, 1.0));
    std::printf("  hand-over on the audio thread: median %.3f us, p99 %.3f us\n", bench::quantile(handOver, 0.5),
                bench::quantile(handOver, 0.99));
    element->prepareToBeDeleted();
    KXAudioManager::removeDevice(device);
    return 0;
}
