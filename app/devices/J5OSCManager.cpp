/*
 * Receives OSC over UDP and routes each message to nodes of an address space, and keeps the list
 * of output ports. An input port runs its own thread: it parses a datagram, holds messages whose
 * time tags lie ahead, and hands due ones to the manager's receivedOSCMessage. That sends MIDI
 * values to the MIDI manager, dedicated addresses to their own nodes, and the rest to found,
 * matched or newly created nodes, with limits per sender on nodes and wildcard work. Several port
 * threads can be in the manager at once, so its shared tables have locks, and ports must be
 * stopped before the manager goes.
 */
#include "app/devices/J5OSCManager.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/devices/Dedications.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/J5OSCZeroConfManager.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetAddress.h"
#include "platform/osc/OSCPath.h"
#include "platform/osc/OSCSenderText.h"

namespace {
LockedValue<Ref<J5OSCManager>>& mainSlot() {
    static LockedValue<Ref<J5OSCManager>> slot;
    return slot;
}
// The keys name saved settings, so changing one loses what users have stored under it. The legacy
// key is only read, when the newer one holds no array; saving writes the newer one.
constexpr const char* kDedicatedTop = "/Dedicated OSC";
constexpr const char* kInPortsKey = "OSCInPortSnapshotArray2";
constexpr const char* kLegacyInPortsKey = "OSCInPortSnapshotArray";
constexpr const char* kOutPortsKey = "OSCOutPortArray";
constexpr const char* kDedicatedKey = "OSCDedicatedDict";

// Whole seconds of a clock that does not jump when the system time is set. The manager compares
// them to limit log lines and to start a new wildcard budget, so only differences matter.
int64_t steadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void postNonDetect(const Ref<OSCMessage>& msg) {
    NotificationCenter::defaultCenter().post(KXOSCNonDetectNotification, msg);
}
void postDetect(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) {
    controlnotes::postDetect(KXOSCDetectNotification, node, msg);
}
}  // namespace

// ---- input port

J5OSCInPort::J5OSCInPort(net::UDPSocket socket, std::string label, Handler handler)
    : socket_(std::move(socket)),
      port_(socket_->localPort()),
      label_(std::move(label)),
      handler_(std::move(handler)),
      kernelDrops_("OSC input " + std::to_string(port_)) {}

// Makes a port with neither socket nor thread. It stands for a setting that could not be opened,
// and still has a label, a snapshot and an orderly shutdown.
J5OSCInPort::J5OSCInPort(uint16_t port, std::string label)
    : port_(port), label_(std::move(label)), kernelDrops_("OSC input " + std::to_string(port)) {}

Ref<J5OSCInPort> J5OSCInPort::unopened(uint16_t port, std::string label) {
    return makeObject<J5OSCInPort>(port, std::move(label));
}

// Gives null for port 0 or when the bind fails, and otherwise a port that is already receiving.
// The handler runs on the port's own thread, possibly before this call has returned.
Ref<J5OSCInPort> J5OSCInPort::initWithPort(uint32_t bindAddress, uint16_t port, std::string label, Handler handler,
                                           Clock clock) {
    if (port == 0) return nullptr;
    auto socket = net::UDPSocket::bind(bindAddress, port);
    if (!socket) return nullptr;
    // Room for bursts: a flood of small messages must not overrun the kernel's queue.
    if (!socket->setReceiveBufferSize(net::UDPSocket::kInputBufferBytes))
        KXLog("\t\tOSC input %u: the kernel gave a receive buffer of %d bytes (asked for %d): a burst may be dropped",
              unsigned(port), socket->receiveBufferSize(), net::UDPSocket::kInputBufferBytes);
    auto p = makeObject<J5OSCInPort>(std::move(*socket), std::move(label), std::move(handler));
    // The clock must be in place before the thread starts, since run and take read it without a
    // lock. The thread holds a plain pointer, so it keeps no reference to the port and relies on
    // prepareToBeDeleted to join it.
    p->clock_ = clock ? std::move(clock) : Clock(oscpacket::nowInTimeTagSeconds);
    p->thread_ = std::thread([raw = p.get()] { raw->run(); });
    return p;
}

void J5OSCInPort::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The flag ends the loop in run, and the join waits for a handler still at work. Called on the
    // port's own thread, this would be a thread joining itself. An unopened port has no socket and
    // no joinable thread, hence the two tests.
    running_ = false;
    if (socket_) socket_->shutdown();
    if (thread_.joinable()) thread_.join();
    Object::prepareToBeDeleted();
}

