/*
 * Draws a closed pop-up button and opens its menu on a press, while the items and the selection
 * stay in the model. Calls reach that model through popUp(), so the pass-throughs do nothing once
 * the view is deleted or shows no pop-up model. A layout pass works out the arrow and its round
 * badge, and drawing later reads those vertices under arrowLock_. Colours are looked up through
 * colorDict() at each use, with needsExtraRedraw() choosing between the resting and the transition
 * set.
 */
#include "app/uiviews/glviews/PopUpButtonUIObjectView.h"

#include <GL/gl.h>

#include <cmath>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXSpriteView.h"

PopUpButtonUIObjectView::PopUpButtonUIObjectView(const gfx::Rect& frame) : KXUIObjectView(frame) {}

void PopUpButtonUIObjectView::generalInit() {
    KXUIObjectView::generalInit();
    Ref<PopUpButtonUIObject> model = PopUpButtonUIObject::make();
    titleGL_ = FontAtlasLabel::initWithString(model->displayString(), 2, true);
    titleGL_->setPadding({0, 0});
    adoptLocalModel(model);
    // Comes last because it needs both the label made above and the colours of the model just
    // adopted.
    updateLabelFontAttribs();
}

Ref<PopUpButtonUIObject> PopUpButtonUIObjectView::popUp() const {
    // Null when the view is deleted or when the shown object is not a pop-up, so callers keep the
    // result in a local and test it once.
    return deleted() ? nullptr : std::dynamic_pointer_cast<PopUpButtonUIObject>(myObject());
}

void PopUpButtonUIObjectView::inspectModel(Inspect how) { inspectAs<PopUpButtonUIObject>(how); }

bool PopUpButtonUIObjectView::acceptsDataSourceKey(const std::string& key) const {
    return key == "StringNodeReceiver" || key == "IndexNodeReceiver" || key == "FloatNodeReceiver";
}

bool PopUpButtonUIObjectView::acceptsOSCValueType(int32_t type) const {
    // Types 11 and 12 are refused here whatever the base class says; it decides on the rest.
    return type != 11 && type != 12 && KXUIObjectView::acceptsOSCValueType(type);
}

Value PopUpButtonUIObjectView::colorDict() const {
    Ref<PopUpButtonUIObject> m = popUp();
    if (!m) return Value();
    Value colors = m->getRelevantColorDict();
    if (colors.isDictionary()) return colors;
    // Fallback when the model has no dictionary of its own: an inspected model without a receiver,
    // for example, reads "selected" then "unsync". If that is no dictionary either, the result is
    // an empty Value, which callers test with isDictionary().
    colors = buttontheme::colorDict()->valueAt(
        {m->inspected() ? "selected" : "unselected", m->usingAReceiver() ? "sync" : "unsync"});
    return colors.isDictionary() ? colors : Value();
}

// ---- pass-throughs

void PopUpButtonUIObjectView::setTarget(const Ref<Object>& target) {
    if (Ref<PopUpButtonUIObject> m = popUp()) m->setTarget(target);
}

void PopUpButtonUIObjectView::setAction(KXUIObject::ActionFn action) {
    if (Ref<PopUpButtonUIObject> m = popUp()) m->setAction(std::move(action));
}

void PopUpButtonUIObjectView::addItemsWithTitles(const std::vector<std::string>& titles) {
    if (Ref<PopUpButtonUIObject> m = popUp()) m->addItemsWithTitles(titles);
}

void PopUpButtonUIObjectView::selectItemAtIndex(int32_t index, bool output) {
    if (Ref<PopUpButtonUIObject> m = popUp()) m->selectItemAtIndex(index, output);
}

int32_t PopUpButtonUIObjectView::indexOfSelectedItem() const {
    Ref<PopUpButtonUIObject> m = popUp();
    return m ? m->selectedItemIndex() : -1;
}

// ---- display string and transition look

void PopUpButtonUIObjectView::setDisplayString(const std::string& text) {
    if (deleted() || !titleGL_) return;
    titleGL_->setString(text);
    setNeedsRender();
}

