/*
 * Adds a slider row per channel weight when the view is loaded, each bound to the effect's own
 * slider model, and hands the controls out again by channel number.
 */
#include "app/effects/views/KXRGBTrailsView.h"

#include "app/effects/trails/KXRGBTrails.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nibslider/KXSliderControl.h"

std::vector<Ref<Object>> KXRGBTrailsView::buildForTrails(const Ref<Object>& owner) {
    return buildViewFor<KXRGBTrailsView, KXRGBTrails>(owner);
}

void KXRGBTrailsView::awakeFromNib() {
    // Counting from kRed to kAlpha relies on the channel values being consecutive, in the order
    // weightSlider indexes them.
    if (auto effect = std::dynamic_pointer_cast<KXRGBTrails>(object()))
        for (int c = KXRGBTrails::kRed; c <= KXRGBTrails::kAlpha; ++c) {
            Ref<SliderUIObject> model = effect->weightSlider(KXRGBTrails::Channel(c));
            if (Ref<KXSliderControl> slider = addSliderRow(model ? model->sliderName() : "", model))
                sliders_.push_back(slider);
        }
    VidFXObjectView::awakeFromNib();
}

Ref<KXSliderControl> KXRGBTrailsView::weightSlider(int channel) const {
    return channel >= 0 && channel < int(sliders_.size()) ? sliders_[size_t(channel)] : nullptr;
}
