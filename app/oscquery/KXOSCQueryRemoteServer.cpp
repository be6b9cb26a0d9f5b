/*
 * Talks to one remote OSCQuery server over two channels: an HTTP connection per request for host
 * info and node JSON, and one WebSocket for commands and streamed OSC. connectWebSocket starts a
 * reader, which turns frames into delegate calls, and a writer, which empties the bounded queue
 * that sendFrame fills. A failure on either thread closes the socket, and the reader reports the
 * server offline through wentOffline. An offline server is not reconnected; prepareToBeDeleted
 * stops both threads.
 */
#include "app/oscquery/KXOSCQueryRemoteServer.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/oscquery/OSCQueryWire.h"
#include "platform/foundation/Log.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/NetAddress.h"
#include "platform/net/NetInterfaces.h"
#include "platform/net/WebSocket.h"

namespace {
using Clock = std::chrono::steady_clock;

// Never negative, and cut to whole milliseconds: with 0.9 ms left the result is 0, which callers
// take as time over.
int msLeft(Clock::time_point deadline) {
    return int(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// For "LISTEN" and "/a" the text is a JSON object with COMMAND "LISTEN" and DATA "/a".
std::string command(const char* name, const std::string& address) {
    return oscqueryjson::stringFromValue(Value::dictionary({{"COMMAND", Value(name)}, {"DATA", Value(address)}}));
}
}  // namespace

KXOSCQueryRemoteServer::KXOSCQueryRemoteServer(std::string webAddress, uint32_t rawAddress, uint16_t webPort,
                                               std::string bonjourName, const Options& options)
    : webAddress_(std::move(webAddress)),
      rawAddress_(rawAddress),
      webPort_(webPort),
      bonjourName_(std::move(bonjourName)),
      options_(options) {
    // Until fetchHostInfo learns otherwise, OSC is taken to go to the web server's own address and
    // port, under the Bonjour name.
    oscName_ = bonjourName_;
    oscAddress_ = webAddress_;
    oscPort_ = webPort_;
}

Ref<KXOSCQueryRemoteServer> KXOSCQueryRemoteServer::make(const std::string& webAddress, uint16_t webPort,
                                                         const std::string& bonjourName, const Options& options) {
    // Parsing and formatting again gives one spelling per address; text that does not parse, or
    // port 0, gives nullptr.
    const auto raw = net::parseIPv4(webAddress);
    if (!raw || webPort == 0) return nullptr;
    return makeObject<KXOSCQueryRemoteServer>(net::formatIPv4(*raw), *raw, webPort, bonjourName, options);
}

Ref<KXOSCQueryRemoteServer> KXOSCQueryRemoteServer::make(const std::string& webAddress, uint16_t webPort,
                                                         const std::string& bonjourName) {
    return make(webAddress, webPort, bonjourName, Options{});
}

std::vector<std::string> KXOSCQueryRemoteServer::hostIPv4Addresses() {
    std::vector<std::string> out = net::networkAddresses(net::allInterfaces());
    // Loopback is added when the interfaces do not list it, so the result is never empty.
    if (std::find(out.begin(), out.end(), "127.0.0.1") == out.end()) out.push_back("127.0.0.1");
    return out;
}

void KXOSCQueryRemoteServer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    std::thread reader, writer;
    {
        std::lock_guard lk(wsLock_);
        // Set under wsLock_, where connectWebSocket tests it before starting threads: either both
        // threads exist and are taken here, or they are never started. They are joined outside the
        // lock because closeSocket, which they may call, needs it.
        stopping_ = true;
        reader = std::move(reader_);
        writer = std::move(writer_);
    }
    // Must come before the joins: it wakes a waiting writer and shuts the socket down under a
    // blocked read or write.
    closeSocket();
    for (auto* t : {&reader, &writer}) {
        if (!t->joinable()) continue;
        // The last reference may be let go on the reader or writer itself, and a thread cannot
        // join itself.
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
    {
        std::lock_guard lk(delegatesLock_);
        delegates_.clear();
        offlineHandler_ = nullptr;
    }
    Object::prepareToBeDeleted();
}

std::string KXOSCQueryRemoteServer::description() const {
    return "<KXOSCQueryRemoteServer " + webAddress_ + ":" + std::to_string(webPort_) + " \"" + bonjourName_ + "\">";
}

std::string KXOSCQueryRemoteServer::oscName() const {
    // Copied under the lock, as fetchHostInfo may replace the string from another thread.
    std::lock_guard lk(infoLock_);
    return oscName_;
}
std::string KXOSCQueryRemoteServer::oscServerAddressString() const {
    std::lock_guard lk(infoLock_);
    return oscAddress_;
}
uint16_t KXOSCQueryRemoteServer::oscServerPort() const {
    std::lock_guard lk(infoLock_);
    return oscPort_;
}

std::optional<std::pair<int, std::string>> KXOSCQueryRemoteServer::get(const std::string& target) const {
    // Taken before connecting, so connection and reads share one budget: with a timeout of 1000 ms
    // and 300 spent connecting, 700 are left for the reply.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    auto c = net::TCPConnection::connectTo({rawAddress_, webPort_}, options_.timeoutMs);
    if (!c) return std::nullopt;
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + webAddress_ + ":" + std::to_string(webPort_) +
                            "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    if (!c->writeAll(req.data(), req.size())) return std::nullopt;
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const int left = msLeft(deadline);
        // A positive n is bytes read, 0 the end of the stream, and a negative one a failure; once
        // the deadline has passed, -2 is put in without reading.
        const long n = left > 0 ? c->read(chunk, sizeof chunk, left) : -2;
        if (n < 0) {
            KXLog("\t\terr: %s, no whole reply from %s within %d ms", "-[KXOSCQueryRemoteServer get:]",
                  description().c_str(), options_.timeoutMs);
            return std::nullopt;
        }
        if (n > 0) bytes.append(chunk, size_t(n));
        http::Response reply;
        // The whole buffer is parsed again after each chunk. n == 0 tells the parser that no more
        // will come, and the body limit keeps a remote from growing the buffer without end.
        const auto status = http::parseResponse(bytes, n == 0, reply, oscquerywire::kMaxReplyBody);
        // Any HTTP status is handed back; the callers insist on 200.
        if (status == http::ParseStatus::Done) return std::make_pair(reply.status, std::move(reply.body));
        if (status == http::ParseStatus::Error) {
            KXLog("\t\terr: %s, malformed or oversized reply from %s", "-[KXOSCQueryRemoteServer get:]",
                  description().c_str());
            return std::nullopt;
        }
        // The stream ended and the reply is still not whole.
        if (n == 0) return std::nullopt;
    }
}

// A missing or unusable field keeps its former value and is no failure; false means there was no
// 200 reply holding a JSON dictionary.
bool KXOSCQueryRemoteServer::fetchHostInfo() {
    auto reply = get("/?HOST_INFO");
    if (!reply || reply->first != 200) return false;
    auto json = oscqueryjson::valueFromString(reply->second);
    if (!json || !json->isDictionary()) return false;
    // Locked only after the request, so the getters never wait for the network.
    std::lock_guard lk(infoLock_);
    if (const Value& name = (*json)["NAME"];
        name.isString() && !name.asString().empty() && name.asString().size() < 256)
        oscName_ = name.asString();
    if (const Value& ip = (*json)["OSC_IP"]; ip.isString())
        if (auto raw = net::parseIPv4(ip.asString())) oscAddress_ = net::formatIPv4(*raw);
    // The range is checked before the cast, which would turn 65536 into 0.
    if (const Value& port = (*json)["OSC_PORT"]; port.isInteger() && port.toInt() > 0 && port.toInt() <= 65535)
        oscPort_ = uint16_t(port.toInt());
    return true;
}

// Blocks for a network round trip, so call it where waiting is allowed, as the proxy does on its
// own queue. No reply, another status and refused JSON all give nullopt.
std::optional<Value> KXOSCQueryRemoteServer::jsonObjectForOSCMethodAtAddress(const std::string& address) const {
    auto reply = get(oscquerywire::requestTarget(address));
    if (!reply || reply->first != 200) return std::nullopt;
    std::string error;
    auto json = oscqueryjson::valueFromString(reply->second, &error);
    if (!json) {
        KXLog("\t\terr: %s, refused the JSON of %s from %s: %s",
              "-[KXOSCQueryRemoteServer jsonObjectForOSCMethodAtAddress:]", address.c_str(), description().c_str(),
              error.c_str());
        return std::nullopt;
    }
    return json;
}

bool KXOSCQueryRemoteServer::connectWebSocket() {
    if (stopping_ || offline_) return false;
    {
        // Tested here to spare a needless handshake, and again below, because the lock is not held
        // while connecting and another thread may get there first.
        std::lock_guard lk(wsLock_);
        if (ws_) return true;
    }
    auto c = net::TCPConnection::connectTo({rawAddress_, webPort_}, options_.timeoutMs);
    if (!c) return false;
    std::random_device rd;
    uint8_t nonce[16];
    for (auto& b : nonce) b = uint8_t(rd());
    // The server must answer with a value derived from this key, so every attempt draws fresh
    // random bytes.
    const std::string key = websocket::base64(nonce, sizeof nonce);
    const std::string req = "GET / HTTP/1.1\r\nHost: " + webAddress_ + ":" + std::to_string(webPort_) +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                            "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!c->writeAll(req.data(), req.size())) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    std::string head;
    char ch;
    // Byte by byte, so no frame that follows the head is read here.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int left = msLeft(deadline);
        // Gives up at the deadline, on a head larger than allowed, or when the read brings no
        // byte.
        if (left <= 0 || head.size() > http::kMaxHeadSize || c->read(&ch, 1, left) != 1) return false;
        head += ch;
    }
    // rfind at position 0 is a prefix test for the status line. The accept value shows that the
    // reply answers this very key.
    if (head.rfind("HTTP/1.1 101", 0) != 0 || head.find(websocket::acceptKey(key)) == std::string::npos) return false;
    std::lock_guard lk(wsLock_);
    // The loser of two concurrent attempts returns false and drops its own connection.
    if (stopping_ || ws_) return false;
    ws_.emplace(std::move(*c));
    // ws_ stays set until the object ends, after the reader and the writer.
    wsSocket_ = &*ws_;
    // The threads get a weak reference, so they do not keep the server alive. They start under
    // wsLock_, so prepareToBeDeleted cannot miss one.
    reader_ = std::thread(&KXOSCQueryRemoteServer::readLoop, weakSelf<KXOSCQueryRemoteServer>());
    writer_ = std::thread(&KXOSCQueryRemoteServer::writeLoop, weakSelf<KXOSCQueryRemoteServer>());
    return true;
}

