/*
 * Keeps one normalised rectangle and four edge sliders in step, in both directions. Rectangles set
 * from outside, slider moves and loaded snapshots must pass acceptable() before they replace rect_
 * under rectLock_. After the lock is released changes_ is raised, the sliders or their envelopes
 * are updated, and the delegate, where it is to hear of the change, is called last. generalInit
 * must run on an object already owned by a Ref, because the slider actions need a weak reference
 * to it.
 */
#include "app/elements/rectangle/RectangleElement.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/windows/WindowGeometry.h"

namespace {
bool finite(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
// The four slider snapshots, in the order of the snapshot's keys.
constexpr const char* kEdgeKeys[4] = {"L", "B", "R", "T"};
}  // namespace

Ref<RectangleElement> RectangleElement::make() {
    Ref<RectangleElement> element = makeObject<RectangleElement>();
    element->generalInit();
    return element;
}

// Measures the visible part per axis: x 0.9 with width 0.5 shows 1 - 0.9 = 0.1 and passes, while x
// 1.2 gives 1 - 1.2 = -0.2 and is refused.
bool RectangleElement::acceptable(const gfx::Rect& rect) {
    if (!finite(rect) || !(rect.width() > 0) || !(rect.height() > 0)) return false;
    // The part on the canvas, which the edge sliders show, must keep an area they can tell apart.
    const double width = std::min(rect.x() + rect.width(), 1.0) - std::max(rect.x(), 0.0);
    const double height = std::min(rect.y() + rect.height(), 1.0) - std::max(rect.y(), 0.0);
    return width > kMinVisibleEdge && height > kMinVisibleEdge;
}

void RectangleElement::generalInit() {
    WeakRef<RectangleElement> weak = selfRef<RectangleElement>();
    // The edge passed in becomes the slider's default: 1 for top and right, 0 for bottom and left,
    // so the defaults together span the whole canvas.
    auto makeSlider = [&](const char* name, double maxRange, double edge) {
        Ref<SliderUIObject> slider = SliderUIObject::make();
        slider->setSliderName(std::string(name));
        slider->setDefaultValue(edge);
        slider->setMinRange(0);
        slider->setMaxRange(maxRange);
        slider->setTarget(shared_from_this());
        SliderUIObject* raw = slider.get();
        // A strong reference to the element here would form a cycle through the slider it owns.
        // The raw slider pointer serves sliderUsed as an identity to compare.
        slider->setAction([weak, raw](const Ref<Object>&, const Ref<Object>&) {
            if (Ref<RectangleElement> self = weak.lock()) self->sliderUsed(raw);
        });
        return slider;
    };
    // Made top first, as the element lays them out.
    topSlider_ = makeSlider("top", size_.height, 1);
    rightSlider_ = makeSlider("right", size_.width, 1);
    bottomSlider_ = makeSlider("bottom", size_.height, 0);
    leftSlider_ = makeSlider("left", size_.width, 0);
    // The edges show the rectangle from the start, so a slider moved first measures from them.
    showRectInSliders(rect_);
}

void RectangleElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The sliders are null until generalInit has run, hence the test.
    for (const Ref<SliderUIObject>& slider : {leftSlider_, bottomSlider_, rightSlider_, topSlider_})
        if (slider) slider->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void RectangleElement::setDelegate(const Ref<Object>& delegate) {
    // An object of another type stores nullptr, so the previous delegate does not stay in place.
    storeDelegate(std::dynamic_pointer_cast<RectangleElementDelegate>(delegate) ? delegate : nullptr);
}

void RectangleElement::bang() {
    if (objectDeleted()) return;
    // The local reference keeps the delegate alive for the length of the call.
    Ref<Object> delegate = delegateObject();
    if (auto used = std::dynamic_pointer_cast<RectangleElementDelegate>(delegate)) used->rectangleElementUsed(this);
}

void RectangleElement::setSize(gfx::Size size) {
    if (objectDeleted() || !std::isfinite(size.width) || !std::isfinite(size.height) || !(size.width > 0) ||
        !(size.height > 0))
        return;
    {
        std::lock_guard lock(rectLock_);
        size_ = size;
    }
    // The fractions stay, but their pixel values change, so this counts as a change: x 0.25 is 80
    // pixels at width 320 and 160 at width 640.
    ++changes_;
    leftSlider_->setMaxRange(size.width);
    rightSlider_->setMaxRange(size.width);
    bottomSlider_->setMaxRange(size.height);
    topSlider_->setMaxRange(size.height);
}

gfx::Size RectangleElement::size() const {
    std::lock_guard lock(rectLock_);
    return size_;
}

bool RectangleElement::setRect(const gfx::Rect& rect) {
    if (objectDeleted() || !acceptable(rect)) return false;
    {
        std::lock_guard lock(rectLock_);
        rect_ = rect;
    }
    // Raised after the store, so a reader that sees the new count also finds the new rectangle.
    ++changes_;
    showRectInSliders(rect);
    return true;
}

gfx::Rect RectangleElement::rect() const {
    std::lock_guard lock(rectLock_);
    return rect_;
}

bool RectangleElement::setRectInPixels(const gfx::Rect& pixels) {
    const gfx::Size canvas = size();
    // A fraction that is not a number counts as 0 before the clamp.
    auto fraction = [](double v, double of) {
        // Numbers are clamped one by one, so a rectangle is moved in rather than cropped: on a 320
        // wide canvas x -40 with width 100 becomes x 0 and width 0.3125. The divisor is above zero
        // because setSize refuses anything else.
        const double f = v / of;
        return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    };
    return setRect({fraction(pixels.x(), canvas.width), fraction(pixels.y(), canvas.height),
                    fraction(pixels.width(), canvas.width), fraction(pixels.height(), canvas.height)});
}

gfx::Rect RectangleElement::rectInPixels() const {
    // Both members are read under one lock, so an old rectangle is not scaled by a new size.
    // Calling rect() or size() while holding it would deadlock, as the mutex is not recursive.
    std::lock_guard lock(rectLock_);
    return {rect_.x() * size_.width, rect_.y() * size_.height, rect_.width() * size_.width,
            rect_.height() * size_.height};
}

std::string RectangleElement::rectAsString() const { return windowgeom::stringFromRect(rect()); }

bool RectangleElement::setRectAsString(const std::string& text) {
    if (!setRect(windowgeom::rectFromString(text))) return false;
    bang();
    return true;
}

void RectangleElement::showRectInSliders(const gfx::Rect& r) {
    const double left = r.x(), bottom = r.y(), right = r.x() + r.width(), top = r.y() + r.height();
    // Open every envelope first, so none left from the previous rectangle clamps a new value.
    for (const Ref<SliderUIObject>& slider : {leftSlider_, bottomSlider_, rightSlider_, topSlider_})
        slider->setMinEnvMaxEnv(0, 1, false, true);
    leftSlider_->setDoubleValueAndOutput(left, false, true);
    bottomSlider_->setDoubleValueAndOutput(bottom, false, true);
    rightSlider_->setDoubleValueAndOutput(right, false, true);
    topSlider_->setDoubleValueAndOutput(top, false, true);
    // Opposite edges bound each other: for x 0.2 and width 0.5 the right slider gets minimum 0.2
    // and the left slider maximum 0.7.
    rightSlider_->setMinEnvAndOutput(left, false, true);
    topSlider_->setMinEnvAndOutput(bottom, false, true);
    leftSlider_->setMaxEnvAndOutput(right, false, true);
    bottomSlider_->setMaxEnvAndOutput(top, false, true);
}

gfx::Rect RectangleElement::rectFromSliders() const {
    const double left = leftSlider_->value(), bottom = bottomSlider_->value();
    return {left, bottom, rightSlider_->value() - left, topSlider_->value() - bottom};
}

void RectangleElement::sliderUsed(SliderUIObject* slider) {
    if (objectDeleted() || !slider) return;
    // Only the axis of the moved slider is rebuilt from slider values; the other keeps its stored
    // numbers, including any part past the canvas. With edges 0.2 and 0.7, moving left to 0.4
    // gives width 0.3 and the right edge stays.
    gfx::Rect next = rect();
    const gfx::Rect before = next;
    const double left = leftSlider_->value(), bottom = bottomSlider_->value();
    const double right = rightSlider_->value(), top = topSlider_->value();
    if (slider == leftSlider_.get()) {
        next = {left, next.y(), right - left, next.height()};
    } else if (slider == bottomSlider_.get()) {
        next = {next.x(), bottom, next.width(), top - bottom};
    } else if (slider == rightSlider_.get()) {
        next = {next.x(), next.y(), right - left, next.height()};
    } else if (slider == topSlider_.get()) {
        next = {next.x(), next.y(), next.width(), top - bottom};
    } else {
        return;
    }
    // An edge moved onto its opposite edge leaves no area: the slider goes back.
    if (!acceptable(next)) {
        // A refused move neither raises changes_ nor calls the delegate.
        showRectInSliders(before);
        return;
    }
    {
        std::lock_guard lock(rectLock_);
        rect_ = next;
    }
    ++changes_;
    // Only the opposite edge's limit depends on the moved slider, so one envelope is enough.
    if (slider == leftSlider_.get())
        rightSlider_->setMinEnvAndOutput(left, false, true);
    else if (slider == bottomSlider_.get())
        topSlider_->setMinEnvAndOutput(bottom, false, true);
    else if (slider == rightSlider_.get())
        leftSlider_->setMaxEnvAndOutput(right, false, true);
    else
        bottomSlider_->setMaxEnvAndOutput(top, false, true);
    bang();
}

void RectangleElement::resetToDefaultAndOutput(bool output) {
    if (objectDeleted()) return;
    for (const Ref<SliderUIObject>& slider : {rightSlider_, topSlider_, leftSlider_, bottomSlider_})
        slider->resetToDefaultAndOutput(false);
    {
        std::lock_guard lock(rectLock_);
        rect_ = {0, 0, 1, 1};
    }
    // Counted even with output false, so previews redraw although the delegate is not told.
    ++changes_;
    showRectInSliders({0, 0, 1, 1});
    if (output) bang();
}

Value RectangleElement::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    // Must match the order of kEdgeKeys, here and in loadSnapshot; otherwise an edge would be
    // stored or read under another edge's key.
    const Ref<SliderUIObject> sliders[4] = {leftSlider_, bottomSlider_, rightSlider_, topSlider_};
    for (int i = 0; i < 4; ++i) snap.set(kEdgeKeys[i], sliders[i]->createSnapshot());
    return snap;
}

