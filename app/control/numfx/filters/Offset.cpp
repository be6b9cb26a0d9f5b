/*
 * Adds the slider's display-range value to each incoming number. The sum is not limited to 0..1:
 * 0.9 with an offset of 0.5 goes on as 1.4.
 */
#include "app/control/numfx/filters/Offset.h"

#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(Offset, "NumFXObject", [] { return Offset::make(); })

Offset::Offset() : NumFXObject({{"offsetSlider", -2, 2, 0, "Offset"}}) { setName("Offset"); }

std::string Offset::objectDescription() { return "Add (or subtract) from the incoming value"; }

void Offset::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("offsetSlider")) {
        s->createMarkWithRangedValue(0.0);
        // 0 lies at (0 + 2) / 4 = 0.5 of the -2..2 span, the same spot as the mark above.
        s->setFillValue(0.5);
    }
}

std::optional<double> Offset::process(NumFXPassedPtrProtocol&, double v) { return v + rangedValueOf("offsetSlider"); }
