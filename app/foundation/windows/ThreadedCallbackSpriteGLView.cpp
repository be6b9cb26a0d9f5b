/*
 * Runs the shared drawing pass for both kinds of threaded sprite view and the life cycle of the GL
 * kind. A request refreshes visibility on the main thread and queues a pass; the pass copies each
 * registry into strong references, calls drawNow on the views and then gives the references back.
 * Each GL view decides for itself whether to draw, from its throttler and its cached visibility
 * flag. Registration comes last in set-up and is undone first in teardown, because being in the
 * registry is what exposes a view to the draw thread.
 */
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "app/foundation/windows/ThreadedCallbackSpriteView.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/basics/ReleaseAfterUnlock.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

namespace {
// A null thread means either not made yet or stopped; the stopped flag tells them apart, so a late
// request cannot bring the thread back.
struct DrawThreadState {
    std::mutex lock;
    Ref<KXThreadLoop> thread;
    bool stopped = false;
};

DrawThreadState& drawThreadState() {
    static DrawThreadState* state = new DrawThreadState;  // outlives every static view
    return *state;
}

// Set while a refresh is waiting on the main queue, so a burst of requests from other threads adds
// one block and not one each.
std::atomic<bool> visibilityRefreshQueued{false};

// Main thread: brings the drawable flag of every registered view up to date.
void refreshAllDrawable() {
    for (const auto& v : ThreadedCallbackSpriteGLView::registry()->lockCreateArrayCopyFromObjects())
        v->refreshDrawable();
    for (const auto& v : ThreadedCallbackSpriteView::registry()->lockCreateArrayCopyFromObjects()) v->refreshDrawable();
}
}  // namespace

namespace threadeddraw {
bool viewIsDrawable(const ui::View& view) {
    if (!view.window() || !view.window()->isVisible() || view.isHiddenOrHasHiddenAncestor()) return false;
    gfx::Rect visible = view.visibleRect();
    return visible.width() > 0 && visible.height() > 0;
}

Ref<FPSThrottler> startedThrottler(double fps) {
    Ref<FPSThrottler> throttler = FPSThrottler::make();
    throttler->setFPS(fps);
    throttler->start();
    return throttler;
}

void releaseOnMain(std::vector<Ref<Object>> objects) {
    // On the main thread the by-value vector simply dies on return. Elsewhere it moves into the
    // block, so the last references go on the main thread.
    if (dispatch::isMainThread()) return;
    dispatch::async(dispatch::main(), [objects = std::move(objects)]() mutable { objects.clear(); });
}
}  // namespace threadeddraw

Ref<ThreadedCallbackSpriteGLView> ThreadedCallbackSpriteGLView::initWithFrame(const gfx::Rect& frame) {
    return makeView<ThreadedCallbackSpriteGLView>(frame);
}

ThreadedCallbackSpriteGLView::ThreadedCallbackSpriteGLView(const gfx::Rect& frame) : KXSpriteGLView(frame) {}

const Ref<MutNRLockArray<ThreadedCallbackSpriteGLView>>& ThreadedCallbackSpriteGLView::registry() {
    static const auto* views = weakregistry::make<ThreadedCallbackSpriteGLView>();
    return *views;
}

double ThreadedCallbackSpriteGLView::defaultDrawFPS() {
    UserDefaults& defaults = UserDefaults::standard();
    // Checking the object first separates an unset default, which gives 20, from a stored 0, which
    // is returned as 0.
    if (defaults.objectForKey("itemRenderingFPS").isNull()) return 20;
    return double(defaults.integerForKey("itemRenderingFPS"));
}

Ref<KXThreadLoop> ThreadedCallbackSpriteGLView::drawThread() {
    DrawThreadState& state = drawThreadState();
    std::lock_guard<std::mutex> g(state.lock);
    if (!state.thread && !state.stopped) {
        state.thread = KXThreadLoop::initWithTimeInterval(0);
        state.thread->start();
    }
    return state.thread;
}

void ThreadedCallbackSpriteGLView::stopDrawThread() {
    Ref<KXThreadLoop> thread;
    {
        DrawThreadState& state = drawThreadState();
        std::lock_guard<std::mutex> g(state.lock);
        state.stopped = true;
        // Taken out under the lock but waited for outside it: a running pass that asks for
        // drawThread needs the same lock, and waiting while holding it would deadlock.
        thread = std::move(state.thread);
    }
    if (thread) thread->stopAndWaitUntilDone();
}

void ThreadedCallbackSpriteGLView::allowDrawThread() {
    DrawThreadState& state = drawThreadState();
    std::lock_guard<std::mutex> g(state.lock);
    state.stopped = false;
}

void ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread() {
    Ref<KXThreadLoop> thread = drawThread();
    if (!thread || !thread->runLoop()) return;
    if (dispatch::isMainThread()) {
        refreshAllDrawable();
    } else if (!visibilityRefreshQueued.exchange(true)) {
        dispatch::async(dispatch::main(), [] {
            // Cleared before the refresh, so a request that arrives while it is running queues
            // another one and no change is missed.
            visibilityRefreshQueued.store(false);
            refreshAllDrawable();
        });
    }
    // A pass requested off the main thread may run before the queued refresh and then works with
    // the previous visibility flags.
    thread->perform([] { _performDrawing(); });
}

