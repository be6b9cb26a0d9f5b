#pragma once
// Thin POSIX socket wrappers: a UDP socket and a TCP listener/connection, IPv4 only. Every
// bind and send goes through the address policy of NetAddress.h.

#include <atomic>
#include <chrono>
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

    // The kernel's queue of an input (OSC, Art-Net): 100 ms of 100 000 datagrams a second, each
    // charged as the kernel charges a datagram of up to about 600 bytes (1280 bytes of memory on
    // this kernel, with room to spare).
    static constexpr int kInputQueueDatagrams = 10000;
    static constexpr int kInputBufferBytes = kInputQueueDatagrams * 1536;

    uint16_t localPort() const;
    // Asks for a receive buffer of at least `bytes` (the kernel's own count, which charges each
    // datagram its bookkeeping too); false when the kernel gives less.
    bool setReceiveBufferSize(int bytes);
    int receiveBufferSize() const;
    // false when the policy refuses the target or the send fails.
    bool sendTo(const Endpoint& to, const void* data, size_t size) const;
    // Waits up to timeoutMs (-1 for ever) for one datagram; -1 on timeout or error. A
    // datagram longer than `capacity` is reported with its full length (> capacity) so the
    // caller can drop it. A bound socket counts the datagrams the kernel dropped because its
    // queue was full: a datagram queued after such drops sets *kernelDrops to the count so far
    // (it wraps at 2^32; left alone while there were none).
    long receive(void* buffer, size_t capacity, Endpoint* from, int timeoutMs, uint32_t* kernelDrops = nullptr) const;
    void shutdown() const { fd_.shutdownBoth(); }
    int fd() const { return fd_.get(); }

private:
    explicit UDPSocket(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

// The datagrams an input's kernel queue dropped, from the counts receive() reports: a total
// any thread may read, and a log line at most once a second while it grows.
class KernelDrops {
public:
    explicit KernelDrops(std::string what) : what_(std::move(what)) {}
    // A count receive() reported.
    void update(uint32_t counter);
    // The counts come from a new socket now (its count starts from 0); the total goes on.
    void newSocket() { last_ = 0; }
    // Says drops not yet logged, when the last line is a second old (the receive loop calls it
    // on each wake, so the last drops of a burst are said too).
    void logIfDue();
    uint64_t total() const { return total_.load(std::memory_order_relaxed); }

private:
    const std::string what_;
    uint32_t last_ = 0;  // the receive thread's only
    std::atomic<uint64_t> total_{0};
    uint64_t logged_ = 0;
    std::chrono::steady_clock::time_point lastLog_{};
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
