/*
 * Stores one output's picture options in atomics and runs the inspector pane that edits them. An
 * edit goes from a control's action to the inspected options' setter, which limits the value where
 * needed; for crops, sizes and the rate the inspector then refreshes, so the control shows what
 * was really stored. Loading a snapshot takes the same setters, so restored values meet the same
 * limits and reach the plug-in the same way. One inspector instance serves all options objects,
 * and setInspected tells it which of them to show.
 */
#include "app/plugins/ndioutput/NDIOutputOptions.h"

#include <cmath>
#include <cstdio>

#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/plugins/ndioutput/NDIOutput.h"
#include "platform/foundation/Log.h"

namespace {
// Only booleans and numbers can switch an option on; a value of another type, such as a string,
// counts as off.
bool flag(const Value& v) { return (v.isBool() || v.isNumber()) && v.toBool(false); }
}  // namespace

// Takes 64 bits so that a large value is limited before it is narrowed: 20000 becomes 16384, and 0
// or less becomes 1, so a stored size is never zero.
int32_t NDIOutputOptions::clampedSize(int64_t v, const char* what) {
    const int64_t c = std::clamp<int64_t>(v, 1, kMaxSize);
    if (c != v) KXLog("\t\terr: %s, %s %lld clamped to %lld", "NDIOutputOptions", what, (long long)v, (long long)c);
    return int32_t(c);
}

// The value is stored first, so it is kept even when no plug-in is set or the plug-in has gone;
// the weak reference then simply yields nothing to forward to.
void NDIOutputOptions::setAlpha(bool on) {
    alpha_.store(on);
    if (Ref<NDIOutput> p = plugin_.lock()) p->setAlpha(on);
}

void NDIOutputOptions::setRGBFlag(bool on) {
    rgb_.store(on);
    if (Ref<NDIOutput> p = plugin_.lock()) p->setRGBFlag(on);
}

void NDIOutputOptions::setCrop(Edge edge, int64_t pixels) {
    const int64_t c = std::clamp<int64_t>(pixels, 0, kMaxSize);
    if (c != pixels)
        KXLog("\t\terr: %s, crop %lld clamped to %lld", "NDIOutputOptions", (long long)pixels, (long long)c);
    // The Edge values double as indexes, and the getters use the bare numbers 0 to 3, so the
    // enum's order and the getters must change together.
    crop_[edge].store(int32_t(c));
}

void NDIOutputOptions::setThrottleFPS(bool on) {
    throttle_.store(on);
    if (Ref<NDIOutput> p = plugin_.lock()) p->setThrottleFPS(on);
}

void NDIOutputOptions::setTargetFPS(double fps) {
    // The finite test has to come first, because std::clamp passes NaN through. Infinity therefore
    // becomes 24 and not 1000, while 0 becomes 0.1.
    const double c = std::isfinite(fps) ? std::clamp(fps, 0.1, 1000.0) : 24.0;
    if (c != fps) KXLog("\t\terr: %s, rate %g clamped to %g", "NDIOutputOptions", fps, c);
    fps_.store(c);
    if (Ref<NDIOutput> p = plugin_.lock()) p->setTargetFPS(c);
}

// The keys must match those in loadSnapshot, where a key that is not found falls back to its
// default without an error.
Value NDIOutputOptions::createSnapshot() const {
    Value s = Value::dictionary();
    s.set("alpha", alpha());
    s.set("rgb", rgbFlag());
    s.set("cropLeft", int64_t(cropLeft()));
    s.set("cropRight", int64_t(cropRight()));
    s.set("cropBottom", int64_t(cropBottom()));
    s.set("cropTop", int64_t(cropTop()));
    s.set("resize", resize());
    s.set("resizeWidth", int64_t(resizeWidth()));
    s.set("resizeHeight", int64_t(resizeHeight()));
    s.set("throttleFPS", throttleFPS());
    s.set("targetFPS", targetFPS());
    return s;
}

// Sets every option, so a key missing from the snapshot resets its option and does not leave the
// earlier value in place.
void NDIOutputOptions::loadSnapshot(const Value& snap) {
    auto number = [&](const char* key, double fallback) {
        const Value& v = snap[key];
        return v.isNumber() && std::isfinite(v.toDouble(fallback)) ? v.toDouble(fallback) : fallback;
    };
    auto integer = [&](const char* key, int64_t fallback) {
        // Bounded before the cast, since converting a double beyond the int64_t range is
        // undefined. 1e300 becomes 1e12 here and 16384 in the setter; 2.9 is cut to 2.
        return int64_t(std::clamp(number(key, double(fallback)), -1e12, 1e12));
    };
    setAlpha(flag(snap["alpha"]));
    setRGBFlag(flag(snap["rgb"]));
    setCrop(Left, integer("cropLeft", 0));
    setCrop(Right, integer("cropRight", 0));
    setCrop(Bottom, integer("cropBottom", 0));
    setCrop(Top, integer("cropTop", 0));
    setResize(flag(snap["resize"]));
    setResizeWidth(integer("resizeWidth", 1));
    setResizeHeight(integer("resizeHeight", 1));
    setThrottleFPS(flag(snap["throttleFPS"]));
    setTargetFPS(number("targetFPS", 24.0));
    if (inspected()) NDIOutputOptionsInspector::instance()->setNeedsRefresh(true);
}

void NDIOutputOptions::setInspected(bool on) {
    // exchange returns the earlier state, so a repeated call ends here and the inspector hears of
    // each change once.
    if (inspected_.exchange(on) == on) return;
    Ref<NDIOutputOptions> self = selfRef<NDIOutputOptions>();
    if (on)
        NDIOutputOptionsInspector::instance()->inspectThisObject(self);
    else
        NDIOutputOptionsInspector::instance()->uninspectThisObject(self);
}

