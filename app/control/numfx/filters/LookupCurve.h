#pragma once
// v' = the lookup curve evaluated at v. The curve starts as the identity through (0, 0),
// (0.5, 0.5) and (1, 1); an edit applies from the chain's next pass.

#include "app/control/ground/WaveformModel.h"
#include "app/control/numfx/core/NumFXObject.h"

class LookupCurve : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<LookupCurve> make() { return makeFilter<LookupCurve>(); }
    static std::string fxName() { return "Lookup Curve"; }
    static std::string objectDescription();
    Ref<WaveformModel> waveform() const { return waveform_; }

protected:
    LookupCurve();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
    bool hasControls() const override { return !waveform_->objectDeleted(); }
    void addControlSnapshots(Value& snap) override;
    void loadControlSnapshots(const Value& snap) override;
    void prepareControlsToBeDeleted() override { waveform_->prepareToBeDeleted(); }

private:
    const Ref<WaveformModel> waveform_;
};
