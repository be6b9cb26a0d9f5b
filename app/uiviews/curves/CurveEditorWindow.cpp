/*
 * Wires a titled window, a GL curve view and one curve together, keeps a reference to each, and
 * later takes them down in the order view, window, curve.
 */
#include "app/uiviews/curves/CurveEditorWindow.h"

Ref<CurveEditorWindow> CurveEditorWindow::make() {
    Ref<CurveEditorWindow> w = makeObject<CurveEditorWindow>();
    const gfx::Rect content(0, 0, 320, 200);
    w->window_ = ui::Window::initWithContentRect(content, ui::kTitledWindowMask | ui::kClosableWindowMask);
    w->window_->setTitle("Curve Editor");
    w->editor_ = KXWaveformGLView::initWithFrame(content);
    w->window_->setContentView(w->editor_);
    w->curve_ = KXWaveform::make();
    w->curve_->resetToDefaultForType(0);
    w->editor_->setWaveforms({w->curve_});
    return w;
}

void CurveEditorWindow::prepareToBeDeleted() {
    // A repeated call stops here, so the members are torn down once.
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    if (editor_) editor_->prepareToBeDeleted();
    if (window_) window_->close();
    if (curve_) curve_->prepareToBeDeleted();
}