// Shuts the socket down without destroying it, as the reader and writer still use it through
// wsSocket_. It may be called repeatedly and from either thread, but not with outLock_ or wsLock_
// held, since it takes both in turn.
void KXOSCQueryRemoteServer::closeSocket() {
    {
        std::lock_guard lk(outLock_);
        out_.closed = true;
        out_.frames.clear();
        out_.bytes = 0;
        out_.pong.reset();
    }
    outReady_.notify_all();
    std::lock_guard lk(wsLock_);
    if (ws_) ws_->shutdown();
}

namespace {
// The WebSocket standard requires frames from a client to be masked, with a new mask for each
// frame.
std::vector<uint8_t> maskedFrame(uint8_t opcode, const std::string& payload) {
    std::random_device rd;
    const uint8_t mask[4] = {uint8_t(rd()), uint8_t(rd()), uint8_t(rd()), uint8_t(rd())};
    return websocket::encodeFrame(websocket::Opcode(opcode), reinterpret_cast<const uint8_t*>(payload.data()),
                                  payload.size(), mask);
}
}  // namespace

void KXOSCQueryRemoteServer::sendFrame(uint8_t opcode, const std::string& payload) {
    // Only the newest pong is kept: after three pings before the writer's next turn, just the
    // third is answered. Pongs stay outside the byte count, so pings cannot fill the queue.
    if (opcode == websocket::Pong) {
        {
            std::lock_guard lk(outLock_);
            if (out_.closed) return;
            out_.pong = payload;
        }
        outReady_.notify_one();
        return;
    }
    auto frame = maskedFrame(opcode, payload);
    bool overflow = false;
    {
        std::lock_guard lk(outLock_);
        if (out_.closed) return;
        // The count is of encoded frames, header and mask included; the frame that would pass the
        // bound is not queued.
        if (out_.bytes + frame.size() > kMaxQueuedBytes) {
            overflow = true;
        } else {
            out_.bytes += frame.size();
            out_.frames.push_back(std::move(frame));
        }
    }
    // Acted on after the lock is released, because closeSocket takes outLock_ itself.
    if (overflow) {
        KXLog("		err: %s, %s takes no more requests, closing", "-[KXOSCQueryRemoteServer sendFrame]",
              description().c_str());
        closeSocket();
        return;
    }
    outReady_.notify_one();
}

