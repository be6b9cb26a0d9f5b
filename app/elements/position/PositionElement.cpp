/*
 * Keeps one normalised point and two slider models in step, in both directions. setPoint writes
 * the point first and then moves the sliders silently, while sliderUsed takes a moved slider's
 * value back into the point and bangs. loadSnapshot restores the sliders and then reads the point
 * from them. pointLock_ covers point, size and bounds, and it is released before a slider or the
 * delegate is called, because either may come back and take it again. Accepted changes of point,
 * size or display range raise the change count that the pads compare.
 */
#include "app/elements/position/PositionElement.h"

#include <cctype>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
bool finitePoint(gfx::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// A NaN fails isfinite, and zero is refused because setPointInPixels divides by both sides.
bool usableSize(gfx::Size s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0;
}
}  // namespace

Ref<PositionElement> PositionElement::make() {
    Ref<PositionElement> element = makeObject<PositionElement>();
    element->generalInit();
    return element;
}

// Runs from make and not from the constructor, since selfRef and shared_from_this need an object
// that a Ref already owns.
void PositionElement::generalInit() {
    WeakRef<PositionElement> weak = selfRef<PositionElement>();
    auto makeSlider = [&](const char* name, double maxRange) {
        Ref<SliderUIObject> slider = SliderUIObject::make();
        slider->setSliderName(std::string(name));
        slider->setDefaultValue(0.5);
        slider->setMinRange(0);
        slider->setMaxRange(maxRange);
        // The value goes in without output and before the action is attached, so setting up a
        // slider never reaches sliderUsed.
        slider->setDoubleValueAndOutput(0.5, false, true);
        slider->setTarget(shared_from_this());
        SliderUIObject* raw = slider.get();
        // The element owns the slider and the slider owns this action, so a strong reference to
        // either would form a cycle and keep both alive. The raw pointer only tells sliderUsed
        // which axis moved.
        slider->setAction([weak, raw](const Ref<Object>&, const Ref<Object>&) {
            if (Ref<PositionElement> self = weak.lock()) self->sliderUsed(raw);
        });
        return slider;
    };
    xSlider_ = makeSlider("x position", size_.width);
    ySlider_ = makeSlider("y position", size_.height);
}

// A second call returns at once. The sliders go before the base does, and they are tested because
// they are empty until generalInit has run.
void PositionElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    for (const Ref<SliderUIObject>& slider : {xSlider_, ySlider_})
        if (slider) slider->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
}

void PositionElement::setDelegate(const Ref<Object>& delegate) {
    // An object of another type is stored as null, so it also replaces an earlier delegate.
    storeDelegate(std::dynamic_pointer_cast<PositionElementDelegate>(delegate) ? delegate : nullptr);
}

void PositionElement::bang() {
    if (objectDeleted()) return;
    if (auto used = std::dynamic_pointer_cast<PositionElementDelegate>(delegateObject()))
        used->positionElementUsed(this);
}

// Only finiteness is checked: (1.5, 0) is kept as it is, outside the canvas.
bool PositionElement::setPoint(gfx::Point point) {
    if (objectDeleted()) return false;
    if (!finitePoint(point)) {
        KXLog("\t\terr: %s - refused (%g, %g)", "-[PositionElement setPoint:]", point.x, point.y);
        return false;
    }
    {
        // The scope ends before the sliders are touched. The mutex is not recursive, so a slider
        // calling back into sliderUsed or point() on this thread would deadlock if it were still
        // held.
        std::lock_guard lock(pointLock_);
        point_ = point;
    }
    xSlider_->setDoubleValueAndOutput(point.x, false, true);
    ySlider_->setDoubleValueAndOutput(point.y, false, true);
    changed();
    return true;
}

gfx::Point PositionElement::point() const {
    std::lock_guard lock(pointLock_);
    return point_;
}

// Point and size are read under one lock, so they belong together even while another thread
// resizes. Point (0.25, 0.5) at 320 x 240 gives (80, 120).
gfx::Point PositionElement::pointInPixels() const {
    std::lock_guard lock(pointLock_);
    return {point_.x * size_.width, point_.y * size_.height};
}

bool PositionElement::setPointInPixels(gfx::Point pixels) {
    // size() takes and releases the lock itself, which leaves it free for setPoint. Pixels (80,
    // 60) at 320 x 240 become (0.25, 0.25).
    const gfx::Size s = size();
    if (!usableSize(s)) return false;
    return setPoint({pixels.x / s.width, pixels.y / s.height});
}

