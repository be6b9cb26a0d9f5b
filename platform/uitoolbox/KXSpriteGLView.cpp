/*
 * Draws sprites and hosted views into an off-screen framebuffer and hands each finished frame to
 * the window, as a shared texture or as a read-back image. A draw runs from performDrawing through
 * _lock, the fence check, prepareFrame and the sprite manager to flushDrawable, which publishes
 * the frame under frameLock_. The window's redraw picks the frame up there, after drawing a new
 * one if it is stale. glLock_ guards the engine context's work, fenceLock the pacing fences and
 * frameLock_ the presented frame; where these nest, glLock_ is taken first.
 */
#include "platform/uitoolbox/KXSpriteGLView.h"

#include <cmath>
#include <cstring>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Fence.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Texture.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXView.h"

namespace {
// Rounds to the nearest pixel and clamps negatives to 0: 33.3 points at multiplier 2 give 66.6, so
// 67 pixels.
int pixels(double points, double multiplier) { return std::max(0, int(std::lround(points * multiplier))); }

// The framebuffer's pixels as an image (GL rows run from the bottom, the image's from the top).
// The framebuffer's context must be current.
Ref<ui::Image> readBack(const gl::Framebuffer& fb) {
    std::vector<uint8_t> rgba = fb.readPixels(GL_RGBA, GL_UNSIGNED_BYTE);
    int w = fb.width(), h = fb.height();
    Ref<ui::Image> image = ui::Image::make(w, h);
    // The copy below trusts this size, so a short or failed read gives nullptr instead of an
    // overrun. A 2 by 3 framebuffer must yield 24 bytes.
    if (!image || rgba.size() != size_t(w) * size_t(h) * 4) return nullptr;
    std::vector<uint8_t>& out = image->mutablePixels();
    size_t row = size_t(w) * 4;
    // With h = 3, image row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < h; ++y) std::memcpy(out.data() + size_t(y) * row, rgba.data() + size_t(h - 1 - y) * row, row);
    return image;
}
}  // namespace

void KXSpriteGLView::FenceSlot::destroy() {
    exists_ = false;
    fence_.reset();
}

// The result goes straight into a deployed flag: on false the flag stays down, and the next
// fenceCheck does not wait for a fence that was never placed.
bool KXSpriteGLView::FenceSlot::set() {
    if (!exists_) return false;
    fence_ = gl::Fence::insert();
    return fence_ != nullptr;
}

// Polls without blocking. A signalled fence is dropped, so later calls answer true until set()
// places another.
bool KXSpriteGLView::FenceSlot::test() {
    if (!fence_) return true;
    if (!fence_->isSignaled()) return false;
    fence_.reset();
    return true;
}

Ref<KXSpriteGLView> KXSpriteGLView::initWithFrame(const gfx::Rect& frame) { return makeView<KXSpriteGLView>(frame); }

// No window is known yet, so the backing size starts at one pixel per point; updateBackingSize
// applies the screen's scale later.
KXSpriteGLView::KXSpriteGLView(const gfx::Rect& frame) : KXSpriteView(frame) {
    backingWidth_ = pixels(frame.width(), 1.0);
    backingHeight_ = pixels(frame.height(), 1.0);
}

KXSpriteGLView::~KXSpriteGLView() = default;

void KXSpriteGLView::generalInit() {
    KXSpriteView::generalInit();
    Ref<gl::Context> ctx = gl::Context::create();
    // Initialisation goes on without a context: _lock then answers false and nothing is drawn.
    if (!ctx) KXLog("err: KXSpriteGLView has no GL context");
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        context_ = ctx;
    }
    // Where the window system's GL shares with the engine, a GL view inside this one shows
    // the frames' textures; events pass through it to this view.
    if (ctx && ui::GLView::sharesWithEngine()) {
        glView_ = ui::GLView::initWithFrame(bounds());
        glView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
        // The handler holds the view weakly, since the view itself holds glView_; a strong
        // reference would form a cycle that keeps both alive.
        WeakRef<KXSpriteGLView> weak = weakSelf<KXSpriteGLView>();
        glView_->setDrawHandler([weak](int w, int h) {
            if (Ref<KXSpriteGLView> v = weak.lock()) v->drawFrontTexture(w, h);
        });
        addSubview(glView_);
        withoutCopy_ = true;
    }
}

