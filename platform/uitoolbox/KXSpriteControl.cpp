#include "platform/uitoolbox/KXSpriteControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/basics/KXWorkerGroup.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewHiddenObserver.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

// ---- render list

Ref<KXSpriteControlRenderList> KXSpriteControlRenderList::make() { return makeObject<KXSpriteControlRenderList>(); }

void KXSpriteControlRenderList::add(const Ref<KXSpriteControl>& control) {
    if (!control) return;
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& m : members_)
        if (m.get() == control.get()) return;
    members_.push_back(control);
}

void KXSpriteControlRenderList::removeUnlessNeeded(const KXSpriteControl* control) {
    Ref<KXSpriteControl> taken;  // released after the lock
    std::lock_guard<std::mutex> g(lock_);
    if (control->needsRender()) return;
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.get() == control; });
    if (it == members_.end()) return;
    taken = std::move(*it);
    members_.erase(it);
}

void KXSpriteControlRenderList::remove(const KXSpriteControl* control) {
    Ref<KXSpriteControl> taken;
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.get() == control; });
    if (it == members_.end()) return;
    taken = std::move(*it);
    members_.erase(it);
}

bool KXSpriteControlRenderList::contains(const KXSpriteControl* control) const {
    std::lock_guard<std::mutex> g(lock_);
    return std::any_of(members_.begin(), members_.end(), [&](const auto& m) { return m.get() == control; });
}

size_t KXSpriteControlRenderList::count() const {
    std::lock_guard<std::mutex> g(lock_);
    return members_.size();
}

std::vector<Ref<KXSpriteControl>> KXSpriteControlRenderList::copy() const {
    std::lock_guard<std::mutex> g(lock_);
    return members_;
}

void KXSpriteControlRenderList::renderAll(KXWorkerGroup* workers) {
    std::vector<Ref<KXSpriteControl>> members = copy();
    std::vector<KXSpriteControl*> due;
    for (const auto& c : members)
        if (!c->drawsInGL() && c->needsRender()) due.push_back(c.get());
    if (workers && due.size() > 1)
        workers->run(
            due.size(), [&](size_t i) { due[i]->renderToBitmap(); }, KXWorkerGroup::Caller::TakesJobs);
    else
        for (KXSpriteControl* c : due) c->renderToBitmap();
    // One main-thread block asks for all the pass's displays: the main thread does no more
    // than request the copies.
    std::vector<WeakRef<KXSpriteControl>> fresh;
    for (const auto& c : members)
        if (!c->drawsInGL() && c->renderedNeedsDisplay()) fresh.push_back(c);
    if (!fresh.empty())
        dispatch::async(dispatch::main(), [fresh = std::move(fresh)] {
            for (const auto& weak : fresh)
                if (Ref<KXSpriteControl> control = weak.lock()) control->setNeedsDisplay(true);
        });
    // A control its window let go of while it rendered here is released on the main thread:
    // views are window-system objects and must not end on this thread.
    std::vector<Ref<KXSpriteControl>> last;
    for (auto& c : members)
        if (c.use_count() == 1) last.push_back(std::move(c));
    members.clear();
    if (!last.empty()) dispatch::async(dispatch::main(), [last = std::move(last)] {});
}

// ---- control

KXSpriteControl::KXSpriteControl(const gfx::Rect& frame) : KXSpriteView(frame) {}

Ref<KXSpriteControl> KXSpriteControl::selfControl() {
    // Null while the last reference is being released.
    return std::dynamic_pointer_cast<KXSpriteControl>(weak_from_this().lock());
}

void KXSpriteControl::generalInit() {
    KXSpriteView::generalInit();
    const gfx::Size s = frame().size;
    if (s.width != 0 && s.height != 0) vertFlag_.store(s.width < s.height);
    recordGeometry();
    setSpritesNeedUpdate(true);
}

