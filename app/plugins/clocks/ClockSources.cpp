// The clock engine's two outside sources of time: a MIDI clock (mode 1), followed through five
// receivers on one MIDI source's nodes, and an audio input (mode 3) whose beat tracker drives
// the measure.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/ClockDS.h"
#include "platform/audio/AudioDeviceBackend.h"
#include "platform/beattrack/BeatTracker.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCMessage.h"

// Turns the ticks of a MIDI clock, or the beats found in an audio signal, into the clock's measure
// count, position in the measure, current division and tempo. MIDI messages enter at
// receivedOSCMessage, which moves the position by ticks or by song position; audio buffers enter
// at audioInput, which feeds the tracker and hands its beat count to updateBrainwavePhase. Both
// paths blend a newly measured tempo three to one with the old one when the division changes.
// midiLock_ guards the names, windowLock_ the measure window, wavebrainLock_ the input device and
// trackerLock_ the tracker.
Hook<std::string(const std::string&)> ClockDS::midiSourceFullName("ClockDS::midiSourceFullName", std::string());

namespace {
// MIDI clock sends 24 ticks per quarter note, so a measure here is four quarter notes whatever
// beatsPerMeasure() is.
constexpr int kTicksPerMeasure = 96;
// The order is shared: entry i ends the address of receiver i, and the enum below names the same
// index when a message comes in.
constexpr const char* kMIDIKinds[] = {"clock", "start", "stop", "continue", "songpos"};
enum { kClock, kStart, kStop, kContinue, kSongPos };
// Shorter division intervals are ticks that arrived together (one packet): they measure nothing.
constexpr double kShortestMIDIInterval = 1e-4;

double roundTo(double value, double step) { return std::round(value / step) * step; }
}  // namespace

// ---- MIDI slave

std::string ClockDS::lastMIDIClockDeviceName() const {
    std::lock_guard guard(midiLock_);
    return lastMIDIClockDeviceName_;
}

void ClockDS::setLastMIDIClockDeviceName(const std::string& name) {
    std::lock_guard guard(midiLock_);
    lastMIDIClockDeviceName_ = name;
}

void ClockDS::setUIItemDescription(const std::string& description) {
    {
        std::lock_guard guard(midiLock_);
        uiItemDescription_ = description;
    }
    for (auto& receiver : midiReceivers_)
        if (receiver) receiver->setReceiverDescription(description + " (internal)");
}

// Points the five receivers at one source's nodes. A placeholder name takes the source from the
// user defaults; another name is looked up for its full name and used as it stands when the lookup
// gives none. A source "Keys" gives "/MIDI/Keys/clock", "/MIDI/Keys/start" and so on.
void ClockDS::setReceiversWithMIDINodeNamed(const std::string& name) {
    if (deleted()) return;
    std::string source;
    if (name.empty() || name == "<Default>" || name == "MIDI Slave") {
        source = UserDefaults::standard().stringForKey("defaultMIDIClockSrc");
    } else {
        source = midiSourceFullName(name);
        if (source.empty()) source = name;
    }
    std::string description;
    {
        std::lock_guard guard(midiLock_);
        description = uiItemDescription_;
    }
    // Receivers are made once and reused by later calls. This clock is their delegate, so their
    // messages reach receivedOSCMessage.
    for (auto& receiver : midiReceivers_) {
        if (receiver) continue;
        receiver = KXNodeReceiver::createWithSrc(kNoSrcChosen, false);
        receiver->setDelegate(selfRef<Object>());
        receiver->setReceiverDescription(description + " (internal)");
    }
    if (source.empty()) {
        for (auto& receiver : midiReceivers_) receiver->setEnabled(false);
        return;
    }
    if (auto lk = link()) lk->setEnabled(false);
    setLastMIDIClockDeviceName(name);
    for (size_t i = 0; i < std::size(kMIDIKinds); ++i) {
        midiReceivers_[i]->setSrcString("/MIDI/" + source + "/" + kMIDIKinds[i]);
        midiReceivers_[i]->setEnabled(true);
    }
}

void ClockDS::setRunning(bool running) {
    if (clockRunning_.exchange(running) == running) return;
    updateClockRunningNode();
}

