#pragma once
// A stepper: two small arrows that raise or lower a number by its increment, within a range,
// usually beside the text field that shows the number. The action runs after each step.

#include "platform/ui/Control.h"

namespace ui {
class Stepper : public Control {
public:
    static Ref<Stepper> initWithFrame(const gfx::Rect& frame);

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    // Sets the range (swapped when given the wrong way round); the value is clamped into it.
    void setRange(double minValue, double maxValue);
    double increment() const { return increment_; }
    // A step of at least a millionth; other values are ignored.
    void setIncrement(double step);

    double value() const { return value_; }
    // Shows v (clamped into the range; NaN is ignored); runs no action.
    void setValue(double v);
    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;

    // One step up (positive) or down, clamped into the range; runs the action when it moved.
    void step(int direction);

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    // The upper half steps up, the lower half down.
    void mouseDown(const Event& e) override;
    gfx::Size fittingSize() const override { return {15, 22}; }

protected:
    explicit Stepper(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    double min_ = 0, max_ = 59, increment_ = 1, value_ = 0;
};
}  // namespace ui
