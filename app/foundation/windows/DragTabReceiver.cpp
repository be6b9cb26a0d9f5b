/*
 * Keeps the state of a plain receiver behind lock_ and passes incoming values to the delegate. The
 * mutex is not recursive, so methods that build on others, such as resendLastEchoMsg and
 * receivedValue, call the locking getters without holding it themselves.
 */
#include "app/foundation/windows/DragTabReceiver.h"

Hook<Ref<DragTabReceiver>(const std::string&, bool)> DragTabReceiver::factory("DragTabReceiver::factory");

Ref<DragTabReceiver> DragTabReceiver::createWithSrc(const std::string& src, bool enabled) {
    if (auto receiver = factory(src, enabled)) return receiver;
    return makeObject<DragTabReceiver>(src, enabled);
}

void DragTabReceiver::setDelegate(const WeakRef<DragTabReceiverDelegate>& delegate) {
    std::lock_guard guard(lock_);
    delegate_ = delegate;
}

Ref<DragTabReceiverDelegate> DragTabReceiver::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

Value DragTabReceiver::createSnapshot() {
    std::lock_guard guard(lock_);
    return Value::dictionary({{"src", Value(src_)}, {"enabled", Value(enabled_)}});
}

// Replaces both fields: a src that is no string becomes kNoSource and a missing enabled becomes
// false. The output flag has no effect here.
void DragTabReceiver::loadSnapshotAndOutput(const Value& snap, bool) {
    std::lock_guard guard(lock_);
    src_ = snap["src"].isString() ? snap["src"].asString() : kNoSource;
    enabled_ = snap["enabled"].toBool(false);
}

void DragTabReceiver::resetToDefault() {
    std::lock_guard guard(lock_);
    src_ = kNoSource;
    enabled_ = false;
}

// An empty source counts like kNoSource. DragTabViewController leaves a receiver in this state out
// of its snapshot.
bool DragTabReceiver::defaultState() const {
    std::lock_guard guard(lock_);
    return !enabled_ && (src_.empty() || src_ == kNoSource);
}

void DragTabReceiver::echoBoolVal(bool value) {
    {
        std::lock_guard guard(lock_);
        lastEcho_ = value;
    }
    // The counter is atomic and is read without the lock.
    ++echoCount_;
}

void DragTabReceiver::resendLastEchoMsg() {
    std::optional<bool> last = lastEcho();
    if (last) ++echoCount_;
}

std::string DragTabReceiver::srcPath() const {
    std::lock_guard guard(lock_);
    return src_;
}

bool DragTabReceiver::enabled() const {
    std::lock_guard guard(lock_);
    return enabled_;
}

void DragTabReceiver::setReceiverDescription(const std::string& text) {
    std::lock_guard guard(lock_);
    description_ = text;
}

std::string DragTabReceiver::receiverDescription() const {
    std::lock_guard guard(lock_);
    return description_;
}

std::optional<bool> DragTabReceiver::lastEcho() const {
    std::lock_guard guard(lock_);
    return lastEcho_;
}

void DragTabReceiver::receivedValue(bool value) {
    // delegate() has released the lock by now, so the delegate may call back into this receiver; d
    // keeps it alive during the call.
    if (auto d = delegate()) d->boolReceiverValueReceived(*this, value);
}
