/*
 * Wraps the system's IPv4 socket calls for UDP and TCP. The functions that take an address ask
 * addressAllowed before touching the network, and a new descriptor goes straight into a
 * FileDescriptor, so every early return during setup closes it. Waiting is done with poll and
 * millisecond timeouts, and interrupted calls are repeated in most places. Endpoints hold host
 * byte order and are converted only at the system calls. KernelDrops turns the drop counter that
 * UDPSocket::receive reports into a running total and occasional log lines.
 */
#include "platform/net/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/net/NetAddress.h"

namespace net {
namespace {
sockaddr_in toSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.address);
    sa.sin_port = htons(e.port);
    return sa;
}

// Asks the kernel, so a socket bound to port 0 gives the port the system picked. Returns 0 on
// failure.
uint16_t boundPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

// 1 readable, 0 timeout, -1 error.
int waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        // A signal is not an error; the wait starts again with the full timeout.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // poll also wakes for a hang-up or a socket error. Those count as readable too, and the
        // read or accept that follows reports them.
        return 1;
    }
}
}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &o) {
        reset();
        fd_ = o.release();
    }
    return *this;
}

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number makes a second reset() or the destructor harmless; the system may have
    // given the same number to another file by then.
    fd_ = -1;
}

void FileDescriptor::shutdownBoth() const {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::optional<UDPSocket> UDPSocket::bind(uint32_t address, uint16_t port) {
    if (!addressAllowed(address)) return std::nullopt;
    FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    sockaddr_in sa = toSockaddr({address, port});
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return std::nullopt;
    // Asks the kernel to attach its drop counter to received datagrams. The result is not checked:
    // without the option receive() just leaves *kernelDrops alone.
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
    return UDPSocket(std::move(fd));
}

std::optional<UDPSocket> UDPSocket::open() {
    FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    return UDPSocket(std::move(fd));
}

uint16_t UDPSocket::localPort() const { return boundPort(fd_.get()); }

// Success is judged by reading the size back, not by the result of setsockopt, because the kernel
// silently caps a request. For 1000 bytes it asks for 501, which doubles to 1002.
bool UDPSocket::setReceiveBufferSize(int bytes) {
    // The kernel doubles what it is asked for (for its bookkeeping) and answers the doubled size.
    const int asked = bytes / 2 + 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    // The ordinary option stops at the system-wide maximum; the forced one may exceed it but needs
    // the privilege for that.
    if (receiveBufferSize() < bytes) ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked);
    return receiveBufferSize() >= bytes;
}

int UDPSocket::receiveBufferSize() const {
    int v = 0;
    socklen_t len = sizeof v;
    ::getsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &v, &len);
    return v;
}

bool UDPSocket::sendTo(const Endpoint& to, const void* data, size_t size) const {
    if (!addressAllowed(to.address) || to.port == 0) return false;
    sockaddr_in sa = toSockaddr(to);
    for (;;) {
        ssize_t n = ::sendto(fd_.get(), data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (n < 0 && errno == EINTR) continue;
        // Only a datagram sent whole counts as success.
        return n == static_cast<ssize_t>(size);
    }
}

long UDPSocket::receive(void* buffer, size_t capacity, Endpoint* from, int timeoutMs, uint32_t* kernelDrops) const {
    if (waitReadable(fd_.get(), timeoutMs) <= 0) return -1;
    sockaddr_in sa{};
    iovec io{buffer, capacity};
    // The CMSG macros read headers in place, so the buffer needs cmsghdr's alignment. It has room
    // for one 32-bit counter.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    msghdr m{};
    m.msg_name = &sa;
    m.msg_namelen = sizeof sa;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    // MSG_TRUNC reports the datagram's real length, so oversized ones can be told apart.
    ssize_t n = ::recvmsg(fd_.get(), &m, MSG_TRUNC | MSG_DONTWAIT);
    // MSG_DONTWAIT makes this fail at once when the datagram that poll announced is gone, for
    // example taken by another reader, instead of blocking past the timeout.
    if (n < 0) return -1;
    // Cut-off control data is not searched, so the caller's count stays as it was.
    if (kernelDrops && !(m.msg_flags & MSG_CTRUNC))
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(uint32_t)))
                std::memcpy(kernelDrops, CMSG_DATA(c), sizeof(uint32_t));
    if (from) {
        from->address = ntohl(sa.sin_addr.s_addr);
        from->port = ntohs(sa.sin_port);
    }
    return static_cast<long>(n);
}