void RectangleElement::loadSnapshot(const Value& snap) {
    if (objectDeleted()) return;
    if (snap.isNull()) {
        resetToDefaultAndOutput(true);
        return;
    }
    // Anything else that is not a dictionary is ignored without a call to the delegate.
    if (!snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    const gfx::Rect before = rect();
    const Ref<SliderUIObject> sliders[4] = {leftSlider_, bottomSlider_, rightSlider_, topSlider_};
    // An edge missing from the snapshot keeps its slider's present value and is combined with the
    // loaded ones. Output is off; the bang at the end reports the result once.
    for (int i = 0; i < 4; ++i)
        if (const Value& edge = snap[kEdgeKeys[i]]; edge.isDictionary()) sliders[i]->loadSnapshotAndOutput(edge, false);
    const gfx::Rect loaded = rectFromSliders();
    // Edges that cross or meet leave no rectangle: the one in use stays.
    const gfx::Rect next = acceptable(loaded) ? loaded : before;
    {
        std::lock_guard lock(rectLock_);
        rect_ = next;
    }
    ++changes_;
    // Also needed when the old rectangle stays, because the sliders already hold the refused
    // edges.
    showRectInSliders(next);
    bang();
}

bool RectangleElement::_isB7SnapDict(const Value& dict) {
    // The size must be exactly 6, but just the four named entries are checked.
    if (!dict.isDictionary() || dict.size() != 6) return false;
    for (const char* key : {"xSlider", "ySlider", "widthSlider", "heightSlider"})
        if (dict[key].isNull()) return false;
    return true;
}

Value RectangleElement::_convertB7SnapDict(const Value& dict) {
    // Test the result before handing it to loadSnapshot, which takes null as a request to reset.
    if (!_isB7SnapDict(dict)) return Value();
    constexpr const char* kOlderKeys[4] = {"xSlider", "ySlider", "widthSlider", "heightSlider"};
    Value converted = Value::dictionary();
    // An edge that converts to null is left out, so loading the result does not move that slider.
    for (int i = 0; i < 4; ++i)
        if (Value edge = SliderUIObject::_convertB7SnapDict(dict[kOlderKeys[i]]); !edge.isNull())
            converted.set(kEdgeKeys[i], std::move(edge));
    return converted;
}

void RectangleElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string key = this->key();
    // Description "Crop" with key "a" gives "Crop -> Rect UI 'a'"; the sliders receive this
    // finished text.
    const std::string text = key.empty() ? description + " -> Rect UI" : description + " -> Rect UI '" + key + "'";
    ElementBox::setUIItemDescription(text);
    for (const Ref<SliderUIObject>& slider : {leftSlider_, rightSlider_, topSlider_, bottomSlider_})
        slider->setUIItemDescription(text);
}
