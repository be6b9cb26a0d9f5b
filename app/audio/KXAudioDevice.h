#pragma once
// An audio device of the application's own layer: three delegate lists (input buffers, raw
// sample buffers, output buffers to add into), running while any list has a member. The lists
// hold their delegates strongly; a delegate removes itself before it is released and never from
// within a callback. Delivery reads an immutable snapshot of a list, so adding or removing a
// delegate never waits for a cycle and a cycle never waits for a writer; a cycle that took its
// snapshot before a removal may still reach the removed delegate, which it holds meanwhile.
//
// KXAudioHardwareDevice is a device of the platform's audio backend (ALSA, or the null backend
// in tests): its I/O procedure runs on the backend's real-time thread, allocates nothing once
// its buffers are made and logs only through the real-time log.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/KXAudioBuffer.h"
#include "platform/audio/AudioDeviceBackend.h"
#include "platform/foundation/LockedValue.h"

class KXAudioDevice;

class KXAudioInputDeviceDelegate {
public:
    virtual ~KXAudioInputDeviceDelegate() = default;
    virtual void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) = 0;
    virtual void audioDeviceWasRemoved(KXAudioDevice&) {}
};

// Raw delegates get each cycle's input as a packed interleaved 32-bit float block of the
// cycle's own frame count (the platform's form of a sample buffer).
class KXAudioRawInputDeviceDelegate {
public:
    virtual ~KXAudioRawInputDeviceDelegate() = default;
    virtual void audioDeviceDidReceiveSampleBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) = 0;
    virtual void audioDeviceWasRemoved(KXAudioDevice&) {}
};

// The buffer wraps the device's output for the cycle, cleared to silence; add into it and do not
// keep it after the call.
class KXAudioOutputDeviceDelegate {
public:
    virtual ~KXAudioOutputDeviceDelegate() = default;
    virtual void audioDeviceWillOutputAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) = 0;
    virtual void audioDeviceWasRemoved(KXAudioDevice&) {}
};

// A copy-on-write list of delegates: a reader copies the current snapshot under a lock that a
// writer holds only to swap in a list it made beforehand, so neither waits for the other's work.
template <class D>
class DelegateList {
public:
    using Snapshot = std::shared_ptr<const std::vector<std::shared_ptr<D>>>;
    Snapshot snapshot() const { return current_.get(); }
    bool add(const std::shared_ptr<D>& d) {
        std::lock_guard guard(writeLock_);
        auto now = current_.get();
        for (const auto& m : *now)
            if (m == d) return false;
        auto next = std::make_shared<std::vector<std::shared_ptr<D>>>(*now);
        next->push_back(d);
        current_.set(std::move(next));
        return true;
    }
    bool remove(const D* d) {
        std::lock_guard guard(writeLock_);
        auto now = current_.get();
        auto next = std::make_shared<std::vector<std::shared_ptr<D>>>(*now);
        const auto removed = std::erase_if(*next, [&](const auto& m) { return m.get() == d; });
        if (removed) current_.set(std::move(next));
        return removed > 0;
    }
    // Empties the list and answers what it held (to be told after any lock is given up).
    std::vector<std::shared_ptr<D>> takeAll() {
        std::lock_guard guard(writeLock_);
        auto now = current_.exchange(std::make_shared<const std::vector<std::shared_ptr<D>>>());
        return *now;
    }
    bool empty() const { return snapshot()->empty(); }
    size_t count() const { return snapshot()->size(); }

private:
    std::mutex writeLock_;  // one edit at a time
    LockedValue<Snapshot> current_{std::make_shared<const std::vector<std::shared_ptr<D>>>()};
};

