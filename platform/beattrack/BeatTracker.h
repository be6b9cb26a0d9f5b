#pragma once
// A beat tracker fed with blocks of mono 32-bit float samples. It reports a running beat
// count (grows by 1 per detected beat, fractional between beats), the tempo in BPM (0 while it
// has none) and the input level in decibels (0 at full scale, more negative when quieter).
// One thread feeds a tracker; the readers may run on any thread.

#include <atomic>
#include <cstdint>
#include <memory>

namespace beattrack {

class BeatTracker {
public:
    // nullptr when the tracker cannot be made (a rate or block size it does not take).
    static std::unique_ptr<BeatTracker> create(double sampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    // Any block length; samples are buffered into the tracker's hop size.
    void feed(const float* samples, uint32_t count);

    double beatCount() const { return beatCount_.load(std::memory_order_acquire); }
    double tempo() const { return tempo_.load(std::memory_order_acquire); }
    double level() const { return level_.load(std::memory_order_acquire); }
    uint64_t beatsDetected() const { return beats_; }

private:
    struct Impl;
    explicit BeatTracker(std::unique_ptr<Impl> impl);
    void hop();

    std::unique_ptr<Impl> impl_;
    std::atomic<double> beatCount_{0}, tempo_{0}, level_{-120};
    uint64_t beats_ = 0;
};

}  // namespace beattrack
