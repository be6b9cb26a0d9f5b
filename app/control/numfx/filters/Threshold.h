/*
 * Declares the two-level filter. Apart from the cached threshold it keeps nothing between passes,
 * so a result depends only on the current input and threshold.
 */
#pragma once
// v' = 1 above the threshold, else 0 (a value equal to it gives 0).

#include <atomic>

#include "app/control/numfx/core/NumFXObject.h"

class Threshold : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Threshold> make() { return makeFilter<Threshold>(); }
    static std::string fxName() { return "Threshold"; }
    static std::string objectDescription();
    void sliderUsed(SliderControlModel& sender) override;
    void awakeFromNib() override;

protected:
    Threshold();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;

private:
    // Same number as the slider's in the constructor; it holds until the first sliderUsed.
    std::atomic<double> threshVal_{0.5};
};
