#pragma once
// Falls by the factor "speedSlider" on every pass (every tick); a new input higher than the
// fallen value lifts it, a repeated one does not.

#include "app/control/numfx/core/NumFXObject.h"

class Fall : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Fall> make() { return makeFilter<Fall>(); }
    static std::string fxName() { return "Fall"; }
    static std::string objectDescription();
    bool evalConsistently() const override { return true; }

protected:
    Fall();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    double lastValue_ = -1;
    double lastInputValue_ = -1;
};
