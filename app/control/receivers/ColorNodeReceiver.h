#pragma once
// The colour receiver: hands every colour that reaches its node to its delegate (the colour
// item, the colour wheel).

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
    friend class TypedNodeReceiver<ColorNodeReceiver, ColorReceiverDelegateProtocol, OSCColor>;

public:
    static Ref<ColorNodeReceiver> createWithSrc(const std::string& src, bool enabled) {
        return makeReceiver<ColorNodeReceiver>(src, enabled);
    }
    static const Ref<MutNRLockArray<ColorNodeReceiver>>& _colorNodeArray() { return registry(); }

protected:
    ColorNodeReceiver() : TypedNodeReceiver(4) {}

private:
    static bool accepts(const OSCValue& v) { return v.type() == OSCValueType::Color; }
    static OSCColor read(const OSCValue& v) { return v.colorValue(); }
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
