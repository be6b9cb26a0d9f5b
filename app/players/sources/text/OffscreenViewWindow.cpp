/*
 * Hosts a view in an off-screen window, draws it on the main thread and publishes the drawing to
 * other threads. Creation builds the window, then the view; forceWebWindowRender leads to
 * renderOnMain, which grabs the view, uploads the image and swaps the results in under
 * bufferLock_, where the getters pick them up. Slow work such as drawing, copying and view
 * teardown happens with that lock released. Code that comes back to store a buffer or copier
 * therefore tests deleted_ again under the lock, so that nothing is put back into a window already
 * torn down.
 */
#include "app/players/sources/text/OffscreenViewWindow.h"

#include <algorithm>

#include "app/players/fileplayer/MediaPlayer.h"
#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "platform/ui/Image.h"
#include "platform/ui/gfx/Context.h"

namespace {

// Allocated once and never freed, like the map below, so both stay usable while static objects are
// destroyed at exit.
std::mutex& makersLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<int64_t, OffscreenViewWindow::ViewMaker>& makers() {
    static auto* all = new std::map<int64_t, OffscreenViewWindow::ViewMaker>;
    return *all;
}

// Tears down a view the window hosted (main thread).
void releaseView(const Ref<ui::View>& view) {
    if (!view) return;
    if (auto* hosted = dynamic_cast<OffViewWindowView*>(view.get())) hosted->prepareToBeDeleted();
    view->removeFromSuperview();
}

// Copies no pixels: the bitmap points into the image's memory, and owner carries the reference
// that goes with that pointer. The image must not be null; both callers check it first.
KXBitmapData bitmapOf(const Ref<ui::Image>& image) {
    KXBitmapData bitmap;
    bitmap.width = image->width();
    bitmap.height = image->height();
    bitmap.pixels = image->pixels().data();
    bitmap.owner = image;
    return bitmap;
}

}  // namespace

Ref<OffscreenViewWindow> OffscreenViewWindow::createWithContentMode(int64_t contentMode, const Ref<Object>& delegate,
                                                                    int64_t uploadMode, gfx::Size size) {
    if (!dispatch::isMainThread()) {
        KXLog("\t\tERR: tried to make an offscreen window on non-main thread! %s",
              "+[OffscreenViewWindow createWithContentMode:delegate:uploadMode:sized:]");
        return nullptr;
    }
    // The steps that can fail run in finishInit, once the object exists, so a failure reaches the
    // caller as nullptr and not as a window without its parts.
    Ref<OffscreenViewWindow> window = makeObject<OffscreenViewWindow>(contentMode, uploadMode);
    if (!window->finishInit(delegate, size)) return nullptr;
    return window;
}

void OffscreenViewWindow::setViewMaker(int64_t contentMode, ViewMaker maker) {
    std::lock_guard lock(makersLock());
    makers()[contentMode] = std::move(maker);
}

Ref<KXBuffer> OffscreenViewWindow::allocBufferForImage(const Ref<KXBufferPool>& pool, const Ref<ui::Image>& image) {
    if (!pool || !image) return nullptr;
    return pool->allocBufferForBitmapRep(bitmapOf(image));
}

OffscreenViewWindow::OffscreenViewWindow(int64_t contentMode, int64_t uploadMode)
    : contentMode_(contentMode), uploadMode_(uploadMode) {}

bool OffscreenViewWindow::finishInit(const Ref<Object>& delegate, gfx::Size size) {
    const double side = MediaPlayer::maxTextureSide();
    // A request for 0 by 5000 with a largest texture side of 4096 gives a window of 1 by 4096.
    size = {std::clamp(size.width, 1.0, side), std::clamp(size.height, 1.0, side)};
    window_ = ui::Window::initWithContentRect(gfx::Rect(0, 0, size.width, size.height), ui::kBorderlessWindowMask);
    if (!window_) {
        KXLog("\t\terr: %s - BAIL", "-[OffscreenViewWindow initWithContentMode:delegate:uploadMode:sized:]");
        return false;
    }
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, size.width, size.height));
    content->setAutoresizesSubviews(true);
    window_->setContentView(content);
    window_->setBackgroundColor(ui::Color::blackColor());
    window_->setOpaque(true);
    if (uploadMode_ == kUploadShown) window_->orderFront();
    // Set before reloadView, which tells the delegate about the view it creates; a delegate set
    // later does not hear of that first view.
    setDelegate(delegate);
    reloadView();
    generalInit();
    return true;
}

void OffscreenViewWindow::setDelegate(const Ref<Object>& delegate) {
    // A refused delegate leaves the earlier one in place. An accepted one is held weakly, so its
    // owner has to keep it alive.
    if (delegate && !dynamic_cast<OffscreenViewWindowDelegate*>(delegate.get())) {
        KXLog("\t\terr: delegate %s doesn't conform to protocol in %s", delegate->description().c_str(),
              "-[OffscreenViewWindow setDelegate:]");
        return;
    }
    delegate_ = delegate;
}

Ref<ui::View> OffscreenViewWindow::theView() const {
    std::lock_guard lock(bufferLock_);
    return theView_;
}

