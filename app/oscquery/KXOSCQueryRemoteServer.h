#pragma once
// A remote OSCQuery server as a client sees it: its web address and port, its host
// information (OSC name, OSC address and port), its namespace JSON fetched per address, and
// its WebSocket, over which the client asks to LISTEN to and IGNORE addresses and receives
// path notifications and streamed OSC packets. Every network wait is bounded by the
// timeout; replies and messages are read through oscquerywire and oscqueryjson with their
// bounds.
//
// Nothing here writes to the network on the caller's thread: frames go to a bounded queue
// that the writer thread writes with the timeout as its deadline, no lock held while it
// waits. A server that takes no bytes within the deadline, or lets the queue overflow, is
// closed; pongs answer only the latest ping, so a server that pings without reading cannot
// grow the queue.
//
// Delegates are held weakly and called on the WebSocket's reader thread (or the thread that
// ends the server). The server is offline once its WebSocket ends or wentOffline() was
// called; delegates hear remoteServerWentOffline once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/Sockets.h"
#include "platform/net/WebSocket.h"

class KXOSCQueryRemoteServer;

class KXOSCQueryRemoteServerDelegate {
public:
    virtual ~KXOSCQueryRemoteServerDelegate() = default;
    virtual void remoteServerWentOffline(const Ref<KXOSCQueryRemoteServer>&) {}
    virtual void remoteServerReceivedOSCPacket(const Ref<KXOSCQueryRemoteServer>&, const uint8_t*, size_t) {}
    virtual void remoteServerPathChanged(const Ref<KXOSCQueryRemoteServer>&, const std::string&) {}
    virtual void remoteServerPathRenamed(const Ref<KXOSCQueryRemoteServer>&, const std::string&, const std::string&) {}
    virtual void remoteServerPathRemoved(const Ref<KXOSCQueryRemoteServer>&, const std::string&) {}
    virtual void remoteServerPathAdded(const Ref<KXOSCQueryRemoteServer>&, const std::string&) {}
};

class KXOSCQueryRemoteServer : public Object {
    friend struct ::ObjectFactory;

public:
    struct Options {
        int timeoutMs = 2000;  // each connect, request, reply and WebSocket write
    };
    // Bytes of frames waiting to be written; past this the server is closed.
    static constexpr size_t kMaxQueuedBytes = 1 << 20;
    // nullptr for an address that is not a dotted quad or a port of 0.
    static Ref<KXOSCQueryRemoteServer> make(const std::string& webAddress, uint16_t webPort,
                                            const std::string& bonjourName, const Options& options);
    static Ref<KXOSCQueryRemoteServer> make(const std::string& webAddress, uint16_t webPort,
                                            const std::string& bonjourName);
    // This computer's IPv4 addresses (dotted), loopback included.
    static std::vector<std::string> hostIPv4Addresses();
    void prepareToBeDeleted() override;
    std::string description() const override;

    // Asks for HOST_INFO. Without an answer (or with a bad one) the OSC name stays the
    // Bonjour name and the OSC server is taken to be on the web address and port.
    bool fetchHostInfo();
    // Opens the WebSocket and starts its reader; false when it cannot be opened.
    bool connectWebSocket();

    std::string oscName() const;
    std::string bonjourName() const { return bonjourName_; }
    std::string oscServerAddressString() const;
    uint16_t oscServerPort() const;
    std::string webServerAddressString() const { return webAddress_; }
    uint16_t webServerPort() const { return webPort_; }
    bool isOnline() const { return !offline_.load(); }

    void addDelegate(const Ref<KXOSCQueryRemoteServerDelegate>& delegate);
    void removeDelegate(const KXOSCQueryRemoteServerDelegate* delegate);

    // The parsed JSON of the node at the address, or nullopt (no answer in time, an error
    // status, malformed or oversized JSON).
    std::optional<Value> jsonObjectForOSCMethodAtAddress(const std::string& address) const;
    void startListeningTo(const std::string& address);
    void stopListeningTo(const std::string& address);
    // Ends the WebSocket and tells the delegates (once).
    void wentOffline();
    // Called once as the server goes offline (after the delegates), on that thread.
    void setOfflineHandler(std::function<void()> handler);

    // Takes bytes the server sent over the WebSocket (the reader's, and fuzzing's, entry):
    // answers pings, hands commands and packets to the delegates. false once the reading
    // should end (a close, malformed frames).
    bool receivedWebSocketBytes(const uint8_t* data, size_t size);

    // The bytes of one GET to the web server: status and body, nullopt without a whole
    // reply in time.
    std::optional<std::pair<int, std::string>> get(const std::string& target) const;

protected:
    KXOSCQueryRemoteServer(std::string webAddress, uint32_t rawAddress, uint16_t webPort, std::string bonjourName,
                           const Options& options);

private:
    std::vector<Ref<KXOSCQueryRemoteServerDelegate>> delegateCopy();
    static void readLoop(const std::weak_ptr<KXOSCQueryRemoteServer>& weak);
    static void writeLoop(const std::weak_ptr<KXOSCQueryRemoteServer>& weak);
    // Writes what is queued; false when the writing ends.
    bool writeOnce();
    // Ends the WebSocket: reads and writes fail from now on.
    void closeSocket();
    // One read of the WebSocket and its messages; false when the reading ends.
    bool readOnce();
    void handleText(const std::string& text);
    void sendText(const std::string& text);
    void sendFrame(uint8_t opcode, const std::string& payload);

    const std::string webAddress_;
    const uint32_t rawAddress_;
    const uint16_t webPort_;
    const std::string bonjourName_;
    const Options options_;

    mutable std::mutex infoLock_;
    std::string oscName_;
    std::string oscAddress_;
    uint16_t oscPort_ = 0;

    std::mutex delegatesLock_;
    std::vector<std::weak_ptr<KXOSCQueryRemoteServerDelegate>> delegates_;
    std::function<void()> offlineHandler_;

    std::mutex wsLock_;  // guards ws_ and the threads; never held across a network wait
    std::optional<net::TCPConnection> ws_;
    std::thread reader_;
    std::thread writer_;
    struct Outgoing {
        std::deque<std::vector<uint8_t>> frames;
        size_t bytes = 0;
        std::optional<std::string> pong;  // the payload of the latest ping, while unanswered
        bool closed = false;
    };
    std::mutex outLock_;
    std::condition_variable outReady_;
    Outgoing out_;
    const net::TCPConnection* wsSocket_ = nullptr;  // set before the reader starts
    websocket::FrameReader wsReader_{false};        // the reader's own
    std::atomic<bool> stopping_{false};
    std::atomic<bool> offline_{false};
};