// ----- inspector

NDIOutputOptionsInspector::NDIOutputOptionsInspector() {
    setName("NDI\u00ae Output Opts");
    setWorkspaceInspector(true);
}

const Ref<NDIOutputOptionsInspector>& NDIOutputOptionsInspector::instance() {
    // Made and registered on first use; initialization of a local static runs once even if several
    // threads arrive together.
    static const Ref<NDIOutputOptionsInspector> inspector = [] {
        auto i = makeElement<NDIOutputOptionsInspector>();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return inspector;
}

Ref<NDIOutputOptions> NDIOutputOptionsInspector::inspectedOptions() const {
    // Null when nothing is inspected or the first object is of another type, which is why each
    // handler tests the result.
    return std::dynamic_pointer_cast<NDIOutputOptions>(firstInspectedObject());
}

namespace {
bool on(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
void show(const Ref<ui::Button>& b, bool v) {
    if (b) b->setState(v ? ui::ControlState::On : ui::ControlState::Off);
}
// Leaves the text alone when it already matches, and the enabled state alone when no value is
// given for it.
void show(const Ref<ui::TextField>& f, const std::string& text, std::optional<bool> enabled = std::nullopt) {
    if (!f) return;
    if (f->stringValue() != text) f->setStringValue(text);
    if (enabled) f->setEnabled(*enabled);
}
std::string fmt(double v) {
    char b[64];
    // Always six decimals: 24 shows as 24.000000.
    std::snprintf(b, sizeof b, "%f", v);
    return b;
}
}  // namespace

// Copies the stored options into the controls. Outlets that are still null are skipped by show(),
// and the size and rate fields are enabled only while their checkbox is on. The result is the base
// class's, whether or not options are inspected.
bool NDIOutputOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<NDIOutputOptions> o = inspectedOptions();
    if (!o) return result;
    show(rgbToggle, o->rgbFlag());
    show(alphaButton, o->alpha());
    show(cropLeftField, std::to_string(o->cropLeft()));
    show(cropRightField, std::to_string(o->cropRight()));
    show(cropBottomField, std::to_string(o->cropBottom()));
    show(cropTopField, std::to_string(o->cropTop()));
    show(resizeButton, o->resize());
    show(resizeWidthField, std::to_string(o->resizeWidth()), o->resize());
    show(resizeHeightField, std::to_string(o->resizeHeight()), o->resize());
    show(throttleFPSButton, o->throttleFPS());
    show(targetFPSField, fmt(o->targetFPS()), o->throttleFPS());
    return result;
}

void NDIOutputOptionsInspector::alphaButtonUsed() {
    if (Ref<NDIOutputOptions> o = inspectedOptions()) o->setAlpha(on(alphaButton));
}

void NDIOutputOptionsInspector::rgbToggleUsed() {
    if (Ref<NDIOutputOptions> o = inspectedOptions()) o->setRGBFlag(on(rgbToggle));
}

// Fields take expressions ("1920/2"); a negative value counts as its size, text that does not
// evaluate as 0 (crops), 1 (sizes) or 24 (the rate).
void NDIOutputOptionsInspector::cropFieldUsed(Object* sender) {
    Ref<NDIOutputOptions> o = inspectedOptions();
    auto* field = dynamic_cast<ui::TextField*>(sender);
    if (!o || !field) return;
    const double v = std::fabs(mathexpr::evaluateOr(field->stringValue(), 0));
    // The upper bound keeps a huge result within int64_t; setCrop then applies the real limit.
    const int64_t pixels = int64_t(std::min(v, 1e12));
    if (field == cropLeftField.get())
        o->setCrop(NDIOutputOptions::Left, pixels);
    else if (field == cropRightField.get())
        o->setCrop(NDIOutputOptions::Right, pixels);
    else if (field == cropBottomField.get())
        o->setCrop(NDIOutputOptions::Bottom, pixels);
    else if (field == cropTopField.get())
        o->setCrop(NDIOutputOptions::Top, pixels);
    else
        return;
    // Replaces the typed expression with the stored number: "1920/2" turns into 960, "-8" into 8.
    refresh();
}

void NDIOutputOptionsInspector::resizeFieldUsed(Object* sender) {
    Ref<NDIOutputOptions> o = inspectedOptions();
    auto* field = dynamic_cast<ui::TextField*>(sender);
    if (!o || !field) return;
    // Fractions are cut off before the setter's limit applies, so "0.4" becomes 0 and is stored as
    // 1.
    const int64_t v = int64_t(std::min(std::fabs(mathexpr::evaluateOr(field->stringValue(), 1)), 1e12));
    if (field == resizeWidthField.get())
        o->setResizeWidth(v);
    else if (field == resizeHeightField.get())
        o->setResizeHeight(v);
    refresh();
}

void NDIOutputOptionsInspector::resizeButtonUsed() {
    if (Ref<NDIOutputOptions> o = inspectedOptions()) o->setResize(on(resizeButton));
    // Needed because this switch also enables or disables the width and height fields; alpha and
    // RGB have no dependent controls and skip it.
    refresh();
}

void NDIOutputOptionsInspector::throttleFPSButtonUsed() {
    if (Ref<NDIOutputOptions> o = inspectedOptions()) o->setThrottleFPS(on(throttleFPSButton));
    refresh();
}

void NDIOutputOptionsInspector::targetFPSFieldUsed() {
    Ref<NDIOutputOptions> o = inspectedOptions();
    if (!o || !targetFPSField) return;
    // "-30" is stored as 30, and "0" as 0.1 through the setter's lower limit, which the refresh
    // then shows.
    o->setTargetFPS(std::fabs(mathexpr::evaluateOr(targetFPSField->stringValue(), 24)));
    refresh();
}
