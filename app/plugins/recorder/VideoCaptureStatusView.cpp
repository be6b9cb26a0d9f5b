/*
 * Draws one line of text on a dark background and remembers what it drew. The setters store their
 * values under attribLock_; each draw picks the line with lineText(true), which also uses up one
 * draw of a warning, and appends the supplier's detail if there is one. The drawn text and detail
 * are then kept for drawnText() and drawnDetail(), so other threads can ask what was last shown.
 */
#include "app/plugins/recorder/VideoCaptureStatusView.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gl/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

Ref<VideoCaptureStatusView> VideoCaptureStatusView::initWithFrame(const gfx::Rect& frame) {
    return makeView<VideoCaptureStatusView>(frame);
}

void VideoCaptureStatusView::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    setFlushMode(0);
    setFenceMode(2);
}

void VideoCaptureStatusView::prepareToBeDeleted() {
    if (deleted()) return;
    ThreadedCallbackSpriteGLView::prepareToBeDeleted();
}

void VideoCaptureStatusView::setSMPTE(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames) {
    // One lock for all four fields, so a draw can't mix the old seconds with the new minutes.
    std::lock_guard guard(attribLock_);
    hours_ = hours;
    minutes_ = minutes;
    seconds_ = seconds;
    frames_ = frames;
}

void VideoCaptureStatusView::setStatusString(const std::optional<std::string>& status) {
    std::lock_guard guard(attribLock_);
    statusString_ = status;
}

void VideoCaptureStatusView::setWarningString(const std::optional<std::string>& warning) {
    std::lock_guard guard(attribLock_);
    warningString_ = warning;
    // A new warning restarts the count even while another one shows; nullopt ends the warning at
    // once.
    warningStringCount_ = warning ? kWarningDraws : 0;
}

std::string VideoCaptureStatusView::lineText(bool consume) {
    std::lock_guard guard(attribLock_);
    std::string text;
    if (warningString_) {
        text = *warningString_;
        // The old count is tested: starting at 50, the 50th draw finds 1 and drops the warning,
        // after its text was copied for that draw.
        if (consume && warningStringCount_-- <= 1) warningString_.reset();
    } else if (statusString_) {
        text = *statusString_;
    } else {
        char buf[64];
        // Pads to two digits: 1, 2, 3, 4 gives "01:02:03.04".
        std::snprintf(buf, sizeof buf, "%.2ld:%.2ld:%.2ld.%.2ld", long(hours_), long(minutes_), long(seconds_),
                      long(frames_));
        text = buf;
    }
    return text;
}

void VideoCaptureStatusView::setDetailSupplier(std::function<std::optional<std::string>()> supplier) {
    std::lock_guard guard(attribLock_);
    detailSupplier_ = std::move(supplier);
}

std::optional<std::string> VideoCaptureStatusView::detailText() const {
    std::function<std::optional<std::string>()> supplier;
    {
        std::lock_guard guard(attribLock_);
        supplier = detailSupplier_;
    }
    // Called on a copy after the lock is released, since a supplier that used this view's setters
    // would otherwise deadlock on the non-recursive mutex.
    return supplier ? supplier() : std::nullopt;
}

std::string VideoCaptureStatusView::drawnText() const {
    std::lock_guard guard(attribLock_);
    return drawnText_;
}

std::optional<std::string> VideoCaptureStatusView::drawnDetail() const {
    std::lock_guard guard(attribLock_);
    return drawnDetail_;
}

void VideoCaptureStatusView::updateSprites() { keepBackgroundSprite(bgSprite_, &VideoCaptureStatusView::drawBgSprite); }

void VideoCaptureStatusView::drawBgSprite(const Ref<KXSprite>&) {
    auto ctx = gl::Context::current();
    // Leaves before lineText(true), so a draw without a context doesn't use up a warning.
    if (!ctx) return;
    glClearColor(0.15f, 0.15f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both calls take attribLock_ themselves and so must come before the guard below.
    const std::string text = lineText(true);
    const std::optional<std::string> detail = detailText();
    const std::string line = detail ? text + "  " + *detail : text;
    std::lock_guard guard(attribLock_);
    if (!label_) {
        label_ = FontAtlasLabel::initWithString("a", 2.0);
        label_->setTextColor(0.9, 0.9, 0.9, 1.0);
    }
    if (label_->string() != line) label_->setString(line);
    drawnText_ = text;
    drawnDetail_ = detail;
    // At the view's own scale (half of it drew 6-pixel letters on a plain screen), the line
    // centred in the view's height.
    const double scale = localToBackingBoundsMultiplier();
    label_->setLocalToBackingBoundsMultiplier(scale);
    // With bounds 40 high and a 14-high label at scale 2, y is (40 - 28) / 2 = 6. A label taller
    // than the view starts at 0.
    const double y = std::max(0.0, std::floor((spriteBoundsSize().height - label_->labelSize().height * scale) / 2));
    drawLabelInContext(*label_, {4 * scale, y}, ctx, scale);
}
