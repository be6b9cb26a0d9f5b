#include "app/control/numfx/filters/LookupCurve.h"

#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(LookupCurve, "NumFXObject", [] { return LookupCurve::make(); })

LookupCurve::LookupCurve() : waveform_(WaveformModel::make()) {
    setName("Lookup Curve");
    waveform_->addNodeAtPoint(0, 0);
    waveform_->addNodeAtPoint(0.5, 0.5);
    waveform_->addNodeAtPoint(1, 1);
}

std::string LookupCurve::objectDescription() { return "Use a lookup curve to modify the passed value"; }

std::optional<double> LookupCurve::process(NumFXPassedPtrProtocol&, double v) { return waveform_->evaluateAtTime(v); }

void LookupCurve::addControlSnapshots(Value& snap) { snap.set("waveform", waveform_->createSnapshot()); }

void LookupCurve::loadControlSnapshots(const Value& snap) {
    if (snap["waveform"].isDictionary()) waveform_->loadSnapshot(snap["waveform"]);
}