// The view is taken out under the lock but torn down after it. Teardown runs the view's own code,
// and a call from there to theView() would lock the same non-recursive mutex again.
void OffscreenViewWindow::dropView() {
    Ref<ui::View> old;
    {
        std::lock_guard lock(bufferLock_);
        old = std::move(theView_);
        theView_ = nullptr;
    }
    releaseView(old);
}

void OffscreenViewWindow::reloadView() {
    dropView();
    if (deleted_ || !window_) return;
    const gfx::Size size = window_->frame().size;
    const gfx::Rect frame(0, 0, size.width, size.height);
    Ref<ui::View> view;
    if (contentMode_ == kContentTestView) {
        view = OVWTestView::initWithFrame(frame);
    } else if (contentMode_ == kContentWebView) {
        ViewMaker maker;
        {
            // The maker is copied out so that it runs without the lock: it may take long, or call
            // setViewMaker itself.
            std::lock_guard lock(makersLock());
            if (auto it = makers().find(contentMode_); it != makers().end()) maker = it->second;
        }
        if (maker) view = maker(frame);
        if (!view)
            KXLog("\t\terr: no view for content mode %lld in %s", (long long)contentMode_,
                  "-[OffscreenViewWindow _reloadView]");
    }
    // Without a view theView_ stays null, so render requests return at once, the buffer and
    // surface getters answer nullptr and the delegate is not called.
    if (!view) return;
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    window_->contentView()->addSubview(view);
    {
        std::lock_guard lock(bufferLock_);
        theView_ = view;
    }
    // Told last and with the lock released, so the delegate can already call theView() and get
    // this view.
    if (Ref<Object> d = delegate())
        if (auto* protocol = dynamic_cast<OffscreenViewWindowDelegate*>(d.get()))
            protocol->offscreenViewWindowCreatedView(view);
}

gfx::Size OffscreenViewWindow::size() const { return window_ ? window_->frame().size : gfx::Size{}; }

void OffscreenViewWindow::setSize(double width, double height) {
    // Written as negated comparisons so that NaN is turned away along with sides under 1.
    if (deleted_ || !(width >= 1) || !(height >= 1)) return;
    const double side = MediaPlayer::maxTextureSide();
    width = std::min(width, side);
    height = std::min(height, side);
    if (!dispatch::isMainThread()) {
        // Raised before the post, because the main thread may run the resize, and lower the flag,
        // before async returns here. The posted call holds the window, which therefore lives until
        // it has run.
        pendingResizeCall_ = true;
        dispatch::async(dispatch::main(),
                        [self = selfRef<OffscreenViewWindow>(), width, height] { self->setSize(width, height); });
        return;
    }
    if (window_ && !(window_->frame().size == gfx::Size{width, height})) {
        const gfx::Rect frame = window_->frame();
        window_->setFrame(gfx::Rect(frame.origin.x, frame.origin.y, width, height), true);
        if (Ref<ui::View> view = theView()) view->setFrame(gfx::Rect(0, 0, width, height));
    }
    pendingResizeCall_ = false;
}

void OffscreenViewWindow::forceWebWindowRender() {
    if (deleted_ || !theView()) return;
    if (dispatch::isMainThread()) {
        renderOnMain();
        return;
    }
    {
        std::lock_guard lock(bufferLock_);
        // Requests made while one is waiting or being drawn are merged into it: three calls from
        // the render thread before the main thread gets to them cause one drawing.
        if (pendingRender_) return;
        pendingRender_ = true;
    }
    dispatch::async(dispatch::main(), [self = selfRef<OffscreenViewWindow>()] { self->renderOnMain(); });
}

bool OffscreenViewWindow::drawsInUploadMode() const {
    return uploadMode_ == kUploadBitmap || uploadMode_ == kUploadCachedDisplay || uploadMode_ == kUploadShown;
}

Ref<KXBufferCopier> OffscreenViewWindow::copier() {
    {
        std::lock_guard lock(bufferLock_);
        if (copier_ || deleted_) return copier_;
    }
    // Made outside the lock, so two threads may each make one. The first to store its copier wins;
    // the other shuts its own down and returns the stored one. After deletion nothing is stored
    // and the answer is null.
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<KXBufferCopier> made = pool ? KXBufferCopier::initWithSharedContext(pool->sharedContext()) : nullptr;
    std::lock_guard lock(bufferLock_);
    if (!copier_ && !deleted_)
        copier_ = made;
    else if (made)
        made->prepareToBeDeleted();
    return copier_;
}

