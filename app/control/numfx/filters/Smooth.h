#pragma once
// Approaches the input by (1 - f) of the gap on every pass; a step below 0.00001 takes the
// rest of the way at once.

#include <atomic>

#include "app/control/numfx/core/NumFXObject.h"

class Smooth : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Smooth> make() { return makeFilter<Smooth>(); }
    static std::string fxName() { return "Smooth"; }
    static std::string objectDescription();
    bool evalConsistently() const override { return true; }
    void sliderUsed(SliderControlModel& sender) override;
    void awakeFromNib() override;

protected:
    Smooth();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    double lastVal_ = -1;
    std::atomic<double> smoothFactor_{0.5};
};
