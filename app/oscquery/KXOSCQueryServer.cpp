/*
 * Serves the OSCQuery address space over HTTP and WebSocket. One thread accepts connections,
 * admit() decides whether a newcomer gets a slot, and a detached thread per connection runs
 * serve(), which reads one request, replies, and goes on to serveWebSocket() if the client asked
 * for an upgrade. Frames for a WebSocket go through its Connection's queue to a writer thread, so
 * publishing does not wait for a client's network. connectionsLock_ guards the list and may be
 * held while a connection's own listenLock or outLock is taken, not the other way round. stop()
 * returns after the connection threads have left the list.
 */
#include "app/oscquery/KXOSCQueryServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "app/control/oscquery/KXOSCQueryProtocol.h"
#include "app/control/oscquery/OSCNodeAdditions.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"
#include "platform/net/WebSocket.h"
#include "platform/osc/OSCPath.h"

namespace {
LockedValue<Ref<KXOSCQueryServer>>& mainSlot() {
    static LockedValue<Ref<KXOSCQueryServer>> slot;
    return slot;
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The page fetches "/" from the server that delivered it and prints the JSON tree as text, so it
// needs no address of its own.
const char* const kHTMLPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>JEXO5 OSCQuery</title></head>"
    "<body><pre id=\"tree\"></pre><script>fetch('/').then(r=>r.json()).then(j=>{"
    "document.getElementById('tree').textContent=JSON.stringify(j,null,2);});</script></body></html>";
}  // namespace

// One client, shared by the list, its own thread and any publisher that is sending to it; the last
// of them to let go destroys it. The connection's thread reads, the writer thread sends the queued
// frames, and other threads may call send(), drop() and listensTo(). socket is declared before
// peer because peer is initialised from it.
struct KXOSCQueryServer::Connection {
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    Connection(net::TCPConnection c, int sendDeadlineMs)
        : socket(std::move(c)), peer(socket.peer().address), sendDeadlineMs(sendDeadlineMs) {}
    // Destroying a std::thread that is still joinable ends the process, so the writer is joined
    // here if finishWriter() did not do it.
    ~Connection() {
        if (writer.joinable()) writer.join();
    }
    net::TCPConnection socket;
    const uint32_t peer;
    const int sendDeadlineMs;
    // Set after the upgrade reply is written; until then publishers pass the connection over, so
    // no frame can precede the reply.
    std::atomic<bool> webSocket{false};
    std::atomic<bool> dropped{false};
    std::atomic<bool> headDone{false};  // the request head was read whole
    const std::chrono::steady_clock::time_point admitted = std::chrono::steady_clock::now();
    // When the connection last finished a request or a message (steady clock, ns).
    std::atomic<int64_t> lastActive{std::chrono::steady_clock::now().time_since_epoch().count()};
    void touch() { lastActive = std::chrono::steady_clock::now().time_since_epoch().count(); }
    mutable std::mutex listenLock;
    std::set<std::string> listens;  // one entry per address

    // What is sent waits in a bounded queue for the connection's writer, so a client that stops
    // reading never holds up a publisher: past the deadline, or once the queue is full, the
    // connection is shut down, later sends fail at once and its reader ends.
    std::mutex outLock;
    std::condition_variable outReady;
    std::deque<Bytes> out;
    size_t outBytes = 0;
    bool closing = false;
    std::thread writer;

