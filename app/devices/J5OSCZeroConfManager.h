#pragma once
// Zero-conf for the OSC manager: announces every open input port as an "_osc._udp" service named
// by its label, browses for the "_osc._udp" services of the network and makes (or re-aims) an
// output port for each one that resolves, unless it is one of this program's own inputs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/zeroconf/ZeroConf.h"

class J5OSCManager;

class J5OSCZeroConfManager {
public:
    static constexpr const char* kServiceType = "_osc._udp";
    // This computer's IPv4 addresses (dotted quads).
    using HostAddresses = std::function<std::vector<std::string>()>;

    // The manager outlives this object (it owns it). Without hostAddresses, the interfaces'.
    J5OSCZeroConfManager(J5OSCManager* manager, std::shared_ptr<zeroconf::Backend> backend,
                         HostAddresses hostAddresses = nullptr);
    ~J5OSCZeroConfManager();

    // Starts browsing and announcing; stop withdraws every announcement and ends the browse.
    void start();
    void stop();
    // Brings the announcements in line with the open input ports (after ports change).
    void announceInputs();
    // One service of the network resolved (on the backend's thread).
    void serviceResolved(const zeroconf::Resolved& service);

private:
    J5OSCManager* manager_;
    std::shared_ptr<zeroconf::Backend> backend_;
    HostAddresses hostAddresses_;
    std::mutex lock_;
    bool running_ = false;
    uint64_t browse_ = 0;
    std::map<std::pair<std::string, uint16_t>, uint64_t> announced_;  // (label, port) -> id
    NotificationToken inputsChanged_{};
};
