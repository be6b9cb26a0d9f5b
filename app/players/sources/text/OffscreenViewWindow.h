#pragma once
// An invisible borderless window that hosts one view off screen, draws it on request and hands
// the render thread the latest drawing as a GPU buffer.
//
// Content modes: 0 none, 1 web view, 2 a view that lives in another process (the window makes
// none), 3 the diagnostic view (OVWTestView). The web view comes from the maker registered for
// mode 1 (setViewMaker), so the window does not depend on the web layer.
//
// Upload modes: 0 the view's bitmap is uploaded into a texture of its own at every drawing,
// and that texture is what the getters hand out; 1 the bitmap is wrapped in a texture-range
// buffer over its memory and each drawing hands out a GPU copy of it; 2 the window keeps no
// drawing buffer (nothing is drawn, the getters answer nothing); 3 as 0, with the window on
// screen from its creation until the first drawing. Any other mode draws nothing.
//
// The shared-surface getter answers the latest drawing as a gl::Surface: a texture of the
// engine's share group, found again by its ID (SurfaceRegistry, KXBufferPool::
// allocBufferForIOSurfaceID) from any context of the group.
//
// Threads: creation, views, drawing and resizing on the main thread (requests from other
// threads are forwarded there without waiting); the getters on any thread. The view is drawn
// without holding bufferLock_, which is taken only to swap in the new buffer, so a render-thread
// getter never waits for a heavy page.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

class KXBufferCopier;
class KXBufferPool;
class OffscreenViewWindow;

namespace gl {
class Surface;
}

class OffscreenViewWindowDelegate {
public:
    virtual ~OffscreenViewWindowDelegate() = default;
    virtual void offscreenViewWindowCreatedView(const Ref<ui::View>& view) = 0;
    virtual void offscreenViewWindowResized(OffscreenViewWindow&) {}
};

// A view the window hosts: torn down when the window drops it.
class OffViewWindowView {
public:
    virtual ~OffViewWindowView() = default;
    virtual void prepareToBeDeleted() = 0;
};

class OffscreenViewWindow : public Object {
    friend struct ::ObjectFactory;

public:
    using ViewMaker = std::function<Ref<ui::View>(const gfx::Rect& frame)>;

    static constexpr int64_t kContentNone = 0, kContentWebView = 1, kContentFlashView = 2, kContentTestView = 3;
    static constexpr int64_t kUploadBitmap = 0, kUploadCachedDisplay = 1, kUploadNoBuffer = 2, kUploadShown = 3;
    static constexpr gfx::Size kDefaultSize{80, 60};

    // Main thread only (nullptr with a log line elsewhere). delegate: an Object that adopts
    // OffscreenViewWindowDelegate, or nullptr.
    static Ref<OffscreenViewWindow> createWithContentMode(int64_t contentMode, const Ref<Object>& delegate = nullptr,
                                                          int64_t uploadMode = 0, gfx::Size size = kDefaultSize);
    // The maker of the views of a content mode (main thread; replaces any earlier one).
    static void setViewMaker(int64_t contentMode, ViewMaker maker);
    // A texture of the pool holding the image's pixels, or nullptr.
    static Ref<KXBuffer> allocBufferForImage(const Ref<KXBufferPool>& pool, const Ref<ui::Image>& image);

    void prepareToBeDeleted() override;

    int64_t contentMode() const { return contentMode_; }
    int64_t uploadMode() const { return uploadMode_; }
    Ref<Object> delegate() const { return delegate_.lock(); }
    // Refused (with a log line) unless nullptr or an OffscreenViewWindowDelegate.
    void setDelegate(const Ref<Object>& delegate);
    Ref<ui::View> theView() const;
    Ref<ui::Window> window() const { return window_; }
    gfx::Size size() const;
    // Sides under 1 change nothing; larger sides are clamped to the largest texture. Off the
    // main thread the change is forwarded there.
    void setSize(double width, double height);
    bool pendingResizeCall() const { return pendingResizeCall_.load(); }

    // Draws the view into a new buffer (any thread; at most one request waits for the main thread).
    void forceWebWindowRender();
    // The latest drawing (nullptr before the first, or without a view), the caller's own.
    Ref<KXBuffer> allocAndSafelyGetBuffer();
    // The latest drawing copied into a new surface, which also becomes what
    // allocAndSafelyGetBuffer hands out; nullptr when there is none (any thread). The surface
    // keeps this drawing while the caller holds it and raises its use count (see gl::Surface).
    Ref<gl::Surface> allocSafelyGetIOSurfaceRef();
    // The latest drawing as pixels, or nullptr.
    Ref<ui::Image> allocAndGetBitmapRep();

protected:
    OffscreenViewWindow(int64_t contentMode, int64_t uploadMode);
    virtual void generalInit() {}

private:
    bool finishInit(const Ref<Object>& delegate, gfx::Size size);
    void reloadView();
    void dropView();
    void renderOnMain();
    // Whether the upload mode keeps a drawing buffer at all.
    bool drawsInUploadMode() const;
    // The window's copier (made on first use; nullptr without GL).
    Ref<KXBufferCopier> copier();

    std::atomic<bool> deleted_{false};
    const int64_t contentMode_;
    const int64_t uploadMode_;
    WeakRef<Object> delegate_;
    Ref<ui::Window> window_;
    Ref<ui::View> theView_;
    std::atomic<bool> pendingResizeCall_{false};
    mutable std::mutex bufferLock_;  // guards theView_ and the five below
    Ref<KXBuffer> cgBackedBuffer_;   // the drawing as uploaded (mode 1: over the bitmap's memory)
    Ref<KXBuffer> swizzledBuffer_;   // what the getters hand out
    Ref<KXBufferCopier> copier_;
    Ref<ui::Image> lastImage_;
    bool pendingRender_ = false;
};

// The diagnostic view: fills its bounds with its colour and counts its drawings.
class OVWTestView : public ui::View, public OffViewWindowView {
    friend struct ::ObjectFactory;

public:
    static Ref<OVWTestView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override { ui::View::prepareToBeDeleted(); }
    void drawRect(const gfx::Rect& dirty, gfx::Context& context) override;
    bool isOpaque() const override { return true; }
    ui::Color color() const;
    void setColor(const ui::Color& color);
    int drawCount() const { return drawCount_.load(); }

protected:
    explicit OVWTestView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    mutable std::mutex lock_;
    ui::Color color_ = ui::Color::blackColor();
    std::atomic<int> drawCount_{0};
};
