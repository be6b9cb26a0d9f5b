#pragma once
// A sprite view drawn with OpenGL on an engine context of its own (in the engine's share
// group, so textures made on other engine threads can be drawn). performDrawing may run on any
// thread: under glLock it binds the context and one of the view's framebuffers (backing
// pixels), draws the sprites and hosted views and presents the frame. Where the window system's
// GL shares with the engine, a GL view inside this one draws the frame's texture (no copy);
// elsewhere the pixels are read back into an image that this view paints. A redraw the window
// system asks for by itself (expose, resize, setNeedsDisplay) draws again on the main thread.
//
// Sprite rects and mouse points are in backing pixels (localToBackingBoundsMultiplier per
// point). The projection during drawing is orthographic over the backing bounds, y up unless
// the view is flipped.

#include <GL/gl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Value.h"
#include "platform/uitoolbox/KXSpriteView.h"

namespace gl {
class Context;
class Fence;
class Framebuffer;
class ContextLock;
}  // namespace gl
namespace ui {
class GLView;
class Image;
}  // namespace ui

class KXSpriteGLView : public KXSpriteView {
public:
    static Ref<KXSpriteGLView> initWithFrame(const gfx::Rect& frame);

    // A GL fence slot ("fence A", "fence B"): exists once initializeGL found sync objects;
    // set() places a new fence after the commands issued so far, test() polls it.
    class FenceSlot {
    public:
        bool exists() const { return exists_; }
        void create() { exists_ = true; }
        void destroy();
        // Needs the view's context bound; false when the slot does not exist.
        bool set();
        // True once the last fence set has completed (or none is pending).
        bool test();

    private:
        bool exists_ = false;
        Ref<gl::Fence> fence_;
    };

    // Makes the engine context; subclasses extend it and call the base first.
    void generalInit() override;
    // Prepares the context once, on the main thread under glLock with the context bound
    // (fences A and B where sync objects exist); subclasses call it first. Sets initialized.
    virtual void initializeGL();
    bool initialized() const { return initialized_.load(std::memory_order_acquire); }
    // false: the next draw request runs initializeGL again on the main thread.
    void setInitialized(bool initialized);

    // Draws the sprites meeting r (sprite coordinates) and the hosted views from the calling
    // thread under glLock, then presents the frame. Answers false (drawing nothing) when
    // deleted, without a context, when the fence check says skip, or before initialisation:
    // called off the main thread then, it asks the main thread to initialise.
    virtual bool performDrawing(const gfx::Rect& r);
    // The GL-side draw request the main thread makes for a window-system redraw; the base
    // runs performDrawing over the backing bounds. Subclasses may replace it.
    virtual void drawRect(const gfx::Rect& r);
    // The window system's redraw: draws again when no new frame came since the last one, then
    // paints the frame (or has the GL view inside show it). Final: subclasses replace drawRect(r).
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) final;

    // The mutex around all GL work of the view (recursive).
    std::recursive_mutex& glLock() const { return glLock_; }
    // Takes glLock, binds the context and the view's framebuffer (sized to the backing bounds);
    // answers whether GL calls may follow. Nests; every _lock needs an _unlock.
    bool _lock();
    void _unlock();
    // After drawing: flushes by flushMode and presents the framebuffer's pixels. Under _lock.
    void flushDrawable();

    Ref<gl::Context> openGLContext() const;
    // Replaces the context (the view is initialised again before its next draw).
    void setOpenGLContext(const Ref<gl::Context>& context);

    // Every mode presents the frame; 4 finishes the GL work first (glFinish), the others flush.
    int flushMode() const { return flushMode_.load(std::memory_order_acquire); }
    void setFlushMode(int mode) { flushMode_.store(mode, std::memory_order_release); }
    // Fence pacing of performDrawing: 0 none; 1 fences A and B alternate, a draw is skipped
    // while the frame two draws back is unfinished; 2 fence A only, skipped while the previous
    // frame is unfinished.
    int fenceMode() const { return fenceMode_.load(std::memory_order_acquire); }
    void setFenceMode(int mode) { fenceMode_.store(mode, std::memory_order_release); }
    // Pixel formats are chosen by the engine; kept for callers that set one.
    void setPixelFormat(const Value& format);

    bool flipped() const { return flipped_.load(std::memory_order_acquire); }
    void setFlipped(bool flipped);
    bool isFlipped() const override { return flipped(); }

    double localToBackingBoundsMultiplier() const override;
    gfx::Size spriteBoundsSize() const override;

    // The last presented frame's pixels (nullptr before the first) and how many were presented.
    Ref<ui::Image> lastFrame() const;
    // Whether frames reach the window as textures (true) or as read-back images.
    bool presentsWithoutCopy() const { return withoutCopy_.load(std::memory_order_acquire); }
    uint64_t framesPresented() const { return framesPresented_.load(std::memory_order_acquire); }
    // How many times the window system's redraw drew a presented frame into the window.
    uint64_t framesShown() const { return framesShown_.load(std::memory_order_acquire); }

    // Waits for a draw in progress, then releases the framebuffer and the context.
    void prepareToBeDeleted() override;
    ~KXSpriteGLView() override;

