/*
 * Places a document view inside a clip view from one normalised scroll value, and derives the
 * scroll knobs from the same value. Changes to the value, frame, document or bars end in
 * placeDocument, which moves the document and flags the sprites; updateSprites recomputes the
 * knobs. A dragged knob runs the other way: knobAction turns its position into a value and hands
 * it to scrollToNormalizedVal.
 */
#include "platform/uitoolbox/KXScrollView.h"

#include <GL/gl.h>

#include <algorithm>

#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// A NaN fails the comparison and becomes 0, so it cannot get into value_.
double clamp01(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }
}  // namespace

void KXScrollView::generalInit() {
    KXView::generalInit();
    clip_ = KXView::initWithFrame(contentRect());
    addSubview(clip_);
    for (Ref<KXSprite>* knob : {&hKnob_, &vKnob_}) {
        *knob = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
        (*knob)->setDelegate(selfRef<Object>());
        (*knob)->setDrawCallback(&KXScrollView::drawScroller);
        (*knob)->setActionCallback(&KXScrollView::knobAction);
        (*knob)->setHidden(true);
    }
}

void KXScrollView::prepareToBeDeleted() {
    if (clip_) clip_->prepareToBeDeleted();
    KXView::prepareToBeDeleted();
}

void KXScrollView::setFrame(const gfx::Rect& frame) {
    KXView::setFrame(frame);
    placeDocument();
}

Ref<KXView> KXScrollView::documentView() const {
    if (!clip_) return nullptr;
    std::vector<Ref<KXView>> views = clip_->subviews();
    return views.empty() ? nullptr : views.front();
}

void KXScrollView::setDocumentView(const Ref<KXView>& view) {
    if (!clip_) return;
    for (const Ref<KXView>& old : clip_->subviews()) old->removeFromSuperview();
    {
        std::lock_guard lk(lock_);
        value_ = gfx::Point{0, 0};
    }
    if (view) clip_->addSubview(view);
    placeDocument();
}

void KXScrollView::setShowHScroll(bool show) {
    showH_ = show;
    placeDocument();
}

void KXScrollView::setShowVScroll(bool show) {
    showV_ = show;
    placeDocument();
}

gfx::Point KXScrollView::normalizedScrollVal() const {
    std::lock_guard lk(lock_);
    return value_;
}

void KXScrollView::scrollToNormalizedVal(gfx::Point v) {
    {
        // The block ends the lock before placeDocument, which takes it again through
        // normalizedScrollVal; std::mutex is not recursive, so holding it would deadlock.
        std::lock_guard lk(lock_);
        value_ = gfx::Point{clamp01(v.x), clamp01(v.y)};
    }
    placeDocument();
}

gfx::Rect KXScrollView::contentRect() const {
    gfx::Rect b = bounds();
    double x = 0, y = 0, w = b.width(), h = b.height();
    if (showH_) {
        h = std::max(0.0, h - kScrollerWidth);
        // With y up, the bottom bar lies at y 0 and the content starts above it. Bounds of 200 x
        // 100 with both bars give 190 x 90 at y 10, or at y 0 when flipped.
        if (!flipped()) y = kScrollerWidth;
    }
    if (showV_) w = std::max(0.0, w - kScrollerWidth);
    return gfx::Rect(x, y, w, h);
}

void KXScrollView::placeDocument() {
    // A frame or bar change before generalInit has made the clip view has nothing to place yet.
    if (!clip_) return;
    const gfx::Rect c = contentRect();
    clip_->setFlipped(flipped());
    clip_->setFrame(c);
    if (Ref<KXView> doc = documentView()) {
        const gfx::Point v = normalizedScrollVal();
        const gfx::Size d = doc->frame().size;
        // Only the part that does not fit can scroll. A document 500 high in a content height of
        // 90 has overY 410; at v.y 0.5 its y is -205 in both orientations. Unflipped, v.y 0 gives
        // -410, which puts its top edge at 90, the top of the clip.
        const double overX = std::max(0.0, d.width - c.width()), overY = std::max(0.0, d.height - c.height());
        // In the clip view's coordinates: the document's top-left corner at the top-left at (0, 0).
        const double y = clip_->flipped() ? -v.y * overY : c.height() - d.height + v.y * overY;
        doc->setFrame(gfx::Rect(-v.x * overX, y, d.width, d.height));
    }
    setSpritesNeedUpdate(true);
}

