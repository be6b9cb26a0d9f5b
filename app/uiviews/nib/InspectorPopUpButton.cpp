#include "app/uiviews/nib/InspectorPopUpButton.h"

namespace {
const bool kInspectorPopUpsInstalled = [] {
    InspectorItemPopUp::maker().install(
        [](const gfx::Rect& frame) -> Ref<ui::View> { return InspectorPopUpButton::initWithFrame(frame); });
    return true;
}();
}  // namespace

Ref<InspectorPopUpButton> InspectorPopUpButton::initWithFrame(const gfx::Rect& frame) {
    return KXSpriteView::makeView<InspectorPopUpButton>(frame, nullptr);
}

void InspectorPopUpButton::setItemTitles(const std::vector<std::string>& titles) {
    if (allItemNames() == titles) return;
    removeAllItems();
    addItemsWithTitles(titles);
}