void KXSpriteControl::prepareToBeDeleted() {
    if (objectDeleted()) return;
    needsRender_.store(false);
    if (Ref<KXSpriteControlRenderList> list = renderList()) list->remove(this);
    KXSpriteView::prepareToBeDeleted();
    std::lock_guard<std::recursive_mutex> g(offscreenLock_);
    image_.reset();
    spare_.reset();
}

void KXSpriteControl::setNeedsRender(bool flag) {
    if (deleted()) return;
    needsRender_.store(flag, std::memory_order_release);
    Ref<KXSpriteControlRenderList> list = renderList();
    if (!list) return;
    if (!flag) {
        list->removeUnlessNeeded(this);
        return;
    }
    // Only a control in a window waits for a render; moving to one asks again.
    if (isInWindow())
        if (Ref<KXSpriteControl> self = selfControl()) list->add(self);
}

void KXSpriteControl::setRenderedNeedsDisplay(bool flag) {
    if (deleted()) return;
    renderedNeedsDisplay_.store(flag, std::memory_order_release);
}

void KXSpriteControl::renderToBitmap() {
    if (deleted()) return;
    // Cleared first: a request arriving while this render runs renders again.
    if (!needsRender_.exchange(false, std::memory_order_acq_rel)) return;
    if (Ref<KXSpriteControlRenderList> list = renderList()) list->removeUnlessNeeded(this);
    // Layout and drawing in one hold: a press waits for both and then hit-tests what was drawn.
    std::lock_guard<std::recursive_mutex> layout(spriteLayoutLock());
    if (!laysOutOnMainThread()) updateSpritesIfNeeded();
    const RenderGeometry g = renderGeometry();
    if (g.frameSize.width < 1 || g.frameSize.height < 1) return;
    const double scale = g.backingScale > 0 ? g.backingScale : 1;
    const int pw = int(std::ceil(std::ceil(g.frameSize.width) * scale));
    const int ph = int(std::ceil(std::ceil(g.frameSize.height) * scale));
    // Every pixel is written when the context ends, so the image the last render replaced is
    // drawn into again once nothing else holds it.
    Ref<ui::Image> image;
    {
        std::lock_guard<std::recursive_mutex> lock(offscreenLock_);
        if (spare_ && spare_.use_count() == 1 && spare_->width() == pw && spare_->height() == ph) {
            // Whoever let go of it last has finished reading it.
            std::atomic_thread_fence(std::memory_order_acquire);
            image = std::move(spare_);
        }
        spare_.reset();
    }
    if (!image) image = ui::Image::make(pw, ph);
    if (!image) return;
    {
        std::unique_lock<std::mutex> surfaceHeld(surfaceLock_, std::try_to_lock);
        std::optional<gfx::ImageSurface> ownSurface;
        gfx::ImageSurface& surface = surfaceHeld ? surface_ : ownSurface.emplace();
        // The pixels are written into the image when the context ends.
        std::unique_ptr<gfx::Context> ctx = surface.begin(image);
        if (!ctx) return;
        ctx->scale(scale, scale);
        if (g.rotated) {
            ctx->translate(g.frameSize.width, 0);
            ctx->rotate(std::numbers::pi / 2);
        }
        drawOffscreen(*ctx, gfx::Rect({0, 0}, g.logicalSize));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(offscreenLock_);
        spare_ = std::move(image_);
        image_ = std::move(image);
        bitmapSize_ = {std::ceil(g.frameSize.width), std::ceil(g.frameSize.height)};
    }
    setRenderedNeedsDisplay(true);
}

void KXSpriteControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    fillClearColor(ctx, bounds, clearColor());
    drawSprites(ctx, bounds);
}

void KXSpriteControl::fillClearColor(gfx::Context& ctx, const gfx::Rect& bounds, const ui::Color& clear) {
    if (clear.alpha <= 0) return;
    ctx.setFillColor(clear);
    ctx.fillRect(bounds);
}