    void startWriter() {
        writer = std::thread([this] { writeLoop(); });
    }
    // Lets what is queued go (within the deadline), then ends the writer.
    void finishWriter() {
        {
            std::lock_guard lk(outLock);
            // writeLoop() returns when it wakes to an empty queue, so frames queued before this
            // point are still written, while send() refuses new ones.
            closing = true;
        }
        outReady.notify_all();
        if (writer.joinable()) writer.join();
    }
    // why: the line to log, nullptr for none. Any peer can make a connection end at will: the
    // lines are counted per address and reason.
    void drop(const char* why) {
        // The exchange lets one caller through, so a connection that fails in several places at
        // once is logged for the first reason alone.
        if (!dropped.exchange(true) && why) {
            static logging::RepeatedLines closed;
            const std::string from = net::formatIPv4(peer);
            closed.log(from + "\n" + why, "OSCQuery: closed a client: " + std::string(why) + " (" + from + ")");
        }
        socket.shutdown();
        {
            std::lock_guard lk(outLock);
            closing = true;
            // Emptying the queue makes the writer end at its next look; with frames left it would
            // go on trying to write them to a socket that is shut down.
            out.clear();
            outBytes = 0;
        }
        outReady.notify_all();
    }
    void writeLoop() {
        for (;;) {
            Bytes next;
            {
                std::unique_lock lk(outLock);
                outReady.wait(lk, [&] { return closing || !out.empty(); });
                if (out.empty()) return;
                next = std::move(out.front());
                out.pop_front();
                // The frame being written no longer counts towards the limit, which covers waiting
                // bytes alone. The lock is released before the write, so senders can queue while
                // the network is slow.
                outBytes -= next->size();
            }
            if (!socket.writeAll(next->data(), next->size(), sendDeadlineMs)) {
                drop("a send failed or waited over the deadline");
                return;
            }
        }
    }
    // waited (optional) grows by the time the call waited for the queue, the one place a
    // sender can be held.
    bool send(Bytes bytes, std::chrono::steady_clock::duration* waited = nullptr) {
        bool behind = false;
        {
            // Trying first keeps the usual case free of clock reads; time is measured when another
            // thread holds the queue.
            std::unique_lock lk(outLock, std::try_to_lock);
            if (!lk.owns_lock()) {
                const auto start = std::chrono::steady_clock::now();
                lk.lock();
                if (waited) *waited += std::chrono::steady_clock::now() - start;
            }
            if (closing || dropped) return false;
            // A frame that exactly fills the queue still fits. With a limit of 100 and 90 bytes
            // waiting, a frame of 10 is queued and one of 11 drops the client.
            behind = outBytes + bytes->size() > kMaxQueuedBytesPerConnection;
            if (!behind) {
                outBytes += bytes->size();
                out.push_back(std::move(bytes));
            }
        }
        // drop() locks outLock itself, so it is called after the block above has released it.
        if (behind) {
            drop("it fell too far behind");
            return false;
        }
        outReady.notify_one();
        return true;
    }
    bool send(std::vector<uint8_t> bytes) {
        return send(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
    }
    bool sendText(const std::string& text) {
        return send(
            websocket::encodeFrame(websocket::Text, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    bool listensTo(const std::string& address) const {
        std::lock_guard lk(listenLock);
        return listens.count(address) != 0;
    }
};

namespace {
// Never destroyed: a connection's thread, detached, tells of its end after its connection left
// the list, possibly as the process exits.
std::mutex& gThreadsLock = *new std::mutex;
std::condition_variable& gThreadsDone = *new std::condition_variable;
}  // namespace

Ref<KXOSCQueryServer> KXOSCQueryServer::mainServer() { return mainSlot().get(); }
void KXOSCQueryServer::setMainServer(const Ref<KXOSCQueryServer>& server) { mainSlot().set(server); }

KXOSCQueryServer::KXOSCQueryServer(Ref<J5OSCManager> manager, const Options& options)
    : manager_(std::move(manager)), options_(options) {}

Ref<KXOSCQueryServer> KXOSCQueryServer::make(Ref<J5OSCManager> manager, const Options& options) {
    return makeObject<KXOSCQueryServer>(std::move(manager), options);
}

void KXOSCQueryServer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stop();
    Object::prepareToBeDeleted();
}

void KXOSCQueryServer::setName(const std::string& name) {
    std::lock_guard lk(nameLock_);
    name_ = name;
}

std::string KXOSCQueryServer::name() const {
    std::lock_guard lk(nameLock_);
    return name_;
}

void KXOSCQueryServer::setBonjourName(const std::string& name) {
    std::lock_guard lk(nameLock_);
    bonjourName_ = name;
}

// The name set by setBonjourName() wins, then the machine's host name, then a fixed name if the
// host name cannot be read or is empty. One byte less than the zeroed buffer is offered to
// gethostname, so a cut-off name still ends in a zero.
std::string KXOSCQueryServer::bonjourName() const {
    {
        std::lock_guard lk(nameLock_);
        if (!bonjourName_.empty()) return bonjourName_;
    }
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "JEXO5";
    return host;
}

bool KXOSCQueryServer::start() {
    if (running_) return true;
    // Held in 32 bits so that counting past 65535 ends the loop instead of wrapping to 0. From a
    // base of 65534 with five attempts, the ports tried are 65534 and 65535. Port 0 uses up an
    // attempt but is skipped.
    uint32_t port = options_.portBase;
    for (int i = 0; i < options_.portAttempts && port <= 65535 && !listener_; ++i, ++port) {
        if (port == 0) continue;
        listener_ = net::TCPListener::listen(options_.bindAddress, uint16_t(port));
    }
    if (!listener_) {
        KXLog("\t\terr: the OSCQuery server found no free TCP port from %u", unsigned(options_.portBase));
        return false;
    }
    port_ = listener_->localPort();
    // Must be true before the accept thread starts, since that thread ends as soon as it sees
    // false.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    if (options_.zeroConf) {
        // Announced after the listener is bound, so the service carries the port really taken and
        // not the base port. The OSC input is announced beside it under the same name if the
        // manager has one.
        const std::string announced = bonjourName();
        std::vector<zeroconf::Service> services = {{kServiceType, announced, port_.load(), {}}};
        if (auto m = manager_.lock(); m && m->oscQueryInPort())
            services.push_back({"_osc._udp", announced, m->oscQueryInPort()->port(), {}});
        // An id of 0 is not kept, so stop() withdraws just the services that have one.
        for (const auto& service : services)
            if (const uint64_t id = options_.zeroConf->publish(service)) announced_.push_back(id);
    }
    return true;
}

// The order matters. The accept thread is joined before the listener it uses is destroyed, and
// after that no connection can be added, so shutting down the listed sockets reaches them all. The
// final wait is needed because connection threads are detached and use this object. Called from a
// connection's own thread, it would wait for itself.
void KXOSCQueryServer::stop() {
    if (!running_.exchange(false)) return;
    for (const uint64_t id : announced_) options_.zeroConf->withdraw(id);
    announced_.clear();
    if (listener_) listener_->shutdown();
    if (acceptThread_.joinable()) acceptThread_.join();
    listener_.reset();
    {
        std::lock_guard lk(connectionsLock_);
        for (auto& c : connections_) c->socket.shutdown();
    }
    // Each connection's thread removes its connection as it ends.
    std::unique_lock lk(gThreadsLock);
    // The predicate takes connectionsLock_ while gThreadsLock is held, so a connection thread must
    // release the first before it takes the second. The condition is shared by all servers in the
    // process, hence a predicate that looks at this server's own count.
    gThreadsDone.wait(lk, [this] { return connectionCount() == 0; });
    port_ = 0;
}

size_t KXOSCQueryServer::connectionCount() const {
    std::lock_guard lk(connectionsLock_);
    return connections_.size();
}

void KXOSCQueryServer::acceptLoop() {
    while (running_) {
        auto conn = listener_->accept(200);
        // An accept that yields no connection leads back to the running_ test, which is how the
        // loop ends after stop().
        if (!conn) continue;
        auto c = std::make_shared<Connection>(std::move(*conn), options_.sendDeadlineMs);
        {
            std::lock_guard lk(connectionsLock_);
            // Admission and insertion happen under one lock, so the counts admit() relied on still
            // hold when the newcomer is listed.
            if (!admit(*c)) {
                const auto busy = http::response(503, "text/plain", "too many connections\n");
                c->socket.writeAll(busy.data(), busy.size(), 100);
                continue;
            }
            connections_.push_back(c);
        }
        // The thread uses this object without owning it, which holds because stop() waits until
        // the connection has left the list. After that removal it touches the global lock and
        // condition alone, as the server may be gone by then.
        std::thread([this, c] {
            serve(c);
            c->dropped = true;  // holds no slot from here: the peer may come again at once
            c->socket.shutdown();
            {
                std::lock_guard lk(connectionsLock_);
                connections_.remove(c);
            }
            std::lock_guard lk(gThreadsLock);
            gThreadsDone.notify_all();
        }).detach();
    }
}

// Call with connectionsLock_ held: it reads connections_ and changes evicted_. A true result may
// mean that another connection has just been dropped to make room. The victim stays listed until
// its thread ends, so the list can briefly be longer than kMaxConnections, while the connections
// not dropped stay within it.
bool KXOSCQueryServer::admit(const Connection& c) {
    const auto now = std::chrono::steady_clock::now();
    const auto grace = std::chrono::milliseconds(options_.admitGraceMs);
    // Connections being closed hold no slot.
    std::map<uint32_t, int> held;
    int total = 0;
    for (const auto& other : connections_)
        if (!other->dropped) {
            ++held[other->peer];
            ++total;
        }
    // An address whose connection was closed for a newcomer moments ago still counts it as its
    // own: coming straight back, it takes no other's place.
    std::erase_if(evicted_, [&](const auto& e) { return now - e.second >= grace; });
    int fromPeer = held.count(c.peer) ? held[c.peer] : 0;
    // Each recent eviction adds one. An address that holds 4 connections and has just lost one
    // counts as holding 5, both against its own limit and in the comparison below.
    for (const auto& e : evicted_) fromPeer += e.first == c.peer;
    if (fromPeer >= options_.maxConnectionsPerPeer) return false;
    if (total < kMaxConnections) return true;
    // Full: the newcomer may be served in place of another. An address holding more than one
    // over the newcomer's gives up one of its own; otherwise, only while the newcomer's address
    // holds less than its share of the slots, the address holding the most does (any address
    // for a newcomer's first). Of those, a connection still sending its head goes first (the
    // oldest), then the one idle longest, and one admitted moments ago last.
    const int addresses = int(held.size()) + (held.count(c.peer) ? 0 : 1);
    // With 8 slots, A holding 4, B 3 and C 1, the share is 8 / 3 = 2. A newcomer from B counts 3,
    // so A's 4 is not more than one over it, and 3 is not below the share: it is refused.
    const int share = std::max(1, kMaxConnections / addresses);
    int most = 0;
    for (const auto& [peer, count] : held) most = std::max(most, count);
    const auto eligible = [&](const Connection& other) {
        if (other.dropped) return false;
        // With A holding 5 of 8 slots and B 3, a newcomer from B finds 5 > 3 + 1, so one of A's
        // connections must go and B's own are left alone.
        if (most > fromPeer + 1) return held[other.peer] == most;
        if (fromPeer >= share) return false;
        // For an address with nothing held or recently evicted, this point is reached when no
        // address holds more than one connection, so any of them may be chosen.
        return fromPeer == 0 || held[other.peer] == most;
    };
    std::shared_ptr<Connection> victim;
    // The lowest rank goes first: 0 for a head still being read, 1 for a finished one, 2 for a
    // connection admitted within the grace time. Within a rank the smaller lastActive goes; before
    // the head is done, that is still the time of admission.
    const auto rank = [&](const Connection& a) { return now - a.admitted < grace ? 2 : a.headDone ? 1 : 0; };
    const auto before = [&](const Connection& a, const Connection& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.lastActive.load() < b.lastActive.load();
    };
    for (const auto& other : connections_)
        if (eligible(*other) && (!victim || before(*other, *victim))) victim = other;
    if (!victim) return false;
    logging::BudgetScope budget(evictionLog_);
    KXLog("OSCQuery: all %d connections taken; closed %s's %s to serve %s", kMaxConnections,
          net::formatIPv4(victim->peer).c_str(),
          victim->headDone ? "connection idle longest" : "oldest unfinished request", net::formatIPv4(c.peer).c_str());
    // No reason is passed because the eviction has been logged just above. Marking the victim
    // dropped frees its slot at once, ahead of its thread's end.
    victim->drop(nullptr);
    // Entries are appended in order of time, so the first is the oldest; removing it bounds the
    // list even when evictions come faster than the grace time clears them.
    if (evicted_.size() >= size_t(4 * kMaxConnections)) evicted_.erase(evicted_.begin());
    evicted_.emplace_back(victim->peer, now);
    return true;
}

bool KXOSCQueryServer::originAllowed(const std::string& origin) const {
    if (origin.empty()) return true;  // native clients send none
    const std::string port = ":" + std::to_string(port_.load());
    const std::string o = lower(origin);
    return o == "http://127.0.0.1" + port || o == "http://localhost" + port ||
           (options_.bindAddress != 0 && o == "http://" + net::formatIPv4(options_.bindAddress) + port);
}

// Runs on the connection's own thread, and returning from it ends the connection. It answers one
// request; a client that wants another must connect again unless it upgraded to a WebSocket.
void KXOSCQueryServer::serve(const std::shared_ptr<Connection>& c) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole head, however slowly its bytes come.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.headDeadlineMs);
    std::string buffer;
    char chunk[4096];
    http::Request req;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left is worked out anew for each read, so a client sending one byte at a time
        // cannot extend the deadline. Time already used up is treated like the read's own timeout
        // result, -2, and answered with 408.
        const long n = left > 0 ? c->socket.read(chunk, sizeof chunk, int(left)) : -2;
        if (n <= 0) {
            if (n == -2) {
                const auto r = http::response(408, "text/plain", "timeout\n");
                c->socket.writeAll(r.data(), r.size(), options_.sendDeadlineMs);
            }
            return;
        }
        buffer.append(chunk, size_t(n));
        const auto result = http::parseRequest(buffer, req);
        if (result.status == http::ParseStatus::Incomplete) continue;
        if (result.status == http::ParseStatus::Error) {
            const auto r = http::response(result.errorCode, "text/plain", http::statusText(result.errorCode) + "\n");
            c->socket.writeAll(r.data(), r.size(), options_.sendDeadlineMs);
            return;
        }
        // What remains after the request may be the client's first WebSocket frames, read in the
        // same chunk; it is handed to serveWebSocket() below.
        buffer.erase(0, result.consumed);
        break;
    }
    c->headDone = true;
    c->touch();
    bool upgrade = false;
    const std::string r = replyToRequest(req, upgrade);
    // Written directly, as no writer runs yet. Only after the whole reply is out does the
    // connection become visible to publishers, which keeps the upgrade reply ahead of the first
    // frame.
    if (!c->socket.writeAll(r.data(), r.size(), options_.sendDeadlineMs) || !upgrade) return;
    c->webSocket = true;
    c->startWriter();
    serveWebSocket(c, buffer);
    c->finishWriter();
}

