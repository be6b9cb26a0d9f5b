#include "platform/ipc/Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace ipc {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::pair<UniqueFd, UniqueFd> Connection::socketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Ref<Connection> Connection::withSocket(UniqueFd socket) {
    if (!socket) return nullptr;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    // A peer that stops reading fails a send after a while instead of blocking it for good.
    timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto connection = makeObject<Connection>();
    connection->socket_ = std::move(socket);
    connection->wakeRead_ = pipeFds[0];
    connection->wakeWrite_ = pipeFds[1];
    return connection;
}

void Connection::setMessageHandler(MessageHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onMessage_ = std::move(handler);
}

void Connection::setEndHandler(EndHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onEnd_ = std::move(handler);
}

void Connection::resume() {
    if (started_.exchange(true) || ended_) return;
    // The thread holds the connection until it ends.
    Ref<Connection> self = selfRef<Connection>();
    reader_ = std::thread([self] { self->readLoop(); });
}

namespace {
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace

bool Connection::send(const Value& message, const std::vector<int>& fds) {
    if (ended_ || fds.size() > kMaxDescriptors) return false;
    std::string error;
    std::optional<Value::Data> body = plist::serialize(message, plist::Format::Binary, &error);
    if (!body || body->size() > kMaxMessageBytes) {
        KXLog("\t\terr: can't encode message (%s), %s", error.c_str(), "send");
        return false;
    }
    uint8_t header[4];
    const uint32_t size = uint32_t(body->size());
    std::memcpy(header, &size, sizeof header);

    std::lock_guard guard(sendMutex_);
    iovec iov{header, sizeof header};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    if (!fds.empty()) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t n;
    do n = ::sendmsg(socket_.get(), &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    bool sent = n > 0;
    if (sent && n < ssize_t(sizeof header)) sent = writeAll(socket_.get(), header + n, sizeof header - size_t(n));
    if (sent) sent = writeAll(socket_.get(), reinterpret_cast<const uint8_t*>(body->data()), body->size());
    // After a failed or partial message the stream is out of step: end it.
    if (!sent) invalidate();
    return sent;
}

bool Connection::readMessage(Value* message, std::vector<UniqueFd>* fds) {
    // Wait for data or the wake-up pipe.
    auto waitReadable = [this]() {
        for (;;) {
            pollfd p[2] = {{socket_.get(), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            const int r = ::poll(p, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (p[1].revents & POLLIN) || ended_) return false;
            if (p[0].revents) return true;
        }
    };
    uint8_t header[4];
    size_t got = 0;
    while (got < sizeof header) {
        if (!waitReadable()) return false;
        iovec iov{header + got, sizeof header - got};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket_.get(), &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds->emplace_back(fd);
            }
        }
        if (msg.msg_flags & MSG_CTRUNC) return false;
        got += size_t(n);
    }
    uint32_t size;
    std::memcpy(&size, header, sizeof size);
    if (size == 0 || size > kMaxMessageBytes || fds->size() > kMaxDescriptors) return false;
    Value::Data body(size);
    size_t at = 0;
    while (at < size) {
        if (!waitReadable()) return false;
        const ssize_t n = ::recv(socket_.get(), body.data() + at, size - at, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    std::optional<Value> value = plist::parse(body);
    if (!value) return false;
    *message = std::move(*value);
    return true;
}

void Connection::readLoop() {
    for (;;) {
        Value message;
        std::vector<UniqueFd> fds;
        if (!readMessage(&message, &fds)) break;
        MessageHandler handler;
        {
            std::lock_guard guard(handlerMutex_);
            handler = onMessage_;
        }
        if (handler) handler(message, fds);
        if (ended_) break;
    }
    finish();
}

void Connection::finish() {
    ended_ = true;
    if (endReported_.exchange(true)) return;
    ::shutdown(socket_.get(), SHUT_RDWR);
    EndHandler handler;
    {
        std::lock_guard guard(handlerMutex_);
        handler = std::move(onEnd_);
        onMessage_ = nullptr;
    }
    if (handler) handler();
}

void Connection::invalidate() {
    if (ended_.exchange(true)) return;
    ::shutdown(socket_.get(), SHUT_RDWR);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &byte, 1);
    if (!started_.exchange(true)) finish();
}

bool Connection::peerCredentials(PeerCredentials* out) const {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(socket_.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    out->pid = cred.pid;
    out->uid = cred.uid;
    out->gid = cred.gid;
    return true;
}

void Connection::prepareToBeDeleted() { invalidate(); }

Connection::~Connection() {
    invalidate();
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id())
            reader_.detach();
        else
            reader_.join();
    }
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

}  // namespace ipc
