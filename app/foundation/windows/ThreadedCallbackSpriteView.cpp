/*
 * Passes redraw requests from the draw pass to the main thread. New content sets needsRender_;
 * drawNow then checks that flag, the throttler and the stored drawable state before it marks the
 * view for display, and drawRect clears the flag once the sprites are drawn. propertyLock guards
 * the throttler and the flag. The drawable state is an atomic that starts false, so drawNow asks
 * for nothing until refreshDrawable has stored true.
 */
#include "app/foundation/windows/ThreadedCallbackSpriteView.h"

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/Dispatch.h"

Ref<ThreadedCallbackSpriteView> ThreadedCallbackSpriteView::initWithFrame(const gfx::Rect& frame) {
    return makeView<ThreadedCallbackSpriteView>(frame);
}

ThreadedCallbackSpriteView::ThreadedCallbackSpriteView(const gfx::Rect& frame) : KXSpriteView(frame) {}

const Ref<MutNRLockArray<ThreadedCallbackSpriteView>>& ThreadedCallbackSpriteView::registry() {
    // Held through a pointer, so no destructor runs on the list at exit and the returned reference
    // stays valid for late callers.
    static const auto* views = weakregistry::make<ThreadedCallbackSpriteView>();
    return *views;
}

void ThreadedCallbackSpriteView::generalInit() {
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock());
        throttler_ = threadeddraw::startedThrottler(20);
        needsRender_ = false;
    }
    KXSpriteView::generalInit();
    // Joined last, so that a pass over the registry does not meet a view without its throttler or
    // base setup.
    registry()->lockAddObject(selfRef<ThreadedCallbackSpriteView>());
}

void ThreadedCallbackSpriteView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    weakregistry::leave(registry(), this);
    if (Ref<FPSThrottler> t = throttler()) t->stop();
    KXSpriteView::prepareToBeDeleted();
}

Ref<FPSThrottler> ThreadedCallbackSpriteView::throttler() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock());
    return throttler_;
}

void ThreadedCallbackSpriteView::setMaxDrawFPS(double fps) {
    std::lock_guard<std::recursive_mutex> g(propertyLock());
    if (throttler_) throttler_->setFPS(fps);
}

void ThreadedCallbackSpriteView::setNeedsRender(bool flag) {
    std::lock_guard<std::recursive_mutex> g(propertyLock());
    needsRender_ = flag;
}

bool ThreadedCallbackSpriteView::needsRender() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock());
    return needsRender_;
}

void ThreadedCallbackSpriteView::refreshDrawable() {
    // The release store pairs with the acquire load in drawableOnDrawThread, which lets drawNow
    // read the state without a lock.
    drawable_.store(!deleted() && threadeddraw::viewIsDrawable(*this), std::memory_order_release);
}

void ThreadedCallbackSpriteView::drawNow() {
    if (deleted()) return;
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock());
        // Check and record share one hold of the lock, so two threads in drawNow cannot both take
        // the same slot.
        if (!needsRender_ || !throttler_ || !throttler_->isItTimeForAnotherFrame()) return;
        throttler_->lastFrameOccurredNow();
    }
    if (!drawableOnDrawThread()) return;  // the slot is used up all the same
    if (dispatch::isMainThread()) {
        setNeedsDisplay(true);
        return;
    }
    // Weak, so a queued request does not keep the view alive; if the view is gone by then, the
    // block does nothing.
    WeakRef<ThreadedCallbackSpriteView> weak = weakSelf<ThreadedCallbackSpriteView>();
    dispatch::async(dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->setNeedsDisplay(true);
    });
}

void ThreadedCallbackSpriteView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    KXSpriteView::drawRect(dirty, ctx);
    setNeedsRender(false);
}
