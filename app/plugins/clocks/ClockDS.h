#pragma once
// The tempo engine of one clock plug-in. It keeps a measure window of a given duration on its
// own time base (the control clock, seconds since the last reset), divided into beats and each
// beat into divisions, counts the measures passed since the reset and publishes its place as
// one-float nodes below the plug-in's node "/<name>": MeasurePosition, Time, BPM, Every Beat,
// Every Division, Running, one node a division ("Beats/Beat01"...) and five bar ramps
// ("Bars/02 Bars" ... "Bars/32 Bars").
//
// Threads: the control tick's queue advances the clock (clockDSProc); the main thread and the
// tempo-sharing session's thread change the tempo window at any time. The window (start, end,
// duration, measures elapsed) is guarded by one lock; the node lists by their own locks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/control/receivers/KXNodeReceiver.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"

class AudioDeviceBackend;
class KXPlugin;
namespace beattrack {
class BeatTracker;
}

// What the engine tells its clock plug-in; every operation is optional.
class ClockDSDelegate {
public:
    virtual ~ClockDSDelegate() = default;
    virtual void clockTimeUpdated() {}
    virtual void clockMeasureDurationChanged() {}
    virtual void clockModeChanged() {}
    virtual void beatElapased() {}
    virtual void updateBeatClock() {}
    virtual void updateSMPTEClock() {}
    // The tempo-sharing session's peer count changed (its thread).
    virtual void clockLinkPeersChanged() {}
};

// The tempo-sharing session a clock may take part in (beats inside a quantum of
// beatsPerMeasure, tempo in BPM); its callbacks reach the engine on the session's thread.
class ClockLinkProtocol {
public:
    virtual ~ClockLinkProtocol() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual int numberOfPeers() const = 0;
    // Values <= 0 are ignored.
    virtual void setBeatsPerMeasure(double quantum) = 0;
    // Fills the phase inside the quantum and the session tempo; false without a session.
    virtual bool getBeatAndBPM(double& beat, double& bpm) = 0;
    // The tempo is always set; the beat at once with force or when the tempo is unchanged.
    virtual void setBeatAndBPM(double beat, double bpm, bool force) = 0;
    // The session's peer-count and tempo changes, called on the session's thread.
    virtual void setCallbacks(std::function<void()> peersChanged, std::function<void()> propertiesChanged) {}
    // Ends the session (its threads) before the engine goes; afterwards every call does nothing.
    virtual void tearDown() {}
};

