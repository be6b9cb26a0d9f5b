/*
 * Draws a bar with two sprite buttons and routes their actions either to a menu or to the
 * delegate. Setup gives each sprite a draw and an action callback that lead back into this class.
 * A move to another superview or a supplier change just marks the colours stale, and the next draw
 * runs the colour pass before it lays out and paints the sprites; the redraw notification runs
 * that pass at once. Derived bars build further buttons from the same helpers and guard their
 * icons with the same lock.
 */
#include "app/foundation/windows/BottomBarPlusMinus.h"

#include <cmath>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/controls/ThemeObservers.h"
#include "app/foundation/ground/AppServices.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// Icon tint for when there is no supplier, or when no text colour has been received from one.
const ui::Color kFallbackIcon = ui::Color::white(0.2);
}

Ref<BottomBarPlusMinus> BottomBarPlusMinus::initWithFrame(const gfx::Rect& frame) {
    return makeView<BottomBarPlusMinus>(frame);
}

BottomBarPlusMinus::BottomBarPlusMinus(const gfx::Rect& frame) : KXSpriteView(frame) {}

// The 1 by 1 rectangle is a placeholder until updateSprites sets the real one. Without a manager
// or a new sprite the answer is nullptr, so code that uses a button has to check for it.
Ref<KXSprite> BottomBarPlusMinus::makeButton(KXSprite::Callback draw, KXSprite::Callback action) {
    Ref<KXSpriteManager> manager = spriteManager();
    Ref<KXSprite> sprite = manager ? manager->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1)) : nullptr;
    if (!sprite) return nullptr;
    sprite->setDelegate(selfRef<Object>());
    sprite->setDrawCallback(std::move(draw));
    sprite->setActionCallback(std::move(action));
    return sprite;
}

void BottomBarPlusMinus::generalInit() {
    KXSpriteView::generalInit();
    newButton_ = makeButton(KXSprite::method(&BottomBarPlusMinus::drawNewButton),
                            KXSprite::method(&BottomBarPlusMinus::newButtonAction));
    deleteButton_ = makeButton(KXSprite::method(&BottomBarPlusMinus::drawDeleteButton),
                               KXSprite::method(&BottomBarPlusMinus::deleteButtonAction));
    delegate_.reset();
    plusMenu_.reset();
    minusMenu_.reset();
    bottomColor_.reset();
    frameColor_.reset();
    iconColor_.reset();
    // This call is virtual: a derived bar's override runs here too, before the rest of that bar's
    // own generalInit.
    deleteBaseImages();
    needsColors_ = true;
    redrawObserver_ = themeobservers::observe("KXRedrawTablesNotification", selfRef<BottomBarPlusMinus>(),
                                              &BottomBarPlusMinus::tableRedrawNotification);
}

// Does nothing once the object counts as deleted. Observation stops first so that no redraw
// notification arrives during teardown, and the base class goes last.
void BottomBarPlusMinus::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(redrawObserver_);
    newButton_.reset();
    deleteButton_.reset();
    KXSpriteView::prepareToBeDeleted();
}

// Having a menu widens the button, so the sprites must be laid out again. The menu is held weakly:
// when its owner lets it go, plusMenu() answers nullptr and actions go to the delegate.
void BottomBarPlusMinus::setPlusMenu(const Ref<ui::Menu>& menu) {
    plusMenu_ = menu;
    setSpritesNeedUpdate(true);
}

void BottomBarPlusMinus::setMinusMenu(const Ref<ui::Menu>& menu) {
    minusMenu_ = menu;
    setSpritesNeedUpdate(true);
}

void BottomBarPlusMinus::buttonAction(const Ref<KXSprite>& sprite, const Ref<ui::Menu>& menu, DelegateMethod method) {
    if (!sprite || deleted()) return;
    if (menu) {
        // Drags and releases are dropped here, so one press opens the menu once.
        if (sprite->lastActionType() != kKXSpriteMouseDown) return;
        ui::Event e = lastMouseEvent();
        // The view handles a mouse-up before the menu opens, made from the last mouse event, so
        // the press is not left open while the menu is up.
        mouseUp(e);
        menu->popUpContextMenu(e, this);
        return;
    }
    // The local reference holds the delegate for the length of the call; a delegate that is gone
    // is skipped.
    if (Ref<BottomBarDelegateProtocol> d = delegate()) (d.get()->*method)(this, sprite);
    setNeedsDisplay(true);
}

