#pragma once
// A GL sprite view drawn on one shared draw thread together with every other such view, each
// at most at its own rate (the "itemRenderingFPS" default, else 20 per second). The canvas
// queues one shared pass per rendered frame (performDrawOnDedicatedThread); the pass draws
// every live GL view, then lets the threaded sprite views (ThreadedCallbackSpriteView) ask for
// their redraws. The window system's own display cycle never draws these views.
//
// Whether a view is in a window, shown and not clipped away is read on the main thread and kept
// for the draw thread, which never walks the view tree itself: each pass requested from the main
// thread refreshes it first, passes requested elsewhere queue a refresh there.

#include <atomic>

#include "kits/glkit/FPSThrottler.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteGLView.h"
#include "platform/uitoolbox/KXSpriteManager.h"

class FontAtlasLabel;

class ThreadedCallbackSpriteGLView : public KXSpriteGLView {
public:
    static Ref<ThreadedCallbackSpriteGLView> initWithFrame(const gfx::Rect& frame);

    // Makes and starts the throttler, runs the base set-up, then registers the view.
    void generalInit() override;
    // Asks for the GL state to be set up afresh at the next draw.
    virtual void awakeFromNib();
    // Unregisters the view and stops its throttler; it is never drawn again.
    void prepareToBeDeleted() override;
    void initializeGL() override;

    // Draws the view now when it is due and can be seen (draw thread).
    virtual void drawNow();
    // Draws and, when a frame was made, runs finishedDrawing.
    bool performDrawing(const gfx::Rect& r) override;
    // Nothing on the main thread; the base drawing elsewhere.
    void drawRect(const gfx::Rect& r) override;
    // Books the frame on the throttler.
    virtual void finishedDrawing();
    // The window never changes in the middle of a draw.
    void viewWillMoveToWindow(ui::Window* newWindow) override;
    void viewDidMoveToWindow() override;

    virtual void setMaxDrawFPS(double fps);
    Ref<FPSThrottler> throttler() const;

    // Whether the last main-thread look found the view drawable (in a window, shown, visible).
    bool drawableOnDrawThread() const { return drawable_.load(std::memory_order_acquire); }
    // Main thread: looks again.
    void refreshDrawable();

    // Queues one shared pass on the draw thread and returns; nothing once the thread stopped.
    static void performDrawOnDedicatedThread();
    // The shared pass itself (draw thread).
    static void _performDrawing();
    // Sets the rate of every live view of both threaded classes.
    static void setMaxDrawFPSForAllViews(double fps);
    // The shared draw thread (made on first use), nullptr once stopped.
    static Ref<KXThreadLoop> drawThread();
    // Stops the draw thread and waits for it; later passes never run.
    static void stopDrawThread();
    // Lets the next use make the draw thread again after a stop (a new shell's start-up).
    static void allowDrawThread();
    // The registry of live GL views (zeroing weak references).
    static const Ref<MutNRLockArray<ThreadedCallbackSpriteGLView>>& registry();
    // The rate new GL views start at.
    static double defaultDrawFPS();

protected:
    explicit ThreadedCallbackSpriteGLView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // One sprite at the bottom over the whole view, drawn by `draw`: made at the first call,
    // fitted to the view's bounds at the later ones.
    template <class V>
    void keepBackgroundSprite(Ref<KXSprite>& sprite, void (V::*draw)(const Ref<KXSprite>&)) {
        if (deleted()) return;
        auto manager = spriteManager();
        if (!manager) return;
        const gfx::Size b = spriteBoundsSize();
        if (sprite) {
            sprite->setRect(gfx::Rect(0, 0, b.width, b.height));
            return;
        }
        sprite = manager->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, b.width, b.height));
        if (sprite) {
            sprite->setDelegate(selfRef<Object>());
            sprite->setDrawCallback(draw);
        }
    }
    // Draws an atlas label at a point of the current GL context, blended over what is there.
    static void drawLabelInContext(FontAtlasLabel& label, gfx::Point at, const Ref<gl::Context>& ctx,
                                   double multiplier);

private:
    mutable std::mutex throttlerLock_;
    Ref<FPSThrottler> throttler_;
    std::atomic<bool> drawable_{false};
    bool windowLockHeld_ = false;  // main thread
};

namespace threadeddraw {
// Whether the view is in a window, shown, and has a visible rectangle of positive size (main thread).
bool viewIsDrawable(const ui::View& view);
// A started throttler at the rate.
Ref<FPSThrottler> startedThrottler(double fps);
// Drops the strong references a pass took, on the main thread when they may be the last ones.
template <class T>
void releaseAfterPass(std::vector<Ref<T>>& views);
void releaseOnMain(std::vector<Ref<Object>> objects);
}  // namespace threadeddraw

template <class T>
void threadeddraw::releaseAfterPass(std::vector<Ref<T>>& views) {
    std::vector<Ref<Object>> last;
    for (Ref<T>& v : views)
        if (v && v.use_count() == 1) last.push_back(std::move(v));
    views.clear();
    if (!last.empty()) releaseOnMain(std::move(last));
}
