#pragma once
// A horizontal slider over a range of doubles. The action runs while the knob moves when the
// slider is continuous, otherwise once the user lets go.

#include "platform/ui/Control.h"

namespace ui {
class Slider : public Control {
public:
    static Ref<Slider> initWithFrame(const gfx::Rect& frame);

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    // Sets the range (swapped when given the wrong way round); the value is clamped into it.
    void setRange(double minValue, double maxValue);
    void setMinValue(double v) { setRange(v, max_); }
    void setMaxValue(double v) { setRange(min_, v); }
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    double value() const { return value_; }
    // Moves the knob (clamped into the range; NaN is ignored); runs no action.
    void setValue(double v);
    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;
    gfx::Size fittingSize() const override;

    // Used by the widget: the user moved the knob to v (released: let go of it).
    void noteMoved(double v, bool released);

protected:
    explicit Slider(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    void applyToWidget();

    double min_ = 0, max_ = 1, value_ = 0;
    bool continuous_ = true;
};
}  // namespace ui
