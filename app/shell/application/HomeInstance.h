#pragma once
// One running application per home. The first launch takes the home's lock (an flock on a file
// in a folder of the home, released by the kernel when the process ends, so a crashed run's
// lock is free again) and listens on a local socket beside it; a later launch on the same home
// hands its files over that socket and ends. Another home has its own lock and socket.
//
// The socket is mode 0600 in a folder of the user's; both ends check that the other is the same
// user. A hand-off is at most kMaxMessageBytes of absolute paths, one a line, ending with an empty
// line; anything else is refused and the connection closed.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace homeinstance {

inline constexpr size_t kMaxMessageBytes = 64 * 1024;
inline constexpr size_t kMaxPaths = 256;
inline constexpr const char* kLockName = "JEXO5.lock";
inline constexpr const char* kSocketName = "JEXO5.socket";

// The paths of a hand-off message, or false when it is not one (too long, unterminated, a
// relative path, a control character, too many lines).
bool parseMessage(const std::string& message, std::vector<std::string>* paths);
std::string makeMessage(const std::vector<std::string>& paths);

class Owner {
public:
    using Received = std::function<void(std::vector<std::string> paths)>;
    // The home's lock in the folder (made 0700 when missing), and the socket served; nullptr
    // when another live process holds the lock. `received` runs on the socket's thread.
    static std::unique_ptr<Owner> acquire(const std::string& folder, Received received);
    ~Owner();
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    // Whether the socket is served (false: the lock is held, but no hand-off can arrive).
    bool serving() const { return listenFd_ >= 0; }
    // Connections refused (another user, a bad message).
    long refused() const { return refused_.load(); }

private:
    Owner() = default;
    void serve();
    void handle(int fd);
    int lockFd_ = -1, listenFd_ = -1, wakeFd_[2] = {-1, -1};
    std::string socketPath_;
    Received received_;
    std::atomic<long> refused_{0};
    std::thread thread_;
};

enum class HandOff { Handed, NoOwner, Refused };
// Hands the paths (made absolute) to the application that owns the folder's home, checking
// that the socket and its peer are the user's own. NoOwner: nothing listens there.
HandOff handOff(const std::string& folder, const std::vector<std::string>& paths);

// The launch's part: the home's owner (serving the hand-offs into `received`), or nullptr
// after this launch handed its files to the running one (and should end). `exitCode` tells a
// failed hand-off (1) from a handed one (0).
std::unique_ptr<Owner> claimHome(const std::string& folder, const std::vector<std::string>& files,
                                 Owner::Received received, int* exitCode);

}  // namespace homeinstance
