/*
 * Moves a value onto a mark of the slider that owns the filter. The filter's own slider sets only
 * how close a mark must be; sliderUsed caches that distance for process.
 */
#include "app/control/numfx/filters/Snap.h"

#include "app/control/ground/SliderModelProtocol.h"
#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(Snap, "NumFXObject", [] { return Snap::make(); })

Snap::Snap() : NumFXObject({{"proximitySlider", 0, 1, 0.03, "Proximity"}}) { setName("Snap"); }

std::string Snap::objectDescription() { return "Snaps the passed value to the nearest mark on the slider"; }

void Snap::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("proximitySlider")) sliderUsed(*s);
}

void Snap::sliderUsed(SliderControlModel& sender) {
    proximityVal_.store(sender.doubleValue(), std::memory_order_release);
    NumFXObject::sliderUsed(sender);
}

std::optional<double> Snap::process(NumFXPassedPtrProtocol& holder, double v) {
    // Outlives the raw slider pointer, so a reference that owningSlider puts here lasts until the
    // return.
    Ref<Object> keep;
    SliderModelProtocol* slider = owningSlider(holder, keep);
    if (!slider) return std::nullopt;
    auto mark = slider->findMarkClosestToVal(v, proximityVal_.load(std::memory_order_acquire));
    if (!mark) return std::nullopt;
    // Marks are in the display range, so the one found is converted back to the slider's value
    // scale.
    return slider->convertRangedToVal(*mark);
}
