#pragma once
// A running MIDI timecode clock that drives one MIDI destination: started, it sends a
// full-frame message for its time and then quarter frames, four a frame, in that order from its
// own thread, so the destination follows without any further calls. Its time runs in real time from the
// time it was set to.
//
// Formats: 0 = 24, 1 = 25, 2 = 30 drop-frame, 3 = 30, 4 = 29.97, 5 = 29.97 drop-frame fps.
// Every operation is safe on any thread; stop() (and the teardown) waits for the thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "app/control/senders/SenderOutputs.h"

class MTCClock : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MTCClock> make(int64_t format, const Ref<MIDIOutput>& destination);
    ~MTCClock() override;
    void prepareToBeDeleted() override;

    void start();
    void stop();
    bool running() const;
    // Seconds: the time set, plus the time run since the start.
    double currentTime() const;
    void setCurrentTime(double seconds);
    int64_t format() const { return format_; }

    // The messages that carry a time (rate code by format): a full frame, and the quarter
    // frame `piece` (0...7) of the set that starts at that time.
    static std::vector<uint8_t> fullFrameMessage(double seconds, int64_t format);
    static std::vector<uint8_t> quarterFrameMessage(double seconds, int64_t format, int piece);
    // Frames per second the clock runs at, and the label rate the messages count.
    static double runRate(int64_t format);

protected:
    MTCClock(int64_t format, Ref<MIDIOutput> destination);

private:
    using Clock = std::chrono::steady_clock;
    void run();
    double currentTimeLocked() const;

    const int64_t format_;
    const Ref<MIDIOutput> destination_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
    bool running_ = false;
    bool quit_ = false;
    double baseTime_ = 0;
    Clock::time_point startedAt_;
};
