#pragma once
// A message connection over one end of a Unix stream socket pair. A message is a property-list
// value (binary plist on the wire, at most kMaxMessageBytes) with up to kMaxDescriptors file
// descriptors passed alongside (SCM_RIGHTS). After resume() a reader thread hands each message
// to the handler and, once, reports the end of the connection (peer closed, bad data or
// invalidate()). Sending is safe from any thread. The reader keeps the connection alive until
// it ends, so an owner invalidate()s a connection it is done with.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ipc {

// A file descriptor closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

class Connection : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxMessageBytes = 16u << 20;
    static constexpr size_t kMaxDescriptors = 8;
    static constexpr int kSendTimeoutSeconds = 5;

    using MessageHandler = std::function<void(const Value& message, std::vector<UniqueFd>& fds)>;
    using EndHandler = std::function<void()>;

    // Takes the socket. nullptr for an invalid descriptor.
    static Ref<Connection> withSocket(UniqueFd socket);
    // Two connected ends (for tests and in-process peers).
    static std::pair<UniqueFd, UniqueFd> socketPair();

    // Handlers are set before resume(); they run on the reader thread.
    void setMessageHandler(MessageHandler handler);
    void setEndHandler(EndHandler handler);
    void resume();

    // False when the value cannot be encoded, is too large, or the connection has ended. A send
    // that fails on the socket (the peer went, or stopped reading for kSendTimeoutSeconds)
    // ends the connection.
    bool send(const Value& message, const std::vector<int>& fds = {});
    // Ends the connection: the peer sees it closed; the end handler runs (once) on the reader
    // thread, or here when the reader never started. Safe from a handler.
    void invalidate();
    bool isValid() const { return !ended_.load(); }

    // The process at the other end, as the kernel reports it.
    bool peerCredentials(PeerCredentials* out) const;

    void prepareToBeDeleted() override;
    ~Connection() override;

protected:
    Connection() = default;

private:
    void readLoop();
    bool readMessage(Value* message, std::vector<UniqueFd>* fds);
    void finish();

    UniqueFd socket_;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::mutex sendMutex_;
    std::mutex handlerMutex_;
    MessageHandler onMessage_;
    EndHandler onEnd_;
    std::thread reader_;
    std::atomic<bool> started_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> endReported_{false};
};

}  // namespace ipc
