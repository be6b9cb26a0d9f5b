/*
 * Turns a span in seconds and a clock's measure state into a playback rate factor, a seek target
 * for drift and a synced playhead position. Settings changes go through followClock(), which
 * points a tempo receiver at the chosen clock; an arriving tempo runs the stored callback, and
 * rateFactor() then reads the clock afresh. The number of measures is shared by the calculations,
 * and a negative value means it is still to be worked out. The mutex covers the receiver,
 * callback, description and test clock, while the bias fields have no lock and belong to one
 * thread.
 */
#include "app/players/sources/movie/MovieQuantizer.h"

#include <cmath>

#include "platform/foundation/UserDefaults.h"

Hook<std::optional<QuantizeClock>(const std::string&)> MovieQuantizer::clockNamed("MovieQuantizer::clockNamed");
Hook<std::vector<std::string>()> MovieQuantizer::clockNames("MovieQuantizer::clockNames");

Ref<MovieQuantizer> MovieQuantizer::make() { return makeObject<MovieQuantizer>(); }

void MovieQuantizer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Ref<FloatNodeReceiver> r;
    {
        // The receiver is moved out under the lock but torn down after it, since lock_ is not
        // recursive and a callback during teardown may need it.
        std::lock_guard guard(lock_);
        r = std::move(receiver_);
        tempoChanged_ = nullptr;
    }
    if (r) r->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void MovieQuantizer::setEnabled(bool on) {
    // The flag must be stored first, because followClock() reads it to decide whether to listen.
    enabled_ = on;
    followClock();
}

void MovieQuantizer::setDesiredClockName(const std::string& name) {
    clockName_.set(name);
    followClock();
}

void MovieQuantizer::setTempoChanged(std::function<void()> fn) {
    std::lock_guard guard(lock_);
    tempoChanged_ = std::move(fn);
}

Ref<FloatNodeReceiver> MovieQuantizer::tempoReceiver() const {
    std::lock_guard guard(lock_);
    return receiver_;
}

void MovieQuantizer::setUIItemDescription(const std::string& description) {
    Ref<FloatNodeReceiver> r;
    {
        std::lock_guard guard(lock_);
        // Kept even without a receiver, so that followClock() can name the one it creates later.
        description_ = description;
        r = receiver_;
    }
    if (r) r->setReceiverDescription(description + ", BPM");
}

// The tempo receiver listens to "/<clock>/BPM" while on with a clock, and is off otherwise.
void MovieQuantizer::followClock() {
    if (objectDeleted()) return;
    const std::string name = desiredClockName();
    // The clock must also be known to the hook at this moment. If it is not, the receiver stays
    // off until a setting changes again.
    const bool follow = enabled() && !name.empty() && clock();
    Ref<FloatNodeReceiver> r;
    {
        std::lock_guard guard(lock_);
        if (!receiver_ && follow) {
            receiver_ = FloatNodeReceiver::createWithSrc("/<No Src Chosen>", false);
            receiver_->setDelegate(selfRef<Object>());
            receiver_->setEchoAllowed(false);
            receiver_->setReceiverDescription(description_ + ", BPM");
        }
        r = receiver_;
    }
    if (!r) return;
    if (!follow) {
        r->setEnabled(false);
        return;
    }
    // The source is set before enabling, so the receiver does not start on the placeholder or the
    // previous clock. A clock named "A" gives "/A/BPM".
    r->setSrcString("/" + name + "/BPM");
    r->setEnabled(true);
}

// The delivered tempo is ignored; it serves as a signal only. The callback is copied and run
// outside the lock, so it may call back into this object.
void MovieQuantizer::floatReceiverValueReceived(FloatNodeReceiver*, double) {
    if (objectDeleted() || !enabled()) return;
    std::function<void()> fn;
    {
        std::lock_guard guard(lock_);
        fn = tempoChanged_;
    }
    if (fn) fn();
}

std::optional<QuantizeClock> MovieQuantizer::clock() const {
    const std::string name = desiredClockName();
    if (name.empty()) return std::nullopt;
    return clockNamed(name);
}

