/*
 * Adds a hidden flag to the item button, reporting its changes to one handler and saving it inside
 * the button's own snapshot.
 */
#include "app/plugins/mediabin/MBTriggerButton.h"

Ref<MBTriggerButton> MBTriggerButton::make() {
    classInit();
    Ref<MBTriggerButton> b = makeItem<MBTriggerButton>();
    b->setButtonType(kMomentary);
    b->setTitle("Trigger");
    b->setTitle2("Trigger");
    return b;
}

void MBTriggerButton::setHidden(bool flag) {
    // Swapping and comparing in one step means a repeated value is not reported again, even when
    // two threads set it together.
    if (hidden_.exchange(flag) == flag) return;
    std::function<void(bool)> handler;
    {
        std::lock_guard guard(handlerLock_);
        handler = hiddenHandler_;
    }
    // Called on a copy after the lock is released, so a handler may itself call setHiddenHandler
    // without a deadlock.
    if (handler) handler(flag);
}

void MBTriggerButton::setHiddenHandler(std::function<void(bool)> handler) {
    std::lock_guard guard(handlerLock_);
    hiddenHandler_ = std::move(handler);
}

Ref<BoolNodeReceiver> MBTriggerButton::receiver() const {
    return std::dynamic_pointer_cast<BoolNodeReceiver>(receiverArray()->lockFirstObject());
}

Value MBTriggerButton::createSnapshot() {
    Value snap = ButtonUIObject::createSnapshot();
    if (snap.isDictionary()) snap.set("hidden", Value(hidden()));
    return snap;
}

void MBTriggerButton::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary()) return;
    // A snapshot without the key leaves the button as it is.
    if (snap.has("hidden")) setHidden(snap["hidden"].toBool());
    if (snap["receiver"].isDictionary()) {
        // An older project's bare receiver.
        dataSourceDropHappened(Value::dictionary({{"BoolNodeReceiver", snap["receiver"]}}));
        // The base load is skipped for this form.
        return;
    }
    ButtonUIObject::loadSnapshotAndOutput(snap, output);
}
