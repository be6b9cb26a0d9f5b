#pragma once
// The rows a learning run fills in the tests (what each row was given, read under a lock), and
// the presses that feed it.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/elements/inspectors/DetectRun.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace detecttest {
// A fresh address prefix for each call: "<prefix><letters>1/". Letters tell the calls apart, so
// that the one run of digits in a MIDI address's channel part stays a channel (1 to 16) however
// many calls a run makes.
inline std::string unique(const std::string& prefix) {
    static std::atomic<int> n{0};
    std::string tag;
    for (int k = ++n; k > 0; k /= 26) tag += char('a' + k % 26);
    return prefix + tag + "1/";
}

// A MIDI press of the control at the address, delivered on its own thread (as MIDI input is).
inline void press(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    std::thread t([node] { controlnotes::postDetect(KXMIDIDetectNotification, node); });
    t.join();
}

// A MIDI press whose message came from the named source.
inline void pressFrom(const std::string& address, const std::string& source) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(address);
    msg->setMsgInfo(source);
    node->dispatchMessage(msg);
    press(address);
}

struct Rows : DetectRunRows {
    explicit Rows(long n) : count(n) {}
    long detectRowCount() override { return count; }
    void detectAssign(long row, const std::string& address, const std::string& echo) override {
        std::lock_guard lk(lock);
        assigned[row] = address;
        echoes[row] = echo;
    }
    void detectRunChanged(std::optional<long> row, bool end) override {
        selected = row.value_or(-1);
        if (end) ++ended;
    }
    std::map<long, std::string> snapshot() {
        std::lock_guard lk(lock);
        return assigned;
    }
    long count;
    std::mutex lock;
    std::map<long, std::string> assigned;
    std::map<long, std::string> echoes;  // the echo destination each row was given
    long selected = -2;                  // main thread
    int ended = 0;                       // main thread
};
}  // namespace detecttest
