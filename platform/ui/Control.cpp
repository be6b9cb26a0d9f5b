/*
 * Keeps a control's enabled state, font and value, and copies the first two to its Qt widget when
 * there is one. The value is held as text: the numeric accessors format and parse through the
 * virtual stringValue() and setStringValue(), so a subclass that overrides those two gets them as
 * well.
 */
#include "platform/ui/Control.h"

#include <QWidget>

#include <cstdlib>

#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

Control::Control(const gfx::Rect& frame, std::unique_ptr<ViewBacking> backing) : View(frame, std::move(backing)) {
    if (QWidget* w = widgetOf(this)) w->setFont(qfont(font_));
}

bool Control::sendAction() {
    if (!enabled_) return false;
    // Holds the control while its action runs, in case the action releases it.
    Ref<Object> keep = shared_from_this();
    return action_.perform(this);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (QWidget* w = widgetOf(this)) w->setEnabled(enabled);
}

void Control::setStringValue(const std::string& s) {
    stringValue_ = s;
    setNeedsDisplay(true);
}

double Control::doubleValue() const {
    std::string s = stringValue();
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod leaves `end` at the start when it finds no number: "12px" gives 12, "abc" gives 0.
    return end == s.c_str() ? 0.0 : v;
}

void Control::setDoubleValue(double v) {
    char buf[64];
    // Seventeen significant digits bring the same double back from the text.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    setStringValue(buf);
}

void Control::setFont(const Font& f) {
    font_ = f;
    if (QWidget* w = widgetOf(this)) w->setFont(qfont(f));
    setNeedsDisplay(true);
}

gfx::Size Control::fittingSize() const {
    QWidget* w = widgetOf(this);
    // Without a widget the present size is returned, so sizeToFit() changes nothing.
    if (!w) return frame().size;
    QSize s = w->sizeHint();
    return {double(s.width()), double(s.height())};
}

void Control::sizeToFit() { setFrameSize(fittingSize()); }
}  // namespace ui
