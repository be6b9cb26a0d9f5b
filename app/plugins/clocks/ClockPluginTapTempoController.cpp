/*
 * Turns taps into a tempo and a place in the measure for the engine, and turns nudge, double and
 * half speed into edits of the BPM field. Taps collect in taps_ under lock_, are cut back to the
 * steady run at the end, and go straight to the engine; the other buttons go through writeField,
 * whose field action does the rest.
 */
#include "app/plugins/clocks/ClockPluginTapTempoController.h"

#include <cmath>
#include <numeric>

#include "app/plugins/clocks/ClockPlugin.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"

Ref<ClockPluginTapTempoController> ClockPluginTapTempoController::make() {
    return makeObject<ClockPluginTapTempoController>();
}

double ClockPluginTapTempoController::lastBPM() const {
    std::lock_guard guard(lock_);
    return lastBPM_;
}

size_t ClockPluginTapTempoController::tapCount() const {
    std::lock_guard guard(lock_);
    return taps_.size();
}

void ClockPluginTapTempoController::tapTempoButtonUsed() {
    const double now = controlclock::now();
    Ref<ClockPlugin> plugin = clockPlugin_.lock();
    Ref<ClockDS> ds = plugin ? plugin->clockDS() : nullptr;
    if (ds && (ds->mode() == ClockDS::kModeZeroziduz || ds->mode() == ClockDS::kModeMIDISlave)) return;
    const int beats = ds ? ds->beatsPerMeasure() : 4;

    std::lock_guard guard(lock_);
    if (!taps_.empty()) {
        const double interval = now - taps_.back();
        // Negated so that a NaN interval also starts the list again.
        if (!(interval >= kShortestBeat && interval <= kLongestBeat)) {
            KXLog("err: tap interval of %g s is outside %g...%g s, tapping starts again", interval, kShortestBeat,
                  kLongestBeat);
            taps_.clear();
        }
    }
    taps_.push_back(now);
    if (taps_.size() <= 3) return;

    std::vector<double> intervals;
    for (size_t i = 1; i < taps_.size(); ++i) intervals.push_back(taps_[i] - taps_[i - 1]);
    const double avg = std::accumulate(intervals.begin(), intervals.end(), 0.0) / double(intervals.size());
    // From the newest back: the first interval outside the range drops its older tap and all before it.
    for (size_t k = intervals.size(); k-- > 0;) {
        if (intervals[k] > 0.66 * avg && intervals[k] < 1.33 * avg) continue;
        // Interval k lies between taps k and k + 1, so k + 1 taps go. Taps at 0, 0.5, 1 and 2 s
        // average 0.667; the last interval, 1, is over 0.887, and only the tap at 2 stays.
        taps_.erase(taps_.begin(), taps_.begin() + long(k) + 1);
        break;
    }
    if (taps_.size() < 4) return;
    // Drops a whole measure, which keeps the phase: with 4 beats, 17 taps become 13, and 16 / 4
    // and 12 / 4 both end on a whole measure.
    if (taps_.size() > size_t(4 * beats)) taps_.erase(taps_.begin(), taps_.begin() + beats);

    const double mean = (taps_.back() - taps_.front()) / double(taps_.size() - 1);
    const double duration = mean * beats;
    // The oldest tap counts as beat one: 4 taps in 4 beats give 3 / 4 = 0.75.
    const double position = std::fmod(double(taps_.size() - 1) / beats, 1.0);
    if (!ds) return;
    ds->setUpdatingFromLinkCallback(true);
    ds->setMeasureDurationNormalizedMeasurePosition(duration, position);
    ds->setUpdatingFromLinkCallback(false);
    ds->setPushLinkOnTaskBeatClock(true);
}

void ClockPluginTapTempoController::stepField(int direction) {
    writeField([direction](double v) { return std::round((v + 0.1 * direction) * 10.0) / 10.0; });
}

void ClockPluginTapTempoController::scaleField(double factor) {
    Ref<ClockPlugin> plugin = clockPlugin_.lock();
    Ref<ClockDS> ds = plugin ? plugin->clockDS() : nullptr;
    if (ds && (ds->mode() == ClockDS::kModeZeroziduz || ds->mode() == ClockDS::kModeMIDISlave)) return;
    writeField([factor](double v) { return v * factor; });
}

void ClockPluginTapTempoController::writeField(std::function<double(double)> newValue) {
    WeakRef<ClockPluginTapTempoController> weak = selfRef<ClockPluginTapTempoController>();
    dispatch::asyncMainOrNow([weak, newValue] {
        Ref<ClockPluginTapTempoController> self = weak.lock();
        Ref<ui::TextField> field = self ? self->bpmTextField_.lock() : nullptr;
        if (!field) return;
        // Read on the main thread just before writing, so quick presses build on each other.
        const double value = newValue(field->doubleValue());
        {
            std::lock_guard guard(self->lock_);
            self->lastBPM_ = value;
        }
        field->setDoubleValue(value);
        // Sent after lock_ is released, since the action runs other code.
        field->sendAction();
    });
}
