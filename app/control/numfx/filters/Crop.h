#pragma once
// Scales the part of 0..1 between the owning slider's first and last marks up to 0..1 (not
// clamped). Without a slider, or with fewer than two marks, the value is left alone.

#include "app/control/numfx/core/NumFXObject.h"

class Crop : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Crop> make() { return makeFilter<Crop>(); }
    static std::string fxName() { return "Crop"; }
    static std::string objectDescription();

protected:
    Crop();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
