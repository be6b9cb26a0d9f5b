/*
 * Keeps a mutex-guarded flag that callers raise or lower and a render pass polls, with teardown
 * clearing it before the base class is torn down.
 */
#include "app/foundation/windows/NSViewExternalRender.h"

Ref<NSViewExternalRender> NSViewExternalRender::initWithFrame(const gfx::Rect& frame) {
    Ref<NSViewExternalRender> view = makeObject<NSViewExternalRender>(frame);
    view->generalInit();
    return view;
}

NSViewExternalRender::NSViewExternalRender(const gfx::Rect& frame) : ui::View(frame) {}

void NSViewExternalRender::generalInit() {
    std::lock_guard<std::mutex> g(renderLock_);
    needsRender_ = true;
}

void NSViewExternalRender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        // The lock is dropped before the base teardown, so code running there can still call
        // setNeedsRender or needsRender without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> g(renderLock_);
        needsRender_ = false;
    }
    ui::View::prepareToBeDeleted();
}

void NSViewExternalRender::setNeedsRender(bool flag) {
    std::lock_guard<std::mutex> g(renderLock_);
    if (!deleted()) needsRender_ = flag;
}

bool NSViewExternalRender::needsRender() const {
    std::lock_guard<std::mutex> g(renderLock_);
    return !deleted() && needsRender_;
}
