#pragma once
// A sprite view whose look is rendered off the main thread into an offscreen image and only
// copied to the screen by drawRect. A render is asked for with setNeedsRender; the control
// then waits in its class's render list (KXSpriteControlRenderList) until a render pass runs
// renderToBitmap on the pass's thread. The pass draws into an image of the size and backing
// scale that the main thread last recorded, so it touches no window-system object; the image
// is swapped in under offscreenLock, which drawRect takes only to pick the image up.
//
// Sprites are laid out by the render pass, just before it draws them: setSpritesNeedUpdate
// asks for a render, and the main thread does no more than copy the image. The pass lays out
// and draws under the host's layout lock, which a press also holds while it lays out what is
// still pending and hit-tests, so neither a render nor a press ever sees half a layout. A
// control whose layout touches window-system objects (laysOutOnMainThread) is laid out on the
// main thread instead: before a draw, before a press, or on the main-loop turn after the
// request. Hosted KXViews are drawn on the main thread, over the copied image.
//
// A control taller than wide is vertical: unless skipBoundsRotation is set, its sprites live
// in a horizontal coordinate space (x along the frame's height) that is drawn turned by 90
// degrees, so its horizontal drawing fills the frame.

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/ui/gfx/ImageSurface.h"
#include "platform/uitoolbox/KXSpriteView.h"

namespace ui {
class Image;
}

class KXSpriteControl;
class KXWorkerGroup;

// A class-wide list of the controls waiting for a render, holding them strongly; a control is
// in it at most once, from its render request until a render clears its needsRender. Any thread.
class KXSpriteControlRenderList : public Object {
public:
    static Ref<KXSpriteControlRenderList> make();
    void add(const Ref<KXSpriteControl>& control);
    // Removes the control unless it needs a render again.
    void removeUnlessNeeded(const KXSpriteControl* control);
    void remove(const KXSpriteControl* control);
    bool contains(const KXSpriteControl* control) const;
    size_t count() const;
    std::vector<Ref<KXSpriteControl>> copy() const;
    // One pass of the render loop: every member that needs a render renders on the calling
    // thread (or on `workers` and the calling thread), then one block on the main queue gives
    // every member with a fresh image setNeedsDisplay.
    void renderAll(KXWorkerGroup* workers = nullptr);

protected:
    KXSpriteControlRenderList() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    std::vector<Ref<KXSpriteControl>> members_;
};

class KXSpriteControl : public KXSpriteView {
public:
    // What the main thread last recorded of the control's geometry, for the render.
    struct RenderGeometry {
        gfx::Size frameSize;    // points
        gfx::Size logicalSize;  // the sprites' coordinate space (turned for a vertical control)
        bool rotated = false;   // drawn turned by 90 degrees
        double backingScale = 1;
        // The pixels of the control's image.
        double pixelCount() const { return frameSize.width * frameSize.height * backingScale * backingScale; }
    };

    void generalInit() override;
    void prepareToBeDeleted() override;
    bool isOpaque() const override { return true; }

    // ---- render state (any thread; the setters do nothing once torn down)
    bool needsRender() const { return needsRender_.load(std::memory_order_acquire); }
    void setNeedsRender(bool flag);
    void setNeedsRender() { setNeedsRender(true); }
    bool renderedNeedsDisplay() const { return renderedNeedsDisplay_.load(std::memory_order_acquire); }
    void setRenderedNeedsDisplay(bool flag);
    // The render list of the control's class; nullptr renders nothing until a list is given.
    virtual Ref<KXSpriteControlRenderList> renderList() const { return nullptr; }
    // Whether the control draws in GL (then the render list skips it).
    virtual bool drawsInGL() const { return false; }

    // The render pass's thread: clears needsRender, lays the sprites out when they need it
    // (unless laysOutOnMainThread) and draws drawOffscreen, in one hold of the layout lock, into an image of the
    // recorded geometry (through a drawing surface the control keeps between renders) and swaps
    // it in. The image is a new one, or the one the previous render replaced when nothing holds
    // that any more: an image once handed out never changes. Does nothing unless a render is
    // needed.
    virtual void renderToBitmap();
    // The last rendered image (nullptr before the first render or after a window change).
    Ref<ui::Image> renderedImage() const;
    gfx::Size bitmapSize() const;
    std::recursive_mutex& offscreenLock() const { return offscreenLock_; }

