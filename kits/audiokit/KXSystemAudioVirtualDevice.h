#pragma once
// A device without hardware: a render thread pulls what the graph sends to its output node at
// the pace of its sample rate and hands it to its loopback node and, when the channel counts
// match, to its own input node. Its nodes are made once and updated in place, so connections
// survive every change; a changed setting stops the render thread while the nodes change.

#include "kits/audiokit/KXSystemAudioDevice.h"
#include "platform/basics/KXThreadLoop.h"

class KXSystemAudioVirtualDevice : public KXSystemAudioDevice {
public:
    static Ref<KXSystemAudioVirtualDevice> createWithUIDStringAndDeviceName(const std::string& uid,
                                                                            const std::string& name);
    static Ref<KXSystemAudioVirtualDevice> create();
    static AudioStreamBasicDescription defaultVirtualAudioStreamBasicDescriptionForChannelCount(int32_t channels,
                                                                                                float rate);

    void refreshDescription() override;
    // One tick of the render thread (also callable directly, e.g. by a test's clock).
    void renderAudio();
    void audioNodeChanged(KXAudioNode* node) override;
    void start() override;
    void stop() override;

    float deviceSampleRate() const { return sampleRate_.load(); }
    void setDeviceSampleRate(double rate) override;
    void setDeviceBufferSize(int64_t) override {}
    int32_t bufferSampleSize() const { return bufferSampleSize_.load(); }
    void setBufferSampleSize(int32_t frames);
    int32_t inputChannelCount() const { return inputChannels_.load(); }
    void setInputChannelCount(int32_t n);
    int32_t outputChannelCount() const { return outputChannels_.load(); }
    void setOutputChannelCount(int32_t n);
    int64_t streamType() const { return streamType_.load(); }
    void setStreamType(int64_t type);
    void setDeviceName(const std::string& name);
    double renderInterval() const;
    // Starts no thread: ticks come only from renderAudio() calls (for clock-driven tests).
    void setExternallyClocked(bool external) { external_.store(external); }
    void prepareToBeDeleted() override;

protected:
    KXSystemAudioVirtualDevice(const std::string& uid, const std::string& name);
    friend struct ::ObjectFactory;

private:
    template <class T, class V>
    void setAndRefresh(std::atomic<T>& field, V value);

    std::recursive_mutex stateLock_;  // settings and start/stop; the render tick never takes it
    Ref<KXThreadLoop> renderThread_;
    std::atomic<int32_t> bufferSampleSize_{1024}, inputChannels_{0}, outputChannels_{2};
    std::atomic<float> sampleRate_{48000.0f};
    std::atomic<int64_t> streamType_{1};
    std::atomic<bool> external_{false};
    std::atomic<bool> ticking_{false};  // a tick may touch the nodes
    Ref<KXAudioBufferList> renderBuffer_, inputBuffer_;
};