void ClockDS::receivedOSCMessage(const Ref<OSCMessage>& msg, KXNodeReceiver* receiver) {
    if (deleted() || !msg || !receiver || mode() != kModeMIDISlave) return;
    int kind = -1;
    for (int i = 0; i < int(std::size(midiReceivers_)); ++i)
        if (midiReceivers_[i].get() == receiver) kind = i;
    switch (kind) {
        case kClock:
            incrementMIDIClock();
            updateTime();
            updateTimeNode();
            setRunning(true);
            break;
        case kStart:
            reset();
            // -1 says that there is no earlier division boundary, so the gap around a start, stop,
            // continue or jump is not measured as one slow division.
            lastMIDIDivisionTime_ = -1;
            updateTime();
            updateTimeNode();
            // Presetting the opposite state makes setRunning see a change, so a start received
            // while running still updates the node. Stop does the same the other way round;
            // continue reports a real change only.
            clockRunning_ = false;
            setRunning(true);
            break;
        case kStop:
            lastMIDIDivisionTime_ = -1;
            clockRunning_ = true;
            setRunning(false);
            break;
        case kContinue:
            lastMIDIDivisionTime_ = -1;
            updateTime();
            updateTimeNode();
            setRunning(true);
            break;
        case kSongPos: {
            const OSCValue* value = msg->valueAtIndex(0);
            if (!value) return;
            const double raw = value->doubleValue();
            // Song position is a 14-bit count of sixteenth notes, hence the top value 16383. The
            // test must come before the cast to int, which is undefined for NaN and for values out
            // of range.
            if (!std::isfinite(raw) || raw < 0 || raw > 16383) {
                // Any sender can repeat it at will: counted per clock and sender.
                static logging::RepeatedLines refused;
                char text[64];
                std::snprintf(text, sizeof text, "err: refusing MIDI song position %g", raw);
                refused.log(std::to_string(reinterpret_cast<uintptr_t>(this)) + "\n" + std::to_string(msg->txAddress()),
                            text);
                return;
            }
            const int v = int(raw);
            // Sixteen sixteenths make a measure, and six ticks a sixteenth. Position 37 is measure
            // 2, sixteenth 5: 30 ticks, 0.3125 of the measure, and division 5 with 4 beats of 4
            // divisions.
            const int64_t measures = v / 16;
            midiTicks_ = (v % 16) * (kTicksPerMeasure / 16);
            const double p = float((v % 16) * 0.0625);
            {
                std::lock_guard guard(windowLock_);
                window_.measuresElapsed = measures;
            }
            lastMIDIDivisionTime_ = -1;
            setMeasurePosition(p);
            setBarNodesWithClockTime(double(measures) + p);
            setCurrentDivision(int(std::floor(beatsPerMeasure() * divisions() * p)));
            updateTimeNode();
            if (auto d = delegate()) {
                d->updateBeatClock();
                d->updateSMPTEClock();
            }
            break;
        }
        default: break;
    }
}

void ClockDS::incrementMIDIClock() {
    if (deleted() || mode() != kModeMIDISlave) return;
    int ticks = midiTicks_.load() + 1;
    const int64_t tickCount = ++midiTickCount_;
    int64_t elapsed = 0;
    {
        std::lock_guard guard(windowLock_);
        if (ticks > kTicksPerMeasure) {
            ticks -= kTicksPerMeasure;
            window_.measuresElapsed += 1;
        }
        elapsed = window_.measuresElapsed;
    }
    midiTicks_ = ticks;
    const double p = double(ticks) / kTicksPerMeasure;
    const int n = beatsPerMeasure() * divisions();
    // Tick 96 gives p = 1.0 and floor(p * n) = n, which the min keeps in the last division. With n
    // = 16, tick 6 gives p = 0.0625 and division 1.
    const int d = std::min(n - 1, int(std::floor(p * n)));
    if (d == currentDivision()) {
        fallEveryDivision();
    } else {
        // The ticks since the last division boundary measure the tempo (a division is 96 / n
        // ticks long only when n divides 96).
        const double now = controlclock::now();
        const double last = lastMIDIDivisionTime_.exchange(now);
        const int64_t ticksBetween = tickCount - lastMIDIDivisionTick_.exchange(tickCount);
        if (last >= 0 && ticksBetween > 0) {
            const double interval = now - last;
            // Six ticks in 0.125 s make a measure of 2 s, and 240 / 2 is 120 BPM, as a measure is
            // four quarter notes. An interval too short to measure becomes infinity and is refused
            // below.
            const double measure = interval * kTicksPerMeasure / double(ticksBetween);
            const double measured = interval > kShortestMIDIInterval ? 240.0 / measure : INFINITY;
            if (!std::isfinite(measured) || measured < kMinBPM || measured > kMaxBPM) {
                KXLog("err: MIDI clock division of %g s is outside %g...%g BPM, ignored", interval, kMinBPM, kMaxBPM);
            } else {
                // The weighting smooths jitter yet follows a tempo change within a few divisions:
                // 120 BPM measured while running at 100 gives (360 + 100) / 4 = 115.
                const double blended = std::clamp(
                    std::round(float((3 * measured + 240.0 / measureDuration()) / 4 * 10)) / 10.0, kMinBPM, kMaxBPM);
                const double duration = 240.0 / blended;
                if (duration != measureDuration()) setMeasureDuration(duration);
            }
        }
        lastBeatTime_ = timeSinceStart();
        setCurrentDivision(d);
    }
    setMeasurePosition(p);
    setBarNodesWithClockTime(double(elapsed) + p);
}

