/*
 * Holds one weak process-wide reference to the canvas and answers the class-side reads through it.
 * Each read takes a strong reference first, so the canvas cannot go while it is being asked, and
 * falls back to a fixed answer when there is none.
 */
#include "app/render/services/RenderContext.h"

#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/foundation/LockedValue.h"

namespace {
// Lives for the whole process, like the canvas: threads still rendering at exit may read it.
LockedValue<WeakRef<RenderContext>>& slot() {
    static auto* context = new LockedValue<WeakRef<RenderContext>>();
    return *context;
}
}  // namespace

// Also nullptr once the canvas has gone, since the slot does not keep it alive.
Ref<RenderContext> RenderContext::current() { return slot().get().lock(); }

void RenderContext::setCurrent(const Ref<RenderContext>& context) { slot().set(context); }

Ref<gl::Context> RenderContext::sharedContext() {
    Ref<RenderContext> canvas = current();
    return canvas ? canvas->context() : nullptr;
}

gfx::Size RenderContext::canvasSize() {
    Ref<RenderContext> canvas = current();
    return canvas ? canvas->size() : gfx::Size{80, 60};
}

Ref<KXGLKitBufferPool> RenderContext::bufferPool() {
    Ref<RenderContext> canvas = current();
    return canvas ? canvas->pool() : nullptr;
}

bool RenderContext::willFullscreenHideAModal() {
    Ref<RenderContext> canvas = current();
    if (!canvas) return false;
    bool hides = false;
    canvas->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& display) {
        // One matching display settles the answer; later ones cannot clear the flag.
        if (display->fullscreenFlag() && display->screenNumber() == 0 && display->windowArray()->lockCount() > 0)
            hides = true;
    });
    return hides;
}