void KXSpriteControl::drawSprites(gfx::Context& ctx, const gfx::Rect& bounds) {
    if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(bounds, &ctx);
}

Ref<ui::Image> KXSpriteControl::renderedImage() const {
    std::lock_guard<std::recursive_mutex> g(offscreenLock_);
    return image_;
}

gfx::Size KXSpriteControl::bitmapSize() const {
    std::lock_guard<std::recursive_mutex> g(offscreenLock_);
    return bitmapSize_;
}

KXSpriteControl::RenderGeometry KXSpriteControl::renderGeometry() const {
    std::lock_guard<std::mutex> g(geometryLock_);
    return geometry_;
}

gfx::Rect KXSpriteControl::logicalBounds() const { return gfx::Rect({0, 0}, renderGeometry().logicalSize); }

gfx::Rect KXSpriteControl::cachedVisibleRect() const {
    std::lock_guard<std::mutex> g(geometryLock_);
    return visibleRect_;
}

void KXSpriteControl::recordGeometry() {
    RenderGeometry g;
    g.frameSize = frame().size;
    g.rotated = vertFlag() && !skipBoundsRotation();
    g.logicalSize = g.rotated ? gfx::Size{g.frameSize.height, g.frameSize.width} : g.frameSize;
    if (ui::Window* w = window())
        if (Ref<ui::Screen> screen = w->screen()) g.backingScale = screen->backingScaleFactor();
    const gfx::Rect visible = window() ? visibleRect() : gfx::Rect();
    std::lock_guard<std::mutex> lock(geometryLock_);
    geometry_ = g;
    visibleRect_ = visible;
}

gfx::Point KXSpriteControl::logicalPointFromView(gfx::Point p) const {
    const RenderGeometry g = renderGeometry();
    const gfx::Point o = bounds().origin;
    const gfx::Point v{p.x - o.x, p.y - o.y};
    if (!g.rotated) return v;
    return {v.y, g.frameSize.width - v.x};
}

gfx::Point KXSpriteControl::viewPointFromLogical(gfx::Point p) const {
    const RenderGeometry g = renderGeometry();
    const gfx::Point o = bounds().origin;
    if (!g.rotated) return {p.x + o.x, p.y + o.y};
    return {g.frameSize.width - p.y + o.x, p.x + o.y};
}

gfx::Point KXSpriteControl::spritePointForEvent(const ui::Event& e) const {
    return logicalPointFromView(convertPointFromView(e.locationInWindow, nullptr));
}

gfx::Size KXSpriteControl::spriteBoundsSize() const { return renderGeometry().logicalSize; }

void KXSpriteControl::applyOrientationRule() {
    if (!dispatch::isMainThread()) return;
    const gfx::Size s = frame().size;
    if (s.width == 0 || s.height == 0) return;
    if ((s.width < s.height) != vertFlag()) setVertFlag(s.width < s.height);
}

void KXSpriteControl::setVertFlag(bool flag) {
    if (vertFlag_.exchange(flag) == flag) return;
    if (!deleted())
        dispatch::asyncMainOrNow([weak = WeakRef<KXSpriteControl>(selfControl())] {
            if (Ref<KXSpriteControl> c = weak.lock()) c->recordGeometry();
        });
    setSpritesNeedUpdate(true);
    setNeedsRender(true);
}

void KXSpriteControl::setSkipBoundsRotation(bool flag) {
    skipBoundsRotation_.store(flag);
    if (dispatch::isMainThread()) recordGeometry();
    setSpritesNeedUpdate(true);
}

void KXSpriteControl::setFrame(const gfx::Rect& frame) {
    const gfx::Size old = this->frame().size;
    KXSpriteView::setFrame(frame);
    if (deleted()) return;
    applyOrientationRule();
    recordGeometry();
    if (old != this->frame().size) setSpritesNeedUpdate(true);
}

