/*
 * Mirrors one remote OSCQuery server into a local address space. Path notifications are queued
 * under fetchLock_ and worked off on the serial fetchQueue_: drainFetches pulls JSON into as_,
 * drainEdits applies renames and removals, and both tell the delegates afterwards. Streamed
 * packets skip the queue and are applied on the calling thread. Listener changes are decided under
 * listenLock_ and sent by flushListenRequests under requestLock_. Work posted to a queue holds the
 * proxy weakly, so it does not prolong the proxy's life.
 */
#include "app/oscquery/J5OSCQueryServerProxy.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"

namespace {
// Whether every number in the value (and in its members) is finite.
bool finite(const OSCValue& v, int depth = 0) {
    // Types not named here count as finite.
    switch (v.type()) {
        case OSCValueType::Float: return std::isfinite(v.floatValue());
        case OSCValueType::Double: return std::isfinite(v.doubleValue());
        case OSCValueType::Color: {
            const OSCColor c = v.colorValue();
            return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue) && std::isfinite(c.alpha);
        }
        case OSCValueType::Array:
            // The outermost array is seen at depth 0 and its members at depth 1. An array met at
            // depth kMaxArrayDepth counts as not finite, which bounds the recursion and makes
            // receivedOSCPacket drop its message.
            if (depth >= oscpacket::kMaxArrayDepth) return false;
            for (const OSCValue& member : v.valueArray())
                if (!finite(member, depth + 1)) return false;
            return true;
        default: return true;
    }
}

// One value that is not finite condemns the message; a message without values passes.
bool finite(const OSCMessage& m) {
    for (long i = 0; i < m.valueCount(); ++i)
        if (const OSCValue* v = m.valueAtIndex(i); v && !finite(*v)) return false;
    return true;
}

// Whether path lies in (or is) the subtree at root.
bool within(const std::string& path, const std::string& root) {
    // The root needs its own case: in "/a" the character after "/" is 'a', not a slash, so the
    // test below would refuse it.
    if (root == "/") return true;
    // The slash after the root keeps siblings apart: "/a/b" lies in "/a", "/ab" does not.
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}
}  // namespace

// Dereferences server for its description, so null must be ruled out before, as initWithServer
// does.
J5OSCQueryServerProxy::J5OSCQueryServerProxy(const Ref<KXOSCQueryRemoteServer>& server,
                                             const Ref<J5OSCManager>& manager)
    : logBudget_(server->description(), kLogLinesPerPeriod, std::chrono::seconds(10)),
      server_(server),
      manager_(manager),
      as_(J5OSCAddressSpace::make()),
      fetchQueue_(dispatch::Queue::createSerial("OSCQueryMirror")) {}

Ref<J5OSCQueryServerProxy> J5OSCQueryServerProxy::initWithServer(const Ref<KXOSCQueryRemoteServer>& server,
                                                                 const Ref<J5OSCManager>& manager) {
    if (!server) return nullptr;
    auto proxy = makeObject<J5OSCQueryServerProxy>(server, manager);
    // Registration needs a shared reference to the proxy, so it happens after construction and not
    // in the constructor.
    server->addDelegate(proxy);
    std::weak_ptr<J5OSCQueryServerProxy> weak = proxy;
    // The weak capture lets a proxy dropped within the 0.15 s go; the block then does nothing.
    dispatch::after(0.15, dispatch::main(), [weak] {
        if (auto p = weak.lock()) p->makeOutPort();
    });
    return proxy;
}

void J5OSCQueryServerProxy::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (auto remote = server_.lock()) {
        remote->removeDelegate(this);
        // The addresses are copied out so that the remote is called without listenLock_ held.
        std::vector<std::string> addresses;
        {
            std::lock_guard lk(listenLock_);
            for (const auto& [address, listeners] : listenArrays_) addresses.push_back(address);
            listenArrays_.clear();
        }
        for (const auto& a : addresses) remote->stopListeningTo(a);
    }
    {
        std::lock_guard lk(delegatesLock_);
        delegates_.clear();
    }
    // The queue runs what it holds, then ends; fetches not begun yet are left.
    {
        // The flag is atomic for the check in drainFetches, yet set under fetchLock_: a drain that
        // has just tested its wait condition cannot then miss the notify and sleep out its
        // interval.
        std::lock_guard lk(fetchLock_);
        fetchStopping_ = true;
    }
    fetchWake_.notify_all();
    fetchQueue_->prepareToBeDeleted();
    as_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

std::string J5OSCQueryServerProxy::name() const {
    auto remote = server_.lock();
    return remote ? remote->oscName() : std::string();
}