void OffscreenViewWindow::renderOnMain() {
    // Every way out of renderOnMain must lower the flag, or forceWebWindowRender would turn away
    // all later requests from other threads.
    auto done = [this] {
        std::lock_guard lock(bufferLock_);
        pendingRender_ = false;
    };
    Ref<ui::View> view = theView();
    if (deleted_ || !view) return done();
    if (window_ && window_->isVisible()) window_->orderOut();
    const gfx::Rect bounds = view->bounds();
    if (bounds.size.width < 1 || bounds.size.height < 1 || !drawsInUploadMode()) return done();
    // Drawn and uploaded outside the lock: a getter meanwhile takes the previous drawing.
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<ui::Image> image = view->grab();
    Ref<KXBuffer> uploaded, handedOut;
    if (uploadMode_ == kUploadCachedDisplay) {
        // This buffer lies over the image's own memory, so what is handed out is a GPU copy. If
        // the buffer, copier or copy fails, handedOut stays null. In the other modes one uploaded
        // texture plays both parts.
        if (image && pool) uploaded = pool->allocTexRangeForNSBitmapRep(bitmapOf(image));
        Ref<KXBufferCopier> gpu = uploaded ? copier() : nullptr;
        handedOut = gpu ? gpu->copyToNewBuffer(uploaded) : nullptr;
    } else {
        uploaded = handedOut = allocBufferForImage(pool, image);
    }
    if (!handedOut) KXLog("\t\terr: couldn't draw the view in %s", "-[OffscreenViewWindow forceWebWindowRender]");
    std::lock_guard lock(bufferLock_);
    // Swapped together, so the pixels and the buffers come from the same drawing. After a failure
    // the previous drawing stays available.
    if (handedOut && !deleted_) {
        cgBackedBuffer_ = uploaded;
        swizzledBuffer_ = handedOut;
        lastImage_ = image;
    }
    pendingRender_ = false;
}

Ref<KXBuffer> OffscreenViewWindow::allocAndSafelyGetBuffer() {
    std::lock_guard lock(bufferLock_);
    if (!theView_ || !swizzledBuffer_) return nullptr;
    return swizzledBuffer_->copy();
}

Ref<gl::Surface> OffscreenViewWindow::allocSafelyGetIOSurfaceRef() {
    Ref<KXBuffer> source;
    {
        std::lock_guard lock(bufferLock_);
        if (!theView_ || deleted_) return nullptr;
        // Once a drawing has been copied into a surface, later calls get that same surface without
        // another copy, until the next drawing replaces the buffer.
        if (swizzledBuffer_ && swizzledBuffer_->localSurfaceRef()) return swizzledBuffer_->localSurfaceRef();
        source = swizzledBuffer_;
    }
    if (!source) return nullptr;
    // Copied outside the lock; a drawing that lands meanwhile is newer and stays.
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<KXBufferCopier> gpu = copier();
    Ref<KXBuffer> shared = pool && gpu ? pool->allocBufferForTexBackedIOSurfaceSized(source->size()) : nullptr;
    if (!shared || !gpu->copyThisBuffer(source, shared)) {
        KXLog("\t\terr: couldn't copy the drawing into a surface in %s",
              "-[OffscreenViewWindow allocSafelyGetIOSurfaceRef]");
        return nullptr;
    }
    std::lock_guard lock(bufferLock_);
    // If drawing B was swapped in while A was being copied, the buffer is no longer the source and
    // B stays. The caller still gets a complete surface of A.
    if (swizzledBuffer_ == source && !deleted_) swizzledBuffer_ = shared;
    return shared->localSurfaceRef();
}

Ref<ui::Image> OffscreenViewWindow::allocAndGetBitmapRep() {
    std::lock_guard lock(bufferLock_);
    return lastImage_;
}

void OffscreenViewWindow::prepareToBeDeleted() {
    if (objectDeleted()) return;
    pendingResizeCall_ = false;
    // Raised before the buffers are cleared below. A drawing in progress either stores its buffers
    // earlier and has them cleared, or takes the lock later, sees the flag and stores nothing.
    deleted_ = true;
    // Forwarded requests hold the window and find it deleted when they run.
    if (dispatch::isMainThread()) {
        dropView();
        if (window_) window_->prepareToBeDeleted();
    } else {
        // Captures the view and the window, not this object, so their teardown on the main thread
        // does not depend on how long this object lives.
        dispatch::async(dispatch::main(), [view = theView(), window = window_] {
            releaseView(view);
            if (window) window->prepareToBeDeleted();
        });
    }
    Ref<KXBufferCopier> copier;
    {
        std::lock_guard lock(bufferLock_);
        cgBackedBuffer_ = nullptr;
        swizzledBuffer_ = nullptr;
        lastImage_ = nullptr;
        // Moved out so that it is shut down without the lock held; copier() makes no new one once
        // deleted_ is set.
        copier = std::move(copier_);
    }
    if (copier) copier->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// ---- the diagnostic view ----

Ref<OVWTestView> OVWTestView::initWithFrame(const gfx::Rect& frame) { return makeObject<OVWTestView>(frame); }

ui::Color OVWTestView::color() const {
    std::lock_guard lock(lock_);
    return color_;
}

void OVWTestView::setColor(const ui::Color& color) {
    {
        std::lock_guard lock(lock_);
        color_ = color;
    }
    // Asked for after the lock is released, since drawRect reads the colour through color(), which
    // takes the same lock.
    setNeedsDisplay(true);
}

void OVWTestView::drawRect(const gfx::Rect&, gfx::Context& context) {
    ++drawCount_;
    context.setFillColor(color());
    context.fillRect(bounds());
}
