/*
 * Connects an editable text field to its item in both directions. A finished edit goes through
 * commit to the item's textCommitted, and the item's change notice makes the view read the item's
 * text again. The item is looked up on each use, and once it is gone these calls do nothing.
 */
#include "app/elements/text/StringElementTextFieldView.h"

#include "platform/ui/Window.h"

Ref<StringElementTextFieldView> StringElementTextFieldView::initWithFrame(const gfx::Rect& frame,
                                                                          const Ref<StringElementTextField>& item) {
    Ref<StringElementTextFieldView> view = makeObject<StringElementTextFieldView>(frame);
    view->item_ = item;
    view->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(view));
    // The view owns its action, so a strong reference here would keep the view alive through
    // itself.
    WeakRef<StringElementTextFieldView> weak = view;
    view->setAction(ui::Action([weak](Object*) {
        if (Ref<StringElementTextFieldView> v = weak.lock()) v->commit();
    }));
    if (item) {
        item->setView(view);
        view->ui::TextField::setStringValue(item->stringValue());
    }
    return view;
}

void StringElementTextFieldView::commit() {
    if (Ref<StringElementTextField> it = item()) it->textCommitted(stringValue());
}

void StringElementTextFieldView::textFieldItemTextChanged() {
    Ref<StringElementTextField> it = item();
    if (!it) return;
    const std::string text = it->stringValue();
    if (stringValue() != text) ui::TextField::setStringValue(text);
}

bool StringElementTextFieldView::textFieldItemHasVisibleView() const {
    return window() && !isHiddenOrHasHiddenAncestor() && bounds().width() > 0 && bounds().height() > 0;
}

void StringElementTextFieldView::controlTextDidBeginEditing(ui::TextField*) {
    if (Ref<StringElementTextField> it = item(); it && !it->inspected()) StringElementTextField::inspectThisObject(it);
}

void StringElementTextFieldView::controlTextDidEndEditing(ui::TextField*) {
    Ref<StringElementTextField> it = item();
    if (!it) return;
    // If Return has already committed "abc", the item holds "abc" too and the end of editing does
    // not fire the action again.
    if (stringValue() != it->stringValue()) commit();
}
