#pragma once
// The slider's decimal receiver: what it drives (delegateTarget 0 the value, 1 the envelope
// minimum, 2 the envelope maximum) travels in its snapshot as "delTarget" (files written before
// stored it as "delegateTarget", still read). A receiver that drives an envelope end never
// scales its values into the envelope: each setter keeps scaleFlag off while the target is not 0.

#include "app/control/receivers/FloatNodeReceiver.h"

class SliderFloatNodeReceiver;

// Told to a slider when one of its receivers changes target.
class SliderFloatReceiverTargetDelegate {
public:
    virtual ~SliderFloatReceiverTargetDelegate() = default;
    virtual void sliderFloatReceiverTargetChanged(SliderFloatNodeReceiver* receiver) = 0;
};

class SliderFloatNodeReceiver : public FloatNodeReceiver {
    friend struct ::ObjectFactory;

public:
    static Ref<SliderFloatNodeReceiver> createWithSrc(const std::string& src, bool enabled) {
        return makeReceiver<SliderFloatNodeReceiver>(src, enabled);
    }

    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    bool defaultState() const override { return FloatNodeReceiver::defaultState() && delegateTarget() == 0; }

    int32_t delegateTarget() const { return delegateTarget_.load(); }
    // Not 0 turns scaling off; a changed target tells the slider when the receiver is inspected.
    void setDelegateTarget(int32_t target);
    // Turning scaling on aims the receiver back at the value and tells the slider.
    void setScaleFlag(bool flag) override;

protected:
    SliderFloatNodeReceiver() = default;

private:
    std::atomic<int32_t> delegateTarget_{0};
};
