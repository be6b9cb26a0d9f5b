/*
 * Receives and sends Art-Net DMX over one UDP socket and turns incoming channels into OSC
 * messages. start() binds the socket and runs two threads. One hands packets to handlePacket(),
 * which answers polls, records other nodes and merges DMX data into the ports; the other wakes 44
 * times a second, lets registered writers fill the output ports and sends those that changed. The
 * port lists, each port's data, the socket and the delegate have separate locks, released before
 * delegates and observers that may read the same data are called. createSnapshot() and
 * loadSnapshot() turn the dedicated ports into a Value and back.
 */
#include "app/devices/J5DMXManager.h"

#include <sys/socket.h>
#include <chrono>

#include <cmath>
#include <set>

#include "app/control/ground/ControlNotifications.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetAddress.h"
#include "platform/net/NetInterfaces.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"

namespace {
// A static inside a function is made on first use, so the slot exists even if another file's
// static initializer asks for it.
LockedValue<Ref<J5DMXManager>>& mainSlot() {
    static LockedValue<Ref<J5DMXManager>> slot;
    return slot;
}
constexpr const char* kDedicatedTop = "/Dedicated DMX";
// devices::startUp() reads the saved setup under this same key; the two must stay equal.
constexpr const char* kDefaultsKey = "dmxManager";

std::string channelPath(int number, int channel) {
    return "/DMX/" + std::to_string(number) + "/" + std::to_string(channel);
}
}  // namespace

// ---- port

bool J5DMXPort::setSubNet(long v) {
    if (v < 0 || v > 15) return false;
    subNet_ = int(v);
    return true;
}

bool J5DMXPort::setUniverse(long v) {
    if (v < 0 || v > 15) return false;
    universe_ = int(v);
    return true;
}

std::array<uint8_t, 512> J5DMXPort::channels() const {
    std::lock_guard lk(lock_);
    return channels_;
}

// firstChannel counts from 1, and bytes that fall outside 1 to 512 are dropped: four bytes from
// channel 511 fill 511 and 512 and lose the last two. The flag is set after the data is in place,
// so a send pass that sees it also sees the data.
void J5DMXPort::writeChannels(int firstChannel, const uint8_t* bytes, size_t count) {
    {
        std::lock_guard lk(lock_);
        for (size_t i = 0; i < count; ++i) {
            const long c = long(firstChannel) + long(i);
            if (c >= 1 && c <= 512) channels_[size_t(c - 1)] = bytes[i];
        }
    }
    changed_ = true;
}

void J5DMXPort::zero() {
    std::lock_guard lk(lock_);
    channels_.fill(0);
}

void J5DMXPort::setChannelsDelegate(WeakRef<DMXPortChannelsDelegate> delegate) {
    std::lock_guard lk(delegateLock_);
    channelsDelegate_ = std::move(delegate);
}

// The delegate is held strongly during the call and called without delegateLock_, so it can't
// vanish midway and may replace itself.
void J5DMXPort::tellChannelsUpdated() {
    std::shared_ptr<DMXPortChannelsDelegate> d;
    {
        std::lock_guard lk(delegateLock_);
        d = channelsDelegate_.lock();
    }
    if (d) d->portChannelsUpdated(this);
}

// `edit` runs under the port's lock: no reader sees a half-made change, but senders and receivers
// of this port wait for it.
void J5DMXPort::editChannels(const std::function<void(std::array<uint8_t, 512>&)>& edit) {
    {
        std::lock_guard lk(lock_);
        edit(channels_);
    }
    changed_ = true;
}

// Reads and clears in one step, so a write that comes in between is not lost.
bool J5DMXPort::takeChanged() { return changed_.exchange(false); }

// Flags 0, 1 and 2 mean values of 8, 16 and 24 bits, made of this channel and the ones after it. A
// channel out of range reads as 0, the same as 8-bit.
int J5DMXPort::bitDepthFlag(int channel) const {
    if (channel < 1 || channel > 512) return 0;
    std::lock_guard lk(lock_);
    return depth_[size_t(channel - 1)];
}

bool J5DMXPort::setBitDepthFlag(int channel, long flag) {
    if (channel < 1 || channel > 512 || flag < 0 || flag > 2) return false;
    {
        std::lock_guard lk(lock_);
        depth_[size_t(channel - 1)] = uint8_t(flag);
    }
    // A wide value never reads past channel 512: what is left of it is all it gets.
    if (const int room = 513 - channel; flag + 1 > room)
        KXLog("\t\terr: DMX input %d: channel %d has no room for a %d-bit value, read as %d-bit", number_, channel,
              int(8 * (flag + 1)), 8 * room);
    return true;
}

