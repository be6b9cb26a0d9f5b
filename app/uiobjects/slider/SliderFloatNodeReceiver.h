#pragma once
// The slider's decimal receiver: what it drives (delegateTarget 0 the value, 1 the envelope
// minimum, 2 the envelope maximum) travels in its snapshot as "delegateTarget".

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
    void setDelegateTarget(int32_t target);

protected:
    SliderFloatNodeReceiver() = default;

private:
    std::atomic<int32_t> delegateTarget_{0};
};
