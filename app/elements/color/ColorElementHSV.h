#pragma once
// The element box of a colour as a wheel: a colour wheel item (ColorWheel) with four slider
// models, "Hue", "Saturation", "Value" and "Alpha", and a toggle ("HSV mode" / "XY mode") that
// turns the first two into X and Y, the colour's point in a unit square over the wheel. Wheel
// and sliders follow each other both ways; every change ends with bang, which tells the
// delegate colorElementUsed. The colour is offered as HSV (getColorComponents), RGB and a
// platform colour.
//
// The element's copy of the colour and the mode are each guarded by a lock and copied as one
// set. Slider actions come on the main thread; the wheel's changes on its receivers' threads.

#include <array>
#include <mutex>

#include "app/elements/color/ColorElementBase.h"
#include "app/elements/color/ColorWheel.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"

class ColorElementHSV : public ColorElementBase, public ColorWheelDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    using HSVA = ColorWheel::HSVA;

    static Ref<ColorElementHSV> make();
    void prepareToBeDeleted() override;
    void setDelegate(const Ref<Object>& delegate) override;
    gfx::Size minGridSize() const override { return {8, 8}; }
    gfx::Size initialGridSize() const override { return {8, 8}; }

    // RGB forms; with output the sliders follow and the delegate is told.
    void setRawRGBColor(double red, double green, double blue, double alpha, bool output = true);
    void setColor(const ui::Color& c, bool output = true) { setRawRGBColor(c.red, c.green, c.blue, c.alpha, output); }
    void setR(double v);
    void setG(double v);
    void setB(double v);
    void setA(double v);
    // Hue, saturation, value and alpha (not RGB).
    HSVA getColorComponents() const;
    ui::Color color() const;

    // The inner controls' actions.
    void sliderUsed(SliderUIObject* slider) override;
    void xyButtonUsed();
    bool xyMode() const;
    // The sliders from the stored colour, without output.
    void updateSliderValues();

    // ColorWheelDelegateProtocol
    void colorWheelUpdated(ColorWheel* wheel) override;
    // The wheel's inspection reaches the inspect follower.
    void inspectDidChange(ColorWheel* wheel) override {
        if (wheel) tellInspectFollower(wheel->inspected());
    }
    bool isReceiverPathSafeForColorWheel(ColorNodeReceiver* receiver, const std::string& path, ColorWheel*) override;

    // The base's keys, "A"..."D" (each slider not in its default state), "xy" and "colorWheel".
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // "%@ -> Color UI '%@'"; the sliders, the toggle and the wheel get it too.
    void setUIItemDescription(const std::string& description) override;

    const Ref<ButtonUIObject>& xyButton() const { return xyButton_; }
    const Ref<ColorWheel>& colorUI() const { return wheel_; }

    // The frames of the sliders (A to D) and the wheel in a content view of w x h (y up).
    struct Frames {
        std::array<gfx::Rect, 4> sliders;
        gfx::Rect wheel;
    };
    static Frames framesFor(double w, double h);

protected:
    ColorElementHSV() = default;

private:
    void generalInit();
    HSVA stored() const;

    Ref<ButtonUIObject> xyButton_;
    Ref<ColorWheel> wheel_;
    mutable std::mutex xyModeLock_;
    bool xyMode_ = false;
    mutable std::mutex rawLock_;
    HSVA rawColor_{1, 1, 1, 1};
};