void ThreadedCallbackSpriteGLView::_performDrawing() {
    auto glViews = registry()->lockCreateArrayCopyFromObjects();
    for (const auto& v : glViews) v->drawNow();
    // The copy may hold the last reference to a view dropped elsewhere during the pass; handing it
    // over here keeps that view from being destroyed on the draw thread.
    threadeddraw::releaseAfterPass(glViews);
    auto spriteViews = ThreadedCallbackSpriteView::registry()->lockCreateArrayCopyFromObjects();
    for (const auto& v : spriteViews) v->drawNow();
    threadeddraw::releaseAfterPass(spriteViews);
}

void ThreadedCallbackSpriteGLView::setMaxDrawFPSForAllViews(double fps) {
    const auto& glViews = registry();
    const auto& spriteViews = ThreadedCallbackSpriteView::registry();
    // Declared before the locks are taken so that it outlives them: references collected by
    // forEach are let go only after both registries are unlocked. Code nesting these two locks
    // elsewhere should keep the same order, GL views first.
    ReleaseAfterUnlock later;
    glViews->readLocked([&] {
        spriteViews->readLocked([&] {
            glViews->forEach(later, [&](const Ref<ThreadedCallbackSpriteGLView>& v) { v->setMaxDrawFPS(fps); });
            spriteViews->forEach(later, [&](const Ref<ThreadedCallbackSpriteView>& v) { v->setMaxDrawFPS(fps); });
        });
    });
}

void ThreadedCallbackSpriteGLView::generalInit() {
    {
        std::lock_guard<std::mutex> g(throttlerLock_);
        throttler_ = threadeddraw::startedThrottler(defaultDrawFPS());
    }
    KXSpriteGLView::generalInit();
    // From here on a pass may call drawNow from the draw thread, so the throttler and the base
    // state have to be ready.
    registry()->lockAddObject(selfRef<ThreadedCallbackSpriteGLView>());
}

void ThreadedCallbackSpriteGLView::awakeFromNib() {
    WeakRef<ThreadedCallbackSpriteGLView> weak = weakSelf<ThreadedCallbackSpriteGLView>();
    dispatch::async(dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->setInitialized(false);
    });
}

void ThreadedCallbackSpriteGLView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Leaving first keeps new passes from picking the view up; a pass that already copied it finds
    // the throttler stopped at its next check in drawNow.
    weakregistry::leave(registry(), this);
    if (Ref<FPSThrottler> t = throttler()) t->stop();
    KXSpriteGLView::prepareToBeDeleted();
}

void ThreadedCallbackSpriteGLView::initializeGL() {
    // Frames are presented from the view's own framebuffer: there is no swap interval to set.
    KXSpriteGLView::initializeGL();
}

Ref<FPSThrottler> ThreadedCallbackSpriteGLView::throttler() const {
    std::lock_guard<std::mutex> g(throttlerLock_);
    // Returns its own reference, so callers can use the throttler after the lock is released.
    return throttler_;
}

void ThreadedCallbackSpriteGLView::setMaxDrawFPS(double fps) {
    if (deleted()) return;
    if (Ref<FPSThrottler> t = throttler()) t->setFPS(fps);
}

void ThreadedCallbackSpriteGLView::refreshDrawable() {
    drawable_.store(!deleted() && threadeddraw::viewIsDrawable(*this), std::memory_order_release);
}

void ThreadedCallbackSpriteGLView::drawNow() {
    if (deleted()) return;
    Ref<FPSThrottler> t = throttler();
    if (!t || !t->running() || !drawableOnDrawThread()) return;
    if (!t->isItTimeForAnotherFrame()) return;
    performDrawing(gfx::Rect(gfx::Point{}, spriteBoundsSize()));  // the backing size is safe to read here
}

bool ThreadedCallbackSpriteGLView::performDrawing(const gfx::Rect& r) {
    bool drew = KXSpriteGLView::performDrawing(r);
    // Only a frame that was really made is booked, so a failed attempt does not use up the view's
    // turn.
    if (drew) finishedDrawing();
    return drew;
}

void ThreadedCallbackSpriteGLView::finishedDrawing() {
    if (deleted()) return;
    if (Ref<FPSThrottler> t = throttler()) t->lastFrameOccurredNow();
}

void ThreadedCallbackSpriteGLView::drawRect(const gfx::Rect& r) {
    if (dispatch::isMainThread()) return;
    KXSpriteGLView::drawRect(r);
}

void ThreadedCallbackSpriteGLView::viewWillMoveToWindow(ui::Window* newWindow) {
    // Stays locked past the end of this method, until viewDidMoveToWindow, so the whole move is
    // covered.
    glLock().lock();
    windowLockHeld_ = true;
    KXSpriteGLView::viewWillMoveToWindow(newWindow);
}

void ThreadedCallbackSpriteGLView::viewDidMoveToWindow() {
    KXSpriteGLView::viewDidMoveToWindow();
    // The flag keeps this from unlocking a lock that no matching viewWillMoveToWindow took.
    if (windowLockHeld_) {
        windowLockHeld_ = false;
        glLock().unlock();
    }
    // Looks again at once, since the flag still describes the old window.
    refreshDrawable();
}

void ThreadedCallbackSpriteGLView::drawLabelInContext(FontAtlasLabel& label, gfx::Point at, const Ref<gl::Context>& ctx,
                                                      double multiplier) {
    glEnable(GL_BLEND);
    // Suits colours already multiplied by alpha: white at alpha 0.25 is stored as 0.25, and over a
    // background of 0.8 gives 0.25 + 0.8 * 0.75 = 0.85.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With GL_MODULATE the texture is multiplied by the current colour, so white leaves the
    // label's own colours unchanged.
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    label.drawAtPoint(at, ctx, -1, multiplier);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
