/*
 * Shows a button or slider grid as a single cell group view filling the content view of the
 * element's box.
 */
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/uiviews/groups/CellGroupView.h"

Ref<ui::View> UIBuilderView::makeGridView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame) {
    Ref<ElementBox> element = panel->elementForKey(key);
    Ref<CellGroup> group;
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(element)) group = b->mbg();
    if (auto s = std::dynamic_pointer_cast<MultiSliderElement>(element)) group = s->msg();
    // A null element fails both casts too, so it ends here like another kind of element, before a
    // box is made.
    if (!group) return nullptr;
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = box->contentView();
    Ref<CellGroupView> cells = CellGroupView::make(content->bounds(), group);
    cells->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(cells);
    return box;
}
