/*
 * Keeps one running program per home folder: the first launch holds a file lock and serves a Unix
 * socket, and later ones send it their file paths and end. handOffOrTakeOver alternates between
 * the socket and the lock until one of them settles the matter. An Owner comes from acquire; serve
 * then starts a thread that takes one peer at a time, checks its user and message, answers and
 * calls the callback. A message is one absolute path per line closed by an empty line, and both
 * sides check it with the same parser.
 */
#include "app/shell/application/HomeInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"

namespace homeinstance {
namespace {
constexpr size_t kMaxPathBytes = 4096;
constexpr int kReadMs = 3000;     // a peer that sends no whole message in this long is dropped
constexpr int kReplyMs = 10000;   // the owner may be busy on its main thread's launch
// The pauses alone add up to about 10 s; hand-offs that wait for a reply come on top.
constexpr int kClaimTries = 100;  // 100 ms apart: an owner that is starting or ending

// The address of the socket in the folder; a folder path too long for an address is reached
// through a descriptor of the folder, kept open while the address is used.
class SocketAddress {
public:
    explicit SocketAddress(const std::string& folder) {
        address_.sun_family = AF_UNIX;
        std::string path = folder + "/" + kSocketName;
        // Equality counts as too long because the terminating zero must fit too: with Linux's
        // 108-byte sun_path, 107 characters go in directly and 108 take the descriptor route.
        if (path.size() >= sizeof address_.sun_path) {
            dirFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd_ < 0) return;
            path = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + kSocketName;
        }
        std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
        valid_ = true;
    }
    ~SocketAddress() {
        if (dirFd_ >= 0) close(dirFd_);
    }
    // A copy would close the same descriptor a second time.
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    bool valid() const { return valid_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }

private:
    sockaddr_un address_{};
    int dirFd_ = -1;
    bool valid_ = false;
};

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Waits until the fd is ready for `events`, at most until the deadline.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point until) {
    for (;;) {
        // Recomputed each round, so interrupting signals do not extend the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        // A negative timeout would make poll wait without end.
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, int(left));
        // Also true on a hang-up or error; the caller's next send or recv then reports it.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

bool sendAll(int fd, const std::string& data, std::chrono::steady_clock::time_point until) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, until)) return false;
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Reads until `done` says the text is whole, the peer ends, `max` bytes pass or the deadline.
std::string readUntil(int fd, size_t max, std::chrono::steady_clock::time_point until,
                      const std::function<bool(const std::string&)>& done) {
    std::string text;
    char buffer[4096];
    // The size is checked between reads, so the text can pass `max` by up to one buffer;
    // parseMessage refuses what is over its limit.
    while (text.size() <= max && !done(text)) {
        if (!waitFor(fd, POLLIN, until)) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// A lone newline is the message with no paths; otherwise the last path's newline is followed by an
// empty line.
bool messageEnds(const std::string& text) { return text == "\n" || text.ends_with("\n\n"); }

// The folder exists and is this user's own (made 0700 when missing).
bool ownFolder(const std::string& folder) {
    std::error_code ec;
    // The error is ignored because lstat decides. Unlike stat it does not follow a symbolic link,
    // so a link in the folder's place fails.
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}
}  // namespace

bool parseMessage(const std::string& message, std::vector<std::string>* paths) {
    // On failure the list may still hold the lines accepted before the bad one, so callers use it
    // only after true.
    paths->clear();
    if (message.size() > kMaxMessageBytes || !messageEnds(message)) return false;
    size_t start = 0;
    while (start < message.size()) {
        // Always found, since messageEnds has made sure that the text ends in a newline.
        const size_t end = message.find('\n', start);
        const std::string line = message.substr(start, end - start);
        start = end + 1;
        // The empty line must be the last: "/a\n\n" gives one path, while "/a\n\n/b\n\n" is
        // refused at its first empty line.
        if (line.empty()) return start == message.size();
        if (line.front() != '/' || line.size() > kMaxPathBytes || paths->size() >= kMaxPaths) return false;
        // Unsigned, so UTF-8 bytes from 0x80 up pass; as signed values they would be negative and
        // count as control characters.
        for (const unsigned char c : line)
            if (c < 0x20 || c == 0x7f) return false;
        paths->push_back(line);
    }
    return false;
}

std::string makeMessage(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& p : paths) out += p + "\n";
    return out + "\n";
}

