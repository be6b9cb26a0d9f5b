/*
 * Keeps the newest sound of one input device in a ring and turns it on request into texture rows,
 * as a waveform or a spectrum. Buffers arrive through the delegate callback, which passes them to
 * push(); push() writes the ring and wakes waiters. waveform() and spectrum() read the ring back
 * in time order through channel(). lock_ guards the ring, the counters and the device reference,
 * and is released before the device is called.
 */
#include "app/effects/isf/ISFAudioFeed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/audio/KXAudioManager.h"
#include "platform/dsp/RealFFT.h"
#include "platform/foundation/Log.h"

namespace {
// A max of 0 or less means no cap, and a cap above what exists has no effect: 5000 of 2048 gives
// 2048.
uint32_t widthFor(int64_t max, uint32_t available) {
    return max > 0 ? uint32_t(std::min<int64_t>(max, available)) : available;
}
}  // namespace

std::shared_ptr<ISFAudioFeed> ISFAudioFeed::make() { return std::shared_ptr<ISFAudioFeed>(new ISFAudioFeed()); }

bool ISFAudioFeed::attach(const std::string& deviceName) {
    detach();
    Ref<KXAudioDevice> device = KXAudioManager::defaultManager()->deviceNamed(deviceName);
    if (!device) {
        KXLog("\t\terr: no audio input \"%s\" for a shader's audio input", deviceName.c_str());
        return false;
    }
    {
        std::lock_guard guard(lock_);
        device_ = device;
    }
    // The delegate is added with lock_ released, because the device's callbacks take lock_
    // themselves.
    device->addInputDelegate(shared_from_this());
    return true;
}

void ISFAudioFeed::detach() {
    Ref<KXAudioDevice> device;
    {
        std::lock_guard guard(lock_);
        device = std::move(device_);
        device_ = nullptr;
    }
    if (device) device->removeInputDelegate(this);
}

void ISFAudioFeed::push(const float* data, size_t frames, uint32_t channels, double sampleRate) {
    if (!data || !channels) return;
    const uint32_t kept = std::min(channels, kMaxChannels);
    {
        std::lock_guard guard(lock_);
        // A new channel count changes the frame stride, so the old contents cannot be kept;
        // received_ goes on counting.
        if (kept != channels_) {
            channels_ = kept;
            ring_.assign(size_t(kFrames) * kept, 0.0f);
            head_ = 0;
        }
        if (sampleRate > 0) rate_ = sampleRate;
        // Only the frames that stay are copied.
        const size_t skip = frames > kFrames ? frames - kFrames : 0;
        // 3000 frames skip the first 952 and write the last 2048, yet received_ grows by 3000. The
        // source steps by channels, the ring by kept.
        for (size_t f = skip; f < frames; ++f) {
            std::copy_n(data + f * channels, kept, ring_.begin() + ptrdiff_t(head_ * kept));
            head_ = (head_ + 1) % kFrames;
        }
        received_ += frames;
    }
    arrived_.notify_all();
}

uint64_t ISFAudioFeed::framesReceived() const {
    std::lock_guard guard(lock_);
    return received_;
}

bool ISFAudioFeed::waitForFrames(uint64_t frames, int seconds) {
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, std::chrono::seconds(seconds), [&] { return received_ >= frames; });
}

double ISFAudioFeed::sampleRate() const {
    std::lock_guard guard(lock_);
    return rate_;
}

std::vector<float> ISFAudioFeed::channel(uint32_t c) const {
    std::vector<float> out(kFrames);
    // head_ is the next frame to be overwritten and so the oldest one. c has to be below
    // channels_.
    for (size_t i = 0; i < kFrames; ++i) out[i] = ring_[((head_ + i) % kFrames) * channels_ + c];
    return out;
}

ISFAudioFeed::Rows ISFAudioFeed::waveform(int64_t max) const {
    std::lock_guard guard(lock_);
    Rows rows;
    if (!received_ || !channels_) return rows;
    rows.width = widthFor(max, kFrames);
    rows.height = channels_;
    rows.values.reserve(size_t(rows.width) * rows.height);
    for (uint32_t c = 0; c < channels_; ++c) {
        const std::vector<float> s = channel(c);
        // With a width of 100 this takes samples 1948 to 2047.
        for (size_t i = kFrames - rows.width; i < kFrames; ++i)
            rows.values.push_back(std::clamp((s[i] + 1.0f) * 0.5f, 0.0f, 1.0f));
    }
    return rows;
}

ISFAudioFeed::Rows ISFAudioFeed::spectrum(int64_t max) const {
    std::lock_guard guard(lock_);
    Rows rows;
    if (!received_ || !channels_) return rows;
    constexpr uint32_t bins = kFrames / 2;
    rows.width = widthFor(max, bins);
    rows.height = channels_;
    rows.values.reserve(size_t(rows.width) * rows.height);
    dsp::RealFFT fft(11);
    static_assert(kFrames == 1u << 11);
    std::vector<float> re(bins), im(bins);
    for (uint32_t c = 0; c < channels_; ++c) {
        const std::vector<float> s = channel(c);
        // The real transform takes its 2048 samples as 1024 pairs, even ones in re and odd ones in
        // im.
        for (uint32_t i = 0; i < kFrames; ++i) {
            const float w = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * float(i) / float(kFrames));
            (i % 2 ? im : re)[i / 2] = s[i] * w;
        }
        fft.forward(re.data(), im.data());
        // The transform's values are doubled; a Hann window sums to kFrames / 2.
        const float scale = 0.5f * 2.0f / (float(kFrames) / 2.0f);
        for (uint32_t k = 0; k < rows.width; ++k) {
            // Bin 0 has no mirrored half to share its energy with, so it is halved to read a
            // constant 1.0 as 1.
            const float m = k == 0 ? std::abs(re[0]) * 0.5f : std::hypot(re[k], im[k]);
            rows.values.push_back(std::clamp(m * scale, 0.0f, 1.0f));
        }
    }
    return rows;
}

void ISFAudioFeed::audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& buffer) {
    if (!buffer || !buffer->numberOfChannels()) return;
    // The sample count covers all channels: 1024 samples in 2 channels are 512 frames.
    push(buffer->bufferData(), buffer->usableSampleCount() / buffer->numberOfChannels(), buffer->numberOfChannels(),
         buffer->sampleRate());
}

void ISFAudioFeed::audioDeviceWasRemoved(KXAudioDevice&) {
    std::lock_guard guard(lock_);
    // The ring stays, so the rows go on showing the last sound.
    device_ = nullptr;
}
