/*
 * Turns a value into 0 or 1 by comparing it with the slider's value. awakeFromNib sends the slider
 * through sliderUsed once, so the cached threshold agrees with the control before the user moves
 * it.
 */
#include "app/control/numfx/filters/Threshold.h"

#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(Threshold, "NumFXObject", [] { return Threshold::make(); })

Threshold::Threshold() : NumFXObject({{"threshSlider", 0, 1, 0.5, "Threshold"}}) { setName("Threshold"); }

std::string Threshold::objectDescription() {
    return "Value will be 1 or 0 depending on whether the passed value is above or below this threshold";
}

void Threshold::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("threshSlider")) sliderUsed(*s);
}

void Threshold::sliderUsed(SliderControlModel& sender) {
    threshVal_.store(sender.doubleValue(), std::memory_order_release);
    NumFXObject::sliderUsed(sender);
}

std::optional<double> Threshold::process(NumFXPassedPtrProtocol&, double v) {
    // With a threshold of 0.5, 0.51 gives 1.
    return v > threshVal_.load(std::memory_order_acquire) ? 1.0 : 0.0;
}
