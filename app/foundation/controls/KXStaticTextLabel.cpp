/*
 * Draws a themed text label by keeping one GL label and a flag that its colours are due, both
 * under propLock_. A draw takes the flag, runs or queues the colour pass, and then draws the label
 * whose reference it copied out under the lock. The lock is not recursive, so code that holds it
 * calls labelLocked and not the accessors that lock for themselves.
 */
#include "app/foundation/controls/KXStaticTextLabel.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "app/foundation/controls/ThemeObservers.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Image.h"
#include "platform/uitoolbox/KXSpriteView.h"

Ref<KXStaticTextLabel> KXStaticTextLabel::initWithFrame(const gfx::Rect& frame) {
    return makeView<KXStaticTextLabel>(frame);
}

KXStaticTextLabel::KXStaticTextLabel(const gfx::Rect& frame) : KXView(frame) {}

void KXStaticTextLabel::generalInit() {
    {
        std::lock_guard<std::mutex> g(propLock_);
        needsColors_ = true;
        label_.reset();
    }
    KXView::generalInit();
    redrawObserver_ = themeobservers::observe("KXRedrawLabelsNotification", selfRef<KXStaticTextLabel>(),
                                              &KXStaticTextLabel::redrawNotification);
}

void KXStaticTextLabel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(redrawObserver_);
    KXView::prepareToBeDeleted();
}

// A new label has none of the supplier's colours or font yet, so making one also makes a pass due.
const Ref<KXGLStaticTextLabel>& KXStaticTextLabel::labelLocked() {
    if (!label_) {
        label_ = KXGLStaticTextLabel::initWithString("");
        needsColors_ = true;
    }
    return label_;
}

Ref<KXGLStaticTextLabel> KXStaticTextLabel::label() const {
    std::lock_guard<std::mutex> g(propLock_);
    return label_;
}

bool KXStaticTextLabel::needsColors() const {
    std::lock_guard<std::mutex> g(propLock_);
    return needsColors_;
}

void KXStaticTextLabel::setNeedsColors() {
    std::lock_guard<std::mutex> g(propLock_);
    needsColors_ = true;
}

void KXStaticTextLabel::setStringValue(const std::optional<std::string>& s) {
    std::lock_guard<std::mutex> g(propLock_);
    if (label_) {
        // Only the text changes here, so no colour pass is made due.
        label_->setString(s.value_or(""));
    } else {
        label_ = KXGLStaticTextLabel::initWithString(s.value_or(""));
        needsColors_ = true;
    }
}

void KXStaticTextLabel::setLocalToBackingBoundsMultiplier(double multiplier) {
    std::lock_guard<std::mutex> g(propLock_);
    labelLocked()->setLocalToBackingBoundsMultiplier(multiplier);
}

void KXStaticTextLabel::_setSuperview(KXView* superview) {
    KXView::_setSuperview(superview);
    setNeedsColors();
}

void KXStaticTextLabel::formatSupplierMayHaveChanged() {
    views::passFormatSupplierChange(this);
    setNeedsColors();
}

void KXStaticTextLabel::redrawNotification() {
    setNeedsColors();
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    // Without a supplier the flag raised above stays set, even if a draw had just cleared it, and
    // a later draw tries again.
    if (!supplier) return;
    if (std::optional<TextAttribs> attribs = supplier->textLabelAttribs()) {
        std::lock_guard<std::mutex> g(propLock_);
        const Ref<KXGLStaticTextLabel>& l = labelLocked();
        if (attribs->color)
            l->setTextColor(attribs->color->red, attribs->color->green, attribs->color->blue, attribs->color->alpha);
        if (attribs->font) l->setFont(attribs->font->fontDescription());
        l->setBGColor(0, 0, 0, 0);
        l->setPadding({1, 1});
    }
    // Asked for after the lock is released. This is reached without label attributes too, and the
    // pass then still counts as done.
    if (Ref<KXSpriteView> container = containerView()) container->setNeedsDisplay(true);
    std::lock_guard<std::mutex> g(propLock_);
    needsColors_ = false;
}

void KXStaticTextLabel::takePendingColours() {
    bool pending;
    {
        // Read and cleared in one locked step, so draws that come before a queued pass has run do
        // not queue it again.
        std::lock_guard<std::mutex> g(propLock_);
        pending = needsColors_;
        needsColors_ = false;
    }
    if (!pending) return;
    // The pass walks the view tree and asks for a redraw: main-thread work, done outside the lock.
    if (dispatch::isMainThread()) {
        redrawNotification();
        return;
    }
    // The label may be gone or deleted before the main queue gets to the pass. Meanwhile this draw
    // goes on with the old colours, and the pass asks the container for another.
    WeakRef<KXStaticTextLabel> weak = weakSelf<KXStaticTextLabel>();
    dispatch::async(dispatch::main(), [weak] {
        if (auto self = weak.lock(); self && !self->deleted()) self->redrawNotification();
    });
}

void KXStaticTextLabel::drawRectInContext(const gfx::Rect&, const Ref<gl::Context>& ctx) {
    if (!ctx) return;
    takePendingColours();
    Ref<KXGLStaticTextLabel> l;
    {
        std::lock_guard<std::mutex> g(propLock_);
        // The copied reference keeps the label alive once the lock is released.
        l = labelLocked();
    }
    l->setLocalToBackingBoundsMultiplier(localToBackingBoundsMultiplier());
    // Modulating with white leaves the texture's colours as they are.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    // This blend expects colours already multiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    l->drawAtPoint({0, 0}, ctx);
}

void KXStaticTextLabel::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    takePendingColours();
    Ref<KXGLStaticTextLabel> l;
    {
        std::lock_guard<std::mutex> g(propLock_);
        l = labelLocked();
    }
    KXTextBitmap bitmap = l->_allocBitmapRep();
    Ref<ui::Image> image = ui::Image::makeWithRGBA(bitmap.width, bitmap.height, bitmap.pixels.data());
    if (!image) return;
    // The bitmap is in backing pixels: 200 wide at a multiplier of 2 is drawn 100 wide.
    const double m = l->localToBackingBoundsMultiplier();
    ctx.drawImage(*image, gfx::Rect(0, 0, bitmap.width / m, bitmap.height / m));
}
