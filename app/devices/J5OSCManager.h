#pragma once
// The OSC manager: the user's UDP input and output ports, the extra input port of the
// OSCQuery server, and the routing of every received message into the main address space
// ("/OSC/..."), directly ("/JEXO/...") or into the OSCQuery address space ("/OSCQUERY/...").
// Network input may create only a bounded number of nodes, counted per sender address: past its
// budget a sender's oldest unbound nodes (leaves no object listens to) are freed to make room,
// and when none can be it only looks up.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/OSCPacket.h"
#include "platform/net/Sockets.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/zeroconf/ZeroConf.h"

inline constexpr const char* KXOSCNonDetectNotification = "KXOSCNonDetectNotification";
inline constexpr const char* OSCOutPortsChangedNotification = "OSCOutPortsChangedNotification";
inline constexpr const char* OSCInPortsChangedNotification = "OSCInPortsChangedNotification";
inline constexpr const char* KXOSCOutPortDeletionNotification = "KXOSCOutPortDeletionNotification";

class J5OSCManager;
class J5OSCZeroConfManager;

// A UDP input: one receive thread hands each parsed message to its handler. A message in a bundle
// whose time tag lies ahead is handed over when the clock reaches it (in arrival order among
// equal tags): held kMaxHoldSeconds at most, kMaxPendingMessages at most per port and a share
// of them for each sender address holding some: kMaxPendingMessages divided among the senders,
// kMaxPendingPerSender at most (past that the message is dropped and counted). A sender below
// its share while the queue is full takes the place of the latest message of the sender holding
// the most. Each bound, when it bites, says so in the log once a second.
class J5OSCInPort : public Object {
    friend struct ::ObjectFactory;

public:
    using Handler = std::function<void(const Ref<OSCMessage>&)>;
    // Now, in time-tag seconds (since 1900).
    using Clock = std::function<double()>;
    // Largest datagram taken; longer ones are dropped whole.
    static constexpr size_t kMaxDatagram = 32 * 1024;
    static constexpr double kMaxHoldSeconds = 60;
    static constexpr size_t kMaxPendingMessages = 4096;
    static constexpr size_t kMaxPendingPerSender = kMaxPendingMessages / 4;
    // nullptr when the port cannot be bound. Without a clock, the system clock.
    static Ref<J5OSCInPort> initWithPort(uint32_t bindAddress, uint16_t port, std::string label, Handler handler,
                                         Clock clock = nullptr);
    // A stored input whose port could not be bound: it keeps the setting and receives nothing.
    static Ref<J5OSCInPort> unopened(uint16_t port, std::string label);
    void prepareToBeDeleted() override;
    bool isOpen() const { return socket_.has_value(); }
    uint16_t port() const { return port_; }
    std::string portLabel() const;
    void setPortLabel(const std::string& label);
    Value createSnapshot() const;
    std::string description() const override;
    long droppedPackets() const { return dropped_.load(); }
    // Datagrams the kernel dropped before this input could read them (its queue was full).
    uint64_t kernelDrops() const { return kernelDrops_.total(); }
    long receivedMessages() const { return received_.load(); }
    // Messages waiting for their time tags.
    size_t pendingMessages() const { return pendingCount_.load(); }

protected:
    J5OSCInPort(net::UDPSocket socket, std::string label, Handler handler);
    J5OSCInPort(uint16_t port, std::string label);

private:
    void run();
    // A parsed message: handed over now, or held for its time tag.
    void take(const Ref<OSCMessage>& msg, uint64_t timeTag);
    void deliverDue();
    // Makes room for a sender below its share.
    void dropLatestOfLargestSender();
    struct Pending {
        double due;
        uint64_t order;
        Ref<OSCMessage> msg;
        uint32_t sender;
    };
    static bool later(const Pending& a, const Pending& b) {
        return a.due > b.due || (a.due == b.due && a.order > b.order);
    }
    std::optional<net::UDPSocket> socket_;
    Clock clock_;
    std::vector<Pending> pending_;                          // a heap, soonest first; the receive thread's only
    std::unordered_map<uint32_t, size_t> pendingBySender_;  // the receive thread's only
    uint64_t pendingOrder_ = 0;
    std::atomic<size_t> pendingCount_{0};
    double lastHoldLog_ = 0, lastFullLog_ = 0;
    uint16_t port_;
    mutable std::mutex labelLock_;
    std::string label_;
    Handler handler_;
    std::atomic<bool> running_{true};
    std::atomic<long> dropped_{0}, received_{0};
    net::KernelDrops kernelDrops_;
    std::thread thread_;
};

// A UDP output to one address and port.
class J5OSCOutPort : public OSCOutPort {
    friend struct ::ObjectFactory;

public:
    static Ref<J5OSCOutPort> make(const std::string& address, uint16_t port, const std::string& label);
    bool sendThisMessage(const Ref<OSCMessage>& msg) override;
    bool sendPacket(const std::vector<uint8_t>& bytes);
    uint32_t rawAddress() const;
    Value createSnapshot() const;
    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    J5OSCOutPort(std::string label, std::string address, uint16_t port, net::UDPSocket socket)
        : OSCOutPort(std::move(label), std::move(address), port), socket_(std::move(socket)) {}

private:
    net::UDPSocket socket_;
};

