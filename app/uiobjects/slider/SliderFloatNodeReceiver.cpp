/*
 * Stores what a slider's decimal receiver drives and keeps that target and value scaling mutually
 * exclusive. Each setter changes its own field first and then clears the other through a direct
 * route, so the two never call each other in a loop.
 */
#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"

namespace {
constexpr const char* kTargetKey = "delTarget";
constexpr const char* kOldTargetKey = "delegateTarget";
}  // namespace

Value SliderFloatNodeReceiver::createSnapshot() {
    Value snap = FloatNodeReceiver::createSnapshot();
    if (delegateTarget() != 0) snap.set(kTargetKey, delegateTarget());
    return snap;
}

void SliderFloatNodeReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary()) return;
    // The older key is read only when the current one is absent; with neither, the target becomes
    // 0.
    const Value& stored = snap[kTargetKey].isNull() ? snap[kOldTargetKey] : snap[kTargetKey];
    // Set before the base class loads, so that output from that load finds the restored target.
    delegateTarget_ = static_cast<int32_t>(stored.toInt(0));
    FloatNodeReceiver::loadSnapshotAndOutput(snap, output);
}

void SliderFloatNodeReceiver::setDelegateTarget(int32_t target) {
    const int32_t old = delegateTarget_.exchange(target);
    if (target != 0 && scaleFlag()) FloatNodeReceiver::setScaleFlag(false);
    if (target == old || !inspected()) return;
    if (auto d = std::dynamic_pointer_cast<SliderFloatReceiverTargetDelegate>(delegate()))
        d->sliderFloatReceiverTargetChanged(this);
}

void SliderFloatNodeReceiver::setScaleFlag(bool flag) {
    const bool old = scaleFlag();
    FloatNodeReceiver::setScaleFlag(flag);
    if (old == flag || !flag || delegateTarget() == 0) return;
    // Written directly, so the slider is told even when the receiver is not inspected.
    delegateTarget_ = 0;
    if (auto d = std::dynamic_pointer_cast<SliderFloatReceiverTargetDelegate>(delegate()))
        d->sliderFloatReceiverTargetChanged(this);
}
