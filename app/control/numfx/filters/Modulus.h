#pragma once
// x = v + m; above 1 it wraps into (0, 1]; values at or below 1 (negative ones too) stay.

#include "app/control/numfx/core/NumFXObject.h"

class Modulus : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Modulus> make() { return makeFilter<Modulus>(); }
    static std::string fxName() { return "Modulus"; }
    static std::string objectDescription();

protected:
    Modulus();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