// Sends at most one frame; false ends the writer thread.
bool KXOSCQueryRemoteServer::writeOnce() {
    std::vector<uint8_t> frame;
    {
        std::unique_lock lk(outLock_);
        // Bounded, so a writer whose server went away sees it and ends.
        outReady_.wait_for(lk, std::chrono::milliseconds(250),
                           [&] { return out_.closed || !out_.frames.empty() || out_.pong; });
        if (out_.closed || stopping_) return false;
        // A pong goes ahead of the queued frames, so a long queue does not delay it.
        if (out_.pong) {
            frame = maskedFrame(websocket::Pong, *out_.pong);
            out_.pong.reset();
        } else if (!out_.frames.empty()) {
            frame = std::move(out_.frames.front());
            out_.frames.pop_front();
            // Subtracts what sendFrame added, so bytes stays the sum of the queued frames.
            out_.bytes -= frame.size();
        } else {
            return true;
        }
    }
    // Written with outLock_ released, so callers can go on queueing while a slow server takes the
    // bytes.
    if (wsSocket_->writeAll(frame.data(), frame.size(), options_.timeoutMs)) return true;
    if (!stopping_)
        KXLog("		err: %s, %s took no bytes within %d ms, closing", "-[KXOSCQueryRemoteServer sendFrame]",
              description().c_str(), options_.timeoutMs);
    // The shutdown also ends the reader's read, and the reader then reports the server offline.
    closeSocket();
    return false;
}