// ---- Zeroziduz

std::string ClockDS::deviceID() const {
    std::lock_guard guard(wavebrainLock_);
    return deviceID_;
}

std::string ClockDS::wavebrainDeviceName() const {
    std::lock_guard guard(wavebrainLock_);
    return inputDevice_ ? inputDeviceName_ : std::string();
}

// Stops the old input and stores the choice; a later startWavebrain opens it. stopWavebrain takes
// wavebrainLock_ again on this thread, so the lock has to be recursive.
void ClockDS::setAudioInputDeviceUniqueID(const std::string& name) {
    std::lock_guard guard(wavebrainLock_);
    stopWavebrain();
    deviceID_ = name;
}

void ClockDS::setWavebrainGain(double gain) {
    if (!std::isfinite(gain) || gain < 0) {
        KXLog("err: refusing audio gain %g", gain);
        return;
    }
    wavebrainGain_ = gain;
}

void ClockDS::setWavebrainPauseOnSilenceDelayThresh(double thresh) {
    if (!std::isfinite(thresh)) {
        KXLog("err: refusing silence threshold %g", thresh);
        return;
    }
    silenceThresh_ = std::clamp(thresh, 0.0, 1.0);
}

void ClockDS::setWavebrainSnailMode(int mode) { snailMode_ = std::clamp(mode, 1, 3); }

double ClockDS::audioLevel() const {
    if (deleted() || mode() != kModeZeroziduz) return 0;
    std::lock_guard guard(trackerLock_);
    return tracker_ ? tracker_->level() : 0.0;
}