class J5OSCManager : public Object {
    friend struct ::ObjectFactory;

public:
    struct Options {
        uint32_t bindAddress = 0;            // inputs bind here (0: every interface)
        uint16_t oscQueryInPortBase = 3546;  // the extra port is the first free one from here
        int oscQueryInPortAttempts = 64;
        long patternTestsPerSecond = 1000000;  // names wildcard messages may test in a second
        J5OSCInPort::Clock clock;              // what bundles' time tags are read against
        // Announces the inputs and makes outputs for the services found (nullptr: no zero-conf).
        std::shared_ptr<zeroconf::Backend> zeroConf;
        // This computer's IPv4 addresses, for telling its own services (nullptr: the interfaces').
        std::function<std::vector<std::string>()> hostAddresses;
    };
    // Bounds on what network input may create in the main address space: kMaxNetworkNodes for
    // each sender address, four times as many in all.
    static constexpr long kMaxNetworkNodes = 4096;
    static constexpr long kMaxNetworkNodesInAll = 4 * kMaxNetworkNodes;
    static constexpr size_t kMaxNetworkDepth = 16;
    static constexpr size_t kMaxNetworkAddress = 512;
    static constexpr size_t kMaxPatternLength = 256;
    static constexpr int kMaxPatternAlternatives = 32;
    // The names one wildcard message may test; a message past it, or past the names its sender's
    // messages may test in a second (Options; all senders together four times as many), is
    // shed (and the log says so).
    static constexpr size_t kMaxPatternTests = 8192;

    static Ref<J5OSCManager> mainManager();
    static void setMainManager(const Ref<J5OSCManager>& manager);
    static Ref<J5OSCManager> make(Ref<OSCAddressSpace> mainSpace, const Options& options);
    void prepareToBeDeleted() override;

    const Ref<OSCAddressSpace>& addressSpace() const { return space_; }
    const Ref<OSCAddressSpace>& oscQueryAddressSpace() const { return queryspace_; }
    // nullptr when no port of the range could be bound.
    Ref<J5OSCInPort> oscQueryInPort() const { return queryInPort_; }
    // nullptr without a zero-conf backend.
    J5OSCZeroConfManager* zeroConfManager() const { return zeroConf_.get(); }

    // nullptr when the port cannot be bound.
    Ref<J5OSCInPort> createNewInputForPort(uint16_t port, const std::string& label = "");
    // A setting's input: when its port cannot be bound (another program holds it) the failure
    // is logged and an unopened input keeps the setting; nullptr only for port 0.
    Ref<J5OSCInPort> addInputForSetting(uint16_t port, const std::string& label = "");
    void deleteInput(const Ref<J5OSCInPort>& port);
    void deleteAllInputs();
    std::vector<Ref<J5OSCInPort>> inputs() const;
    Ref<J5OSCOutPort> createNewOutputToAddress(const std::string& address, uint16_t port, const std::string& label);
    void deleteOutput(const Ref<J5OSCOutPort>& port);
    void deleteAllOutputs();
    std::vector<Ref<J5OSCOutPort>> outputs() const;
    Ref<J5OSCOutPort> findOutputWithLabel(const std::string& label) const;
    Ref<J5OSCOutPort> findOutputWithRawAddress(uint32_t address, uint16_t port) const;
    std::string defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) const;
    std::string getUniqueInputLabel() const;

    // Hands one message to the address space (the input ports' and the OSCQuery server's road).
    void receivedOSCMessage(const Ref<OSCMessage>& msg);
    // Parses a packet and routes each message (the OSCQuery WebSocket's road).
    void receivedOSCPacket(const uint8_t* data, size_t size);

    void setOSCRegexEnabled(bool flag) { regex_.store(flag); }
    bool oscRegexEnabled() const { return regex_.load(); }
    long networkCreatedNodes() const { return created_.load(); }

    Value::Dictionary dedicatedSourcesDict() const;
    void setDedicatedSourcesDict(const Value::Dictionary& dict);
    std::string getUniqueDedicatedName() const;
    void saveDedicatedToDefaults() const;
    void loadDedicatedFromDefaults();
    void savePortsToDefaults() const;
    void loadPortsFromDefaults();

protected:
    J5OSCManager(Ref<OSCAddressSpace> mainSpace, const Options& options);

private:
    Ref<OSCNode> findOrCreateForNetwork(const std::vector<std::string_view>& components, uint32_t source);
    // Frees up to `wanted` of the source's oldest unbound nodes, none of `keep` (createLock_
    // held); how many went.
    long freeOldestNodesLocked(uint32_t source, long wanted, const std::vector<Ref<OSCNode>>& keep);
    // Logs at most one budget line a second.
    void logBudgetLine(const std::string& line);
    static bool patternWithinBounds(std::string_view address);
    // Hands a wildcard message to the nodes it matches, within the work bounds.
    void dispatchMatching(const Ref<OSCAddressSpace>& space, const std::vector<std::string_view>& patterns,
                          const Ref<OSCMessage>& msg);

    Ref<OSCAddressSpace> space_;
    Ref<OSCAddressSpace> queryspace_;
    Options options_;
    Ref<J5OSCInPort> queryInPort_;
    std::shared_ptr<J5OSCZeroConfManager> zeroConf_;
    std::atomic<bool> regex_{false};
    std::atomic<long> created_{0};  // entries in createdBySource_
    std::mutex createLock_;
    // The nodes each sender's input made, about oldest first.
    std::map<uint32_t, std::deque<WeakRef<OSCNode>>> createdBySource_;
    std::atomic<int64_t> lastBudgetLog_{0};
    static constexpr size_t kMaxPatternSenders = 1024;
    std::mutex patternLock_;
    int64_t patternSecond_ = 0;  // the second the counts below are of
    long patternTestsAll_ = 0;
    std::map<uint32_t, long> patternTestsBySender_;
    std::atomic<long> shed_{0};  // shed since the last log line
    std::atomic<int64_t> lastShedLog_{0};
    mutable std::mutex portsLock_;
    std::vector<Ref<J5OSCInPort>> inputs_;
    std::vector<Ref<J5OSCOutPort>> outputs_;
    mutable std::mutex dedicatedLock_;
    Value::Dictionary dedicated_;
};