void KXOSCQueryRemoteServer::writeLoop(const std::weak_ptr<KXOSCQueryRemoteServer>& weak) {
    // As the reader: the server is held only for one turn.
    for (;;) {
        auto self = weak.lock();
        if (!self || !self->writeOnce()) return;
    }
}

void KXOSCQueryRemoteServer::sendText(const std::string& text) { sendFrame(websocket::Text, text); }

// Returns once the command is queued, not sent; after the socket has been closed it is dropped
// silently.
void KXOSCQueryRemoteServer::startListeningTo(const std::string& address) { sendText(command("LISTEN", address)); }
void KXOSCQueryRemoteServer::stopListeningTo(const std::string& address) { sendText(command("IGNORE", address)); }

void KXOSCQueryRemoteServer::addDelegate(const Ref<KXOSCQueryRemoteServerDelegate>& delegate) {
    if (!delegate) return;
    std::lock_guard lk(delegatesLock_);
    delegates_.push_back(delegate);
}

// Takes out every entry of the delegate, and expired ones with it.
void KXOSCQueryRemoteServer::removeDelegate(const KXOSCQueryRemoteServerDelegate* delegate) {
    std::lock_guard lk(delegatesLock_);
    std::erase_if(delegates_, [&](const auto& w) {
        auto d = w.lock();
        return !d || d.get() == delegate;
    });
}

std::vector<Ref<KXOSCQueryRemoteServerDelegate>> KXOSCQueryRemoteServer::delegateCopy() {
    std::lock_guard lk(delegatesLock_);
    std::vector<Ref<KXOSCQueryRemoteServerDelegate>> out;
    for (const auto& w : delegates_)
        if (auto d = w.lock()) out.push_back(std::move(d));
    return out;
}

void KXOSCQueryRemoteServer::setOfflineHandler(std::function<void()> handler) {
    std::lock_guard lk(delegatesLock_);
    offlineHandler_ = std::move(handler);
}

