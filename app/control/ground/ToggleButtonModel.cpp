/*
 * Holds an on/off state with an action that setBoolValue fires on request, even when the state
 * stays the same. The state is atomic and read without the lock, which guards the action and the
 * description.
 */
#include "app/control/ground/ToggleButtonModel.h"

Ref<ToggleButtonModel> ToggleButtonModel::make(bool on) { return makeObject<ToggleButtonModel>(on); }

void ToggleButtonModel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    setAction(nullptr);
    Object::prepareToBeDeleted();
}

void ToggleButtonModel::setBoolValue(bool on, bool output) {
    if (objectDeleted()) return;
    on_ = on;
    Action action;
    if (output) {
        std::lock_guard lk(lock_);
        action = action_;
    }
    // Called outside the lock, so the action may replace itself through setAction without a
    // deadlock.
    if (action) action(*this);
}

void ToggleButtonModel::setAction(Action action) {
    std::lock_guard lk(lock_);
    action_ = std::move(action);
}

std::string ToggleButtonModel::uiItemDescription() const {
    std::lock_guard lk(lock_);
    return description_;
}

void ToggleButtonModel::setUIItemDescription(const std::string& text) {
    std::lock_guard lk(lock_);
    description_ = text;
}

Value ToggleButtonModel::createSnapshot() { return Value::dictionary({{"val", intValue()}}); }

void ToggleButtonModel::loadSnapshot(const Value& snap) {
    if (snap["val"].isNumber()) setBoolValue(snap["val"].toInt() != 0, true);
}
