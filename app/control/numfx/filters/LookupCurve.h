#pragma once
// v' = the lookup curve evaluated at v. The curve starts as the identity through (0, 0),
// (0.5, 0.5) and (1, 1); an edit applies from the chain's next pass. The filter is the curve's
// delegate and tells its element view of every change, when that view is a curve delegate too.

#include "app/control/curves/KXWaveform.h"
#include "app/control/numfx/core/NumFXObject.h"

class LookupCurve : public NumFXObject, public WaveformDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<LookupCurve> make() { return makeFilter<LookupCurve>(); }
    static std::string fxName() { return "Lookup Curve"; }
    static std::string objectDescription();
    Ref<KXWaveform> waveform() const { return waveform_; }

    // The snapshot of an older curve ({"nodes": [[x, y, type], ...]}, straight segments) as a
    // curve snapshot; other values come back unchanged.
    static Value convertNodeListSnapshot(const Value& snap);

    void awakeFromNib() override;
    void waveformDidChange(KXWaveform& waveform) override;

protected:
    LookupCurve();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
    bool hasControls() const override { return !waveform_->deleted(); }
    void addControlSnapshots(Value& snap) override;
    void loadControlSnapshots(const Value& snap) override;
    void prepareControlsToBeDeleted() override { waveform_->prepareToBeDeleted(); }

private:
    const Ref<KXWaveform> waveform_;
};
