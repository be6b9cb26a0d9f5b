#pragma once
// The audio devices of live inputs, registered by the inputs that own them so that every consumer
// finds them like a sound card. KXAVFAudioDevice takes a capture input's audio buffers (any
// linear PCM) and hands out 32-bit float interleaved blocks of the same frame count, converting
// through a ring converter that follows every change of the capture format. KXNDIAudioDevice
// takes an NDI receiver's buffer lists into a ring and hands out blocks of 512 frames on its own
// sample clock, reconfigured whenever the received rate, channel count or sample size changes.
//
// The inputs are seen through small faces (isRunning, start) until their own classes come.

#include <memory>
#include <mutex>

#include "app/audio/KXAVFAudioConverter.h"
#include "app/audio/KXAudioDevice.h"

class KXAudioClockThread;

class KXLiveAudioSource {
public:
    virtual ~KXLiveAudioSource() = default;
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
};

namespace liveaudio {
// Interleaved 32-bit float at the rate with the channels (the form the devices hand out).
AudioStreamBasicDescription deviceDescription(double rate, uint32_t channels);

// The face of an input (anything with isRunning and start), held weakly.
template <class Input>
std::shared_ptr<KXLiveAudioSource> sourceFace(const std::shared_ptr<Input>& input) {
    struct Face : KXLiveAudioSource {
        std::weak_ptr<Input> input;
        bool isRunning() const override {
            std::shared_ptr<Input> i = input.lock();
            return i && i->isRunning();
        }
        void start() override {
            if (std::shared_ptr<Input> i = input.lock()) i->start();
        }
    };
    auto face = std::make_shared<Face>();
    face->input = input;
    return face;
}
}  // namespace liveaudio

class KXAVFAudioDevice : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    // nullptr (with a log line) without a name.
    static Ref<KXAVFAudioDevice> createWithName(const std::string& name, const std::string& uniqueID,
                                                const std::shared_ptr<KXLiveAudioSource>& captureInput);
    void prepareToBeDeleted() override;
    void start() override;
    void stop() override;
    std::string UIDString() const override;

    // One buffer of the capture output (its delivery queue): the list in the format given.
    void receivedSampleBuffer(const AudioBufferList* list, const AudioStreamBasicDescription& format, uint32_t frames);
    void updateAudioConverterWithASBD(const AudioStreamBasicDescription& format, uint32_t frames);
    const Ref<KXAVFAudioConverter>& audioConverter() const { return converter_; }

protected:
    KXAVFAudioDevice() = default;

private:
    std::mutex lock_;  // the converter's set-up and use
    std::shared_ptr<KXLiveAudioSource> captureInput_;
    Ref<KXAVFAudioConverter> converter_ = KXAVFAudioConverter::make();
    AudioStreamBasicDescription configured_;
    bool settingsLoaded_ = false;
    std::string uid_;
};

class KXNDIAudioDevice : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    static constexpr uint32_t kBlockFrames = 512;
    static constexpr uint32_t kLeadFrames = 1600;
    static Ref<KXNDIAudioDevice> createWithName(const std::string& name, const std::string& uniqueID,
                                                const std::shared_ptr<KXLiveAudioSource>& ndiInput);
    void prepareToBeDeleted() override;
    void start() override;
    void stop() override;
    std::string UIDString() const override;

    // One buffer list of the NDI receiver (its receive thread).
    void receivedAudioBufferList(const AudioBufferList* list, const AudioStreamBasicDescription& format);
    void updateAudioConverterWithASBD(const AudioStreamBasicDescription& format);
    // One output block (the clock's thread).
    void clockAdvanced(double sampleTime);
    const Ref<KXAudioClockThread>& audioThread() const { return clock_; }
    const Ref<KXAVFAudioConverter>& audioConverter() const { return converter_; }

protected:
    KXNDIAudioDevice() = default;

private:
    struct ClockRelay;
    std::mutex lock_;  // the converter's teardown and reconfiguration
    std::shared_ptr<KXLiveAudioSource> ndiInput_;
    Ref<KXAVFAudioConverter> converter_ = KXAVFAudioConverter::make();
    Ref<KXAudioClockThread> clock_;
    std::shared_ptr<ClockRelay> relay_;
    std::atomic<bool> settingsLoaded_{false};
    std::string uid_;
};
