#include "app/players/sources/movie/ScratchSliderView.h"

#include "app/foundation/additions/PlatformAdditions.h"

#include "platform/ui/Color.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/gfx/Context.h"

Ref<ScratchSliderView> ScratchSliderView::initWithFrame(const gfx::Rect& frame,
                                                        const Ref<ScratchSliderControl>& control) {
    Ref<ScratchSliderView> view = makeObject<ScratchSliderView>(frame);
    view->control_ = control;
    view->setToolTip("Scratch");
    return view;
}

void ScratchSliderView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    showCursor();
    ui::View::prepareToBeDeleted();
}

void ScratchSliderView::showCursor() {
    if (!cursorTaken_) return;
    cursorTaken_ = false;
    ui::Cursor::setAssociatedWithMouse(true);
    cursors::safeUnhide();
}

void ScratchSliderView::mouseDown(const ui::Event&) {
    Ref<ScratchSliderControl> control = control_.lock();
    if (!control) return;
    control->mouseDown();
    // The pointer stays where the gesture began, hidden; the drags report its travel.
    if (control->inGesture() && !cursorTaken_) {
        cursorTaken_ = true;
        ui::Cursor::setAssociatedWithMouse(false);
        cursors::safeHide();
    }
}

void ScratchSliderView::mouseDragged(const ui::Event& e) {
    if (Ref<ScratchSliderControl> control = control_.lock()) control->mouseDragged(e.deltaX);
}

void ScratchSliderView::mouseUp(const ui::Event&) {
    if (Ref<ScratchSliderControl> control = control_.lock()) control->mouseUp();
    showCursor();
}

void ScratchSliderView::rightMouseDown(const ui::Event&) {
    if (Ref<ScratchSliderControl> control = control_.lock()) control->rightMouseDown();
}

void ScratchSliderView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    // A groove with ridges every 6 points, like a jog strip.
    const gfx::Rect b = bounds();
    ctx.setFillColor(ui::Color::deviceRGB(0.18, 0.18, 0.2));
    ctx.fillRect(b);
    ctx.setFillColor(ui::Color::deviceRGB(0.45, 0.45, 0.5));
    for (double x = b.x() + 3; x < b.x() + b.width() - 1; x += 6)
        ctx.fillRect(gfx::Rect(x, b.y() + 3, 1, b.height() - 6));
}