CIVector PositionElement::pointAsCIVector() const {
    const gfx::Point p = pointInPixels();
    return CIVector::vectorWithXY(p.x, p.y);
}

// Scales here under its own lock, as calling pointInPixels with the lock held would deadlock. With
// y at 0.25 and a height of 240 the result is 180, measured from the top.
CIVector PositionElement::pointAsFlippedCIVector() const {
    std::lock_guard lock(pointLock_);
    return CIVector::vectorWithXY(point_.x * size_.width, (1 - point_.y) * size_.height);
}

// The normalised point stays put, so its pixel reading scales with the size: x 0.5 is 160 at a
// width of 320 and 320 at 640.
bool PositionElement::setSize(gfx::Size size) {
    if (objectDeleted() || componentMode()) return false;
    if (!usableSize(size)) {
        KXLog("\t\terr: %s - refused %g x %g", "-[PositionElement setSize:]", size.width, size.height);
        return false;
    }
    {
        std::lock_guard lock(pointLock_);
        size_ = size;
    }
    if (!displayRanged_.load()) {
        xSlider_->setMaxRange(size.width);
        ySlider_->setMaxRange(size.height);
    }
    changed();
    return true;
}

bool PositionElement::setDisplayRange(gfx::Point lo, gfx::Point hi) {
    if (objectDeleted()) return false;
    if (!finitePoint(lo) || !finitePoint(hi)) {
        KXLog("\t\terr: %s - refused (%g, %g) to (%g, %g)", "-[PositionElement setDisplayRange:]", lo.x, lo.y, hi.x,
              hi.y);
        return false;
    }
    // Set before the ranges are written, so a setSize that starts from here on leaves them alone.
    // Nothing in the class clears the flag again.
    displayRanged_.store(true);
    xSlider_->setMinRange(lo.x);
    xSlider_->setMaxRange(hi.x);
    ySlider_->setMinRange(lo.y);
    ySlider_->setMaxRange(hi.y);
    changed();
    return true;
}

gfx::Size PositionElement::size() const {
    std::lock_guard lock(pointLock_);
    return size_;
}

// Stored for the host only: the point is not clamped to these bounds and the change count does not
// move.
void PositionElement::setMin(gfx::Point p) {
    std::lock_guard lock(pointLock_);
    min_ = p;
}

gfx::Point PositionElement::min() const {
    std::lock_guard lock(pointLock_);
    return min_;
}

void PositionElement::setMax(gfx::Point p) {
    std::lock_guard lock(pointLock_);
    max_ = p;
}

gfx::Point PositionElement::max() const {
    std::lock_guard lock(pointLock_);
    return max_;
}

void PositionElement::sliderUsed(SliderUIObject* slider) {
    if (objectDeleted() || !slider) return;
    // The value is read before the lock is taken, which keeps slider code out of the locked part.
    const double v = slider->value();
    bool moved = false;
    {
        std::lock_guard lock(pointLock_);
        if (slider == xSlider_.get() && v != point_.x) {
            point_.x = v;
            moved = true;
        } else if (slider == ySlider_.get() && v != point_.y) {
            point_.y = v;
            moved = true;
        }
    }
    // An unchanged value, such as one setPoint has already stored, causes no redraw, yet the
    // delegate is still told.
    if (moved) changed();
    bang();
}

void PositionElement::positionUIUpdated(gfx::Point point) {
    if (objectDeleted()) return;
    // Nothing is under the pad while the size is empty.
    if (!usableSize(size())) return;
    // A refused point brings no bang, but the press below is still reported.
    if (setPoint(point)) bang();
    boxPressed(false);
}

