/*
 * Holds the settings shared by the protocol senders and reports their changes. A setter stores its
 * value in an atomic and then calls detailsChanged, which tells the delegate and, while the sender
 * is inspected, asks the class inspector to refresh. loadSnapshot only stores, so a subclass that
 * loads more keys can report once at the end.
 */
#include "app/control/senders/MIDIOSCDMXSender.h"

#include <cmath>

#include "platform/foundation/Log.h"

void MIDIOSCDMXSender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lk(delegateLock_);
        delegate_.reset();
    }
    Object::prepareToBeDeleted();
    if (inspected()) classInspector().uninspectThisObject(this);
}

Value MIDIOSCDMXSender::createSnapshot() const { return Value::dictionary({{"senderType", senderType()}}); }

void MIDIOSCDMXSender::loadSnapshot(const Value& snap) {
    if (auto type = senderfields::intField(snap, "senderType")) senderType_.store(static_cast<int32_t>(*type));
}

void MIDIOSCDMXSender::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    // A null delegate also casts to null, so only a non-null object of the wrong type is refused,
    // and null goes on to clear the delegate.
    auto adopted = std::dynamic_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(delegate);
    if (delegate && !adopted) {
        KXLog("\terr: delegate doesn't conform %s", "-[MIDIOSCDMXSender setDelegate:]");
        return;
    }
    std::lock_guard lk(delegateLock_);
    delegate_ = adopted;
}

Ref<MIDIOSCDMXSenderDelegateProtocol> MIDIOSCDMXSender::delegate() const {
    std::lock_guard lk(delegateLock_);
    return delegate_.lock();
}

void MIDIOSCDMXSender::setSupportedTypesMask(int32_t mask) {
    supportedTypesMask_.store(mask);
    detailsChanged();
}

void MIDIOSCDMXSender::setSenderType(int32_t type) {
    senderType_.store(type);
    detailsChanged();
}

void MIDIOSCDMXSender::detailsChanged() {
    // No shared pointer can be had while the object is being built or destroyed, and then nobody
    // is told.
    auto self = std::static_pointer_cast<MIDIOSCDMXSender>(weak_from_this().lock());
    if (!self) return;
    // delegate() gives up delegateLock_ before this call, so the delegate may call setDelegate
    // from inside it without a deadlock.
    if (auto d = delegate()) d->senderDetailsChanged(self);
    if (inspected()) classInspector().setNeedsRefresh();
}

namespace senderfields {
std::optional<int64_t> intField(const Value& snap, const char* key) {
    const Value& v = snap[key];
    if (v.isInteger() || v.isBool()) return v.toInt();
    // NaN and infinity have no integer value, so they count as a missing key.
    if (v.isReal() && std::isfinite(v.toDouble())) return v.toInt();
    return std::nullopt;
}

std::optional<double> doubleField(const Value& snap, const char* key) {
    const Value& v = snap[key];
    if (!v.isNumber() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

std::optional<bool> boolField(const Value& snap, const char* key) {
    const Value& v = snap[key];
    if (!v.isNumber()) return std::nullopt;
    return v.toBool();
}

std::optional<std::string> stringField(const Value& snap, const char* key) {
    const Value& v = snap[key];
    if (!v.isString()) return std::nullopt;
    return v.asString();
}
}  // namespace senderfields
