/*
 * Draws a dark track and, while a repeating timer exists, a block whose place follows from the
 * phase that the timer steps.
 */
#include "app/effects/vuo/CompileProgressIndicator.h"

#include "platform/ui/gfx/Context.h"

Ref<CompileProgressIndicator> CompileProgressIndicator::initWithFrame(const gfx::Rect& frame) {
    return makeObject<CompileProgressIndicator>(frame);
}

void CompileProgressIndicator::prepareToBeDeleted() {
    if (objectDeleted()) return;
    setAnimating(false);
    ui::View::prepareToBeDeleted();
}

void CompileProgressIndicator::setAnimating(bool animating) {
    // Starting or stopping twice ends here, so one timer runs at most and timer_ is set when the
    // stop below uses it.
    if (animating == (timer_ != nullptr)) return;
    if (!animating) {
        timer_->invalidate();
        timer_.reset();
        setNeedsDisplay(true);
        return;
    }
    timer_ = Timer::scheduledTimer(0.05, true, WeakRef<CompileProgressIndicator>(selfRef<CompileProgressIndicator>()),
                                   [](CompileProgressIndicator& view) {
                                       view.phase_ = (view.phase_ + 1) % kSteps;
                                       view.setNeedsDisplay(true);
                                   });
}

void CompileProgressIndicator::drawRect(const gfx::Rect&, gfx::Context& context) {
    const gfx::Rect track = bounds();
    context.setFillColor(ui::Color::deviceRGB(0.2, 0.2, 0.2, 1));
    context.fillRect(track);
    if (!timer_) return;
    const double block = track.width() / 4;
    // On a track 288 wide at x 0 the block is 72 wide: x runs from -72 at phase 0 to 270 at phase
    // 19, and the intersection cuts off what lies outside.
    const double x = track.origin.x + (track.width() + block) * phase_ / kSteps - block;
    context.setFillColor(ui::Color::deviceRGB(0.35, 0.6, 1, 1));
    context.fillRect(gfx::Rect(x, track.origin.y, block, track.height()).intersection(track));
}
