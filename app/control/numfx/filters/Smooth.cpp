/*
 * Low-pass filters a stream of values, with the last output kept between passes. sliderUsed stores
 * the factor that process loads.
 */
#include "app/control/numfx/filters/Smooth.h"

#include "platform/foundation/ClassRegistry.h"

#include <cmath>

JEXO_REGISTER_CLASS(Smooth, "NumFXObject", [] { return Smooth::make(); })

Smooth::Smooth() : NumFXObject({{"smoothSlider", 0, 1, 0.5, "Smoothing"}}) { setName("Smooth"); }

std::string Smooth::objectDescription() { return "Smooths the stream of passed values"; }

void Smooth::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("smoothSlider")) sliderUsed(*s);
}

void Smooth::sliderUsed(SliderControlModel& sender) {
    smoothFactor_.store(sender.doubleValue(), std::memory_order_release);
    NumFXObject::sliderUsed(sender);
}

std::optional<double> Smooth::process(NumFXPassedPtrProtocol&, double v) {
    // -1 marks that nothing has arrived: the first value only sets the starting point and yields
    // no output.
    if (lastVal_ == -1) {
        lastVal_ = v;
        return std::nullopt;
    }
    // With f = 0.75, a last output of 0.2 and v = 0.6 the step is 0.25 * 0.4 = 0.1.
    double step = (1 - smoothFactor_.load(std::memory_order_acquire)) * (v - lastVal_);
    if (std::fabs(step) < 0.00001) step = v - lastVal_;
    lastVal_ += step;
    return lastVal_;
}
