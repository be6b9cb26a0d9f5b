/*
 * Keeps four sliders, a colour swatch and one stored colour in step, the stored colour being in
 * RGB or HSV form as hsvFlag_ says. The swatch, the delegate and the public colour calls deal in
 * RGB, so toRGBA and fromRGBA convert at the border, while the sliders show the stored form as it
 * is. Changes come from the sliders, the swatch, the setters or a sampled colour; each updates the
 * other parts without slider output and ends in bang. The colour and its flag are read and written
 * together under varLock_, and the sampling observer has its own lock.
 */
#include "app/elements/color/ColorElementRGB.h"

#include <cmath>

#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/ground/ClickColorObject.h"
#include "platform/foundation/Log.h"

namespace {
// These must match the keys the base class uses for the sliders, since _convertB7SnapDict writes
// entries that loadSliderSnapshots reads.
constexpr const char* kSliderKeys[4] = {"A", "B", "C", "D"};
constexpr const char* kRGBNames[3] = {"R Slider", "G Slider", "B Slider"};
constexpr const char* kHSVNames[3] = {"H Slider", "S Slider", "V Slider"};
}  // namespace

Ref<ColorElementRGB> ColorElementRGB::make() {
    Ref<ColorElementRGB> element = makeObject<ColorElementRGB>();
    element->generalInit();
    return element;
}

void ColorElementRGB::generalInit() {
    WeakRef<ColorElementRGB> weak = selfRef<ColorElementRGB>();
    // Made before the sliders, because their first outputs reach sliderUsed, which uses colorUI_
    // without a null check.
    colorUI_ = ColorUI::make();
    colorUI_->setDelegate(shared_from_this());
    auto makeToggle = [&](const char* title, const char* title2, void (ColorElementRGB::*used)()) {
        Ref<ButtonUIObject> b = ButtonUIObject::make();
        b->setButtonType(ButtonUIObject::kToggle);
        b->setTitle(title);
        b->setTitle2(title2);
        // The member pointer is captured by value, as the binding outlives this function.
        bindModelAction(b, selfRef<ColorElementRGB>(), [used](ColorElementRGB& e, ButtonUIObject&) { (e.*used)(); });
        return b;
    };
    sampleButton_ = makeToggle("Sample", "Sampling...", &ColorElementRGB::sampleButtonUsed);
    hsvToggle_ = makeToggle("HSV", "HSV", &ColorElementRGB::hsvToggleUsed);
    // Opaque white: each slider's action stores its component and sets the swatch.
    makeSliders({kRGBNames[0], kRGBNames[1], kRGBNames[2], "A Slider"});
}

void ColorElementRGB::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        // The token is also set and cleared in sampleButtonUsed, so it changes only under this
        // lock. Dropping it first ends the sampling before the controls are taken down.
        std::lock_guard lock(sampleLock_);
        sampleToken_ = {};
    }
    prepareSlidersToBeDeleted();
    for (const Ref<ButtonUIObject>& b : {sampleButton_, hsvToggle_})
        if (b) b->prepareToBeDeleted();
    if (colorUI_) colorUI_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

// ---- conversions -------------------------------------------------------------------------------

ColorElementRGB::RGBA ColorElementRGB::toRGBA(RGBA stored, bool hsv) {
    // The parameter is a copy, so the wrap affects just the conversion: a stored hue of 1.0 is
    // converted as 0 while its slider stays at 1.0, and 1.25 would be converted as 0.25. In RGB
    // form the components pass through unchanged.
    if (hsv) {
        // A hue of exactly 1 is hue 0.
        if (stored[0] >= 1.0) stored[0] -= std::floor(stored[0]);
        colors::convertHSVtoRGBDouble(stored.data());
    }
    return stored;
}

ColorElementRGB::RGBA ColorElementRGB::fromRGBA(RGBA rgba, bool hsv) {
    if (hsv) colors::convertRGBtoHSVDouble(rgba.data());
    return rgba;
}

void ColorElementRGB::showInSliders(const RGBA& stored) {
    // With output, each of the four steps would run sliderUsed and tell the delegate about a
    // half-updated colour.
    for (size_t i = 0; i < 4; ++i) sliders()[i]->setDoubleValueAndOutput(stored[i], false, true);
}

// ---- colour ------------------------------------------------------------------------------------

