#pragma once
// The common base of the protocol senders (MIDISender, OSCSender, DMXSender): the sender
// type (which kind of output the owner's value becomes), the mask of types the owner offers,
// the weakly held delegate told of every settings change, and the inspected flag. Each class
// has one inspector, reached through its class slot.
//
// Settings are single values read by the sending threads while the user interface changes
// them; the subclasses guard their strings and send state with their own locks.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/control/senders/SenderTypes.h"
#include "app/control/senders/SentValue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class MIDIOSCDMXSender;

class MIDIOSCDMXSenderDelegateProtocol {
public:
    virtual ~MIDIOSCDMXSenderDelegateProtocol() = default;
    virtual void senderDetailsChanged(const Ref<MIDIOSCDMXSender>& sender) = 0;
};

class MIDIOSCDMXSender : public Object {
public:
    void prepareToBeDeleted() override;

    // {"senderType"}; subclasses add their keys.
    virtual Value createSnapshot() const;
    // Reads the keys it knows from a larger dictionary; tells no one.
    virtual void loadSnapshot(const Value& snap);

    // Held weakly. An object that does not adopt MIDIOSCDMXSenderDelegateProtocol is refused
    // with a log line; nullptr clears. Ignored once deleted.
    void setDelegate(const Ref<Object>& delegate);
    Ref<MIDIOSCDMXSenderDelegateProtocol> delegate() const;

    bool inspected() const { return inspected_.load(); }
    void setInspected(bool flag) { inspected_.store(flag); }

    // The stored numbers; the protocol classes read them as their typed enums.
    int32_t supportedTypesMask() const { return supportedTypesMask_.load(); }
    int32_t senderType() const { return senderType_.load(); }
    // Store the value (even an unchanged one) and tell the delegate.
    void setSupportedTypesMask(int32_t mask);
    virtual void setSenderType(int32_t type);

    // Binds the output at that index of the protocol's output list; then tells the delegate.
    virtual void switchToOutPortAtIndex(long index) = 0;

    // Sends an item's value as the sender type says (nothing for a type the kind of value has
    // no output for).
    virtual void sendValue(const SentValue& value) = 0;

    // The class's inspector slot.
    virtual ReceiverInspectorSlot& classInspector() const = 0;

protected:
    MIDIOSCDMXSender() = default;
    // Tells the delegate, then asks the class inspector to refresh while inspected.
    void detailsChanged();
    template <class T, class V>
    void setAndReport(std::atomic<T>& field, V v) {
        field.store(static_cast<T>(v));
        detailsChanged();
    }

private:
    mutable std::mutex delegateLock_;
    WeakRef<MIDIOSCDMXSenderDelegateProtocol> delegate_;
    std::atomic<bool> inspected_{false};
    std::atomic<int32_t> supportedTypesMask_{0};
    std::atomic<int32_t> senderType_{0};
};

// The class side of a protocol sender class: its one inspector.
template <class Derived>
class MIDIOSCDMXSenderClass : public MIDIOSCDMXSender {
public:
    ReceiverInspectorSlot& classInspector() const override { return inspectorSlot(); }
    static ReceiverInspectorSlot& inspectorSlot() {
        static ReceiverInspectorSlot slot;
        return slot;
    }
    static void inspectThisObject(const Ref<Derived>& sender) { inspectorSlot().inspectThisObject(sender); }
    static void uninspectAll() { inspectorSlot().uninspectAll(); }

protected:
    MIDIOSCDMXSenderClass() = default;
};

namespace senderfields {
// Snapshot fields of a kind, or nullopt for a missing or mistyped key.
std::optional<int64_t> intField(const Value& snap, const char* key);
std::optional<double> doubleField(const Value& snap, const char* key);
std::optional<bool> boolField(const Value& snap, const char* key);
std::optional<std::string> stringField(const Value& snap, const char* key);
}  // namespace senderfields
