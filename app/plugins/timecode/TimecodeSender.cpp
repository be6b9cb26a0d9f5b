/*
 * Turns the time published by the plug-in into one output: an OSC number, a linear timecode signal
 * or a running MIDI timecode clock. setType builds the inner sender for the chosen kind and tears
 * down the one it replaces, while gotNewValue adds the offset and feeds the active one. The MIDI
 * clock runs by itself between values and is tied to a destination found by label, so it is
 * rebuilt when the MIDI setup changes. propLock_ guards the inner senders, and methods ending in
 * Locked expect the caller to hold it.
 */
#include "app/plugins/timecode/TimecodeSender.h"

#include <cmath>

#include "app/plugins/timecode/TimecodePlugin.h"
#include "platform/foundation/Log.h"

Ref<TimecodePluginSender> TimecodePluginSender::make() {
    Ref<TimecodePluginSender> s = makeObject<TimecodePluginSender>();
    WeakRef<TimecodePluginSender> weak = s;
    s->midiSetup_ = NotificationCenter::defaultCenter().addObserver(
        "JEXO5MIDISetupChangedNotification", nullptr, [weak](const Notification&) {
            if (Ref<TimecodePluginSender> self = weak.lock()) self->midiSetupChanged();
        });
    return s;
}

void TimecodePluginSender::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    midiSetup_ = NotificationToken();
    Ref<MIDISender> midi;
    Ref<OSCSender> osc;
    Ref<LTCSender> ltc;
    Ref<MTCClock> clock;
    {
        // The members are swapped out under the lock and torn down after its release, so their
        // teardown does not run with propLock_ held.
        std::lock_guard guard(propLock_);
        plugin_.reset();
        clock.swap(mtcClock_);
        midi.swap(midiSender_);
        osc.swap(oscSender_);
        ltc.swap(ltcSender_);
    }
    for (const Ref<Object>& inner : std::initializer_list<Ref<Object>>{clock, midi, osc, ltc})
        if (inner) inner->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Value TimecodePluginSender::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary({});
    std::lock_guard guard(propLock_);
    snap.set("type", Value(type_));
    snap.set("mtcSMPTEFormat", Value(mtcSMPTEFormat_));
    snap.set("offsetTime", Value(offset_.load()));
    if (midiSender_) snap.set("midiSender", midiSender_->createSnapshot());
    if (oscSender_) snap.set("oscSender", oscSender_->createSnapshot());
    if (ltcSender_) snap.set("ltcSender", ltcSender_->createSnapshot());
    return snap;
}

void TimecodePluginSender::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // The format goes first because setType may build an MTC clock with it, and the type comes
    // before the inner snapshots because setType creates the senders that load them. These setters
    // take propLock_ themselves and it is not recursive, so it is locked here after they return.
    if (snap.has("mtcSMPTEFormat")) setMTCSMPTEFormat(snap["mtcSMPTEFormat"].toInt());
    if (snap.has("type")) setType(snap["type"].toInt());
    if (snap.has("offsetTime")) setOffsetTimeInSeconds(snap["offsetTime"].toDouble());
    std::lock_guard guard(propLock_);
    if (midiSender_ && snap.has("midiSender")) midiSender_->loadSnapshot(snap["midiSender"]);
    if (oscSender_ && snap.has("oscSender")) oscSender_->loadSnapshot(snap["oscSender"]);
    if (ltcSender_ && snap.has("ltcSender")) ltcSender_->loadSnapshot(snap["ltcSender"]);
}

void TimecodePluginSender::setType(int64_t type) {
    if (deleted()) return;
    Ref<Object> leaving;
    {
        std::lock_guard guard(propLock_);
        if (type == type_) return;
        if (type_ == kMTC) {
            leaving = mtcClock_;
            mtcClock_.reset();
        } else if (type_ == kLTC) {
            leaving = ltcSender_;
            ltcSender_.reset();
        } else if (type_ == kOSC) {
            leaving = oscSender_;
            oscSender_.reset();
        }
        if (type >= kMTC && type <= kOSC) type_ = type;
        if (type == kOSC && !oscSender_) {
            oscSender_ = OSCSender::make();
            oscSender_->switchToOutPortAtIndex(0);
        } else if (type == kLTC && !ltcSender_) {
            ltcSender_ = LTCSender::make();
            // lastReceivedValue_ is -1 until a value has arrived, so a fresh LTC output starts at
            // 0; after a value of 12.5 it starts at 12.5.
            ltcSender_->seekToTimeInSeconds(std::max(0.0, lastReceivedValue_));
        } else if (type == kMTC && !mtcClock_) {
            // The MIDI sender stays when the kind changes, so coming back to MTC finds the
            // destination chosen before.
            if (!midiSender_) {
                midiSender_ = MIDISender::make();
                midiSender_->switchToOutPortAtIndex(0);
            }
            reloadMIDIClockLocked();
        }
    }
    if (leaving) leaving->prepareToBeDeleted();
}

