/*
 * Implements views that live inside a sprite host without being window-system views. Each has a
 * frame in its parent's sprite coordinates, may run y the other way and may be turned by a
 * quarter. Points come down the tree through convertPointFromSuperview and go up through
 * convertPointToSuperview; drawInHost and drawInHostGL build the same mapping from transforms, so
 * a change to one must be made in all. propertyLock_ guards geometry and parent links, and the
 * getters rely on its being recursive.
 */
#include "platform/uitoolbox/KXView.h"

#include <GL/gl.h>

#include <cmath>

#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteGLView.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// Shares a size change equally among the flexible parts (low margin, size, high margin).
void distribute(double delta, bool loFlex, bool sizeFlex, bool hiFlex, double* origin, double* size) {
    int parts = int(loFlex) + int(sizeFlex) + int(hiFlex);
    if (parts == 0 || delta == 0) return;
    // With delta 30 and a flexible size and high margin, the share is 15: the size grows by 15,
    // the origin stays, and the high margin takes the other 15 simply by being what is left over.
    // When shrinking, the size stops at 0.
    double share = delta / parts;
    if (loFlex) *origin += share;
    if (sizeFlex) *size = std::max(0.0, *size + share);
}

int px(double v) { return int(std::lround(v)); }
}  // namespace

Ref<KXView> KXView::initWithFrame(const gfx::Rect& frame) { return makeView<KXView>(frame); }

KXView::KXView(const gfx::Rect& frame) : frame_(frame) {}

void KXView::generalInit() { setSpritesNeedUpdate(true); }

void KXView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    tearDownHost();
}

gfx::Rect KXView::frame() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return frame_;
}

void KXView::setFrame(const gfx::Rect& frame) {
    gfx::Size old;
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        // bounds() takes propertyLock_ again, which works because the lock is recursive.
        old = bounds().size;
        frame_ = frame;
    }
    // Sprites and subviews live in bounds coordinates, so a frame that only moves needs no new
    // layout. This runs after the lock is released, as it reaches into other views.
    if (old != bounds().size) {
        setSpritesNeedUpdate(true);
        resizeKXSubviews(old);
    }
}

gfx::Rect KXView::bounds() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    const gfx::Size s = frame_.size;
    // Orientation 1 swaps the sides: a frame of 200 by 50 has bounds of 50 by 200. The origin is
    // zero in both cases.
    return gfx::Rect(gfx::Point{}, orientation_ == 1 ? gfx::Size{s.height, s.width} : s);
}

int KXView::boundsOrientation() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return orientation_;
}

void KXView::setBoundsOrientation(int orientation) {
    // Values other than 1 count as 0.
    const int o = orientation == 1 ? 1 : 0;
    gfx::Size old;
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        if (orientation_ == o) return;
        old = bounds().size;
        orientation_ = o;
    }
    // Runs even when the bounds keep their size, as in a square view, because the sprites now
    // appear turned.
    setSpritesNeedUpdate(true);
    resizeKXSubviews(old);
}

gfx::Point KXView::unturned(gfx::Point p) const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    if (orientation_ != 1) return p;
    // Maps bounds coordinates to coordinates within the frame. With a frame 200 wide, the bounds
    // point (10, 20) lands at (180, 10).
    return {frame_.width() - p.y, p.x};
}

gfx::Point KXView::turned(gfx::Point p) const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    if (orientation_ != 1) return p;
    // The exact inverse of unturned: with a width of 200, (180, 10) gives (10, 20) again.
    return {p.y, frame_.width() - p.x};
}

bool KXView::flipped() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return flipped_;
}

void KXView::setFlipped(bool flipped) {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    flipped_ = flipped;
}

unsigned KXView::autoresizingMask() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return autoresizingMask_;
}

void KXView::setAutoresizingMask(unsigned mask) {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    autoresizingMask_ = mask;
}

void KXView::resizeWithOldSuperviewSize(gfx::Size oldSuper, gfx::Size newSuper) {
    unsigned mask = autoresizingMask();
    if (mask == kKXViewNotSizable) return;
    gfx::Rect f = frame();
    double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    distribute(newSuper.width - oldSuper.width, mask & kKXViewMinXMargin, mask & kKXViewWidthSizable,
               mask & kKXViewMaxXMargin, &x, &w);
    distribute(newSuper.height - oldSuper.height, mask & kKXViewMinYMargin, mask & kKXViewHeightSizable,
               mask & kKXViewMaxYMargin, &y, &h);
    // setFrame passes the change on to this view's own subviews, so one resize of the host runs
    // down the tree.
    setFrame(gfx::Rect(x, y, w, h));
}

void KXView::addSubview(const Ref<KXView>& view) {
    // A view cannot hold itself or one of its ancestors.
    for (Ref<KXView> v = selfRef<KXView>(); v; v = v->superview())
        if (v == view) return;
    addKXSubview(view);
}

