#pragma once
// The OSCQuery server of the application: HTTP and WebSocket on one TCP port. GET answers
// from the OSCQuery address space only (the namespace JSON of a node, one attribute with
// ?ATTRIBUTE, ?HOST_INFO); no request path ever reaches the file system. WebSocket clients
// send LISTEN and IGNORE as JSON text and OSC packets as binary frames; values of listened-to
// addresses are streamed to the clients that asked, each connection keeping its own set.
//
// Bounds: request head 16 KB, WebSocket messages 1 MB, JSON depth as oscqueryjson, at most
// kMaxConnections clients and kMaxConnectionsPerPeer from one address. When every slot is
// taken, a newcomer may be served in place of another connection: one of the address holding
// the most when that holds more than one over the newcomer's; else, only while the newcomer's
// address holds less than its share (the slots divided among the addresses), one of the address
// holding the most, or of any address for an address's first. A connection still sending its head goes
// first, then the one idle longest, and one admitted within the admission grace last; an
// address that lost a connection so counts it as held for as long.
// A request head must arrive whole within the head deadline (a 408 otherwise). A WebSocket
// silent for the ping interval is pinged and closed when no message comes back within the pong
// deadline.
//
// Nothing is written to a WebSocket on the caller's thread: each client has a bounded queue
// and a writer of its own; a client that takes no bytes within the send deadline or falls
// more than kMaxQueuedBytesPerConnection behind is dropped.
//
// A request (WebSocket upgrades included) whose Host names neither an address nor this machine
// is refused (hostAllowed); one without a Host is answered.
//
// While it runs, the server is announced by zero-conf under its Bonjour name: its web port as
// "_oscjson._tcp" and the OSCQuery input port as "_osc._udp".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/devices/J5OSCManager.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/Sockets.h"
#include "platform/zeroconf/ZeroConf.h"

class KXOSCQueryServer : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxConnectionsPerPeer = 16;
    static constexpr size_t kMaxListensPerConnection = 4096;
    // Bytes queued for one client; a client that falls further behind is dropped.
    static constexpr size_t kMaxQueuedBytesPerConnection = 1 << 20;

    struct Options {
        uint32_t bindAddress = 0;
        uint16_t portBase = 5678;  // the first free port from here
        int portAttempts = 64;
        int maxConnectionsPerPeer = kMaxConnectionsPerPeer;
        int headDeadlineMs = 5000;                    // from the accept to the end of the request head
        int admitGraceMs = 1000;                      // a newcomer is the last victim this long
        int pingIntervalMs = 20000;                   // a WebSocket without a message this long is pinged
        int pongDeadlineMs = 10000;                   // and closed when nothing comes back within this
        int sendDeadlineMs = 2000;                    // a client that takes no bytes this long is dropped
        std::shared_ptr<zeroconf::Backend> zeroConf;  // nullptr: not announced
        // Names besides this machine's own that a request's Host may give (setting "oscqAllowedHosts").
        std::vector<std::string> allowedHosts;
    };
    static constexpr const char* kServiceType = "_oscjson._tcp";

    static Ref<KXOSCQueryServer> mainServer();
    static void setMainServer(const Ref<KXOSCQueryServer>& server);
    static Ref<KXOSCQueryServer> make(Ref<J5OSCManager> manager, const Options& options);
    void prepareToBeDeleted() override;

    void setName(const std::string& name);
    std::string name() const;
    // The name announced by zero-conf; this computer's name unless set.
    void setBonjourName(const std::string& name);
    std::string bonjourName() const;
    bool start();
    void stop();
    bool isRunning() const { return running_.load(); }
    uint16_t webServerPort() const { return port_.load(); }

    // Whether any connected client listens to the address (NO while stopped).
    bool wasAskedToListenToAddress(const std::string& address) const;
    // Streams a value's packet to the clients listening to its address.
    void sendOSCPacketDataToClientsListeningToOSCAddress(const std::vector<uint8_t>& packet,
                                                         const std::string& address);
    // Dispatches a value into the OSCQuery space and streams it to listeners.
    void publishValue(const Ref<OSCMessage>& msg);
    void sendPathAddedToClients(const std::string& path);
    void sendPathRemovedToClients(const std::string& path);
    void sendPathRenamedToClients(const std::string& from, const std::string& to);
    void sendPathChangedToClients(const std::string& path);

    // The host information object.
    Value hostInfo() const;
    // The reply to a GET: status code and body.
    std::pair<int, std::string> answer(const std::string& path, const std::string& query) const;
    // The whole reply to a request head; upgrade is set when it switches to the WebSocket
    // protocol (the connection then carries frames).
    std::string replyToRequest(const http::Request& req, bool& upgrade) const;
    // Whether a request's Host header (name or address, with or without a port) names this
    // server: an IP address (IPv4, or IPv6 in brackets), localhost, this machine's host name (and
    // that name under .local) or a name of Options::allowedHosts. A page that reached the server
    // under a name of its own (DNS rebinding) is refused with a 403.
    bool hostAllowed(std::string_view host) const;

    size_t connectionCount() const;
    // The longest one call of the sends above waited for the clients' queues (they only queue
    // the bytes; nothing waits on a client's socket).
    std::chrono::microseconds longestPublisherWait() const {
        return std::chrono::microseconds(longestPublisherWaitUs_.load());
    }

protected:
    KXOSCQueryServer(Ref<J5OSCManager> manager, const Options& options);

private:
    struct Connection;
    void acceptLoop();
    // Whether a new connection gets a slot (connectionsLock_ held); may close another's.
    bool admit(const Connection& c);
    void serve(const std::shared_ptr<Connection>& c);
    // early: frame bytes that came with the handshake.
    void serveWebSocket(const std::shared_ptr<Connection>& c, const std::string& early);
    bool originAllowed(const std::string& origin) const;
    void broadcastText(const std::string& json);
    void notePublisherWait(std::chrono::steady_clock::duration waited);

    WeakRef<J5OSCManager> manager_;
    Options options_;
    mutable std::mutex nameLock_;
    std::string name_ = "JEXO5-OSCQuery";
    std::string bonjourName_;
    std::vector<uint64_t> announced_;  // zero-conf ids while running
    std::optional<net::TCPListener> listener_;
    std::atomic<bool> running_{false};
    std::atomic<uint16_t> port_{0};
    std::thread acceptThread_;
    mutable std::mutex connectionsLock_;
    std::list<std::shared_ptr<Connection>> connections_;
    // Addresses whose connections were closed for newcomers, and when (connectionsLock_).
    std::vector<std::pair<uint32_t, std::chrono::steady_clock::time_point>> evicted_;
    std::atomic<long> longestPublisherWaitUs_{0};
    // Newcomers served in place of others: a line a second at most, with the count of the rest.
    logging::LineBudget evictionLog_{"the OSCQuery server", 1, std::chrono::seconds(1)};
};
