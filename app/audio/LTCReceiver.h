#pragma once
// Linear timecode read from one channel of an audio input device. The device's audio thread
// only queues its buffers; the control thread decodes the queue (processBufferQueue) with
// libltc, measuring the frame rate from the frame lengths. LTCGlobalController hands out one
// shared receiver per device name and channel and decodes every receiver once per control
// tick; a receiver lives while it has delegates and runs while one of them is enabled.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/KXAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"

struct LTCDecoder;
struct SMPTETimecode;

class LTCReceiver;

class LTCReceiverDelegate {
public:
    virtual ~LTCReceiverDelegate() = default;
    // The measured rate changed, or the decoder was made anew (control thread).
    virtual void ltcReceiverChanged(LTCReceiver& receiver) = 0;
    // Whether this delegate wants the receiver running.
    virtual bool enabled() const = 0;
};

// A decoded timecode: the label and the date carried in the user bits.
struct LTCTimecode {
    int years = 0, months = 0, days = 0;
    int hours = 0, minutes = 0, seconds = 0, frame = 0;
    bool dropFrame = false;
    static LTCTimecode fromSMPTE(const SMPTETimecode& t, bool dropFrame);
};

class LTCGlobalController;

class LTCReceiver : public Object {
    friend struct ::ObjectFactory;
    friend class LTCGlobalController;

public:
    static constexpr const char* kDefaultDevice = "<Default>";

    static Ref<LTCReceiver> make();
    ~LTCReceiver() override;
    void prepareToBeDeleted() override;
    std::string description() const override;

    // "" leaves the device.
    void setInputDeviceByName(const std::string& name);
    std::string inputDeviceName() const;
    int targetAudioChannel() const;
    // A negative channel is refused with a log line.
    void setTargetAudioChannel(int channel);
    bool enabled() const;
    void setEnabled(bool enabled);

    void addDelegate(const std::shared_ptr<LTCReceiverDelegate>& delegate);
    void removeDelegate(const LTCReceiverDelegate* delegate);
    size_t delegateCount() const;
    void evaluateEnabledStateFromDelegates();

    // Seconds of the last decoded frame plus the input latency; -1 while the signal is dropped.
    double currentTime() const;
    std::string smpteString() const;
    LTCTimecode lastTimecode() const;
    double fps() const;
    double sampleRate() const;
    double signalLevel() const;
    bool signalDetected() const;
    bool signalDropped() const;
    int numberOfAvailableInputChannels() const;
    bool deviceWasDisconnected() const;

    // The device's audio thread.
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer);
    void audioDeviceWasRemoved(KXAudioDevice& device);
    // The control thread: decodes what was queued.
    void processBufferQueue();

protected:
    LTCReceiver();

private:
    // Adds the delegate without evaluating the enabled state (false once deleted).
    bool joinDelegate(const std::shared_ptr<LTCReceiverDelegate>& delegate);
    struct InputProxy;
    void updateAudioInput();
    void freeDecoder();
    std::vector<std::shared_ptr<LTCReceiverDelegate>> liveDelegates() const;

    std::atomic<bool> deleted_{false};
    std::shared_ptr<InputProxy> proxy_;
    NotificationToken devicesObserver_;

    // Device choice and decoder state.
    mutable std::recursive_mutex decoderLock_;
    WeakRef<KXAudioDevice> inputAudioDevice_;
    std::atomic<const KXAudioDevice*> currentDevice_{nullptr};
    LTCDecoder* decoder_ = nullptr;
    int samplesPerVideoFrame_ = 0;
    int64_t sampleOffset_ = 0;
    int64_t lastFrameEnd_ = 0;  // the decoder's sample offset where the last frame read ended
    bool deviceWasDisconnected_ = false;
    bool refusalLogged_ = false;
    std::atomic<bool> decoderNeedsReset_{false};
    std::atomic<bool> queueGap_{false};

    // Audio-thread queue.
    std::mutex queueLock_;
    std::vector<Ref<KXAudioBuffer>> queue_;
    int64_t samplesInQueue_ = 0;
    std::atomic<int> queueFrameLength_{0};
    std::atomic<double> queueRate_{0};

    mutable std::mutex delegateLock_;
    std::vector<std::weak_ptr<LTCReceiverDelegate>> delegates_;

    mutable std::mutex propLock_;
    bool enabled_ = false;
    std::string preferredAudioDeviceName_ = kDefaultDevice;
    int targetAudioChannel_ = 0;
    double fps_ = 24.0;
    double expectedLatency_ = 0;
    double sampleRate_ = 0;
    double signalLevel_ = 0;
    int numberOfAvailableInputChannels_ = 0;
    bool signalDetected_ = false;
    bool signalDropped_ = false;
    LTCTimecode lastTimecode_;
    double currentTime_ = 0;
};

// The process-wide registry of receivers.
class LTCGlobalController : public Object {
    friend struct ::ObjectFactory;

public:
    static const Ref<LTCGlobalController>& shared();
    // The receiver of that device and channel, made when there is none; nullptr for an empty
    // name or a negative channel. A delegate given joins it in the same step, so no prune can
    // tear the receiver down before its user holds it; the enabled state is evaluated after.
    Ref<LTCReceiver> receiverForInputDeviceNamed(const std::string& name, int channel,
                                                 const std::shared_ptr<LTCReceiverDelegate>& delegate = nullptr);
    // Deletes the receivers that no delegate holds.
    void pruneReceivers();
    // Decodes every receiver's queue (once per control tick).
    void processBufferQueues();
    size_t receiverCount() const;

protected:
    LTCGlobalController() = default;

private:
    mutable std::mutex lock_;
    std::vector<Ref<LTCReceiver>> receivers_;
};