std::string PopUpButtonUIObjectView::displayString() const { return titleGL_ ? titleGL_->string() : std::string(); }

void PopUpButtonUIObjectView::updateLabelFontAttribs() {
    if (deleted() || !titleGL_) return;
    const Value colors = colorDict();
    // Uses the same key choice as drawBgSprite, so label and badge share a colour. Without a
    // colour under that key the label keeps the one it had.
    if (auto c = textColorOf(colors, needsExtraRedraw() ? "transitionFontAttribs" : "offFontAttribs"))
        titleGL_->setTextColor(c->red, c->green, c->blue, c->alpha);
}

// ---- layout

std::array<float, 9> PopUpButtonUIObjectView::arrowVerts() const {
    std::lock_guard g(arrowLock_);
    return arrowVerts_;
}

int PopUpButtonUIObjectView::arrowBGVertCount() const {
    std::lock_guard g(arrowLock_);
    return int(arrowBGVerts_.size() / 3);
}

std::vector<float> PopUpButtonUIObjectView::copyArrowBGVerts() const {
    std::lock_guard g(arrowLock_);
    return arrowBGVerts_;
}

void PopUpButtonUIObjectView::updateSprites() {
    KXUIObjectView::updateSprites();
    if (deleted()) return;
    const double m = localToBackingBoundsMultiplier();
    const Value colors = colorDict();
    if (colors.isDictionary()) {
        const double R = colors["radius"].toDouble();
        // Counts and points per corner change together: with a radius 25 = 4 * 6 + 1 and 28 = 4 *
        // 7, without one 5 = 4 * 1 + 1 and no corner vertices. The radius is scaled to backing
        // pixels, like the sprite rects.
        allocStrokeAndCornerVerts(R != 0 ? 25 : 5, R != 0 ? 28 : 0);
        populateStrokeAndCornerVerticesWithRadius(R * m, R != 0 ? 6 : 1);
    }
    Ref<KXSprite> bg = bgSprite();
    if (!bg) return;
    const gfx::Rect r = bg->rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The arrow's size and place follow from the height alone. For a background of 100 x 20 at the
    // origin the x values are 90, 95 and 85, and the y values 6.67, 13.33 and 13.33.
    const double ax[3] = {x + w - 0.5 * h, x + w - 0.25 * h, x + w - 0.75 * h};
    const double ay[3] = {y + h / 3, y + 2 * h / 3, y + 2 * h / 3};
    const double minX = std::min({ax[0], ax[1], ax[2]}), maxX = std::max({ax[0], ax[1], ax[2]});
    const double minY = std::min({ay[0], ay[1], ay[2]}), maxY = std::max({ay[0], ay[1], ay[2]});
    const double s = std::max(maxX - minX, maxY - minY);
    // The negative inset grows the square by 2 on each side. The arrow above is 10 wide and 6.67
    // high, so the square goes from side 10 to 14, and the badge gets radius 7 around (90, 10).
    const gfx::Rect square = gfx::Rect(minX, (minY + maxY) / 2 - s / 2, s, s).insetBy(-2, -2);
    const double cx = square.midX(), cy = square.midY(), radius = square.width() / 2;
    std::vector<float> badge;
    auto put = [&](double px, double py) {
        badge.push_back(float(px));
        badge.push_back(float(py));
        badge.push_back(0);
    };
    // A fan of one centre and 12 slices of 30 degrees. Each slice adds both its ends, so
    // neighbours repeat a point and the badge has 1 + 24 = 25 vertices.
    put(cx, cy);
    for (int i = 1; i <= 12; ++i)
        for (int a : {(i - 1) * 30, i * 30}) {
            const double rad = a * 3.14159 / 180;
            put(cx + radius * std::cos(rad), cy + radius * std::sin(rad));
        }
    // Taken only after the badge is computed, and held while both shapes are replaced, so drawing
    // can't pair an old arrow with a new badge.
    std::lock_guard g(arrowLock_);
    for (int i = 0; i < 3; ++i) {
        arrowVerts_[size_t(i * 3)] = float(ax[i]);
        arrowVerts_[size_t(i * 3 + 1)] = float(ay[i]);
        arrowVerts_[size_t(i * 3 + 2)] = 0;
    }
    arrowBGVerts_ = std::move(badge);
}

