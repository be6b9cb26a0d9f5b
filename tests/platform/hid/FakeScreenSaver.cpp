/*
 * Gives tests a session bus of their own and a screen saver service on it that records what it is
 * sent. PrivateBus starts a dbus-daemon and learns its address through a pipe, and FakeScreenSaver
 * connects to such an address and claims the service name. From then on its thread dispatches
 * messages to handle(), which records and perhaps answers them, while the test reads the records
 * under the same lock. SilentSocket stands for a bus that hangs, and ScopedBusAddress points the
 * process at whichever address the test wants. Constructors do not throw on a failed setup but
 * leave an empty address or an unregistered service to check for.
 */
#include "tests/platform/hid/FakeScreenSaver.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// Passed to posix_spawnp, so the daemon inherits the test's environment.
extern char** environ;

namespace fakebus {
namespace {
constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

// Short, for the socket paths' limit of 108 bytes.
std::string makeFolder(const char* stem) {
    // mkdtemp writes the real name over the X's, so the string must be writable and then holds the
    // result. The bus socket's path has 24 characters: "/tmp/jexo-bus-XXXXXX" and "/bus". A
    // failure gives an empty string.
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Reads the line the daemon prints its address on, waiting at most ten seconds.
std::string readLine(int fd) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The ten seconds start again for each byte. A timeout or an interrupted poll gives an
        // empty string, even when part of the line has arrived.
        if (poll(&p, 1, 10000) <= 0) return "";
        char c = 0;
        // End of file also gives an empty string, which is how a daemon that exits early is
        // noticed.
        if (read(fd, &c, 1) != 1) return "";
        if (c == '\n') return line;
        line += c;
    }
}
}  // namespace

