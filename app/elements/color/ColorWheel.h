#pragma once
// The colour wheel item: one colour held as hue (in turns; 0 and 1 are red), saturation, value
// and alpha, with what every colour item has (ColorItem: receivers, colour senders, snapshots,
// drops), inspected in "Color Wheel Inspector" and shown by ColorWheelControl, whose clicks
// and drags set hue and saturation from the point on the wheel. Received colours are dropped
// while a mouse button is down on the wheel, so the hand wins over the sources.
//
// Setters (any thread) store the colour, ask the views to redraw and send it with echo; none
// tells the delegate. A click, a received colour and a snapshot loaded with output do.

#include <array>
#include <mutex>

#include "app/elements/color/ColorItem.h"

class ColorWheel;

class ColorWheelDelegateProtocol {
public:
    virtual ~ColorWheelDelegateProtocol() = default;
    virtual void colorWheelUpdated(ColorWheel* wheel) = 0;
    virtual void inspectDidChange(ColorWheel* wheel) {}
    virtual bool isReceiverPathSafeForColorWheel(ColorNodeReceiver* receiver, const std::string& path,
                                                 ColorWheel* wheel) = 0;
};

class ColorWheel : public ColorItem {
    friend struct ::ObjectFactory;

public:
    using HSVA = std::array<double, 4>;
    // A full turn, as the hit test, the marker and the XY form use it.
    static constexpr double kTurn = 6.2831853;

    static Ref<ColorWheel> make();
    void prepareToBeDeleted() override;

    void setH(double v) { setComponent(0, v); }
    void setS(double v) { setComponent(1, v); }
    void setV(double v) { setComponent(2, v); }
    void setA(double v) { setComponent(3, v); }
    // One RGB channel replaced in the current colour.
    void setR(double v) { setRGBChannel(0, v); }
    void setG(double v) { setRGBChannel(1, v); }
    void setB(double v) { setRGBChannel(2, v); }
    void setRawHSVColors(const HSVA& hsva);
    HSVA rawHSVColors() const;
    void setRawRGBColor(double red, double green, double blue, double alpha);
    RGBA rgbaColor() const override;
    // Hue and saturation from a click (the current value stays), told to the delegate, sent
    // with echo.
    void setColorFromClickPoint(gfx::Point point, const gfx::Rect& bounds);

    // Hue and saturation of a point: the ellipse inscribed in the bounds is the unit circle,
    // hue counter-clockwise from 3 o'clock, saturation clamped to 1 outside it.
    static std::pair<double, double> hueAndSaturationAt(gfx::Point point, const gfx::Rect& bounds);
    // The 14 x 14 marker around the point of a hue and saturation.
    static gfx::Rect reticleFor(double hue, double saturation, const gfx::Rect& bounds);

    // The lists, the stored colour (told to the owner with output), then the colour is sent.
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    bool colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) override;
    void setInspected(bool flag) override;

    static ReceiverInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<ColorWheel>& wheel);
    static void inspectThisObjectToo(const Ref<ColorWheel>& wheel);
    static void uninspectThisObject(const ColorWheel* wheel);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();
    static void _renderAllWheels();

protected:
    ColorWheel() = default;
    void storeRGBA(const RGBA& rgba) override;
    void tellOwnerOfChange() override;
    bool skipReceived() const override { return skipReceivedValBecauseMouseDownOrNotVisible(); }
    ReceiverInspectorSlot& itemInspector() const override { return inspectorInstance(); }

private:
    void setComponent(int index, double v);
    void setRGBChannel(int index, double v);
    void changed(bool echo);
    Ref<ColorWheelDelegateProtocol> wheelDelegate() const;

    mutable std::mutex valLock_;
    HSVA hsva_{0, 0, 1.0, 0};
};
