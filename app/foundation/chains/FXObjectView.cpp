/*
 * Adds a delete cross to an element's view and passes its presses, and uses of the enable switch,
 * on to the element. generalInit makes the cross sprite, updateSprites places it and prepares the
 * path that drawDeleteSprite strokes, and deleteSpriteAction has the element's chain remove the
 * element. The drawing and press handlers test deleted() first, so calls that arrive after
 * teardown have no effect.
 */
#include "app/foundation/chains/FXObjectView.h"

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

void FXObjectView::generalInit() {
    ObjectChainObjectView::generalInit();
    // In front of the title bar, so a press on the cross is not a drag.
    Ref<KXSprite> sprite = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect(1, 1, 1, 1));
    sprite->setDelegate(selfRef<Object>());
    sprite->setDrawCallback(&FXObjectView::drawDeleteSprite);
    sprite->setActionCallback(&FXObjectView::deleteSpriteAction);
    deleteSprite_ = sprite;
}

void FXObjectView::prepareToBeDeleted() {
    // Makes a second call harmless.
    if (deleted()) return;
    deleteSprite_.reset();
    ObjectChainObjectView::prepareToBeDeleted();
}

void FXObjectView::attachElement(const Ref<ObjectChainObject>& element) {
    setObject(element);
    // Links both directions; a null element clears the view's side alone.
    if (element) element->setObjectView(selfRef<FXObjectView>());
}

void FXObjectView::enableSwitchUsed(bool on) {
    if (deleted()) return;
    if (Ref<ObjectChainObject> element = object()) setElementEnabled(*element, on);
}

void FXObjectView::updateSprites() {
    ObjectChainObjectView::updateSprites();
    Ref<KXSprite> bar = titleBarSprite(), cross = deleteSprite();
    if (deleted() || !bar) return;
    const gfx::Rect t = bar->rect();
    // For a title bar at (0, 40) sized 280 by 20 the cross gets x = 280 - 13 - 2 = 265 and y = 60
    // - 13 = 47, flush with the bar's top. Its strokes are inset by 2 and run between 267 and 276
    // across.
    const gfx::Rect d(t.x() + t.width() - kDeleteSide - kDeleteInset, t.y() + t.height() - kDeleteSide, kDeleteSide,
                      kDeleteSide);
    if (cross) cross->setRect(d);
    gfx::Path path;
    path.moveTo({d.x() + 2, d.y() + 2});
    path.lineTo({d.x() + d.width() - 2, d.y() + d.height() - 2});
    path.moveTo({d.x() + d.width() - 2, d.y() + 2});
    path.lineTo({d.x() + 2, d.y() + d.height() - 2});
    deletePath_ = path;
    if (ui::View* button = enableSwitchView()) {
        const gfx::Size s = button->frame().size;
        const gfx::Point origin{d.x() - 2 - s.width, t.y() + t.height() - s.height - 1};
        // Layout runs repeatedly, so the switch is moved and its formats looked up again just when
        // its place has changed.
        if (button->frame().origin != origin) {
            button->setFrameOrigin(origin);
            views::formatSupplierMayHaveChanged(button);
        }
    }
}

void FXObjectView::drawDeleteSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || sprite->hidden()) return;
    Ref<ColorDict> dict = getRelevantColorDict();
    // The cross takes the colour of the title text; without one it is not drawn.
    std::optional<ui::Color> color = dict ? dict->colorAt({"titleBarFontAttribs", "NSColor"}) : std::nullopt;
    if (!color) return;
    ctx->saveGState();
    ctx->setStrokeColor(*color);
    ctx->setLineWidth(2);
    ctx->stroke(deletePath_);
    ctx->restoreGState();
}

void FXObjectView::deleteSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted() || sprite->lastActionType() != kKXSpriteMouseDown || sprite->hidden()) return;
    // The element may leave with its last holder, and this view with it: both stay for the call.
    Ref<FXObjectView> keep = selfRef<FXObjectView>();
    Ref<ObjectChainObject> element = object();
    Ref<ObjectChain> chain = element ? element->chain() : nullptr;
    if (chain) chain->removeObject(element);
}

void FXObjectView::hideDeleteAndExpandToggle() {
    for (const Ref<KXSprite>& sprite : {deleteSprite(), expandToggleSprite()})
        if (sprite) sprite->setHidden(true);
    // Hiding changes what the view has to paint, so a redraw is requested.
    setNeedsDisplay(true);
}
