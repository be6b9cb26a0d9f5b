#pragma once
// The DMX manager: dedicated Art-Net input ports that publish their 512 channels below
// /DMX/<n>/<channel> (or /Dedicated DMX/<name> for named channels), dedicated output ports
// that writers fill and a send thread transmits, and the Art-Net nodes that answered a poll.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/ArtNet.h"
#include "platform/net/ArtNetMerge.h"
#include "platform/net/Sockets.h"
#include "platform/osc/OSCAddressSpace.h"

inline constexpr const char* KXDMXSetupAboutToChangeNotification = "KXDMXSetupAboutToChangeNotification";
inline constexpr const char* KXDMXSetupChangedNotification = "KXDMXSetupChangedNotification";
inline constexpr const char* KXDMXDetectedNodesChangedNotification = "KXDMXDetectedNodesChangedNotification";

class J5DMXPort;

// Told by a receiving port of an element when a packet filled its channels (on the receive
// thread) or the port's set-up changed.
class DMXPortChannelsDelegate {
public:
    virtual ~DMXPortChannelsDelegate() = default;
    virtual void portChannelsUpdated(J5DMXPort* port) = 0;
    virtual void portSetupChanged(J5DMXPort* port) {}
};

class J5DMXPort : public Object {
    friend struct ::ObjectFactory;

public:
    enum Mode { Off = 0, Receiving = 1, Sending = 2 };
    static Ref<J5DMXPort> make(Mode mode) { return makeObject<J5DMXPort>(mode); }

    Mode portMode() const { return Mode(mode_.load()); }
    // Receivers of elements switch between Off and Receiving; dedicated ports keep their mode.
    void setPortMode(Mode mode) { mode_.store(int(mode)); }
    // Every channel byte 0.
    void zero();
    void setChannelsDelegate(WeakRef<DMXPortChannelsDelegate> delegate);
    int subNet() const { return subNet_.load(); }
    int universe() const { return universe_.load(); }
    // 0..15; anything else is refused and the old value kept.
    bool setSubNet(long v);
    bool setUniverse(long v);
    uint16_t portAddress() const { return uint16_t(subNet() * 16 + universe()); }

    std::array<uint8_t, 512> channels() const;
    // Bytes from a 1-based channel on; past 512 dropped. Marks the port changed.
    void writeChannels(int firstChannel, const uint8_t* bytes, size_t count);
    // Edits the bytes in place under the port's lock (writers that read what they keep, like the
    // fixtures' pass), then marks the port changed.
    void editChannels(const std::function<void(std::array<uint8_t, 512>&)>& edit);
    bool takeChanged();  // true once after each change
    void setChanged() { changed_ = true; }

    // Inputs: bit depth per channel (0 8-bit, 1 16-bit, 2 24-bit); 3 and up are refused.
    int bitDepthFlag(int channel) const;
    bool setBitDepthFlag(int channel, long flag);
    // Inputs: the published number n (/DMX/n/...).
    int portNumber() const { return number_; }
    // Inputs: per channel, the integer last dispatched from it (8-, 16- or 24-bit), or -1 for a
    // channel taken as a lower byte of a wider value.
    std::array<int32_t, 512> finalChannelData() const;
    // Inputs: the next change of 1 to 512 unnamed channels is announced as detected (one
    // port at a time: a port that announces turns only its own detect off).
    void startDMXDetect() { detect_ = true; }
    bool detecting() const { return detect_.load(); }

protected:
    explicit J5DMXPort(Mode mode) : mode_(int(mode)) {}

private:
    friend class J5DMXManager;
    std::atomic<int> mode_;
    std::mutex delegateLock_;
    WeakRef<DMXPortChannelsDelegate> channelsDelegate_;
    void tellChannelsUpdated();
    std::atomic<int> subNet_{0}, universe_{0};
    mutable std::mutex lock_;
    std::array<uint8_t, 512> channels_{};
    std::array<uint8_t, 512> depth_{};
    std::atomic<bool> changed_{false};
    int number_ = 0;
    std::vector<Ref<OSCNode>> nodes_;  // inputs: one per channel
    // Inputs, written on the receive thread only: the bytes of the previous update and what
    // each channel last dispatched.
    std::array<uint8_t, 512> lastChannelData_{};
    std::array<int32_t, 512> finalChannelData_{};
    std::atomic<bool> detect_{false};
};