class KXAudioDevice : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXAudioDevice> make();
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    virtual void start();
    virtual void stop();
    virtual void refreshDescription() {}

    void pushAudioBufferToInputDelegates(const Ref<KXAudioBuffer>& buffer);
    void pushSampleBufferToRawInputDelegates(const Ref<KXAudioBufferABL>& buffer);
    void pullAudioBufferFromOutputDelegates(const Ref<KXAudioBufferABL>& buffer);

    void addInputDelegate(const std::shared_ptr<KXAudioInputDeviceDelegate>& d);
    void removeInputDelegate(const KXAudioInputDeviceDelegate* d);
    void addRawInputDelegate(const std::shared_ptr<KXAudioRawInputDeviceDelegate>& d);
    void removeRawInputDelegate(const KXAudioRawInputDeviceDelegate* d);
    void addOutputDelegate(const std::shared_ptr<KXAudioOutputDeviceDelegate>& d);
    void removeOutputDelegate(const KXAudioOutputDeviceDelegate* d);
    size_t delegateCount() const;

    std::string deviceName() const;
    void setDeviceName(const std::string& name);
    virtual std::string UIDString() const { return {}; }
    uint32_t inputChannelCount() const { return inputChannelCount_.load(); }
    uint32_t outputChannelCount() const { return outputChannelCount_.load(); }
    double sampleRate() const { return sampleRate_.load(); }
    uint32_t inputLatency() const { return inputLatency_; }
    uint32_t outputLatency() const { return outputLatency_; }
    uint32_t inputBufferSize() const { return inputBufferSize_; }
    uint32_t outputBufferSize() const { return outputBufferSize_; }
    AudioStreamBasicDescription inputDescription() const;
    AudioStreamBasicDescription outputDescription() const;
    bool isRunning() const { return isRunning_.load(); }
    void setIsRunning(bool running) { isRunning_.store(running); }

protected:
    KXAudioDevice() = default;
    void stopIfUnused();
    void setInputDescription(const AudioStreamBasicDescription& d);
    void setOutputDescription(const AudioStreamBasicDescription& d);

    std::atomic<bool> isRunning_{false};
    std::atomic<bool> deleted_{false};
    std::atomic<uint32_t> inputChannelCount_{0};
    std::atomic<uint32_t> outputChannelCount_{0};
    std::atomic<double> sampleRate_{0};
    uint32_t inputLatency_ = 0;
    uint32_t outputLatency_ = 0;
    uint32_t inputBufferSize_ = 0;
    uint32_t outputBufferSize_ = 0;

    DelegateList<KXAudioInputDeviceDelegate> inputDelegates_;
    DelegateList<KXAudioRawInputDeviceDelegate> rawInputDelegates_;
    DelegateList<KXAudioOutputDeviceDelegate> outputDelegates_;

private:
    mutable std::mutex propLock_;  // name, descriptions
    std::string deviceName_ = "Unnamed Audio Device";
    AudioStreamBasicDescription inputDescription_;
    AudioStreamBasicDescription outputDescription_;
};

class KXAudioHardwareDevice : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    static Ref<KXAudioHardwareDevice> createWithAudioDeviceID(uint32_t deviceID,
                                                              const Ref<AudioDeviceBackend>& backend);
    void prepareToBeDeleted() override;
    void start() override;
    void stop() override;
    void refreshDescription() override;

    uint32_t deviceID() const { return deviceID_; }
    uint64_t lastReadPosition() const { return lastReadPosition_.load(); }
    std::string UIDString() const override;
    // One I/O cycle (the backend's real-time thread).
    void ioCycle(const AudioBufferList* input, AudioBufferList* output);

protected:
    KXAudioHardwareDevice() = default;

private:
    // A buffer of the pool that no delegate still holds, refilled with the cycle's input.
    Ref<KXAudioBufferABL> recycledCopy(std::vector<Ref<KXAudioBufferABL>>& pool, const AudioBufferList& input,
                                       const AudioStreamBasicDescription& d);

    uint32_t deviceID_ = 0;
    WeakRef<AudioDeviceBackend> backend_;
    std::mutex runLock_;  // start / stop
    uint64_t ioProcID_ = 0;
    std::atomic<uint64_t> lastReadPosition_{0};
    std::string uid_;  // set at creation only
    // Touched by the I/O thread only while running; made before the start.
    std::vector<Ref<KXAudioBufferABL>> inputPool_, rawPool_;
    Ref<KXAudioBufferABL> outputWrapper_;
    AudioStreamBasicDescription ioInputDescription_;
    AudioStreamBasicDescription ioOutputDescription_;
};