// An IPv4 or IPv6 address in valid form passes whatever machine it names. A name must be
// localhost, this machine's host name or one of the allowed hosts. The port is checked for its
// form and not compared with the server's.
bool KXOSCQueryServer::hostAllowed(std::string_view host) const {
    // "name", "name:port", "a.b.c.d:port", "[v6]:port"; names compare without case and without
    // a trailing dot.
    auto port = [](std::string_view t) {  // may be empty
        return t.size() <= 5 && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    if (!host.empty() && host.front() == '[') {
        // For "[::1]:8080" the bracket closes at index 4, the rest is ":8080" and the text tested
        // is "::1". Anything but a port after the bracket refuses the host.
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !port(rest.substr(1)))) return false;
        in6_addr v6;
        return ::inet_pton(AF_INET6, std::string(host.substr(1, close - 1)).c_str(), &v6) == 1;
    }
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        // An IPv6 address without brackets names the machine by an address too.
        in6_addr v6;
        // A second colon rules out "name:port", so the whole text must then be an IPv6 address.
        if (host.find(':', colon + 1) != std::string_view::npos)
            return ::inet_pton(AF_INET6, std::string(host).c_str(), &v6) == 1;
        if (!port(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    }
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return false;
    in_addr v4;
    if (::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1) return true;
    const std::string name = lower(std::string(host));
    if (name == "localhost") return true;
    char own[256] = {0};
    if (::gethostname(own, sizeof own - 1) == 0 && own[0]) {
        std::string self = lower(own);
        if (!self.empty() && self.back() == '.') self.pop_back();
        const std::string shortName = self.substr(0, self.find('.'));
        // If the host name is "Studio.lan", the names accepted are "studio.lan" and "studio", each
        // also with ".local" added, the form used by zero-conf.
        for (const std::string& n : {self, shortName})
            if (!n.empty() && (name == n || name == n + ".local")) return true;
    }
    for (std::string allowed : options_.allowedHosts) {
        allowed = lower(allowed);
        if (!allowed.empty() && allowed.back() == '.') allowed.pop_back();
        if (!allowed.empty() && name == allowed) return true;
    }
    return false;
}

