/*
 * Registers the pop-up with the inspectors' maker during static initialization and changes its
 * titles in place where it can.
 */
#include "app/uiviews/nib/InspectorPopUpButton.h"

#include "app/foundation/menus/KXMenuRep.h"

namespace {
// The constant exists for its initializer, which installs the maker.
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
    const std::vector<std::string> shown = allItemNames();
    if (shown == titles) return;
    // With no titles on one side there is nothing to match up, so the list is simply rebuilt.
    if (shown.empty() || titles.empty()) {
        removeAllItems();
        addItemsWithTitles(titles);
        return;
    }
    // In place: an item whose title stays keeps its receivers, senders and presets.
    Ref<KXMenuRep> menu = KXMenuRep::make();
    for (const std::string& title : titles) menu->addItem(KXMenuItemRep::initWithTitle(title));
    updateButtonMenuRepWithContentsOfMenuRep(menu);
}