void BottomBarPlusMinus::newButtonAction(const Ref<KXSprite>& sprite) {
    buttonAction(sprite, plusMenu(), &BottomBarDelegateProtocol::barPlusSpriteAction);
}

void BottomBarPlusMinus::deleteButtonAction(const Ref<KXSprite>& sprite) {
    buttonAction(sprite, minusMenu(), &BottomBarDelegateProtocol::barMinusSpriteAction);
}

void BottomBarPlusMinus::keyDown(const ui::Event& e) { appservices::keyPressed(e); }
void BottomBarPlusMinus::keyUp(const ui::Event& e) { appservices::keyPressed(e); }

Ref<ui::Image> BottomBarPlusMinus::tinted(const char* name, const ui::Color& tint) {
    return images::tintedImageWithColor(controlart::imageNamed(name), tint);
}

// Fills empty slots and leaves loaded icons alone, so a new tint shows only after
// deleteBaseImages. The mutex is not recursive: an override must call this before taking the lock
// itself.
void BottomBarPlusMinus::loadBaseImagesWithTintColor(const ui::Color& tint) {
    std::lock_guard<std::mutex> g(imageLock_);
    if (!plusImage_) plusImage_ = tinted("PlusButton", tint);
    if (!minusImage_) minusImage_ = tinted("MinusButton", tint);
    if (!disclosureTriangleImage_) disclosureTriangleImage_ = tinted("DisclosureTriangle", tint);
}

void BottomBarPlusMinus::deleteBaseImages() {
    std::lock_guard<std::mutex> g(imageLock_);
    plusImage_.reset();
    minusImage_.reset();
    disclosureTriangleImage_.reset();
}

// Answers a counted reference taken under the lock, so the caller can go on drawing the image
// after deleteBaseImages has cleared the slot.
Ref<ui::Image> BottomBarPlusMinus::plusImage() const {
    std::lock_guard<std::mutex> g(imageLock_);
    return plusImage_;
}

Ref<ui::Image> BottomBarPlusMinus::minusImage() const {
    std::lock_guard<std::mutex> g(imageLock_);
    return minusImage_;
}

// Runs from the notification and from drawRect. The flag is cleared only when a supplier delivers
// table attributes; otherwise it stays set and the next draw tries again.
void BottomBarPlusMinus::tableRedrawNotification() {
    needsColors_ = true;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) {
        loadBaseImagesWithTintColor(kFallbackIcon);
        return;
    }
    // The old icons must go first, because loading keeps whatever is already in a slot and the old
    // tint would stay.
    deleteBaseImages();
    std::optional<TableAttribs> attribs = supplier->tableAttribs();
    if (attribs) {
        // A colour missing from the attributes leaves the earlier value in place.
        if (attribs->fill) bottomColor_ = attribs->fill;
        if (attribs->frame) frameColor_ = attribs->frame;
        if (attribs->textAttribs && attribs->textAttribs->color) {
            iconColor_ = attribs->textAttribs->color;
            loadBaseImagesWithTintColor(*iconColor_);
        }
        setNeedsDisplay(true);
        needsColors_ = false;
    }
    // A supplier without a text colour still leaves icons to draw.
    loadBaseImagesWithTintColor(iconColor_.value_or(kFallbackIcon));
}

// The nearest supplier may differ under a new superview, so colours are looked up again at the
// next draw.
void BottomBarPlusMinus::viewDidMoveToSuperview() {
    needsColors_ = true;
    setNeedsDisplay(true);
}

void BottomBarPlusMinus::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

// With a height of 21 the width is 21 without a menu and 21 + floor(10.5) = 31 with one.
double BottomBarPlusMinus::buttonWidth(double h, bool hasMenu) { return hasMenu ? h + std::floor(h / 2) : h; }

// The minus button starts one unit inside the plus button so that their outlines share an edge: at
// height 21 with a plus menu, plus covers 0 to 31 and minus starts at 30. The base class call
// comes after the rectangles are set.
void BottomBarPlusMinus::updateSprites() {
    const double h = bounds().height();
    const double plusWidth = buttonWidth(h, plusMenu() != nullptr);
    if (Ref<KXSprite> plus = newButton()) plus->setRect(gfx::Rect(0, 0, plusWidth, h));
    if (Ref<KXSprite> minus = deleteButton())
        minus->setRect(gfx::Rect(plusWidth - 1, 0, buttonWidth(h, minusMenu() != nullptr), h));
    KXSpriteView::updateSprites();
}

