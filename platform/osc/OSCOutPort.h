#pragma once
// An OSC output: where messages to one destination go. The transport (a UDP socket, a
// loopback for tests) is the subclass's; this base carries the label and the address.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/osc/OSCMessage.h"

class OSCOutPort : public Object {
public:
    // Sends one message; false when it could not be sent.
    virtual bool sendThisMessage(const Ref<OSCMessage>& msg) = 0;

    std::string portLabel() const;
    void setPortLabel(const std::string& label);
    std::string addressString() const;
    uint16_t port() const;
    virtual void setAddressString(const std::string& address, uint16_t port);
    // Changes whenever any port's label or address changes or a port is deleted, so that
    // whoever chose a port by those may keep the choice until this moves.
    static uint64_t settingsGeneration() { return settingsGeneration_.load(std::memory_order_acquire); }
    void prepareToBeDeleted() override;

protected:
    OSCOutPort(std::string label, std::string address, uint16_t port)
        : label_(std::move(label)), address_(std::move(address)), port_(port) {}

private:
    static void settingsChanged() { settingsGeneration_.fetch_add(1, std::memory_order_acq_rel); }
    static inline std::atomic<uint64_t> settingsGeneration_{0};
    mutable std::mutex lock_;
    std::string label_;
    std::string address_;
    uint16_t port_;
};
