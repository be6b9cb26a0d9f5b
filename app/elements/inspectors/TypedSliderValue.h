#pragma once
// Reading what a user types into a slider's value and envelope fields: an SMPTE time at the
// slider's frame rate rounded to a whole number (refused below 1 frame a second), or else an
// arithmetic expression or a plain number. Only finite results are numbers; whatever is not
// one is refused with a log line naming the caller, and the slider keeps its state. Stateless;
// any thread.

#include <optional>
#include <string>

namespace typedslidervalue {
// The frame rate SMPTE text is read at: fps rounded (halves away from zero); nullopt below 1
// or when not finite.
std::optional<int> roundedFrameRate(double fps);
// The display-range value of the text; nullopt (and a log line) when it gives none.
std::optional<double> parse(const std::string& text, bool smpte, double fps, const char* caller);
// A smoothing duration in seconds: finite and not below 0, else nullopt (and a log line).
std::optional<double> smoothingDuration(double seconds, const char* caller);
}  // namespace typedslidervalue