Ref<gl::Context> KXSpriteGLView::openGLContext() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return context_;
}

void KXSpriteGLView::setOpenGLContext(const Ref<gl::Context>& context) {
    // Declared ahead of the locks so that they are released after the locks are gone, the
    // framebuffers before the context because locals are destroyed in reverse order.
    Ref<gl::Context> old;
    Ref<gl::Framebuffer> oldFramebuffers[2];
    {
        std::lock_guard<std::recursive_mutex> gl(glLock_);
        // glLock_ is recursive, so a thread already inside _lock gets this far; swapping the
        // context then would pull it from under the bound ContextLock.
        if (lockDepth_ > 0) {
            KXLog("err: KXSpriteGLView::setOpenGLContext inside _lock");
            return;
        }
        {
            std::lock_guard<std::mutex> f(fenceLock);
            fenceA.destroy();
            fenceB.destroy();
            fenceADeployed = fenceBDeployed = false;
            waitingForFenceA = true;
        }
        // Made in the old context: deleted through its trash.
        for (int i = 0; i < 2; ++i) oldFramebuffers[i] = std::move(framebuffers_[i]);
        {
            std::lock_guard<std::mutex> fl(frameLock_);
            frontIndex_ = -1;
            frontFence_.reset();
        }
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        old = std::exchange(context_, context);
        // Makes the next performDrawing run initializeGL again, which recreates the fence slots
        // for the new context.
        initialized_ = false;
    }
    setNeedsDisplay(true);
}

void KXSpriteGLView::setPixelFormat(const Value& format) {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    pixelFormat_ = format;
}

void KXSpriteGLView::setFlipped(bool flipped) {
    flipped_.store(flipped, std::memory_order_release);
    setNeedsDisplay(true);
}

double KXSpriteGLView::localToBackingBoundsMultiplier() const { return multiplier_.load(std::memory_order_acquire); }

gfx::Size KXSpriteGLView::spriteBoundsSize() const {
    return {double(backingWidth_.load(std::memory_order_acquire)),
            double(backingHeight_.load(std::memory_order_acquire))};
}

// Recomputes the pixel size from the frame and the screen's scale, falling back to 1.0 without a
// window or screen. A 200 by 100 point frame at scale 2 gives 400 by 200. The framebuffer itself
// follows at the next outermost _lock, which compares sizes.
void KXSpriteGLView::updateBackingSize() {
    double m = 1.0;
    if (ui::Window* w = window())
        if (Ref<ui::Screen> s = w->screen(); s && s->backingScaleFactor() > 0) m = s->backingScaleFactor();
    multiplier_.store(m, std::memory_order_release);
    gfx::Size size = frame().size;
    backingWidth_.store(pixels(size.width, m), std::memory_order_release);
    backingHeight_.store(pixels(size.height, m), std::memory_order_release);
}

void KXSpriteGLView::setInitialized(bool initialized) { initialized_.store(initialized, std::memory_order_release); }

void KXSpriteGLView::initializeGL() {
    Ref<gl::Context> ctx = openGLContext();
    // Sync objects are core from OpenGL 3.2: version 3.1 leaves the slots nonexistent and
    // fenceCheck lets every draw through, while 3.2 and 4.0 create them.
    bool sync = ctx && (ctx->majorVersion() > 3 || (ctx->majorVersion() == 3 && ctx->minorVersion() >= 2));
    {
        std::lock_guard<std::mutex> f(fenceLock);
        fenceA.destroy();
        fenceB.destroy();
        if (sync) {
            fenceA.create();
            fenceB.create();
        }
        fenceADeployed = fenceBDeployed = false;
        waitingForFenceA = true;
    }
    initialized_.store(true, std::memory_order_release);
}

