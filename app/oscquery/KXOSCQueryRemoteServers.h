#pragma once
// The remote OSCQuery servers this process knows of: found by zero-conf ("_oscjson._tcp")
// or added by host and port. Each is prepared off the caller's thread (its host information
// asked and its WebSocket opened, every wait bounded by the timeout) and announced once with
// kKXOSCQueryRemoteServersNewServerNotification, whether or not it answered; it is announced
// gone with kKXOSCQueryRemoteServersRemovedServerNotification (the same object) when
// zero-conf loses it, when its WebSocket ends or when it is removed by hand. Both are posted
// on a background thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/oscquery/KXOSCQueryRemoteServer.h"
#include "platform/zeroconf/ZeroConf.h"

inline constexpr const char* kKXOSCQueryRemoteServersNewServerNotification =
    "kKXOSCQueryRemoteServersNewServerNotification";
inline constexpr const char* kKXOSCQueryRemoteServersRemovedServerNotification =
    "kKXOSCQueryRemoteServersRemovedServerNotification";

class KXOSCQueryRemoteServers : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxServers = 256;

    static Ref<KXOSCQueryRemoteServers> shared();
    static Ref<KXOSCQueryRemoteServers> make(const KXOSCQueryRemoteServer::Options& options);
    void prepareToBeDeleted() override;

    // Browses the backend for OSCQuery services (once; a second call changes nothing).
    void startBrowsing(const std::shared_ptr<zeroconf::Backend>& backend);
    void stopBrowsing();
    // A server typed in: named "address:port" until its host information names it. false for
    // a bad address or port, or an address, port or name already known.
    bool addServerWithAddress(const std::string& address, uint16_t port);
    void removeServerWithAddress(const std::string& address, uint16_t port);
    // Stops browsing and lets every server go (each announced gone), their WebSockets closed.
    void removeAllServers();
    std::vector<Ref<KXOSCQueryRemoteServer>> servers() const;
    // Blocks until every server being prepared has been announced (tests, teardown).
    void waitUntilPrepared() const;

protected:
    explicit KXOSCQueryRemoteServers(const KXOSCQueryRemoteServer::Options& options) : options_(options) {}

private:
    struct Entry {
        std::string key;  // "address:port"
        std::string bonjourName;
        Ref<KXOSCQueryRemoteServer> server;
        bool announced = false;
    };
    bool add(const std::string& address, uint16_t port, const std::string& bonjourName);
    void prepare(const Ref<KXOSCQueryRemoteServer>& server, const std::string& key);
    void removeEntry(const std::string& key, const Ref<KXOSCQueryRemoteServer>& only);

    const KXOSCQueryRemoteServer::Options options_;
    mutable std::mutex lock_;
    mutable std::condition_variable prepared_;
    size_t preparing_ = 0;
    std::vector<Entry> entries_;
    std::shared_ptr<zeroconf::Backend> backend_;
    uint64_t browse_ = 0;
};
