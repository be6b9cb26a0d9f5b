#pragma once
// A power assertion that keeps the display awake: the desktop's screen saver service on the
// session bus (org.freedesktop.ScreenSaver) is asked to inhibit, and the cookie it answers is the
// assertion's ID. The connection stays open while the assertion is held, since the service also
// ends an inhibition whose caller has left the bus. Every bus call is bounded by the time-out, so
// a bus that never answers cannot hold the caller longer; only the application's name and the
// reason go on the bus.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Object.h"

struct DBusConnection;

class PowerAssertion : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int kDefaultTimeoutMilliseconds = 1000;
    using Done = std::function<void(bool held, const std::string& error)>;

    // Nothing is asked yet. An empty `busAddress` is the session bus that DBUS_SESSION_BUS_ADDRESS
    // names when the assertion is taken; only unix-socket addresses are used (an address that would
    // start a bus from this process is refused). The time-out bounds a whole take and a release.
    static Ref<PowerAssertion> make(std::string busAddress = {}, int timeoutMilliseconds = kDefaultTimeoutMilliseconds);

    // Takes the assertion for `applicationName`, giving `reason`; answers whether it is held, and
    // error() says why not. Taken once: a later call answers the first one's outcome, and after
    // release() nothing is taken.
    bool create(const std::string& applicationName, const std::string& reason);
    // create() on a thread of its own, which then calls `done` with the outcome; release() waits
    // for it.
    void createInBackground(std::string applicationName, std::string reason, Done done = {});
    // Hands a held assertion back to the service and closes the connection. Answers whether this
    // call released one: later calls, and calls when none was taken, do nothing.
    bool release();

    bool held() const;
    uint32_t assertionID() const;  // 0 when none is held
    std::string error() const;     // why the last take or release failed; "" when it did not

    void prepareToBeDeleted() override;  // releases

protected:
    PowerAssertion(std::string busAddress, int timeoutMilliseconds);

private:
    void joinWorker();
    void setError(const std::string& error);

    const std::string busAddress_;
    const int timeoutMilliseconds_;
    std::mutex operationLock_;  // one take or release at a time; started_, released_
    bool started_ = false;
    bool released_ = false;
    mutable std::mutex stateLock_;  // the fields below
    struct State {
        DBusConnection* connection = nullptr;
        uint32_t cookie = 0;
        bool held = false;
        std::string error;
    } state_;
    std::mutex workerLock_;
    std::thread worker_;
};
