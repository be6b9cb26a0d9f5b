/*
 * Blends the passed value with a fixed one set by a slider.
 */
#include "app/control/numfx/filters/AverageWith.h"

#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(AverageWith, "NumFXObject", [] { return AverageWith::make(); })

AverageWith::AverageWith() : NumFXObject({{"valSlider", 0, 1, 0.5, "Value"}, {"weightSlider", 0, 1, 0.5, "Weight"}}) {
    setName("Average With");
}

std::string AverageWith::objectDescription() { return "Average the passed value with another weighted value"; }

std::optional<double> AverageWith::process(NumFXPassedPtrProtocol&, double v) {
    double val = doubleValueOf("valSlider"), w = doubleValueOf("weightSlider");
    // With val 1, w 0.25 and v 0.2 this gives 0.25 + 0.15 = 0.4. A weight of 0 passes v through
    // and a weight of 1 replaces it.
    return val * w + v * (1 - w);
}
