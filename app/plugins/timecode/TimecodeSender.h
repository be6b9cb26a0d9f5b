#pragma once
// One output of a timecode plug-in: the time as MIDI timecode (a running MTC clock on a MIDI
// destination, re-jammed when it strays), as linear timecode on an audio output channel, or
// as a number in an OSC message. Each output adds its own offset.
//
// gotNewValue runs on the thread that publishes the plug-in's value ("DSProc" or a receive
// thread); the setters run on the main thread or the preset-loading thread. propLock_ is held
// across the inner senders' calls and a change of kind.

#include <atomic>
#include <mutex>

#include "app/audio/LTCSender.h"
#include "app/control/senders/MIDISender.h"
#include "app/control/senders/OSCSender.h"
#include "app/plugins/timecode/MTCClock.h"
#include "platform/foundation/NotificationCenter.h"

class TimecodePlugin;

class TimecodePluginSender : public Object {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t { kNone = 0, kMTC = 1, kLTC = 2, kOSC = 3 };
    // How far the MTC clock may be from the time before it is jammed again, either way.
    static constexpr double kMTCTolerance = 1.0 / 60.0;

    static Ref<TimecodePluginSender> make();
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    void setType(int64_t type);
    int64_t type() const;
    Ref<MIDISender> midiSender() const;
    void setMTCSMPTEFormat(int64_t format);
    int64_t mtcSMPTEFormat() const;
    void midiSetupChanged();
    Ref<OSCSender> oscSender() const;
    Ref<LTCSender> ltcSender() const;
    Ref<MTCClock> mtcClock() const;
    void setPlugin(const Ref<TimecodePlugin>& plugin);
    Ref<TimecodePlugin> plugin() const;

    void gotNewValue(double seconds);
    double offsetTimeInSeconds() const { return offset_.load(); }
    void setOffsetTimeInSeconds(double seconds);
    // Whether an MTC clock reading c is re-jammed for the time t: a clock at or ahead of t is, one
    // that trails t by at most the tolerance runs on.
    static bool mtcNeedsRejam(double clockTime, double t) { return clockTime >= t || t - clockTime > kMTCTolerance; }
    // How many times the MTC clock was jammed (tests).
    int64_t mtcJamCount() const { return jams_.load(); }

protected:
    TimecodePluginSender() = default;

private:
    // Builds the MTC clock on the chosen destination; propLock_ held.
    void reloadMIDIClockLocked();
    Ref<MIDIOutput> midiDestinationLocked() const;

    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    WeakRef<TimecodePlugin> plugin_;
    int64_t type_ = kNone;
    double lastReceivedValue_ = -1.0;
    std::atomic<double> offset_{0};
    Ref<MIDISender> midiSender_;
    int64_t mtcSMPTEFormat_ = 3;
    Ref<MTCClock> mtcClock_;
    Ref<LTCSender> ltcSender_;
    Ref<OSCSender> oscSender_;
    std::atomic<int64_t> jams_{0};
    NotificationToken midiSetup_;
};