class ClockDS : public Object, public KXNodeReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    enum Mode : int64_t { kModeInternal = 0, kModeMIDISlave = 1, kModeOSC = 2, kModeZeroziduz = 3 };

    // Makes each new engine's tempo-sharing session (none until installed).
    static Hook<Ref<ClockLinkProtocol>()> linkFactory;

    // Bounds of the settings: tempo in BPM, beats per measure, divisions per beat.
    static constexpr double kMinBPM = 1.0;
    static constexpr double kMaxBPM = 999.0;
    static constexpr int kMinBeats = 1;
    static constexpr int kMaxBeats = 64;

    // nullptr without a plug-in.
    static Ref<ClockDS> initWithClockPlugin(const Ref<KXPlugin>& plugin);
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(std::memory_order_acquire); }

    // Advancing and publishing.
    void clockDSProc();
    void taskBeatClock();
    void updateTime();
    void updateTimeNode();
    void updateClockRunningNode();
    double measurePosition() const;
    void setMeasurePosition(double position);
    int currentDivision() const { return currentDivision_.load(); }
    void setCurrentDivision(int division);
    void setBarNodesWithClockTime(double measures);
    void updateSubdivisionNodes();
    void updateBarNodes();

    // Tempo and measure. Durations are accepted when finite and positive; the tempo they give
    // is kept within kMinBPM...kMaxBPM (clamped with a log line).
    double measureDuration() const;
    void setMeasureDuration(double seconds);
    // position -1 keeps the phase reached in the current window.
    void setMeasureDurationNormalizedMeasurePosition(double seconds, double position);
    double bpm() const;
    int beatsPerMeasure() const { return beatsPerMeasure_.load(); }
    void setBeatsPerMeasure(int beats);
    int divisions() const { return divisions_.load(); }
    void setDivisions(int divisions);
    int measuresElapsed() const;
    double measureStartTime() const;
    double measureEndTime() const;
    double timeSinceStart() const;
    void reset();
    void downBeat();
    int64_t mode() const { return mode_.load(); }
    void setMode(int64_t mode);
    bool clockRunning() const { return clockRunning_.load(); }

    // Tempo sharing.
    void setLink(const Ref<ClockLinkProtocol>& link);
    bool abletonLinkEnabled() const;
    void setAbletonLinkEnabled(bool enabled);
    int abletonLinkNumPeers() const;
    void updateAbletonLinkFromMeByForce(bool force);
    bool updatingFromLinkCallback() const { return updatingFromLinkCallback_.load(); }
    void setUpdatingFromLinkCallback(bool f) { updatingFromLinkCallback_.store(f); }
    bool pushLinkOnTaskBeatClock() const { return pushLinkOnTaskBeatClock_.load(); }
    void setPushLinkOnTaskBeatClock(bool f) { pushLinkOnTaskBeatClock_.store(f); }
    // The session's callbacks (its thread).
    void linkShimPropertiesUpdated();
    void linkShimNumPeersUpdated() {}
    // The circular distance between two phases inside a measure of `beats` beats.
    static double phaseDistance(double a, double b, double beats);

    // Data-source strings ("" when the node is gone).
    std::string stringOfDownbeatDataSource() const;
    std::string stringOfMeasurePositionDataSource() const;

    Ref<OSCNode> measurePositionNode() const { return measurePositionNode_.lock(); }
    Ref<OSCNode> bpmNode() const { return bpmNode_.lock(); }
    Ref<OSCNode> timeNode() const { return timeNode_.lock(); }
    Ref<OSCNode> everyBeatNode() const { return everyBeatNode_.lock(); }
    Ref<OSCNode> everyDivNode() const { return everyDivNode_.lock(); }
    Ref<OSCNode> clockRunningNode() const { return clockRunningNode_.lock(); }
    const Ref<MutNRLockArray<OSCNode>>& subdivisionNodes() const { return subdivisionNodes_; }
    const Ref<MutNRLockArray<OSCNode>>& barNodes() const { return barNodes_; }

    void setDelegate(const WeakRef<ClockDSDelegate>& delegate);
    bool restoringPreset() const { return restoringPreset_.load(); }

    // ---- MIDI slave: five receivers on one MIDI source's clock, start, stop, continue and
    // song-position nodes ("/MIDI/<source>/clock" ...). A measure is 96 clock ticks.
    // "" (or "<Default>", "MIDI Slave") takes the default clock source of the MIDI preferences.
    void setReceiversWithMIDINodeNamed(const std::string& name);
    std::string lastMIDIClockDeviceName() const;
    void setLastMIDIClockDeviceName(const std::string& name);
    void incrementMIDIClock();
    void setUIItemDescription(const std::string& description);
    const Ref<KXNodeReceiver>& clockMsgReceiver() const { return midiReceivers_[0]; }
    // The full name of a MIDI source given by full name or by name; "" when there is none
    // (installed by the MIDI manager's owner).
    static Hook<std::string(const std::string&)> midiSourceFullName;

    void receiverEnableFlagChanged(const Ref<OSCNode>&) override {}
    void receivedOSCMessage(const Ref<OSCMessage>& msg, KXNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

    // ---- Zeroziduz: a beat tracker fed from one audio input drives the clock; four tracker
    // beats make a measure.
    static constexpr const char* kDefaultAudioInput = "<Default>";
    // Stops tracking and keeps the name ("" clears it); setMode(kModeZeroziduz) starts it.
    void setAudioInputDeviceUniqueID(const std::string& name);
    std::string deviceID() const;
    // The input device's name, "" when there is none.
    std::string wavebrainDeviceName() const;
    // One block of input (interleaved, `channels` wide) on the device's I/O thread.
    void audioInput(const float* samples, uint32_t frames, uint32_t channels, double sampleRate);
    void resetWavebrain();
    double audioLevel() const;
    double wavebrainGain() const { return wavebrainGain_.load(); }
    void setWavebrainGain(double gain);
    double wavebrainPauseOnSilenceDelayThresh() const { return silenceThresh_.load(); }
    void setWavebrainPauseOnSilenceDelayThresh(double thresh);
    int wavebrainSnailMode() const { return snailMode_.load(); }
    void setWavebrainSnailMode(int mode);
    double wavebrainPauseOnSilenceDelay() const { return silenceDelay_.load(); }

protected:
    explicit ClockDS(const Ref<KXPlugin>& plugin);

private:
    struct Window {
        double start = 0, end = 0, duration = 2.0;
        int64_t measuresElapsed = 0;
    };
    std::string rootAddress() const;
    Ref<ClockDSDelegate> delegate() const;
    double boundedDuration(double seconds, int beats) const;
    void updateNodeList(const Ref<MutNRLockArray<OSCNode>>& list, const std::string& parent, size_t wanted,
                        const std::function<std::string(size_t)>& nameForIndex, const char* method);
    void publishBPM();
    Ref<ClockLinkProtocol> link() const;

    WeakRef<KXPlugin> clockPlugin_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> restoringPreset_{false};
    std::atomic<int64_t> mode_{kModeInternal};
    std::atomic<bool> clockRunning_{true};
    std::atomic<int> beatsPerMeasure_{4};
    std::atomic<int> divisions_{2};
    std::atomic<int> currentDivision_{0};
    std::atomic<double> measurePosition_{0};
    std::atomic<double> lastBeatTime_{0};
    std::atomic<double> absStart_{0};

    mutable std::mutex windowLock_;  // guards window_
    Window window_;

    WeakRef<OSCNode> measurePositionNode_, bpmNode_, timeNode_, everyBeatNode_, everyDivNode_, clockRunningNode_;
    Ref<MutNRLockArray<OSCNode>> subdivisionNodes_;
    Ref<MutNRLockArray<OSCNode>> barNodes_;

    mutable std::mutex linkLock_;  // guards link_ and delegate_
    Ref<ClockLinkProtocol> link_;
    WeakRef<ClockDSDelegate> delegate_;
    std::atomic<bool> updatingFromLinkCallback_{false};
    std::atomic<bool> pushLinkOnTaskBeatClock_{false};
    std::atomic<double> linkCheckerStart_{0};

    NotificationToken presetStart_, presetDone_;

    // The Every Division pulse falls (inside a division).
    void fallEveryDivision();
    void startWavebrain();
    void stopWavebrain();
    // The audio devices changed: a lost input is dropped, and tracking moves (back) to the
    // chosen input when it is present.
    void audioDevicesChanged();
    void updateBrainwavePhase(double beatCount, double tempo);
    void setRunning(bool running);
    Ref<KXNodeReceiver> midiReceivers_[5];
    mutable std::mutex midiLock_;  // lastMIDIClockDeviceName_, uiItemDescription_
    std::string lastMIDIClockDeviceName_, uiItemDescription_;
    // Control-clock time of the last division boundary that may measure a tempo; < 0 after a
    // start, continue, stop or song position (the next division only re-anchors).
    std::atomic<double> lastMIDIDivisionTime_{-1};
    std::atomic<int> midiTicks_{0};                                    // clock ticks into the measure, 0...96
    std::atomic<int64_t> midiTickCount_{0}, lastMIDIDivisionTick_{0};  // every tick received

    // Zeroziduz.
    mutable std::recursive_mutex wavebrainLock_;  // inputDevice_, deviceID_, io_
    std::string deviceID_ = kDefaultAudioInput, inputDeviceName_;
    uint32_t inputDevice_ = 0;
    uint64_t io_ = 0;
    WeakRef<AudioDeviceBackend> listenedBackend_;
    int deviceListener_ = 0;
    // The tracker lives while a block uses it: the I/O thread holds its own reference.
    std::shared_ptr<beattrack::BeatTracker> tracker_;
    mutable std::mutex trackerLock_;  // tracker_ (held only to copy or swap it)
    std::atomic<bool> wavebrainNeedsInit_{true}, wavebrainDrivesDS_{false};
    std::atomic<double> wavebrainOffset_{0}, wavebrainGain_{1.0}, silenceThresh_{0}, silenceDelay_{0.4};
    std::atomic<double> silenceSince_{0};
    std::atomic<int> snailMode_{2};
};