// Has three outcomes: an owner holding the lock, an owner without it (lockFd_ is -1) when the home
// cannot be guarded, and nullptr when another process holds it.
std::unique_ptr<Owner> Owner::acquire(const std::string& folder) {
    std::unique_ptr<Owner> owner(new Owner);
    owner->folder_ = folder;
    if (!ownFolder(folder)) {
        KXLog("\t\terr: %s is not a folder of this user's: this launch does not guard its home",
              logging::quoted(folder).c_str());
        return owner;
    }
    const std::string lockPath = folder + "/" + kLockName;
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor, and with it the
    // lock, beyond this process's end.
    owner->lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (owner->lockFd_ < 0) {
        KXLog("\t\terr: cannot open the home's lock %s: %s", logging::quoted(lockPath).c_str(), std::strerror(errno));
        return owner;
    }
    while (flock(owner->lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return nullptr;  // a live process holds it
        KXLog("\t\terr: cannot lock %s: %s", logging::quoted(lockPath).c_str(), std::strerror(errno));
        close(owner->lockFd_);
        owner->lockFd_ = -1;
        return owner;
    }
    return owner;
}

bool Owner::serve(Received received) {
    // Without the lock, the unlink below could remove the socket of a live owner.
    if (lockFd_ < 0 || thread_.joinable()) return false;
    received_ = std::move(received);
    // The lock is ours: a socket left by a run that ended without tidying up goes.
    socketPath_ = folder_ + "/" + kSocketName;
    const SocketAddress address(folder_);
    unlink(socketPath_.c_str());
    const int fd = address.valid() ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    // The mode is narrowed before listen, so no connection is accepted while the socket still has
    // the mode bind gave it.
    if (fd < 0 || bind(fd, address.get(), address.size()) != 0 || chmod(socketPath_.c_str(), 0600) != 0 ||
        listen(fd, 8) != 0 || pipe2(wakeFd_, O_CLOEXEC) != 0) {
        KXLog("\t\terr: cannot serve the home's socket %s: %s", logging::quoted(socketPath_).c_str(),
              std::strerror(errno));
        if (fd >= 0) close(fd);
        unlink(socketPath_.c_str());
        return false;
    }
    // Set before the thread starts, because serveLoop reads the descriptors without a lock.
    listenFd_ = fd;
    thread_ = std::thread([this] { serveLoop(); });
    return true;
}

Owner::~Owner() {
    // The socket file goes while the lock is still held; the other way round, this could delete
    // the next owner's new socket.
    stopServing();
    if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

void Owner::stopServing() {
    if (thread_.joinable()) {
        // serveLoop polls without a timeout, so a byte in the pipe is what wakes it. The join
        // waits for a hand-off in progress, including its callback.
        const char stop = 1;
        while (write(wakeFd_[1], &stop, 1) < 0 && errno == EINTR) {}
        thread_.join();
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
        listenFd_ = -1;
    }
    for (int& fd : wakeFd_) {
        if (fd >= 0) close(fd);
        // Marked closed, so the destructor's call after an explicit stop does nothing.
        fd = -1;
    }
}

void Owner::serveLoop() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listening socket, so a stop wins over peers still waiting.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        handle(fd);
        close(fd);
    }
}

