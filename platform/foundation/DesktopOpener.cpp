/*
 * Starts xdg-open for an address without waiting for it, or, under test, appends the address to a
 * mutex-guarded list.
 */
#include "platform/foundation/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

extern char** environ;

namespace desktop {
namespace {
std::mutex lock;
std::vector<std::string>& opened() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

void open(const std::string& address) {
    if (paths::underTest()) {
        std::lock_guard lk(lock);
        opened().push_back(address);
        return;
    }
    pid_t pid = 0;
    // argv takes non-const pointers, so the address is copied into a string of our own.
    std::string target = address;
    char* argv[] = {const_cast<char*>("xdg-open"), target.data(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        KXLog("\t\terr: could not hand an address to the desktop");
        return;
    }
    // The child must be reaped or it stays a zombie; waitpid blocks until it exits, hence the
    // detached thread.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::vector<std::string> openedUnderTest() {
    std::lock_guard lk(lock);
    return opened();
}
}  // namespace desktop
