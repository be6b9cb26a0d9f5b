/*
 * Tracks under a lock whether an outside renderer should draw this sprite view again, raising the
 * flag at creation and on sprite layout requests and lowering it after a draw.
 */
#include "app/foundation/windows/KXSpriteViewExternalRender.h"

Ref<KXSpriteViewExternalRender> KXSpriteViewExternalRender::initWithFrame(const gfx::Rect& frame) {
    return makeView<KXSpriteViewExternalRender>(frame);
}

KXSpriteViewExternalRender::KXSpriteViewExternalRender(const gfx::Rect& frame) : KXSpriteView(frame) {}

void KXSpriteViewExternalRender::generalInit() {
    KXSpriteView::generalInit();
    setNeedsRender(true);
}

void KXSpriteViewExternalRender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Before the base teardown, because setNeedsRender ignores calls once deleted() is true.
    setNeedsRender(false);
    KXSpriteView::prepareToBeDeleted();
}

void KXSpriteViewExternalRender::spritesNeedUpdateWasSet() {
    KXSpriteView::spritesNeedUpdateWasSet();
    setNeedsRender(true);
}

void KXSpriteViewExternalRender::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    KXSpriteView::drawRect(dirty, ctx);
    // Last, so a request raised during the base drawing is cleared too.
    setNeedsRender(false);
}

void KXSpriteViewExternalRender::setNeedsRender(bool flag) {
    std::lock_guard<std::mutex> g(renderLock_);
    if (!deleted()) needsRender_ = flag;
}

bool KXSpriteViewExternalRender::needsRender() const {
    std::lock_guard<std::mutex> g(renderLock_);
    return !deleted() && needsRender_;
}
