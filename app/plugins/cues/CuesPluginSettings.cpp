// CuesPlugin's settings with their limits and side effects, and the text forms of start
// times and sync offsets in the list's time-signature mode.

#include <algorithm>
#include <cmath>

#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
// Upper limit for beats per measure and for divisions alike, since both pass through clampCount.
constexpr int32_t kMaxBeats = 9;
constexpr double kMinFPS = 1, kMaxFPS = 100;

// Forces a count into 1 to 9 and logs when that changed it: 12 becomes 9 and 0 becomes 1. The
// lower bound matters because beats per measure is used as a divisor when start times are parsed.
int32_t clampCount(int64_t v, const char* what) {
    // Clamping happens in 64 bits before the narrowing cast, so a huge value becomes 9 instead of
    // wrapping.
    const int64_t clamped = std::clamp<int64_t>(v, 1, kMaxBeats);
    if (clamped != v)
        KXLog("err: cue list %s %lld clamped to %lld", what, static_cast<long long>(v),
              static_cast<long long>(clamped));
    return static_cast<int32_t>(clamped);
}

// A leading "+" is dropped, a leading "-" dropped and remembered; nullopt for nothing left.
std::optional<std::pair<std::string, bool>> signAndRest(const std::string& text) {
    // "-12" gives "12" and true, "+3" gives "3" and false, and a lone sign gives nullopt. One sign
    // is taken at most, so "+-5" leaves "-5" with the flag false.
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string rest = text;
    if (rest[0] == '+') {
        rest.erase(0, 1);
    } else if (rest[0] == '-') {
        rest.erase(0, 1);
        negative = true;
    }
    if (rest.empty()) return std::nullopt;
    return std::make_pair(rest, negative);
}

double integerOf(const std::string& text) {
    // The fraction is cut toward zero, so "3.9" reads as 3. Infinity and NaN become 0.
    const double v = Value(text).toDouble(0);
    return std::isfinite(v) ? std::trunc(v) : 0;
}

double floatOf(const std::string& text) {
    // The value passes through single precision, so "0.1" comes back as roughly 0.1000000015, and
    // a number too large for a float ends up as 0.
    const double v = static_cast<float>(Value(text).toDouble(0));
    return std::isfinite(v) ? v : 0;
}
}  // namespace