void ClockDS::startWavebrain() {
    if (deleted()) return;
    std::lock_guard guard(wavebrainLock_);
    Ref<AudioDeviceBackend> backend = AudioDeviceBackend::current();
    if (!backend || io_) return;
    // The listener belongs to one backend. When the current backend is another one it moves along,
    // or device changes would be missed. It holds the clock weakly, so it does not keep it alive.
    if (listenedBackend_.lock() != backend) {
        if (Ref<AudioDeviceBackend> old = listenedBackend_.lock()) old->removeListener(deviceListener_);
        WeakRef<ClockDS> weak = selfRef<ClockDS>();
        deviceListener_ = backend->addListener([weak](AudioDeviceBackend::Change change, uint32_t) {
            if (change != AudioDeviceBackend::Change::devices) return;
            if (auto self = weak.lock()) self->audioDevicesChanged();
        });
        listenedBackend_ = backend;
    }
    const std::string wanted = deviceID_.empty() ? kDefaultAudioInput : deviceID_;
    uint32_t device = 0;
    std::string deviceName;
    auto findNamed = [&](const std::string& name) {
        if (name == kDefaultAudioInput) {
            device = backend->defaultInputDevice();
            if (auto info = device ? backend->deviceInfo(device) : std::nullopt) deviceName = info->name;
            return;
        }
        for (uint32_t id : backend->deviceIDs())
            if (auto info = backend->deviceInfo(id); info && info->inputChannels > 0 && info->name == name) {
                device = id;
                deviceName = info->name;
            }
    };
    findNamed(wanted);
    if (!device && wanted != kDefaultAudioInput) {
        KXLog("err: Audio input %s not available, attempting default..", wanted.c_str());
        findNamed(kDefaultAudioInput);
    }
    if (!device) return;
    // Set before the start because the first buffer may come in before startIO returns; audioInput
    // then makes a new tracker at this device's rate.
    wavebrainNeedsInit_ = true;
    WeakRef<ClockDS> weak = selfRef<ClockDS>();
    const double rate = backend->deviceInfo(device) ? backend->deviceInfo(device)->sampleRate : 48000.0;
    io_ = backend->startIO(device, [weak, rate](const AudioBufferList* input, const AudioTimeStamp&, AudioBufferList*,
                                                const AudioTimeStamp&) {
        auto self = weak.lock();
        if (!self || !input || input->mBuffers.empty()) return;
        // Only the first buffer is read, with its channels interleaved: 4096 bytes of two-channel
        // float are 512 frames.
        const AudioBuffer& buffer = input->mBuffers[0];
        const uint32_t channels = std::max<uint32_t>(1, buffer.mNumberChannels);
        const uint32_t frames = buffer.mDataByteSize / uint32_t(sizeof(float)) / channels;
        self->audioInput(static_cast<const float*>(buffer.mData), frames, channels, rate);
    });
    if (!io_) return;
    inputDevice_ = device;
    inputDeviceName_ = deviceName;
}

void ClockDS::audioDevicesChanged() {
    if (deleted() || mode() != kModeZeroziduz) return;
    std::lock_guard guard(wavebrainLock_);
    Ref<AudioDeviceBackend> backend = AudioDeviceBackend::current();
    bool present = false;
    if (backend && inputDevice_) {
        const auto ids = backend->deviceIDs();
        present = std::find(ids.begin(), ids.end(), inputDevice_) != ids.end();
        if (!present) {
            if (inputDeviceName_.empty())
                KXLog("err: Untitled audio device used for Zeroziduz unplugged.");
            else
                KXLog("err: Device used for Zeroziduz unplugged – %s", inputDeviceName_.c_str());
            // Its procedures went with it.
            inputDevice_ = 0;
            io_ = 0;
            inputDeviceName_.clear();
        }
    }
    if (present && deviceID_ == kDefaultAudioInput) return;
    // The input in use is the wanted one, so it keeps running. Past this point the clock had
    // fallen back to another device or lost its own, and the restart looks for the wanted one
    // again.
    if (present && inputDeviceName_ == deviceID_) return;
    if (present)
        KXLog("err: Zeroziduz was running but desired input was not in use on audioDevicesChangedNotification");
    stopWavebrain();
    startWavebrain();
    if (auto d = delegate()) d->clockModeChanged();
}

void ClockDS::stopWavebrain() {
    if (deleted()) return;
    uint32_t device = 0;
    uint64_t io = 0;
    {
        std::lock_guard guard(wavebrainLock_);
        std::swap(device, inputDevice_);
        std::swap(io, io_);
        inputDeviceName_.clear();
    }
    if (io)
        if (Ref<AudioDeviceBackend> backend = AudioDeviceBackend::current()) backend->stopIO(device, io);
    {
        // A buffer still being worked on holds its own reference to the tracker, so dropping this
        // one does not pull it away.
        std::lock_guard guard(trackerLock_);
        tracker_.reset();
    }
    wavebrainNeedsInit_ = true;
}

// At beat count 10.4 with offset 0 the clock is at measure 2.6, so the new offset is floor(0 -
// 10.4) = -11, and the tracker's beat 11 becomes beat 0.
void ClockDS::resetWavebrain() {
    if (deleted() || mode() != kModeZeroziduz) return;
    std::shared_ptr<beattrack::BeatTracker> tracker;
    {
        std::lock_guard guard(trackerLock_);
        tracker = tracker_;
    }
    if (!tracker) return;
    // The tracker's next whole beat becomes beat 0 of measure 0.
    wavebrainOffset_ = std::floor(wavebrainOffset_.load() - 4 * (measuresElapsed() + measurePosition()));
    // Starts the silence wait afresh, so a reset in a quiet passage does not stop the clock at
    // once.
    silenceSince_ = controlclock::now();
}