// The order matters: the colour pass loads the icons and the layout sets the rectangles that the
// sprites then draw with. The bar's frame comes last, so it lies over the buttons' edges.
void BottomBarPlusMinus::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    noteSize(frame().size);
    if (needsColors_) tableRedrawNotification();
    updateSpritesIfNeeded();
    const gfx::Rect b = bounds();
    const ui::Color base = bottomColor_.value_or(ui::Color::white(0.9));
    ctx.saveGState();
    // Copy replaces what is underneath instead of blending, which suits a view that reports itself
    // opaque. The saved state keeps this mode from reaching the sprites.
    ctx.setBlendMode(gfx::BlendMode::Copy);
    bezierpaths::drawThreePieceGradientInRect(ctx, b, {base.red, base.green, base.blue, 1.0});
    ctx.restoreGState();
    if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(dirty, &ctx);
    ctx.setFillColor(frameColor_.value_or(ui::Color::white(0.2)));
    controlart::frameRect(ctx, b);
}

// Both parts must hold: a button still being tracked looks unpressed when its last action fell
// outside its bounds.
bool BottomBarPlusMinus::pressed(const Ref<KXSprite>& sprite) const {
    return sprite->trackingFlag() && sprite->lastActionInBounds();
}

void BottomBarPlusMinus::outlineButton(gfx::Context& ctx, const Ref<KXSprite>& sprite) {
    // Without a theme frame colour an unpressed button is outlined in the bar's fallback grey.
    ctx.setFillColor(pressed(sprite) ? ui::Color::white(0.3) : frameColor_.value_or(ui::Color::white(0.2)));
    controlart::frameRect(ctx, sprite->rect());
}

void BottomBarPlusMinus::drawIconButton(const Ref<KXSprite>& sprite, const Ref<ui::Image>& icon, bool hasMenu,
                                        double inset, double triangleDrop) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (!ctx || !sprite) return;
    const gfx::Rect r = sprite->rect();
    gfx::Rect square = r.insetBy(inset, inset).integral();
    // The icon stays square however wide the button is, which leaves the extra width to the
    // triangle. A 31 by 21 button at the origin with inset 4 gives a 13 by 13 square at 4, 4, and
    // with a drop of 1 the triangle goes to 19, 3.
    square.size.width = square.height();
    if (pressed(sprite)) bezierpaths::drawDarkGradientInRect(*ctx, r);
    if (icon) ctx->drawImage(*icon, square);
    Ref<ui::Image> triangle;
    {
        // The lock covers just the copy of the reference, not the drawing.
        std::lock_guard<std::mutex> g(imageLock_);
        triangle = disclosureTriangleImage_;
    }
    if (hasMenu && triangle)
        ctx->drawImage(*triangle, gfx::Rect(gfx::Point{square.x() + square.width() + 2, square.y() - triangleDrop},
                                            triangle->size()));
    outlineButton(*ctx, sprite);
}

void BottomBarPlusMinus::drawArrowButton(const Ref<KXSprite>& sprite, const Ref<ui::Image>& arrow) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (!ctx || !sprite) return;
    const gfx::Rect r = sprite->rect();
    if (pressed(sprite)) bezierpaths::drawDarkGradientInRect(*ctx, r);
    if (arrow) {
        gfx::Size s = arrow->size();
        // Half the image size is taken off the centre: a 9 wide arrow in a button from 179 to 200
        // starts at 189.5 - 4.5 = 185.
        ctx->drawImage(*arrow, gfx::Rect(r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height));
    }
    outlineButton(*ctx, sprite);
}

void BottomBarPlusMinus::drawNewButton(const Ref<KXSprite>& sprite) {
    drawIconButton(sprite, plusImage(), plusMenu() != nullptr, 4, 1);
}

void BottomBarPlusMinus::drawDeleteButton(const Ref<KXSprite>& sprite) {
    drawIconButton(sprite, minusImage(), minusMenu() != nullptr, 4, 1);
}