void KernelDrops::update(uint32_t counter) {
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFFE to 3 gives 5. It also
    // means newSocket() must come before the first count of a new socket, or going from 100 to 2
    // would add almost 2^32.
    const uint32_t fresh = counter - last_;
    if (fresh == 0) return;
    last_ = counter;
    total_.fetch_add(fresh, std::memory_order_relaxed);
    logIfDue();
}

void KernelDrops::logIfDue() {
    const uint64_t total = total_.load(std::memory_order_relaxed);
    if (total == logged_) return;
    const auto now = std::chrono::steady_clock::now();
    // A default time point means that nothing was logged yet, so the first drops are reported at
    // once. Later ones gather until a second has passed.
    if (lastLog_ != std::chrono::steady_clock::time_point() && now - lastLog_ < std::chrono::seconds(1)) return;
    lastLog_ = now;
    KXLog("\t\t%s: the kernel dropped %llu datagrams (its queue was full), %llu in all", what_.c_str(),
          static_cast<unsigned long long>(total - logged_), static_cast<unsigned long long>(total));
    // The next line reports only what comes after this: with 100 logged and a total of 120 it says
    // 20, and 120 in all.
    logged_ = total;
}

std::optional<TCPConnection> TCPConnection::connectTo(const Endpoint& to, int timeoutMs) {
    if (!addressAllowed(to.address)) return std::nullopt;
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    sockaddr_in sa = toSockaddr(to);
    int flags = fcntl(fd.get(), F_GETFL, 0);
    // A blocking connect would follow the system's own timeout, so the socket is non-blocking
    // until the connection stands.
    fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (r != 0 && errno != EINPROGRESS) return std::nullopt;
    if (r != 0) {
        pollfd p{fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        // Becoming writable says only that the attempt is over; SO_ERROR tells whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return std::nullopt;
    }
    // Back to blocking mode, which the writeAll without a timeout relies on: it treats a full send
    // buffer as a failure.
    fcntl(fd.get(), F_SETFL, flags);
    return TCPConnection(std::move(fd));
}

long TCPConnection::read(void* buffer, size_t capacity, int timeoutMs) const {
    int w = waitReadable(fd_.get(), timeoutMs);
    if (w == 0) return -2;
    if (w < 0) return -1;
    for (;;) {
        ssize_t n = ::recv(fd_.get(), buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

bool TCPConnection::writeAll(const void* data, size_t size) const {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; otherwise SIGPIPE would end the process by default.
        ssize_t n = ::send(fd_.get(), p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TCPConnection::writeAll(const void* data, size_t size, int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole write, on a clock that does not jump, so a peer that reads a
    // little at a time cannot extend it.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_DONTWAIT applies to this call alone and leaves the descriptor in blocking mode.
        ssize_t n = ::send(fd_.get(), p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Rounds down to whole milliseconds, so a remainder under 1 ms counts as expired.
            // After poll the loop tries send again before it looks at the clock.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd pfd{fd_.get(), POLLOUT, 0};
            if (::poll(&pfd, 1, int(left)) < 0 && errno != EINTR) return false;
            continue;
        }
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Endpoint TCPConnection::peer() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return {};
    return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

std::optional<TCPListener> TCPListener::listen(uint32_t address, uint16_t port, int backlog) {
    if (!addressAllowed(address)) return std::nullopt;
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    // Address reuse lets a restarted listener bind its port while old connections still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = toSockaddr({address, port});
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return std::nullopt;
    if (::listen(fd.get(), backlog) != 0) return std::nullopt;
    return TCPListener(std::move(fd));
}

uint16_t TCPListener::localPort() const { return boundPort(fd_.get()); }

std::optional<TCPConnection> TCPListener::accept(int timeoutMs) const {
    if (waitReadable(fd_.get(), timeoutMs) <= 0) return std::nullopt;
    // Sets close-on-exec in the same call, leaving no moment in which a child process could
    // inherit the connection.
    int c = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return std::nullopt;
    // Without Nagle's delay small writes go out at once instead of waiting to be combined.
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TCPConnection(FileDescriptor(c));
}

}  // namespace net