void KXOSCQueryRemoteServer::wentOffline() {
    // The exchange lets only the first caller through, so delegates are told at most once.
    if (offline_.exchange(true)) return;
    closeSocket();
    auto self = weak_from_this().lock();
    if (!self || objectDeleted()) return;
    auto me = std::static_pointer_cast<KXOSCQueryRemoteServer>(self);
    for (const auto& d : delegateCopy()) d->remoteServerWentOffline(me);
    std::function<void()> handler;
    {
        std::lock_guard lk(delegatesLock_);
        // Moved out, so the handler runs once at most, and called without the lock, so it may use
        // the delegate methods itself.
        handler = std::move(offlineHandler_);
    }
    if (handler) handler();
}

void KXOSCQueryRemoteServer::handleText(const std::string& text) {
    auto cmd = oscquerywire::parseCommand(text);
    if (!cmd) return;
    auto self = weak_from_this().lock();
    if (!self) return;
    auto me = std::static_pointer_cast<KXOSCQueryRemoteServer>(self);
    // Runs on the reader thread: a delegate that blocks here holds up the streamed values and the
    // answers to pings.
    for (const auto& d : delegateCopy()) {
        switch (cmd->kind) {
            case oscquerywire::Command::PathChanged: d->remoteServerPathChanged(me, cmd->path); break;
            case oscquerywire::Command::PathAdded: d->remoteServerPathAdded(me, cmd->path); break;
            case oscquerywire::Command::PathRemoved: d->remoteServerPathRemoved(me, cmd->path); break;
            case oscquerywire::Command::PathRenamed: d->remoteServerPathRenamed(me, cmd->path, cmd->to); break;
        }
    }
}

bool KXOSCQueryRemoteServer::readOnce() {
    if (stopping_ || !wsSocket_) return false;
    uint8_t chunk[16384];
    // The 250 ms limit makes a quiet connection look at stopping_ about four times a second.
    const long n = wsSocket_->read(chunk, sizeof chunk, 250);
    // -2 means only that nothing arrived in time, so the reader goes on; 0 and other negative
    // results end it.
    if (n == -2) return true;
    if (n <= 0) return false;
    return receivedWebSocketBytes(chunk, size_t(n));
}

bool KXOSCQueryRemoteServer::receivedWebSocketBytes(const uint8_t* data, size_t size) {
    wsReader_.feed(data, size);
    websocket::Message m;
    // One read may complete several messages or none, so the loop runs until the reader has no
    // whole one left.
    while (!stopping_ && wsReader_.next(m)) {
        switch (m.opcode) {
            case websocket::Ping: sendFrame(websocket::Pong, std::string(m.payload.begin(), m.payload.end())); break;
            case websocket::Text: handleText(std::string(m.payload.begin(), m.payload.end())); break;
            case websocket::Binary: {
                // shared_from_this needs a living owner, so the caller must hold a reference, as
                // readLoop does.
                auto me = std::static_pointer_cast<KXOSCQueryRemoteServer>(shared_from_this());
                // The bytes belong to m and change with the next message, so a delegate must copy
                // what it wants to keep.
                for (const auto& d : delegateCopy())
                    d->remoteServerReceivedOSCPacket(me, m.payload.data(), m.payload.size());
                break;
            }
            // False ends the reader, and the close counts as going offline.
            case websocket::Close: return false;
            default: break;
        }
    }
    // Checked after the loop, so messages decoded ahead of the bad frame are still delivered.
    if (wsReader_.failed()) {
        KXLog("\t\terr: %s, malformed WebSocket frames from %s, closing", "-[KXOSCQueryRemoteServer readLoop]",
              description().c_str());
        return false;
    }
    return true;
}

void KXOSCQueryRemoteServer::readLoop(const std::weak_ptr<KXOSCQueryRemoteServer>& weak) {
    // Each turn holds the server only while it reads: the last reference may go on this thread,
    // and nothing of the server is touched after that.
    for (;;) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->readOnce()) {
            // An end brought about by prepareToBeDeleted is not reported as the server going
            // offline.
            if (!self->stopping_) self->wentOffline();
            return;
        }
    }
}
