#pragma once
// Linear timecode written into one channel of an audio output device. On the device's audio
// thread the sender adds the current frame's samples into the chosen channel, encoding the
// next frame with libltc whenever one is used up. A seek is taken up at the next frame and
// moves the encoder only when its running time is more than two frames away, so the output
// runs on smoothly between corrections.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/KXAudioDevice.h"
#include "app/audio/LTCReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

struct LTCEncoder;

class LTCSender : public Object {
    friend struct ::ObjectFactory;

public:
    // Formats: 0 = 24, 1 = 25, 2 = 29.97 drop-frame, 3 = 30 fps.
    static Ref<LTCSender> make();
    ~LTCSender() override;
    void prepareToBeDeleted() override;

    // "" leaves the device.
    void setOutputDeviceByName(const std::string& name);
    std::string outputDeviceName() const;
    bool enabled() const;
    void setEnabled(bool enabled);
    int64_t format() const;
    void setFormat(int64_t format);
    double fps() const;
    int targetAudioChannel() const;
    // A negative channel is refused with a log line.
    void setTargetAudioChannel(int channel);
    int numberOfAvailableOutputChannels() const;
    double sampleRate() const;
    bool deviceWasDisconnected() const;
    void seekToTimeInSeconds(double seconds);
    // The frame the encoder produces next, and its time in seconds.
    LTCTimecode lastEncodedSMPTE() const;
    double lastEncodedTime() const;

    Value createSnapshot() const;
    void loadSnapshot(const Value& snapshot);

    // The device's audio thread: adds LTC into the target channel.
    void audioDeviceWillOutputAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer);
    void audioDeviceWasRemoved(KXAudioDevice& device);
    // The same for a plain interleaved block (the callback's body).
    void writeToSamples(float* samples, uint32_t frames, uint32_t channels);

protected:
    LTCSender();

private:
    struct OutputProxy;
    void updateAudioOutput();
    bool resetEncoder();
    void encodeNextFrame();

    std::atomic<bool> deleted_{false};
    std::shared_ptr<OutputProxy> proxy_;
    NotificationToken devicesObserver_;

    mutable std::recursive_mutex encoderLock_;
    Ref<KXAudioDevice> outputAudioDevice_;
    std::atomic<const KXAudioDevice*> currentDevice_{nullptr};
    LTCEncoder* encoder_ = nullptr;
    std::vector<float> dataBuffer_;
    size_t frameLength_ = 0;  // samples of the current frame, as the encoder made them
    size_t readOffset_ = 0;
    bool refusalLogged_ = false;
    std::atomic<bool> encoderNeedsReset_{true};

    mutable std::mutex propLock_;
    std::string preferredAudioDeviceName_;
    int numberOfAvailableOutputChannels_ = 0;
    double sampleRate_ = 48000;
    double expectedLatency_ = 0;
    bool enabled_ = true;
    bool deviceWasDisconnected_ = false;
    int64_t format_ = 3;
    int targetAudioChannel_ = 0;
    double fps_ = 30;
    int standard_ = 2;
    double seekTime_ = -1;
    LTCTimecode lastEncodedSMPTE_;
    double lastEncodedTime_ = 0;
};
