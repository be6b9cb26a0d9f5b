// A peer's bytes on a message connection (the FFGL service and other helper processes): length
// frames and binary property lists. The reader must end cleanly, never crash.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/ipc/Connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;  // within one socket buffer, so the write below never blocks
    auto [ours, theirs] = ipc::Connection::socketPair();
    size_t at = 0;
    while (at < size) {
        ssize_t n = ::write(theirs.get(), data + at, size - at);
        if (n <= 0) return 0;
        at += size_t(n);
    }
    ::shutdown(theirs.get(), SHUT_WR);
    Ref<ipc::Connection> connection = ipc::Connection::withSocket(std::move(ours));
    if (!connection) std::abort();
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    connection->setMessageHandler([](const Value& message, std::vector<ipc::UniqueFd>&) { message.debugString(); });
    connection->setEndHandler([&] {
        std::lock_guard lock(m);
        ended = true;
        cv.notify_all();
    });
    connection->resume();
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ended; });
    }
    connection->invalidate();
    return 0;
}