// Delivers a due message at once on the calling thread, or queues it until its time tag. The queue
// has no lock because run is what calls both this and deliverDue; a call from another thread would
// race with it.
void J5OSCInPort::take(const Ref<OSCMessage>& msg, uint64_t timeTag) {
    const double now = clock_();
    double due = timeTag == oscpacket::kImmediately ? now : oscpacket::timeTagSeconds(timeTag);
    if (due <= now) {
        if (handler_) handler_(msg);
        return;
    }
    // A tag too far ahead is shortened, not refused: if the bound were 10 s, a message tagged 60 s
    // ahead would be delivered 10 s after it arrived. This keeps a sender with a wrong clock from
    // filling the queue for good.
    if (due > now + kMaxHoldSeconds) {
        due = now + kMaxHoldSeconds;
        if (now - lastHoldLog_ >= 1) {
            lastHoldLog_ = now;
            KXLog("\t\tOSC input %u: a bundle's time tag lies more than %.0f s ahead; held %.0f s", unsigned(port_),
                  kMaxHoldSeconds, kMaxHoldSeconds);
        }
    }
    // A share for each sender, smaller as more hold messages, so senders that keep the queue
    // full hold back no other: a sender below its share takes the place of the latest message
    // of the sender holding the most.
    const uint32_t sender = msg->txAddress();
    // Only the copied count is used further down, because dropLatestOfLargestSender may erase
    // entries of this map. A sender with nothing waiting is counted as one more, so the share
    // already allows for it.
    auto held = pendingBySender_.find(sender);
    const size_t fromSender = held == pendingBySender_.end() ? 0 : held->second;
    const size_t senders = pendingBySender_.size() + (fromSender == 0 ? 1 : 0);
    const size_t share = std::min(kMaxPendingPerSender, std::max<size_t>(1, kMaxPendingMessages / senders));
    // Say there is room for 100, the cap per sender is no lower, and A holds all 100 when B's
    // first message comes. Two senders make the share 50, so A loses its latest message and B's is
    // queued. A's next one is then refused, as its 99 exceed the share.
    if (fromSender < share && pending_.size() >= kMaxPendingMessages) dropLatestOfLargestSender();
    if (pending_.size() >= kMaxPendingMessages || fromSender >= share) {
        ++dropped_;
        if (now - lastFullLog_ >= 1) {
            lastFullLog_ = now;
            KXLog("\t\tOSC input %u: %zu messages already wait for their time tags (%zu from %s); dropped one",
                  unsigned(port_), pending_.size(), fromSender, osc::senderText(*msg).c_str());
        }
        return;
    }
    // The count per sender must follow each push and removal, because the shares are worked out
    // from it. All heap calls use the same comparison, which keeps the next message due at the
    // front.
    ++pendingBySender_[sender];
    pending_.push_back({due, pendingOrder_++, msg, sender});
    std::push_heap(pending_.begin(), pending_.end(), later);
    pendingCount_ = pending_.size();
}

// Makes room for one message by removing the one furthest from delivery, so what the largest
// sender has waiting soonest is kept. With an empty queue it does nothing.
void J5OSCInPort::dropLatestOfLargestSender() {
    const auto largest = std::max_element(pendingBySender_.begin(), pendingBySender_.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (largest == pendingBySender_.end()) return;
    const uint32_t victim = largest->first;
    auto latest = pending_.end();
    // A heap orders only its front, so finding the latest message of one sender takes a walk over
    // the whole queue.
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->sender == victim && (latest == pending_.end() || later(*it, *latest))) latest = it;
    if (latest == pending_.end()) return;
    *latest = std::move(pending_.back());
    pending_.pop_back();
    // Filling the gap with the last element can break the heap order at any depth, so the heap is
    // rebuilt.
    std::make_heap(pending_.begin(), pending_.end(), later);
    // An entry that reaches zero has to go: the size of this map is the number of senders the
    // queue is divided by, and idle ones would shrink the shares of the rest.
    if (--largest->second == 0) pendingBySender_.erase(largest);
    pendingCount_ = pending_.size();
    ++dropped_;
}

void J5OSCInPort::deliverDue() {
    if (pending_.empty()) return;
    // The time is read once, so messages that fall due while handlers run wait for the next pass,
    // and the loop gets back to the socket.
    const double now = clock_();
    while (!pending_.empty() && pending_.front().due <= now) {
        std::pop_heap(pending_.begin(), pending_.end(), later);
        // The message is moved out and the queue and counts are brought up to date before the
        // handler runs, so nothing here depends on the queue staying unchanged during the call.
        Ref<OSCMessage> msg = std::move(pending_.back().msg);
        if (auto held = pendingBySender_.find(pending_.back().sender);
            held != pendingBySender_.end() && --held->second == 0)
            pendingBySender_.erase(held);
        pending_.pop_back();
        pendingCount_ = pending_.size();
        if (handler_) handler_(msg);
    }
}

