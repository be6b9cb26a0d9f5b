#pragma once
// The sound behind a shader's audio inputs: a delegate of an input device of the audio layer
// that keeps the latest kFrames frames of every channel, and turns them into the rows of an
// input's texture (one row per channel, row 0 the first): the waveform as (sample + 1) / 2,
// or the magnitudes of the spectrum (Hann window, kFrames / 2 bins of sampleRate / kFrames Hz
// each from 0 Hz; a full-scale sine reads about 1 in its bin). An input's MAX caps the width:
// the latest MAX samples, or the lowest MAX bins.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/KXAudioDevice.h"

class ISFAudioFeed : public KXAudioInputDeviceDelegate, public std::enable_shared_from_this<ISFAudioFeed> {
public:
    static constexpr uint32_t kFrames = 2048;
    static constexpr uint32_t kMaxChannels = 8;

    static std::shared_ptr<ISFAudioFeed> make();
    // Becomes a delegate of the named input device ("<Default>": the system's default input),
    // leaving the one before; false (logged) when there is no such device.
    bool attach(const std::string& deviceName);
    void detach();

    // Interleaved float frames; channels past kMaxChannels are dropped.
    void push(const float* interleaved, size_t frames, uint32_t channels, double sampleRate);
    uint64_t framesReceived() const;
    // Waits until at least `frames` have come in all (false when the limit passed first).
    bool waitForFrames(uint64_t frames, int seconds);

    struct Rows {
        uint32_t width = 0, height = 0;  // samples or bins, channels
        std::vector<float> values;       // height rows of width
    };
    // Empty before any sound came.
    Rows waveform(int64_t max) const;
    Rows spectrum(int64_t max) const;
    double sampleRate() const;

    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) override;
    void audioDeviceWasRemoved(KXAudioDevice& device) override;

private:
    ISFAudioFeed() = default;
    // The latest kFrames frames of a channel, oldest first (zeros before they came).
    std::vector<float> channel(uint32_t c) const;  // lock_ held

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<float> ring_;  // kFrames x channels_, frame-major
    uint32_t channels_ = 0;
    size_t head_ = 0;  // the next frame written
    uint64_t received_ = 0;
    double rate_ = 48000;
    Ref<KXAudioDevice> device_;
};
