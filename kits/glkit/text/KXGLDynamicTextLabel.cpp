/*
 * Holds the process-wide text-label buffer pool behind a mutex and can create one that shares with
 * a given context. Readers get their own reference, so a pool they use survives its replacement.
 */
#include "kits/glkit/text/KXGLDynamicTextLabel.h"

#include <mutex>

#include "kits/glkit/GLVirtualScreen.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/bufferpool/GLScene.h"

namespace {
std::mutex& poolLock() {
    static std::mutex lock;
    return lock;
}
Ref<KXBufferPool>& poolSlot() {
    static Ref<KXBufferPool> pool;
    return pool;
}
}  // namespace

Ref<KXBufferPool> textLabelBufferPool() {
    std::lock_guard guard(poolLock());
    return poolSlot();
}

void setTextLabelBufferPool(const Ref<KXBufferPool>& pool) {
    // Declared outside the locked block so the previous pool's reference is released after the
    // mutex.
    Ref<KXBufferPool> old;
    {
        std::lock_guard guard(poolLock());
        old = std::move(poolSlot());
        poolSlot() = pool;
    }
}

void KXGLDynamicTextLabel::createBufferPoolWithSharedContext(const Ref<gl::Context>& context) {
    if (!context) return;
    Ref<KXGLKitBufferPool> pool =
        KXGLKitBufferPool::initWithSharedContext(context, GLScene::defaultPixelFormat(), gfx::Size{1, 1});
    if (pool) pool->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
    // Stored even when creation gave nothing, which empties the slot.
    setTextLabelBufferPool(pool);
}
