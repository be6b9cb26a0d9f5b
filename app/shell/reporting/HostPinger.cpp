#include "app/shell/reporting/HostPinger.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/net/NetAddress.h"

namespace {
uint16_t checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (size & 1) sum += uint32_t(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}
}  // namespace

void HostPinger::pingAddressString(const std::string& host, double timeoutInSeconds, Block block) {
    initWithAddressString(host, timeoutInSeconds, std::move(block));
}

Ref<HostPinger> HostPinger::initWithAddressString(const std::string& host, double timeoutInSeconds, Block block) {
    if (host.empty() || !block || !(timeoutInSeconds > 0) || !std::isfinite(timeoutInSeconds)) return nullptr;
    auto p = makeObject<HostPinger>(host, timeoutInSeconds, std::move(block));
    p->start();
    return p;
}

void HostPinger::start() {
    Ref<HostPinger> self = selfRef<HostPinger>();  // the thread keeps the pinger alive
    std::thread([self] { self->finish(echo(self->host_, self->timeout_)); }).detach();
}

void HostPinger::finish(bool replied) {
    Block block;
    {
        std::lock_guard lk(pingLock_);
        block = std::move(block_);
        block_ = nullptr;
    }
    if (!block) return;
    dispatch::async(dispatch::main(), [block = std::move(block), replied] { block(replied); });
}

bool HostPinger::echo(const std::string& host, double timeoutInSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutInSeconds);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    freeaddrinfo(found);
    if (!net::addressAllowed(ntohl(target.sin_addr.s_addr))) return false;

    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) return false;
    const uint16_t id = uint16_t(::getpid() ^ uintptr_t(&target));
    uint8_t packet[8] = {ICMP_ECHO, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), 0, 1};
    const uint16_t sum = checksum(packet, sizeof packet);
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);
    bool replied = false;
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) ==
        ssize_t(sizeof packet)) {
        while (!replied) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0) continue;
            uint8_t reply[1500];
            const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
            if (n <= 0) continue;
            size_t offset = 0;
            if (raw) {
                if (size_t(n) < sizeof(ip)) continue;
                offset = size_t((reply[0] & 0x0F) * 4);
            }
            if (size_t(n) < offset + 8) continue;
            const uint8_t* icmp = reply + offset;
            // A datagram socket gets its own identifier put in by the kernel; a raw one must match it.
            replied = icmp[0] == ICMP_ECHOREPLY && (!raw || (icmp[4] == uint8_t(id >> 8) && icmp[5] == uint8_t(id)));
        }
    }
    ::close(fd);
    return replied;
}