// Returns the whole reply as bytes and leaves the sending to serve(). The host is checked ahead of
// everything else, so a refused one learns nothing about methods or paths. upgrade becomes true
// solely together with the 101 reply.
std::string KXOSCQueryServer::replyToRequest(const http::Request& req, bool& upgrade) const {
    upgrade = false;
    // A browser always sends the name it reached the server by; one missing is no page's.
    if (const auto host = req.headers.find("host");
        host != req.headers.end() && !host->second.empty() && !hostAllowed(host->second))
        return http::response(403, "text/plain", "host refused\n");
    if (req.method != "GET" && req.method != "HEAD") return http::response(405, "text/plain", "method not allowed\n");
    if (lower(req.header("upgrade")) == "websocket") {
        const std::string key = req.header("sec-websocket-key");
        // The Connection header can be a list such as "keep-alive, Upgrade", so it is searched for
        // the word and not compared whole.
        if (key.empty() || lower(req.header("connection")).find("upgrade") == std::string::npos ||
            req.header("sec-websocket-version") != "13")
            return http::response(400, "text/plain", "bad upgrade\n");
        if (!originAllowed(req.header("origin"))) return http::response(403, "text/plain", "origin refused\n");
        upgrade = true;
        // The accept value is derived from the client's key; a WebSocket client checks it and
        // gives up the connection if it does not match.
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               websocket::acceptKey(key) + "\r\n\r\n";
    }
    auto [code, body] = answer(req.path, req.query);
    std::string type = code == 200 ? (lower(req.query) == "html" ? "text/html" : "application/json") : "text/plain";
    if (code != 200 && body.empty()) body = http::statusText(code) + "\n";
    return http::response(code, type, body, req.method == "HEAD");
}