void ColorElementRGB::setRawRGBColor(double red, double green, double blue, double alpha) {
    if (objectDeleted()) return;
    const RGBA rgba{red, green, blue, alpha};
    RGBA stored;
    {
        // The conversion uses the flag read in the same hold, and the local copy lets the sliders
        // be set after the lock is released.
        std::lock_guard lock(varLock_);
        stored = rawColor_ = fromRGBA(rgba, hsvFlag_);
    }
    showInSliders(stored);
    // The swatch gets the RGB numbers as they were given, whichever form is stored.
    colorUI_->setRawRGBColor(red, green, blue, alpha);
    bang();
}

void ColorElementRGB::setComponent(int index, double v) {
    if (objectDeleted()) return;
    RGBA rgba;
    {
        std::lock_guard lock(varLock_);
        // The index counts in RGB, so a colour stored as HSV is converted before one component is
        // replaced. With opaque white, index 2 and v = 0 give (1, 1, 0, 1), which setRawRGBColor
        // converts back and sends on.
        rgba = toRGBA(rawColor_, hsvFlag_);
    }
    rgba[size_t(index)] = v;
    setRawRGBColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

ColorElementRGB::RGBA ColorElementRGB::getColorComponents() const {
    std::lock_guard lock(varLock_);
    // Callers get RGBA in either mode.
    return toRGBA(rawColor_, hsvFlag_);
}

ui::Color ColorElementRGB::color() const {
    const RGBA c = getColorComponents();
    return ui::Color{c[0], c[1], c[2], c[3]};
}

void ColorElementRGB::setHSVFlag(bool flag) {
    if (objectDeleted()) return;
    RGBA stored;
    {
        // Read, convert and store in one hold: no reader sees the new flag with the old form.
        std::lock_guard lock(varLock_);
        // An unchanged flag must not go through the conversion or rename anything. A real change
        // gives the same colour in another form, so neither the swatch nor the delegate is told.
        if (hsvFlag_ == flag) return;
        stored = rawColor_ = fromRGBA(toRGBA(rawColor_, hsvFlag_), flag);
        hsvFlag_ = flag;
    }
    showInSliders(stored);
    const char* const* names = flag ? kHSVNames : kRGBNames;
    // Alpha means the same in both forms, so the fourth slider keeps its name.
    const Ref<SliderUIObject> sliders[3] = {sliderA(), sliderB(), sliderC()};
    const std::string d = uiItemDescription();
    for (int i = 0; i < 3; ++i) {
        sliders[i]->setSliderName(std::string(names[i]));
        sliders[i]->setUIItemDescription(d);
    }
}

bool ColorElementRGB::hsvFlag() const {
    std::lock_guard lock(varLock_);
    return hsvFlag_;
}

void ColorElementRGB::sliderUsed(SliderUIObject* slider) {
    if (objectDeleted() || !slider) return;
    const double v = slider->doubleValue();
    const int index = sliderIndex(slider);
    RGBA rgba;
    {
        std::lock_guard lock(varLock_);
        // The number goes straight into the current form: slider B is green in RGB and saturation
        // in HSV. Going through RGB instead would lose the hue and saturation whenever the value
        // slider stands at 0, because every such colour is black. The index test keeps -1 from
        // becoming a huge array index.
        if (index >= 0) rawColor_[size_t(index)] = v;
        rgba = toRGBA(rawColor_, hsvFlag_);
    }
    colorUI_->setRawRGBColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    bang();
}

void ColorElementRGB::hsvToggleUsed() { setHSVFlag(hsvToggle_->boolValue()); }

void ColorElementRGB::sampleButtonUsed() {
    if (objectDeleted()) return;
    std::lock_guard lock(sampleLock_);
    // Switching off drops the token and with it the observation; switching on while a token is
    // held keeps the one observer.
    if (!sampleButton_->boolValue()) {
        sampleToken_ = {};
        return;
    }
    if (sampleToken_) return;
    WeakRef<ColorElementRGB> weak = selfRef<ColorElementRGB>();
    sampleToken_ = NotificationCenter::defaultCenter().addObserver(kClickColorNotification, nullptr,
                                                                   [weak](const Notification& n) {
                                                                       if (auto e = weak.lock())
                                                                           e->clickedOnAColor(n.object);
                                                                   });
}

void ColorElementRGB::clickedOnAColor(const Ref<Object>& object) {
    if (objectDeleted()) return;
    if (!object) {
        KXLog("\t\terr: no color passed in notification %s", "-[ColorElementRGB clickedOnAColorNotification:]");
        return;
    }
    auto c = std::dynamic_pointer_cast<ClickColorObject>(object);
    if (!c) {
        KXLog("\t\terr: color doesn't respond as expected %s", "-[ColorElementRGB clickedOnAColorNotification:]");
        return;
    }
    const ui::Color& color = c->color();
    // NaN or infinity would otherwise spread into the stored colour, the sliders and the swatch.
    if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) return;
    // The sampled alpha is not used: a sample of (0.2, 0.4, 0.6, 0.5) is taken as (0.2, 0.4, 0.6,
    // 1.0), and the alpha slider moves to 1.0.
    setRawRGBColor(color.red, color.green, color.blue, 1.0);
}

