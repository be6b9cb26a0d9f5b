/*
 * Connects a window-system view to the sprite host: it scales view points to sprite coordinates,
 * notices size changes, paints, and passes mouse events to the host's routing. A paint first
 * catches up with the size and the layout, then draws background, sprites, hosted views and
 * border, each over the one before. Drags and releases are passed on only while the host holds a
 * press.
 */
#include "platform/uitoolbox/KXSpriteView.h"

#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXView.h"

Ref<KXSpriteView> KXSpriteView::initWithFrame(const gfx::Rect& frame) { return makeView<KXSpriteView>(frame); }

KXSpriteView::KXSpriteView(const gfx::Rect& frame) : ui::View(frame), lastSize_(frame.size) {}

void KXSpriteView::generalInit() {}

void KXSpriteView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Marks the view deleted before the host is torn down, so drawing and mouse events that come
    // later return early.
    ui::View::prepareToBeDeleted();
    tearDownHost();
}

gfx::Size KXSpriteView::spriteBoundsSize() const {
    // With a multiplier of 2, a view of 100 by 50 points has a sprite space of 200 by 100.
    gfx::Size s = bounds().size;
    double m = localToBackingBoundsMultiplier();
    return {s.width * m, s.height * m};
}

gfx::Rect KXSpriteView::backingBounds() const {
    gfx::Point o = bounds().origin;
    double m = localToBackingBoundsMultiplier();
    return gfx::Rect(gfx::Point{o.x * m, o.y * m}, spriteBoundsSize());
}

gfx::Point KXSpriteView::spritePointForEvent(const ui::Event& e) const {
    gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    double m = localToBackingBoundsMultiplier();
    return {p.x * m, p.y * m};
}

void KXSpriteView::noteSize(gfx::Size size) {
    // setFrame and drawRect both report the size, and this test makes the second report of the
    // same size a no-op.
    if (size == lastSize_) return;
    double m = localToBackingBoundsMultiplier();
    // Hosted views have their frames in sprite coordinates, so the old size is scaled before they
    // get it. lastSize_ itself stays in view points.
    gfx::Size old{lastSize_.width * m, lastSize_.height * m};
    lastSize_ = size;
    sizeChanged();
    setSpritesNeedUpdate(true);
    resizeKXSubviews(old);
}

void KXSpriteView::setFrame(const gfx::Rect& frame) {
    ui::View::setFrame(frame);
    // Reads the frame back instead of using the argument, so the size the base class really kept
    // is what counts.
    if (!deleted()) noteSize(this->frame().size);
}

void KXSpriteView::attachKXSubview(KXView* view) {
    // containerView asks the superview first, so a leftover superview would hide the container set
    // next.
    view->_setSuperview(nullptr);
    view->setContainer(weakSelf<KXSpriteView>());
}

void KXSpriteView::drawKXSubviews(gfx::Context& ctx) {
    for (const Ref<KXView>& v : kxSubviews()) v->drawInHost(ctx);
}

void KXSpriteView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    noteSize(frame().size);  // the window system may have resized the view without setFrame
    // Must follow noteSize, which may just have set the layout flag, and precede the drawing of
    // the sprites.
    updateSpritesIfNeeded();
    gfx::Rect b = bounds();
    ui::Color clear = clearColor();
    if (clear.alpha > 0) {
        ctx.setFillColor(clear);
        ctx.fillRect(b);
    }
    if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(dirty, &ctx);
    drawKXSubviews(ctx);
    if (auto border = borderColor()) {
        ctx.setStrokeColor(*border);
        ctx.setLineWidth(1);
        // A line of width 1 is centred on its path. Inset by 0.5 it covers 0 to 1 and stays inside
        // the bounds, where an uninset one would lie half outside.
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
}

void KXSpriteView::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    // Only the second click of a series is a double click; a third one, with clickCount 3, is a
    // plain press again.
    int type = e.clickCount == 2 ? kKXSpriteDoubleClick : kKXSpriteMouseDown;
    routeMouseDown(e, type, spritePointForEvent(e), e.modifierFlags);
}

void KXSpriteView::mouseDragged(const ui::Event& e) {
    if (deleted() || !mouseIsDown()) return;
    routeMouseEvent(e, kKXSpriteMouseDragged, spritePointForEvent(e), e.modifierFlags);
}

void KXSpriteView::mouseUp(const ui::Event& e) {
    if (deleted() || !mouseIsDown()) return;
    routeMouseEvent(e, kKXSpriteMouseUp, spritePointForEvent(e), e.modifierFlags);
}

void KXSpriteView::rightMouseDown(const ui::Event& e) {
    if (deleted()) return;
    // A right press nothing takes shows the view's context menu.
    if (!routeMouseDown(e, kKXSpriteRightMouseDown, spritePointForEvent(e), e.modifierFlags)) {
        noteGestureEnded();  // the menu takes the rest of the gesture
        ui::View::rightMouseDown(e);
    }
}

void KXSpriteView::rightMouseDragged(const ui::Event& e) {
    if (deleted() || !mouseIsDown()) return;
    // Right drags share the action type of left drags; only the press and the release tell the
    // buttons apart.
    routeMouseEvent(e, kKXSpriteMouseDragged, spritePointForEvent(e), e.modifierFlags);
}

void KXSpriteView::rightMouseUp(const ui::Event& e) {
    if (deleted() || !mouseIsDown()) return;
    routeMouseEvent(e, kKXSpriteRightMouseUp, spritePointForEvent(e), e.modifierFlags);
}
