#pragma once
// v' = v * k, k read in the slider's display range.

#include "app/control/numfx/core/NumFXObject.h"

class Multiply : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Multiply> make() { return makeFilter<Multiply>(); }
    static std::string fxName() { return "Multiply"; }
    static std::string objectDescription();
    void awakeFromNib() override;

protected:
    Multiply();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
