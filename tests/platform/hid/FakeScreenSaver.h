#pragma once
// A session bus of the test's own and a screen saver service on it, for the power assertion's
// tests: no desktop, no network, only unix sockets in a temporary folder.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct DBusConnection;

namespace fakebus {

// Sets (or, with nullopt, removes) the session bus variable for one scope.
class ScopedBusAddress {
public:
    explicit ScopedBusAddress(const std::optional<std::string>& address);
    ~ScopedBusAddress();
    ScopedBusAddress(const ScopedBusAddress&) = delete;
    ScopedBusAddress& operator=(const ScopedBusAddress&) = delete;

private:
    std::optional<std::string> old_;
};

// A dbus-daemon listening in a folder of its own, with no service files (nothing is started on
// demand); stopped with the object. address() is empty, and failure() says why, when it did
// not start.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }

private:
    std::string folder_, address_, failure_;
    pid_t pid_ = -1;
};

// A unix socket that takes connections and never says a word: a hung bus.
class SilentSocket {
public:
    SilentSocket();
    ~SilentSocket();
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string folder_, path_;
    int fd_ = -1;
};

// org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver: records every Inhibit and
// UnInhibit it is sent and, answering, gives cookies counted up from kFirstCookie; silent, it
// answers nothing.
class FakeScreenSaver {
public:
    static constexpr uint32_t kFirstCookie = 4711;
    struct Call {
        std::string method;
        std::vector<std::string> strings;  // Inhibit's arguments
        uint32_t cookie = 0;               // the one Inhibit answered, or UnInhibit's argument
    };

    explicit FakeScreenSaver(const std::string& busAddress, bool answers = true);
    ~FakeScreenSaver();
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    // Whether it owns the service's name on the bus.
    bool registered() const { return connection_ != nullptr; }
    std::vector<Call> calls() const;
    size_t count(const std::string& method) const;

    // The bus's handler; public for the C callback.
    void handle(void* message);

private:
    const bool answers_;
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    uint32_t nextCookie_ = kFirstCookie;
};

}  // namespace fakebus