// Bonjour name "Mac" and OSC name "Synth" give "Mac-Synth"; the result is empty once the remote is
// gone. The OSC part can change when the remote's host info is fetched.
std::string J5OSCQueryServerProxy::fullName() const {
    auto remote = server_.lock();
    return remote ? remote->bonjourName() + "-" + remote->oscName() : std::string();
}

std::string J5OSCQueryServerProxy::description() const {
    auto remote = server_.lock();
    if (!remote) return "<J5OSCQueryServerProxy>";
    return "<J5OSCQueryServerProxy " + remote->webServerAddressString() + ":" +
           std::to_string(remote->webServerPort()) + " \"" + remote->bonjourName() + "\">";
}

// An output already marked deleted counts as none, so makeOutPort may then make another.
Ref<OSCOutPort> J5OSCQueryServerProxy::outPort() const {
    std::lock_guard lk(portLock_);
    auto port = outPort_.lock();
    return port && !port->objectDeleted() ? port : nullptr;
}

// Null is ruled out first, or it would match a proxy whose remote has gone, since both sides would
// be null.
bool J5OSCQueryServerProxy::matchesServer(const Ref<KXOSCQueryRemoteServer>& server) const {
    return server && server_.lock() == server;
}

void J5OSCQueryServerProxy::makeOutPort() {
    auto remote = server_.lock();
    auto manager = manager_.lock();
    if (!remote || !manager || outPort()) return;
    const std::string address = remote->oscServerAddressString();
    const uint16_t port = remote->oscServerPort();
    Ref<J5OSCOutPort> out;
    // An output found for this address and port is shared; a new one is made only when there is
    // none or the address does not parse.
    if (auto raw = net::parseIPv4(address)) out = manager->findOutputWithRawAddress(*raw, port);
    if (!out) out = manager->createNewOutputToAddress(address, port, remote->oscName());
    if (!out) {
        KXLog("\t\terr: couldn't make OSCOutPort for %s:%d in %s", address.c_str(), int(port),
              "-[J5OSCQueryServer _createOutPort]");
        return;
    }
    std::lock_guard lk(portLock_);
    // outPort_ is weak, so the proxy does not keep the output alive. When it goes, outPort() gives
    // nullptr and sendMessage sends nothing.
    outPort_ = out;
}

void J5OSCQueryServerProxy::sendMessage(const Ref<OSCMessage>& msg) {
    if (!msg) {
        KXLog("ERR: passed msg nil in %s", "-[J5OSCQueryServer sendMessage:]");
        return;
    }
    if (server_.expired()) {
        KXLog("ERR: server nil in %s", "-[J5OSCQueryServer sendMessage:]");
        return;
    }
    // Without an output, as in the moment before makeOutPort has run, the message is dropped
    // silently.
    if (auto port = outPort()) port->sendThisMessage(msg);
}

void J5OSCQueryServerProxy::addDelegate(const Ref<J5OSCQueryServerDelegate>& delegate) {
    if (!delegate) return;
    std::lock_guard lk(delegatesLock_);
    // Duplicates are not filtered: a delegate added twice is told twice, and each removeDelegate
    // takes out one entry.
    delegates_.push_back(delegate);
    std::erase_if(delegates_, [](const auto& w) { return w.expired(); });
}

void J5OSCQueryServerProxy::removeDelegate(const J5OSCQueryServerDelegate* delegate) {
    if (!delegate) return;
    std::lock_guard lk(delegatesLock_);
    auto it =
        std::find_if(delegates_.begin(), delegates_.end(), [&](const auto& w) { return w.lock().get() == delegate; });
    if (it != delegates_.end()) delegates_.erase(it);
    std::erase_if(delegates_, [](const auto& w) { return w.expired(); });
}

// The strong references keep the delegates alive during a round of calls, and with the lock
// released a delegate may add or remove itself from its callback.
std::vector<Ref<J5OSCQueryServerDelegate>> J5OSCQueryServerProxy::delegateCopy() {
    std::lock_guard lk(delegatesLock_);
    std::vector<Ref<J5OSCQueryServerDelegate>> out;
    for (const auto& w : delegates_)
        if (auto d = w.lock()) out.push_back(std::move(d));
    return out;
}

void J5OSCQueryServerProxy::informDelegatesOfAddressSpaceChange() {
    // Delegates are handed a shared reference, which can no longer be had once the last owner has
    // let go; then nobody is told.
    auto me = weak_from_this().lock();
    if (!me || objectDeleted()) return;
    auto self = std::static_pointer_cast<J5OSCQueryServerProxy>(me);
    for (const auto& d : delegateCopy()) d->queryServerAddressSpaceChanged(self);
}