// Told of changes to the manager's set-up; called on the manager's threads (nil port: the
// whole set-up, or Art-Net failed to start: see status()).
class DMXPortDelegate {
public:
    virtual ~DMXPortDelegate() = default;
    virtual void portSetupChanged(J5DMXPort* port) = 0;
};

class J5DMXManager;

// Writes outputs at the start of every send pass, before the changed outputs go out (the DMX
// fixtures). Called on the manager's send thread.
class DMXSendPassWriter {
public:
    virtual ~DMXSendPassWriter() = default;
    virtual void portsWillSend(J5DMXManager& manager) = 0;
};

class J5DMXManager : public Object {
    friend struct ::ObjectFactory;

public:
    struct Options {
        uint32_t bindAddress = 0;
        uint16_t port = artnet::kPort;
        uint32_t targetAddress = 0xFFFFFFFFu;  // where outputs are sent
        uint16_t targetPort = artnet::kPort;
        bool startThreads = true;  // start at once (on bindAddress)
        // The machine's interfaces (net::allInterfaces when empty; tests give their own).
        std::function<std::vector<Value>()> interfaces;
        // What the merge of two sources on a universe reads (nullptr: the steady clock).
        artnet::ArtNetMerge::Clock clock;
    };
    enum Status { kStopped = 0, kRunning = 1, kFailed = 2 };
    static constexpr size_t kMaxDetectedNodes = 256;

    static Ref<J5DMXManager> mainManager();
    static void setMainManager(const Ref<J5DMXManager>& manager);
    static Ref<J5DMXManager> make(Ref<OSCAddressSpace> space, const Options& options);
    void prepareToBeDeleted() override;

    bool running() const;
    uint16_t localPort() const;

    // Art-Net on the chosen address (setArtNetIPAddress; none: the bind address of the options).
    // A failed start leaves the manager stopped with status kFailed and tells the delegate.
    bool start();
    void stop();
    int status() const { return status_.load(); }
    // A dotted quad, or nullopt to let the manager choose; an unparsable text counts as none.
    void setArtNetIPAddress(std::optional<std::string> address);
    std::vector<Value> allInterfaces() const;
    std::vector<std::string> networkAddresses() const;
    // Outputs go to the broadcast address while only loopback is up: nothing leaves the machine.
    bool outputsReachNoNetwork() const;
    // What the preferences pane and the log say then.
    static constexpr const char* kLoopbackOnlyNote =
        "Art-Net sends to 255.255.255.255, but only the loopback interface is up: no DMX leaves this machine.";
    void setDelegate(WeakRef<DMXPortDelegate> delegate);
    // The next send pass announces the ports (an ArtPollReply to the target).
    void replyToDiscovery() { replyToDiscovery_ = true; }
    // True once after each request (the send loop's check; tests call it too).
    bool takeReplyToDiscovery() { return replyToDiscovery_.exchange(false); }
    // The ArtPollReply packets that announce the ports: inputs take DMX from the network,
    // outputs send onto it; one packet per four ports of a sub-net.
    std::vector<std::vector<uint8_t>> pollReplies() const;

    std::vector<Ref<J5DMXPort>> dedicatedInputs() const;
    std::vector<Ref<J5DMXPort>> dedicatedOutputs() const;
    Ref<J5DMXPort> createNewDedicatedInput();
    Ref<J5DMXPort> createNewDedicatedOutput();
    // A receiving port of its own for an element: not dedicated (no nodes, not announced, not in
    // the lists above); ArtDmx for its address fills it while its mode is Receiving. Sub-net and
    // universe outside 0-15 are refused (nil). Deleted with deletePort.
    Ref<J5DMXPort> createNewReceiverWithSubNet(long subNet, long universe);
    void deletePort(const Ref<J5DMXPort>& port);
    // Moves the dedicated input (or output) at `from` to `to` (both in 0..count-1); false when
    // either is out of range. Port numbers and addresses stay.
    bool moveDedicatedPort(bool inputs, long from, long to);

