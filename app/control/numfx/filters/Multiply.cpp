/*
 * Scales the value by a slider's display value, without clamping: 0.5 times 4 gives 2.
 */
#include "app/control/numfx/filters/Multiply.h"

#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(Multiply, "NumFXObject", [] { return Multiply::make(); })

Multiply::Multiply() : NumFXObject({{"multiplySlider", -4, 4, 1, "Amount"}}) { setName("Multiply"); }

std::string Multiply::objectDescription() { return "Multiply the incoming value by another value"; }

void Multiply::awakeFromNib() {
    NumFXObject::awakeFromNib();
    // Marks the factor that leaves values unchanged. makeFilter() connects the controls before
    // this runs, so the slider exists by then.
    if (auto s = slider("multiplySlider")) s->createMarkWithRangedValue(1.0);
}

std::optional<double> Multiply::process(NumFXPassedPtrProtocol&, double v) {
    return v * rangedValueOf("multiplySlider");
}
