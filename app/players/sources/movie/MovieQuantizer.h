#pragma once
// Clock-quantised playback of a movie player: one pass over the in/out span lasts a whole number
// of measures of a chosen clock, the rate follows the clock's tempo (its "/<clock>/BPM" node),
// drift from where the holder's loop clock says playback should be is corrected by seeking with
// a growing bias, and a sync puts the playhead at the clock's phase inside one pass.
//
// The clocks live in a higher layer: the hook clockNamed() answers a clock's measure state by
// its plug-in name. Settings may change from any thread; the drift state belongs to the render
// thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"

struct QuantizeClock {
    double measureDuration = 2.0;  // seconds per measure
    int beatsPerMeasure = 4;
    double measuresElapsed = 0;  // whole measures since the clock's reset
    double measurePosition = 0;  // 0...1 inside the current measure
};

class MovieQuantizer : public Object, public FloatReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    using Clock = std::function<double()>;
    // A clock's measure state by its plug-in name (nothing for no such clock).
    static Hook<std::optional<QuantizeClock>(const std::string& clockName)> clockNamed;
    // The clock plug-ins' names in the clocks' list order.
    static Hook<std::vector<std::string>()> clockNames;
    static Ref<MovieQuantizer> make();
    void prepareToBeDeleted() override;

    bool enabled() const { return enabled_.load(); }
    // Follows the chosen clock's tempo while on.
    void setEnabled(bool on);
    std::string desiredClockName() const { return clockName_.get(); }
    void setDesiredClockName(const std::string& name);
    double durationInMeasures() const { return durationInMeasures_.load(); }
    void setDurationInMeasures(double measures) { durationInMeasures_.store(measures); }
    // Every load starts over: the measures are worked out at the next rate change.
    void resetForLoad() { durationInMeasures_.store(-1); }
    // Called when a new tempo arrives (the player pushes its rate again).
    void setTempoChanged(std::function<void()> fn);
    // The tempo receiver (made at the first need; nullptr before) and the player's description
    // it is named after ("<description>, BPM").
    Ref<FloatNodeReceiver> tempoReceiver() const;
    void setUIItemDescription(const std::string& description);

    std::optional<QuantizeClock> clock() const;
    // Measures for a span (seconds): 0 for an empty span, else a whole number of at least 1.
    double computeDurationInMeasures(double span);
    // The factor a rate is multiplied by while on: span / (measure × measures), 1 when that
    // cannot be worked out (no clock, no span, no measures, a product not above 0, not finite).
    double rateFactor(double span);
    // Where to seek so the holder catches up with its ideal time, or nothing when it is close
    // enough (unless forced) or the target would be negative.
    std::optional<double> driftTarget(double rate, double current, double start, double end, double ideal, bool force);
    double getBiasForTimeAdjustment(double delta);
    // The playhead position for the clock's phase inside one pass; nothing while off or
    // without a clock or measures.
    std::optional<double> syncPosition(double start, double end, double rate);
    // Stands in for the stopwatch of the seek bias (tests).
    void setClockForTesting(Clock now);

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    MovieQuantizer() = default;

private:
    void followClock();
    double now() const;

    std::atomic<bool> enabled_{false};
    LockedValue<std::string> clockName_;
    std::atomic<double> durationInMeasures_{1.0};
    mutable std::mutex lock_;  // receiver_, description_, tempoChanged_, nowForTesting_
    Ref<FloatNodeReceiver> receiver_;
    std::string description_;
    std::function<void()> tempoChanged_;
    Clock nowForTesting_;
    // Seek bias (render thread).
    double lastBias_ = 0, lastBiasTimeDiff_ = 0, biasStart_ = -1e9;
};
