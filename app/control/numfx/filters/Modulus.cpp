#include "app/control/numfx/filters/Modulus.h"

#include "platform/foundation/ClassRegistry.h"

#include <cmath>

JEXO_REGISTER_CLASS(Modulus, "NumFXObject", [] { return Modulus::make(); })

Modulus::Modulus() : NumFXObject({{"modSlider", 0, 1, 0, "Modulus"}}) { setName("Modulus"); }

std::string Modulus::objectDescription() { return "Apply a modulus operation to the incoming value"; }

std::optional<double> Modulus::process(NumFXPassedPtrProtocol&, double v) {
    double x = v + doubleValueOf("modSlider");
    if (x > 1) {
        // What repeatedly taking 1 away gives, in one step (and for any size of x).
        double r = x - std::floor(x);
        x = r == 0 ? 1.0 : r;
    }
    return x;
}
