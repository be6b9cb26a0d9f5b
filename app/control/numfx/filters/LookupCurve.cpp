/*
 * Maps the value through an editable curve, which takes the place of sliders as this filter's
 * control. Curve edits and restored snapshots both reach the element view through
 * waveformDidChange(). Snapshots in the node-list form are converted before the curve loads them.
 */
#include "app/control/numfx/filters/LookupCurve.h"

#include <cmath>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

JEXO_REGISTER_CLASS(LookupCurve, "NumFXObject", [] { return LookupCurve::make(); })

LookupCurve::LookupCurve() : waveform_(KXWaveform::make()) {
    setName("Lookup Curve");
    for (double v : {0.0, 0.5, 1.0}) waveform_->addNodeAtPoint(v, v, waveform_->defaultNodeType());
    waveform_->sortPointsArray();
}

std::string LookupCurve::objectDescription() { return "Use a lookup curve to modify the passed value"; }

std::optional<double> LookupCurve::process(NumFXPassedPtrProtocol&, double v) { return waveform_->evaluateAtTime(v); }

void LookupCurve::awakeFromNib() {
    // Done here and not in the constructor, because selfRef() needs a filter that a Ref already
    // owns.
    waveform_->setDelegate(selfRef<LookupCurve>());
    NumFXObject::awakeFromNib();
}

void LookupCurve::waveformDidChange(KXWaveform& curve) {
    Ref<ui::View> view = objectView();
    if (auto* editor = dynamic_cast<WaveformDelegateProtocol*>(view.get())) editor->waveformDidChange(curve);
}

void LookupCurve::addControlSnapshots(Value& snap) { snap.set("waveform", waveform_->createSnapshot()); }

void LookupCurve::loadControlSnapshots(const Value& snap) {
    // Without a stored curve the present one stays as it is.
    if (!snap["waveform"].isDictionary()) return;
    waveform_->loadSnapshot(convertNodeListSnapshot(snap["waveform"]));
    waveform_->setCurvePointsNeedsRefresh(true);
    waveformDidChange(*waveform_);
}

Value LookupCurve::convertNodeListSnapshot(const Value& snap) {
    // A snapshot that already has "pointsArray" is in the curve's own form and passes through,
    // even if it has "nodes" as well.
    if (!snap.isDictionary() || !snap["nodes"].isArray() || !snap["pointsArray"].isNull()) return snap;
    Value::Array points;
    size_t skipped = 0;
    for (const auto& entry : snap["nodes"].asArray()) {
        // Nodes past the limit are dropped without being counted as skipped, since skipped counts
        // unreadable ones.
        if (points.size() >= KXWaveform::kMaxNodes) break;
        // Just x and y are needed: [0.5, 0.8, 2] becomes a point at (0.5, 0.8) and its third item
        // is ignored, while [0.5] is skipped.
        const bool usable = entry.isArray() && entry.size() >= 2 && entry.at(0).isNumber() && entry.at(1).isNumber() &&
                            std::isfinite(entry.at(0).toDouble()) && std::isfinite(entry.at(1).toDouble());
        if (!usable) {
            ++skipped;
            continue;
        }
        // The older curve joined every node to the next with a straight line.
        points.push_back(Value::dictionary({{"waveformType", Value(0)},
                                            {"point.x", Value(entry.at(0).toDouble())},
                                            {"point.y", Value(entry.at(1).toDouble())},
                                            {"useControlPoint", Value(false)}}));
    }
    if (skipped > 0) KXLog("\t\terr: %s: skipped %zu unreadable nodes", "LookupCurve::loadSnapshot", skipped);
    return Value::dictionary(
        {{"pointsArray", Value(std::move(points))}, {"autospace", Value(false)}, {"visible", Value(true)}});
}
