#pragma once
// One ICMP echo to a host with a time-out. The name is resolved and the echo sent and awaited
// on a thread of the pinger's own, never on the caller's; the completion runs exactly once,
// on the main queue, with YES when a reply came back in time and NO on failure or time-out.
// The pinger keeps itself alive until it has called its completion.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"

class HostPinger : public Object {
    friend struct ::ObjectFactory;

public:
    using Block = std::function<void(bool replied)>;
    // Nothing happens (the block is never called) for an empty host, no block or a time-out
    // that is not above 0.
    static void pingAddressString(const std::string& host, double timeoutInSeconds, Block block);
    static Ref<HostPinger> initWithAddressString(const std::string& host, double timeoutInSeconds, Block block);

    // The echo itself, blocking (the pinger's thread): true when a reply came in time.
    static bool echo(const std::string& host, double timeoutInSeconds);

protected:
    HostPinger(std::string host, double timeout, Block block)
        : host_(std::move(host)), timeout_(timeout), block_(std::move(block)) {}

private:
    void start();
    void finish(bool replied);

    const std::string host_;
    const double timeout_;
    std::mutex pingLock_;
    Block block_;  // cleared once called
};
