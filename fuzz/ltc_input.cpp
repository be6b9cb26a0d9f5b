// Audio as it arrives on an input device's channel: the LTC receiver's queue and decoder, at
// any sample rate and channel layout, with the control thread's passes falling anywhere.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/audio/KXAudioManager.h"
#include "app/audio/LTCReceiver.h"

namespace {
class FuzzDevice : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    static Ref<FuzzDevice> make(double rate, uint32_t channels) {
        auto d = makeObject<FuzzDevice>();
        d->setDeviceName("Fuzz LTC In");
        d->sampleRate_.store(rate);
        d->inputChannelCount_.store(channels);
        return d;
    }
    void start() override {}
    void stop() override {}

protected:
    FuzzDevice() = default;
};

struct Always : LTCReceiverDelegate {
    void ltcReceiverChanged(LTCReceiver&) override {}
    bool enabled() const override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const double kRates[] = {0, 1, 8000, 44100, 48000, 96000, 192000, 1e9};
    const double rate = kRates[data[0] % 8];
    const uint32_t channels = data[1] % 4;
    const int channel = data[2] % 5;
    const uint32_t block = 16u + data[3] * 8u;
    data += 4;
    size -= 4;

    auto device = FuzzDevice::make(rate, channels);
    KXAudioManager::addDevice(device);
    auto receiver = LTCReceiver::make();
    auto delegate = std::make_shared<Always>();
    receiver->setInputDeviceByName("Fuzz LTC In");
    receiver->setTargetAudioChannel(channel);
    receiver->addDelegate(delegate);

    // Samples are signed 16-bit; a block's first byte pair's low bit decides whether a pass runs.
    std::vector<float> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        samples[i] = float(v) / 32768.0f;
    }
    const uint32_t stride = channels ? channels : 1;
    for (size_t at = 0; at < samples.size(); at += size_t(block) * stride) {
        const size_t n = std::min(samples.size() - at, size_t(block) * stride) / stride;
        if (n == 0) break;
        auto b = KXMutableAudioBuffer::make();
        b->setDataWithBufferData(samples.data() + at, n * stride * 4, uint32_t(n), stride, rate);
        device->pushAudioBufferToInputDelegates(b);
        if (data[2 * at] & 1) receiver->processBufferQueue();
    }
    receiver->processBufferQueue();
    const double t = receiver->currentTime();
    const double fps = receiver->fps();
    if (!(fps >= 24 && fps <= 30)) std::abort();
    // A time read with its date (days) may pass a day; it is never negative or not finite.
    if (t != -1 && !(std::isfinite(t) && t >= 0)) std::abort();
    receiver->prepareToBeDeleted();
    KXAudioManager::removeDevice(device);
    return 0;
}
