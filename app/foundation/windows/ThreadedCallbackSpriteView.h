#pragma once
// A sprite view drawn by the main thread whose redraws are asked for from the shared draw pass
// (ThreadedCallbackSpriteGLView), at most at its own rate (20 per second until the next
// class-wide change) and only while it has flagged new content with setNeedsRender.

#include <atomic>

#include "kits/glkit/FPSThrottler.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/uitoolbox/KXSpriteView.h"

class ThreadedCallbackSpriteView : public KXSpriteView {
public:
    static Ref<ThreadedCallbackSpriteView> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    virtual void awakeFromNib() {}
    void prepareToBeDeleted() override;

    // Asks the main thread for a redraw when new content is flagged and a slot is free (draw thread).
    virtual void drawNow();
    // Draws the sprites, then clears needsRender.
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    virtual void setMaxDrawFPS(double fps);
    Ref<FPSThrottler> throttler() const;
    void setNeedsRender() { setNeedsRender(true); }
    void setNeedsRender(bool flag);
    bool needsRender() const;

    bool drawableOnDrawThread() const { return drawable_.load(std::memory_order_acquire); }
    void refreshDrawable();

    static const Ref<MutNRLockArray<ThreadedCallbackSpriteView>>& registry();

protected:
    explicit ThreadedCallbackSpriteView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    Ref<FPSThrottler> throttler_;  // under propertyLock
    bool needsRender_ = false;     // under propertyLock
    std::atomic<bool> drawable_{false};
};
