#pragma once
// The OSC kind of protocol sender: one message per value, to msgAddress, through the OSC
// output chosen by label (or, without a label match, by IP address and port). Repeats of
// the last value of a kind are dropped unless forced. A float first passes the sender's
// expression on $VAL when one is on and parses.
// Types: OSCSenderType.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/control/receivers/ReceiverExpression.h"
#include "app/control/senders/MIDIOSCDMXSender.h"
#include "app/control/senders/SenderOutputs.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCValue.h"

class OSCSender : public MIDIOSCDMXSenderClass<OSCSender> {
public:
    static Ref<OSCSender> make();

    Value createSnapshot() const override;
    void loadSnapshot(const Value& snap) override;
    void setSenderType(int32_t type) override;
    void switchToOutPortAtIndex(long index) override;
    void sendValue(const SentValue& value) override;
    OSCSenderType oscType() const { return OSCSenderType(senderType()); }

    void sendBOOL(bool v, bool forceOutput = false);
    void sendInt(int32_t v, bool forceOutput = false);
    void sendFloat(double v, bool forceOutput = false);
    void sendString(const std::string& v, bool forceOutput = false);
    void sendColor(const OSCColor& v);
    // A message whose value is nil (momentary type 0) or infinity (1); never suppressed.
    void sendMomentary();

    std::string msgAddress() const;
    void setMsgAddress(const std::string& address);
    std::string outputLabel() const;
    std::string outputIPAddress() const;
    uint16_t outputPort() const;

    double boolThreshVal() const { return boolThreshVal_.load(); }
    void setBoolThreshVal(double v) { setAndReport(boolThreshVal_, v); }
    bool boolInvertFlag() const { return boolInvertFlag_.load(); }
    void setBoolInvertFlag(bool v) { setAndReport(boolInvertFlag_, v); }
    int32_t lowIntVal() const { return lowIntVal_.load(); }
    void setLowIntVal(int32_t v) { setAndReport(lowIntVal_, v); }
    int32_t highIntVal() const { return highIntVal_.load(); }
    void setHighIntVal(int32_t v) { setAndReport(highIntVal_, v); }
    bool intInvertFlag() const { return intInvertFlag_.load(); }
    void setIntInvertFlag(bool v) { setAndReport(intInvertFlag_, v); }
    bool normalizeFlag() const { return normalizeFlag_.load(); }
    void setNormalizeFlag(bool v) { setAndReport(normalizeFlag_, v); }
    bool floatInvertFlag() const { return floatInvertFlag_.load(); }
    void setFloatInvertFlag(bool v) { setAndReport(floatInvertFlag_, v); }
    bool sendAsDouble() const { return sendAsDouble_.load(); }
    void setSendAsDouble(bool v) { setAndReport(sendAsDouble_, v); }
    int64_t momentarySenderType() const { return momentarySenderType_.load(); }
    void setMomentarySenderType(int64_t type) { momentarySenderType_.store(type); }
    bool sendAsLongLong() const { return sendAsLongLong_.load(); }
    void setSendAsLongLong(bool v) { setAndReport(sendAsLongLong_, v); }
    bool exprFlag() const;
    void setExprFlag(bool flag);
    // "$VAL" alone is the identity and is stored as no expression; a text that does not
    // parse is kept but applies nothing.
    std::string exprString() const;
    void setExprString(const std::string& text);

protected:
    OSCSender() = default;
    friend struct ::ObjectFactory;

private:
    void sendItemValue(const SliderSentValue& value);
    void sendItemValue(const PopUpSentValue& value);
    void sendItemValue(const CueSentValue& value);
    void sendItemValue(const ButtonSentValue& value);
    void sendItemValue(const LocalPresetSentValue& value);
    void sendItemValue(const ClipSentValue& value);
    void resetSendState();
    Ref<OSCOutPort> outPort() const;
    // The port and message for one send, from the cache while no setting, port or port list
    // has changed since it was filled; nullptr without a port or with an invalid address.
    Ref<OSCMessage> messageForPort(Ref<OSCOutPort>& port);
    void setMsgAddressLocked(const std::string& address);
    template <class T>
    void sendIfNew(std::optional<T> OSCSender::*last, const T& v, bool force, const OSCValue& value);

    std::atomic<double> boolThreshVal_{0.1};
    std::atomic<bool> boolInvertFlag_{false};
    std::atomic<int32_t> lowIntVal_{0}, highIntVal_{100};
    std::atomic<bool> intInvertFlag_{false}, normalizeFlag_{true}, floatInvertFlag_{false};
    std::atomic<bool> sendAsDouble_{false}, sendAsLongLong_{false};
    std::atomic<int64_t> momentarySenderType_{0};

    // The generations of the things outPort() reads; the cache holds while they stay.
    struct PortGenerations {
        uint64_t shared = 0, outputs = 0, ports = 0, settings = 0;
        bool operator==(const PortGenerations&) const = default;
    };
    PortGenerations currentGenerations() const;

    mutable std::mutex portLock_;  // the address and the port choice, and the cache
    std::string msgAddress_ = "/FromJEXO/x";
    std::optional<OSCCheckedAddress> checkedAddress_ = OSCCheckedAddress::make(msgAddress_);
    uint64_t settingsGeneration_ = 0;  // moves whenever the address or the port choice changes
    Ref<OSCOutPort> cachedPort_;
    PortGenerations cachedGenerations_;
    std::string outputLabel_;
    std::string outputIPAddress_;
    uint16_t outputPort_ = 65535;

    ExpressionSetting expression_;

    std::mutex lastSentLock_;  // the last values sent
    std::optional<bool> lastBool_;
    std::optional<int32_t> lastInt_;
    std::optional<double> lastFloat_;
    std::optional<std::string> lastString_;
    std::optional<OSCColor> lastColor_;
};