ScopedBusAddress::ScopedBusAddress(const std::optional<std::string>& address) {
    // Copied at once, since setenv may invalidate the pointer. The optional stays empty when the
    // variable was not set, so the destructor can tell "unset" from "set to nothing".
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    if (address)
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

ScopedBusAddress::~ScopedBusAddress() {
    if (old_)
        setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

PrivateBus::PrivateBus() {
    folder_ = makeFolder("jexo-bus");
    if (folder_.empty()) {
        failure_ = "no temporary folder";
        return;
    }
    const std::string config = folder_ + "/bus.conf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << folder_
                          << "/bus</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int fds[2];
    // Close-on-exec keeps both ends out of the child, which gets only the copy placed on
    // descriptor 3.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "no pipe";
        return;
    }
    // Above the three standard ones, so the dup to 3 below always clears close-on-exec.
    const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
    // Its complaints (it cannot raise its descriptor limit in a container) stay out of the
    // test's output; failure() shows them when it does not start.
    const std::string log = folder_ + "/bus.log";
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Without forking, pid_ stays the daemon's own process, which the destructor signals and waits
    // for. The 3 must match the target of the dup above.
    std::string program = "dbus-daemon", configArg = "--config-file=" + config, nofork = "--nofork",
                print = "--print-address=3";
    char* argv[] = {program.data(), configArg.data(), nofork.data(), print.data(), nullptr};
    const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Must be closed before reading: while this process holds a write end, a daemon that dies
    // would cause no end of file, and readLine would sit out its timeout.
    close(writeEnd);
    // posix_spawnp returns the error number instead of setting errno. pid_ is unspecified after a
    // failure, so it goes back to -1 for the destructor.
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        failure_ = "dbus-daemon cannot be started (scripts/setup installs it): " + std::string(std::strerror(rc));
        return;
    }
    address_ = readLine(fds[0]);
    close(fds[0]);
    if (address_.empty()) {
        std::ifstream in(log);
        failure_ = "dbus-daemon printed no address: " +
                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

PrivateBus::~PrivateBus() {
    // The daemon is stopped and reaped before its folder, with the socket and log in it, is
    // removed.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    // The overload with an error code reports failure without throwing, as a destructor needs.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

SilentSocket::SilentSocket() {
    folder_ = makeFolder("jexo-silent");
    if (folder_.empty()) return;
    path_ = folder_ + "/bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    // Connections wait in the backlog, never taken.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd_, 8) != 0)
        path_.clear();
}

SilentSocket::~SilentSocket() {
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

namespace {
DBusHandlerResult onMessage(DBusConnection*, DBusMessage* message, void* self) {
    // The message counts as handled even when handle() ignores it. Otherwise libdbus would answer
    // with an unknown-method error, and a silent service would not be silent.
    static_cast<FakeScreenSaver*>(self)->handle(message);
    return DBUS_HANDLER_RESULT_HANDLED;
}
}  // namespace

FakeScreenSaver::FakeScreenSaver(const std::string& busAddress, bool answers) : answers_(answers) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with other libdbus users in the process. It has to be
    // closed before its last reference is dropped.
    DBusConnection* c = dbus_connection_open_private(busAddress.c_str(), &error);
    // Losing the bus must not make libdbus end the whole test process.
    if (c) dbus_connection_set_exit_on_disconnect(c, FALSE);
    const bool ok = c && dbus_bus_register(c, &error) &&
                    dbus_bus_request_name(c, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    static const DBusObjectPathVTable vtable = {nullptr, onMessage, nullptr, nullptr, nullptr, nullptr};
    if (!ok || !dbus_connection_try_register_object_path(c, kPath, &vtable, this, &error)) {
        dbus_error_free(&error);
        if (c) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
        return;
    }
    // Set only after every step has worked, since registered() reads it, and before the thread
    // starts, since the thread uses it.
    connection_ = c;
    thread_ = std::thread([this] {
        // Each wait lasts at most 20 ms, so stop_ is noticed soon. A disconnect also ends the
        // loop.
        while (!stop_ && dbus_connection_read_write_dispatch(connection_, 20)) {}
    });
}

FakeScreenSaver::~FakeScreenSaver() {
    stop_ = true;
    // The thread uses the connection, so it is joined before the connection is closed.
    if (thread_.joinable()) thread_.join();
    if (connection_) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
}

void FakeScreenSaver::handle(void* raw) {
    auto* message = static_cast<DBusMessage*>(raw);
    Call call;
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(message, kInterface, "Inhibit")) {
        const char* name = nullptr;
        const char* reason = nullptr;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &reason,
                                   DBUS_TYPE_INVALID))
            return;
        call.method = "Inhibit";
        call.strings = {name, reason};
        // Every argument the caller sent, to tell that nothing else went out.
        DBusMessageIter it;
        // dbus_message_get_args accepts further arguments after those it was asked for, so they
        // are counted separately. A call with three leaves the string "extra arguments: 3" in its
        // record.
        int arguments = 0;
        if (dbus_message_iter_init(message, &it)) do
                ++arguments;
            while (dbus_message_iter_next(&it));
        if (arguments != 2) call.strings.push_back("extra arguments: " + std::to_string(arguments));
        std::lock_guard<std::mutex> guard(lock_);
        // The cookie advances even when no answer goes out: 4711, then 4712.
        call.cookie = nextCookie_++;
        reply = answers_ ? dbus_message_new_method_return(message) : nullptr;
        if (reply) {
            dbus_uint32_t cookie = call.cookie;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
        }
        calls_.push_back(call);
    } else if (dbus_message_is_method_call(message, kInterface, "UnInhibit")) {
        dbus_uint32_t cookie = 0;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) return;
        call.method = "UnInhibit";
        call.cookie = cookie;
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(call);
        reply = answers_ ? dbus_message_new_method_return(message) : nullptr;
    } else {
        return;
    }
    // The call is already recorded and the lock released by now. A caller that has its reply can
    // therefore count on calls() containing the call.
    if (!reply) return;
    dbus_connection_send(connection_, reply, nullptr);
    dbus_message_unref(reply);
}

std::vector<FakeScreenSaver::Call> FakeScreenSaver::calls() const {
    // Returns a copy, because the service thread may add to the vector once the lock is released.
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

size_t FakeScreenSaver::count(const std::string& method) const {
    size_t n = 0;
    // Uses calls() for the locking. Taking lock_ here as well would deadlock, as the mutex is not
    // recursive.
    for (const Call& c : calls())
        if (c.method == method) ++n;
    return n;
}

}  // namespace fakebus
