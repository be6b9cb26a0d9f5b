#pragma once
// v' = r * f + (1 - f) * v with r uniform in 0..1 and f the slider's value.

#include <atomic>

#include "app/control/numfx/core/NumFXObject.h"

class Randomize : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Randomize> make() { return makeFilter<Randomize>(); }
    static std::string fxName() { return "Randomize"; }
    static std::string objectDescription();
    void sliderUsed(SliderControlModel& sender) override;
    void awakeFromNib() override;

protected:
    Randomize();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    std::atomic<double> randomFactor_{0.5};
};