void KXSpriteGLView::runInitializeGL() {
    if (deleted()) return;
    // _lock also answers false when the backing size is zero, though the context is bound by then.
    // Initialisation needs only the context, so contextBound() lets it proceed for an empty view.
    if (_lock() || contextBound())
        if (!initialized()) initializeGL();
    _unlock();
}

void KXSpriteGLView::requestMainThreadInitialization() {
    // Collapses repeated requests from drawing threads into one queued block.
    if (initRequested_.exchange(true)) return;
    WeakRef<KXSpriteGLView> weak = weakSelf<KXSpriteGLView>();
    dispatch::async(dispatch::main(), [weak] {
        Ref<KXSpriteGLView> view = weak.lock();
        if (!view) return;
        // Cleared before the work, so a request arriving while it runs queues another block rather
        // than being lost.
        view->initRequested_ = false;
        view->runInitializeGL();
        view->setNeedsDisplay(true);
    });
}

bool KXSpriteGLView::contextBound() const { return contextLock_ && contextLock_->bound(); }

// The mutex is taken even when the answer is false, so the caller must call _unlock either way.
// Only the outermost call binds anything; nested calls repeat its answer through lockReady_.
bool KXSpriteGLView::_lock() {
    glLock_.lock();
    if (lockDepth_++ > 0) return lockReady_;
    // Recorded so that _unlock can recognise a wrong thread before it touches the depth or the
    // mutex.
    lockOwner_.store(std::this_thread::get_id(), std::memory_order_release);
    lockReady_ = false;
    Ref<gl::Context> ctx = openGLContext();
    if (!ctx || deleted()) return false;
    contextLock_ = std::make_unique<gl::ContextLock>(ctx);
    if (!contextLock_->bound()) return false;
    int w = backingWidth_.load(std::memory_order_acquire), h = backingHeight_.load(std::memory_order_acquire);
    if (w <= 0 || h <= 0) return false;
    Ref<gl::Framebuffer>& fb = framebuffers_[backIndex_];
    // A resize takes effect here, on the back framebuffer only; the front one keeps its old size
    // until it becomes the back one in turn.
    if (!fb || fb->width() != w || fb->height() != h) {
        fb.reset();
        fb = gl::Framebuffer::create(w, h);
    }
    if (!fb) return false;
    GLsync read;
    {
        std::lock_guard<std::mutex> g(frameLock_);
        // Taken out of the array under frameLock_, so that this thread alone owns the sync object
        // and deletes it once.
        read = std::exchange(readFences_[backIndex_], nullptr);
    }
    if (read) {  // the window's last draw from this framebuffer comes first
        // Makes the GPU wait, not this thread: drawing commands queued after this run once the
        // window's blit has finished reading the texture.
        glWaitSync(read, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(read);
    }
    fb->bind();
    lockReady_ = true;
    return true;
}

void KXSpriteGLView::_unlock() {
    // Unlocking a mutex this thread does not hold is undefined behaviour, so a mismatched call is
    // logged and ignored.
    if (lockOwner_.load(std::memory_order_acquire) != std::this_thread::get_id() || lockDepth_ <= 0) {
        KXLog("err: KXSpriteGLView::_unlock without _lock on this thread");
        return;
    }
    if (--lockDepth_ == 0) {
        // The unbind is a GL call and must come before contextLock_ lets go of the context.
        if (lockReady_) gl::Framebuffer::unbind();
        contextLock_.reset();
        lockReady_ = false;
        lockOwner_.store(std::thread::id(), std::memory_order_release);
    }
    glLock_.unlock();
}

// Decides whether a new frame may start. In mode 1 draw 1 sets fence A and draw 2 sets fence B;
// draw 3 then polls A, so it is skipped while draw 1 is unfinished. A slot with no deployed fence
// counts as ready.
bool KXSpriteGLView::fenceCheck() {
    if (!fenceA.exists() || !fenceB.exists()) return true;
    auto ready = [](FenceSlot& slot, bool& deployed) {
        if (!deployed) return true;
        if (!slot.test()) return false;
        deployed = false;
        return true;
    };
    switch (fenceMode()) {
        case 1: return waitingForFenceA ? ready(fenceA, fenceADeployed) : ready(fenceB, fenceBDeployed);
        // Keeps the turn on A, so that a later switch to mode 1 starts from the fence this mode
        // has been using.
        case 2: waitingForFenceA = true; return ready(fenceA, fenceADeployed);
        default: return true;
    }
}

// Must follow the frame's GL commands, with the context still bound, because the fence covers just
// what was issued before it. Mode 1 also passes the turn to the other slot.
void KXSpriteGLView::fenceUpdate() {
    if (!fenceA.exists() || !fenceB.exists()) return;
    switch (fenceMode()) {
        case 1:
            if (waitingForFenceA) {
                fenceADeployed = fenceA.set();
                waitingForFenceA = false;
            } else {
                fenceBDeployed = fenceB.set();
                waitingForFenceA = true;
            }
            break;
        case 2: fenceADeployed = fenceA.set(); break;
        default: break;
    }
}

void KXSpriteGLView::prepareFrame() {
    int w = backingWidth_.load(std::memory_order_acquire), h = backingHeight_.load(std::memory_order_acquire);
    glViewport(0, 0, w, h);
    // glClear respects the scissor box, so a box left enabled would leave old pixels around it.
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Flipped puts y = 0 at the top edge, otherwise it lies at the bottom; for a 400 by 200
    // backing, y = 200 is the opposite edge. Units are pixels in both cases.
    if (flipped())
        glOrtho(0, w, h, 0, 1, -1);
    else
        glOrtho(0, w, 0, h, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ui::Color c = clearColor();
    glClearColor(GLfloat(c.red), GLfloat(c.green), GLfloat(c.blue), GLfloat(c.alpha));
    glClear(GL_COLOR_BUFFER_BIT);
}

void KXSpriteGLView::drawKXSubviewsGL(const gfx::Rect& r) {
    std::vector<Ref<KXView>> views = kxSubviews();
    if (views.empty()) return;
    Ref<gl::Context> ctx = openGLContext();
    gfx::Size size = spriteBoundsSize();
    // Hosted views may change this state and both matrices; saving them keeps one set of views
    // from disturbing what is drawn afterwards. The matrix mode is not among these bits, hence the
    // explicit glMatrixMode before each push and pop.
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (const Ref<KXView>& v : views)
        if (v->frame().intersects(r)) v->drawInHostGL(ctx, size.height, flipped(), gfx::Rect(gfx::Point{}, size));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void KXSpriteGLView::flushDrawable() {
    if (flushMode() == 4)
        glFinish();
    else
        glFlush();
    const Ref<gl::Framebuffer>& fb = framebuffers_[backIndex_];
    if (!fb) return;
    // While the main thread is inside redrawIfStale, the redraw under way will show this frame.
    // Asking for another display would make each redraw cause the next.
    bool requestDisplay = !(paintingWindow_ && dispatch::isMainThread());
    if (glView_) {
        // Inserted after the frame's drawing, so drawFrontTexture can order its blit behind it.
        Ref<gl::Fence> fence = gl::Fence::insert();
        {
            std::lock_guard<std::mutex> g(frameLock_);
            // Index, fence, size and count change in one hold of frameLock_, so the window never
            // pairs one frame's texture with another's fence.
            frontIndex_ = backIndex_;
            frontFence_ = std::move(fence);
            presentedWidth_ = fb->width();
            presentedHeight_ = fb->height();
            framesPresented_.fetch_add(1, std::memory_order_acq_rel);
        }
        // The framebuffers swap roles, 0 to 1 and back, so the next draw leaves the published
        // texture alone.
        backIndex_ ^= 1;
        if (requestDisplay) glView_->setNeedsDisplay(true);
        return;
    }
    Ref<ui::Image> image = readBack(*fb);
    // On a failed read the previous image stays presented and the count does not move.
    if (!image) return;
    {
        std::lock_guard<std::mutex> g(frameLock_);
        frame_ = std::move(image);
        presentedWidth_ = fb->width();
        presentedHeight_ = fb->height();
        framesPresented_.fetch_add(1, std::memory_order_acq_rel);
    }
    // A frame drawn for the window system's own redraw is painted by that redraw.
    if (requestDisplay) setNeedsDisplay(true);
}

bool KXSpriteGLView::performDrawing(const gfx::Rect& r) {
    if (deleted()) return false;
    if (!initialized()) {
        if (!dispatch::isMainThread()) {
            requestMainThreadInitialization();
            return false;
        }
        runInitializeGL();
        if (!initialized()) return false;
    }
    // Layout runs before this method takes the GL lock, so sprite layout does not hold up other GL
    // work on the view.
    updateSpritesIfNeeded();
    if (!_lock()) {
        _unlock();
        return false;
    }
    bool draw;
    {
        // fenceLock is held just for the check and later for the update, not across the drawing
        // between them.
        std::lock_guard<std::mutex> f(fenceLock);
        draw = fenceCheck();
    }
    if (draw) {
        prepareFrame();
        if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(r, nullptr);
        drawKXSubviewsGL(r);
        flushDrawable();
        std::lock_guard<std::mutex> f(fenceLock);
        fenceUpdate();
    }
    _unlock();
    return draw;
}

void KXSpriteGLView::drawRect(const gfx::Rect& r) { performDrawing(r); }

Ref<ui::Image> KXSpriteGLView::lastFrame() const {
    if (!presentsWithoutCopy()) {
        std::lock_guard<std::mutex> g(frameLock_);
        return frame_;
    }
    // Holding glLock_ keeps a draw from reusing the front framebuffer while its pixels are read.
    // Before the first frame, or without a usable context, the answer is nullptr.
    std::lock_guard<std::recursive_mutex> gl(glLock_);
    Ref<gl::Framebuffer> front;
    {
        std::lock_guard<std::mutex> g(frameLock_);
        if (frontIndex_ >= 0) front = framebuffers_[frontIndex_];
    }
    if (!front) return nullptr;
    gl::ContextLock bound(openGLContext());
    return bound ? readBack(*front) : nullptr;
}

bool KXSpriteGLView::frameIsStale() const {
    int w = backingWidth_.load(std::memory_order_acquire), h = backingHeight_.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> g(frameLock_);
    // Equal counts mean the newest frame was already painted. With 5 presented and 4 painted,
    // frame 5 is shown as it is; at 5 and 5, a redraw is needed. A size change makes the frame
    // stale too.
    return framesPresented_.load() == framePainted_ || presentedWidth_ != w || presentedHeight_ != h;
}

void KXSpriteGLView::redrawIfStale() {
    if (!frameIsStale()) return;
    paintingWindow_ = true;
    drawRect(gfx::Rect(gfx::Point{}, spriteBoundsSize()));
    paintingWindow_ = false;
}

void KXSpriteGLView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    if (deleted()) return;
    noteSize(frame().size);
    updateBackingSize();  // the screen (and its scale) may have changed
    if (glView_) {        // the GL view inside draws the frames; a redisplay of this view reaches it
        glView_->setNeedsDisplay(true);
        return;
    }
    redrawIfStale();
    // If the draw above was skipped, for instance by the fence check, frame_ still holds the
    // previous image, which is painted again.
    Ref<ui::Image> image;
    {
        std::lock_guard<std::mutex> g(frameLock_);
        image = frame_;
        // Read in the same hold as the image, so the count belongs to the frame being painted.
        framePainted_ = framesPresented_.load();
    }
    if (!image) return;
    ctx.drawImage(*image, bounds());
    framesShown_.fetch_add(1, std::memory_order_acq_rel);
}

void KXSpriteGLView::drawFrontTexture(int pixelWidth, int pixelHeight) {
    // The window system's context is current (and stays so across the engine draw below).
    ui::Color clear = clearColor();
    glClearColor(GLfloat(clear.red), GLfloat(clear.green), GLfloat(clear.blue), GLfloat(clear.alpha));
    glClear(GL_COLOR_BUFFER_BIT);
    if (deleted()) return;
    noteSize(frame().size);
    updateBackingSize();
    // Must come before frameLock_ is taken below: the draw ends in flushDrawable, which locks that
    // same non-recursive mutex.
    redrawIfStale();
    // Held until the read fence is placed, so no draw into this framebuffer starts before it.
    std::lock_guard<std::mutex> g(frameLock_);
    framePainted_ = framesPresented_.load();
    // With no frame yet, the window keeps the clear colour painted above.
    if (frontIndex_ < 0 || !framebuffers_[frontIndex_]) return;
    const Ref<gl::Texture>& texture = framebuffers_[frontIndex_]->texture();
    if (frontFence_) frontFence_->waitOnServer();
    // A blit through a read framebuffer of this context (framebuffers are not shared; the
    // texture is), which works in core and compatibility contexts alike.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLuint source = 0;
    glGenFramebuffers(1, &source);
    {
        gl::ScopedFramebufferBinding bind(GL_READ_FRAMEBUFFER, source);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->target(), texture->name(), 0);
        // The scissor test clips blits as well, and would cut the frame to a leftover box.
        glDisable(GL_SCISSOR_TEST);
        // Scales when the sizes differ: a 400 by 200 frame fills a 600 by 300 view, smoothed by
        // GL_LINEAR.
        glBlitFramebuffer(0, 0, texture->width(), texture->height(), 0, 0, pixelWidth, pixelHeight, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    glDeleteFramebuffers(1, &source);
    framesShown_.fetch_add(1, std::memory_order_acq_rel);

    GLsync read = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // so that the engine context can wait for it
    // An unused older fence can go, since the new one follows it in this context's commands and
    // covers the earlier blit too.
    if (GLsync old = std::exchange(readFences_[frontIndex_], read)) glDeleteSync(old);
}

// A context that shares these sync objects must be current; prepareToBeDeleted calls this under a
// ContextLock.
void KXSpriteGLView::deleteReadFences() {
    std::lock_guard<std::mutex> g(frameLock_);
    for (GLsync& s : readFences_)
        if (s) glDeleteSync(std::exchange(s, nullptr));
}

void KXSpriteGLView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    KXSpriteView::prepareToBeDeleted();  // from here on no draw starts
    // Owners are moved into these locals under the locks and released after glLock_ is free, so
    // their teardown cannot block on a thread waiting for it.
    Ref<gl::Context> ctx;
    Ref<gl::Framebuffer> framebuffers[2];
    Ref<ui::GLView> glView;
    {
        std::lock_guard<std::recursive_mutex> gl(glLock_);  // waits for a draw in progress
        {
            std::lock_guard<std::mutex> f(fenceLock);
            fenceA.destroy();
            fenceB.destroy();
        }
        {
            gl::ContextLock bound(openGLContext());
            if (bound) deleteReadFences();
        }
        for (int i = 0; i < 2; ++i) framebuffers[i] = std::move(framebuffers_[i]);
        glView = std::move(glView_);
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        ctx = std::move(context_);
    }
    if (glView) glView->removeFromSuperview();
    for (auto& fb : framebuffers) fb.reset();  // queued in the context's trash, emptied as the context goes
    ctx.reset();
    std::lock_guard<std::mutex> g(frameLock_);
    frame_.reset();
    frontFence_.reset();
    frontIndex_ = -1;
}