// ---- manager

Ref<J5DMXManager> J5DMXManager::mainManager() { return mainSlot().get(); }
void J5DMXManager::setMainManager(const Ref<J5DMXManager>& manager) { mainSlot().set(manager); }

J5DMXManager::J5DMXManager(Ref<OSCAddressSpace> space, const Options& options)
    : space_(std::move(space)), options_(options), merge_(options.clock) {}

Ref<J5DMXManager> J5DMXManager::make(Ref<OSCAddressSpace> space, const Options& options) {
    auto m = makeObject<J5DMXManager>(std::move(space), options);
    if (options.startThreads) m->start();
    return m;
}

void J5DMXManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The threads use this object, so they are joined before the base class marks it deleted.
    stop();
    Object::prepareToBeDeleted();
}

bool J5DMXManager::running() const { return status_ == kRunning; }

// The port the socket really has, or 0 when there is none.
uint16_t J5DMXManager::localPort() const {
    std::lock_guard lk(socketLock_);
    return socket_ ? socket_->localPort() : 0;
}

bool J5DMXManager::start() {
    // startLock_ keeps start() and stop() from overlapping; socketLock_ is taken only for short
    // steps within them.
    std::lock_guard startLk(startLock_);
    if (status_ == kRunning) return true;
    uint32_t address = options_.bindAddress;
    {
        std::lock_guard lk(socketLock_);
        // An address set through setArtNetIPAddress() goes before the one in the options; text
        // that can't be parsed is passed over.
        if (artNetAddress_)
            if (auto parsed = net::parseIPv4(*artNetAddress_)) address = *parsed;
    }
    auto socket = net::UDPSocket::bind(address, options_.port);
    if (!socket) {
        KXLog("\t\terr: Art-Net could not bind %s:%u", net::formatIPv4(address).c_str(), unsigned(options_.port));
        status_ = kFailed;
        tellDelegate(nullptr);
        return false;
    }
    int one = 1;
    // Without SO_BROADCAST the kernel refuses to send to 255.255.255.255.
    setsockopt(socket->fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (!socket->setReceiveBufferSize(net::UDPSocket::kInputBufferBytes))
        KXLog("\t\tArt-Net: the kernel gave a receive buffer of %d bytes (asked for %d): a burst may be dropped",
              socket->receiveBufferSize(), net::UDPSocket::kInputBufferBytes);
    {
        std::lock_guard lk(socketLock_);
        socket_ = std::move(socket);
        kernelDrops_.newSocket();
        // The status must be kRunning before the threads start, as both loops end as soon as it is
        // anything else.
        status_ = kRunning;
        // The receive thread gets a plain pointer so that it can wait for packets without holding
        // socketLock_, which would block each send. The socket must therefore outlive the thread;
        // stop() sees to that.
        receiver_ = std::thread([this, s = &*socket_] { receiveLoop(s); });
        sender_ = std::thread([this] { sendLoop(); });
    }
    // exchange() gives the old value, so the note is logged once per manager, however often it is
    // restarted.
    if (outputsReachNoNetwork() && !toldLoopbackOnly_.exchange(true)) KXLog("\t\t%s", kLoopbackOnlyNote);
    return true;
}

void J5DMXManager::stop() {
    std::lock_guard startLk(startLock_);
    {
        std::lock_guard lk(socketLock_);
        // Only a running manager becomes stopped: kFailed stays visible after a failed start().
        if (status_ == kRunning) status_ = kStopped;
        if (socket_) socket_->shutdown();
    }
    // Joined without socketLock_, because the send thread may be waiting for it in sendPacket().
    // Neither thread may call stop() itself, since a thread can't join itself.
    if (receiver_.joinable()) receiver_.join();
    if (sender_.joinable()) sender_.join();
    std::lock_guard lk(socketLock_);
    // Only now has the receive loop let go of its pointer to the socket.
    socket_.reset();
}

// A socket already bound keeps its address until stop() and start(). The poll replies name the new
// one at once.
void J5DMXManager::setArtNetIPAddress(std::optional<std::string> address) {
    std::lock_guard lk(socketLock_);
    artNetAddress_ = std::move(address);
}

std::vector<Value> J5DMXManager::allInterfaces() const {
    return options_.interfaces ? options_.interfaces() : net::allInterfaces();
}

std::vector<std::string> J5DMXManager::networkAddresses() const { return net::networkAddresses(allInterfaces()); }

bool J5DMXManager::outputsReachNoNetwork() const {
    // Only the broadcast target depends on the list of interfaces; with a specific target address
    // this is false.
    return options_.targetAddress == 0xFFFFFFFFu && networkAddresses().empty();
}

void J5DMXManager::setDelegate(WeakRef<DMXPortDelegate> delegate) {
    std::lock_guard lk(delegateLock_);
    delegate_ = std::move(delegate);
}

void J5DMXManager::tellDelegate(J5DMXPort* port) {
    std::shared_ptr<DMXPortDelegate> d;
    {
        std::lock_guard lk(delegateLock_);
        d = delegate_.lock();
    }
    if (d) d->portSetupChanged(port);
}

// The lock keeps stop() from destroying the socket during a send.
bool J5DMXManager::sendPacket(const net::Endpoint& to, const std::vector<uint8_t>& packet) {
    std::lock_guard lk(socketLock_);
    return socket_ && socket_->sendTo(to, packet.data(), packet.size());
}

void J5DMXManager::receiveLoop(net::UDPSocket* socket) {
    std::vector<uint8_t> buffer(2048);
    while (status_ == kRunning) {
        net::Endpoint from;
        uint32_t drops = 0;
        // The wait is limited so that the loop looks at status_ again even when no packet arrives.
        const long n = socket->receive(buffer.data(), buffer.size(), &from, 100, &drops);
        if (drops) kernelDrops_.update(drops);
        kernelDrops_.logIfDue();
        if (n <= 0 || size_t(n) > buffer.size()) continue;
        handlePacket(buffer.data(), size_t(n), from.address);
    }
}

void J5DMXManager::sendLoop() {
    auto next = std::chrono::steady_clock::now();
    while (status_ == kRunning) {
        // 1000000 / 44 is 22727 microseconds, close to the highest rate of a full DMX line. The
        // time is added to the last due time, not to now, so the work of a pass does not stretch
        // the period.
        next += std::chrono::microseconds(1000000 / 44);
        // These replies answer no poll: they go to the target address, where handlePacket()
        // answers a poller directly.
        if (takeReplyToDiscovery())
            for (const auto& reply : pollReplies()) sendPacket({options_.targetAddress, options_.targetPort}, reply);
        sendPass();
        std::this_thread::sleep_until(next);
    }
}

std::vector<std::vector<uint8_t>> J5DMXManager::pollReplies() const {
    uint32_t ip = 0;
    uint16_t port = artnet::kPort;
    {
        std::lock_guard lk(socketLock_);
        // The socket's real port is announced, which differs from the default when the options ask
        // for another.
        if (socket_) port = socket_->localPort();
        if (artNetAddress_) ip = net::parseIPv4(*artNetAddress_).value_or(0);
    }
    // Without a usable set address, the bind address is announced.
    if (!ip) ip = options_.bindAddress;
    // A reply carries one sub-net and at most four ports, so ports are grouped by sub-net and cut
    // into fours. Six ports in sub-net 0 and one in sub-net 1 give replies of 4, 2 and 1 ports
    // with bind indexes 1, 2 and 3. With no dedicated ports there are no replies.
    std::map<int, std::vector<artnet::PollReply::Port>> bySubNet;
    for (auto& p : dedicatedInputs()) bySubNet[p->subNet()].push_back({1, uint8_t(p->universe())});
    for (auto& p : dedicatedOutputs()) bySubNet[p->subNet()].push_back({2, uint8_t(p->universe())});
    std::vector<std::vector<uint8_t>> out;
    uint8_t bindIndex = 1;
    for (auto& [subNet, ports] : bySubNet) {
        for (size_t i = 0; i < ports.size(); i += 4) {
            artnet::PollReply r;
            r.ip = ip;
            r.port = port;
            r.subSwitch = uint8_t(subNet);
            r.shortName = "JEXO5";
            r.longName = "JEXO5 DMX";
            r.ports.assign(ports.begin() + long(i), ports.begin() + long(std::min(ports.size(), i + 4)));
            out.push_back(artnet::buildPollReply(r, bindIndex++));
        }
    }
    return out;
}

int J5DMXManager::sendChangedOutputs() {
    if (!running()) return 0;
    int sent = 0;
    for (auto& port : dedicatedOutputs()) {
        // The flag is taken before the channels are copied. A write between the two goes out now
        // and once more in the next pass; the other way round it could be missed.
        if (!port->takeChanged()) continue;
        const auto bytes = port->channels();
        const auto packet =
            artnet::buildDmx(sequence_.fetch_add(1) ?: 1, 0, port->portAddress(), bytes.data(), bytes.size());
        if (sendPacket({options_.targetAddress, options_.targetPort}, packet)) ++sent;
    }
    return sent;
}

namespace {
struct SendPassWriters {
    std::mutex lock;
    std::vector<std::weak_ptr<DMXSendPassWriter>> list;
};
// One list for the process: each manager's send pass runs the writers in it and passes itself
// along.
SendPassWriters& sendPassWriters() {
    static auto* writers = new SendPassWriters;  // lives for the process: send threads may run at exit
    return *writers;
}
}  // namespace

void J5DMXManager::addSendPassWriter(const std::weak_ptr<DMXSendPassWriter>& writer) {
    auto& w = sendPassWriters();
    std::lock_guard lk(w.lock);
    // Writers are held weakly, and those that are gone are cleared out here, when another is
    // added.
    std::erase_if(w.list, [](const auto& h) { return h.expired(); });
    w.list.push_back(writer);
}

void J5DMXManager::runSendPassWriters(J5DMXManager& manager) {
    // Strong references are gathered under the lock and called after it, so a writer stays alive
    // during its call and may itself add writers.
    std::vector<std::shared_ptr<DMXSendPassWriter>> live;
    {
        auto& w = sendPassWriters();
        std::lock_guard lk(w.lock);
        for (const auto& h : w.list)
            if (auto writer = h.lock()) live.push_back(std::move(writer));
    }
    for (const auto& writer : live) writer->portsWillSend(manager);
}

// The writers go first, so what they put into the ports is sent in this same pass.
int J5DMXManager::sendPass() {
    runSendPassWriters(*this);
    return sendChangedOutputs();
}

// Returns a copy of the list, so callers can go through it while ports are added or deleted.
std::vector<Ref<J5DMXPort>> J5DMXManager::dedicatedInputs() const {
    std::lock_guard lk(portsLock_);
    return inputs_;
}

std::vector<Ref<J5DMXPort>> J5DMXManager::dedicatedOutputs() const {
    std::lock_guard lk(portsLock_);
    return outputs_;
}

int J5DMXManager::nextInputNumberLocked(const std::vector<Ref<J5DMXPort>>& inputs) const {
    // The smallest number no input has: deleting a port never makes two share /DMX/n.
    for (int n = 1;; ++n) {
        bool taken = false;
        for (auto& p : inputs) taken = taken || p->number_ == n;
        if (!taken) return n;
    }
}

// Inputs and outputs share one range of addresses here; the ports in receivers_ are not counted.
// The caller holds portsLock_, as for the other methods whose names end in Locked.
uint16_t J5DMXManager::nextFreeAddressLocked() const {
    std::set<int> taken;
    for (const auto* list : {&inputs_, &outputs_})
        for (const Ref<J5DMXPort>& p : *list) taken.insert(p->portAddress());
    // One past the unbroken run from 0: ports at 0, 1 and 3 give 2; ports at 1 and 2 give 0.
    int address = 0;
    while (taken.count(address)) ++address;
    // With 0 to 255 all in use the search ends at 256; the new port then shares 255, the highest
    // address that fits sub-net and universe.
    return uint16_t(std::min(address, 255));
}

void J5DMXManager::placeAtFreeAddressLocked(J5DMXPort& port) const {
    const uint16_t address = nextFreeAddressLocked();
    // Address 18 becomes sub-net 1, universe 2.
    port.setSubNet(address / 16);
    port.setUniverse(address % 16);
}

Ref<J5DMXPort> J5DMXManager::makeInput(int number) {
    auto port = J5DMXPort::make(J5DMXPort::Receiving);
    port->number_ = number;
    port->nodes_.reserve(512);
    for (int c = 1; c <= 512; ++c) {
        auto node = space_->findNodeForAddress(channelPath(number, c), true);
        if (node) {
            node->setHiddenInMenu(true);
            node->setNodeType(kOSCNodeTypeNumber);
        }
        // A missing node is stored as null too: entry c - 1 must stay channel c, and
        // updateNodeValues() wants all 512 entries.
        port->nodes_.push_back(node);
    }
    return port;
}

Ref<J5DMXPort> J5DMXManager::createNewDedicatedInput() {
    int number;
    {
        std::lock_guard lk(portsLock_);
        number = nextInputNumberLocked(inputs_);
    }
    // The 512 nodes are made outside portsLock_, so the send and receive threads are not held up
    // meanwhile.
    auto port = makeInput(number);
    {
        std::lock_guard lk(portsLock_);
        placeAtFreeAddressLocked(*port);
        inputs_.push_back(port);
    }
    replyToDiscovery_ = true;
    return port;
}

Ref<J5DMXPort> J5DMXManager::createNewDedicatedOutput() {
    auto port = J5DMXPort::make(J5DMXPort::Sending);
    {
        std::lock_guard lk(portsLock_);
        placeAtFreeAddressLocked(*port);
        outputs_.push_back(port);
    }
    replyToDiscovery_ = true;
    return port;
}

// Makes a port that gets incoming data and tells its channel delegate, but has no OSC nodes and
// appears in neither snapshots nor poll replies. An address out of range gives nullptr.
Ref<J5DMXPort> J5DMXManager::createNewReceiverWithSubNet(long subNet, long universe) {
    auto port = J5DMXPort::make(J5DMXPort::Receiving);
    if (!port->setSubNet(subNet) || !port->setUniverse(universe)) return nullptr;
    std::lock_guard lk(portsLock_);
    receivers_.push_back(port);
    return port;
}

void J5DMXManager::deletePort(const Ref<J5DMXPort>& port) {
    {
        std::lock_guard lk(portsLock_);
        // An element's own port leaves quietly: the set-up others see did not change.
        if (std::erase(receivers_, port)) return;
    }
    // Posted without portsLock_, so observers can read the port lists: the old setup here, the new
    // one after the second notification.
    NotificationCenter::defaultCenter().post(KXDMXSetupAboutToChangeNotification, selfRef<Object>());
    {
        std::lock_guard lk(portsLock_);
        std::erase(inputs_, port);
        std::erase(outputs_, port);
    }
    replyToDiscovery_ = true;
    NotificationCenter::defaultCenter().post(KXDMXSetupChangedNotification, selfRef<Object>());
}

bool J5DMXManager::moveDedicatedPort(bool inputs, long from, long to) {
    {
        std::lock_guard lk(portsLock_);
        auto& list = inputs ? inputs_ : outputs_;
        const long count = long(list.size());
        if (from < 0 || from >= count || to < 0 || to >= count) return false;
        if (from == to) return true;
        auto port = list[size_t(from)];
        list.erase(list.begin() + from);
        // `to` is the position in the finished list: moving 0 to 2 in A B C D gives B C A D.
        list.insert(list.begin() + to, port);
    }
    replyToDiscovery_ = true;
    return true;
}

// Naming a channel moves its node: channel 7 of input 2 goes from "/DMX/2/7" to "/Dedicated DMX/"
// and the name, and an empty name brings it back. A channel that already has the name counts as
// done. False means a bad input, channel or name, a name in use, or a failed move.
bool J5DMXManager::setChannelName(const Ref<J5DMXPort>& input, int channel, const std::string& name) {
    if (!input || input->portMode() != J5DMXPort::Receiving || channel < 1 || channel > 512) return false;
    auto node = input->nodes_[size_t(channel - 1)];
    if (!node) return false;
    if (name.empty()) {
        const std::string home = channelPath(input->number_, channel);
        if (node->fullName() == home) return true;
        if (!space_->renameAddress(node->fullName(), home)) return false;
        node->setHiddenInMenu(true);
        node->setNodeName(std::to_string(channel));
        return true;
    }
    // "/" would split the name into two path levels, and the others are pattern or reserved
    // characters in OSC addresses.
    if (name.find_first_of("/*?[]{},#") != std::string::npos || !osc::isValidNodeName(name)) return false;
    const std::string to = std::string(kDedicatedTop) + "/" + name;
    if (node->fullName() == to) return true;
    if (space_->findNodeForAddress(to)) return false;  // in use
    if (!space_->renameAddress(node->fullName(), to)) return false;
    node->setHiddenInMenu(false);
    return true;
}

// The name is not stored with the port: it is read from where the node stands, and a node outside
// the dedicated top has none.
std::string J5DMXManager::channelName(const Ref<J5DMXPort>& input, int channel) const {
    if (!input || channel < 1 || channel > 512 || input->nodes_.empty()) return {};
    auto node = input->nodes_[size_t(channel - 1)];
    if (!node) return {};
    auto parent = node->parentNode();
    return parent && parent->fullName() == kDedicatedTop ? node->nodeName() : std::string();
}

bool J5DMXManager::pollReplyAllowed(uint32_t to) {
    // A poll costs little to send and its replies much more: each address is answered at
    // most every kPollReplyIntervalMs, and all of them together kMaxPollRepliesPerSecond times.
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    std::lock_guard lk(pollLock_);
    if (now - pollSecond_ >= std::chrono::seconds(1)) {
        pollSecond_ = now;
        pollRepliesThisSecond_ = 0;
    }
    // Counts polls answered, not packets sent: one poll may bring several replies. A refused poll
    // uses up nothing.
    if (pollRepliesThisSecond_ >= kMaxPollRepliesPerSecond) return false;
    auto it = lastPollReply_.find(to);
    if (it != lastPollReply_.end() && now - it->second < std::chrono::milliseconds(kPollReplyIntervalMs)) return false;
    // The table of addresses is bounded. When it is full, entries old enough to be answered again
    // are dropped, as they no longer hold anything back; if none are, the new address gets no
    // reply.
    if (it == lastPollReply_.end() && lastPollReply_.size() >= kMaxDetectedNodes) {
        std::erase_if(lastPollReply_, [&](const auto& entry) {
            return now - entry.second >= std::chrono::milliseconds(kPollReplyIntervalMs);
        });
        if (lastPollReply_.size() >= kMaxDetectedNodes) return false;
    }
    lastPollReply_[to] = now;
    ++pollRepliesThisSecond_;
    return true;
}

void J5DMXManager::handlePacket(const uint8_t* data, size_t size, uint32_t fromAddress) {
    const auto op = artnet::opCode(data, size);
    if (!op) return;
    if (*op == artnet::kOpPoll) {
        if (!pollReplyAllowed(fromAddress)) return;
        // Replies go to the sender's address but to the configured target port, not to the port
        // the poll came from.
        for (const auto& reply : pollReplies()) sendPacket({fromAddress, options_.targetPort}, reply);
        return;
    }
    if (*op == artnet::kOpPollReply) {
        auto reply = artnet::parsePollReply(data, size);
        if (!reply) return;
        bool changed = false;
        {
            std::lock_guard lk(nodesLock_);
            for (size_t i = 0; i < reply->ports.size(); ++i) {
                const auto& p = reply->ports[i];
                // Address, port, place in the reply and mode identify an entry, so a node that
                // announces itself again replaces its record. A reply that gives no address is
                // filed under the sender's.
                const std::string key = net::formatIPv4(reply->ip ? reply->ip : fromAddress) + ":" +
                                        std::to_string(reply->port) + ":" + std::to_string(i) + ":" +
                                        std::to_string(p.portMode);
                Value record = Value::dictionary({{"longName", Value(reply->longName)},
                                                  {"ip", Value(net::formatIPv4(reply->ip ? reply->ip : fromAddress))},
                                                  {"port", Value(int(reply->port))},
                                                  {"subNet", Value(int(reply->subSwitch))},
                                                  {"universe", Value(int(p.universe))},
                                                  {"portMode", Value(p.portMode)}});
                auto it = detected_.find(key);
                if (it != detected_.end() && it->second == record) continue;
                // A full table takes no new entries but still updates the ones it has.
                if (it == detected_.end() && detected_.size() >= kMaxDetectedNodes) continue;
                detected_[key] = record;
                changed = true;
            }
        }
        // One notification per reply, however many of its ports changed.
        if (changed) NotificationCenter::defaultCenter().post(KXDMXDetectedNodesChangedNotification, selfRef<Object>());
        return;
    }
    if (*op != artnet::kOpDmx) return;
    auto packet = artnet::parseDmx(data, size);
    // The bits above the lowest eight are the Art-Net net. Ports here have only a sub-net and a
    // universe, so data for any net but 0 is ignored.
    if (!packet || (packet->portAddress >> 8) != 0) return;
    const std::optional<artnet::ArtNetMerge::Output> merged =
        merge_.take(packet->portAddress, fromAddress, packet->data);
    if (!merged) return;
    const auto first = merged->channels.begin(), last = first + long(merged->length);
    std::vector<Ref<J5DMXPort>> receivers;
    {
        std::lock_guard lk(portsLock_);
        receivers = receivers_;
    }
    for (auto& port : receivers) {
        if (port->portMode() != J5DMXPort::Receiving || port->portAddress() != packet->portAddress) continue;
        {
            std::lock_guard lk(port->lock_);
            // Only the merged length is copied: with 100 channels, 101 to 512 keep their earlier
            // values.
            std::copy(first, last, port->channels_.begin());
        }
        port->tellChannelsUpdated();
    }
    for (auto& port : dedicatedInputs()) {
        if (port->portAddress() != packet->portAddress) continue;
        std::array<uint8_t, 512> bytes;
        std::array<uint8_t, 512> depth;
        {
            std::lock_guard lk(port->lock_);
            std::copy(first, last, port->channels_.begin());
            // Both arrays are copied under one lock and used after it, because updateNodeValues()
            // takes the same lock and sends messages that may run other code.
            bytes = port->channels_;
            depth = port->depth_;
        }
        updateNodeValues(port, bytes, depth);
    }
}

void J5DMXManager::startDetect() {
    for (const Ref<J5DMXPort>& port : dedicatedInputs()) port->startDMXDetect();
}

// Turns the changed bytes of an input into one OSC message per value, scaled to 0 to 1. The last
// data seen is kept in the port, so unchanged channels send nothing. Values before scaling go to
// finalChannelData_, where -1 marks a byte that became part of a wider value before it.
void J5DMXManager::updateNodeValues(const Ref<J5DMXPort>& port, const std::array<uint8_t, 512>& ch,
                                    const std::array<uint8_t, 512>& depth) {
    if (port->nodes_.size() != 512) return;
    std::array<uint8_t, 512>& last = port->lastChannelData_;
    std::array<int32_t, 512> final;
    {
        std::lock_guard lk(port->lock_);
        // Starts from the earlier values, so channels that don't change keep theirs.
        final = port->finalChannelData_;
    }
    std::vector<Ref<OSCNode>> changedUnnamed;
    int skip = 0;
    for (int k = 0; k < 512; ++k) {
        const size_t i = size_t(k);
        if (skip > 0) {
            --skip;
            last[i] = ch[i];
            final[i] = -1;
            continue;
        }
        const Ref<OSCNode>& node = port->nodes_[i];
        if (!node) continue;
        const int d = depth[i];
        if (d > 2) continue;
        // The bytes this channel's value is made of: as many as its depth asks, never past 512.
        const int width = std::min(d + 1, 512 - k);
        bool changed = false;
        for (int b = 0; b < width; ++b) changed = changed || ch[i + size_t(b)] != last[i + size_t(b)];
        if (!changed) continue;
        int32_t v = 0;
        for (int b = 0; b < width; ++b) v = v * 256 + ch[i + size_t(b)];
        // The first byte is the highest: bytes 1 and 128 of a 16-bit value give 1 * 256 + 128 =
        // 384, and 384 / 65535 is about 0.0059. Full bytes give exactly 1 at each width.
        const double x = double(v) / double((int64_t{1} << (8 * width)) - 1);
        skip = d;
        final[i] = v;
        if (auto msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addDouble(x);
            node->dispatchMessage(msg);
        }
        last[i] = ch[i];
        // Channels that already have a name are left out: only unnamed ones count as detected.
        if (channelName(port, k + 1).empty()) changedUnnamed.push_back(node);
    }
    {
        std::lock_guard lk(port->lock_);
        port->finalChannelData_ = final;
    }
    const size_t n = changedUnnamed.size();
    const bool detecting = port->detect_.load();
    // One to three changed channels are reported even when no detection was started; more than
    // that, as when a whole scene changes, only while detecting. The first of them is the one
    // reported, and the report ends the detection.
    if (n >= 1 && (n < 4 || (detecting && n < 513))) {
        port->detect_ = false;
        controlnotes::postDetect(KXDMXDetectedNotification, changedUnnamed.front(), port);
    }
}

std::array<int32_t, 512> J5DMXPort::finalChannelData() const {
    std::lock_guard lk(lock_);
    return finalChannelData_;
}

std::vector<Value> J5DMXManager::detectedNodes() const {
    std::lock_guard lk(nodesLock_);
    std::vector<Value> out;
    for (auto& [_, v] : detected_) out.push_back(v);
    return out;
}

// Answers come in later through handlePacket(), so the manager must be running for any to be
// recorded.
void J5DMXManager::pollForDiscovery() {
    sendPacket({options_.targetAddress, options_.targetPort}, artnet::buildPoll());
}

// The input numbers are not saved: loadSnapshot() counts the inputs from 1 in list order.
Value J5DMXManager::createSnapshot() const {
    Value::Array ins, outs;
    for (auto& p : dedicatedInputs()) {
        Value::Array channels;
        for (int c = 1; c <= 512; ++c) {
            const std::string name = channelName(p, c);
            const int depth = p->bitDepthFlag(c);
            // Unnamed 8-bit channels are the default and left out, so an untouched input saves an
            // empty list.
            if (name.empty() && depth == 0) continue;
            Value ch = Value::dictionary({{"index", Value(c)}, {"bitDepth", Value(depth)}});
            if (!name.empty()) ch.set("nodeName", Value(name));
            channels.push_back(ch);
        }
        ins.push_back(Value::dictionary(
            {{"subNet", Value(p->subNet())}, {"universe", Value(p->universe())}, {"channels", Value(channels)}}));
    }
    for (auto& p : dedicatedOutputs())
        outs.push_back(Value::dictionary({{"subNet", Value(p->subNet())}, {"universe", Value(p->universe())}}));
    return Value::dictionary({{"inputs", Value(ins)}, {"outputs", Value(outs)}});
}

void J5DMXManager::loadSnapshot(const Value& snapshot) {
    if (!snapshot.isDictionary()) return;
    auto self = selfRef<Object>();
    NotificationCenter::defaultCenter().post(KXDMXSetupAboutToChangeNotification, self);
    std::vector<Ref<J5DMXPort>> ins, outs;
    int number = 1;
    // Anything that is not an array is read as an empty list, and entries that are not
    // dictionaries are skipped without using up a number.
    for (const auto& e : snapshot["inputs"].isArray() ? snapshot["inputs"].asArray() : Value::Array()) {
        if (!e.isDictionary()) continue;
        auto port = makeInput(number++);
        // A value out of range is refused by the setter, and the port keeps the one it was made
        // with.
        port->setSubNet(e["subNet"].toInt());
        port->setUniverse(e["universe"].toInt());
        for (const auto& ch : e["channels"].isArray() ? e["channels"].asArray() : Value::Array()) {
            const int c = int(ch["index"].toInt());
            if (c < 1 || c > 512) continue;
            port->setBitDepthFlag(c, ch["bitDepth"].toInt());
            const std::string name = ch["nodeName"].toString();
            if (name.empty()) continue;
            // A channel already named by the setup being replaced keeps its node.
            if (auto named = space_->findNodeForAddress(std::string(kDedicatedTop) + "/" + name))
                port->nodes_[size_t(c - 1)] = named;
            else
                setChannelName(port, c, name);
        }
        ins.push_back(port);
    }
    for (const auto& e : snapshot["outputs"].isArray() ? snapshot["outputs"].asArray() : Value::Array()) {
        if (!e.isDictionary()) continue;
        auto port = J5DMXPort::make(J5DMXPort::Sending);
        port->setSubNet(e["subNet"].toInt());
        port->setUniverse(e["universe"].toInt());
        outs.push_back(port);
    }
    {
        std::lock_guard lk(portsLock_);
        // The new lists are complete before they are swapped in, so other threads see the old
        // setup or the new one. The old ports end up in `ins` and `outs` and are let go when the
        // method returns, outside the lock.
        inputs_.swap(ins);
        outputs_.swap(outs);
    }
    NotificationCenter::defaultCenter().post(KXDMXSetupChangedNotification, self);
    // nullptr tells the delegate that no single port is meant.
    tellDelegate(nullptr);
}

void J5DMXManager::saveDedicatedToDefaults() const {
    auto& d = UserDefaults::standard();
    d.setObject(kDefaultsKey, createSnapshot());
    d.synchronize();
}