// The body of the port's thread: wait for a datagram or the next due time, parse what came, then
// deliver what is due. Handlers run in this loop, so a slow one delays reading, and the kernel's
// buffer has to take up what arrives meanwhile.
void J5OSCInPort::run() {
    std::vector<uint8_t> buffer(64 * 1024);
    // Malformed input is logged once a second at most.
    auto lastBadLog = std::chrono::steady_clock::time_point();
    auto logBad = [&](const char* what, const net::Endpoint& from) {
        const auto now = std::chrono::steady_clock::now();
        // A default time point means nothing has been logged yet, so the first bad packet is
        // reported whatever the clock reads.
        if (lastBadLog != std::chrono::steady_clock::time_point() && now - lastBadLog < std::chrono::seconds(1)) return;
        lastBadLog = now;
        KXLog("\t\tOSC input %u: dropped %s from %s:%u", unsigned(port_), what, net::formatIPv4(from.address).c_str(),
              unsigned(from.port));
    };
    while (running_) {
        // Wake for the next held message, at least every 100 ms.
        int timeout = 100;
        // Rounding up keeps the thread from waking just before the message is due and spinning:
        // 12.3 ms left gives a wait of 13 ms. A message already overdue gives 0, and one 5 s away
        // gives 100.
        if (!pending_.empty())
            timeout = int(std::clamp(std::ceil((pending_.front().due - clock_()) * 1000), 0.0, 100.0));
        net::Endpoint from;
        uint32_t drops = 0;
        const long n = socket_->receive(buffer.data(), buffer.size(), &from, timeout, &drops);
        if (drops) kernelDrops_.update(drops);
        kernelDrops_.logIfDue();
        // A negative result brings no datagram and skips both branches, so the loop goes on to the
        // held messages. The buffer is larger than the accepted size, which lets an oversized
        // packet be recognised by its length.
        if (n >= 0 && size_t(n) > kMaxDatagram) {
            ++dropped_;
            logBad("an oversized packet", from);
        } else if (n >= 0) {
            oscpacket::ParseStats stats;
            oscpacket::parse(
                buffer.data(), size_t(n),
                [&](const Ref<OSCMessage>& msg, uint64_t timeTag) {
                    // The sender must be set before take, which counts held messages by this
                    // address. The manager later charges new nodes and wildcard work to it as
                    // well.
                    msg->setTxAddress(from.address, from.port);
                    take(msg, timeTag);
                    ++received_;  // after the dispatch, so a count seen means its receivers ran
                },
                &stats);
            dropped_ += stats.dropped;
            if (stats.dropped) logBad("a malformed packet", from);
        }
        deliverDue();
    }
}

std::string J5OSCInPort::portLabel() const {
    // The label can be changed while another thread reads it, for instance in the middle of a
    // save, so it is copied out under the lock.
    std::lock_guard lk(labelLock_);
    return label_;
}

void J5OSCInPort::setPortLabel(const std::string& label) {
    std::lock_guard lk(labelLock_);
    label_ = label;
}

// These keys are read back by loadPortsFromDefaults, so the two must change together. Whether the
// port is open is not recorded.
Value J5OSCInPort::createSnapshot() const {
    return Value::dictionary({{"portLabel", Value(portLabel())}, {"port", Value(int(port_))}});
}

std::string J5OSCInPort::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, ", %hd>", static_cast<short>(port_));
    return "<J5OSCInPort " + portLabel() + buf;
}

// ---- output port

Ref<J5OSCOutPort> J5OSCOutPort::make(const std::string& address, uint16_t port, const std::string& label) {
    auto socket = net::UDPSocket::open();
    if (!socket) return nullptr;
    return makeObject<J5OSCOutPort>(label, address, port, std::move(*socket));
}

// Text that does not parse as IPv4 gives 0, so a caller cannot tell it from the all-zero address.
// For that reason sendPacket parses the text itself and refuses to send on failure.
uint32_t J5OSCOutPort::rawAddress() const { return net::parseIPv4(addressString()).value_or(0); }

// The address is parsed on each send, so the text currently held is the one used. False means
// nothing was sent: the port is deleted, the packet is empty, the address does not parse or the
// socket refused it.
bool J5OSCOutPort::sendPacket(const std::vector<uint8_t>& bytes) {
    if (objectDeleted() || bytes.empty()) return false;
    auto address = net::parseIPv4(addressString());
    if (!address) return false;
    return socket_.sendTo({*address, port()}, bytes.data(), bytes.size());
}

bool J5OSCOutPort::sendThisMessage(const Ref<OSCMessage>& msg) {
    if (!msg) return false;
    return sendPacket(oscpacket::encodeMessage(*msg));
}

Value J5OSCOutPort::createSnapshot() const {
    return Value::dictionary(
        {{"portLabel", Value(portLabel())}, {"ip", Value(addressString())}, {"port", Value(int(port()))}});
}

void J5OSCOutPort::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Posted before the base class does its part, so that observers still get a port that is not
    // yet marked deleted.
    NotificationCenter::defaultCenter().post(KXOSCOutPortDeletionNotification, selfRef<Object>());
    OSCOutPort::prepareToBeDeleted();
}

