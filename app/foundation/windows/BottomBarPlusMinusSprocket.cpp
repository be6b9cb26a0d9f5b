/*
 * Adds one tinted icon button at the right end of the plus and minus bar. Its image follows the
 * base icons through the same load and delete calls, which the base class's colour pass reaches as
 * virtual methods, and it is guarded by the same lock.
 */
#include "app/foundation/windows/BottomBarPlusMinusSprocket.h"

#include <cmath>

Ref<BottomBarPlusMinusSprocket> BottomBarPlusMinusSprocket::initWithFrame(const gfx::Rect& frame) {
    return makeView<BottomBarPlusMinusSprocket>(frame);
}

void BottomBarPlusMinusSprocket::generalInit() {
    BottomBarPlusMinus::generalInit();
    sprocket_ = makeButton(KXSprite::method(&BottomBarPlusMinusSprocket::drawSprocket),
                           KXSprite::method(&BottomBarPlusMinusSprocket::sprocketAction));
    sprocketMenu_.reset();
    // Locked only after the base setup, which itself takes this mutex through deleteBaseImages.
    std::lock_guard<std::mutex> g(imageLock_);
    sprocketImage_.reset();
}

void BottomBarPlusMinusSprocket::prepareToBeDeleted() {
    if (objectDeleted()) return;
    sprocket_.reset();
    BottomBarPlusMinus::prepareToBeDeleted();
}

void BottomBarPlusMinusSprocket::setSprocketMenu(const Ref<ui::Menu>& menu) {
    sprocketMenu_ = menu;
    setSpritesNeedUpdate(true);
}

Ref<ui::Image> BottomBarPlusMinusSprocket::sprocketImage() const {
    std::lock_guard<std::mutex> g(imageLock_);
    return sprocketImage_;
}

// The base call takes and releases the lock before it is taken here. Unlike the base icons, the
// gear is tinted anew on each call, and that work is done outside the lock.
void BottomBarPlusMinusSprocket::loadBaseImagesWithTintColor(const ui::Color& tint) {
    BottomBarPlusMinus::loadBaseImagesWithTintColor(tint);
    Ref<ui::Image> gear = tinted("ActionTemplate", tint);
    std::lock_guard<std::mutex> g(imageLock_);
    sprocketImage_ = std::move(gear);
}

void BottomBarPlusMinusSprocket::deleteBaseImages() {
    BottomBarPlusMinus::deleteBaseImages();
    std::lock_guard<std::mutex> g(imageLock_);
    sprocketImage_.reset();
}

void BottomBarPlusMinusSprocket::sprocketAction(const Ref<KXSprite>& sprite) {
    buttonAction(sprite, sprocketMenu(), &BottomBarDelegateProtocol::barSprocketSpriteAction);
}

void BottomBarPlusMinusSprocket::drawSprocket(const Ref<KXSprite>& sprite) {
    // The smaller inset makes the gear larger than the plus: 15 units against 13 at height 21.
    drawIconButton(sprite, sprocketImage(), sprocketMenu() != nullptr, 3, 0);
}

void BottomBarPlusMinusSprocket::updateSprites() {
    const gfx::Rect b = bounds();
    const double w = buttonWidth(b.height(), sprocketMenu() != nullptr);
    // Rounding down puts the left edge on a whole unit: with a right edge of 200.5 and a width of
    // 31, 169.5 becomes 169.
    if (Ref<KXSprite> s = sprocket()) s->setRect(gfx::Rect(std::floor(b.maxX() - w), 0, w, b.height()));
    BottomBarPlusMinus::updateSprites();
}
