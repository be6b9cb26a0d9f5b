#pragma once
// A sample clock without hardware: counts sample time in fixed steps and tells its delegate
// each time the time elapsed since start covers another step. Ticks come from its own thread
// loop every 0.01 s, or from owners that call update() themselves. The time source can be
// replaced (tests drive it by hand).

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/Object.h"

class KXAudioClockThread;

class KXAudioClockThreadDelegate {
public:
    virtual ~KXAudioClockThreadDelegate() = default;
    virtual void clockThreadDidAdvanceToTime(KXAudioClockThread* clock, double sampleTime) = 0;
};

class KXAudioClockThread : public Object {
public:
    using TimeSource = std::function<double()>;  // seconds, monotonic

    static Ref<KXAudioClockThread> make();

    void start();
    void stop();
    void reset();
    void update();
    void threadCallback() {}
    // Ticks only through update() (no thread loop), with the given time source.
    void setTimeSource(TimeSource source, bool runThreadLoop);

    double sampleTime() const;
    double sampleRate() const;
    void setSampleRate(double rate);
    uint32_t samplesPerUpdate() const;
    void setSamplesPerUpdate(double samples);
    Ref<KXAudioClockThreadDelegate> delegate() const;
    void setDelegate(const Ref<KXAudioClockThreadDelegate>& d);
    bool isRunning() const;
    void prepareToBeDeleted() override;

protected:
    KXAudioClockThread();
    friend struct ::ObjectFactory;

private:
    double now() const { return timeSource_(); }

    std::recursive_mutex lock_;  // one tick at a time (tried, never waited for)
    Ref<KXThreadLoop> threadLoop_;
    TimeSource timeSource_;
    bool runThreadLoop_ = true;
    std::atomic<bool> running_{false};
    mutable std::mutex propertyLock_;
    double startTime_ = 0;
    std::atomic<double> sampleTime_{0};
    double sampleRate_ = 48000.0;
    double samplesPerUpdate_ = 1024;
    Ref<KXAudioClockThreadDelegate> delegate_;
};