std::string J5OSCOutPort::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, ":%hd>", static_cast<short>(port()));
    return "<J5OSCOutPort " + portLabel() + ", " + addressString() + buf;
}

// ---- manager

Ref<J5OSCManager> J5OSCManager::mainManager() { return mainSlot().get(); }
void J5OSCManager::setMainManager(const Ref<J5OSCManager>& manager) { mainSlot().set(manager); }

// The query space is a second tree, separate from the main one, and answers addresses whose first
// component is OSCQUERY.
J5OSCManager::J5OSCManager(Ref<OSCAddressSpace> mainSpace, const Options& options)
    : space_(std::move(mainSpace)), queryspace_(OSCAddressSpace::make()), options_(options) {
    queryspace_->setNodeType(kOSCNodeTypeUntyped);
    queryspace_->setOSCDescription("root node");
}

// Builds the manager, opens the query input and starts the announcements if configured. The
// wildcard setting is read before a port opens, as messages may come in from that moment.
Ref<J5OSCManager> J5OSCManager::make(Ref<OSCAddressSpace> mainSpace, const Options& options) {
    auto m = makeObject<J5OSCManager>(std::move(mainSpace), options);
    m->regex_ = UserDefaults::standard().boolForKey("oscRegexEnabled");
    // The ports' threads must never hold the last reference (they would join themselves), and
    // prepareToBeDeleted stops every port before the manager goes: a plain pointer is safe.
    auto handler = [raw = m.get()](const Ref<OSCMessage>& msg) { raw->receivedOSCMessage(msg); };
    // A bounded search that never takes port 0; without a free port the server runs without.
    uint32_t port = options.oscQueryInPortBase;
    // The counter is wider than a port number so that passing 65535 ends the search instead of
    // wrapping: base 65534 with 10 attempts tries just two ports. A skipped port 0 uses up an
    // attempt.
    for (int i = 0; i < options.oscQueryInPortAttempts && port <= 65535; ++i, ++port) {
        if (port == 0) continue;
        m->queryInPort_ = J5OSCInPort::initWithPort(options.bindAddress, uint16_t(port), "JEXO5 OSCQuery Input",
                                                    handler, options.clock);
        if (m->queryInPort_) break;
    }
    if (!m->queryInPort_)
        KXLog("\t\terr: no UDP port free for the OSCQuery input from %u", unsigned(options.oscQueryInPortBase));
    if (options.zeroConf) {
        m->zeroConf_ = std::make_shared<J5OSCZeroConfManager>(m.get(), options.zeroConf, options.hostAddresses);
        m->zeroConf_->start();
    }
    return m;
}

void J5OSCManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The announcer goes first because it holds a plain pointer to this manager. Then the inputs
    // are stopped, which joins their threads, so no port's handler can reach the manager during
    // the rest.
    if (zeroConf_) zeroConf_->stop();
    if (queryInPort_) queryInPort_->prepareToBeDeleted();
    deleteAllInputs();
    deleteAllOutputs();
    Object::prepareToBeDeleted();
}

// Opens an input and adds it to the list, or returns null and changes nothing if it cannot be
// bound. An empty label is replaced by a free one, found before portsLock_ is taken because that
// search takes the lock itself.
Ref<J5OSCInPort> J5OSCManager::createNewInputForPort(uint16_t port, const std::string& label) {
    if (objectDeleted()) return nullptr;
    auto p = J5OSCInPort::initWithPort(
        options_.bindAddress, port, label.empty() ? getUniqueInputLabel() : label,
        [this](const Ref<OSCMessage>& msg) { receivedOSCMessage(msg); }, options_.clock);
    if (!p) return nullptr;
    {
        std::lock_guard lk(portsLock_);
        inputs_.push_back(p);
    }
    // Posted after the lock is released, since an observer may well call inputs(), which needs the
    // same lock.
    NotificationCenter::defaultCenter().post(OSCInPortsChangedNotification, selfRef<Object>());
    return p;
}

// Unlike createNewInputForPort, this keeps an entry for a port that cannot be bound, so the
// setting stays in the list and survives the next save. Null is left for port 0 or a deleted
// manager.
Ref<J5OSCInPort> J5OSCManager::addInputForSetting(uint16_t port, const std::string& label) {
    if (objectDeleted() || port == 0) return nullptr;
    if (Ref<J5OSCInPort> p = createNewInputForPort(port, label)) return p;
    auto p = J5OSCInPort::unopened(port, label.empty() ? getUniqueInputLabel() : label);
    KXLog("\t\terr: OSC input port %u (%s) is not open: it could not be bound (another program may hold it)",
          unsigned(port), p->portLabel().c_str());
    {
        std::lock_guard lk(portsLock_);
        inputs_.push_back(p);
    }
    NotificationCenter::defaultCenter().post(OSCInPortsChangedNotification, selfRef<Object>());
    return p;
}

