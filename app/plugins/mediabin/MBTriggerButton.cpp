#include "app/plugins/mediabin/MBTriggerButton.h"

void MBTriggerButton::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Ref<BoolNodeReceiver> r;
    {
        std::lock_guard guard(lock_);
        r = std::move(receiver_);
        action_ = nullptr;
    }
    if (r) r->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void MBTriggerButton::setAction(std::function<void()> action) {
    std::lock_guard guard(lock_);
    action_ = std::move(action);
}

void MBTriggerButton::press() {
    if (objectDeleted()) return;
    std::function<void()> action;
    {
        std::lock_guard guard(lock_);
        action = action_;
    }
    if (action) action();
}

void MBTriggerButton::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    if (value) press();
}

void MBTriggerButton::setUIItemDescription(const std::string& description) {
    Ref<BoolNodeReceiver> r;
    {
        std::lock_guard guard(lock_);
        description_ = description;
        r = receiver_;
    }
    if (r) r->setReceiverDescription(description);
}

Ref<BoolNodeReceiver> MBTriggerButton::receiver() const {
    std::lock_guard guard(lock_);
    return receiver_;
}

Ref<BoolNodeReceiver> MBTriggerButton::makeReceiver() {
    Ref<BoolNodeReceiver> r = receiver();
    if (r || objectDeleted()) return r;
    r = BoolNodeReceiver::createWithSrc("", false);
    r->setDelegate(selfRef<Object>());
    std::lock_guard guard(lock_);
    if (receiver_) return receiver_;
    if (!description_.empty()) r->setReceiverDescription(description_);
    receiver_ = r;
    return r;
}

void MBTriggerButton::dataSourceDropHappened(const Value& drop) {
    if (!drop.isDictionary() || !drop.has("BoolNodeReceiver")) return;
    if (Ref<BoolNodeReceiver> r = makeReceiver()) r->loadSnapshotAndOutput(drop["BoolNodeReceiver"], true);
}

Value MBTriggerButton::createSnapshot() const {
    Value snap = Value::dictionary({{"hidden", Value(hidden())}});
    if (Ref<BoolNodeReceiver> r = receiver()) snap.set("receiver", r->createSnapshot());
    return snap;
}

void MBTriggerButton::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary()) return;
    if (snap.has("hidden")) setHidden(snap["hidden"].toBool());
    if (snap.has("receiver"))
        if (Ref<BoolNodeReceiver> r = makeReceiver()) r->loadSnapshotAndOutput(snap["receiver"], output);
}
