#pragma once
// Timecode labels and seconds. Drop-frame labels (29.97 fps) count frames at 30000/1001 per
// second and skip labels 0 and 1 of every minute not divisible by ten; other rates count
// whole frames at their nominal rate.

#include <cstdint>
#include <string>

namespace ltctime {

struct Label {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frame = 0;
};

// Whether fps names the drop-frame rate (29.97).
bool isDropFrame(double fps);
// Frames per label second: 30 for 29.97, else fps rounded.
int nominalRate(double fps);
// The label's frame count from 00:00:00:00 (drop-frame labels by the drop rule).
int64_t labelToFrames(const Label& label, double fps);
Label framesToLabel(int64_t frames, double fps);
// Seconds of a label, and the label of the frame playing at t seconds (t >= 0); hours wrap
// at 24.
double labelToSeconds(const Label& label, double fps);
Label secondsToLabel(double seconds, double fps);
// Sample rates a timecode reader or writer accepts.
bool usableSampleRate(double rate);

}  // namespace ltctime
