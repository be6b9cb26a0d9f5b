#pragma once
// Helpers for the device tests: waiting, free loopback ports, raw UDP, node observers.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/NetAddress.h"
#include "platform/net/Sockets.h"
#include "platform/osc/OSCNode.h"

namespace devtest {
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A UDP port free on 127.0.0.1 just now.
inline uint16_t freeUDPPort() {
    auto s = net::UDPSocket::bind(net::kLoopback, 0);
    return s ? s->localPort() : 0;
}

inline bool sendUDP(uint16_t port, const std::vector<uint8_t>& bytes) {
    static auto s = net::UDPSocket::open();
    return s && s->sendTo({net::kLoopback, port}, bytes.data(), bytes.size());
}

// Records the messages a node receives.
class Recorder : public OSCNodeDelegateProtocol {
public:
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        std::lock_guard lk(lock);
        messages.push_back(msg);
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    size_t count() {
        std::lock_guard lk(lock);
        return messages.size();
    }
    Ref<OSCMessage> last() {
        std::lock_guard lk(lock);
        return messages.empty() ? nullptr : messages.back();
    }
    std::mutex lock;
    std::vector<Ref<OSCMessage>> messages;
};
}  // namespace devtest
