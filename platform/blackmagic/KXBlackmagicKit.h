#pragma once
// Capture and play-out cards. The kit lists the cards' inputs and outputs (allBMInputs,
// allBMOutputs) and announces them as they come and go; it finds no hardware by itself here:
// a card is a KXBMDevice handed to KXBMHWDetector::plugIn (a vendor binding, or the fake device
// below for tests). Inputs capture in a chosen mode, or detect the mode first where the card
// can; each frame reaches the input's delegate, and the newest one is kept for callers that
// pull once per rendered frame. A card's embedded sound reaches the delegate as it arrives, in
// blocks of interleaved 32-bit signed samples (kAudioChannels at kAudioSampleRate). Outputs play
// out one buffer at a time in a chosen mode.
//
// Threads: the detector's notifications are posted on the thread that plugs or unplugs; a
// card's frames and status changes arrive on the card's thread. Every operation may be called
// on any thread; a delegate cleared with setDelegate is not called once it returns.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/basics/MutLockArray.h"
#include "platform/bufferpool/KXBuffer.h"

inline constexpr const char* kKXBMHWAddedNotification = "kKXBMHWAddedNotification";
inline constexpr const char* kKXBMHWWillBeRemovedNotification = "kKXBMHWWillBeRemovedNotification";
inline constexpr const char* kKXBMHWWasRemovedNotification = "kKXBMHWWasRemovedNotification";
inline constexpr const char* kDecklinkHWChangedNotification = "kDecklinkHWChangedNotification";

// An input's status, as stored and shown.
enum class KXBMStatus : int64_t {
    Error = 0,
    NoHardware = 1,
    Capturing = 2,
    Outputting = 3,
    Available = 4,
    Detecting = 5,
    DetectFailed = 6
};

struct KXBMMode {
    uint32_t displayMode = 0;  // the card's 32-bit code; 0 is never a mode
    std::string name;
    bool supported = true;
    int width = 0, height = 0;
};

// A card as the kit drives it.
class KXBMDevice {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // Rows from the top.
        virtual void deviceFrame(const uint8_t* bgra, int width, int height, size_t stride) = 0;
        // The signal changed to this mode (or was detected in it).
        virtual void deviceFormatChanged(uint32_t displayMode) = 0;
        virtual void deviceDetectFailed() = 0;
        // Interleaved 32-bit signed samples of the input's channels; packetTime in samples.
        virtual void deviceAudio(const int32_t* samples, int64_t frames, int64_t packetTime) = 0;
    };
    virtual ~KXBMDevice() = default;
    virtual std::string name() const = 0;
    virtual int64_t topologicalID() const = 0;
    virtual bool hasInput() const = 0;
    virtual bool hasOutput() const = 0;
    virtual std::vector<KXBMMode> inputModes() const = 0;
    virtual std::vector<KXBMMode> outputModes() const = 0;
    virtual bool detectCapable() const = 0;
    // Frames go to the sink until stopCapture returns.
    virtual bool startCapture(uint32_t displayMode, bool detect, Sink* sink) = 0;
    virtual void stopCapture() = 0;
    virtual bool startOutput(uint32_t displayMode) = 0;
    virtual void stopOutput() = 0;
    virtual void playFrame(const uint8_t* bgra, int width, int height, size_t stride) = 0;
};

class KXBMInputDelegate {
public:
    virtual ~KXBMInputDelegate() = default;
    virtual void statusChanged() = 0;
    virtual void receivedBuffer(const Ref<KXBuffer>& buffer) = 0;
    // data: sampleCount frames of KXBMInput::kAudioChannels interleaved 32-bit signed samples.
    virtual void receivedAudioData(const void* data, int64_t sampleCount, int64_t packetTime) {}
};

class KXBMInput : public Object, private KXBMDevice::Sink {
    friend struct ::ObjectFactory;
    friend class KXBMHWDetector;

public:
    static constexpr int kAudioChannels = 2;
    static constexpr double kAudioSampleRate = 48000;
    static constexpr int64_t kMaxAudioFrames = 48000;  // a longer block is dropped
    void setDelegate(KXBMInputDelegate* delegate);
    KXBMInputDelegate* delegate() const;
    KXBMStatus status() const { return status_.load(); }
    static bool isStatusRunning(KXBMStatus status);
    const std::string& uniqueName() const { return uniqueName_; }
    std::vector<KXBMMode> inputModes() const;
    uint32_t inputModeInUse() const { return mode_.load(); }
    // A running input switches to the mode at once.
    void setInputModeInUse(uint32_t mode) { setInputModeInUse(mode, false); }
    // With detect (on a card that can): starts, finding the signal's mode first.
    void setInputModeInUse(uint32_t mode, bool allowInputDetect);
    bool deckLinkDetectCapable() const;
    // On: a change of the signal's format while capturing is followed; off: it stops capture.
    bool allowHotSwap() const { return hotSwap_.load(); }
    void setAllowHotSwap(bool on) { hotSwap_.store(on); }
    void start();
    void stop();
    bool isRunning() const { return isStatusRunning(status()); }
    // The newest frame (nullptr before the first, after a reset, or without a buffer pool).
    Ref<KXBuffer> allocLatestBuffer();
    void resetSmootherStream();
    uint64_t framesCaptured() const { return frames_.load(); }

