/*
 * Feeds sprite mouse events to the scratch control and keeps the pointer hidden and detached while
 * a gesture runs. The sprite callbacks meet in genericSpriteAction, which chooses by the sprite's
 * last action. endGesture undoes what a press did, and the release, the teardown and leaving the
 * window share it. The control is held weakly, so it is locked before use.
 */
#include "app/players/sources/movie/ScratchSliderView.h"

#include "app/foundation/additions/PlatformAdditions.h"

#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/uitoolbox/KXSpriteHost.h"

Ref<ScratchSliderView> ScratchSliderView::initWithFrame(const gfx::Rect& frame,
                                                        const Ref<ScratchSliderControl>& control) {
    Ref<ScratchSliderView> view = makeControl<ScratchSliderView>(frame);
    view->control_ = control;
    view->setToolTip("Scratch");
    // The control's model is the one the player stores; the view shows it instead of its own.
    if (control && control->sliderUIObject()) {
        view->deleteLocalSliderUIObject();
        control->sliderUIObject()->addView(view->viewLink());
    }
    return view;
}

void ScratchSliderView::prepareToBeDeleted() {
    if (deleted()) return;
    endGesture();
    KXSliderControl::prepareToBeDeleted();
}

void ScratchSliderView::viewDidMoveToWindow() {
    KXSliderControl::viewDidMoveToWindow();
    if (!window()) endGesture();
}

// May be called with no gesture under way: the control's mouseUp then returns at once and
// cursorTaken_ skips the cursor calls. The cursor comes back even when the control is already
// gone.
void ScratchSliderView::endGesture() {
    if (Ref<ScratchSliderControl> control = control_.lock()) control->mouseUp();
    if (!cursorTaken_) return;
    cursorTaken_ = false;
    ui::Cursor::setAssociatedWithMouse(true);
    cursors::safeUnhide();
}

void ScratchSliderView::genericSpriteAction(const Ref<KXSprite>& sprite) {
    if (!sprite) return;
    // The release restores whatever became of the model or the control during the gesture.
    if (sprite->lastActionType() == kKXSpriteMouseUp) {
        endGesture();
        return;
    }
    Ref<SliderUIObject> m = shown();
    Ref<ScratchSliderControl> control = control_.lock();
    if (!m || !m->enabled()) return;
    switch (sprite->lastActionType()) {
        case kKXSpriteMouseDown:
            if (!control) break;
            control->mouseDown();
            // The pointer stays where the gesture began, hidden; the drags report its travel.
            if (control->inGesture() && !cursorTaken_) {
                // Set only when the control accepted the press. A second press before the release
                // finds it set, so one hide is matched by one unhide.
                cursorTaken_ = true;
                ui::Cursor::setAssociatedWithMouse(false);
                cursors::safeHide();
            }
            break;
        case kKXSpriteMouseDragged:
            // Drags of a press that began with the right button do not scratch.
            if (control && mouseDownEventType() != kKXSpriteRightMouseDown)
                control->mouseDragged(lastMouseEvent().deltaX);
            break;
        case kKXSpriteRightMouseDown:
            if (!m->inspected()) SliderUIObject::inspectThisObject(m);
            openContextualMenu();
            break;
        default: break;
    }
}
