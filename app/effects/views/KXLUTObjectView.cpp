/*
 * Fills the view of a LUT effect with its control rows once the view is loaded. Each pop-up
 * control is attached to a model the effect owns, so choices go through that model and this view
 * keeps just the controls.
 */
#include "app/effects/views/KXLUTObjectView.h"

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"

std::vector<Ref<Object>> KXLUTObjectView::buildForLUTEffect(const Ref<Object>& owner) {
    return buildViewFor<KXLUTObjectView, KXLUTEffect>(owner);
}

Ref<KXLUTEffect> KXLUTObjectView::effect() const { return std::dynamic_pointer_cast<KXLUTEffect>(object()); }

void KXLUTObjectView::awakeFromNib() {
    if (Ref<KXLUTEffect> fx = effect()) {
        // At most two rows are made, whatever lutCount() returns, because there are labels for two
        // slots.
        for (int slot = 0; slot < fx->lutCount() && slot < 2; ++slot) {
            Ref<PopUpButtonUIObject> model = fx->lutPopUp(slot);
            if (!model) continue;
            Ref<KXPopUpButton> popUp = KXPopUpButton::initWithFrame(gfx::Rect(0, 0, 10, 10));
            popUp->deleteLocalPopUpButtonUIObject();
            popUp->setAutoresizingMask(ui::kViewWidthSizable);
            model->addView(popUp->viewLink());
            popUps_.push_back(popUp);
            addControlRow(slot == 0 ? "LUT A" : "LUT B", popUp);
        }
        // The cast decides whether there is a mix row; for effects that are not mixers mixSlider_
        // stays null.
        if (auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(fx))
            mixSlider_ = addSliderRow("Mix", mixer->mixSlider());
    }
    VidFXObjectView::awakeFromNib();
}

Ref<KXPopUpButton> KXLUTObjectView::lutPopUp(int slot) const {
    return slot >= 0 && slot < int(popUps_.size()) ? popUps_[size_t(slot)] : nullptr;
}
