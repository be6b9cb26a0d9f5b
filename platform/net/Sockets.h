#pragma once
// Thin POSIX socket wrappers: a UDP socket and a TCP listener/connection, IPv4 only. Every
// bind and send goes through the address policy of NetAddress.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace net {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& o) noexcept : fd_(o.release()) {}
    FileDescriptor& operator=(FileDescriptor&& o) noexcept;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();
    // Stops blocked reads and accepts on other threads (the descriptor stays open).
    void shutdownBoth() const;

private:
    int fd_ = -1;
};

struct Endpoint {
    uint32_t address = 0;  // host order
    uint16_t port = 0;
};

class UDPSocket {
public:
    // Binds to address:port (port 0: the system picks); nullopt when the policy refuses the
    // address or the bind fails.
    static std::optional<UDPSocket> bind(uint32_t address, uint16_t port);
    // An unbound sending socket.
    static std::optional<UDPSocket> open();

    uint16_t localPort() const;
    // Asks for a receive buffer of at least `bytes` (the kernel may give less).
    void setReceiveBufferSize(int bytes);
    int receiveBufferSize() const;
    // false when the policy refuses the target or the send fails.
    bool sendTo(const Endpoint& to, const void* data, size_t size) const;
    // Waits up to timeoutMs (-1 for ever) for one datagram; -1 on timeout or error. A
    // datagram longer than `capacity` is reported with its full length (> capacity) so the
    // caller can drop it.
    long receive(void* buffer, size_t capacity, Endpoint* from, int timeoutMs) const;
    void shutdown() const { fd_.shutdownBoth(); }
    int fd() const { return fd_.get(); }

private:
    explicit UDPSocket(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

class TCPConnection {
public:
    explicit TCPConnection(FileDescriptor fd) : fd_(std::move(fd)) {}
    // Connects (with the policy); nullopt on failure.
    static std::optional<TCPConnection> connectTo(const Endpoint& to, int timeoutMs);
    // Bytes read, 0 at end of stream, -1 on error, -2 on timeout.
    long read(void* buffer, size_t capacity, int timeoutMs) const;
    bool writeAll(const void* data, size_t size) const;
    // As writeAll, but false once timeoutMs pass with bytes still unsent (a peer that stopped
    // reading); what was sent by then stays sent.
    bool writeAll(const void* data, size_t size, int timeoutMs) const;
    void shutdown() const { fd_.shutdownBoth(); }
    int fd() const { return fd_.get(); }
    // The address and port of the other end ({0, 0} when unknown).
    Endpoint peer() const;

private:
    FileDescriptor fd_;
};

class TCPListener {
public:
    static std::optional<TCPListener> listen(uint32_t address, uint16_t port, int backlog = 16);
    uint16_t localPort() const;
    // Waits up to timeoutMs for a connection; nullopt on timeout or error.
    std::optional<TCPConnection> accept(int timeoutMs) const;
    void shutdown() const { fd_.shutdownBoth(); }

private:
    explicit TCPListener(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

}  // namespace net