void J5OSCManager::deleteInput(const Ref<J5OSCInPort>& port) {
    {
        std::lock_guard lk(portsLock_);
        std::erase(inputs_, port);
    }
    // Stopping joins the port's thread, which may be inside a handler that asks for the port
    // lists. Doing it under portsLock_ could leave both waiting for each other. The announcement
    // follows the removal, so it no longer sees the port.
    if (port) port->prepareToBeDeleted();
    if (zeroConf_) zeroConf_->announceInputs();
}

void J5OSCManager::deleteAllInputs() {
    std::vector<Ref<J5OSCInPort>> old;
    {
        std::lock_guard lk(portsLock_);
        // The swap empties the list under the lock and leaves the ports to be stopped without it,
        // for the same reason as in deleteInput.
        old.swap(inputs_);
    }
    for (auto& p : old) p->prepareToBeDeleted();
}

std::vector<Ref<J5OSCInPort>> J5OSCManager::inputs() const {
    std::lock_guard lk(portsLock_);
    return inputs_;
}

Ref<J5OSCOutPort> J5OSCManager::createNewOutputToAddress(const std::string& address, uint16_t port,
                                                         const std::string& label) {
    auto p = J5OSCOutPort::make(address, port, label);
    if (!p) return nullptr;
    // The two receiver notifications enclose the change and must stay a pair. The socket is opened
    // before them, so a failure announces nothing.
    KXNodeReceiver::sendOSCOutputsAboutToChangeNotification();
    {
        std::lock_guard lk(portsLock_);
        outputs_.push_back(p);
    }
    KXNodeReceiver::sendOSCOutputsChangedNotification();
    NotificationCenter::defaultCenter().post(OSCOutPortsChangedNotification, selfRef<Object>());
    return p;
}

void J5OSCManager::deleteOutput(const Ref<J5OSCOutPort>& port) {
    KXNodeReceiver::sendOSCOutputsAboutToChangeNotification();
    {
        std::lock_guard lk(portsLock_);
        std::erase(outputs_, port);
    }
    if (port) port->prepareToBeDeleted();
    KXNodeReceiver::sendOSCOutputsChangedNotification();
    NotificationCenter::defaultCenter().post(OSCOutPortsChangedNotification, selfRef<Object>());
}

void J5OSCManager::deleteAllOutputs() {
    std::vector<Ref<J5OSCOutPort>> old;
    {
        std::lock_guard lk(portsLock_);
        old.swap(outputs_);
    }
    for (auto& p : old) p->prepareToBeDeleted();
}

std::vector<Ref<J5OSCOutPort>> J5OSCManager::outputs() const {
    std::lock_guard lk(portsLock_);
    return outputs_;
}

Ref<J5OSCOutPort> J5OSCManager::findOutputWithLabel(const std::string& label) const {
    for (auto& p : outputs())
        if (p->portLabel() == label) return p;
    return nullptr;
}

Ref<J5OSCOutPort> J5OSCManager::findOutputWithRawAddress(uint32_t address, uint16_t port) const {
    for (auto& p : outputs())
        if (p->rawAddress() == address && p->port() == port) return p;
    return nullptr;
}

// Chooses an output for replying to a sender: an exact match of address and port first, else the
// first output at that address, else an empty label. A message from port 9001 thus finds an output
// to port 9000 on the same host.
std::string J5OSCManager::defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) const {
    if (auto p = findOutputWithRawAddress(address, port)) return p->portLabel();
    for (auto& p : outputs())
        if (p->rawAddress() == address) return p->portLabel();
    return {};
}

// Takes the lowest free number: with "JEXO 1" and "JEXO 3" in use it gives "JEXO 2". Nothing is
// reserved, so two calls at the same time can get the same label.
std::string J5OSCManager::getUniqueInputLabel() const {
    const auto ports = inputs();
    for (int n = 1;; ++n) {
        std::string label = "JEXO " + std::to_string(n);
        bool taken = false;
        for (auto& p : ports) taken = taken || p->portLabel() == label;
        if (!taken) return label;
    }
}

// A cheap check before any matching, since alternatives multiply the work. Each comma and opening
// brace counts, so "/{a,b}/c" counts as 2.
bool J5OSCManager::patternWithinBounds(std::string_view address) {
    if (address.size() > kMaxPatternLength) return false;
    int alternatives = 0;
    for (char c : address)
        if (c == ',' || c == '{') ++alternatives;
    return alternatives <= kMaxPatternAlternatives;
}

