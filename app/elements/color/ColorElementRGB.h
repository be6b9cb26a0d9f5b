#pragma once
// The element box of a host's colour parameter: a colour swatch (ColorUI) beside four slider
// models that edit the colour as red, green, blue and alpha or, in HSV mode, as hue,
// saturation, value and alpha (all normalised, hue in turns), a "Sample" toggle that, while
// on, takes the colour clicked in an output window, and an "HSV" toggle. The element stores
// the colour once, in the sliders' representation; the swatch holds its RGBA form and sends
// it. Sliders, the swatch's receivers and the hosts' setters each end with bang, which tells
// the delegate colorElementUsed.
//
// The colour and the mode are read, converted and stored in one hold of the element's lock,
// so readers never see the new mode with the old representation. Hosts set and read the
// colour on any thread; slider and toggle actions come on the main thread.

#include <array>
#include <mutex>

#include "app/elements/color/ColorElementBase.h"
#include "app/elements/color/ColorUI.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/NotificationCenter.h"

class ColorElementRGB : public ColorElementBase, public ColorUIDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    using RGBA = ColorUI::RGBA;
    // The notification an output window posts with the mean colour under a click (a
    // ClickColorObject), on its drawing thread.
    static constexpr const char* kClickColorNotification = "KXPrevWinClickColorNotification";

    static Ref<ColorElementRGB> make();
    void prepareToBeDeleted() override;

    gfx::Size minGridSize() const override { return {8, 4}; }
    gfx::Size initialGridSize() const override { return {8, 4}; }

    // The colour as RGBA in either mode (any thread).
    void setRawRGBColor(double red, double green, double blue, double alpha);
    void setR(double v) { setComponent(0, v); }
    void setG(double v) { setComponent(1, v); }
    void setB(double v) { setComponent(2, v); }
    void setA(double v) { setComponent(3, v); }
    void setColor(const ui::Color& c) { setRawRGBColor(c.red, c.green, c.blue, c.alpha); }
    RGBA getColorComponents() const;
    ui::Color color() const;

    // The mode: the stored colour is converted, the sliders follow and the first three are
    // renamed; the colour itself does not change and nothing is told.
    void setHSVFlag(bool flag);
    bool hsvFlag() const;

    // The inner controls' actions.
    void sliderUsed(SliderUIObject* slider) override;
    void sampleButtonUsed();
    void hsvToggleUsed();
    // The colour of a click in an output window (while sampling).
    void clickedOnAColor(const Ref<Object>& colorObject);

    // ColorUIDelegateProtocol
    void colorUIUpdated(ColorUI* swatch) override;
    bool isReceiverPathSafeForColorUI(ColorNodeReceiver* receiver, const std::string& path, ColorUI*) override;

    // The base's keys, "A"..."D", "smpl", "hsv" (each when not in its default state) and
    // "colorUI" (the swatch's snapshot). Loading ends with the swatch's colour.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    static bool _isB7SnapDict(const Value& dict);
    static Value _convertB7SnapDict(const Value& dict);
    // "%@ -> Color UI '%@'"; the controls and the swatch get it too.
    void setUIItemDescription(const std::string& description) override;

    const Ref<ButtonUIObject>& sampleButton() const { return sampleButton_; }
    const Ref<ButtonUIObject>& hsvToggle() const { return hsvToggle_; }
    const Ref<ColorUI>& colorUI() const { return colorUI_; }

protected:
    ColorElementRGB() = default;

private:
    void generalInit();
    void setComponent(int index, double v);
    // RGBA of a stored colour in the given mode.
    static RGBA toRGBA(RGBA stored, bool hsv);
    static RGBA fromRGBA(RGBA rgba, bool hsv);
    void showInSliders(const RGBA& stored);

    Ref<ButtonUIObject> sampleButton_, hsvToggle_;
    Ref<ColorUI> colorUI_;
    mutable std::mutex varLock_;  // rawColor_, hsvFlag_
    RGBA rawColor_{0, 0, 0, 0};
    bool hsvFlag_ = false;
    std::mutex sampleLock_;
    NotificationToken sampleToken_;
};
