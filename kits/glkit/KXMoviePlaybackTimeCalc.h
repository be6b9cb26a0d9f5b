#pragma once
// The playback position of a time-based source: from a media range [startTime, endTime], a
// signed rate and a loop mode it answers, at any moment, the media time to show, the number of
// completed passes, whether a palindrome pass runs backwards and when the current pass began.
// The position is derived from one anchor instant and the elapsed clock time, so it never
// drifts. Thread-safe: every public operation takes the property lock once.

#include <cstdint>
#include <mutex>
#include <optional>

#include "kits/glkit/KXGLKitClock.h"

class KXMoviePlaybackTimeCalc : public Object {
    friend struct ::ObjectFactory;

public:
    enum LoopMode : int64_t { kLoopModeOnce = 0, kLoopModeOnceAlt = 1, kLoopModeLoop = 2, kLoopModePalindrome = 3 };

    // A media time at a fixed time scale.
    struct MediaTime {
        int64_t value = 0;
        int32_t timescale = 600;
        double seconds() const { return timescale ? double(value) / timescale : 0.0; }
    };

    // Rate 0 (held), resume rate 1, range 0 to 1, loop mode 2, unanchored.
    static Ref<KXMoviePlaybackTimeCalc> make(const Ref<KXGLKitClock>& clock = nullptr);

    double calculateCurrentTimeInSeconds();
    double currentTime() { return calculateCurrentTimeInSeconds(); }
    // (current time - start) / range length; 0 for an empty range.
    double calculateNormalizedCurrentTime();
    bool calculateLoopReverseFlag();
    uint64_t calculateLoopCount();
    // The instant the current pass began at the current (or resume) rate; none without one.
    std::optional<double> calculateLoopStartDate();
    double calculateLoopDurationInSeconds();
    double calculateNearestLoopBoundaryTime();
    bool calculateLoopReverseFlagAfterNearestLoopTime();

    void seekToTime(double t);
    double startTime();
    MediaTime startCMTime();
    void setStartTime(double t);
    double endTime();
    MediaTime endCMTime();
    void setEndTime(double t);
    int64_t loopMode();
    void setLoopMode(int64_t mode);
    double rate();
    void setRate(double rate);
    // Jumps to a position and rate in one step (no equal-rate shortcut).
    void setRate(double rate, double time, bool loopReverseFlag);
    void pause();
    void unpause();
    void play() { unpause(); }
    void resetAndPlayFromStart();
    void resetToNearestLoopTime();

    // The anchor instant for playing from currentTime at rate in loopMode, or none for a
    // loop mode outside 0...3 with a non-zero rate. A current time outside the range is
    // moved to its start (forward effective rate) or end (backward).
    static std::optional<double> createStartDateGivenStartTime(double startTime, double endTime, double currentTime,
                                                               double rate, int64_t loopMode, bool loopReverseFlag,
                                                               const Ref<KXGLKitClock>& clock = nullptr);

    // The anchor itself (for inspection); none while unanchored.
    std::optional<double> startDate();

protected:
    explicit KXMoviePlaybackTimeCalc(Ref<KXGLKitClock> clock) : clock_(std::move(clock)) {}

private:
    // Callers hold propertyLock_.
    double _elapsed() const;
    bool _calculateLoopReverseFlag() const;
    uint64_t _calculateLoopCount() const;
    double _calculateCurrentTimeInSeconds() const;
    double _calculateNearestLoopBoundaryTime() const;
    bool _calculateLoopReverseFlagAfterNearestLoopTime() const;
    void _setRate(double rate, double time, bool loopReverseFlag);
    std::optional<double> _anchor(double currentTime, double rate, bool loopReverseFlag) const;
    // Re-anchors after a change of range or mode, keeping the shown time and direction.
    template <class Store>
    void _changeKeepingPosition(Store store);

    Ref<KXGLKitClock> clock_;
    std::mutex propertyLock_;
    double rate_ = 0.0;
    double pauseRate_ = 1.0;
    double rateZeroCurrentTime_ = 0.0;
    double startTime_ = 0.0;
    double endTime_ = 1.0;
    int64_t loopMode_ = kLoopModeLoop;
    std::optional<double> startDate_;
};
