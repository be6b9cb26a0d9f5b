/*
 * Draws a two-state button in GL and turns mouse presses into state changes of its model. The
 * state lives in the model: layout, drawing and mouse calls fetch it anew through button() and
 * give up when there is none. A press on the background sprite stores the new state; for a
 * momentary button it first raises the base class's extra-redraw flag, which drawing and label
 * styling read to choose the transition colours until one draw has passed. updateSprites has to
 * fill the outline buffers before drawOverlay can show an outline.
 */
#include "app/uiviews/glviews/ButtonUIObjectView.h"

#include <cmath>

#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "kits/glkit/text/FontAtlasLabel.h"

ButtonUIObjectView::ButtonUIObjectView(const gfx::Rect& frame) : KXUIObjectView(frame) {}

void ButtonUIObjectView::generalInit() {
    // Runs first because it makes the link that adoptLocalModel registers with the model.
    KXUIObjectView::generalInit();
    Ref<ButtonUIObject> model = ButtonUIObject::make();
    titleGL_ = FontAtlasLabel::initWithString(model->title(), 2, true);
    title2GL_ = FontAtlasLabel::initWithString(model->title2(), 2, true);
    for (const Ref<FontAtlasLabel>& l : {titleGL_, title2GL_}) l->setPadding({0, 0});
    adoptLocalModel(model);
    // Needs both labels and the adopted model; with one of them absent it would return without
    // styling anything.
    updateLabelFontAttribs();
}

// A model of another kind gives null here, so callers treat it just like having no model.
Ref<ButtonUIObject> ButtonUIObjectView::button() const {
    return deleted() ? nullptr : std::dynamic_pointer_cast<ButtonUIObject>(myObject());
}

void ButtonUIObjectView::inspectModel(Inspect how) { inspectAs<ButtonUIObject>(how); }

// ---- pass-throughs

void ButtonUIObjectView::setTarget(const Ref<Object>& target) {
    if (Ref<ButtonUIObject> m = button()) m->setTarget(target);
}

void ButtonUIObjectView::setAction(KXUIObject::ActionFn action) {
    if (Ref<ButtonUIObject> m = button()) m->setAction(std::move(action));
}

bool ButtonUIObjectView::boolValue() const {
    Ref<ButtonUIObject> m = button();
    return m && m->boolValue();
}

void ButtonUIObjectView::setBoolValue(bool value, bool output) {
    if (Ref<ButtonUIObject> m = button()) m->setBoolValueAndOutput(value, output);
}

int64_t ButtonUIObjectView::buttonType() const {
    Ref<ButtonUIObject> m = button();
    return m ? m->buttonType() : 0;
}

void ButtonUIObjectView::setButtonType(int64_t type) {
    if (Ref<ButtonUIObject> m = button()) m->setButtonType(type);
}

void ButtonUIObjectView::setTitle(const std::string& title) {
    if (Ref<ButtonUIObject> m = button()) m->setTitle(title);
    // The label is set as well as the model, so the text changes even without a model. With one,
    // updateLabelFontAttribs reads the title back from it.
    if (titleGL_) titleGL_->setString(title);
}

void ButtonUIObjectView::setTitle2(const std::string& title) {
    if (Ref<ButtonUIObject> m = button()) m->setTitle2(title);
    if (title2GL_) title2GL_->setString(title);
}

void ButtonUIObjectView::setButtonDrawType(int64_t type) {
    if (drawType_.exchange(type) == type) return;
    // The draw type decides the radius in updateSprites, so a redraw without a new layout would
    // keep the old corners.
    KXView::setSpritesNeedUpdate(true);
    setNeedsRender();
}

// ---- transition look

void ButtonUIObjectView::updateLabelFontAttribs() {
    // Runs whenever the extra-redraw flag flips, in both directions, which is how the titles take
    // the transition colour and later get their own back.
    Ref<ButtonUIObject> m = button();
    if (!m || !titleGL_ || !title2GL_) return;
    const Value colors = m->getRelevantColorDict();
    if (!colors.isDictionary()) return;
    const bool flash = needsExtraRedraw();
    auto apply = [&](FontAtlasLabel& label, const char* key) {
        // A theme without a colour under the key leaves the label in the colour it had.
        if (auto c = textColorOf(colors, key)) label.setTextColor(c->red, c->green, c->blue, c->alpha);
    };
    apply(*titleGL_, flash ? "transitionFontAttribs" : "offFontAttribs");
    apply(*title2GL_, flash ? "transitionFontAttribs" : "onFontAttribs");
    titleGL_->setString(m->title());
    title2GL_->setString(m->title2());
}

// ---- layout and drawing

void ButtonUIObjectView::updateSprites() {
    // The base layout places the background sprite, whose rect the rounded outline below is built
    // from.
    KXUIObjectView::updateSprites();
    Ref<ButtonUIObject> m = button();
    if (!m) return;
    const Value colors = m->getRelevantColorDict();
    if (!colors.isDictionary()) return;
    const double m2 = localToBackingBoundsMultiplier();
    const double R = drawType_.load() == 2 ? 0 : colors["radius"].toDouble();
    // Rounded corners use N = 6, giving 25 outline and 28 mask vertices; a square button gets the
    // 5 of a closed rectangle and no masks.
    const int N = R != 0 ? 6 : 1;
    // The outline routine writes four corner fans of N + 1 vertices whenever it rounds.
    allocStrokeAndCornerVerts(4 * N + 1, R != 0 ? 4 * (N + 1) : 0);
    // The theme's radius is in points: 4 becomes 8 backing pixels at a multiplier of 2.
    populateStrokeAndCornerVerticesWithRadius(R * m2, N);
}

