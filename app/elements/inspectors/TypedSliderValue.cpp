/*
 * Turns typed text into a number or nothing, with each refusal in parse and smoothingDuration
 * logged under the caller's name. Results are not held to a slider's range here; that is left to
 * the caller.
 */
#include "app/elements/inspectors/TypedSliderValue.h"

#include <cmath>
#include <limits>

#include "app/control/inspectors/InspectorControls.h"
#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Log.h"

namespace typedslidervalue {

std::optional<int> roundedFrameRate(double fps) {
    if (!std::isfinite(fps)) return std::nullopt;
    const double r = std::round(fps);
    // The limits are tested on the double because converting one that does not fit an int is
    // undefined. A rate of 29.97 becomes 30, while 0.4 rounds to 0 and is refused.
    if (r < 1 || r > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(r);
}

std::optional<double> parse(const std::string& text, bool smpte, double fps, const char* caller) {
    if (smpte) {
        auto rate = roundedFrameRate(fps);
        if (!rate) {
            KXLog("\t\terr: SMPTE text at a frame rate of %f refused, %s", fps, caller);
            return std::nullopt;
        }
        const double seconds = strings::timeInSecondsForSMPTEString(text, *rate);
        if (!std::isfinite(seconds)) {
            KXLog("\t\terr: SMPTE text gives no finite time, %s", caller);
            return std::nullopt;
        }
        return seconds;
    }
    auto v = inspectorcontrols::parseNumber(text);
    if (!v) KXLog("\t\terr: typed text is not a finite number, %s", caller);
    return v;
}

std::optional<double> smoothingDuration(double seconds, const char* caller) {
    if (std::isfinite(seconds) && seconds >= 0) return seconds;
    KXLog("\t\terr: smoothing duration %f refused, %s", seconds, caller);
    return std::nullopt;
}

}  // namespace typedslidervalue
