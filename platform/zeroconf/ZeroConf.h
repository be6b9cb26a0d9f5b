#pragma once
// Zero-conf service discovery: announcing services of this program and browsing for services of
// a type on the local network. The process's backend is Avahi's client; with zero-conf switched
// off (JEXO_ZEROCONF=0), while the program keeps to loopback and always under the test suite it is an in-process stand-in that keeps
// what would be announced and lets a caller play the part of the network.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeroconf {
// One announcement: type ("_osc._udp"), instance name, port, TXT entries ("key=value").
struct Service {
    std::string type;
    std::string name;
    uint16_t port = 0;
    std::vector<std::string> txt;
    bool operator==(const Service&) const = default;
};

// A service found and resolved: its IPv4 address (dotted quad) and port.
struct Resolved {
    std::string type;
    std::string name;
    std::string address;
    uint16_t port = 0;
    std::vector<std::string> txt;
};

using FoundHandler = std::function<void(const Resolved&)>;
using LostHandler = std::function<void(const std::string& type, const std::string& name)>;

// Handlers run on the backend's own thread; an id of 0 means the call failed.
class Backend {
public:
    virtual ~Backend() = default;
    virtual uint64_t publish(const Service& service) = 0;
    virtual void withdraw(uint64_t id) = 0;
    virtual uint64_t browse(const std::string& type, FoundHandler found, LostHandler lost) = 0;
    // After it returns no handler of the browse runs any more.
    virtual void stopBrowsing(uint64_t id) = 0;
};

// Nothing leaves the process: what is announced is kept, and found/lost services are played in.
class InProcessBackend : public Backend {
public:
    uint64_t publish(const Service& service) override;
    void withdraw(uint64_t id) override;
    uint64_t browse(const std::string& type, FoundHandler found, LostHandler lost) override;
    void stopBrowsing(uint64_t id) override;

    // What is announced now, in the order it was.
    std::vector<Service> published() const;
    // Plays a service of the network appearing (resolved) or going, to every browse of its type,
    // on the calling thread.
    void serviceFound(const Resolved& service);
    void serviceLost(const std::string& type, const std::string& name);

private:
    struct Browse {
        uint64_t id;
        std::string type;
        FoundHandler found;
        LostHandler lost;
    };
    mutable std::mutex lock_;
    uint64_t next_ = 1;
    std::vector<std::pair<uint64_t, Service>> published_;
    std::vector<Browse> browses_;
};

// Avahi's client on a thread of its own; nullptr (and one log line) when the daemon cannot be
// reached.
std::shared_ptr<Backend> makeAvahiBackend();

// The addresses the program's inputs are bound to (0 for every interface), told before the
// first sharedBackend(): when each is on loopback no peer could reach what is announced.
void setBindAddresses(std::vector<uint32_t> addresses);
// Whether the process may use the network's zero-conf: not under the test suite, not with
// JEXO_ZEROCONF=0, not while the network is kept to loopback (net::loopbackOnly(),
// JEXO_NET_LOOPBACK_ONLY=1) and not when every bind address told is on loopback.
bool networkEnabled();
// The process's backend, made at first use: Avahi when networkEnabled() and the daemon answers,
// else an InProcessBackend.
std::shared_ptr<Backend> sharedBackend();
// The shared backend as the stand-in, or nullptr when it is the real one.
std::shared_ptr<InProcessBackend> sharedInProcessBackend();
// Ends the shared backend (announcements withdrawn); the next sharedBackend() makes a new one.
void shutDown();
}  // namespace zeroconf
