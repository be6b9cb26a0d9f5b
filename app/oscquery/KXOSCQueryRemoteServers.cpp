/*
 * Keeps a list of remote servers keyed by "address:port" and takes them through add, prepare and
 * removeEntry. add() enters a server and hands it to a background task; prepare() asks for its
 * host information, opens its WebSocket and posts the new-server notification; removeEntry() takes
 * it out and posts the removal if it had been announced. lock_ guards the entries, the browse
 * state and the count of servers being prepared. It is released before the backend, a server's
 * teardown or the notification center is called, because those calls can lead back into this
 * class.
 */
#include "app/oscquery/KXOSCQueryRemoteServers.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/NetAddress.h"

Ref<KXOSCQueryRemoteServers> KXOSCQueryRemoteServers::shared() {
    // Never destroyed: preparing threads and zero-conf handlers may still reach it at exit.
    static auto* servers = new Ref<KXOSCQueryRemoteServers>(make({}));
    return *servers;
}

Ref<KXOSCQueryRemoteServers> KXOSCQueryRemoteServers::make(const KXOSCQueryRemoteServer::Options& options) {
    return makeObject<KXOSCQueryRemoteServers>(options);
}

void KXOSCQueryRemoteServers::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stopBrowsing();
    waitUntilPrepared();
    std::vector<Entry> gone;
    {
        // The entries leave the list first, so an offline handler that runs while a server is torn
        // down finds nothing to remove and posts nothing.
        std::lock_guard lk(lock_);
        gone.swap(entries_);
    }
    for (auto& e : gone) e.server->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void KXOSCQueryRemoteServers::startBrowsing(const std::shared_ptr<zeroconf::Backend>& backend) {
    if (!backend) return;
    {
        std::lock_guard lk(lock_);
        if (backend_) return;
        // Storing the backend before browse() runs makes a second call return early. browse()
        // itself runs without lock_, which both of its handlers take.
        backend_ = backend;
    }
    std::weak_ptr<KXOSCQueryRemoteServers> weak = selfRef<KXOSCQueryRemoteServers>();
    const uint64_t id = backend->browse(
        "_oscjson._tcp",
        [weak](const zeroconf::Resolved& found) {
            if (auto me = weak.lock()) me->add(found.address, found.port, found.name);
        },
        [weak](const std::string&, const std::string& name) {
            auto me = weak.lock();
            if (!me) return;
            // Keys are gathered under the lock and removed after it is released, since
            // removeEntry() takes the same non-recursive mutex and erases from entries_.
            std::vector<std::string> keys;
            {
                std::lock_guard lk(me->lock_);
                for (const auto& e : me->entries_)
                    if (e.bonjourName == name) keys.push_back(e.key);
            }
            for (const auto& key : keys) me->removeEntry(key, nullptr);
        });
    std::lock_guard lk(lock_);
    browse_ = id;
}

void KXOSCQueryRemoteServers::stopBrowsing() {
    std::shared_ptr<zeroconf::Backend> backend;
    uint64_t id = 0;
    {
        std::lock_guard lk(lock_);
        backend = std::move(backend_);
        id = std::exchange(browse_, 0);
    }
    if (backend && id) backend->stopBrowsing(id);
}

bool KXOSCQueryRemoteServers::addServerWithAddress(const std::string& address, uint16_t port) {
    return add(address, port, address + ":" + std::to_string(port));
}

bool KXOSCQueryRemoteServers::add(const std::string& address, uint16_t port, const std::string& bonjourName) {
    if (objectDeleted()) return false;
    auto server = KXOSCQueryRemoteServer::make(address, port, bonjourName, options_);
    if (!server) {
        KXLog("\t\terr: %s, not an OSCQuery server address: %s:%u", "-[KXOSCQueryRemoteServers add]", address.c_str(),
              unsigned(port));
        return false;
    }
    const std::string key = server->webServerAddressString() + ":" + std::to_string(port);
    {
        std::lock_guard lk(lock_);
        if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; })) return false;
        if (entries_.size() >= kMaxServers) {
            KXLog("\t\terr: %s, more than %zu OSCQuery servers, %s skipped", "-[KXOSCQueryRemoteServers add]",
                  kMaxServers, key.c_str());
            return false;
        }
        entries_.push_back({key, bonjourName, server, false});
        // Counted under the same lock that adds the entry, so waitUntilPrepared() cannot miss a
        // server that is already listed.
        ++preparing_;
    }
    std::weak_ptr<KXOSCQueryRemoteServers> weak = selfRef<KXOSCQueryRemoteServers>();
    dispatch::async(dispatch::global(), [weak, server, key] {
        if (auto me = weak.lock()) me->prepare(server, key);
    });
    return true;
}

