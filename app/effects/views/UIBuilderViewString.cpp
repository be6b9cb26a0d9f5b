/*
 * Makes the row of a string element: its element box with a text field over the whole content
 * view, or nullptr when the key finds no string element.
 */
#include "app/effects/views/UIBuilderView.h"

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/text/StringElement.h"
#include "app/elements/text/StringElementTextFieldView.h"

Ref<ui::View> UIBuilderView::makeStringView(const Ref<UIBuilder>& panel, const std::string& key,
                                            const gfx::Rect& frame) {
    Ref<StringElement> element = panel->stringElementForKey(key);
    if (!element) return nullptr;
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    box->setAutoresizingMask(ui::kViewWidthSizable);
    const Ref<ui::View>& content = box->contentView();
    Ref<StringElementTextFieldView> field = StringElementTextFieldView::initWithFrame(
        gfx::Rect(gfx::Point{0, 0}, content->bounds().size), element->textField());
    // The box itself stretches in width alone; this mask ties the field to both dimensions of the
    // content view.
    field->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(field);
    return box;
}