// Reads until the client closes, fails, falls silent or the server stops. Its replies go through
// the connection's queue like published frames, so they keep their order and have a single writer.
void KXOSCQueryServer::serveWebSocket(const std::shared_ptr<Connection>& c, const std::string& early) {
    using Clock = std::chrono::steady_clock;
    websocket::FrameReader reader(true);
    reader.feed(reinterpret_cast<const uint8_t*>(early.data()), early.size());
    bool unread = !early.empty();  // fed bytes whose messages are still to be taken
    uint8_t chunk[8192];
    // A client that only listens answers pings; one that answers nothing is closed.
    auto lastHeard = Clock::now();
    std::optional<Clock::time_point> pingSent;
    while (running_) {
        // With a ping interval of 20 s and a pong deadline of 5 s, a client silent since its last
        // message is pinged at 20 s and closed at 25 s. While a ping is open its own deadline
        // counts and no second ping is sent.
        const auto due = pingSent ? *pingSent + std::chrono::milliseconds(options_.pongDeadlineMs)
                                  : lastHeard + std::chrono::milliseconds(options_.pingIntervalMs);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        if (left <= 0) {
            if (pingSent) {
                const uint8_t goingAway[2] = {0x03, 0xE9};  // 1001
                c->send(websocket::encodeFrame(websocket::Close, goingAway, 2));
                return;
            }
            static const uint8_t payload[] = {'J', '5'};
            if (!c->send(websocket::encodeFrame(websocket::Ping, payload, sizeof payload))) return;
            pingSent = Clock::now();
            continue;
        }
        // The first pass skips the read if bytes came along with the request. Otherwise a complete
        // message among them would wait until the client sent something more.
        if (!std::exchange(unread, false)) {
            const long n = c->socket.read(chunk, sizeof chunk, int(left));
            // A timed-out read is no error: the loop returns to the top, where the due time has
            // come and a ping or the close follows.
            if (n == -2) continue;
            if (n <= 0) return;
            reader.feed(chunk, size_t(n));
        }
        websocket::Message m;
        while (reader.next(m)) {
            // Any whole message proves the client alive, not just a pong. Bytes of an unfinished
            // message do not, so a client that never completes one is still pinged and closed.
            lastHeard = Clock::now();
            c->touch();
            pingSent.reset();
            switch (m.opcode) {
                case websocket::Ping:
                    c->send(websocket::encodeFrame(websocket::Pong, m.payload.data(), m.payload.size()));
                    break;
                case websocket::Close: {
                    // 0x03E8 is 1000, the WebSocket code for a normal closure, high byte first.
                    const uint8_t code[2] = {0x03, 0xE8};
                    c->send(websocket::encodeFrame(websocket::Close, code, 2));
                    return;
                }
                case websocket::Binary:
                    if (auto manager = manager_.lock()) manager->receivedOSCPacket(m.payload.data(), m.payload.size());
                    break;
                case websocket::Text: {
                    auto json = oscqueryjson::valueFromString(
                        std::string_view(reinterpret_cast<const char*>(m.payload.data()), m.payload.size()));
                    // Text that is not a JSON object is ignored and the connection stays open; the
                    // same goes for unknown commands and a missing address.
                    if (!json || !json->isDictionary()) break;
                    const std::string command = (*json)["COMMAND"].toString();
                    const std::string address = (*json)["DATA"].toString();
                    auto manager = manager_.lock();
                    if (!manager || address.empty()) break;
                    if (command == "LISTEN") {
                        // An address must exist in the address space to be listened to, so a
                        // client cannot fill its set with invented ones. Past the limit a request
                        // is dropped without a reply.
                        if (!osc::isValidAddress(address) ||
                            !manager->oscQueryAddressSpace()->findNodeForAddress(address))
                            break;
                        std::lock_guard lk(c->listenLock);
                        if (c->listens.size() < kMaxListensPerConnection) c->listens.insert(address);
                    } else if (command == "IGNORE") {
                        // The address needs no check here, since erasing one that is not in the
                        // set changes nothing.
                        std::lock_guard lk(c->listenLock);
                        c->listens.erase(address);
                    }
                    break;
                }
                default: break;
            }
        }
        // Looked at after the loop has drained the reader, so messages completed before the
        // malformed frame are still handled. The code is sent high byte first: 1002, which is
        // 0x03EA, becomes 0x03 and 0xEA.
        if (reader.failed()) {
            const uint16_t code = reader.closeCode();
            const uint8_t payload[2] = {uint8_t(code >> 8), uint8_t(code)};
            c->send(websocket::encodeFrame(websocket::Close, payload, 2));
            return;
        }
    }
}
// Lets a publisher skip encoding a packet nobody wants. The answer can be out of date as soon as
// it is returned, so the sending method selects its targets again.
bool KXOSCQueryServer::wasAskedToListenToAddress(const std::string& address) const {
    if (!running_) return false;
    std::lock_guard lk(connectionsLock_);
    return std::any_of(connections_.begin(), connections_.end(),
                       [&](auto& c) { return c->webSocket && !c->dropped && c->listensTo(address); });
}

