/*
 * Stretches the span between two slider marks, looking up the marks afresh on every pass so that a
 * moved mark counts from the next one.
 */
#include "app/control/numfx/filters/Crop.h"

#include "app/control/ground/SliderModelProtocol.h"
#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(Crop, "NumFXObject", [] { return Crop::make(); })

Crop::Crop() { setName("Crop"); }

std::string Crop::objectDescription() {
    return "Values between the slider's first and last marks are scaled up to use the slider's full range";
}

std::optional<double> Crop::process(NumFXPassedPtrProtocol& holder, double v) {
    Ref<Object> keep;
    SliderModelProtocol* slider = owningSlider(holder, keep);
    if (!slider) return std::nullopt;
    std::vector<double> marks = slider->markValues();
    if (marks.size() < 2) return std::nullopt;
    // Marks are in the display range while v is normalised, so they are converted first. With
    // marks at 0.2 and 0.6 after conversion, 0.3 becomes 0.25 and 0.7 becomes 1.25.
    double lo = slider->convertRangedToVal(marks.front());
    double hi = slider->convertRangedToVal(marks.back());
    // Marks at one value leave no range to scale into: the value is left alone.
    if (!(hi - lo > 0)) return std::nullopt;
    return (v - lo) / (hi - lo);
}
