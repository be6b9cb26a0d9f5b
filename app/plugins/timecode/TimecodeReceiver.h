#pragma once
// The one source of a timecode plug-in: MIDI timecode on a node of the main address space,
// linear timecode from one channel of an audio input, any decimal node, or a clock of its
// own. It keeps the last time taken, adds an offset, runs an internal clock between values
// (jam sync), answers the frame rate that applies and hands each value to its delegate.
//
// The per-tick step runs on "DSProc", node values arrive on their receive threads, the
// setters run on the main thread or the preset-loading thread; propLock_ guards every field
// and is released before the delegate or an inner receiver is called.

#include <atomic>
#include <mutex>
#include <string>

#include "app/audio/LTCReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Value.h"

class TimecodePluginReceiver;
class TimecodePlugin;

class TimecodePluginReceiverDelegate {
public:
    virtual ~TimecodePluginReceiverDelegate() = default;
    // Seconds with the offset added.
    virtual void receiverGotNewValue(TimecodePluginReceiver& receiver, double seconds) = 0;
    virtual void receiverFPSChanged(TimecodePluginReceiver& receiver, double fps) = 0;
    virtual void receiverTypeChanged(TimecodePluginReceiver& receiver) = 0;
};

class LTCResultsReceiver;
class LTCResultsReceiverDelegate {
public:
    virtual ~LTCResultsReceiverDelegate() = default;
    virtual void ltcResultsReceiverChanged(LTCResultsReceiver& receiver) = 0;
};

// One user of a shared LTC decoder (a device name and a channel).
class LTCResultsReceiver : public Object, public LTCReceiverDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<LTCResultsReceiver> make();
    void prepareToBeDeleted() override;
    std::string description() const override;
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    void setInputDeviceByName(const std::string& name);
    std::string inputDeviceName() const;
    void setTargetAudioChannel(int channel);
    int targetAudioChannel() const;
    // Ignored for an empty name, a negative channel, or the pair already chosen.
    void setInputDeviceByName(const std::string& name, int channel);

    double currentTime() const;
    std::string smpteString() const;
    double fps() const;
    double sampleRate() const;
    double signalLevel() const;
    int numberOfAvailableInputChannels() const;
    bool signalDetected() const;
    Ref<LTCReceiver> receiver() const;

    void setDelegate(const Ref<Object>& delegate);
    bool enabled() const override;
    void setEnabled(bool enabled);

    void ltcReceiverChanged(LTCReceiver& receiver) override;

protected:
    LTCResultsReceiver() = default;

private:
    void attach(const std::string& name, int channel);

    mutable std::mutex propLock_;
    bool enabled_ = false;
    std::string preferredAudioDeviceName_ = LTCReceiver::kDefaultDevice;
    int targetAudioChannel_ = 0;
    WeakRef<Object> delegate_;
    WeakRef<LTCReceiver> receiver_;
};

class TimecodePluginReceiver : public Object, public FloatReceiverDelegateProtocol, public LTCResultsReceiverDelegate {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t { kNone = 0, kMTC = 1, kLTC = 2, kDataSource = 3, kGenerated = 4 };
    static constexpr double kEndTime = 999999999.0;

    // The frame rate of a MIDI source's timecode by its full name (0 when unknown); the shell
    // installs it over the MIDI manager.
    static Hook<double(const std::string&)> mtcFrameRate;
    // The display rate a snapshot or a setter may give: 1...240, otherwise 30.
    static int64_t saneDisplayFPS(int64_t fps);
    // Typed SMPTE text: one to four groups of digits (frames last) parted by ':', ';' or '.',
    // with an optional leading '-', minutes and seconds below 60 and frames below the rate.
    // Other text is refused with a log line naming `where`.
    static std::optional<double> secondsForSMPTEText(const std::string& text, double fps, const char* where);

    // A generated source running from 0; clock is the internal clock's time base (tests).
    static Ref<TimecodePluginReceiver> make(const Ref<KXGLKitClock>& clock = nullptr);
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    // The per-tick step.
    void pushValToDelegateIfAppropriate();

    void setType(int64_t type) { setType(type, nullptr); }
    void setType(int64_t type, const Value* snapshot);
    int64_t type() const;
    void setJamSync(bool flag);
    bool jamSync() const;
    void setDelegate(const Ref<Object>& delegate);
    void setPlugin(const Ref<TimecodePlugin>& plugin);

    Ref<FloatNodeReceiver> floatRxr() const;
    Ref<LTCResultsReceiver> ltcRxr() const;
    std::string midiDeviceName() const;
    std::string ltcDeviceName() const;

    // The generated clock (type 4 only).
    void pause();
    void play();
    bool paused() const;
    void resetTime();
    void seekToTime(double seconds);
    void seekToTimeInSeconds(double seconds) { seekToTime(seconds); }
    double startTimeInSeconds() const;
    void setStartTimeInSeconds(double seconds);

    double offsetTimeInSeconds() const;
    void setOffsetTimeInSeconds(double seconds);
    int64_t displayFPS() const;
    void setDisplayFPS(int64_t fps);

    // nullopt once deleted or for a type outside 0...4; "" for type 0.
    std::optional<std::string> smpteString() const;
    double sourceSMPTEFPS() const;
    double lastReceivedTimeInSeconds() const;

    // Decimal receiver delegate.
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void ltcResultsReceiverChanged(LTCResultsReceiver& receiver) override;

protected:
    explicit TimecodePluginReceiver(const Ref<KXGLKitClock>& clock);

private:
    Ref<TimecodePluginReceiverDelegate> delegate() const;
    void refreshInspectorIfShown();
    void followTime(double seconds);  // the internal clock runs at rate 1 from seconds

    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    WeakRef<TimecodePlugin> plugin_;
    bool jamSync_ = false;
    int64_t type_ = kNone;
    double lastReceivedTimeInSeconds_ = 0;
    Ref<FloatNodeReceiver> floatRxr_;
    Ref<LTCResultsReceiver> ltcRxr_;
    Ref<KXMoviePlaybackTimeCalc> timeCalc_;
    int64_t displayFPS_ = 30;
    WeakRef<Object> delegate_;
    double offsetTimeInSeconds_ = 0;
};