protected:
    explicit KXSpriteGLView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // Fence fields, under fenceLock.
    std::mutex fenceLock;
    FenceSlot fenceA, fenceB;
    bool fenceADeployed = false;
    bool fenceBDeployed = false;
    bool waitingForFenceA = true;

    // The fence check before drawing and the update after it, by fenceMode (under fenceLock).
    bool fenceCheck();
    void fenceUpdate();
    // Viewport and projection over the backing bounds, then clears with the clear colour.
    void prepareFrame();
    void drawKXSubviewsGL(const gfx::Rect& r);
    void sizeChanged() override { updateBackingSize(); }

private:
    void requestMainThreadInitialization();
    void runInitializeGL();
    void updateBackingSize();
    bool contextBound() const;
    // Whether the window system's redraw has to draw again (no new frame of the current size).
    bool frameIsStale() const;
    void redrawIfStale();
    // The window-system GL view's draw: the front frame's texture over the viewport.
    void drawFrontTexture(int pixelWidth, int pixelHeight);
    void deleteReadFences();

    mutable std::recursive_mutex glLock_;
    int lockDepth_ = 0;       // under glLock_
    bool lockReady_ = false;  // the outermost _lock bound context and framebuffer
    std::atomic<std::thread::id> lockOwner_{};
    bool paintingWindow_ = false;                   // main thread: inside the window-system redraw
    std::unique_ptr<gl::ContextLock> contextLock_;  // while lockDepth_ > 0
    Ref<gl::Context> context_;                      // under glLock_ (read copies under propertyLock_)
    Ref<gl::Framebuffer> framebuffers_[2];          // under glLock_; the back one is drawn into
    int backIndex_ = 0;
    Ref<ui::GLView> glView_;  // set by generalInit where frames go without copies (main thread)
    std::atomic<bool> withoutCopy_{false};
    std::atomic<bool> initialized_{false};
    std::atomic<bool> initRequested_{false};
    std::atomic<int> flushMode_{0};
    std::atomic<int> fenceMode_{0};
    std::atomic<bool> flipped_{false};
    Value pixelFormat_;

    // The presented frame: a read-back image, or the front framebuffer with the fence after
    // its drawing; the window's draw of a texture leaves a read fence that the next draw into
    // that framebuffer waits for.
    mutable std::mutex frameLock_;
    Ref<ui::Image> frame_;
    int frontIndex_ = -1;
    Ref<gl::Fence> frontFence_;
    GLsync readFences_[2] = {nullptr, nullptr};
    int presentedWidth_ = 0, presentedHeight_ = 0;
    uint64_t framePainted_ = 0;  // the frame count last painted
    std::atomic<uint64_t> framesPresented_{0};
    std::atomic<uint64_t> framesShown_{0};
    std::atomic<int> backingWidth_{0};
    std::atomic<int> backingHeight_{0};
    std::atomic<double> multiplier_{1.0};
};
