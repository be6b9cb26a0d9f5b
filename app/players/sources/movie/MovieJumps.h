#pragma once
// A movie player's jumps: the unit of its jump-unit pop-up, the jump slider's distance
// (normalised over the unit's range, so it keeps its place when the unit changes), how the
// slider shows for each unit, and how far a jump moves the playhead. Any thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/players/sources/movie/MovieQuantizer.h"

class MovieJumps {
public:
    enum Unit : long { kJumpFrames = 0, kJumpSeconds = 1, kJumpBeats = 2, kJumpTimeSliderMark = 3 };
    static constexpr double kDefaultNormalised = 0.25;
    static std::vector<std::string> unitTitles();

    // How the jump slider shows for a unit (the frames range follows the movie's rate).
    struct Slider {
        bool enabled = true;
        std::string name;
        double lo = 0, hi = 3;
        std::vector<double> marks;
    };
    static Slider sliderFor(long unit, double fps);

    long unit() const;
    // False for an index past the list (nothing changes).
    bool setUnit(long index);
    double normalised() const;
    // Clamped into 0 ... 1; false for a value that is not finite (nothing changes).
    bool setNormalised(double n);
    void reset();

    // The seconds a jump of value in a timed unit moves (frames at the movie's rate, seconds,
    // beats of the clock); 0 for none.
    static double secondsFor(long unit, double value, double fps, const std::optional<QuantizeClock>& clock);
    // t wrapped into [lo, hi] the way repeated folding over either end would place it.
    static double wrapIntoSpan(double t, double lo, double hi);
    // The next (or previous) mark from now, wrapping round the sorted marks (which are not empty).
    static double markFrom(const std::vector<double>& marks, double now, bool forward);

private:
    mutable std::mutex lock_;
    long unit_ = kJumpSeconds;
    double normalised_ = kDefaultNormalised;
};