double MovieQuantizer::computeDurationInMeasures(double span) {
    // Written as !(span > 0) so that NaN is caught too. The stored 0 makes rateFactor() answer 1.
    if (!(span > 0) || !std::isfinite(span)) {
        durationInMeasures_ = 0;
        return 0;
    }
    UserDefaults& defaults = UserDefaults::standard();
    double measure = 2.0;
    // With this default on, the measure comes from the stored BPM even if a clock is chosen: 120
    // gives 240 / 120 = 2 seconds.
    if (defaults.boolForKey("FileDefaultPrecomputeDurInMeasures")) {
        const Value bpm = defaults.objectForKey("BaseQuantizationBPM");
        const double b = bpm.isNumber() ? bpm.toDouble(120) : 120;
        measure = b > 0 && std::isfinite(b) ? 240.0 / b : 2.0;
    } else if (std::optional<QuantizeClock> c = clock()) {
        measure = c->measureDuration;
    }
    if (!std::isfinite(measure)) measure = 2.0;
    // A span of 7 with a measure of 2 gives 3.5, which rounds to 4; a span of 0.5 gives 0.25,
    // which rounds to 0 and is raised to 1 below.
    double n = std::round(span / std::max(measure, 0.001));
    if (!std::isfinite(n) || n < 1) n = 1;
    durationInMeasures_ = n;
    return n;
}

double MovieQuantizer::rateFactor(double span) {
    if (!enabled()) return 1;
    if (durationInMeasures() < 0) computeDurationInMeasures(span);
    const double measures = durationInMeasures();
    std::optional<QuantizeClock> c = clock();
    if (!(measures > 0) || !c) return 1;
    const double product = c->measureDuration * measures;
    // Span 7 with 4 measures of 2 seconds gives 7 / 8 = 0.875, so a pass stretches to 8 seconds.
    // The division comes before the check, which turns an infinite or NaN result into 1.
    const double factor = span / product;
    return product > 0 && std::isfinite(product) && std::isfinite(factor) && factor > 0 ? factor : 1;
}

std::optional<double> MovieQuantizer::driftTarget(double rate, double c, double s, double e, double i, bool force) {
    if (!enabled() || rate == 0) return std::nullopt;
    if (!std::isfinite(c) || !std::isfinite(i) || !std::isfinite(s) || !std::isfinite(e)) return std::nullopt;
    // w is the way round through the loop's ends, d the direct way, and the shorter wins. With s =
    // 0, e = 10, c = 9.5 and i = 0.5, w is 0.5 + 0.5 = 1 and d is -9, so playback is 1 behind, not
    // 9 ahead.
    const double w = c > i ? (i - s) + (e - c) : c < i ? -((c - s) + (e - i)) : 0;
    const double d = i - c;
    const double delta = std::abs(w) < std::abs(d) ? w : d;
    // The tolerance is 0.1 until |rate| passes about 6.7; at rate 10 it is 0.15. Returning here
    // also leaves the bias untouched.
    if (!force && std::abs(delta) <= std::max(std::abs(rate) * 0.015, 0.1)) return std::nullopt;
    const double target = i + getBiasForTimeAdjustment(delta);
    if (target < 0) return std::nullopt;
    return target;
}

double MovieQuantizer::getBiasForTimeAdjustment(double delta) {
    const double t = now();
    const bool sameSide = (delta >= 0) == (lastBiasTimeDiff_ >= 0);
    // Corrections to the same side, each within 2 seconds of the one before, add up: deltas 0.3,
    // 0.2, 0.2 give biases 0, 0.2, 0.4. A change of side or a longer pause starts again at 0, as
    // does the first call, because biasStart_ begins far in the past.
    if (t - biasStart_ <= 2.0 && sameSide) {
        lastBias_ += delta;
    } else {
        lastBias_ = 0;
    }
    lastBiasTimeDiff_ = delta;
    biasStart_ = t;
    return lastBias_;
}

std::optional<double> MovieQuantizer::syncPosition(double s, double e, double rate) {
    std::optional<QuantizeClock> c = clock();
    const double measures = durationInMeasures();
    if (!enabled() || !c || !(measures > 0)) return std::nullopt;
    double p = (c->measuresElapsed + c->measurePosition) / measures;
    // Only the fraction of a pass counts: 9 measures elapsed plus 0.5 over 4 measures is 2.375, so
    // p = 0.375. Between 10 and 18 that is position 13, or 15 in reverse, where the phase is
    // mirrored.
    p = p - double(std::floor(float(p)));
    if (!std::isfinite(p)) return std::nullopt;
    const double q = rate < 0 ? 1 - p : p;
    return s + q * (e - s);
}

void MovieQuantizer::setClockForTesting(Clock fn) {
    std::lock_guard guard(lock_);
    nowForTesting_ = std::move(fn);
}

double MovieQuantizer::now() const {
    {
        std::lock_guard guard(lock_);
        if (nowForTesting_) return nowForTesting_();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