void Owner::handle(int fd) {
    static logging::RepeatedLines refusals;
    if (!peerIsThisUser(fd)) {
        ++refused_;
        refusals.log("user", "\t\terr: refused a hand-off from another user on the home's socket");
        return;
    }
    // One deadline covers both reading the message and sending the answer, so a silent peer holds
    // up the queue for about 3 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadMs);
    const std::string message = readUntil(fd, kMaxMessageBytes, until, messageEnds);
    std::vector<std::string> paths;
    if (!parseMessage(message, &paths)) {
        ++refused_;
        refusals.log("message", "\t\terr: refused a malformed hand-off on the home's socket (" +
                                    std::to_string(message.size()) + " bytes)");
        sendAll(fd, "NO\n", until);
        return;
    }
    // Answered before the callback, so the sender can end without waiting for the files to be
    // dealt with: OK means received, not opened. The callback runs on this serving thread.
    sendAll(fd, "OK\n", until);
    KXLog("JEXO5 was handed %zu file(s) by another launch on this home", paths.size());
    if (received_) received_(std::move(paths));
}

HandOff handOff(const std::string& folder, const std::vector<std::string>& files) {
    const std::string path = folder + "/" + kSocketName;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return HandOff::NoOwner;
    // Any group or other permission bit refuses the socket: 0600 passes, 0660 leaves 060 and does
    // not.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        KXLog("\t\terr: %s is not a socket of this user's alone: no files were handed over",
              logging::quoted(path).c_str());
        return HandOff::Refused;
    }
    const SocketAddress address(folder);
    if (!address.valid()) return HandOff::NoOwner;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOff::NoOwner;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // Also fails on a socket file left behind by an ended run; the caller then tries the lock.
    if (connect(fd, address.get(), address.size()) != 0) return HandOff::NoOwner;
    if (!peerIsThisUser(fd)) {
        KXLog("\t\terr: the home's socket is served by another user: no files were handed over");
        return HandOff::Refused;
    }
    std::vector<std::string> absolute;
    for (const std::string& f : files) {
        if (absolute.size() == kMaxPaths) {
            KXLog("\t\terr: only the first %zu files are handed over", kMaxPaths);
            break;
        }
        std::error_code ec;
        // The owner may run in another working directory, so names are resolved here: "../c" from
        // "/a/b" becomes "/a/c". This works on the text alone, and the file need not exist.
        const std::string p = std::filesystem::absolute(f, ec).lexically_normal().string();
        if (!ec && !p.empty()) absolute.push_back(p);
    }
    std::string message = makeMessage(absolute);
    std::vector<std::string> checked;
    // Parsing its own message finds a bad name before sending; a newline inside a name would
    // otherwise split it into two lines.
    if (!parseMessage(message, &checked)) {
        KXLog("\t\terr: the files named cannot be handed over (a name with a control character or too long)");
        return HandOff::Refused;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
    if (!sendAll(fd, message, until)) return HandOff::NoOwner;
    const std::string reply = readUntil(fd, 16, until, [](const std::string& t) { return t.ends_with("\n"); });
    if (reply == "OK\n") return HandOff::Handed;
    // Silence means that the owner ended or the deadline passed, so the caller tries again; any
    // other text, such as "NO\n", is a refusal.
    return reply.empty() ? HandOff::NoOwner : HandOff::Refused;
}

// Returns an owner when this launch should go on. With nullptr it should end with *exitCode, 0
// after a hand-off and 1 after a refusal or when all tries are used up.
std::unique_ptr<Owner> handOffOrTakeOver(const std::string& folder, const std::vector<std::string>& files,
                                         int* exitCode) {
    *exitCode = 0;
    for (int attempt = 0; attempt < kClaimTries; ++attempt) {
        switch (handOff(folder, files)) {
            case HandOff::Handed:
                KXLog("JEXO5 is already running on this home: handed it %zu file(s), ending this launch", files.size());
                return nullptr;
            case HandOff::Refused:
                KXLog("\t\terr: JEXO5 is already running on this home and took no files: ending this launch");
                *exitCode = 1;
                return nullptr;
            case HandOff::NoOwner: break;
        }
        // Its owner is still starting, or has ended.
        if (std::unique_ptr<Owner> owner = Owner::acquire(folder)) return owner;
        // Reached only when acquire gave nullptr, that is, while another process holds the lock;
        // its socket may answer on the next try.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    KXLog("\t\terr: the home is locked by a JEXO5 that does not answer: ending this launch");
    *exitCode = 1;
    return nullptr;
}

}  // namespace homeinstance
