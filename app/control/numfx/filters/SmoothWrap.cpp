/*
 * Smooths values on a circle where 0 and 1 meet. process compares the direct way to the input with
 * the way round the ends and moves a (1 - f) share along the shorter one, from the last output it
 * remembers.
 */
#include "app/control/numfx/filters/SmoothWrap.h"

#include "platform/foundation/ClassRegistry.h"

#include <cmath>

JEXO_REGISTER_CLASS(SmoothWrap, "NumFXObject", [] { return SmoothWrap::make(); })

SmoothWrap::SmoothWrap() : NumFXObject({{"smoothSlider", 0, 1, 0.5, "Smoothing"}}) { setName("Smooth & Wrap"); }

std::string SmoothWrap::objectDescription() {
    return "Smooths the stream of passed values, wrapping from one end of a slider to another.  Useful for radial "
           "controls.";
}

void SmoothWrap::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("smoothSlider")) sliderUsed(*s);
}

void SmoothWrap::sliderUsed(SliderControlModel& sender) {
    smoothFactor_.store(sender.doubleValue(), std::memory_order_release);
    NumFXObject::sliderUsed(sender);
}

std::optional<double> SmoothWrap::process(NumFXPassedPtrProtocol&, double v) {
    if (lastVal_ == -1) {
        lastVal_ = v;
        return std::nullopt;
    }
    if (v == lastVal_) return std::nullopt;
    double f = smoothFactor_.load(std::memory_order_acquire);
    double direct = std::fabs(v - lastVal_);
    double around = 1 - direct;
    double next;
    if (around > direct) {
        next = lastVal_ + (1 - f) * (v - lastVal_);
    } else {
        // The way round runs against the sign of v - lastVal_. With lastVal_ = 0.9, v = 0.1 and f
        // = 0.25, around is 0.2 and the step 0.15, so next is 1.05, which wraps to 0.05.
        double step = around * (1 - f);
        if (v < lastVal_) {
            next = lastVal_ + step;
            if (next > 1) next -= 1;
        } else {
            next = lastVal_ - step;
            if (next < 0) next += 1;
        }
    }
    // lastVal_ stays as it was when a tiny step is dropped, so the output comes to rest just short
    // of v.
    if (std::fabs(next - lastVal_) <= 0.00001) return std::nullopt;
    lastVal_ = next;
    return next;
}
