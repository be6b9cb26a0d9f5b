// Curve snapshots as project files carry them (LFO tracks, lookup curves, mixer fades), also in
// the older spline form and the lookup curve's older node list: any property list loads without crashing, keeps at most the node cap,
// evaluates to finite values everywhere, and saves a snapshot that loads back to itself.
#include <cmath>
#include <cstdlib>

#include "app/control/curves/KXWaveform.h"
#include "app/control/numfx/filters/LookupCurve.h"
#include "platform/foundation/PropertyList.h"

namespace {
void check(const Ref<KXWaveform>& w) {
    if (w->nodes().size() > KXWaveform::kMaxNodes) std::abort();
    for (double t : {-1.0, 0.0, 0.25, 0.5, 1.0, 3.0, std::nan("")})
        if (!std::isfinite(w->evaluateAtTime(t)) || !std::isfinite(w->evaluateAtTime(t, true))) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    for (const Value& form :
         {*snap, KXWaveform::convertB7SplineDict(*snap), LookupCurve::convertNodeListSnapshot(*snap)}) {
        auto w = KXWaveform::make();
        w->loadSnapshot(form);
        check(w);
        Value saved = w->createSnapshot();
        auto again = KXWaveform::make();
        again->loadSnapshot(saved);
        check(again);
        if (again->createSnapshot() != saved) std::abort();
        w->prepareToBeDeleted();
        again->prepareToBeDeleted();
    }
    return 0;
}