// ---- drawing

void PopUpButtonUIObjectView::drawBgSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> model = popUp();
    Ref<gl::Context> ctx = spriteCtx();
    if (!model || !sprite) return;
    const Value colors = colorDict();
    if (!colors.isDictionary()) return;
    const bool flash = needsExtraRedraw();
    std::optional<ui::Color> fill = colorOf(colors, flash ? "transitionFillColor" : "offFillColor");
    std::optional<ui::Color> text = textColorOf(colors, flash ? "transitionFontAttribs" : "offFontAttribs");
    const gfx::Rect r = sprite->rect();
    const double m = localToBackingBoundsMultiplier();
    if (fill) gradientFill(r, *fill, ctx);
    if (!ctx) return;
    if (titleGL_) {
        const double h = titleGL_->labelSize().height;
        // Positions are divided by m because drawLabel is given view units and the multiplier.
        // With m 2, a sprite 40 high at y 0 and a label 12 high, y is (20 - 12) / 2 = 4.
        const double x = std::round(r.x() / m + 4), y = std::round((r.height() * 0.5 - h * m * 0.5 + r.y()) / m);
        drawLabel(*titleGL_, {x, y}, ctx, m);
    }
    std::lock_guard g(arrowLock_);
    // The badge exists once the first layout made it.
    if (text && !arrowBGVerts_.empty()) {
        setColor(*text, 1);
        drawVertices(GL_TRIANGLE_FAN, arrowBGVerts_);
    }
    // The arrow is a fixed array that holds zeros before layout, so the badge's emptiness is
    // tested for both. Painting it in the fill colour makes it look cut out of the badge.
    if (fill && !arrowBGVerts_.empty()) {
        setColor(*fill, 1);
        drawVerts(GL_TRIANGLES, arrowVerts_.data(), 3);
    }
}

void PopUpButtonUIObjectView::drawOverlay(const Ref<gl::Context>&) {
    Ref<PopUpButtonUIObject> model = popUp();
    if (!model) return;
    drawCornerMasks();
    drawOutline(colorOf(colorDict(), needsExtraRedraw() ? "transitionStrokeColor" : "offStrokeColor"));
    drawStateVeils(model);
}

// ---- mouse

void PopUpButtonUIObjectView::actionBgSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> model = popUp();
    if (!sprite || !model || !model->enabled()) return;
    const int type = beginAction(sprite);
    if (type == kDrag) {
        if (rightGesture() && model->canActAsDSDragSource()) beginDataSourceDrag();
        return;
    }
    if (type == kPress) {
        // Cleared before the menu opens, since popUpMenu() doesn't return until the menu has
        // closed.
        setNeedsExtraRedraw(false);
        popUpMenu();
        return;
    }
    if (type != kRightPress && type != 0) KXView::setSpritesNeedUpdate(true);
}

void PopUpButtonUIObjectView::popUpMenu() {
    Ref<PopUpButtonUIObject> model = popUp();
    Ref<KXSpriteView> container = containerView();
    if (!model || !container) return;
    Ref<ui::Menu> menu;
    {
        // The lock covers only the building of the menu. Holding it while the menu is open would
        // block changes to the items for that whole time.
        std::shared_lock lk(model->menuLock());
        if (Ref<KXMenuRep> rep = model->buttonMenuRep()) menu = rep->createNSMenuFromMe();
    }
    if (!menu) return;
    if (Ref<KXSpriteManager> manager = spriteManager()) manager->terminatePresentMouseSession();
    // The model drops selections while its menu is open and closes it when its items change;
    // the choice is made once the menu has closed.
    WeakRef<ui::Menu> weakMenu = menu;
    model->menuBeginTracking([weakMenu] {
        if (Ref<ui::Menu> m = weakMenu.lock()) m->cancelTracking();
    });
    menu->popUpContextMenu(lastMouseEvent(), container.get());
    model->menuEndTracking();
    if (Ref<ui::MenuItem> chosen = menu->highlightedItem()) chosen->performAction();
}
