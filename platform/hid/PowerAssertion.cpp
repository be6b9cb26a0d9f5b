/*
 * Keeps the screen saver from starting by holding an inhibition at the session bus's screen saver
 * service. create() opens a private connection, says hello, asks for the inhibition and keeps both
 * the connection and the returned cookie; release() hands the cookie back and closes the
 * connection. An object makes one attempt and is released once. operationLock_ puts create() and
 * release() in sequence, stateLock_ covers only the short reads and writes of the result, so
 * held() and error() do not wait for the bus, and workerLock_ guards the background thread's
 * handle.
 */
#include "platform/hid/PowerAssertion.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

using Clock = std::chrono::steady_clock;

// A fixed end point rather than a length, so that several calls share one bound: of 1000 ms, a
// hello that takes 300 leaves about 700 for the next call. The steady clock ignores changes of the
// wall clock.
struct Deadline {
    Clock::time_point at;
    explicit Deadline(int ms) : at(Clock::now() + std::chrono::milliseconds(ms)) {}
    // At least one: libdbus takes 0 and below as "its default" (25 s).
    int remaining() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
        return int(std::max<long long>(1, left));
    }
    bool passed() const { return Clock::now() >= at; }
};

// Frees the error's strings at scope end; a copy would free them twice. libdbus expects an error
// to be unset when it is passed in, so one object can serve several calls only while each of them
// succeeds.
struct BusError {
    DBusError e;
    BusError() { dbus_error_init(&e); }
    ~BusError() { dbus_error_free(&e); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    bool set() const { return dbus_error_is_set(&e); }
    bool is(const char* name) const { return dbus_error_has_name(&e, name); }
    std::string text() const {
        if (!set()) return "";
        return std::string(e.name ? e.name : "") + ": " + (e.message ? e.message : "");
    }
};

struct Message {
    DBusMessage* m = nullptr;
    explicit Message(DBusMessage* message) : m(message) {}
    ~Message() {
        if (m) dbus_message_unref(m);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
};

// The reply to `call`, waited for until the deadline; nullptr with `error` set otherwise. The
// connection is driven here rather than by libdbus's blocking call, whose flush waits for the
// authentication without a bound.
DBusMessage* callUntil(DBusConnection* connection, DBusMessage* call, const Deadline& deadline, BusError& error) {
    DBusPendingCall* pending = nullptr;
    // A null `call` (a message that could not be allocated) ends here too, so callers need not
    // test theirs first. The caller keeps its reference to `call` and owns the returned reply.
    if (!call || !dbus_connection_send_with_reply(connection, call, &pending, deadline.remaining())) {
        dbus_set_error_const(&error.e, DBUS_ERROR_NO_MEMORY, "no memory for the call");
        return nullptr;
    }
    if (!pending) {
        dbus_set_error_const(&error.e, DBUS_ERROR_DISCONNECTED, "the connection was closed");
        return nullptr;
    }
    bool connected = true;
    // Each pass sends, reads and dispatches, blocking no longer than the time left; a false result
    // means the connection is gone.
    while (connected && !dbus_pending_call_get_completed(pending) && !deadline.passed())
        connected = dbus_connection_read_write_dispatch(connection, deadline.remaining());
    DBusMessage* reply = nullptr;
    // Asked again after the loop, because the reply may have come in on the very pass that ended
    // it.
    if (dbus_pending_call_get_completed(pending))
        reply = dbus_pending_call_steal_reply(pending);
    else
        dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
    if (!reply) {
        if (connected)
            dbus_set_error_const(&error.e, DBUS_ERROR_TIMEOUT, "no reply in time");
        else
            dbus_set_error_const(&error.e, DBUS_ERROR_DISCONNECTED, "the connection was closed");
        return nullptr;
    }
    // An error reply becomes `error` and is released here, so a non-null result is a real answer.
    if (dbus_set_error_from_message(&error.e, reply)) {
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

// Why a call to `whom` failed, in words.
std::string failure(const char* whom, const BusError& error, int timeoutMs) {
    // The number is the whole bound of the operation, not what was left for this call.
    if (error.is(DBUS_ERROR_TIMEOUT))
        return std::string(whom) + " did not answer within " + std::to_string(timeoutMs) + " ms";
    return std::string(whom) + " failed: " + error.text();
}

// Only unix sockets: an address that would start a bus (autolaunch:, unixexec:) forks from this
// many-threaded process and may wait on the child without bound, and a TCP connect is not bounded.
std::string unusableAddress(const std::string& address) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    BusError error;
    if (!dbus_parse_address(address.c_str(), &entries, &count, &error.e))
        return "the session bus address cannot be used: " + error.text();
    std::string why;
    // Every entry has to be a unix socket, since libdbus tries them in turn:
    // "unix:path=/a;tcp:host=b" is refused with "(tcp:)". An empty result means the address can be
    // used.
    for (int i = 0; i < count && why.empty(); ++i) {
        const char* method = dbus_address_entry_get_method(entries[i]);
        if (!method || std::strcmp(method, "unix") != 0)
            why = std::string("the session bus address is not a unix socket (") + (method ? method : "") + ":)";
    }
    dbus_address_entries_free(entries);
    if (count == 0 && why.empty()) why = "the session bus address is empty";
    return why;
}

void closeConnection(DBusConnection* connection) {
    if (!connection) return;
    // libdbus wants a private connection closed explicitly before its last reference goes.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}
}  // namespace

Ref<PowerAssertion> PowerAssertion::make(std::string busAddress, int timeoutMilliseconds) {
    // A timeout of 0 or below becomes 1 ms.
    return makeObject<PowerAssertion>(std::move(busAddress), std::max(1, timeoutMilliseconds));
}

PowerAssertion::PowerAssertion(std::string busAddress, int timeoutMilliseconds)
    : busAddress_(std::move(busAddress)), timeoutMilliseconds_(timeoutMilliseconds) {}

bool PowerAssertion::create(const std::string& applicationName, const std::string& reason) {
    std::lock_guard<std::mutex> operation(operationLock_);
    if (released_) {
        setError("the assertion was released");
        return false;
    }
    // A later call reports the outcome of the first one; a failed attempt is not repeated.
    if (started_) return held();
    started_ = true;
    const Deadline deadline(timeoutMilliseconds_);

    std::string address = busAddress_;
    // An address given to make() wins over the environment.
    if (address.empty()) {
        const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address = env ? env : "";
    }
    if (address.empty()) {
        setError("no session bus: DBUS_SESSION_BUS_ADDRESS is not set");
        return false;
    }
    if (std::string why = unusableAddress(address); !why.empty()) {
        setError(why);
        return false;
    }
    // Lets libdbus be used from several threads, as create() may run on the worker and release()
    // on another; it has to come before the connection is opened.
    dbus_threads_init_default();
    BusError error;
    // Private, so closing it cannot disturb other users of a shared connection in this process.
    // Such a connection is not registered with the bus, hence the hello and the unique name set by
    // hand below.
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error.e);
    if (!connection) {
        setError("the session bus cannot be reached: " + error.text());
        return false;
    }
    // A bus going away later must not end the application.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);

    // The bus's hello (which also runs the authentication) under the same bound.
    Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    Message welcome(callUntil(connection, hello.m, deadline, error));
    // Will point into the memory of `welcome`, so it is valid only while that message lives.
    const char* uniqueName = nullptr;
    if (!welcome.m || !dbus_message_get_args(welcome.m, &error.e, DBUS_TYPE_STRING, &uniqueName, DBUS_TYPE_INVALID)) {
        setError(failure("the session bus", error, timeoutMilliseconds_));
        closeConnection(connection);
        return false;
    }
    dbus_bus_set_unique_name(connection, uniqueName);

    Message inhibit(dbus_message_new_method_call(kService, kPath, kInterface, "Inhibit"));
    const char* name = applicationName.c_str();
    const char* why = reason.c_str();
    if (inhibit.m)
        dbus_message_append_args(inhibit.m, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &why, DBUS_TYPE_INVALID);
    Message reply(callUntil(connection, inhibit.m, deadline, error));
    dbus_uint32_t cookie = 0;
    if (!reply.m) {
        // Nobody owning the service's name is told apart from a service that is there but fails or
        // stays silent.
        setError(error.is(DBUS_ERROR_SERVICE_UNKNOWN) || error.is(DBUS_ERROR_NAME_HAS_NO_OWNER)
                     ? "no screen saver service on the session bus (" + error.text() + ")"
                     : failure("the screen saver service", error, timeoutMilliseconds_));
        closeConnection(connection);
        return false;
    }
    if (!dbus_message_get_args(reply.m, &error.e, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
        setError("the screen saver service answered no cookie: " + error.text());
        closeConnection(connection);
        return false;
    }
    // From here state_ owns the connection, which stays open for as long as the assertion is held;
    // each failure above closes it itself.
    std::lock_guard<std::mutex> guard(stateLock_);
    state_.connection = connection;
    state_.cookie = cookie;
    state_.held = true;
    state_.error.clear();
    return true;
}

void PowerAssertion::createInBackground(std::string applicationName, std::string reason, Done done) {
    std::lock_guard<std::mutex> guard(workerLock_);
    // A finished thread stays joinable until it is joined, so a second call is ignored even then,
    // and its `done` is not called.
    if (worker_.joinable()) return;
    // The thread is joined before the object goes (release, prepareToBeDeleted).
    worker_ = std::thread(
        [this, applicationName = std::move(applicationName), reason = std::move(reason), done = std::move(done)] {
            const bool ok = create(applicationName, reason);
            // Runs on the worker thread, after create() has let go of operationLock_.
            if (done) done(ok, ok ? std::string() : error());
        });
}

void PowerAssertion::joinWorker() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(workerLock_);
        // A `done` callback that calls release() arrives here on the worker itself, which cannot
        // join itself.
        if (!worker_.joinable() || worker_.get_id() == std::this_thread::get_id()) return;
        worker = std::move(worker_);
    }
    // Joined outside workerLock_, so others needing that lock do not wait for the whole bus
    // exchange.
    worker.join();
}

bool PowerAssertion::release() {
    // Comes before operationLock_ is taken: the worker's create() needs that lock, so joining
    // while holding it would never end.
    joinWorker();
    std::lock_guard<std::mutex> operation(operationLock_);
    if (released_) return false;
    // Set even when nothing is held, so that a later create() is refused.
    released_ = true;
    State state;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (!state_.held) return false;
        // Taken out before the bus call, so held() and assertionID() already answer false and 0
        // while the service is being asked.
        state = state_;
        state_.connection = nullptr;
        state_.cookie = 0;
        state_.held = false;
    }
    const Deadline deadline(timeoutMilliseconds_);
    BusError error;
    Message uninhibit(dbus_message_new_method_call(kService, kPath, kInterface, "UnInhibit"));
    dbus_uint32_t cookie = state.cookie;
    if (uninhibit.m) dbus_message_append_args(uninhibit.m, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
    Message reply(callUntil(state.connection, uninhibit.m, deadline, error));
    // Unanswered, the closed connection still ends the inhibition at the service.
    if (!reply.m) setError(failure("the screen saver service", error, timeoutMilliseconds_));
    closeConnection(state.connection);
    // True says that an assertion was held and has been given up, even when the service did not
    // answer; error() then tells why.
    return true;
}

bool PowerAssertion::held() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return state_.held;
}

uint32_t PowerAssertion::assertionID() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return state_.held ? state_.cookie : 0;
}

std::string PowerAssertion::error() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return state_.error;
}

void PowerAssertion::setError(const std::string& error) {
    std::lock_guard<std::mutex> guard(stateLock_);
    state_.error = error;
}

void PowerAssertion::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Joins the worker, which uses this object, before the base class's part runs.
    release();
    Object::prepareToBeDeleted();
}
