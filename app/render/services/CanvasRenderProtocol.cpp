/*
 * Keeps one process-wide weak slot behind a mutex: setMainRenderer overwrites it, and mainRenderer
 * turns it into a strong reference that holds the canvas through a frame, or null.
 */
#include "app/render/services/CanvasRenderProtocol.h"

#include <mutex>

namespace canvasrender {
namespace {
std::mutex& slotLock() {
    static std::mutex lock;
    return lock;
}
WeakRef<CanvasRenderProtocol>& slot() {
    static WeakRef<CanvasRenderProtocol> renderer;
    return renderer;
}
}  // namespace

Ref<CanvasRenderProtocol> mainRenderer() {
    std::lock_guard lock(slotLock());
    return slot().lock();
}

void setMainRenderer(const Ref<CanvasRenderProtocol>& renderer) {
    std::lock_guard lock(slotLock());
    slot() = renderer;
}
}  // namespace canvasrender
