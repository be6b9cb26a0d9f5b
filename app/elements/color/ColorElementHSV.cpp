/*
 * Keeps a colour wheel, four sliders and the element's own HSV copy of the colour in step. A
 * slider's move goes through sliderUsed to the wheel; a change of the wheel comes back through
 * colorWheelUpdated, which stores the colour, sets the sliders without output and tells the
 * delegate last. In XY mode the first two sliders show the hue and saturation as a point, and
 * updateSliderValues and sliderUsed convert between the two forms. The colour and the mode have
 * separate locks, held just for the copy or the assignment.
 */
#include "app/elements/color/ColorElementHSV.h"

#include <cmath>

Ref<ColorElementHSV> ColorElementHSV::make() {
    Ref<ColorElementHSV> element = makeObject<ColorElementHSV>();
    element->generalInit();
    return element;
}

void ColorElementHSV::generalInit() {
    setSkipBoundsRotation(true);
    // The wheel must exist before makeSliders, whose first outputs call sliderUsed; that returns
    // at once while wheel_ is null, and the starting colour would be lost.
    wheel_ = ColorWheel::make();
    wheel_->setDelegate(shared_from_this());
    xyButton_ = ButtonUIObject::make();
    xyButton_->setButtonType(ButtonUIObject::kToggle);
    xyButton_->setTitle("HSV mode");
    xyButton_->setTitle2("XY mode");
    bindModelAction(xyButton_, selfRef<ColorElementHSV>(),
                    [](ColorElementHSV& e, ButtonUIObject&) { e.xyButtonUsed(); });
    // Each slider's action passes its 1.0 on to the wheel: opaque red.
    makeSliders({"Hue", "Saturation", "Value", "Alpha"});
}