// ---- the swatch --------------------------------------------------------------------------------

void ColorElementRGB::colorUIUpdated(ColorUI* swatch) {
    if (objectDeleted() || !swatch) return;
    // The swatch already shows this colour, so it is not set again; just the stored form and the
    // sliders follow it.
    const RGBA rgba = swatch->rawRGBColor();
    RGBA stored;
    {
        std::lock_guard lock(varLock_);
        stored = rawColor_ = fromRGBA(rgba, hsvFlag_);
    }
    showInSliders(stored);
    bang();
}

bool ColorElementRGB::isReceiverPathSafeForColorUI(ColorNodeReceiver* receiver, const std::string& path, ColorUI*) {
    return delegateAllowsReceiverPath(receiver, path);
}

// ---- snapshots ---------------------------------------------------------------------------------

Value ColorElementRGB::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    addSliderSnapshots(snap);
    // The two toggles are saved only when they differ from their default, which loadSnapshot
    // restores when an entry is absent. The swatch is saved in every case.
    if (!sampleButton_->defaultState()) snap.set("smpl", sampleButton_->createSnapshot());
    if (!hsvToggle_->defaultState()) snap.set("hsv", hsvToggle_->createSnapshot());
    snap.set("colorUI", colorUI_->createSnapshot());
    return snap;
}

void ColorElementRGB::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    // The form is settled first, with output, because setHSVFlag converts the stored colour and
    // rewrites the sliders. Loaded after the sliders, it would replace their saved numbers.
    if (snap["hsv"].isDictionary())
        hsvToggle_->loadSnapshotAndOutput(snap["hsv"], true);
    else
        hsvToggle_->resetToDefaultAndOutput(true);
    loadSliderSnapshots(snap);
    // With output, so a saved "on" state starts the observation again and a missing entry ends one
    // that is running.
    if (snap["smpl"].isDictionary())
        sampleButton_->loadSnapshotAndOutput(snap["smpl"], true);
    else
        sampleButton_->resetToDefaultAndOutput(true);
    // Loaded last and with output, after the toggle has fixed the form in which colorUIUpdated
    // stores a colour.
    if (snap["colorUI"].isDictionary()) colorUI_->loadSnapshotAndOutput(snap["colorUI"], true);
}

// The key "rSlider" alone marks the older form; the newer one names its sliders by letter.
bool ColorElementRGB::_isB7SnapDict(const Value& dict) { return dict.isDictionary() && dict.has("rSlider"); }

Value ColorElementRGB::_convertB7SnapDict(const Value& dict) {
    if (!_isB7SnapDict(dict)) return Value();
    Value out = Value::dictionary();
    // Position gives the new key: "rSlider" becomes "A", "gSlider" "B" and "bSlider" "C". An entry
    // that converts to null is left out, so loading puts that slider at its default.
    const char* older[3] = {"rSlider", "gSlider", "bSlider"};
    for (int i = 0; i < 3; ++i) {
        Value converted = SliderUIObject::_convertB7SnapDict(dict[older[i]]);
        if (!converted.isNull()) out.set(kSliderKeys[i], converted);
    }
    // The form the conversion makes of an older slider at 1.0 over the whole range.
    Value alpha = SliderUIObject::_convertB7SnapDict(Value::dictionary(
        {{"behaviorFlag", Value(0)}, {"value", Value(1.0)}, {"minenv", Value(0.0)}, {"maxenv", Value(1.0)}}));
    if (!alpha.isNull()) out.set("D", alpha);
    // Pairs of old and new key: "sampleButton" is renamed to "smpl", while "hsv" keeps its key and
    // has just its content converted.
    for (auto [from, to] : {std::pair{"sampleButton", "smpl"}, std::pair{"hsv", "hsv"}}) {
        Value converted = ButtonUIObject::_convertB7SnapDict(dict[from]);
        if (!converted.isNull()) out.set(to, converted);
    }
    return out;
}

void ColorElementRGB::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string d = description + " -> Color UI '" + key() + "'";
    ElementBox::setUIItemDescription(d);
    describeSliders(d);
    sampleButton_->setUIItemDescription(d);
    colorUI_->setUIItemDescription(d);
    hsvToggle_->setUIItemDescription(d);
}