void KXView::attachKXSubview(KXView* view) {
    // A nested view finds its host through its superview, so it must not keep a container of its
    // own.
    view->setContainer({});
    view->_setSuperview(this);
}

void KXView::removeFromSuperview() {
    Ref<KXView> keep = selfRef<KXView>();  // the parent's reference may be the last
    // The superview must be tried first: containerView climbs to the host of the whole tree, which
    // doesn't list a nested view among its own.
    if (Ref<KXView> sup = superview()) {
        sup->removeKXSubview(this);
    } else if (Ref<KXSpriteView> host = containerView()) {
        host->removeKXSubview(this);
    } else {
        return;
    }
    setContainer({});
    _setSuperview(nullptr);
}

Ref<KXView> KXView::superview() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return superview_.lock();
}

void KXView::_setSuperview(KXView* superview) {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    // Held weakly, because the parent already owns its subviews and a strong link back would keep
    // both alive.
    superview_ = superview ? superview->selfRef<KXView>() : nullptr;
}

void KXView::setContainer(const WeakRef<KXSpriteView>& container) {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    container_ = container;
}

Ref<KXSpriteView> KXView::containerView() const {
    // Only the top view of a tree uses its own container_. The climb happens before this view's
    // lock is taken, so no lock is held while going up.
    if (Ref<KXView> sup = superview()) return sup->containerView();
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return container_.lock();
}

bool KXView::superviewFlipped() const {
    if (Ref<KXView> sup = superview()) return sup->flipped();
    if (Ref<KXSpriteView> host = containerView()) return host->spriteCoordinatesFlipped();
    return false;
}

gfx::Point KXView::convertPointToSuperview(gfx::Point p) const {
    // The turn is undone first because the mirroring below uses the frame's height, not that of
    // the turned bounds. With frame y 20, height 40 and opposite y directions, a point at y 5 goes
    // to 20 + 40 - 5 = 55; with equal directions it goes to 25.
    p = unturned(p);
    gfx::Rect f = frame();
    bool flip = flipped() != superviewFlipped();
    return {f.x() + p.x, flip ? f.y() + f.height() - p.y : f.y() + p.y};
}

gfx::Point KXView::convertPointFromSuperview(gfx::Point p) const {
    gfx::Rect f = frame();
    bool flip = flipped() != superviewFlipped();
    // Takes the steps in reverse order: move and mirror, then turn. In the same example, y 55
    // comes back as 20 + 40 - 55 = 5.
    return turned({p.x - f.x(), flip ? f.y() + f.height() - p.y : p.y - f.y()});
}

std::vector<Ref<KXView>> KXView::ancestors() const {
    std::vector<Ref<KXView>> chain;
    // The nearest ancestor comes first and the top view last, so going down the tree means walking
    // the chain backwards.
    for (Ref<KXView> v = superview(); v; v = v->superview()) chain.push_back(v);
    return chain;
}

gfx::Rect KXView::convertRectToContainer(const gfx::Rect& r) const {
    // Two opposite corners are enough, since moves, mirrorings and quarter turns keep a rect
    // upright. They may swap which corner is the lower one, hence the min and abs at the end.
    gfx::Point a = convertPointToSuperview({r.minX(), r.minY()});
    gfx::Point b = convertPointToSuperview({r.maxX(), r.maxY()});
    for (const Ref<KXView>& v : ancestors()) {
        a = v->convertPointToSuperview(a);
        b = v->convertPointToSuperview(b);
    }
    return gfx::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

gfx::Point KXView::convertPointFromWinCoords(gfx::Point p) const {
    Ref<KXSpriteView> host = containerView();
    if (!host) return p;
    // Goes from window to host view, scales to sprite coordinates, then descends from the top view
    // to this one. Without a host the point comes back unchanged.
    gfx::Point q = host->convertPointFromView(p, nullptr);
    double m = host->localToBackingBoundsMultiplier();
    q = {q.x * m, q.y * m};
    std::vector<Ref<KXView>> chain = ancestors();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) q = (*it)->convertPointFromSuperview(q);
    return convertPointFromSuperview(q);
}

Ref<gl::Context> KXView::spriteCtx() const {
    // The cast fails for a host that isn't a GL view and for no host at all, and both give
    // nullptr.
    if (auto gl = std::dynamic_pointer_cast<KXSpriteGLView>(containerView())) return gl->openGLContext();
    return nullptr;
}

double KXView::localToBackingBoundsMultiplier() const {
    Ref<KXSpriteView> host = containerView();
    return host ? host->localToBackingBoundsMultiplier() : 1.0;
}

bool KXView::hostMouseDown(const ui::Event& e, int type, gfx::Point pOuter, uint32_t modifierFlags) {
    if (deleted()) return false;
    // pOuter is in the coordinates of whatever holds this view, so each level converts just one
    // step.
    return routeMouseDown(e, type, convertPointFromSuperview(pOuter), modifierFlags);
}

