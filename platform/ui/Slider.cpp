/*
 * Keeps a double value in step with a QSlider, whose positions are integers from 0 to kSteps.
 * Changes from code go from setRange or setValue through applyToWidget to the widget, with its
 * signals blocked. User moves come back through the two connections to noteMoved, which stores the
 * value and decides whether to send the action. A value set from code keeps its full precision,
 * while a user move yields one of the steps.
 */
#include "platform/ui/Slider.h"

#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/ui/private/WheelWhenFocused.h"

namespace ui {
using namespace detail;

namespace {
// QSlider positions are integers: the range maps onto this many steps.
constexpr int kSteps = 10000;

QSlider* sliderOf(const Slider* s) { return static_cast<QSlider*>(widgetOf(s)); }

// With a range of 0 to 50, position 2500 gives 0 + 50 * 2500 / 10000 = 12.5.
double valueAt(const Slider* s, int position) {
    return s->minValue() + (s->maxValue() - s->minValue()) * double(position) / kSteps;
}
}  // namespace

Ref<Slider> Slider::initWithFrame(const gfx::Rect& frame) { return makeObject<Slider>(frame); }

Slider::Slider(const gfx::Rect& frame)
    : Control(frame, std::make_unique<ViewBacking>(makeWidget<WheelWhenFocused<QSlider>>(Qt::Horizontal), false)) {
    QSlider* q = sliderOf(this);
    if (!q) return;
    q->setRange(0, kSteps);
    q->setTracking(true);
    QObject::connect(q, &QSlider::valueChanged, q, [q](int position) {
        auto* s = dynamic_cast<Slider*>(viewForWidget(q));
        // Outside a drag (keys, page steps) a move is complete at once.
        if (s) s->noteMoved(valueAt(s, position), !q->isSliderDown());
    });
    // During a drag the moves arrive with the slider still down, so the end of the drag has to be
    // reported separately.
    QObject::connect(q, &QSlider::sliderReleased, q, [q] {
        if (auto* s = dynamic_cast<Slider*>(viewForWidget(q))) s->noteMoved(valueAt(s, q->value()), true);
    });
    applyToWidget();
}

void Slider::applyToWidget() {
    QSlider* q = sliderOf(this);
    if (!q) return;
    const double span = max_ - min_;
    // An empty range has no span to divide by, so the knob goes to position 0.
    const int position = span > 0 ? int(std::lround((value_ - min_) / span * kSteps)) : 0;
    // Without the blocker setValue would emit valueChanged, and noteMoved would replace value_
    // with the rounded step and could send the action.
    QSignalBlocker block(q);
    q->setValue(position);
}

void Slider::setRange(double minValue, double maxValue) {
    if (std::isnan(minValue) || std::isnan(maxValue)) return;
    if (minValue > maxValue) std::swap(minValue, maxValue);
    min_ = minValue;
    max_ = maxValue;
    value_ = std::clamp(value_, min_, max_);
    applyToWidget();
}

void Slider::setValue(double v) {
    if (std::isnan(v)) return;
    value_ = std::clamp(v, min_, max_);
    applyToWidget();
}

std::string Slider::stringValue() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", value_);
    return buf;
}

void Slider::setStringValue(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Text that does not start with a number selects the minimum.
    setValue(end == s.c_str() ? min_ : v);
}

gfx::Size Slider::fittingSize() const { return {std::max(frame().width(), 96.0), 21}; }

void Slider::noteMoved(double v, bool released) {
    const double before = value_;
    value_ = std::clamp(v, min_, max_);
    // While dragging a continuous slider every move acts; a release acts when it still changes
    // something (always, for a slider that acts only at the end).
    if (released ? (!continuous_ || value_ != before) : continuous_) sendAction();
}
}  // namespace ui
