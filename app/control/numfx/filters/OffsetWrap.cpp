/*
 * Adds the slider's offset and takes whole turns off the sum, so that a value leaving 0..1 at one
 * end comes back in at the other.
 */
#include "app/control/numfx/filters/OffsetWrap.h"

#include "platform/foundation/ClassRegistry.h"

#include <cmath>

JEXO_REGISTER_CLASS(OffsetWrap, "NumFXObject", [] { return OffsetWrap::make(); })

OffsetWrap::OffsetWrap() : NumFXObject({{"offsetSlider", -2, 2, 0, "Offset"}}) { setName("Offset & Wrap"); }

std::string OffsetWrap::objectDescription() {
    return "Add (or subtract) from the incoming value, wrapping the value if it's outside the range of the slider";
}

void OffsetWrap::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("offsetSlider")) {
        s->createMarkWithRangedValue(0.0);
        s->setFillValue(0.5);
    }
}

std::optional<double> OffsetWrap::process(NumFXPassedPtrProtocol&, double v) {
    double x = v + rangedValueOf("offsetSlider");
    // Exactly 1 is left alone, and a whole number above it ends on 1, not 0: 1.3 gives 0.3 and 2.0
    // gives 1.0.
    if (x > 1) {
        double r = x - std::floor(x);
        x = r == 0 ? 1.0 : r;
    } else if (x < 0) {
        // floor rounds downwards, so -0.25 becomes -0.25 + 1 = 0.75.
        x -= std::floor(x);
    }
    return x;
}
