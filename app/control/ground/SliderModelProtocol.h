#pragma once
// What the control model needs of a slider model: its envelope, marks and range conversion
// (decimal receivers, Crop and Snap), and its smoothing and soft-takeover state (the
// per-tick evaluation). Slider models adopt it, join sliderArray() at initialisation and
// leave it in teardown; tickArray() holds those with work at a tick.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/basics/MutNRLockArray.h"

class SliderModelProtocol {
public:
    virtual ~SliderModelProtocol() = default;

    // The normalised value, 0..1.
    virtual double value() const = 0;
    // The part of 0..1 the value may take.
    virtual double minEnv() const = 0;
    virtual double maxEnv() const = 0;
    // Between the display range and 0..1.
    virtual double convertRangedToVal(double ranged) const = 0;
    virtual double convertValToRanged(double normalized) const = 0;
    // The marks' values in the display range, in mark order.
    virtual std::vector<double> markValues() const = 0;
    // The display-range value of the mark nearest to a normalised value among those at most
    // proximity away, or nullopt.
    virtual std::optional<double> findMarkClosestToVal(double normalized, double proximity) const = 0;

    // One smoothing step.
    virtual void evalSmoothing() = 0;
    virtual bool softTakeoverFlag() const = 0;
    virtual void setSoftTakeoverFlag(bool flag) = 0;
    // OR of the source kinds of the enabled receivers (1 data source, 2 MIDI, 4 OSC, 8 key,
    // 16 DMX); -1 when none is enabled.
    virtual int64_t enabledReceiverSrcMask() const = 0;
    // The last value from a MIDI, OSC or DMX receiver, and from a data-source or key
    // receiver; -1 when none.
    virtual double lastReceivedMIDIOSCValue() const = 0;
    virtual double lastReceivedDSValue() const = 0;
    virtual void setFloatValueAndOutput(double value, bool output) = 0;

    // Every live slider model, held weakly.
    static const Ref<MutNRLockArray<SliderModelProtocol>>& sliderArray();

    // Whether it has work at a control tick: a smoothing run, or a soft takeover armed.
    virtual bool hasTickWork() const = 0;
    // The slider models with work at a control tick, held weakly: the tick's pass walks these, not
    // every slider. A model joins when such work starts (tickWorkStarted); the pass lets it go
    // once it has none (leaveTickArrayIfIdle), and a model leaves in its teardown.
    static const Ref<MutNRLockArray<SliderModelProtocol>>& tickArray();
    static void tickWorkStarted(const Ref<SliderModelProtocol>& slider);
    static void leaveTickArrayIfIdle(const Ref<SliderModelProtocol>& slider);
    static void leaveTickArray(const SliderModelProtocol* slider);

private:
    std::atomic<bool> inTickArray_{false};
};

// Soft takeover (0 off, 1 return on release, 2 pick-up, 3 catch-up) and catch-up speeds, for
// hardware and for data-source receivers; the slider models set them from the user defaults.
extern std::atomic<int32_t> gSliderSoftTakeoverMode;
extern std::atomic<double> gSliderSoftTakeoverSpeed;
extern std::atomic<int32_t> gSliderSoftTakeoverDSMode;
extern std::atomic<double> gSliderSoftTakeoverDSSpeed;