// Listening

void J5OSCQueryServerProxy::addListener(const Ref<Object>& listener, const std::string& address) {
    if (!listener || address.empty()) return;
    if (server_.expired()) {
        KXLog("\t\tERR: %s, bailing, remote server nil", "-[J5OSCQueryServer addListener:forAddress:]");
        return;
    }
    {
        std::lock_guard lk(listenLock_);
        auto& listeners = listenArrays_[address];
        // Expired entries go before the emptiness test, so an address whose listeners have all
        // died asks for LISTEN again. Otherwise the first listener queues one LISTEN and a second
        // queues none.
        std::erase_if(listeners, [](const auto& w) { return w.expired(); });
        if (listeners.empty()) listenRequests_.emplace_back(true, address);
        listeners.push_back(listener);
    }
    flushListenRequests();
}

void J5OSCQueryServerProxy::removeListener(const Object* listener, const std::string& address) {
    if (!listener || address.empty()) return;
    bool empty = false;
    {
        std::lock_guard lk(listenLock_);
        auto it = listenArrays_.find(address);
        if (it == listenArrays_.end()) return;
        auto& listeners = it->second;
        auto found =
            std::find_if(listeners.begin(), listeners.end(), [&](const auto& w) { return w.lock().get() == listener; });
        if (found != listeners.end()) listeners.erase(found);
        std::erase_if(listeners, [](const auto& w) { return w.expired(); });
        empty = listeners.empty();
    }
    // The emptied entry stays in the map until the sweep tests it again under the lock, so a
    // listener added in between keeps the stream. The sweep also ends addresses whose listeners
    // merely expired.
    if (empty) sendIgnoreMessagesForEmptyListenArrays();
}

void J5OSCQueryServerProxy::sendIgnoreMessagesForEmptyListenArrays() {
    if (server_.expired()) return;
    {
        std::lock_guard lk(listenLock_);
        for (auto it = listenArrays_.begin(); it != listenArrays_.end();) {
            std::erase_if(it->second, [](const auto& w) { return w.expired(); });
            if (it->second.empty()) {
                // The request is queued in the same locked step that erases the entry, so a LISTEN
                // decided later for this address stands behind this IGNORE.
                listenRequests_.emplace_back(false, it->first);
                it = listenArrays_.erase(it);
            } else {
                ++it;
            }
        }
    }
    flushListenRequests();
}

// Takes requestLock_ first and listenLock_ inside it, so callers must have released listenLock_
// before coming here.
void J5OSCQueryServerProxy::flushListenRequests() {
    // Requests leave in the order they were decided under the listen lock.
    std::lock_guard order(requestLock_);
    std::deque<std::pair<bool, std::string>> requests;
    {
        std::lock_guard lk(listenLock_);
        requests.swap(listenRequests_);
    }
    auto remote = server_.lock();
    // requestLock_ stays held through the calls: a second thread waits, then sends what was queued
    // meanwhile. listening_ is updated even when the remote is gone.
    for (const auto& [listen, address] : requests) {
        if (listen) {
            listening_.insert(address);
            if (remote) remote->startListeningTo(address);
        } else {
            listening_.erase(address);
            if (remote) remote->stopListeningTo(address);
        }
    }
}

bool J5OSCQueryServerProxy::isListeningTo(const std::string& address) const {
    std::lock_guard lk(requestLock_);
    return listening_.count(address) != 0;
}

// The mirror

void J5OSCQueryServerProxy::populateOSCNodeWithOSCQueryJSONObj(const Value& json) {
    logging::BudgetScope budget(logBudget_);
    as_->populateWithOSCQueryJSON(json);
}

void J5OSCQueryServerProxy::fetchPath(const std::string& path, dispatch::Block done) {
    queueFetch(path, std::move(done), true);
}

void J5OSCQueryServerProxy::queueFetch(const std::string& path, dispatch::Block done, bool asked) {
    bool schedule = false;
    {
        std::lock_guard lk(fetchLock_);
        // The set merges repeated announcements of a path. The 257th distinct one leaves just "/",
        // and paths added after that are covered by it in drainFetches.
        pendingPaths_.insert(path);
        // A flood of distinct paths is fetched as one whole tree.
        if (pendingPaths_.size() > kMaxPendingPaths) pendingPaths_ = {"/"};
        if (done) pendingDone_.push_back(std::move(done));
        pendingAsked_ = pendingAsked_ || asked;
        // The exchange gives back the former flag, so only the first request since the last drain
        // schedules one; the others ride along.
        schedule = !std::exchange(fetchScheduled_, true);
    }
    if (asked) fetchWake_.notify_all();  // a batch waiting for its interval goes now
    if (schedule) scheduleDrain();
}

