#pragma once
// Helpers for the device tests: waiting, free loopback ports, raw UDP, node observers.

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/control/senders/SenderOutputs.h"
#include "app/devices/J5DMXManager.h"
#include "platform/net/NetAddress.h"
#include "platform/net/Sockets.h"
#include "platform/osc/OSCNode.h"
#include "tests/support/TestEnvironment.h"

namespace devtest {
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A UDP port free on 127.0.0.1 just now.
inline uint16_t freeUDPPort() {
    auto s = net::UDPSocket::bind(net::kLoopback, 0);
    return s ? s->localPort() : 0;
}

// A DMX manager on 127.0.0.1 (any free port) sending to targetPort; its threads run only when
// it has a target.
inline Ref<J5DMXManager> loopbackDMXManager(uint16_t targetPort = 0) {
    J5DMXManager::Options o;
    o.bindAddress = net::kLoopback;
    o.port = 0;
    o.targetAddress = net::kLoopback;
    o.targetPort = targetPort;
    o.startThreads = targetPort != 0;
    return J5DMXManager::make(OSCAddressSpace::make(), o);
}

// An ArtDmx packet written out field by field from the protocol's layout.
inline std::vector<uint8_t> artDmx(uint8_t subUni, std::vector<uint8_t> data) {
    const uint8_t header[18] = {'A',
                                'r',
                                't',
                                '-',
                                'N',
                                'e',
                                't',
                                0,
                                0x00,
                                0x50,
                                0,
                                14,
                                1,
                                0,
                                subUni,
                                0,
                                uint8_t(data.size() >> 8),
                                uint8_t(data.size())};
    std::vector<uint8_t> p(18 + data.size());
    std::copy(header, header + 18, p.begin());
    std::copy(data.begin(), data.end(), p.begin() + 18);
    return p;
}

inline bool sendUDP(uint16_t port, const std::vector<uint8_t>& bytes) {
    static auto s = net::UDPSocket::open();
    return s && s->sendTo({net::kLoopback, port}, bytes.data(), bytes.size());
}

// Runs liblo's oscsend to 127.0.0.1 with its arguments as given (no shell): its exit status, or
// -1 when it could not run.
inline int oscsend(uint16_t port, std::vector<std::string> message) {
    std::vector<std::string> args{"oscsend", "127.0.0.1", std::to_string(port)};
    args.insert(args.end(), message.begin(), message.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "oscsend", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
inline int oscsend(uint16_t port, const std::string& address, const std::string& type, const std::string& value) {
    return oscsend(port, std::vector<std::string>{address, type, value});
}

// liblo's oscdump listening on a loopback port, its output in a file.
class OscDump {
public:
    // Runs oscdump on a free port of its own (port()), printing into logPath: a port that
    // another process takes between its choice and oscdump's bind is given up for the next.
    explicit OscDump(const std::string& logPath) : log_(logPath) {
        for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
            const uint16_t port = freeUDPPort();
            if (port == 0) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                FILE* f = std::freopen(log_.c_str(), "w", stdout);
                (void)f;
                execlp("oscdump", "oscdump", "-L", std::to_string(port).c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) return;
            bool ended = false;
            const auto exited = [&] { return ended || (ended = waitpid(pid, nullptr, WNOHANG) == pid); };
            if (waitFor([&] { return exited() || portTaken(port); }, 10000) && !exited()) {
                pid_ = pid;
                port_ = port;
            } else if (!exited()) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    uint16_t port() const { return port_; }
    ~OscDump() { stop(); }
    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string contents() const {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // oscdump may still be binding its port: sends until it has printed the text.
    bool sendUntilPrinted(const std::function<void()>& send, const std::string& text) {
        return waitFor(
            [&] {
                send();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return contents().find(text) != std::string::npos;
            },
            20000);
    }

private:
    // Whether a socket is bound to 127.0.0.1:port (or to every address on it).
    static bool portTaken(uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool taken = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
        ::close(fd);
        return taken;
    }

    std::string log_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// Records the messages a node receives.
class Recorder : public OSCNodeDelegateProtocol {
public:
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        std::lock_guard lk(lock);
        messages.push_back(msg);
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    size_t count() {
        std::lock_guard lk(lock);
        return messages.size();
    }
    Ref<OSCMessage> last() {
        std::lock_guard lk(lock);
        return messages.empty() ? nullptr : messages.back();
    }
    std::mutex lock;
    std::vector<Ref<OSCMessage>> messages;
};
// Holds the thread that hands a message to its node until released, as a receiver that stops
// taking input would.
class Stall : public OSCNodeDelegateProtocol {
public:
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { gate.enterAndWait(); }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    bool waitEntered() { return gate.waitUntilEntered(); }
    void release() { gate.release(); }
    testenv::Gate gate;
};
// Releases a stall however the test leaves the scope (a failed assertion too).
struct StallRelease {
    std::shared_ptr<Stall> stall;
    ~StallRelease() { stall->release(); }
};

// Sends the datagram to the port until `arrived` holds (one sent while the input's queue is
// still full is dropped); how many were sent, 0 when none arrived in time.
inline long sendUntil(uint16_t port, const std::vector<uint8_t>& datagram, const std::function<bool()>& arrived) {
    for (long sent = 1; sent <= 300; ++sent) {
        if (!sendUDP(port, datagram)) return 0;
        if (waitFor(arrived, 100)) return sent;
    }
    return 0;
}

// The senders' outputs: one OSC port and nothing else.
class OneOSCOutput : public SenderOutputs {
public:
    explicit OneOSCOutput(Ref<OSCOutPort> port) : port_(std::move(port)) {}
    std::vector<Ref<MIDIOutput>> midiDestinations() override { return {}; }
    Ref<MIDIOutput> commonMIDIOutput() override { return nullptr; }
    std::vector<Ref<OSCOutPort>> oscOutputs() override { return {port_}; }
    std::vector<Ref<DMXOutput>> dmxDedicatedOutputs() override { return {}; }

private:
    Ref<OSCOutPort> port_;
};
}  // namespace devtest
