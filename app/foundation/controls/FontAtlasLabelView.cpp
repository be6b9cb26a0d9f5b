/*
 * Shows one atlas label inside a GL view. generalInit creates the label, so settings made before
 * it has run are lost; prepareToBeDeleted drops it, after which setters do nothing, drawing
 * returns early and the size getters fall back to 1 x 1. The label itself holds the text, colours
 * and multiplier, and this view keeps no copy of them. Changing the text leaves the frame alone
 * until snapFrameSizeToLabelSize is called.
 */
#include "app/foundation/controls/FontAtlasLabelView.h"

#include <GL/gl.h>

#include <cmath>

#include "platform/gl/ContextLock.h"

void FontAtlasLabelView::generalInit() {
    KXView::generalInit();
    label_ = FontAtlasLabel::initWithString("-");
}

void FontAtlasLabelView::prepareToBeDeleted() {
    label_.reset();
    KXView::prepareToBeDeleted();
}

void FontAtlasLabelView::drawRectInContext(const gfx::Rect&, const Ref<gl::Context>& ctx) {
    if (!label_ || !ctx) return;
    // Hosted, the container's scale is the one the pixels have.
    if (containerView()) label_->setBackingMultiplier(localToBackingBoundsMultiplier());
    // With a multiplier of 2 the scale is 0.5, so a label 80 pixels wide covers 40 points.
    const double scale = 1.0 / label_->backingMultiplier();
    gl::ContextLock lock(ctx);
    if (!lock) return;
    glMatrixMode(GL_MODELVIEW);
    // Pushed after the early returns, so each push meets its pop and the scale does not pile up
    // from one draw to the next.
    glPushMatrix();
    glScaled(scale, scale, 1);
    label_->drawInContext(ctx);
    glPopMatrix();
}

void FontAtlasLabelView::setString(const std::string& string) {
    if (label_) label_->setString(string);
}

void FontAtlasLabelView::snapFrameSizeToLabelSize() {
    if (!label_) return;
    const gfx::Size size = label_->labelSize();
    gfx::Rect next = frame();
    // A label of 40.2 x 12 gives a frame of 41 x 12.5: the width is rounded up to a whole number,
    // the height is not.
    next.size = gfx::Size{std::ceil(size.width + 0.5), size.height + 0.5};
    setFrame(next);
}

void FontAtlasLabelView::setCacheAsVBO(bool cache) {
    if (label_) label_->setCacheAsVBO(cache);
}
bool FontAtlasLabelView::cacheAsVBO() const { return label_ && label_->cacheAsVBO(); }
void FontAtlasLabelView::setTextColor(double r, double g, double b, double a) {
    if (label_) label_->setTextColor(r, g, b, a);
}
void FontAtlasLabelView::setBGColor(double r, double g, double b, double a) {
    if (label_) label_->setBGColor(r, g, b, a);
}
void FontAtlasLabelView::setStrokeColor(double r, double g, double b, double a) {
    if (label_) label_->setStrokeColor(r, g, b, a);
}
void FontAtlasLabelView::setFontAttributes(const std::optional<KXFontAttributes>& attributes) {
    if (label_) label_->setFontAttributes(attributes);
}
void FontAtlasLabelView::setFontName(const std::string& name) {
    if (label_) label_->setFontName(name);
}
void FontAtlasLabelView::setFontSize(double size) {
    if (label_) label_->setFontSize(size);
}
void FontAtlasLabelView::setAntialias(bool antialias) {
    if (label_) label_->setAntialias(antialias);
}
void FontAtlasLabelView::setPadding(gfx::Size padding) {
    if (label_) label_->setPadding(padding);
}
void FontAtlasLabelView::setRoundFlag(uint64_t mask) {
    if (label_) label_->setRoundFlag(mask);
}
void FontAtlasLabelView::setRoundAmount(double radius) {
    if (label_) label_->setRoundAmount(radius);
}
// Lasts while the view has no container; once hosted, the next draw replaces it with the view's
// own multiplier.
void FontAtlasLabelView::setLocalToBackingBoundsMultiplier(double multiplier) {
    if (label_) label_->setBackingMultiplier(multiplier);
}
gfx::Size FontAtlasLabelView::labelSize() const { return label_ ? label_->labelSize() : gfx::Size{1, 1}; }
gfx::Size FontAtlasLabelView::textSize() const { return label_ ? label_->textSize() : gfx::Size{1, 1}; }
