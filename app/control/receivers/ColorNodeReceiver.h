/*
 * Plugs colour into the shared typed receiver, which is given the receiver, delegate and value
 * types as template arguments. The static hooks divide the work: some read a colour out of one
 * value or a whole message, the others pass the base's path question and notifications to the
 * matching delegate method.
 */
#pragma once
// The colour receiver: hands every colour that reaches its node to its delegate (the colour
// item, the colour wheel): a colour value, or a message of four numbers (red, green, blue,
// alpha).

#include "app/control/receivers/TypedNodeReceiver.h"

class ColorNodeReceiver;

class ColorReceiverDelegateProtocol : public virtual KXNodeReceiverCommonDelegate {
public:
    virtual bool colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) = 0;
    virtual void colorReceiverEnableFlagChanged(ColorNodeReceiver* receiver) = 0;
    virtual void colorReceiverValueReceived(ColorNodeReceiver* receiver, const OSCColor& value) = 0;
};

class ColorNodeReceiver : public TypedNodeReceiver<ColorNodeReceiver, ColorReceiverDelegateProtocol, OSCColor> {
    friend struct ::ObjectFactory;
    // The hooks below are private, so the base template can reach them only through this
    // friendship.
    friend class TypedNodeReceiver<ColorNodeReceiver, ColorReceiverDelegateProtocol, OSCColor>;

public:
    static Ref<ColorNodeReceiver> createWithSrc(const std::string& src, bool enabled) {
        return makeReceiver<ColorNodeReceiver>(src, enabled);
    }
    static const Ref<MutNRLockArray<ColorNodeReceiver>>& _colorNodeArray() { return registry(); }

protected:
    ColorNodeReceiver() : TypedNodeReceiver(4) {}

private:
    // Guards read(), which takes the colour without checking the type itself.
    static bool accepts(const OSCValue& v) { return v.type() == OSCValueType::Color; }
    static OSCColor read(const OSCValue& v) { return v.colorValue(); }
    // All or nothing: a count other than four, a missing value or one non-numeric entry gives
    // nullopt, so no half-filled colour gets out. Integers are widened without scaling: Int 1, 0,
    // 0, 1 becomes 1.0, 0.0, 0.0, 1.0.
    static std::optional<OSCColor> readMessage(const OSCMessage& msg) {
        if (msg.valueCount() != 4) return std::nullopt;
        double c[4];
        for (long i = 0; i < 4; ++i) {
            const OSCValue* v = msg.valueAtIndex(i);
            const OSCValueType t = v ? v->type() : OSCValueType::Unknown;
            if (t != OSCValueType::Float && t != OSCValueType::Double && t != OSCValueType::Int &&
                t != OSCValueType::LongLong)
                return std::nullopt;
            c[i] = v->calculateDoubleValue();
        }
        return OSCColor{c[0], c[1], c[2], c[3]};
    }
    static bool isPathSafe(ColorReceiverDelegateProtocol& d, ColorNodeReceiver* r, const std::string& path) {
        return d.colorReceiverIsPathSafe(r, path);
    }
    static void enableFlagChanged(ColorReceiverDelegateProtocol& d, ColorNodeReceiver* r) {
        d.colorReceiverEnableFlagChanged(r);
    }
    static void valueReceived(ColorReceiverDelegateProtocol& d, ColorNodeReceiver* r, const OSCColor& v) {
        d.colorReceiverValueReceived(r, v);
    }
};
