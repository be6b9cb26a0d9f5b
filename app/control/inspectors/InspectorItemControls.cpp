/*
 * Makes the inspectors' buttons and pop-ups through installable makers and passes settings on to
 * either kind. A control travels as a plain view, and each call casts it to the interface it
 * needs, so a null view or a view of another kind is left alone.
 */
#include "app/control/inspectors/InspectorItemControls.h"

Hook<Ref<ui::View>(const gfx::Rect& frame)>& InspectorItemPopUp::maker() {
    // Allocated once and never deleted, so the hook stays usable while other static objects are
    // torn down at exit.
    static auto* hook = new Hook<Ref<ui::View>(const gfx::Rect&)>("InspectorItemPopUp::maker", nullptr);
    return *hook;
}

namespace inspectoritems {

Ref<ui::View> makeButton(const gfx::Rect& frame, const std::string& title, const ui::Action& action) {
    Ref<ui::View> view = KXNSTabView::tabButtonMaker()(frame);
    KXTabButton* b = button(view);
    // A null view fails the cast too, so this one test covers both no view and a view of another
    // kind.
    if (!b) return nullptr;
    b->setTitle(title);
    b->setTitle2(title);
    b->setButtonType(0);
    b->setAction(action);
    return view;
}

Ref<ui::View> makePopUp(const gfx::Rect& frame, const std::vector<std::string>& titles, const ui::Action& action) {
    Ref<ui::View> view = InspectorItemPopUp::maker()(frame);
    InspectorItemPopUp* p = popUp(view);
    if (!p) return nullptr;
    p->setItemTitles(titles);
    p->showIndex(0);
    p->setItemAction(action);
    return view;
}

void preventClickInspect(const Ref<ui::View>& control) {
    if (KXTabButton* b = button(control)) b->setPreventClickInspect(true);
    if (InspectorItemPopUp* p = popUp(control)) p->setItemPreventClickInspect(true);
}

void describe(const Ref<ui::View>& control, const std::string& description) {
    if (KXTabButton* b = button(control)) b->setUIItemDescription(description);
    if (InspectorItemPopUp* p = popUp(control)) p->setItemDescription(description);
}

void setEnabled(const Ref<ui::View>& control, bool on) {
    if (KXTabButton* b = button(control)) b->setEnabled(on);
    if (InspectorItemPopUp* p = popUp(control)) p->setItemEnabled(on);
}

}  // namespace inspectoritems
