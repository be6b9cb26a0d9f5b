/*
 * Holds a wheel's colour as hue, saturation, value and alpha in hsva_, guarded by valLock_, and
 * converts to and from RGB where callers need it. A setter refuses a deleted wheel, changes hsva_
 * in a short locked block and then calls changed() to redraw and send. The lock must be free by
 * then, because rawHSVColors() and rgbaColor() take it again and it is not recursive. The
 * inspection functions go through one slot shared by the wheels.
 */
#include "app/elements/color/ColorWheel.h"

#include <algorithm>
#include <cmath>

#include "app/elements/color/ColorWheelControl.h"
#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/ground/AppServices.h"

namespace {
ColorItem::RGBA toRGBA(ColorWheel::HSVA c) {
    // Whole turns are dropped: 1.25 becomes 0.25, and 1.0 becomes 0, which is the same red.
    if (c[0] >= 1.0) c[0] -= std::floor(c[0]);
    // Converts the first three numbers in place; alpha in c[3] is carried through.
    colors::convertHSVtoRGBDouble(c.data());
    return c;
}
ColorWheel::HSVA toHSVA(ColorItem::RGBA c) {
    colors::convertRGBtoHSVDouble(c.data());
    return c;
}
}  // namespace

Ref<ColorWheel> ColorWheel::make() { return makeItem<ColorWheel>(); }

void ColorWheel::prepareToBeDeleted() {
    if (deleted()) return;
    // Leaves the inspector before the base class tears the item down, while the wheel can still
    // answer calls.
    if (inspected()) uninspectThisObject(this);
    KXUIObject::prepareToBeDeleted();
}

void ColorWheel::changed(bool echo) {
    allViewsNeedRender();
    outputColor(echo);
}

void ColorWheel::setComponent(int index, double v) {
    if (deleted()) return;
    {
        std::lock_guard lock(valLock_);
        hsva_[size_t(index)] = v;
    }
    changed(true);
}

// Reading, converting and writing back happen under one lock, so two threads setting different
// channels cannot undo each other. Pure red, HSV (0, 1, 1), with green set to 1 becomes yellow:
// hue 1/6, saturation and value 1.
void ColorWheel::setRGBChannel(int index, double v) {
    if (deleted()) return;
    {
        std::lock_guard lock(valLock_);
        RGBA rgba = toRGBA(hsva_);
        rgba[size_t(index)] = v;
        hsva_ = toHSVA(rgba);
    }
    changed(true);
}

void ColorWheel::setRawHSVColors(const HSVA& hsva) {
    if (deleted()) return;
    {
        std::lock_guard lock(valLock_);
        hsva_ = hsva;
    }
    changed(true);
}

ColorWheel::HSVA ColorWheel::rawHSVColors() const {
    std::lock_guard lock(valLock_);
    return hsva_;
}

void ColorWheel::setRawRGBColor(double red, double green, double blue, double alpha) {
    if (deleted()) return;
    // storeRGBA() takes valLock_ itself, so it must be called without the lock.
    storeRGBA({red, green, blue, alpha});
    changed(true);
}

ColorItem::RGBA ColorWheel::rgbaColor() const { return toRGBA(rawHSVColors()); }

void ColorWheel::storeRGBA(const RGBA& rgba) {
    std::lock_guard lock(valLock_);
    hsva_ = toHSVA(rgba);
}

void ColorWheel::tellOwnerOfChange() {
    if (auto d = wheelDelegate()) d->colorWheelUpdated(this);
}

// The point is relative to the bounds' corner; the origin is not subtracted. In 100 x 50, the
// point (50, 50) gives nx 0 and ny 1, so hue 0.25 and saturation 1.
std::pair<double, double> ColorWheel::hueAndSaturationAt(gfx::Point p, const gfx::Rect& bounds) {
    const double W = bounds.width(), H = bounds.height();
    const double nx = 2 * p.x / W - 1, ny = 2 * p.y / H - 1;
    const double saturation = std::min(1.0, std::sqrt(nx * nx + ny * ny));
    const double t = std::atan(ny / nx) / kTurn;
    // atan covers only the right half, from -0.25 to 0.25 turns, so points on the left get half a
    // turn added. Straight down gives -0.25, which the next line lifts to 0.75.
    double hue = nx >= 0 ? t : 0.5 + t;
    if (hue < 0) hue += 1;
    // At the exact centre ny / nx is 0 / 0, which has no angle; hue 0 is used.
    if (std::isnan(hue)) hue = 0;
    return {hue, std::isfinite(saturation) ? saturation : 0.0};
}

// The inverse of hueAndSaturationAt(), also without the bounds' origin. Hue 0.25 and saturation 1
// in 100 x 50 centre the marker on (50, 50), so it starts at (43, 43).
gfx::Rect ColorWheel::reticleFor(double hue, double saturation, const gfx::Rect& bounds) {
    const double W = bounds.width(), H = bounds.height();
    const double cx = W / 2 + std::cos(hue * kTurn) * saturation * W / 2;
    const double cy = H / 2 + std::sin(hue * kTurn) * saturation * H / 2;
    return gfx::Rect(cx - 7, cy - 7, 14, 14);
}

void ColorWheel::setColorFromClickPoint(gfx::Point point, const gfx::Rect& bounds) {
    if (deleted()) return;
    const auto [hue, saturation] = hueAndSaturationAt(point, bounds);
    {
        // Both parts are written under one lock, so no reader gets the new hue with the old
        // saturation.
        std::lock_guard lock(valLock_);
        hsva_[0] = hue;
        hsva_[1] = saturation;
    }
    tellOwnerOfChange();
    changed(true);
}

void ColorWheel::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    loadColorSnapshot(snap, output);
    outputColor(true);
}

// With no delegate to object, or on a deleted wheel, the path counts as accepted.
bool ColorWheel::colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    auto d = wheelDelegate();
    return !d || d->isReceiverPathSafeForColorWheel(receiver, path, this);
}

void ColorWheel::setInspected(bool flag) {
    // Read before the base class stores the new flag; afterwards the change could not be detected,
    // and an unchanged flag must not redraw or reach the delegate.
    const bool old = inspected();
    KXUIObject::setInspected(flag);
    if (old == flag) return;
    allViewsNeedRender();
    if (auto d = wheelDelegate()) d->inspectDidChange(this);
}

Ref<ColorWheelDelegateProtocol> ColorWheel::wheelDelegate() const {
    return std::dynamic_pointer_cast<ColorWheelDelegateProtocol>(delegate());
}

ReceiverInspectorSlot& ColorWheel::inspectorInstance() {
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void ColorWheel::inspectThisObject(const Ref<ColorWheel>& wheel) {
    // Runs even for a null wheel, so such a call still clears the low-level inspection.
    appservices::uninspectLowLevelUIItems();
    if (wheel) inspectorInstance().inspectThisObject(wheel);
}

void ColorWheel::inspectThisObjectToo(const Ref<ColorWheel>& wheel) {
    appservices::uninspectLowLevelUIItems();
    if (wheel) inspectorInstance().inspectThisObjectToo(wheel);
}

void ColorWheel::uninspectThisObject(const ColorWheel* wheel) {
    if (wheel) inspectorInstance().uninspectThisObject(wheel);
}

void ColorWheel::uninspectAll() { inspectorInstance().uninspectAll(); }

Ref<Object> ColorWheel::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }

void ColorWheel::_renderAllWheels() { ColorWheelControl::controlRenderList()->renderAll(); }
