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
    // The home's lock in the folder (made when missing); nullptr when another live process
    // holds it. Taken before anything of the launch writes into the home.
    static std::unique_ptr<Owner> acquire(const std::string& folder);
    // Serves the socket beside the lock; `received` runs on the socket's thread. False (logged)
    // when it cannot: the lock stays, but no hand-off can arrive.
    bool serve(Received received);
    // Ends the serving (a launch now waits until the lock is let go, then runs its own).
    void stopServing();
    ~Owner();
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    // Whether the socket is served (false: the lock is held, but no hand-off can arrive).
    bool serving() const { return listenFd_ >= 0; }
    // Connections refused (another user, a bad message).
    long refused() const { return refused_.load(); }

private:
    Owner() = default;
    void serveLoop();
    void handle(int fd);
    std::string folder_;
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

// A launch that found the home locked: hands the files to its owner and gives nullptr (the
// launch ends with `exitCode`: 0 handed, 1 not), or, when the owner has ended meanwhile, the
// home's lock after all.
std::unique_ptr<Owner> handOffOrTakeOver(const std::string& folder, const std::vector<std::string>& files,
                                         int* exitCode);

}  // namespace homeinstance
