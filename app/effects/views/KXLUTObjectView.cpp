#include "app/effects/views/KXLUTObjectView.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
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
        using Used = void (KXLUTObjectView::*)(ui::PopUpButton*);
        const Used actions[] = {&KXLUTObjectView::lutAPUBUsed, &KXLUTObjectView::lutBPUBUsed};
        for (int slot = 0; slot < fx->lutCount() && slot < 2; ++slot) {
            Ref<ui::PopUpButton> popUp = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 10, 10));
            popUp->setAutoresizingMask(ui::kViewWidthSizable);
            popUp->setAction(ui::Action::bind(selfRef<KXLUTObjectView>(), actions[slot]));
            popUps_.push_back(popUp);
            rows_.push_back({ui::TextField::labelWithString(slot == 0 ? "LUT A" : "LUT B"), popUp});
        }
        if (std::dynamic_pointer_cast<KXLUTMixer>(fx)) {
            mixSlider_ = ui::Slider::initWithFrame(gfx::Rect(0, 0, 10, 10));
            mixSlider_->setAutoresizingMask(ui::kViewWidthSizable);
            mixSlider_->setAction(ui::Action::bind(selfRef<KXLUTObjectView>(), &KXLUTObjectView::mixSliderUsed));
            rows_.push_back({ui::TextField::labelWithString("Mix"), mixSlider_});
        }
        for (const Row& row : rows_) {
            addSubview(row.label);
            addSubview(row.control);
        }
        // The effect refills its items on the same notification; the pop-ups follow after it.
        WeakRef<KXLUTObjectView> weak = selfRef<KXLUTObjectView>();
        reloadObserver_ = NotificationCenter::defaultCenter().addObserver(
            kCubeLUTReloadNotification, nullptr, [weak](const Notification&) {
                dispatch::asyncMainOrNow([weak] {
                    if (Ref<KXLUTObjectView> self = weak.lock()) self->syncControls();
                });
            });
    }
    VidFXObjectView::awakeFromNib();
}

void KXLUTObjectView::prepareToBeDeleted() {
    if (deleted()) return;
    NotificationCenter::defaultCenter().removeObserver(reloadObserver_);
    for (const Row& row : rows_) row.control->prepareToBeDeleted();
    VidFXObjectView::prepareToBeDeleted();
}

Ref<ui::PopUpButton> KXLUTObjectView::lutPopUp(int slot) const {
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

void KXLUTObjectView::syncControls() {
    VidFXObjectView::syncControls();
    Ref<KXLUTEffect> fx = effect();
    if (deleted() || !fx) return;
    std::vector<std::string> titles;
    for (const LUTPopUpItem& item : fx->popUpItems()) titles.push_back(KXLUTEffect::shownTitle(item));
    for (size_t slot = 0; slot < popUps_.size(); ++slot) {
        const Ref<ui::PopUpButton>& popUp = popUps_[slot];
        if (popUp->itemTitles() != titles) {
            popUp->removeAllItems();
            popUp->addItemsWithTitles(titles);
        }
        const int selected = fx->selectedItem(int(slot));
        if (popUp->indexOfSelectedItem() != selected) popUp->selectItemAtIndex(selected);
    }
    if (auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(fx); mixer && mixSlider_->value() != mixer->mix())
        mixSlider_->setValue(mixer->mix());
}

void KXLUTObjectView::lutAPUBUsed(ui::PopUpButton* sender) { lutPopUpUsed(0, sender); }
void KXLUTObjectView::lutBPUBUsed(ui::PopUpButton* sender) { lutPopUpUsed(1, sender); }

void KXLUTObjectView::lutPopUpUsed(int slot, ui::PopUpButton* sender) {
    Ref<KXLUTEffect> fx = effect();
    if (deleted() || !fx || !sender) return;
    fx->selectItem(slot, int(sender->indexOfSelectedItem()));
    syncControls();  // a refused choice shows the LUT still in use
}

void KXLUTObjectView::mixSliderUsed(ui::Slider* sender) {
    auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(effect());
    if (!deleted() && mixer && sender) mixer->setMix(sender->value());
}
