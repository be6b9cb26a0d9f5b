/*
 * Draws two stacked arrow halves and turns a press in either into one step of the value. mouseDown
 * picks the direction by half, step computes the new value, and setValue clamps it and asks for a
 * redraw. setRange goes through setValue too, so value_ stays between min_ and max_. The action is
 * sent from step once the value is in place; the setters send none.
 */
#include "platform/ui/Stepper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/gfx/Context.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

Ref<Stepper> Stepper::initWithFrame(const gfx::Rect& frame) { return makeObject<Stepper>(frame); }

Stepper::Stepper(const gfx::Rect& frame) : Control(frame, std::make_unique<ViewBacking>(makeViewWidget(), true)) {}

void Stepper::setRange(double minValue, double maxValue) {
    if (!std::isfinite(minValue) || !std::isfinite(maxValue)) return;
    if (minValue > maxValue) std::swap(minValue, maxValue);
    min_ = minValue;
    max_ = maxValue;
    setValue(value_);
}

void Stepper::setIncrement(double step) {
    // Rejecting zero, negative and non-finite increments keeps a positive direction in step()
    // meaning up.
    if (std::isfinite(step) && step >= 1e-6) increment_ = step;
}

void Stepper::setValue(double v) {
    if (std::isnan(v)) return;
    value_ = std::clamp(v, min_, max_);
    setNeedsDisplay(true);
}

std::string Stepper::stringValue() const {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value_);
    return text;
}

void Stepper::setStringValue(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Text without a leading number leaves the value as it was.
    if (end != s.c_str()) setValue(v);
}

void Stepper::step(int direction) {
    if (!enabled_ || direction == 0) return;
    const double before = value_;
    setValue(value_ + (direction > 0 ? increment_ : -increment_));
    // At a limit nothing moves and no action runs: with a maximum of 59 and an increment of 1,
    // 58.5 steps to 59 and the next step up stops here.
    if (value_ == before) return;
    // The action's receiver may let go of the stepper; this reference holds it until sendAction
    // returns.
    Ref<Object> keep = shared_from_this();
    sendAction();
}

void Stepper::mouseDown(const Event& e) {
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    const gfx::Rect b = bounds();
    const bool upper = isFlipped() ? p.y < b.midY() : p.y >= b.midY();
    step(upper ? 1 : -1);
}

void Stepper::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    const gfx::Rect b = bounds();
    ctx.setFillColor(Color::system("controlColor"));
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::system("gridColor"));
    ctx.setLineWidth(1);
    ctx.strokeRect(b.insetBy(0.5, 0.5));
    ctx.strokeLine({b.minX(), b.midY()}, {b.maxX(), b.midY()});
    // An arrow in each half: up in the upper, down in the lower (y grows upward).
    const Color ink = Color::system(enabled_ ? "controlTextColor" : "disabledControlTextColor");
    ctx.setFillColor(ink);
    // At 15 by 22 the arrows are 8 wide and 3 high, centred on y 16.5 and 5.5; the caps stop them
    // growing in a larger frame.
    const double cx = b.midX(), w = std::min(b.width() * 0.3, 4.0), h = std::min(b.height() * 0.15, 3.0);
    const double upper = b.minY() + b.height() * 0.75, lower = b.minY() + b.height() * 0.25;
    ctx.beginPath();
    ctx.moveTo(cx - w, upper - h / 2);
    ctx.lineTo(cx + w, upper - h / 2);
    ctx.lineTo(cx, upper + h / 2);
    ctx.closePath();
    ctx.moveTo(cx - w, lower + h / 2);
    ctx.lineTo(cx + w, lower + h / 2);
    ctx.lineTo(cx, lower - h / 2);
    ctx.closePath();
    ctx.fillPath();
}
}  // namespace ui
