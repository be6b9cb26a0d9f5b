/*
 * Keeps no state of its own between passes: the result depends on v and on where the two sliders
 * stand during that pass.
 */
#pragma once
// v' = val * weight + v * (1 - weight), both read 0..1.

#include "app/control/numfx/core/NumFXObject.h"

class AverageWith : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<AverageWith> make() { return makeFilter<AverageWith>(); }
    static std::string fxName() { return "Average With"; }
    static std::string objectDescription();

protected:
    AverageWith();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