void ClockDS::audioInput(const float* samples, uint32_t frames, uint32_t channels, double sampleRate) {
    if (deleted() || mode() != kModeZeroziduz || !samples || !frames || !channels) return;
    std::shared_ptr<beattrack::BeatTracker> tracker;
    // The exchange lets one buffer claim the set-up. If no tracker can be made, later buffers are
    // dropped until a start or stop asks for one again.
    if (wavebrainNeedsInit_.exchange(false)) {
        tracker = beattrack::BeatTracker::create(sampleRate);
        if (!tracker) KXLog("\t\terr: couldn't make a beat tracker at %g Hz", sampleRate);
        std::lock_guard guard(trackerLock_);
        tracker_ = tracker;
        wavebrainOffset_ = 0;
        silenceSince_ = controlclock::now();
    } else {
        std::lock_guard guard(trackerLock_);
        tracker = tracker_;
    }
    if (!tracker) return;
    std::vector<float> mono(frames);
    const float gain = float(wavebrainGain_.load());
    for (uint32_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += samples[size_t(f) * channels + c];
        mono[f] = sum / float(channels) * gain;
    }
    // A level of 0 gives a gate of 1, and a level of 20, of either sign, a gate of 0; at threshold
    // 0.5 the level must lie within 10 of zero to count as sound. It is the level after the
    // previous buffer, as feed comes later.
    const float gate = 1.0f - float(std::fabs(tracker->level())) / 20.0f;
    if (gate >= silenceThresh_.load()) {
        silenceSince_ = controlclock::now();
        setRunning(true);
    }
    tracker->feed(mono.data(), frames);
    updateBrainwavePhase(tracker->beatCount(), tracker->tempo());
}

void ClockDS::updateBrainwavePhase(double beatCount, double tempo) {
    if (deleted() || mode() != kModeZeroziduz) return;
    const double b = beatCount + wavebrainOffset_.load();
    // While this flag is set the phase waits for a usable tempo. The first one clears it, and
    // silence is checked from the next call on.
    if (wavebrainDrivesDS_) {
        if (!(tempo > 0 && tempo < 4096)) return;
        wavebrainDrivesDS_ = false;
    } else if (silenceThresh_.load() > 0 && controlclock::now() - silenceSince_.load() > silenceDelay_.load()) {
        // The position stays where it is during silence; audioInput sets the clock running again
        // once the gate is reached. A threshold of 0 turns this pause off.
        if (auto d = delegate()) d->clockTimeUpdated();
        setRunning(false);
        return;
    }
    const double m = std::floor(b / 4);
    int64_t elapsed = 0;
    {
        std::lock_guard guard(windowLock_);
        if (int64_t(m) != window_.measuresElapsed) {
            window_.measuresElapsed = int64_t(m);
            window_.start = window_.end;
            window_.end += window_.duration;
        }
        elapsed = window_.measuresElapsed;
    }
    // Beat 9.5 is measure 2 at 0.375; with n = 16 that is division 6.
    const double p = b / 4 - m;
    const int n = beatsPerMeasure() * divisions();
    const int d = std::clamp(int(std::floor(n * p)), 0, n - 1);
    if (d == currentDivision()) {
        fallEveryDivision();
    } else {
        double next = 0;
        if (tempo > 0) {
            const double blended = roundTo((3 * tempo + 240.0 / measureDuration()) / 4, 0.01);
            next = 240.0 / std::clamp(blended, kMinBPM, kMaxBPM);
        }
        // At 120 BPM a measure lasts 2 s, so 0.25 s of silence stop the clock, or 0.0625 s with a
        // threshold above 0.33; 0.033 s is the least.
        double delay = next / 8;
        if (silenceThresh_.load() > 0.33) delay /= 4;
        silenceDelay_ = std::max(0.033, delay);
        if (next > 0.001 && next != measureDuration()) setMeasureDuration(next);
        lastBeatTime_ = timeSinceStart();
        setCurrentDivision(d);
    }
    setMeasurePosition(p);
    if (abletonLinkEnabled()) updateAbletonLinkFromMeByForce(false);
    setBarNodesWithClockTime(double(elapsed) + p);
    updateTime();
    updateTimeNode();
}
