/*
 * Keeps a running time as four fields and paints it as text over a cleared background. Setting the
 * time only stores the fields; the background sprite's draw callback formats whatever is stored
 * when it runs. A change of format supplier stores the new colours and drops the label, which the
 * next draw builds again. One lock covers the fields, colours, label and last drawn text, since
 * they are used from different threads.
 */
#include "app/video_io/CaptureInputControllerSMPTEView.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

Ref<CaptureInputControllerSMPTEView> CaptureInputControllerSMPTEView::initWithFrame(const gfx::Rect& frame) {
    return makeView<CaptureInputControllerSMPTEView>(frame);
}

void CaptureInputControllerSMPTEView::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    setFlushMode(0);
    setFenceMode(2);
}

// Whole seconds are split by integer division and the frames come from the fraction: 3725.5 gives
// 1 hour, 2 minutes, 5 seconds and frame 15. Non-finite values must be replaced before the cast,
// which is undefined for them.
CaptureInputControllerSMPTEView::Fields CaptureInputControllerSMPTEView::fieldsOf(double t) {
    if (!std::isfinite(t) || t < 0) t = 0;
    const auto whole = int64_t(std::floor(t));
    return {whole / 3600, whole / 60 % 60, whole % 60, int64_t(std::floor((t - double(whole)) * 30)) % 30};
}

std::string CaptureInputControllerSMPTEView::textOf(const Fields& f) {
    char buf[96];
    // Two digits are a minimum, so 100 hours print as "100".
    std::snprintf(buf, sizeof buf, "%.2ld:%.2ld:%.2ld.%.2ld", long(f.hours), long(f.minutes), long(f.seconds),
                  long(f.frames));
    return buf;
}

void CaptureInputControllerSMPTEView::setSMPTE(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames) {
    std::lock_guard guard(drawingLock_);
    fields_ = {hours, minutes, seconds, frames};
}

void CaptureInputControllerSMPTEView::setSMPTECounter(double t) {
    const Fields f = fieldsOf(t);
    setSMPTE(f.hours, f.minutes, f.seconds, f.frames);
}

std::string CaptureInputControllerSMPTEView::text() const {
    std::lock_guard guard(drawingLock_);
    return textOf(fields_);
}

std::string CaptureInputControllerSMPTEView::drawnText() const {
    std::lock_guard guard(drawingLock_);
    return drawnText_;
}

void CaptureInputControllerSMPTEView::formatSupplierMayHaveChanged() {
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) {
        KXLog("\t\terr: formatSupplier nil in %s", __func__);
        return;
    }
    // The supplier is asked before the lock is taken, so its code does not run with drawing held
    // up. A value it does not give leaves the former one in place.
    const std::optional<TextAttribs> attribs = supplier->textLabelAttribs();
    if (!attribs) KXLog("\t\terr: textAttribs nil in %s", __func__);
    const std::optional<ui::Color> bg = supplier->bgColor();
    std::lock_guard guard(drawingLock_);
    if (attribs) textAttribs_ = attribs;
    if (bg) clearColor_ = *bg;
    smpteLabel_.reset();  // made again in the new attributes at the next draw
}

void CaptureInputControllerSMPTEView::updateSprites() {
    keepBackgroundSprite(bgSprite_, &CaptureInputControllerSMPTEView::drawBgSprite);
}

void CaptureInputControllerSMPTEView::drawBgSprite(const Ref<KXSprite>&) {
    auto ctx = gl::Context::current();
    if (!ctx) return;
    std::lock_guard guard(drawingLock_);
    glClearColor(float(clearColor_.red), float(clearColor_.green), float(clearColor_.blue), float(clearColor_.alpha));
    glClear(GL_COLOR_BUFFER_BIT);
    const double multiplier = localToBackingBoundsMultiplier();
    if (!smpteLabel_) {
        // The placeholder text is replaced below. Font and colour are applied only here, so new
        // attributes need a new label.
        smpteLabel_ = FontAtlasLabel::initWithString("a", multiplier);
        smpteLabel_->setCacheAsVBO(false);
        if (textAttribs_ && textAttribs_->font) smpteLabel_->setFont(textAttribs_->font->fontDescription());
        const ui::Color c =
            textAttribs_ && textAttribs_->color ? *textAttribs_->color : ui::Color::deviceRGB(0.9, 0.9, 0.9);
        smpteLabel_->setTextColor(c.red, c.green, c.blue, c.alpha);
    }
    const std::string text = textOf(fields_);
    // Draws within the same thirtieth of a second leave the label's text alone.
    if (smpteLabel_->string() != text) smpteLabel_->setString(text);
    drawnText_ = text;
    drawLabelInContext(*smpteLabel_, {0, 0}, ctx, multiplier);
}