// Finds the node for an address from the network or creates it within the sender's limits; null
// means the address gets no node. An existing node is returned without createLock_, which keeps
// ordinary traffic cheap. The limits on depth and length apply only to new addresses.
Ref<OSCNode> J5OSCManager::findOrCreateForNetwork(const std::vector<std::string_view>& components, uint32_t source) {
    if (auto node = space_->findNodeForAddressArray(components, false)) return node;
    size_t length = 0;
    for (auto c : components) length += c.size() + 1;
    if (components.size() > kMaxNetworkDepth || length > kMaxNetworkAddress) return nullptr;
    std::lock_guard lk(createLock_);
    // Count the nodes this would add: the components below the deepest existing one.
    Ref<OSCNode> walk = space_;
    size_t existing = 0;
    std::vector<Ref<OSCNode>> path;  // the existing part, kept from being freed for room
    // The walk is repeated under the lock because another port's thread may have created part of
    // the address since the first look. With /OSC/a present, /OSC/a/b/c adds two nodes.
    for (auto c : components) {
        auto next = walk->findLocalNodeNamed(c);
        if (!next) break;
        walk = next;
        path.push_back(next);
        ++existing;
    }
    const long adding = long(components.size() - existing);
    // The sender's own limit is settled first, at the cost of its own nodes. The existing part of
    // the address is passed along, as freeing one of those nodes would remove the place where the
    // new ones are to hang.
    if (long over = long(createdBySource_[source].size()) + adding - kMaxNetworkNodes; over > 0) {
        if (freeOldestNodesLocked(source, over, path) < over) {
            logBudgetLine("\t\terr: OSC input from " + net::formatIPv4(source) + " has used its " +
                          std::to_string(kMaxNetworkNodes) +
                          " nodes and none is free to reuse; new addresses get none");
            return nullptr;
        }
        logBudgetLine("\t\terr: OSC input from " + net::formatIPv4(source) + " has used its " +
                      std::to_string(kMaxNetworkNodes) + " nodes; its oldest unbound ones are freed");
    }
    // Past the bound over all senders the sender holding the most gives way.
    for (long over = created_.load() + adding - kMaxNetworkNodesInAll; over > 0;) {
        auto largest = std::max_element(createdBySource_.begin(), createdBySource_.end(),
                                        [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        const long freed = largest == createdBySource_.end() ? 0 : freeOldestNodesLocked(largest->first, over, path);
        // Without progress the loop would not end, so the new address is refused when the largest
        // sender has nothing that can be freed.
        if (freed == 0) return nullptr;
        over -= freed;
        logBudgetLine("\t\terr: OSC input has made " + std::to_string(kMaxNetworkNodesInAll) +
                      " nodes; the oldest unbound nodes from " + net::formatIPv4(largest->first) + " are freed");
    }
    auto node = space_->findNodeForAddressArray(components, true);
    if (!node) return nullptr;
    // The nodes below the existing part are this sender's, parents first.
    std::vector<Ref<OSCNode>> made;
    // Climbs from the new leaf through as many parents as were missing, then stores them in
    // reverse. For b and c below an existing a it collects c, b and records b, c. The existing
    // part is not charged to this sender.
    for (Ref<OSCNode> n = node; n && made.size() < size_t(adding); n = n->parentNode()) made.push_back(n);
    auto& own = createdBySource_[source];
    own.insert(own.end(), made.rbegin(), made.rend());
    created_ += long(made.size());
    return node;
}

// Removes up to the wanted number of a sender's nodes, oldest first, and returns how many it
// removed. The caller holds createLock_. The sender's entry is erased when its list runs empty, so
// iterators to it must not be used afterwards.
long J5OSCManager::freeOldestNodesLocked(uint32_t source, long wanted, const std::vector<Ref<OSCNode>>& keep) {
    auto it = createdBySource_.find(source);
    if (it == createdBySource_.end()) return 0;
    auto& own = it->second;
    long freed = 0;
    // A node with children or listeners goes to the back: its children may be freed first, and
    // a bound node stays. The look is bounded so a sender whose nodes are all bound costs little.
    for (size_t looked = 0, limit = size_t(wanted) * 4 + 64; freed < wanted && !own.empty() && looked < limit;
         ++looked) {
        Ref<OSCNode> node = own.front().lock();
        own.pop_front();
        // The list holds weak references, so a node may have been removed elsewhere. Such an entry
        // leaves the list and the overall count but is not part of the result.
        if (!node || node->objectDeleted() || !node->parentNode()) {
            --created_;
            continue;
        }
        // Nodes directly below the root stay, as do those in the kept path. A parent put back here
        // can be taken later in the same pass, once its children are gone.
        if (node->childCount() != 0 || node->delegateCount() != 0 || node->parentNode() == space_ ||
            std::find(keep.begin(), keep.end(), node) != keep.end()) {
            own.push_back(node);
            continue;
        }
        space_->setNode(nullptr, node->fullName());
        --created_;
        ++freed;
    }
    if (own.empty()) createdBySource_.erase(it);
    return freed;
}

void J5OSCManager::logBudgetLine(const std::string& line) {
    const int64_t now = steadySeconds();
    int64_t last = lastBudgetLog_.load();
    // Of several threads arriving in the same second only the one whose exchange succeeds logs;
    // the others drop their line.
    if (now > last && lastBudgetLog_.compare_exchange_strong(last, now)) KXLogString(line);
}

// Sends a message to the nodes its pattern matches, or sheds it when the search is refused or
// gives no result. The lock covers only the accounting, so searches of several ports can overlap
// and each is charged once its cost is known.
void J5OSCManager::dispatchMatching(const Ref<OSCAddressSpace>& space, const std::vector<std::string_view>& patterns,
                                    const Ref<OSCMessage>& msg) {
    const int64_t now = steadySeconds();
    // Each sender has the second's budget of its own (so one cannot starve the others), and all
    // of them together four times as much.
    const long budget = options_.patternTestsPerSecond;
    bool allowed = false;
    {
        std::lock_guard lk(patternLock_);
        // All counts start afresh with a new second, which also keeps the table of senders from
        // growing over time.
        if (patternSecond_ != now) {
            patternSecond_ = now;
            patternTestsAll_ = 0;
            patternTestsBySender_.clear();
        }
        // Past so many senders in a second, the newcomers share one budget.
        uint32_t sender = msg->txAddress();
        if (!patternTestsBySender_.count(sender) && patternTestsBySender_.size() >= kMaxPatternSenders) sender = 0;
        allowed = patternTestsBySender_[sender] < budget && patternTestsAll_ < 4 * budget;
    }
    std::optional<std::vector<Ref<OSCNode>>> nodes;
    if (allowed) {
        size_t tests = 0;
        nodes = space->findNodesMatchingAddressArray(patterns, kMaxPatternTests, &tests);
        // The sender's slot is chosen anew because the table may have been reset or filled during
        // the search. The charge falls in whichever second is then current.
        std::lock_guard lk(patternLock_);
        uint32_t sender = msg->txAddress();
        if (!patternTestsBySender_.count(sender) && patternTestsBySender_.size() >= kMaxPatternSenders) sender = 0;
        patternTestsBySender_[sender] += long(tests);
        patternTestsAll_ += long(tests);
    }
    if (nodes) {
        for (auto& node : *nodes) node->dispatchMessage(msg);
        return;
    }
    // The count covers what was shed since the last log line. Only the logged number is
    // subtracted, so messages shed by other threads in the meantime show up in the next line.
    const long shed = ++shed_;
    if (int64_t last = lastShedLog_.load(); now > last && lastShedLog_.compare_exchange_strong(last, now)) {
        shed_ -= shed;
        KXLog("\t\terr: OSC input shed %ld wildcard message(s), the last %s: matching them is too much work", shed,
              msg->address().c_str());
    }
}

// The entry point for messages from the input ports, running on their threads. The order of the
// tests decides the route: MIDI values first, then dedicated addresses, the two reserved spaces,
// and last the tree below "OSC".
void J5OSCManager::receivedOSCMessage(const Ref<OSCMessage>& msg) {
    if (!msg || msg->address().empty() || !msg->value()) return;
    if (msg->value()->type() == OSCValueType::MIDI) {
        const auto v = msg->value()->midiValue();
        // The status byte is split into kind and channel: 0x93 becomes 0x90 and channel 3. No
        // source is passed, as the message comes from no MIDI port.
        if (auto midi = J5MIDIManager::mainManager())
            midi->receivedMIDI({midi::Message::make(v.status & 0xF0, v.status & 0x0F, v.data1, v.data2)}, nullptr);
        return;
    }
    // With the setting off, wildcard characters are ordinary text and the address is looked up
    // literally.
    const bool wildcards = regex_.load() && msg->wildcardsInAddress();
    if (wildcards && !patternWithinBounds(msg->address())) {
        postNonDetect(msg);
        return;
    }
    {
        std::string dedicatedName;
        {
            std::lock_guard lk(dedicatedLock_);
            // The key is compared with the address as received, before slashes are trimmed. The
            // name is copied so that the lock is released before receivers run, as they may use
            // the dedicated table themselves.
            auto it = dedicated_.find(msg->address());
            if (it != dedicated_.end()) dedicatedName = it->second.toString();
        }
        if (!dedicatedName.empty()) {
            if (wildcards) return;
            if (auto node = space_->findNodeForAddress(std::string(kDedicatedTop) + "/" + dedicatedName))
                node->dispatchMessage(msg);
            return;
        }
    }
    const std::string trimmed = osc::trimFirstAndLastSlashes(msg->address());
    const std::string path = "/" + trimmed;  // the components below view into it
    const std::vector<std::string_view> comps = osc::pathComponents(path);
    if (comps.empty()) return;
    if (comps[0] == "JEXO" || comps[0] == "OSCQUERY") {
        const auto& space = comps[0] == "JEXO" ? space_ : queryspace_;
        // Addresses in the reserved spaces are only looked up; an unknown one is reported as not
        // detected and creates nothing. Wildcards are matched only under JEXO.
        if (wildcards && comps[0] == "JEXO") {
            dispatchMatching(space, comps, msg);
            postNonDetect(msg);
            return;
        }
        if (auto node = space->findNodeForAddressArray(comps, false)) {
            node->dispatchMessage(msg);
            postDetect(node, msg);
        } else {
            postNonDetect(msg);
        }
        return;
    }
    // Other addresses live below "OSC", so /fader/1 reaches /OSC/fader/1. Only a literal address
    // can create nodes; a pattern merely reaches those that exist.
    std::vector<std::string_view> full;
    full.reserve(comps.size() + 1);
    full.push_back("OSC");
    full.insert(full.end(), comps.begin(), comps.end());
    if (wildcards) {
        dispatchMatching(space_, full, msg);
        postNonDetect(msg);
        return;
    }
    if (auto node = findOrCreateForNetwork(full, msg->txAddress())) {
        node->dispatchMessage(msg);
        postDetect(node, msg);
    } else {
        postNonDetect(msg);
    }
}

// The callback takes no time tag, so the messages of a bundle are dispatched at once on the
// caller's thread and skip the ports' queue.
void J5OSCManager::receivedOSCPacket(const uint8_t* data, size_t size) {
    oscpacket::parse(data, size, [this](const Ref<OSCMessage>& msg) { receivedOSCMessage(msg); });
}

Value::Dictionary J5OSCManager::dedicatedSourcesDict() const {
    std::lock_guard lk(dedicatedLock_);
    return dedicated_;
}

// Replaces only the table used for routing. The nodes themselves are brought in line by
// loadDedicatedFromDefaults.
void J5OSCManager::setDedicatedSourcesDict(const Value::Dictionary& dict) {
    std::lock_guard lk(dedicatedLock_);
    dedicated_ = dict;
}

std::string J5OSCManager::getUniqueDedicatedName() const {
    for (int n = 2;; ++n) {
        std::string name = "Ded. OSC " + std::to_string(n);
        if (!space_->findNodeForAddress(std::string(kDedicatedTop) + "/" + name)) return name;
    }
}

void J5OSCManager::saveDedicatedToDefaults() const { dedications::save(kDedicatedKey, dedicatedSourcesDict()); }

void J5OSCManager::loadDedicatedFromDefaults() {
    const Value::Dictionary loaded = UserDefaults::standard().dictionaryForKey(kDedicatedKey);
    // The old table is read before it is replaced, because apply needs both to work from.
    const Value::Dictionary current = dedicatedSourcesDict();
    setDedicatedSourcesDict(loaded);
    dedications::apply(*space_, "/OSC", kDedicatedTop, current, loaded);
}

void J5OSCManager::savePortsToDefaults() const {
    // The preferences save after every edit of the inputs (labels too): announce what they are now.
    if (zeroConf_) zeroConf_->announceInputs();
    Value::Array ins, outs;
    for (auto& p : inputs()) ins.push_back(p->createSnapshot());
    for (auto& p : outputs()) outs.push_back(p->createSnapshot());
    auto& d = UserDefaults::standard();
    d.setObject(kInPortsKey, Value(ins));
    d.setObject(kOutPortsKey, Value(outs));
    d.synchronize();
}

// Replaces the present ports with the saved ones. If no array is stored for a direction, its ports
// are left as they are.
void J5OSCManager::loadPortsFromDefaults() {
    auto& d = UserDefaults::standard();
    Value ins = d.objectForKey(kInPortsKey);
    const bool legacy = !ins.isArray();
    if (legacy) ins = d.objectForKey(kLegacyInPortsKey);
    if (ins.isArray()) {
        deleteAllInputs();
        for (const auto& e : ins.asArray()) {
            if (e.isNumber()) {
                addInputForSetting(uint16_t(e.toInt()));
            } else if (e.isDictionary()) {
                std::string label = e["portLabel"].toString();
                // Labels from the legacy key get the host name in front: "Main" on host "studio"
                // becomes "studio Main". The next save writes the newer key, so the prefix is not
                // added again on later loads.
                if (legacy && !label.empty()) {
                    char host[256] = {0};
                    gethostname(host, sizeof host - 1);
                    label = std::string(host) + " " + label;
                }
                addInputForSetting(uint16_t(e["port"].toInt()), label);
            }
        }
    }
    // Runs even when the saved list was empty or had no usable entry, so there is an input to
    // show; if 1234 is taken it is listed as unopened.
    if (inputs().empty()) addInputForSetting(1234);
    Value outs = d.objectForKey(kOutPortsKey);
    if (outs.isArray()) {
        deleteAllOutputs();
        for (const auto& e : outs.asArray())
            if (e.isDictionary())
                createNewOutputToAddress(e["ip"].toString(), uint16_t(e["port"].toInt()), e["portLabel"].toString());
    }
}
