#pragma once
// One device of the platform's device layer as nodes of the audio graph: an input node for
// what it captures, an output node whose connections are mixed into what it plays, and a
// loopback node ("Audio To: …") that carries what it played. It runs its I/O procedure while
// its input or output node has a connection. Every buffer the procedure uses is made by the
// description step, so an I/O cycle allocates nothing.

#include <mutex>
#include <vector>

#include "kits/audiokit/KXSystemAudioDevice.h"
#include "platform/audio/AudioDeviceBackend.h"

class KXSystemAudioHardwareDevice : public KXSystemAudioDevice {
public:
    static Ref<KXSystemAudioHardwareDevice> createWithAudioDeviceID(uint32_t deviceID);
    // With an ignore list: a device whose name is unreadable or ignored is marked ignored.
    static Ref<KXSystemAudioHardwareDevice> createWithAudioDeviceIDWithIgnoreList(
        uint32_t deviceID, const std::vector<std::string>& ignore);

    void refreshDescription() override;
    bool refreshDescriptionWithIgnoreList(const std::vector<std::string>* ignore);
    void refreshDeviceSettings() override;
    void refreshVolumeLevel();
    void setDeviceSampleRate(double rate) override;
    void setDeviceBufferSize(int64_t frames) override;
    void setVolume(double volume) override;
    void audioOutputNodeDeviceVolumeChanged(const Ref<KXAudioOutputNode>& node);
    void audioNodeChanged(KXAudioNode* node) override;
    void start() override;
    void stop() override;

    uint32_t deviceID() const override { return deviceID_; }
    bool ignoreDevice() const { return ignoreDevice_; }
    int32_t bufferSize() const { return bufferSize_.load(); }
    double preferredSampleRate() const { return preferredSampleRate_.load(); }
    int64_t preferredBufferSize() const { return preferredBufferSize_.load(); }
    Ref<KXAudioBufferList> inputBuffer() const { return inputBuffer_; }
    Ref<KXAudioBufferList> outputBuffer() const { return outputBuffer_; }
    std::string verboseDescriptionString() const override;
    std::string description() const override;
    void prepareToBeDeleted() override;

    // The I/O procedure (public so that a backend test can drive it).
    void ioProc(const AudioBufferList* input, const AudioTimeStamp& inputTime, AudioBufferList* output,
                const AudioTimeStamp& outputTime);

protected:
    explicit KXSystemAudioHardwareDevice(uint32_t deviceID);
    friend struct ::ObjectFactory;

private:
    Ref<AudioDeviceBackend> backend() const { return backend_; }

    Ref<AudioDeviceBackend> backend_;
    uint32_t deviceID_;
    bool ignoreDevice_ = false;
    std::recursive_mutex stateLock_;  // one description, setting or start/stop at a time, stop to restart
    uint64_t ioProcID_ = 0;
    std::atomic<bool> waitingToStart_{false}, waitingToStop_{false};
    std::atomic<int32_t> bufferSize_{0};
    int32_t numInputBuffers_ = 0, numOutputBuffers_ = 0;
    AudioStreamBasicDescription inputFormat_, outputFormat_;
    std::atomic<double> preferredSampleRate_{0.0};
    std::atomic<int64_t> preferredBufferSize_{0};
    // Read by the I/O procedure; replaced only while it is stopped.
    Ref<KXAudioBufferList> inputBuffer_, outputBuffer_, ioBuffer_;
    KXAudioInputNode* rtInput_ = nullptr;
    KXAudioOutputNode* rtOutput_ = nullptr;
    KXAudioInputNode* rtLoopback_ = nullptr;
    int listener_ = 0;
};