gfx::Rect KXScrollView::trackRect(bool horizontal) const {
    const gfx::Rect b = bounds(), c = contentRect();
    if (horizontal)
        return showH_ ? gfx::Rect(c.x(), flipped() ? b.height() - kScrollerWidth : 0, c.width(), kScrollerWidth)
                      : gfx::Rect();
    return showV_ ? gfx::Rect(b.width() - kScrollerWidth, c.y(), kScrollerWidth, c.height()) : gfx::Rect();
}

gfx::Rect KXScrollView::knobRect(bool horizontal) const {
    const gfx::Rect track = trackRect(horizontal);
    Ref<KXView> doc = documentView();
    if (track.isEmpty() || !doc) return gfx::Rect();
    const gfx::Point v = normalizedScrollVal();
    const gfx::Size d = doc->frame().size;
    if (horizontal) {
        // The knob takes the share of the track that the track is of the document: 190 of 760
        // gives 47.5, and v.x 0.5 puts it 71.25 along. A document that fits gives a full-length
        // knob; the test for 0 avoids a division by zero.
        const double len = d.width > 0 ? track.width() * std::min(1.0, track.width() / d.width) : track.width();
        return gfx::Rect(track.x() + v.x * (track.width() - len), track.y(), len, track.height());
    }
    const double len = d.height > 0 ? track.height() * std::min(1.0, track.height() / d.height) : track.height();
    const double room = track.height() - len;
    // Unflipped, the distance is taken down from maxY, so v.y 0 still puts the knob at the top.
    const double y = flipped() ? track.y() + v.y * room : track.maxY() - len - v.y * room;
    return gfx::Rect(track.x(), y, track.width(), len);
}

void KXScrollView::updateSprites() {
    if (hKnob_) {
        hKnob_->setRect(knobRect(true));
        hKnob_->setHidden(!showH_);
    }
    if (vKnob_) {
        vKnob_->setRect(knobRect(false));
        vKnob_->setHidden(!showV_);
    }
    KXView::updateSprites();
}

void KXScrollView::knobAction(const Ref<KXSprite>& sprite) {
    if (sprite->lastActionType() != kKXSpriteMouseDragged) return;
    const bool horizontal = sprite == hKnob_;
    const gfx::Rect track = trackRect(horizontal);
    gfx::Rect knob = sprite->rect();
    const gfx::Point delta = sprite->mouseDownDelta();
    // mouseDownDelta already leaves out what the knob has moved since the press, so it is added to
    // the current rectangle, not to the one at the press.
    knob.origin.x += delta.x;
    knob.origin.y += delta.y;
    gfx::Point v = normalizedScrollVal();
    if (horizontal) {
        const double room = track.width() - knob.width();
        // A knob that fills its track has no room to move; the value then stays as it was instead
        // of being divided by zero.
        if (room > 0) v.x = (knob.x() - track.x()) / room;
    } else {
        const double room = track.height() - knob.height();
        if (room > 0)
            v.y = flipped() ? (knob.y() - track.y()) / room : (track.maxY() - knob.height() - knob.y()) / room;
    }
    scrollToNormalizedVal(v);
    // Placed from the limited value at once, so a knob dragged past the end stops at the end of
    // its track.
    sprite->setRect(knobRect(horizontal));
}

void KXScrollView::drawScroller(const Ref<KXSprite>& sprite) {
    const bool horizontal = sprite == hKnob_;
    const gfx::Rect track = trackRect(horizontal), knob = sprite->rect();
    // The track has no sprite of its own, so the knob's callback paints it, before the knob that
    // lies on it. Without a drawing context the OpenGL calls below need a current GL context.
    if (gfx::Context* ctx = KXSpriteManager::currentContext()) {
        ctx->setFillColor(ui::Color::white(0.2));
        ctx->fillRect(track);
        ctx->setFillColor(ui::Color::white(0.6));
        ctx->fillRect(knob);
        return;
    }
    glColor4d(0.2, 0.2, 0.2, 1);
    glRectd(track.minX(), track.minY(), track.maxX(), track.maxY());
    glColor4d(0.6, 0.6, 0.6, 1);
    glRectd(knob.minX(), knob.minY(), knob.maxX(), knob.maxY());
}