void KXOSCQueryRemoteServers::prepare(const Ref<KXOSCQueryRemoteServer>& server, const std::string& key) {
    if (!server->fetchHostInfo())
        KXLog("\t\terr: %s, no host information from %s", "-[KXOSCQueryRemoteServers prepare]",
              server->description().c_str());
    std::weak_ptr<KXOSCQueryRemoteServers> weak = selfRef<KXOSCQueryRemoteServers>();
    std::weak_ptr<KXOSCQueryRemoteServer> weakServer = server;
    // Set before the WebSocket opens, so a connection that ends at once is still noticed. The
    // server holds this handler, so a strong reference to the server inside it would form a cycle.
    server->setOfflineHandler([weak, weakServer, key] {
        auto me = weak.lock();
        auto s = weakServer.lock();
        if (me && s) me->removeEntry(key, s);
    });
    server->connectWebSocket();
    bool announce = false;
    {
        std::lock_guard lk(lock_);
        // A server removed during its preparation is no longer listed and is not announced. The
        // flag tells removeEntry() whether a removal notification is owed.
        for (auto& e : entries_)
            if (e.key == key && e.server == server) announce = e.announced = true;
    }
    if (announce) NotificationCenter::defaultCenter().post(kKXOSCQueryRemoteServersNewServerNotification, server);
    // The count falls after the post, so a caller of waitUntilPrepared() returns once the
    // notification has gone out.
    std::lock_guard lk(lock_);
    --preparing_;
    prepared_.notify_all();
}

void KXOSCQueryRemoteServers::removeServerWithAddress(const std::string& address, uint16_t port) {
    const auto raw = net::parseIPv4(address);
    if (raw) removeEntry(net::formatIPv4(*raw) + ":" + std::to_string(port), nullptr);
}

// A null "only" takes whichever server holds the key. An offline handler passes its own server, so
// a late call cannot remove a newer entry with the same address and port. The erase under the lock
// lets one caller win: if wentOffline() leads back here through the handler, that second call
// finds no entry and returns.
void KXOSCQueryRemoteServers::removeEntry(const std::string& key, const Ref<KXOSCQueryRemoteServer>& only) {
    Entry gone;
    {
        std::lock_guard lk(lock_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == key && (!only || e.server == only); });
        if (it == entries_.end()) return;
        gone = std::move(*it);
        entries_.erase(it);
    }
    gone.server->wentOffline();
    if (gone.announced)
        NotificationCenter::defaultCenter().post(kKXOSCQueryRemoteServersRemovedServerNotification, gone.server);
    gone.server->prepareToBeDeleted();
}

void KXOSCQueryRemoteServers::removeAllServers() {
    stopBrowsing();
    waitUntilPrepared();
    std::vector<std::string> keys;
    {
        std::lock_guard lk(lock_);
        for (const auto& e : entries_) keys.push_back(e.key);
    }
    for (const auto& key : keys) removeEntry(key, nullptr);
}

std::vector<Ref<KXOSCQueryRemoteServer>> KXOSCQueryRemoteServers::servers() const {
    std::lock_guard lk(lock_);
    std::vector<Ref<KXOSCQueryRemoteServer>> out;
    for (const auto& e : entries_) out.push_back(e.server);
    return out;
}

void KXOSCQueryRemoteServers::waitUntilPrepared() const {
    std::unique_lock lk(lock_);
    prepared_.wait(lk, [this] { return preparing_ == 0; });
}
