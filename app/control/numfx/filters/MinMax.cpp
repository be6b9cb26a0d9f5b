/*
 * Limits the value with two normalised slider readings.
 */
#include "app/control/numfx/filters/MinMax.h"

#include "platform/foundation/ClassRegistry.h"

#include <algorithm>

JEXO_REGISTER_CLASS(MinMax, "NumFXObject", [] { return MinMax::make(); })

MinMax::MinMax() : NumFXObject({{"minSlider", 0, 1, 0, "Min"}, {"maxSlider", 0, 1, 1, "Max"}}) { setName("Min/Max"); }

std::string MinMax::objectDescription() { return "Limit the passed value to a min/max range"; }

std::optional<double> MinMax::process(NumFXPassedPtrProtocol&, double v) {
    // With min 0.7 and max 0.3, a v of 0.5 is raised to 0.7 and then lowered to 0.3.
    return std::min(std::max(v, doubleValueOf("minSlider")), doubleValueOf("maxSlider"));
}
