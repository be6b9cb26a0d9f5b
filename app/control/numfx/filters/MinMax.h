#pragma once
// Raised to "minSlider" first, then lowered to "maxSlider" (so the maximum wins when the
// two cross).

#include "app/control/numfx/core/NumFXObject.h"

class MinMax : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<MinMax> make() { return makeFilter<MinMax>(); }
    static std::string fxName() { return "Min/Max"; }
    static std::string objectDescription();

protected:
    MinMax();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
