/*
 * Stores a slider's position as 0..1 and converts to and from the display range on the way in and
 * out. Setting by ranged value or by snapshot ends in setDoubleValue, which limits the value and
 * fires the action. One mutex guards the mutable state; the range is constant and is read without
 * it.
 */
#include "app/control/ground/SliderControlModel.h"

#include <algorithm>
#include <cmath>

Ref<SliderControlModel> SliderControlModel::make(double minRange, double maxRange, double rangedValue) {
    auto slider = makeObject<SliderControlModel>(minRange, maxRange);
    slider->setRangedValue(rangedValue, false);
    return slider;
}

void SliderControlModel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lk(lock_);
        // Releases what the action captured, so a captured reference back to the slider cannot
        // keep it alive.
        action_ = nullptr;
    }
    Object::prepareToBeDeleted();
}

double SliderControlModel::doubleValue() const {
    if (objectDeleted()) return 0;
    std::lock_guard lk(lock_);
    return value_;
}

double SliderControlModel::rangedValue() const {
    if (objectDeleted()) return 0;
    return min_ + (max_ - min_) * doubleValue();
}

void SliderControlModel::setDoubleValue(double value, bool output) {
    if (objectDeleted() || !std::isfinite(value)) return;
    Action action;
    {
        std::lock_guard lk(lock_);
        value_ = std::clamp(value, 0.0, 1.0);
        // Copied under the lock but called after it, because the action may read the slider, which
        // takes the same non-recursive mutex.
        if (output) action = action_;
    }
    if (action) action(*this);
}

void SliderControlModel::setRangedValue(double ranged, bool output) {
    // Over -10..30 a ranged 0 gives 10 / 40 = 0.25, and 50 gives 1.5, which is then limited to 1;
    // a range of zero width gives 0 instead of dividing by zero.
    setDoubleValue(max_ == min_ ? 0.0 : (ranged - min_) / (max_ - min_), output);
}

void SliderControlModel::createMarkWithRangedValue(double ranged) {
    std::lock_guard lk(lock_);
    marks_.push_back(ranged);
}

std::vector<double> SliderControlModel::markValues() const {
    std::lock_guard lk(lock_);
    return marks_;
}

double SliderControlModel::fillValue() const {
    std::lock_guard lk(lock_);
    return fill_;
}

void SliderControlModel::setFillValue(double normalized) {
    std::lock_guard lk(lock_);
    fill_ = normalized;
}

void SliderControlModel::setAction(Action action) {
    std::lock_guard lk(lock_);
    action_ = std::move(action);
}

std::string SliderControlModel::uiItemDescription() const {
    std::lock_guard lk(lock_);
    return description_;
}

void SliderControlModel::setUIItemDescription(const std::string& text) {
    std::lock_guard lk(lock_);
    description_ = text;
}

Value SliderControlModel::createSnapshot() { return Value::dictionary({{"val", doubleValue()}}); }

void SliderControlModel::loadSnapshot(const Value& snap) {
    if (snap["val"].isNumber()) setDoubleValue(snap["val"].toDouble(), true);
}
