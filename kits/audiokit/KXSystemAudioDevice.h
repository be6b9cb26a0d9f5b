/*
 * Gives a device its default behaviour: start, stop and the settings do nothing here, so a derived
 * class overrides just what it supports. The flags and the volume are atomics that can be read
 * without a lock, while names and node references are handed out as copies under propLock_.
 * Derived classes fill in this state themselves, with setNames() for the names.
 */
#pragma once
// What every device object shares: name, unique identifier, its input, output and loopback
// nodes, the output volume and the running flag. Hardware and virtual devices derive from it.

#include <atomic>
#include <mutex>
#include <string>

#include "kits/audiokit/KXAudioInputNode.h"
#include "kits/audiokit/KXAudioOutputNode.h"

class KXSystemAudioDevice : public Object, public KXAudioNodeDelegateProtocol {
public:
    static Ref<KXSystemAudioDevice> create();

    virtual void start() {}
    virtual void stop() {}
    virtual void refreshDeviceSettings() {}
    virtual void refreshDescription() {}
    void audioNodeChanged(KXAudioNode*) override {}
    Ref<KXAudioInputNode> inputNode() const;
    Ref<KXAudioOutputNode> outputNode() const;
    Ref<KXAudioInputNode> ioNode() const;
    std::string UIDString() const;
    std::string deviceName() const;
    virtual void setDeviceSampleRate(double) {}
    virtual void setDeviceBufferSize(int64_t) {}
    bool allowsVolumeControl() const { return allowsVolumeControl_.load(); }
    double volume() const { return volume_.load(); }
    virtual void setVolume(double) {}
    bool isRunning() const { return running_.load(); }
    bool deleted() const { return objectDeleted(); }
    // Zero is also the value of kAudioObjectUnknown, for which the manager's lookup by identifier
    // finds nothing.
    virtual uint32_t deviceID() const { return 0; }
    virtual std::string verboseDescriptionString() const;
    std::string description() const override;
    void prepareToBeDeleted() override;

protected:
    KXSystemAudioDevice() = default;
    // The constructor is protected; besides derived classes, this friend is what may call it.
    friend struct ::ObjectFactory;
    void setNames(const std::string& name, const std::string& uid);
    static std::string nodeBlock(const char* title, const Ref<KXAudioNode>& node);

    std::atomic<bool> running_{false};
    std::atomic<bool> allowsVolumeControl_{false};
    std::atomic<double> volume_{1.0};
    mutable std::mutex propLock_;  // name, identifier, node references
    std::string deviceName_;
    std::string uid_;
    Ref<KXAudioInputNode> inputNode_;
    Ref<KXAudioOutputNode> outputNode_;
    Ref<KXAudioInputNode> ioNode_;
};
