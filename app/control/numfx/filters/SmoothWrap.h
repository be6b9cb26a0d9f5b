/*
 * Declares the circular smoothing filter and the two values it carries between passes: its last
 * output and the factor cached from the slider.
 */
#pragma once
// As Smooth, but going around the ends of 0..1 when that way is shorter.

#include <atomic>

#include "app/control/numfx/core/NumFXObject.h"

class SmoothWrap : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<SmoothWrap> make() { return makeFilter<SmoothWrap>(); }
    static std::string fxName() { return "Smooth + Wrap"; }
    static std::string objectDescription();
    bool evalConsistently() const override { return true; }
    void sliderUsed(SliderControlModel& sender) override;
    void awakeFromNib() override;

protected:
    SmoothWrap();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    // -1, outside 0..1, means no value yet. Only process touches this field, so unlike the factor
    // it is not atomic.
    double lastVal_ = -1;
    std::atomic<double> smoothFactor_{0.5};
};