void ButtonUIObjectView::drawBgSprite(const Ref<KXSprite>& sprite) {
    Ref<ButtonUIObject> m = button();
    Ref<gl::Context> ctx = spriteCtx();
    if (!m || !sprite || !ctx) return;
    const Value colors = m->getRelevantColorDict();
    if (!colors.isDictionary()) return;
    // The flash takes precedence over the state when colours and tiles are chosen.
    const bool flash = needsExtraRedraw(), on = m->boolValue();
    const gfx::Rect r = sprite->rect();
    if (auto fill = colorOf(colors, flash ? "transitionFillColor" : on ? "onFillColor" : "offFillColor"))
        gradientFill(r, *fill, ctx);
    if (ButtonImageTiles::Shown tiles = m->imageTile();
        tiles && tiles.tileSize.width > 0 && tiles.tileSize.height > 0) {
        // The strip holds the off, transition and on tiles from left to right; a tile is fitted
        // into the sprite keeping its proportions.
        const gfx::Size t = tiles.tileSize;
        // With tiles 20 wide, the source starts at 0 for off, 20 for the transition and 40 for on.
        const double x = flash ? t.width : on ? 2 * t.width : 0;
        // The smaller ratio makes both sides fit: a 20 x 10 tile in a 60 x 20 sprite is scaled by
        // 2 to 40 x 20, leaving 10 on either side.
        const double k = std::min(r.width() / t.width, r.height() / t.height);
        const gfx::Rect dst(r.midX() - t.width * k / 2, r.midY() - t.height * k / 2, t.width * k, t.height * k);
        drawImage(tiles.strip, gfx::Rect(x, 0, t.width, t.height), dst);
        return;
    }
    const Ref<FontAtlasLabel>& label = on ? title2GL_ : titleGL_;
    if (!label) return;
    const double k = localToBackingBoundsMultiplier();
    const gfx::Size s = label->labelSize();
    // The sprite's rect is in backing pixels but drawLabel takes points, hence the division. A
    // 160-wide sprite at 0 with a 30-wide label and k = 2 gives (80 - 30) / 2 = 25.
    const double x = std::round((r.width() * 0.5 - s.width * k * 0.5 + r.x()) / k);
    const double y = std::round((r.height() * 0.5 - s.height * k * 0.5 + r.y()) / k);
    drawLabel(*label, {x, y}, ctx, k);
}

void ButtonUIObjectView::drawOverlay(const Ref<gl::Context>&) {
    Ref<ButtonUIObject> m = button();
    if (!m) return;
    // The order matters: the masks cut the square fill, the outline covers their edge, and the
    // veils tint the finished button.
    drawCornerMasks();
    const Value colors = m->getRelevantColorDict();
    const bool flash = needsExtraRedraw(), on = m->boolValue();
    drawOutline(colorOf(colors, flash ? "transitionStrokeColor" : on ? "onStrokeColor" : "offStrokeColor"));
    drawStateVeils(m);
}

void ButtonUIObjectView::actionBgSprite(const Ref<KXSprite>& sprite) {
    Ref<ButtonUIObject> m = button();
    if (!sprite || !m || !m->enabled()) return;
    const int type = beginAction(sprite);
    // beginAction leaves a drag's type as it is, so rightGesture() tells a right drag from a left
    // one.
    if (type == kDrag && rightGesture()) {
        if (m->canActAsDSDragSource()) beginDataSourceDrag();
        return;
    }
    if (type == kRightRelease) {
        // Releasing outside the button cancels the menu.
        if (sprite->lastActionInBounds()) openContextualMenu();
        return;
    }
    // This also ends a shift press, for which beginAction has done the work and answered 0.
    if (type != kPress || rightGesture()) return;
    const bool momentary = m->buttonType() == ButtonUIObject::kMomentary;
    // Raised before the output, so a redraw that the output causes already shows the transition.
    if (momentary) setNeedsExtraRedraw();
    m->setBoolValueAndOutput(momentary ? true : !m->boolValue(), true);
    setNeedsRender();
}

void ButtonUIObjectView::actionPresetSprite(const Ref<KXSprite>& sprite) {
    Ref<ButtonUIObject> m = deleted() ? nullptr : button();
    if (!sprite || !m || !m->enabled()) return;
    if (sprite->lastActionType() == kRightPress) {
        // The preset's menu opens at the press, not at the release as on the background.
        if (!m->inspected()) ButtonUIObject::inspectThisObject(m);
        openContextualMenu();
        return;
    }
    KXUIObjectView::actionPresetSprite(sprite);
}

void ButtonUIObjectView::openContextualMenu() {
    if (deleted()) return;
    if (Ref<ui::Menu> menu = ButtonUIObjectControl::contextualMenuFor(button(), menuModels_)) popUpContextualMenu(menu);
}