void J5OSCQueryServerProxy::scheduleDrain() {
    std::weak_ptr<J5OSCQueryServerProxy> weak = selfRef<J5OSCQueryServerProxy>();
    fetchQueue_->async([weak] {
        if (auto p = weak.lock()) p->drainFetches();
    });
}

void J5OSCQueryServerProxy::drainFetches() {
    logging::BudgetScope budget(logBudget_);
    std::set<std::string> paths;
    std::vector<dispatch::Block> done;
    bool announce = false;
    {
        // With the last batch begun 100 ms ago, an announced path waits about 150 ms more; after
        // 250 ms it goes at once. The wait gives up fetchLock_, so queueFetch can go on adding.
        std::unique_lock lk(fetchLock_);
        // What the remote announces meanwhile joins this batch.
        fetchWake_.wait_until(lk, lastDrain_ + kRefreshInterval, [&] { return pendingAsked_ || fetchStopping_; });
        paths.swap(pendingPaths_);
        done.swap(pendingDone_);
        announce = std::exchange(pendingAnnounce_, false);
        // Cleared in the same locked step as the swaps, so a path queued from here on schedules
        // its own drain and is not stranded.
        fetchScheduled_ = pendingAsked_ = false;
        lastDrain_ = std::chrono::steady_clock::now();
    }
    auto remote = server_.lock();
    for (const auto& path : paths) {
        // Leaving early drops the remaining paths, but the done blocks below still run. Completion
        // therefore does not prove that a path was fetched.
        if (!remote || objectDeleted() || fetchStopping_) break;
        // A queued ancestor's fetch covers this path.
        const bool covered = std::any_of(
            paths.begin(), paths.end(), [&](const std::string& other) { return other != path && within(path, other); });
        // Of "/a", "/a/b" and "/ab", the first and last are fetched and "/a/b" is skipped.
        if (covered) continue;
        // Without a reply the mirror keeps what it had for this path.
        if (auto json = remote->jsonObjectForOSCMethodAtAddress(path)) {
            populateOSCNodeWithOSCQueryJSONObj(*json);
        } else {
            KXLog("\t\terr: %s, %s gave nothing for %s", "-[J5OSCQueryServer remoteServer:pathChanged:]",
                  description().c_str(), path.c_str());
        }
    }
    // Delegates hear of the batch before the done blocks run, and also when a fetch failed or only
    // removals are to be told.
    if (!paths.empty() || announce) informDelegatesOfAddressSpaceChange();
    for (auto& block : done) block();
}

void J5OSCQueryServerProxy::waitForFetches() {
    // Waiting on the queue from one of its own blocks would never end, so such a call returns at
    // once. Elsewhere the empty block runs after everything queued before it.
    if (fetchQueue_->isCurrent()) return;
    fetchQueue_->sync([] {});
}

// Streamed values

void J5OSCQueryServerProxy::receivedOSCPacket(const uint8_t* data, size_t size) {
    logging::BudgetScope budget(logBudget_);
    std::vector<Ref<OSCMessage>> messages;
    oscpacket::ParseStats stats;
    long nonFinite = 0;
    // A value that is not a number would reach the mirror, the controls and what they send.
    oscpacket::parse(
        data, size,
        [&](const Ref<OSCMessage>& m) {
            // A bad value drops its whole message, while the others in the packet go on. The size
            // test caps what one packet can make the proxy hold.
            if (!finite(*m))
                ++nonFinite;
            else if (messages.size() < kMaxMessagesPerPacket)
                messages.push_back(m);
        },
        &stats);
    if (nonFinite > 0)
        KXLog("\t\terr: %s, dropped %ld messages with values that are not finite from %s",
              "-[J5OSCQueryServer remoteServer:receivedOSCPacket:sized:]", nonFinite, description().c_str());
    if (stats.dropped > 0)
        KXLog("\t\terr: %s, dropped %ld malformed OSC messages from %s",
              "-[J5OSCQueryServer remoteServer:receivedOSCPacket:sized:]", stats.dropped, description().c_str());
    if (messages.empty()) return;
    for (const auto& m : messages) {
        // A message for an address the mirror lacks changes nothing here but still reaches the
        // delegates.
        auto node = std::dynamic_pointer_cast<J5OSCNode>(as_->findNodeForAddress(m->address()));
        if (!node) continue;
        if (auto value = node->nodeValue()) value->applyOSCMessage(m);
    }
    auto me = weak_from_this().lock();
    if (!me || objectDeleted()) return;
    auto self = std::static_pointer_cast<J5OSCQueryServerProxy>(me);
    // Told after the loop above, so a delegate that reads the mirror finds the packet's values
    // applied.
    for (const auto& d : delegateCopy()) d->queryServerReceivedOSCMessages(self, messages);
}

