// Cost of reading linear timecode through the shared receiver: stereo 48 kHz blocks of 512
// frames queued as an input device hands them over, decoded every fourth block as the control
// tick does. The signal is made beforehand by the LTC sender at 25 fps. Prints the real-time
// factor (audio duration ÷ decoding time); the goal is at least 200.
//
//   ltc_decode_bench [--minutes=N]

#include <chrono>
#include <cstdio>

#include "app/audio/KXAudioManager.h"
#include "app/audio/LTCReceiver.h"
#include "app/audio/LTCSender.h"
#include "bench/BenchSupport.h"

namespace {
class BenchDevice : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    static Ref<BenchDevice> make() {
        auto d = makeObject<BenchDevice>();
        d->setDeviceName("LTC Bench In");
        d->sampleRate_.store(48000);
        d->inputChannelCount_.store(2);
        return d;
    }
    void start() override {}
    void stop() override {}

protected:
    BenchDevice() = default;
};
}  // namespace

int main(int argc, char** argv) {
    int minutes = 60;
    if (!bench::readOptions(argc, argv, {{"--minutes=", &minutes, 1}}, "ltc_decode_bench [--minutes=N]")) return 2;
    constexpr uint32_t kBlock = 512;
    const size_t blocks = size_t(minutes) * 60 * 48000 / kBlock;

    auto device = BenchDevice::make();
    KXAudioManager::addDevice(device);
    auto receiver = LTCGlobalController::shared()->receiverForInputDeviceNamed("LTC Bench In", 1);
    receiver->setEnabled(true);
    auto sender = LTCSender::make();
    sender->setFormat(1);
    sender->setTargetAudioChannel(1);

    // The signal, one block at a time into a reused list of buffers (made outside the timing).
    std::vector<Ref<KXMutableAudioBuffer>> pending;
    std::vector<float> samples(size_t(kBlock) * 2);
    std::chrono::duration<double> total{0};
    size_t decodedFrames = 0;
    for (size_t b = 0; b < blocks; ++b) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        sender->writeToSamples(samples.data(), kBlock, 2);
        auto buffer = KXMutableAudioBuffer::make();
        buffer->setDataWithBufferData(samples.data(), samples.size() * 4, kBlock, 2, 48000);
        pending.push_back(buffer);
        if (pending.size() < 4) continue;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& p : pending) device->pushAudioBufferToInputDelegates(p);
        LTCGlobalController::shared()->processBufferQueues();
        total += std::chrono::steady_clock::now() - start;
        pending.clear();
        if (!receiver->signalDropped()) ++decodedFrames;
    }
    const double audioSeconds = double(blocks) * kBlock / 48000;
    std::printf("ltc decode: %d min of 48 kHz in %.3f s, real-time factor %.0f (goal >= 200), fps %.2f, %s\n", minutes,
                total.count(), audioSeconds / total.count(), receiver->fps(), receiver->smpteString().c_str());
    receiver->prepareToBeDeleted();
    sender->prepareToBeDeleted();
    KXAudioManager::removeDevice(device);
    return decodedFrames > 0 && receiver->fps() == 25 ? 0 : 1;
}
