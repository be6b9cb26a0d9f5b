/*
 * Passes keypad Enter and double clicks on to the delegate, found at the moment of the event by a
 * cast to KXNSTextViewDelegate, so a plain text delegate is skipped without error.
 */
#include "app/foundation/controls/KXNSTextView.h"

#include "platform/ui/Window.h"

Ref<KXNSTextView> KXNSTextView::initWithFrame(const gfx::Rect& frame) {
    Ref<KXNSTextView> view = makeObject<KXNSTextView>(frame);
    view->generalInit();
    return view;
}

void KXNSTextView::generalInit() { setTitle(std::nullopt); }

void KXNSTextView::keyDown(const ui::Event& e) {
    if (e.keyCode != ui::keycode::KeypadEnter) return ui::TextView::keyDown(e);
    // Held for the rest of the call, since the delegate or the change of first responder may drop
    // the last other reference.
    Ref<Object> keep = shared_from_this();
    if (e.shift()) {
        // The window taking first responder ends the editing here.
        if (ui::Window* w = window())
            w->makeFirstResponder(w);
        else
            resignFirstResponder();
        return;
    }
    if (auto d = std::dynamic_pointer_cast<KXNSTextViewDelegate>(delegate())) d->textViewEnterKeyPressed(this);
}

void KXNSTextView::mouseDown(const ui::Event& e) {
    Ref<Object> keep = shared_from_this();
    ui::TextView::mouseDown(e);
    // Exactly 2, so the third press of a triple click reports nothing more.
    if (e.clickCount != 2) return;
    if (auto d = std::dynamic_pointer_cast<KXNSTextViewDelegate>(delegate())) d->textViewDoubleClicked(this);
}

std::optional<std::string> KXNSTextView::title() const {
    std::lock_guard<std::mutex> g(titleLock_);
    return title_;
}

void KXNSTextView::setTitle(const std::optional<std::string>& t) {
    std::lock_guard<std::mutex> g(titleLock_);
    title_ = t;
}