void ColorElementHSV::prepareToBeDeleted() {
    if (objectDeleted()) return;
    prepareSlidersToBeDeleted();
    if (xyButton_) xyButton_->prepareToBeDeleted();
    if (wheel_) wheel_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void ColorElementHSV::setDelegate(const Ref<Object>& delegate) {
    if (!objectDeleted()) ColorElementBase::setDelegate(delegate);
}

ColorElementHSV::HSVA ColorElementHSV::stored() const {
    std::lock_guard lock(rawLock_);
    return rawColor_;
}

ColorElementHSV::HSVA ColorElementHSV::getColorComponents() const { return stored(); }

ui::Color ColorElementHSV::color() const { return wheel_ ? wheel_->color() : ui::Color{}; }

bool ColorElementHSV::xyMode() const {
    std::lock_guard lock(xyModeLock_);
    return xyMode_;
}

void ColorElementHSV::setRawRGBColor(double red, double green, double blue, double alpha, bool output) {
    if (objectDeleted() || !wheel_) return;
    wheel_->setRawRGBColor(red, green, blue, alpha);
    if (output) {
        colorWheelUpdated(wheel_.get());
        return;
    }
    // The silent path stores the colour and moves the sliders as colorWheelUpdated does, but
    // leaves out bang, so the delegate hears nothing.
    const HSVA now = wheel_->rawHSVColors();
    double before;
    {
        std::lock_guard lock(rawLock_);
        before = rawColor_[2];
        rawColor_ = now;
    }
    if (before != now[2]) wheel_->allViewsNeedRender();
    updateSliderValues();
}

void ColorElementHSV::setR(double v) {
    if (objectDeleted() || !wheel_) return;
    // The element keeps no RGB form. The wheel takes the single component, and colorWheelUpdated
    // then reads the resulting HSV set back, since one RGB component can change hue, saturation
    // and value together.
    wheel_->setR(v);
    colorWheelUpdated(wheel_.get());
}

void ColorElementHSV::setG(double v) {
    if (objectDeleted() || !wheel_) return;
    wheel_->setG(v);
    colorWheelUpdated(wheel_.get());
}

void ColorElementHSV::setB(double v) {
    if (objectDeleted() || !wheel_) return;
    wheel_->setB(v);
    colorWheelUpdated(wheel_.get());
}

void ColorElementHSV::setA(double v) {
    if (objectDeleted() || !wheel_) return;
    wheel_->setA(v);
    colorWheelUpdated(wheel_.get());
}

void ColorElementHSV::updateSliderValues() {
    if (objectDeleted()) return;
    const HSVA c = stored();
    if (xyMode()) {
        // Hue is the angle and saturation the distance from the centre, moved from -1..1 into
        // 0..1. Hue 0 with saturation 1 gives X = 1 * 1 * 0.5 + 0.5 = 1 and Y = 0.5; saturation 0
        // gives the centre (0.5, 0.5) for every hue.
        sliderA()->setDoubleValueAndOutput(std::cos(c[0] * ColorWheel::kTurn) * c[1] * 0.5 + 0.5, false, true);
        sliderB()->setDoubleValueAndOutput(std::sin(c[0] * ColorWheel::kTurn) * c[1] * 0.5 + 0.5, false, true);
    } else {
        sliderA()->setDoubleValueAndOutput(c[0], false, true);
        sliderB()->setDoubleValueAndOutput(c[1], false, true);
    }
    sliderC()->setDoubleValueAndOutput(c[2], false, true);
    sliderD()->setDoubleValueAndOutput(c[3], false, true);
}

void ColorElementHSV::colorWheelUpdated(ColorWheel* wheel) {
    if (objectDeleted() || !wheel) return;
    const HSVA now = wheel->rawHSVColors();
    double before;
    {
        // The old value is read in the same hold as the write, so each caller compares with the
        // colour it really replaced, even when two threads update at once.
        std::lock_guard lock(rawLock_);
        before = rawColor_[2];
        rawColor_ = now;
    }
    updateSliderValues();
    // The whole wheel fades with the value.
    if (before != now[2]) wheel->allViewsNeedRender();
    // Last, so that a delegate reading the colour or the sliders finds them already updated.
    bang();
}

bool ColorElementHSV::isReceiverPathSafeForColorWheel(ColorNodeReceiver* receiver, const std::string& path,
                                                      ColorWheel*) {
    return delegateAllowsReceiverPath(receiver, path);
}

void ColorElementHSV::sliderUsed(SliderUIObject* slider) {
    if (objectDeleted() || !slider || !wheel_) return;
    const double v = slider->doubleValue();
    const bool xy = xyMode();
    // X and Y form one point, so a move of either slider reads both and sets hue and saturation
    // together. The value and alpha sliders keep their meaning in this mode and take the other
    // branch.
    if ((slider == sliderA().get() || slider == sliderB().get()) && xy) {
        const auto [hue, saturation] =
            ColorWheel::hueAndSaturationAt({sliderA()->doubleValue(), sliderB()->doubleValue()}, gfx::Rect(0, 0, 1, 1));
        const HSVA now = wheel_->rawHSVColors();
        wheel_->setRawHSVColors({hue, saturation, now[2], stored()[3]});
    } else {
        const int index = sliderIndex(slider);
        // A slider that is not one of the four changes nothing and is not reported.
        if (index < 0) return;
        {
            // The slider's index is also the component's index in HSVA. The lock is released
            // before the wheel is called, because colorWheelUpdated takes this same non-recursive
            // mutex.
            std::lock_guard lock(rawLock_);
            rawColor_[size_t(index)] = v;
        }
        switch (index) {
            case 0: wheel_->setH(v); break;
            case 1: wheel_->setS(v); break;
            case 2: wheel_->setV(v); break;
            default: wheel_->setA(v); break;
        }
    }
    bang();
}

void ColorElementHSV::xyButtonUsed() {
    if (objectDeleted()) return;
    const bool now = xyButton_->boolValue();
    {
        std::lock_guard lock(xyModeLock_);
        // An unchanged mode ends here, without renaming the sliders or telling the delegate.
        if (xyMode_ == now) return;
        xyMode_ = now;
    }
    sliderA()->setSliderName(std::string(now ? "X" : "Hue"));
    sliderB()->setSliderName(std::string(now ? "Y" : "Saturation"));
    // The mode must be stored before this call, since updateSliderValues reads it to choose
    // between hue and saturation and X and Y.
    colorWheelUpdated(wheel_.get());
}

ColorElementHSV::Frames ColorElementHSV::framesFor(double w, double h) {
    Frames f;
    // Cuts the wheel's origin to whole points: 49.5 becomes 49.
    auto t = [](double v) { return std::trunc(v); };
    // Two 15-point sliders, each with a 1-point gap, take 32 points at either end, hence 64. For
    // 100 x 200, A and B lie at y 185 and 169, C and D at 16 and 0, and the wheel is a 100-point
    // square at y 50.
    if (h >= w + 64) {
        f.sliders = {gfx::Rect(0, h - 15, w, 15), gfx::Rect(0, h - 31, w, 15), gfx::Rect(0, 16, w, 15),
                     gfx::Rect(0, 0, w, 15)};
        f.wheel = gfx::Rect(0, t((h - w) / 2), w, w);
    } else if (w >= h + 64) {
        // The same layout on its side: for 200 x 100 the sliders stand at x 0, 16, 169 and 185,
        // with the wheel at x 50.
        f.sliders = {gfx::Rect(0, 0, 15, h), gfx::Rect(16, 0, 15, h), gfx::Rect(w - 31, 0, 15, h),
                     gfx::Rect(w - 15, 0, 15, h)};
        f.wheel = gfx::Rect(t((w - h) / 2), 0, h, h);
    } else {
        // Near a square, one slider runs along each edge and stops 16 points short of a corner, so
        // that none overlap. For 100 x 100 the sliders are 84 long and the wheel is a 68-point
        // square at (16, 16).
        const double s = std::min(w, h) - 32;
        f.sliders = {gfx::Rect(0, h - 15, w - 16, 15), gfx::Rect(16, 0, w - 16, 15), gfx::Rect(0, 0, 15, h - 16),
                     gfx::Rect(w - 15, 16, 15, h - 16)};
        f.wheel = gfx::Rect(t((w - s) / 2), t((h - s) / 2), s, s);
    }
    return f;
}

Value ColorElementHSV::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    addSliderSnapshots(snap);
    snap.set("xy", xyButton_->createSnapshot());
    snap.set("colorWheel", wheel_->createSnapshot());
    return snap;
}

void ColorElementHSV::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    // The mode comes first: switching it rewrites the sliders through colorWheelUpdated, which
    // would overwrite entries loaded earlier. The wheel's entry is loaded last.
    if (snap["xy"].isDictionary()) xyButton_->loadSnapshotAndOutput(snap["xy"], true);
    loadSliderSnapshots(snap);
    if (snap["colorWheel"].isDictionary()) wheel_->loadSnapshotAndOutput(snap["colorWheel"], true);
}

void ColorElementHSV::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string d = description + " -> Color UI '" + key() + "'";
    ElementBox::setUIItemDescription(d);
    describeSliders(d);
    xyButton_->setUIItemDescription(d);
    wheel_->setUIItemDescription(d);
}