// Callbacks of the remote

void J5OSCQueryServerProxy::remoteServerWentOffline(const Ref<KXOSCQueryRemoteServer>&) {
    auto me = weak_from_this().lock();
    if (!me || objectDeleted()) return;
    auto self = std::static_pointer_cast<J5OSCQueryServerProxy>(me);
    for (const auto& d : delegateCopy()) d->queryServerGoingOffline(self);
}

void J5OSCQueryServerProxy::remoteServerReceivedOSCPacket(const Ref<KXOSCQueryRemoteServer>&, const uint8_t* data,
                                                          size_t size) {
    receivedOSCPacket(data, size);
}

void J5OSCQueryServerProxy::remoteServerPathChanged(const Ref<KXOSCQueryRemoteServer>&, const std::string& path) {
    // Only queued, since the remote delivers this on its reader thread, which an HTTP fetch would
    // hold up.
    queueFetch(path, nullptr, false);
}

void J5OSCQueryServerProxy::remoteServerPathAdded(const Ref<KXOSCQueryRemoteServer>&, const std::string& path) {
    queueFetch(path, nullptr, false);
}

void J5OSCQueryServerProxy::remoteServerPathRenamed(const Ref<KXOSCQueryRemoteServer>&, const std::string& from,
                                                    const std::string& to) {
    queueEdit(from, to);
}

void J5OSCQueryServerProxy::remoteServerPathRemoved(const Ref<KXOSCQueryRemoteServer>&, const std::string& path) {
    queueEdit(path, std::nullopt);
}

void J5OSCQueryServerProxy::queueEdit(const std::string& path, std::optional<std::string> renamedTo) {
    bool schedule = false, overflowed = false;
    {
        std::lock_guard lk(fetchLock_);
        // The first 4096 edits are kept and still applied; later ones are discarded until the
        // batch is drained. Only the first discarded edit sets overflowed, so one overflow asks
        // for "/" once.
        if (pendingEdits_.size() < kMaxPendingEdits)
            pendingEdits_.emplace_back(path, std::move(renamedTo));
        else
            overflowed = !std::exchange(editsOverflowed_, true);
        schedule = !std::exchange(editsScheduled_, true);
    }
    // Past the bound the whole tree is fetched again in their place.
    if (overflowed) queueFetch("/", nullptr, false);
    if (!schedule) return;
    // After the fetches queued before it, so an earlier announcement is not undone.
    std::weak_ptr<J5OSCQueryServerProxy> weak = selfRef<J5OSCQueryServerProxy>();
    fetchQueue_->async([weak] {
        if (auto p = weak.lock()) p->drainEdits();
    });
}

void J5OSCQueryServerProxy::drainEdits() {
    logging::BudgetScope budget(logBudget_);
    std::vector<std::pair<std::string, std::optional<std::string>>> edits;
    bool overflowed = false;
    {
        // Taking the edits and clearing both flags is one locked step, so an edit arriving later
        // schedules a new drain.
        std::lock_guard lk(fetchLock_);
        edits.swap(pendingEdits_);
        editsScheduled_ = false;
        overflowed = std::exchange(editsOverflowed_, false);
    }
    if (objectDeleted() || edits.empty()) return;
    if (overflowed)
        KXLog("\t\terr: %s, more than %zu renames and removals at once from %s: its tree is fetched again",
              "-[J5OSCQueryServer remoteServer:pathRemoved:]", kMaxPendingEdits, description().c_str());
    const auto delegates = delegateCopy();
    bool removed = false;
    for (const auto& [path, to] : edits) {
        if (to) {
            // The mirror is renamed before the delegates hear of it, so a lookup of the new
            // address from the callback sees the renamed tree.
            as_->renameAddress(path, *to);
            for (const auto& d : delegates) d->queryServerAddressSpaceRenamed(path, *to);
        } else {
            // The root is never taken out of the mirror; its removal only causes the announcement.
            if (path != "/") as_->setNode(nullptr, path);
            removed = true;
        }
    }
    if (!removed) return;
    // Removals are told with the next batch of fetches, as announced changes are.
    bool schedule = false;
    {
        std::lock_guard lk(fetchLock_);
        pendingAnnounce_ = true;
        // If a drain is already scheduled, it carries the flag. If not, one is scheduled with no
        // paths, just to tell the delegates.
        schedule = !std::exchange(fetchScheduled_, true);
    }
    if (schedule) scheduleDrain();
}
