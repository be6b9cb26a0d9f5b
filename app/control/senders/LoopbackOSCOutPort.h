#pragma once
// An OSC output that keeps the messages it is sent instead of putting them on the network.

#include "app/control/senders/LoopbackRecord.h"
#include "platform/osc/OSCOutPort.h"

class LoopbackOSCOutPort : public OSCOutPort {
public:
    static Ref<LoopbackOSCOutPort> make(const std::string& label, const std::string& address, uint16_t port) {
        return makeObject<LoopbackOSCOutPort>(label, address, port);
    }

    bool sendThisMessage(const Ref<OSCMessage>& msg) override {
        if (!msg) return false;
        sent_.add(msg);
        return true;
    }
    std::vector<Ref<OSCMessage>> sent() const { return sent_.items(); }
    void clear() { sent_.clear(); }

protected:
    LoopbackOSCOutPort(std::string label, std::string address, uint16_t port)
        : OSCOutPort(std::move(label), std::move(address), port) {}
    friend struct ::ObjectFactory;

private:
    LoopbackRecord<Ref<OSCMessage>> sent_;
};
