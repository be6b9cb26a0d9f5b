#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"

Value SliderFloatNodeReceiver::createSnapshot() {
    Value snap = FloatNodeReceiver::createSnapshot();
    if (delegateTarget() != 0) snap.set("delegateTarget", delegateTarget());
    return snap;
}

void SliderFloatNodeReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    FloatNodeReceiver::loadSnapshotAndOutput(snap, output);
    setDelegateTarget(static_cast<int32_t>(snap["delegateTarget"].toInt(0)));
}

void SliderFloatNodeReceiver::setDelegateTarget(int32_t target) {
    if (delegateTarget_.exchange(target) == target) return;
    if (auto d = std::dynamic_pointer_cast<SliderFloatReceiverTargetDelegate>(delegate()))
        d->sliderFloatReceiverTargetChanged(this);
}
