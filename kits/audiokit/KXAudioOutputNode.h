#pragma once
// Where audio leaves the graph: the device erases a buffer and the node mixes every connection
// into it, within a time budget of one node buffer. Output nodes are registered under unique
// names; one of them is the default output ("<Default Output>").

#include "kits/audiokit/KXAudioRegisteredNode.h"

inline constexpr const char* KXAudioOutputNodeArrayChangedNotification = "KXAudioOutputNodeArrayChangedNotification";
inline constexpr const char* kKXAudioDefaultOutputName = "<Default Output>";

class KXAudioOutputNode : public KXAudioRegisteredNode, public KXAudioConnectionTargetProtocol {
public:
    static Ref<KXAudioOutputNode> initWithName(const std::string& name, int64_t type);
    static Ref<KXAudioOutputNode> initWithName(const std::string& name, int64_t type, const Value& userInfo);

    static std::string defaultOutputName();
    static void setDefaultOutputName(const std::string& name);
    static Ref<KXAudioOutputNode> defaultOutputNode();
    static std::vector<std::string> availableAudioOutputNames();
    static std::vector<std::string> outputNamesMatchingType(int64_t mask);
    static std::vector<Ref<KXAudioOutputNode>> outputNodesMatchingType(int64_t mask);
    // By name or device identifier; "<Default Output>" finds the default output node.
    static Ref<KXAudioOutputNode> findOutputNamed(const std::string& name);
    static double systemDefaultSampleRate();
    static std::string uniqueOutputNameBasedOnString(const std::string& base);

    void setName(const std::string& name);
    void setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) override;
    double deviceVolume() const { return deviceVolume_.load(); }
    void setDeviceVolume(double v) { deviceVolume_.store(v); }
    bool supportsDeviceVolume() const { return supportsDeviceVolume_.load(); }
    void setSupportsDeviceVolume(bool v) { supportsDeviceVolume_.store(v); }
    void updateDeviceVolumeTo(double) {}
    Ref<KXAudioBufferList> abl() const;

    bool addConnection(const Ref<KXAudioConnection>& connection);
    Ref<KXAudioConnection> createConnection();
    void removeConnection(const Ref<KXAudioConnection>& connection);

    // On the device's real-time thread; allocates, locks and logs nothing.
    void writeToAudioBufferList(KXAudioBufferList* buffer);
    void renderToLocalBuffer();
    bool writeToAudioBufferListOnlyIfDataIsAvailable(KXAudioBufferList* buffer, bool onlyIfAvailable);
    uint32_t maxReadAmount() const;
    Ref<KXAudioBufferList> createAudioBufferListWithMaxFrameCount(uint32_t frames);
    uint64_t overBudgetCount() const { return overBudget_.load(); }
    // The clock renders are timed by (seconds, monotonic); nullptr restores the steady clock.
    using TimeSource = double (*)();
    static void setRenderTimeSource(TimeSource source);

    void audioConnectionChanged(KXAudioConnection*) override {}
    void audioConnectionWillBeDisconnected(KXAudioConnection* connection) override;
    void audioConnectionReceivedAudioBuffer(KXAudioConnection*, KXAudioBufferList*) override {}

    std::string description() const override;
    void prepareToBeDeleted() override;

protected:
    KXAudioOutputNode() = default;
    friend struct ::ObjectFactory;
    Registry& registry() const override;

private:
    void configure(const Ref<KXAudioConnection>& c);
    double budget() const;

    std::atomic<double> deviceVolume_{0.0};
    std::atomic<bool> supportsDeviceVolume_{false};
    mutable std::mutex ablLock_;
    Ref<KXAudioBufferList> abl_;
    std::atomic<uint64_t> overBudget_{0};
};
