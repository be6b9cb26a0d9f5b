/*
 * Builds the row of a string item: an element box whose content view is filled by a text field
 * showing the element's text model. A key without a string element falls back to the text row.
 */
#include "app/effects/views/FXParameterPanelView.h"

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/text/StringElement.h"
#include "app/elements/text/StringElementTextFieldView.h"

FXParameterPanelView::Row FXParameterPanelView::makeStringRow(const Ref<FXParameterPanel>& panel,
                                                              const std::string& key, const gfx::Rect& frame) {
    Ref<StringElement> element = panel->stringElementForKey(key);
    if (!element) return makeTextRow(panel, key, frame);
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    box->setAutoresizingMask(ui::kViewWidthSizable);
    const Ref<ui::View>& content = box->contentView();
    // The frame is in the content view's own coordinates, so it starts at (0, 0) and takes over
    // just the size.
    Ref<StringElementTextFieldView> field = StringElementTextFieldView::initWithFrame(
        gfx::Rect(gfx::Point{0, 0}, content->bounds().size), element->textField());
    field->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(field);
    return {box, {}};
}
