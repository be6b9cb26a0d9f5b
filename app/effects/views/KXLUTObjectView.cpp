#include "app/effects/views/KXLUTObjectView.h"

#include <algorithm>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/ui/TextField.h"

std::vector<Ref<Object>> KXLUTObjectView::buildForLUTEffect(const Ref<Object>& owner) {
    auto effect = std::dynamic_pointer_cast<KXLUTEffect>(owner);
    if (!effect) return {};
    Ref<KXLUTObjectView> view = makeView<KXLUTObjectView>(defaultFrame());
    view->attachElement(effect);
    view->awakeFromNib();
    return {view};
}

Ref<KXLUTEffect> KXLUTObjectView::effect() const { return std::dynamic_pointer_cast<KXLUTEffect>(object()); }

void KXLUTObjectView::awakeFromNib() {
    if (Ref<KXLUTEffect> fx = effect()) {
        for (int slot = 0; slot < fx->lutCount() && slot < 2; ++slot) {
            Ref<PopUpButtonUIObject> model = fx->lutPopUp(slot);
            if (!model) continue;
            Ref<KXPopUpButton> popUp = KXPopUpButton::initWithFrame(gfx::Rect(0, 0, 10, 10));
            popUp->deleteLocalPopUpButtonUIObject();
            popUp->setAutoresizingMask(ui::kViewWidthSizable);
            model->addView(popUp->viewLink());
            popUps_.push_back(popUp);
            rows_.push_back({ui::TextField::labelWithString(slot == 0 ? "LUT A" : "LUT B"), popUp});
        }
        if (auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(fx); mixer && mixer->mixSlider()) {
            mixSlider_ = KXSliderControl::make(gfx::Rect(0, 0, 10, 10));
            mixSlider_->deleteLocalSliderUIObject();
            mixSlider_->setAutoresizingMask(ui::kViewWidthSizable);
            mixer->mixSlider()->addView(mixSlider_->viewLink());
            rows_.push_back({ui::TextField::labelWithString("Mix"), mixSlider_});
        }
        for (const Row& row : rows_) {
            addSubview(row.label);
            addSubview(row.control);
        }
    }
    VidFXObjectView::awakeFromNib();
}

void KXLUTObjectView::prepareToBeDeleted() {
    if (deleted()) return;
    for (const Row& row : rows_) row.control->prepareToBeDeleted();
    VidFXObjectView::prepareToBeDeleted();
}

Ref<KXPopUpButton> KXLUTObjectView::lutPopUp(int slot) const {
    return slot >= 0 && slot < int(popUps_.size()) ? popUps_[size_t(slot)] : nullptr;
}

double KXLUTObjectView::controlRowsHeight() const { return kRowHeight * double(rows_.size()); }

void KXLUTObjectView::layoutControlRows(double top) {
    const double width = bounds().width();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const double y = top - kRowHeight * double(i + 1) + 4;
        const gfx::Rect label(2, y, 44, 20), control(48, y, std::max(10.0, width - 50), 20);
        if (rows_[i].label->frame() != label) rows_[i].label->setFrame(label);
        if (rows_[i].control->frame() != control) rows_[i].control->setFrame(control);
    }
}