void PositionElement::bindAxesToNode(const std::optional<std::string>& address) {
    if (objectDeleted()) return;
    const std::pair<const Ref<SliderUIObject>*, const char*> axes[] = {{&xSlider_, "x"}, {&ySlider_, "y"}};
    for (const auto& [slider, axis] : axes) {
        if (!address) {
            // Only the first receiver is unbound; further ones the user added keep running. It is
            // disabled before its source is replaced.
            if (Ref<KXNodeReceiver> first = (*slider)->receiverArray()->lockObjectAtIndex(0)) {
                first->setEnabled(false);
                first->setSrcString("/<No Src Chosen>");
            }
            continue;
        }
        const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
        std::string lower = std::string(axis), upper = lower;
        upper[0] = char(std::toupper(static_cast<unsigned char>(upper[0])));
        // For the address "/pos" the x axis tries "/pos/x" and then "/pos/X".
        Ref<OSCNode> node = space->findNodeForAddress(*address + "/" + lower);
        if (!node) node = space->findNodeForAddress(*address + "/" + upper);
        if (!node) continue;
        Ref<KXNodeReceiver> first = (*slider)->receiverArray()->lockObjectAtIndex(0);
        // A receiver is made only after a node was found, so a failed lookup leaves no empty one
        // behind.
        if (!first) first = (*slider)->createNewReceiver();
        if (!first) continue;
        // The source is set before enabling, so a disabled receiver does not come on with its
        // former address.
        first->setSrcString(node->fullName());
        first->setEnabled(true);
    }
}

// Works on a copy of each receiver list, so a list changing meanwhile does not disturb the loop.
// Sources are kept, unlike in bindAxesToNode without an address.
void PositionElement::disableDataSources() {
    for (const Ref<SliderUIObject>& slider : {xSlider_, ySlider_})
        for (const Ref<KXNodeReceiver>& receiver : slider->receiverArray()->lockCreateArrayCopy())
            receiver->setEnabled(false);
}

Value PositionElement::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    // A slider without a snapshot leaves its key out, and loadSnapshot then skips that axis
    // silently.
    if (Value x = xSlider_->createSnapshot(); !x.isNull()) snap.set("X", std::move(x));
    if (Value y = ySlider_->createSnapshot(); !y.isNull()) snap.set("Y", std::move(y));
    return snap;
}

void PositionElement::loadSnapshot(const Value& snap) {
    if (objectDeleted()) return;
    if (!snap.isDictionary()) {
        if (!snap.isNull()) KXLog("\t\terr: %s - not a dictionary", "-[PositionElement loadSnapshot:]");
        return;
    }
    // The base loads first. The sliders follow with output, so the delegate can hear a new x with
    // the old y before the closing bang, which comes with both axes restored.
    ElementBox::loadSnapshot(snap);
    const std::pair<const char*, const Ref<SliderUIObject>*> axes[] = {{"X", &xSlider_}, {"Y", &ySlider_}};
    for (const auto& [name, slider] : axes) {
        const Value& axis = snap[name];
        if (axis.isDictionary())
            (*slider)->loadSnapshotAndOutput(axis, true);
        else if (!axis.isNull())
            KXLog("\t\terr: %s - bad value for \"%s\"", "-[PositionElement loadSnapshot:]", name);
    }
    // The point follows the sliders, whatever their actions did.
    const gfx::Point loaded{xSlider_->value(), ySlider_->value()};
    // Written straight to point_, as setPoint would push the same values back into the sliders. If
    // either value is not finite the previous point stays.
    if (finitePoint(loaded)) {
        std::lock_guard lock(pointLock_);
        point_ = loaded;
    }
    changed();
    bang();
}

bool PositionElement::_isB7SnapDict(const Value& dict) {
    return dict.isDictionary() && dict.keys().size() == 4 && !dict["xSlider"].isNull() && !dict["ySlider"].isNull();
}

// Each axis converts on its own: one that fails is left out and the other still loads. The
// remaining two keys of the old form are dropped.
Value PositionElement::_convertB7SnapDict(const Value& dict) {
    if (!_isB7SnapDict(dict)) return Value();
    Value converted = Value::dictionary();
    if (Value x = SliderUIObject::_convertB7SnapDict(dict["xSlider"]); !x.isNull()) converted.set("X", std::move(x));
    if (Value y = SliderUIObject::_convertB7SnapDict(dict["ySlider"]); !y.isNull()) converted.set("Y", std::move(y));
    return converted;
}

void PositionElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    // this-> is required, because the local variable hides the method of the same name even in its
    // own initialiser.
    const std::string key = this->key();
    const std::string text =
        key.empty() ? description + " -> Position UI" : description + " -> Position UI '" + key + "'";
    ElementBox::setUIItemDescription(text);
    xSlider_->setUIItemDescription(text);
    ySlider_->setUIItemDescription(text);
}
