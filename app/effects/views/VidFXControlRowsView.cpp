/*
 * Keeps a list of labelled controls and stacks them under the mix row. Subclasses add rows before
 * awakeFromNib, the base view asks for controlRowsHeight to size itself, and layoutControlRows
 * then places the rows in the order they were added.
 */
#include "app/effects/views/VidFXControlRowsView.h"

#include <algorithm>

#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/ui/TextField.h"

void VidFXControlRowsView::addControlRow(const std::string& label, const Ref<ui::View>& control) {
    if (!control) return;
    Row row{ui::TextField::labelWithString(label), control};
    addSubview(row.label);
    addSubview(row.control);
    rows_.push_back(std::move(row));
}

Ref<KXSliderControl> VidFXControlRowsView::addSliderRow(const std::string& label, const Ref<SliderUIObject>& model) {
    if (!model) return nullptr;
    Ref<KXSliderControl> slider = KXSliderControl::make(gfx::Rect(0, 0, 10, 10));
    // The slider comes with a model of its own; it is dropped so that the slider shows the given
    // model alone.
    slider->deleteLocalSliderUIObject();
    slider->setAutoresizingMask(ui::kViewWidthSizable);
    model->addView(slider->viewLink());
    addControlRow(label, slider);
    return slider;
}

void VidFXControlRowsView::prepareToBeDeleted() {
    if (deleted()) return;
    for (const Row& row : rows_) row.control->prepareToBeDeleted();
    VidFXObjectView::prepareToBeDeleted();
}

double VidFXControlRowsView::controlRowsHeight() const { return kRowHeight * double(rows_.size()); }

void VidFXControlRowsView::layoutControlRows(double top) {
    const double width = bounds().width();
    for (size_t i = 0; i < rows_.size(); ++i) {
        // Rows go downwards from top: with top 100, the first row sits at y 80 and the second at y
        // 56. A view 200 wide gives controls 150 wide, and a very narrow one still gives 10.
        const double y = top - kRowHeight * double(i + 1) + 4;
        const gfx::Rect label(2, y, 44, 20), control(48, y, std::max(10.0, width - 50), 20);
        if (rows_[i].label->frame() != label) rows_[i].label->setFrame(label);
        if (rows_[i].control->frame() != control) rows_[i].control->setFrame(control);
    }
}