    void prepareToBeDeleted() override;

protected:
    KXBMInput(std::shared_ptr<KXBMDevice> device, std::string uniqueName);

private:
    void deviceFrame(const uint8_t* bgra, int width, int height, size_t stride) override;
    void deviceFormatChanged(uint32_t displayMode) override;
    void deviceDetectFailed() override;
    void deviceAudio(const int32_t* samples, int64_t frames, int64_t packetTime) override;
    void setStatus(KXBMStatus status);
    void startLocked(bool detect);
    void unplugged();

    std::shared_ptr<KXBMDevice> device_;
    const std::string uniqueName_;
    mutable std::recursive_mutex controlLock_;  // capture start/stop and the device
    mutable std::recursive_mutex delegateLock_;
    KXBMInputDelegate* delegate_ = nullptr;
    std::atomic<KXBMStatus> status_{KXBMStatus::Available};
    std::atomic<uint32_t> mode_{0};
    std::atomic<bool> hotSwap_{false}, capturing_{false};
    std::atomic<uint64_t> frames_{0};
    std::mutex frameLock_;
    struct Frame {
        int width = 0, height = 0;
        std::vector<uint8_t> bgra;
    };
    std::optional<Frame> latest_;
};

class KXBMOutput : public Object {
    friend struct ::ObjectFactory;
    friend class KXBMHWDetector;

public:
    std::string deviceName() const { return device_ ? device_->name() : std::string(); }
    const std::string& uniqueName() const { return uniqueName_; }
    int64_t topologicalID() const { return device_ ? device_->topologicalID() : 0; }
    std::vector<KXBMMode> outputModes() const;
    // 0 switches output off; a mode the card does not list is refused (outputModeInUse 0).
    void setOutputModeInUse(uint32_t mode);
    uint32_t outputModeInUse() const { return mode_.load(); }
    // Plays the buffer's source rectangle (read back) as the next frame, black while the black
    // flag is on; nothing while output is off. The caller keeps the buffer.
    void setNextBuffer(const Ref<KXBuffer>& buffer);
    void setBlackFlag(bool on) { black_.store(on); }
    bool blackFlag() const { return black_.load(); }
    void stop() { setOutputModeInUse(0); }
    uint64_t framesPlayed() const { return played_.load(); }
    void prepareToBeDeleted() override;

protected:
    KXBMOutput(std::shared_ptr<KXBMDevice> device, std::string uniqueName)
        : device_(std::move(device)), uniqueName_(std::move(uniqueName)) {}

private:
    std::shared_ptr<KXBMDevice> device_;
    const std::string uniqueName_;
    std::mutex lock_;
    std::atomic<uint32_t> mode_{0};
    std::atomic<bool> black_{false};
    std::atomic<uint64_t> played_{0};
};

class KXBMHWDetector {
public:
    // Starts detection (no hardware is found here without a binding).
    static void start();
    // A card appeared: its input and output are made, listed and announced.
    static void plugIn(const std::shared_ptr<KXBMDevice>& device);
    // A card went: announced as going, taken out of the lists, announced as gone.
    static void unplug(const std::shared_ptr<KXBMDevice>& device);
    // Every card unplugged (the application's teardown, tests).
    static void unplugAll();
};

const Ref<MutLockArray<KXBMInput>>& allBMInputs();
const Ref<MutLockArray<KXBMOutput>>& allBMOutputs();

// A card in memory for tests: frames are pushed by hand, formats change on request, and
// what is played out is kept.
class KXBMFakeDevice : public KXBMDevice {
public:
    KXBMFakeDevice(std::string name, int64_t topologicalID, std::vector<KXBMMode> modes, bool detectCapable);
    std::string name() const override { return name_; }
    int64_t topologicalID() const override { return id_; }
    bool hasInput() const override { return true; }
    bool hasOutput() const override { return true; }
    std::vector<KXBMMode> inputModes() const override { return modes_; }
    std::vector<KXBMMode> outputModes() const override { return modes_; }
    bool detectCapable() const override { return detect_; }
    bool startCapture(uint32_t displayMode, bool detect, Sink* sink) override;
    void stopCapture() override;
    bool startOutput(uint32_t displayMode) override;
    void stopOutput() override;
    void playFrame(const uint8_t* bgra, int width, int height, size_t stride) override;

    // The signal: a frame or a block of sound (KXBMInput::kAudioChannels interleaved samples a
    // frame) while capturing (false when not), a new format, a failed detection.
    bool sendFrame(const uint8_t* bgra, int width, int height, size_t stride);
    bool sendAudio(const int32_t* samples, int64_t frames, int64_t packetTime);
    void changeSignalFormat(uint32_t displayMode);
    void failDetection();
    // The mode detection finds (default: the first mode).
    void setSignalMode(uint32_t displayMode) { signal_.store(displayMode); }
    bool capturing() const;
    uint32_t outputMode() const { return outMode_.load(); }
    struct Played {
        int width = 0, height = 0;
        std::vector<uint8_t> bgra;  // rows from the top, width × 4 a row
    };
    std::optional<Played> lastPlayed() const;
    uint64_t playedCount() const { return playedCount_.load(); }

private:
    const std::string name_;
    const int64_t id_;
    const std::vector<KXBMMode> modes_;
    const bool detect_;
    mutable std::recursive_mutex lock_;  // held while the sink is called
    Sink* sink_ = nullptr;
    bool detecting_ = false;
    std::atomic<uint32_t> signal_{0}, outMode_{0};
    std::optional<Played> played_;
    std::atomic<uint64_t> playedCount_{0};
};
