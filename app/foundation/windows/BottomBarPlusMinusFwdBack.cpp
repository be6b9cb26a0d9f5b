/*
 * Adds two arrow buttons to the plus and minus bar. They use the inherited button action, so a
 * connected menu opens on the press and otherwise the delegate is called. Layout places the arrows
 * from the right edge and then lets the base class place its own pair.
 */
#include "app/foundation/windows/BottomBarPlusMinusFwdBack.h"

#include "app/foundation/controls/KXControlArtwork.h"

Ref<BottomBarPlusMinusFwdBack> BottomBarPlusMinusFwdBack::initWithFrame(const gfx::Rect& frame) {
    return makeView<BottomBarPlusMinusFwdBack>(frame);
}

void BottomBarPlusMinusFwdBack::generalInit() {
    BottomBarPlusMinus::generalInit();
    // The base setup has to come first, since makeButton needs the sprite manager.
    backButton_ = makeButton(KXSprite::method(&BottomBarPlusMinusFwdBack::drawBackButton),
                             KXSprite::method(&BottomBarPlusMinusFwdBack::backButtonAction));
    fwdButton_ = makeButton(KXSprite::method(&BottomBarPlusMinusFwdBack::drawFwdButton),
                            KXSprite::method(&BottomBarPlusMinusFwdBack::fwdButtonAction));
    backMenu_.reset();
    fwdMenu_.reset();
}

void BottomBarPlusMinusFwdBack::prepareToBeDeleted() {
    if (objectDeleted()) return;
    backButton_.reset();
    fwdButton_.reset();
    BottomBarPlusMinus::prepareToBeDeleted();
}

void BottomBarPlusMinusFwdBack::backButtonAction(const Ref<KXSprite>& sprite) {
    buttonAction(sprite, backMenu_.lock(), &BottomBarDelegateProtocol::barBackSpriteAction);
}

void BottomBarPlusMinusFwdBack::fwdButtonAction(const Ref<KXSprite>& sprite) {
    buttonAction(sprite, fwdMenu_.lock(), &BottomBarDelegateProtocol::barFwdSpriteAction);
}

void BottomBarPlusMinusFwdBack::drawBackButton(const Ref<KXSprite>& sprite) {
    // The arrow is looked up at each draw and not tinted, so it needs neither the image lock nor
    // the colour pass.
    drawArrowButton(sprite, controlart::imageNamed("GoLeftTemplate"));
}

void BottomBarPlusMinusFwdBack::drawFwdButton(const Ref<KXSprite>& sprite) {
    drawArrowButton(sprite, controlart::imageNamed("GoRightTemplate"));
}

void BottomBarPlusMinusFwdBack::updateSprites() {
    const gfx::Rect b = bounds();
    const double h = b.height();
    const double fwdX = b.maxX() - h;
    if (Ref<KXSprite> fwd = fwdButton()) fwd->setRect(gfx::Rect(fwdX, 0, h, h));
    // The arrows overlap by one unit to share an outline: in a bar 200 wide and 21 high, forward
    // starts at 179 and back at 159, ending at 180.
    if (Ref<KXSprite> back = backButton()) back->setRect(gfx::Rect(fwdX - h + 1, 0, h, h));
    BottomBarPlusMinus::updateSprites();
}