void KXOSCQueryServer::sendOSCPacketDataToClientsListeningToOSCAddress(const std::vector<uint8_t>& packet,
                                                                       const std::string& address) {
    if (!running_ || packet.empty()) return;
    // Targets are copied under the lock and sent to after it is released, so a publisher does not
    // hold up accepting or closing. The shared pointers keep a connection alive if it leaves the
    // list meanwhile.
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard lk(connectionsLock_);
        for (auto& c : connections_)
            if (c->webSocket && !c->dropped && c->listensTo(address)) targets.push_back(c);
    }
    // The frame is encoded once and shared by all the queues; it is const because several writer
    // threads may read it at the same time.
    const auto frame = std::make_shared<const std::vector<uint8_t>>(
        websocket::encodeFrame(websocket::Binary, packet.data(), packet.size()));
    std::chrono::steady_clock::duration waited{};
    for (auto& c : targets) c->send(frame, &waited);
    notePublisherWait(waited);
}

void KXOSCQueryServer::notePublisherWait(std::chrono::steady_clock::duration waited) {
    const long us = long(std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
    long seen = longestPublisherWaitUs_.load();
    // A maximum kept without a lock. If this call waited 70 us and the stored value rises from 40
    // to 90 meanwhile, the exchange fails, seen becomes 90 and the loop ends without overwriting
    // it.
    while (us > seen && !longestPublisherWaitUs_.compare_exchange_weak(seen, us)) {}
}

// Listening clients are served first, then the message goes to the local address space, which
// receives it whether or not a client listens. A null message or a manager that is gone makes this
// do nothing.
void KXOSCQueryServer::publishValue(const Ref<OSCMessage>& msg) {
    auto manager = manager_.lock();
    if (!msg || !manager) return;
    if (wasAskedToListenToAddress(msg->address()))
        sendOSCPacketDataToClientsListeningToOSCAddress(oscpacket::encodeMessage(*msg), msg->address());
    manager->oscQueryAddressSpace()->dispatchMessage(msg);
}

// Goes to the WebSocket clients whatever they listen to, since path notifications concern the
// whole tree. Connections already dropped may be among the targets; send() turns them away at
// once.
void KXOSCQueryServer::broadcastText(const std::string& json) {
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard lk(connectionsLock_);
        for (auto& c : connections_)
            if (c->webSocket) targets.push_back(c);
    }
    const auto frame = std::make_shared<const std::vector<uint8_t>>(
        websocket::encodeFrame(websocket::Text, reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    std::chrono::steady_clock::duration waited{};
    for (auto& c : targets) c->send(frame, &waited);
    notePublisherWait(waited);
}

namespace {
// Gives notifications the same shape as the commands clients send, for example
// {"COMMAND":"PATH_ADDED","DATA":"/a"}.
std::string command(const char* name, const Value& data) {
    return oscqueryjson::stringFromValue(Value::dictionary({{"COMMAND", Value(name)}, {"DATA", data}}));
}
}  // namespace

void KXOSCQueryServer::sendPathAddedToClients(const std::string& path) {
    broadcastText(command("PATH_ADDED", Value(path)));
}
void KXOSCQueryServer::sendPathRemovedToClients(const std::string& path) {
    broadcastText(command("PATH_REMOVED", Value(path)));
    // Clients are told first, then the address is forgotten for each connection. If the path is
    // added again later, a client has to send LISTEN again to receive its values.
    std::lock_guard lk(connectionsLock_);
    for (auto& c : connections_) {
        std::lock_guard l2(c->listenLock);
        c->listens.erase(path);
    }
}
void KXOSCQueryServer::sendPathRenamedToClients(const std::string& from, const std::string& to) {
    // A rename needs two paths, so DATA is a dictionary with OLD and NEW here and not a plain
    // string as in the other notifications.
    broadcastText(command("PATH_RENAMED", Value::dictionary({{"OLD", Value(from)}, {"NEW", Value(to)}})));
}
void KXOSCQueryServer::sendPathChangedToClients(const std::string& path) {
    broadcastText(command("PATH_CHANGED", Value(path)));
}

Value KXOSCQueryServer::hostInfo() const {
    Value info = Value::dictionary({{"NAME", Value(name())}, {"OSC_TRANSPORT", Value("UDP")}});
    // OSC_PORT is left out when the manager is gone or has no input port, so a client can tell
    // that from a real port number.
    if (auto manager = manager_.lock())
        if (auto in = manager->oscQueryInPort()) info.set("OSC_PORT", Value(int(in->port())));
    info.set("EXTENSIONS", Value::dictionary({{kKXOSCQ_OptAttr_Tags, Value(false)},
                                              {kKXOSCQ_OptAttr_Access, Value(true)},
                                              {kKXOSCQ_OptAttr_Value, Value(true)},
                                              {kKXOSCQ_OptAttr_Range, Value(true)},
                                              {kKXOSCQ_OptAttr_Clipmode, Value(false)},
                                              {kKXOSCQ_OptAttr_Unit, Value(false)},
                                              {kKXOSCQ_OptAttr_Critical, Value(false)},
                                              {"HTML", Value(true)},
                                              {"LISTEN", Value(true)},
                                              {"IGNORE", Value(true)},
                                              {"PATH_CHANGED", Value(true)},
                                              {"PATH_RENAMED", Value(true)},
                                              {"PATH_REMOVED", Value(true)},
                                              {"PATH_ADDED", Value(true)}}));
    return info;
}

// Returns a status and a body; errors carry an empty body, which replyToRequest() fills with the
// status text. HOST_INFO and HTML are answered before the manager is looked up, so they work on
// any path and even after the manager is gone.
std::pair<int, std::string> KXOSCQueryServer::answer(const std::string& path, const std::string& query) const {
    // The path is only ever a key into the OSCQuery address space.
    if (query == "HOST_INFO") return {200, oscqueryjson::stringFromValue(hostInfo())};
    if (query == "HTML") return {200, kHTMLPage};
    auto manager = manager_.lock();
    if (!manager) return {404, {}};
    const auto& space = manager->oscQueryAddressSpace();
    Ref<OSCNode> node;
    // The root is the address space object itself. Wildcards are refused because a request must
    // name a single node, and what fails these tests ends in 404.
    if (path == "/")
        node = space;
    else if (osc::isValidAddress(path) && !osc::hasWildcards(path))
        node = space->findNodeForAddress(path);
    if (!node) return {404, {}};
    Value params;
    if (!query.empty()) {
        // A query is one attribute name in capitals and underscores: "VALUE" becomes {"VALUE":
        // null}, while "value" or "VALUE=1" gives 400.
        if (query.size() > 64 || !std::all_of(query.begin(), query.end(),
                                              [](char ch) { return std::isupper((unsigned char)ch) || ch == '_'; }))
            return {400, {}};
        params = Value::dictionary({{query, Value()}});
    }
    auto reply = oscnodes::createReplyForOSCQuery(node, params);
    if (!reply || reply->errorCode() != 0) return {reply ? reply->errorCode() : 404, {}};
    // The node exists but has nothing for the attribute asked about, which is told apart from an
    // unknown path (404).
    if (!query.empty() && reply->jsonObject().empty()) return {204, {}};
    return {200, oscqueryjson::stringFromValue(reply->jsonObject())};
}