void KXView::hostMouseEvent(const ui::Event& e, int type, gfx::Point pOuter, uint32_t modifierFlags) {
    if (deleted()) return;
    routeMouseEvent(e, type, convertPointFromSuperview(pOuter), modifierFlags);
}

void KXView::drawRect(const gfx::Rect& r, gfx::Context& ctx) {
    ui::Color clear = clearColor();
    if (clear.alpha > 0) {
        ctx.setFillColor(clear);
        ctx.fillRect(bounds());
    }
    if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(r, &ctx);
}

void KXView::drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>&) {
    ui::Color clear = clearColor();
    if (clear.alpha > 0) {
        glClearColor(GLfloat(clear.red), GLfloat(clear.green), GLfloat(clear.blue), GLfloat(clear.alpha));
        // glClear is limited by the scissor box, not by the viewport, so the scissor set in
        // drawInHostGL keeps it from wiping the rest of the host.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(r, nullptr);
}

void KXView::drawInHost(gfx::Context& ctx) {
    if (deleted()) return;
    updateSpritesIfNeeded();
    gfx::Rect f = frame(), b = bounds();
    ctx.saveGState();
    // The last transform set is the first applied to a point, so points are turned, then mirrored,
    // then moved, as in convertPointToSuperview. For the turn, translate and rotate together take
    // (x, y) to (width - y, x), which is what unturned returns.
    ctx.translate(f.x(), f.y());
    if (flipped() != superviewFlipped()) {
        ctx.translate(0, f.height());
        ctx.scale(1, -1);
    }
    if (boundsOrientation() == 1) {
        ctx.translate(f.width(), 0);
        ctx.rotate(M_PI / 2);
    }
    // Set after the transforms, so b is read in this view's own coordinates. It also confines the
    // subviews, which are drawn before the state is restored.
    ctx.clipToRect(b);
    drawRect(b, ctx);
    for (const Ref<KXView>& v : kxSubviews()) v->drawInHost(ctx);
    if (auto border = borderColor()) {
        ctx.setStrokeColor(*border);
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
    ctx.restoreGState();
}

void KXView::drawInHostGL(const Ref<gl::Context>& ctx, double hostHeight, bool hostFlipped, const gfx::Rect& scissor) {
    if (deleted()) return;
    updateSpritesIfNeeded();
    gfx::Rect b = bounds();
    gfx::Rect a = convertRectToContainer(b);
    // GL counts window y from the bottom. In a flipped host 300 high, an area from y 20 to 70
    // therefore starts at 300 - 70 = 230.
    gfx::Rect g(a.x(), hostFlipped ? hostHeight - a.maxY() : a.y(), a.width(), a.height());
    // Only the scissor shrinks to the visible part. The viewport keeps the full area, so a partly
    // covered view is cut off and not squeezed. With nothing visible the subviews are skipped too,
    // as they are clipped to this area.
    gfx::Rect clip = g.intersection(scissor);
    if (clip.isEmpty()) return;
    bool flip = flipped();
    const gfx::Size size = frame().size;
    const bool turn = boundsOrientation() == 1;
    auto setUp = [&] {
        glViewport(px(g.x()), px(g.y()), px(g.width()), px(g.height()));
        glEnable(GL_SCISSOR_TEST);
        glScissor(px(clip.x()), px(clip.y()), px(clip.width()), px(clip.height()));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Only this view's own y direction matters here, because the directions of its ancestors
        // already went into the container rect.
        if (flip)
            glOrtho(0, size.width, size.height, 0, 1, -1);
        else
            glOrtho(0, size.width, 0, size.height, 1, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (turn) {
            // The projection spans the frame's size, so a turned view needs its bounds coordinates
            // rotated into the frame first, the same mapping as unturned.
            glTranslated(size.width, 0, 0);
            glRotated(90, 0, 0, 1);
        }
    };
    setUp();
    drawRectInContext(b, ctx);
    std::vector<Ref<KXView>> views = kxSubviews();
    // Passes the narrowed clip, so a nested view can't draw beyond any of its ancestors.
    for (const Ref<KXView>& v : views) v->drawInHostGL(ctx, hostHeight, hostFlipped, clip);
    if (auto border = borderColor()) {
        // Each subview drawn leaves its own viewport, scissor and matrices behind. Without this
        // the border would land in the area of the last one.
        if (!views.empty()) setUp();
        glColor4d(border->red, border->green, border->blue, border->alpha);
        glBegin(GL_LINE_LOOP);
        // The half-unit inset keeps the line inside the bounds and clear of the scissor edge.
        glVertex2d(0.5, 0.5);
        glVertex2d(b.width() - 0.5, 0.5);
        glVertex2d(b.width() - 0.5, b.height() - 0.5);
        glVertex2d(0.5, b.height() - 0.5);
        glEnd();
    }
}