void KXSpriteControl::viewWillMoveToWindow(ui::Window* newWindow) {
    // An image belongs to one window's scale; the next render in a window makes a new one.
    {
        std::lock_guard<std::recursive_mutex> g(offscreenLock_);
        image_.reset();
        spare_.reset();
    }
    if (!newWindow) {
        inWindow_.store(false, std::memory_order_release);
        if (Ref<KXSpriteControlRenderList> list = renderList()) list->remove(this);
    }
    KXSpriteView::viewWillMoveToWindow(newWindow);
}

void KXSpriteControl::viewDidMoveToWindow() {
    KXSpriteView::viewDidMoveToWindow();
    if (deleted()) return;
    inWindow_.store(window() != nullptr, std::memory_order_release);
    recordGeometry();
    if (window()) setNeedsRender(true);
}

namespace {
// Receivers on other threads read the cached visible rect: a control hidden, or under a hidden
// view, shows nothing.
[[maybe_unused]] const bool kHiddenStateObserved = [] {
    ui::setHiddenStateObserver([](ui::View& view) {
        if (auto* control = dynamic_cast<KXSpriteControl*>(&view); control && !control->deleted())
            control->recordGeometry();
    });
    return true;
}();
}  // namespace

bool KXSpriteControl::renderPassLaysOut() const { return !laysOutOnMainThread() && !drawsInGL() && renderList(); }

void KXSpriteControl::spritesNeedUpdateWasSet() {
    if (deleted()) return;
    if (renderPassLaysOut()) {
        setNeedsRender(true);
        return;
    }
    if (layoutScheduled_.exchange(true)) return;
    // Never laid out in place: the caller may hold its model's locks, which a layout reads.
    dispatch::async(dispatch::main(), [weak = WeakRef<KXSpriteControl>(selfControl())] {
        Ref<KXSpriteControl> c = weak.lock();
        if (!c) return;
        c->layoutScheduled_.store(false);
        c->layOutSpritesIfNeeded();
    });
}

void KXSpriteControl::layOutSpritesIfNeeded() {
    if (deleted() || !spritesNeedUpdate()) return;
    updateSpritesIfNeeded();
    setNeedsRender(true);
}

void KXSpriteControl::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    noteSize(frame().size);
    applyOrientationRule();
    recordGeometry();
    if (!renderPassLaysOut()) layOutSpritesIfNeeded();
    const gfx::Rect b = bounds();
    // Only a paint of the whole view brings the newest image to the screen: a partial one (a
    // neighbour's repaint) leaves the render's request for a display standing. Cleared before the
    // image is taken, so an image stored after this asks for a display again.
    if (dirty.containsRect(b)) setRenderedNeedsDisplay(false);
    bool drawn = false;
    {
        // Copied under the lock: a later render may draw into this image again once it is free.
        std::lock_guard<std::recursive_mutex> g(offscreenLock_);
        if (image_) {
            ctx.drawImage(*image_, gfx::Rect(b.origin, bitmapSize_));
            drawn = true;
        }
    }
    if (!drawn) {
        const ui::Color clear = clearColor();
        if (clear.alpha > 0) {
            ctx.setFillColor(clear);
            ctx.fillRect(b);
        }
        setNeedsRender(true);
    }
    if (!kxSubviews().empty()) {
        const RenderGeometry g = renderGeometry();
        ctx.saveGState();
        ctx.translate(b.origin.x, b.origin.y);
        if (g.rotated) {
            ctx.translate(g.frameSize.width, 0);
            ctx.rotate(std::numbers::pi / 2);
        }
        drawKXSubviews(ctx);
        ctx.restoreGState();
    }
    finishedDrawing();
}

void KXSpriteControl::mouseDown(const ui::Event& e) {
    layOutSpritesIfNeeded();
    KXSpriteView::mouseDown(e);
}

void KXSpriteControl::rightMouseDown(const ui::Event& e) {
    layOutSpritesIfNeeded();
    KXSpriteView::rightMouseDown(e);
}