int64_t TimecodePluginSender::type() const {
    std::lock_guard guard(propLock_);
    return type_;
}

Ref<MIDISender> TimecodePluginSender::midiSender() const {
    std::lock_guard guard(propLock_);
    return midiSender_;
}

void TimecodePluginSender::setMTCSMPTEFormat(int64_t format) {
    if (format < 0 || format > 5) {
        KXLog("\t\terr: refusing MTC format %lld in %s", (long long)format, __func__);
        return;
    }
    std::lock_guard guard(propLock_);
    mtcSMPTEFormat_ = format;
}

int64_t TimecodePluginSender::mtcSMPTEFormat() const {
    std::lock_guard guard(propLock_);
    return mtcSMPTEFormat_;
}

void TimecodePluginSender::midiSetupChanged() {
    if (deleted()) return;
    std::lock_guard guard(propLock_);
    reloadMIDIClockLocked();
}

Ref<OSCSender> TimecodePluginSender::oscSender() const {
    if (deleted()) return nullptr;
    std::lock_guard guard(propLock_);
    return oscSender_;
}

Ref<LTCSender> TimecodePluginSender::ltcSender() const {
    if (deleted()) return nullptr;
    std::lock_guard guard(propLock_);
    return ltcSender_;
}

Ref<MTCClock> TimecodePluginSender::mtcClock() const {
    std::lock_guard guard(propLock_);
    return mtcClock_;
}

void TimecodePluginSender::setPlugin(const Ref<TimecodePlugin>& plugin) {
    std::lock_guard guard(propLock_);
    plugin_ = plugin;
}

Ref<TimecodePlugin> TimecodePluginSender::plugin() const {
    std::lock_guard guard(propLock_);
    return plugin_.lock();
}

void TimecodePluginSender::setOffsetTimeInSeconds(double seconds) {
    if (std::isfinite(seconds))
        offset_ = seconds;
    else
        KXLog("\t\terr: refusing offset %g in %s", seconds, __func__);
}

// Finds the destination whose full name equals the MIDI sender's label; an empty label or no match
// gives null, and then no clock is built.
Ref<MIDIOutput> TimecodePluginSender::midiDestinationLocked() const {
    if (!midiSender_) return nullptr;
    const std::string label = midiSender_->outputLabel();
    Ref<SenderOutputs> outputs = SenderOutputs::shared();
    if (label.empty() || !outputs) return nullptr;
    for (const Ref<MIDIOutput>& d : outputs->midiDestinations())
        if (d->fullName() == label) return d;
    return nullptr;
}

// The old clock goes before the destination is looked up, so a vanished destination leaves none.
// The new clock starts from 0; if the next value is 10 s, the gap exceeds the tolerance and
// gotNewValue jams it there.
void TimecodePluginSender::reloadMIDIClockLocked() {
    if (deleted() || type_ != kMTC) return;
    if (mtcClock_) {
        mtcClock_->prepareToBeDeleted();
        mtcClock_.reset();
    }
    Ref<MIDIOutput> destination = midiDestinationLocked();
    if (!destination) return;
    mtcClock_ = MTCClock::make(mtcSMPTEFormat_, destination);
    mtcClock_->setCurrentTime(0);
    mtcClock_->start();
}

void TimecodePluginSender::gotNewValue(double x) {
    if (deleted() || !std::isfinite(x)) return;
    const double t = offset_.load() + x;
    std::lock_guard guard(propLock_);
    switch (type_) {
        case kOSC:
            if (oscSender_) oscSender_->sendFloat(t);
            break;
        case kLTC:
            if (ltcSender_) ltcSender_->seekToTimeInSeconds(std::max(0.0, t));
            break;
        // A clock reading 10.000 s runs on for t = 10.010, as it trails by less than 1/60 s (about
        // 0.0167), but is jammed for t = 10.020 or t = 9.990.
        case kMTC:
            // Without a clock, each value tries the destination again; the value that succeeds
            // starts the clock at 0, and the next one sets its time.
            if (!mtcClock_) {
                reloadMIDIClockLocked();
            } else if (mtcNeedsRejam(mtcClock_->currentTime(), t)) {
                // Stopped, set and started again: the destination gets a full frame at once.
                mtcClock_->stop();
                mtcClock_->setCurrentTime(std::max(0.0, t));
                mtcClock_->start();
                ++jams_;
            }
            break;
        default: break;
    }
    lastReceivedValue_ = x;
}