    // ---- geometry (any thread reads what the main thread recorded)
    RenderGeometry renderGeometry() const;
    // The bounds of the sprites' coordinate space.
    gfx::Rect logicalBounds() const;
    bool vertFlag() const { return vertFlag_.load(std::memory_order_acquire); }
    virtual void setVertFlag(bool flag);
    bool skipBoundsRotation() const { return skipBoundsRotation_.load(std::memory_order_acquire); }
    void setSkipBoundsRotation(bool flag);
    // The control is in a window (recorded on the main thread).
    bool isInWindow() const { return inWindow_.load(std::memory_order_acquire); }
    // The visible rectangle the main thread last recorded.
    gfx::Rect cachedVisibleRect() const;
    // Main thread: records size, orientation, backing scale and the visible rectangle.
    void recordGeometry();

    // A point of the view's bounds in the sprites' coordinate space, and back.
    gfx::Point logicalPointFromView(gfx::Point p) const;
    gfx::Point viewPointFromLogical(gfx::Point p) const;

    // ---- view
    void setFrame(const gfx::Rect& frame) override;
    void viewWillMoveToWindow(ui::Window* newWindow) override;
    void viewDidMoveToWindow() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    gfx::Size spriteBoundsSize() const override;
    // Presses lay the sprites out first; gestures are routed in the sprites' coordinate space.
    void mouseDown(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    gfx::Point spritePointForEvent(const ui::Event& e) const override;

    // Lays the sprites out now when they need it, under the layout lock, and asks for a render.
    void layOutSpritesIfNeeded();
    // Whether the layout must run on the main thread (it moves or shows window-system views);
    // otherwise the render pass runs it.
    virtual bool laysOutOnMainThread() const { return false; }

protected:
    explicit KXSpriteControl(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // Draws the control's look in the sprites' coordinate space (render thread, under the
    // layout lock): the clear colour, then the sprites.
    virtual void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds);
    // drawOffscreen's two steps: the clear colour over the bounds (when it shows), the sprites.
    static void fillClearColor(gfx::Context& ctx, const gfx::Rect& bounds, const ui::Color& clear);
    void drawSprites(gfx::Context& ctx, const gfx::Rect& bounds);
    // The end of every drawRect.
    virtual void finishedDrawing() {}
    // Asks for the render that lays the sprites out, or (laid out on the main thread) for a
    // layout on the next main-loop turn. The flag is already set.
    void spritesNeedUpdateWasSet() override;
    // The orientation rule: taller than wide is vertical (frames with a zero side keep theirs).
    // Main thread; elsewhere it does nothing (setFrame applied it to the recorded frame).
    void applyOrientationRule();
    // This control, or nullptr while its last reference is being released.
    Ref<KXSpriteControl> selfControl();

private:
    // Whether the render pass lays the sprites out (it renders this control and may lay it out).
    bool renderPassLaysOut() const;

    std::atomic<bool> needsRender_{true};
    std::atomic<bool> renderedNeedsDisplay_{false};
    std::atomic<bool> vertFlag_{false};
    std::atomic<bool> skipBoundsRotation_{false};
    std::atomic<bool> inWindow_{false};
    std::atomic<bool> layoutScheduled_{false};

    mutable std::recursive_mutex offscreenLock_;  // image_, spare_, bitmapSize_
    Ref<ui::Image> image_;
    Ref<ui::Image> spare_;  // the image image_ replaced, for the next render
    gfx::Size bitmapSize_{1, 1};

    std::mutex surfaceLock_;  // surface_; a render finding it busy draws through one of its own
    gfx::ImageSurface surface_;

    mutable std::mutex geometryLock_;  // geometry_, visibleRect_
    RenderGeometry geometry_;
    gfx::Rect visibleRect_;
};