void CuesPlugin::setTimeSignatureMode(CueTimeSignatureMode mode) {
    const auto m = static_cast<int64_t>(mode);
    // An unknown mode is ignored, leaving the current one in place, whereas setTimeDisplayMode
    // clamps to the nearest valid value.
    if (m < 0 || m > 4) return;
    // Stored before the calls below, which rebuild the display, the clock rate and the outline
    // from the new mode.
    timeSignatureMode_.store(m);
    showTimeSignature();
    updateTimeCalcRate();
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setTimeDisplayMode(int64_t mode) {
    timeDisplayMode_.store(std::clamp<int64_t>(mode, 0, 5));
    optionsNeedRefresh();
}

// The slider's display is set after the value is stored; no lock is held across it.
void CuesPlugin::setDisplayFPS(double fps) {
    // NaN has to be caught first because std::clamp would pass it through. Infinity may go on, as
    // it clamps to 100, just as 120 does.
    if (std::isnan(fps)) return;
    displayFPS_.store(std::clamp(fps, kMinFPS, kMaxFPS));
    showTimeSignature();
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setClockBPM(double bpm) {
    // Infinity is refused here too, because the tempo has a lower limit but no upper one that
    // would catch it.
    if (!std::isfinite(bpm)) return;
    if (bpm < 1) KXLog("err: cue list tempo %f clamped to 1", bpm);
    clockBPM_.store(std::max(bpm, 1.0));
    updateTimeCalcRate();
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setClockBeatsPerMeasure(int64_t beats) {
    beatsPerMeasure_.store(clampCount(beats, "beats per measure"));
    showTimeSignature();
    updateTimeCalcRate();
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setClockDivisions(int64_t divisions) {
    clockDivisions_.store(clampCount(divisions, "divisions"));
    showTimeSignature();
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setStartTime(double time) {
    // A negative or non-finite time changes nothing and returns before any side effect, so callers
    // get no sign of the refusal.
    if (!std::isfinite(time) || time < 0) return;
    startTime_.store(time);
    // The marks are drawn from the start, and the slider's range begins there.
    sliderMarksChanged_.store(true);
    if (timeSlider_) timeSlider_->setMinRange(time);
    showTime(currentTime());
    if (timeCalc_) timeCalc_->setStartTime(time);
    optionsNeedRefresh();
}

void CuesPlugin::setSyncOffset(double offset) {
    // A non-finite offset keeps the old value, yet the inspector is still refreshed and can show
    // the stored offset again.
    if (std::isfinite(offset)) syncOffset_.store(offset);
    optionsNeedRefresh();
}

void CuesPlugin::setSlaveToSync(bool flag) {
    slaveToSync_.store(flag);
    optionsNeedRefresh();
}

void CuesPlugin::setUseClockTime(bool flag) {
    useClockTime_.store(flag);
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setAutoFollowTime(bool flag) {
    // Switched on: the follow position is forgotten and the next evaluation follows.
    if (!autoFollowTime_.exchange(flag) && flag) {
        // The followed row is reset on the main thread, through a weak reference because the list
        // may be gone by the time the block runs.
        dispatch::asyncMainOrNow([weak = WeakRef<CuesPlugin>(selfRef<CuesPlugin>())] {
            if (auto p = weak.lock()) p->followedRow_ = -1;
        });
        redrawCount_.store(100);
    }
    optionsNeedRefresh();
}

void CuesPlugin::setPreloadMedia(bool flag) {
    preloadMedia_.store(flag);
    // The flag is stored first, so a cue that consults it while updating its file status sees the
    // new setting.
    for (auto& cue : cues()) cue->updateFileStatus();
    optionsNeedRefresh();
}

void CuesPlugin::setClipDisplayMode(int64_t mode) {
    // Here -1 is a valid value besides the three pop-up items 0 to 2; anything outside that range
    // is clamped.
    clipDisplayMode_.store(static_cast<int32_t>(std::clamp<int64_t>(mode, -1, 2)));
    reloadOutline();
    optionsNeedRefresh();
}

void CuesPlugin::setAutoPauseAtCues(bool flag) {
    autoPauseAtCues_.store(flag);
    optionsNeedRefresh();
}

void CuesPlugin::setAutoSliderMarks(bool flag) {
    // Re-sorting is done on a real change, and is left out while a preset is loading even though
    // the flag itself is stored.
    if (autoSliderMarks_.exchange(flag) != flag && !loadingPreset_.load()) resortAndFilterCuesArray();
    optionsNeedRefresh();
}

void CuesPlugin::setColorMode(int64_t mode) {
    colorMode_.store(mode);
    // The mode is copied into each existing data source, so the list and its sources agree on it.
    for (auto& ds : dataSources()) ds->setColorMode(mode);
    optionsNeedRefresh();
}

void CuesPlugin::setLoopMode(int64_t mode) {
    if (mode != 1 && mode != 2) return;
    loopMode_.store(mode);
    if (timeCalc_) timeCalc_->setLoopMode(mode);
    clearReachedEnd();
    optionsNeedRefresh();
}

void CuesPlugin::moveCueDataSourceFromIndex(int64_t from, int64_t to) {
    // Removal and insertion share one write lock, so readers that take the lock never see the list
    // with the moved source missing.
    dataSources_->writeLocked([&] {
        Ref<CueValueDataSource> ds = dataSources_->takeObjectAtIndex(static_cast<long>(from));
        if (!ds) return;
        // Counted after the removal, so the target index refers to the shortened list. With four
        // sources, moving index 0 to 9 gives n = 3 and puts the source last.
        const long n = static_cast<long>(dataSources_->count());
        dataSources_->insertObject(ds, std::clamp<long>(static_cast<long>(to), 0, n));
    });
    optionsNeedRefresh();
}

// ---- time texts

std::string CuesPlugin::twoDecimals(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.02f", v);
    return text;
}

std::string CuesPlugin::timeString(double time) const {
    const int32_t beats = clockBeatsPerMeasure();
    switch (timeSignatureMode()) {
        case CueTimeSignatureMode::Index: return std::to_string(static_cast<long long>(std::trunc(time)));
        // Time counts measures here and beats are numbered from 1: at 4 beats per measure, 2.5
        // becomes 10 whole beats and shows as "11".
        case CueTimeSignatureMode::Beats: return std::to_string(static_cast<long long>(std::trunc(time * beats)) + 1);
        case CueTimeSignatureMode::Measures:
            return strings::clockStringForTimeInMeasures(time, beats, clockDivisions());
        case CueTimeSignatureMode::Seconds: return twoDecimals(time);
        case CueTimeSignatureMode::SMPTE: return strings::smpteStringForTimeInSeconds(time, displayFPS());
    }
    // Reached for a mode value that matches none of the enumerators.
    return twoDecimals(time);
}

std::string CuesPlugin::startTimeDisplayString() const { return timeString(std::max(startTime(), 0.0)); }

// Parses text in the current time-signature mode, the reverse of timeString, then either sets the
// start time at once or first asks whether existing cues should move with it. Empty text or a bare
// sign does nothing.
void CuesPlugin::setStartTimeWithDisplayString(const std::string& text, bool showDialog) {
    auto parsed = signAndRest(text);
    if (!parsed) return;
    const auto& [rest, negative] = *parsed;
    const int32_t beats = clockBeatsPerMeasure() > 0 ? clockBeatsPerMeasure() : 4;
    double v = 0;
    switch (timeSignatureMode()) {
        case CueTimeSignatureMode::Index: v = integerOf(rest); break;
        // Undoes the numbering from 1: "11" at 4 beats per measure gives 10 / 4 = 2.5. "0" gives
        // -0.25, which is raised to 0 below.
        case CueTimeSignatureMode::Beats: v = (integerOf(rest) - 1) / beats; break;
        case CueTimeSignatureMode::Measures:
            v = strings::timeInMeasuresForClockString(rest, beats, clockDivisions());
            break;
        case CueTimeSignatureMode::Seconds: v = floatOf(rest); break;
        case CueTimeSignatureMode::SMPTE: v = strings::timeInSecondsForSMPTEString(rest, displayFPS()); break;
    }
    if (!std::isfinite(v) || v < 0) v = 0;
    if (negative) v = -v;
    const double current = startTime();
    // A full-screen output would cover the question: the new time is simply taken.
    if (!showDialog || RenderContext::willFullscreenHideAModal() || cues().empty() || v == current) {
        setStartTime(v);
    } else {
        // Read before anything is set, so the message can quote the old start time.
        const std::string was = startTimeDisplayString();
        const std::string message =
            was.empty() ? "Automatically adjust the time stamp of existing cues to " + text + "?"
                        : "Automatically adjust the time stamp of existing cues from " + was + " to " + text + "?";
        const int answer = KXRunAlertPanel("Warning!", message, "Yes", "No", "Cancel");
        if (answer == kAlertDefaultReturn) {
            // Cues shift by the same amount as the start but not below 0: going from 10 to 4 moves
            // a cue at 12 to 6, and one at 3 to 0. This uses the start time read earlier, not the
            // one set next.
            for (auto& cue : cues()) cue->justSetStartTime(std::max(0.0, cue->startTime() + (v - current)));
            setStartTime(v);
        } else if (answer == kAlertAlternateReturn) {
            setStartTime(v);
        }
    }
    // Shifted cues can collapse onto the same time at 0, so the order is rebuilt after the
    // changes. This runs after "Cancel" as well.
    resortAndFilterCuesArray();
    reloadOutline();
}

std::string CuesPlugin::syncOffsetDisplayString() const {
    const double offset = syncOffset();
    const double a = std::fabs(offset);
    const CueTimeSignatureMode mode = timeSignatureMode();
    std::string body;
    // The clock receiver's mode decides the format before the time signature does: mode 2 gives
    // SMPTE text, or plain seconds in Seconds mode, mode 1 a clock offset except in Beats mode,
    // and the rest a number of beats. There 0.5 at 4 beats per measure shows as "+2.00".
    if (timeCodeClockReceiverMode() == 2)
        body = mode == CueTimeSignatureMode::Seconds ? twoDecimals(a)
                                                     : strings::smpteStringForTimeInSeconds(a, displayFPS());
    else if (timeCodeClockReceiverMode() == 1 && mode != CueTimeSignatureMode::Beats)
        body = strings::clockOffsetStringForTimeInMeasures(a, clockBeatsPerMeasure(), clockDivisions());
    else
        body = twoDecimals(a * clockBeatsPerMeasure());
    // The sign is added here because the body was formatted from the absolute value; a zero offset
    // shows with "+".
    return (offset < 0 ? "-" : "+") + body;
}

void CuesPlugin::setSyncOffsetWithDisplayString(const std::string& text) {
    auto parsed = signAndRest(text);
    if (!parsed) return;
    const auto& [rest, negative] = *parsed;
    const int32_t beats = clockBeatsPerMeasure(), divisions = clockDivisions();
    double v = 0;
    switch (timeSignatureMode()) {
        // Index mode has no offset unit of its own, so the clock receiver's mode chooses between
        // SMPTE text, a measure clock and a whole number.
        case CueTimeSignatureMode::Index:
            if (timeCodeClockReceiverMode() == 2)
                v = strings::timeInSecondsForSMPTEString(rest, displayFPS());
            else if (timeCodeClockReceiverMode() == 1)
                v = strings::offsetTimeInMeasuresForClockString(rest, beats, divisions);
            else
                v = integerOf(rest);
            break;
        case CueTimeSignatureMode::Beats: v = integerOf(rest); break;
        case CueTimeSignatureMode::Measures:
            v = strings::offsetTimeInMeasuresForClockString(rest, beats, divisions);
            break;
        case CueTimeSignatureMode::Seconds: v = floatOf(rest); break;
        case CueTimeSignatureMode::SMPTE: v = strings::timeInSecondsForSMPTEString(rest, displayFPS()); break;
    }
    if (!std::isfinite(v)) v = 0;
    // The sign removed before parsing is put back last, so the parsers above work on the text
    // without it. Offsets, unlike start times, may be negative.
    setSyncOffset(negative ? -v : v);
}