    // Renames a channel node of an input: a name moves it to /Dedicated DMX/<name>; "" moves it
    // back to /DMX/<n>/<channel>. Names in use, with "/" or pattern characters are refused.
    bool setChannelName(const Ref<J5DMXPort>& input, int channel, const std::string& name);
    std::string channelName(const Ref<J5DMXPort>& input, int channel) const;

    // One update of an input's channels: each changed channel (with the wider values its bit
    // depths ask for) dispatched to its node, then the detect notice.
    void updateNodeValues(const Ref<J5DMXPort>& port, const std::array<uint8_t, 512>& bytes,
                          const std::array<uint8_t, 512>& depth);
    // One received Art-Net packet (the receive thread's road; tests call it directly too). Two
    // sources on one universe are merged (ArtNetMerge).
    void handlePacket(const uint8_t* data, size_t size, uint32_t fromAddress);
    // Datagrams the kernel dropped before the receive thread could read them.
    uint64_t kernelDrops() const { return kernelDrops_.total(); }
    // Whether a poll from the address is answered now (the replies are throttled).
    bool pollReplyAllowed(uint32_t to);
    static constexpr int kPollReplyIntervalMs = 500;
    static constexpr int kMaxPollRepliesPerSecond = 20;
    std::mutex pollLock_;
    std::chrono::steady_clock::time_point pollSecond_{};
    int pollRepliesThisSecond_ = 0;
    std::map<uint32_t, std::chrono::steady_clock::time_point> lastPollReply_;
    // One pass of the send thread: every changed output goes out as one ArtDmx packet.
    int sendChangedOutputs();
    // The writers, then sendChangedOutputs (the send thread's pass; tests call it too).
    int sendPass();
    // Process-wide, held weakly: every manager's pass runs every writer.
    static void addSendPassWriter(const std::weak_ptr<DMXSendPassWriter>& writer);
    static void runSendPassWriters(J5DMXManager& manager);

    // Node records: "longName", "ip", "port", "subNet", "universe", "portMode".
    std::vector<Value> detectedNodes() const;
    void pollForDiscovery();

    // The next changed channel posts a detect notification (receivers learning DMX).
    // Detect mode on every dedicated input.
    void startDetect();

    Value createSnapshot() const;
    // Builds the new ports first, then swaps them in under the lock, bracketed by the setup
    // notifications.
    void loadSnapshot(const Value& snapshot);
    void saveDedicatedToDefaults() const;

protected:
    J5DMXManager(Ref<OSCAddressSpace> space, const Options& options);

private:
    Ref<J5DMXPort> makeInput(int number);
    // The lowest Art-Net address above the run of taken ones from 0 (inputs and outputs).
    uint16_t nextFreeAddressLocked() const;
    void placeAtFreeAddressLocked(J5DMXPort& port) const;
    int nextInputNumberLocked(const std::vector<Ref<J5DMXPort>>& inputs) const;
    void receiveLoop(net::UDPSocket* socket);
    void sendLoop();
    void tellDelegate(J5DMXPort* port);
    bool sendPacket(const net::Endpoint& to, const std::vector<uint8_t>& packet);

    Ref<OSCAddressSpace> space_;
    Options options_;
    mutable std::mutex socketLock_;  // socket_ and the threads; never held while joining
    std::optional<net::UDPSocket> socket_;
    std::mutex startLock_;  // one start or stop at a time
    std::optional<std::string> artNetAddress_;
    std::atomic<int> status_{kStopped};
    std::atomic<bool> replyToDiscovery_{false};
    std::atomic<bool> toldLoopbackOnly_{false};
    std::mutex delegateLock_;
    WeakRef<DMXPortDelegate> delegate_;
    mutable std::mutex portsLock_;
    std::vector<Ref<J5DMXPort>> inputs_, outputs_, receivers_;
    mutable std::mutex nodesLock_;
    std::map<std::string, Value> detected_;
    std::atomic<uint8_t> sequence_{1};
    artnet::ArtNetMerge merge_;
    net::KernelDrops kernelDrops_{"Art-Net input"};
    std::thread receiver_, sender_;
};
