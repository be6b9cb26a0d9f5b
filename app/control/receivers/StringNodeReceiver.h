/*
 * Supplies the string-specific half of a receiver whose message handling lives in the
 * TypedNodeReceiver base. For each message the base picks a value, asks accepts, converts it with
 * read, stores it, then calls valueReceived, which passes it to the delegate. The private static
 * hooks keep that path free of virtual calls on the receiver itself.
 */
#pragma once
// The string receiver: hands every string that reaches its node to its delegate (a pop-up
// selecting an item by title, a text field, a preset triggered by name).

#include "app/control/receivers/TypedNodeReceiver.h"

class StringNodeReceiver;

class StringReceiverDelegateProtocol : public virtual KXNodeReceiverCommonDelegate {
public:
    virtual bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const std::string& path) = 0;
    virtual void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) = 0;
    virtual void stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& value) = 0;
};

class StringNodeReceiver : public TypedNodeReceiver<StringNodeReceiver, StringReceiverDelegateProtocol, std::string> {
    // The factory needs the protected constructor, and the base calls the private hooks below;
    // without these two friends neither would compile.
    friend struct ::ObjectFactory;
    friend class TypedNodeReceiver<StringNodeReceiver, StringReceiverDelegateProtocol, std::string>;

public:
    static Ref<StringNodeReceiver> createWithSrc(const std::string& src, bool enabled) {
        return makeReceiver<StringNodeReceiver>(src, enabled);
    }
    static const Ref<MutNRLockArray<StringNodeReceiver>>& _stringNodeArray() { return registry(); }

protected:
    StringNodeReceiver() : TypedNodeReceiver(3) {}

private:
    // Runs before read, so read meets string values only.
    static bool accepts(const OSCValue& v) { return v.type() == OSCValueType::String; }
    static std::string read(const OSCValue& v) { return v.stringValue(); }
    // Reached only when a delegate is set; without one the base accepts the path.
    static bool isPathSafe(StringReceiverDelegateProtocol& d, StringNodeReceiver* r, const std::string& path) {
        return d.stringReceiverIsPathSafe(r, path);
    }
    static void enableFlagChanged(StringReceiverDelegateProtocol& d, StringNodeReceiver* r) {
        d.stringReceiverEnableFlagChanged(r);
    }
    static void valueReceived(StringReceiverDelegateProtocol& d, StringNodeReceiver* r, const std::string& v) {
        d.stringReceiverValueReceived(r, v);
    }
};
