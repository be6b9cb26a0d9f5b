/*
 * Turns the values that items send into MIDI messages and leaves out repeats. sendValue picks the
 * sendItemValue overload for the kind of value, which builds a message for the current sender
 * type; sendMIDI compares it with what was sent last, adds note-offs where the settings ask for
 * them, and emit delivers the result. The send state is guarded by sendLock_, which is released
 * before anything is delivered. Setters that change the type, channel, note, range or output call
 * releaseSoundingNotes before they store, because the note-off is built from the settings the note
 * was started with.
 */
#include "app/control/senders/MIDISender.h"

#include <algorithm>
#include <cmath>

using namespace senderfields;

Ref<MIDISender> MIDISender::make() { return makeObject<MIDISender>(); }

Value MIDISender::createSnapshot() const {
    Value snap = MIDIOSCDMXSender::createSnapshot();
    // An empty label and a note-off velocity of 0 are left out of the snapshot. On loading, a
    // missing velocity reads as 0, while a missing label leaves the current one in place.
    if (auto label = outputLabel(); !label.empty()) snap.set("outputLabel2", label);
    snap.set("channel", channel());
    snap.set("singleNote", singleNote());
    snap.set("staticVel", staticVel());
    snap.set("singleNoteThresh", singleNoteThresh());
    snap.set("noteRangeLow", noteRangeLow());
    snap.set("noteRangeHigh", noteRangeHigh());
    snap.set("ctrl", ctrl());
    snap.set("staticVelFlag", staticVelFlag());
    snap.set("noteRangeSendNoteoffs", noteRangeSendNoteoffs());
    if (noteOffVel() != 0) snap.set("noteOffVel", noteOffVel());
    snap.set("noteRangeMutexNoteoffs", noteRangeMutexNoteoffs());
    return snap;
}

void MIDISender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Must come before the base class drops the delegate and marks the end of the sender: the
    // note-offs still need the label and settings. They go straight to emit, not through sendMIDI,
    // which sends nothing for a deleted object.
    releaseSoundingNotes();
    MIDIOSCDMXSender::prepareToBeDeleted();
}

void MIDISender::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || objectDeleted()) return;
    // Runs before any key is read, since the note-off needs the old type, channel, note and output
    // label.
    releaseSoundingNotes();
    MIDIOSCDMXSender::loadSnapshot(snap);
    if (auto label = stringField(snap, "outputLabel2")) {
        std::lock_guard lk(labelLock_);
        outputLabel_ = *label;
    }
    struct IntKey {
        const char* key;
        std::atomic<int32_t>* field;
    };
    // Loaded numbers are stored without the clamp that the setters apply: a channel of 20 stays 20
    // here and is limited to 15 when a value is sent. A missing key keeps the current setting.
    for (auto [key, field] :
         {IntKey{"channel", &channel_}, IntKey{"singleNote", &singleNote_}, IntKey{"staticVel", &staticVel_},
          IntKey{"singleNoteThresh", &singleNoteThresh_}, IntKey{"noteRangeLow", &noteRangeLow_},
          IntKey{"noteRangeHigh", &noteRangeHigh_}, IntKey{"ctrl", &ctrl_}}) {
        if (auto v = intField(snap, key)) field->store(static_cast<int32_t>(*v));
    }
    if (auto v = boolField(snap, "staticVelFlag")) staticVelFlag_.store(*v);
    if (auto v = boolField(snap, "noteRangeSendNoteoffs")) noteRangeSendNoteoffs_.store(*v);
    // Unlike the keys above, these two fall back to 0 and false when missing, so loading a
    // snapshot without them switches them off.
    noteOffVel_.store(static_cast<int32_t>(intField(snap, "noteOffVel").value_or(0)));
    noteRangeMutexNoteoffs_.store(boolField(snap, "noteRangeMutexNoteoffs").value_or(false));
    // The next value then goes out even if it equals the last one sent under the old settings.
    resetSendState();
    detailsChanged();
}

void MIDISender::setSenderType(int32_t type) {
    // The order matters: releaseSoundingNotes looks at the current type to decide which note is
    // on, and resetSendState wipes the record of that note.
    releaseSoundingNotes();
    resetSendState();
    MIDIOSCDMXSender::setSenderType(type);
}

bool MIDISender::storeClamped(std::atomic<int32_t>& field, int32_t v, int32_t top) {
    // exchange returns the old value, so the result is true only if the stored number changed.
    // With top 127 and a field of 100, a first call with 200 stores 127 and returns true; a second
    // returns false.
    return field.exchange(std::clamp(v, 0, top)) != std::clamp(v, 0, top);
}

void MIDISender::setChannel(int32_t v) {
    // The clamped value is compared, so setting 20 while the channel is 15 does nothing and does
    // not cut off a sounding note.
    if (objectDeleted() || std::clamp(v, 0, 15) == channel()) return;
    releaseSoundingNotes();
    channel_.store(std::clamp(v, 0, 15));
    resetSendState();
    detailsChanged();
}

void MIDISender::setSingleNote(int32_t v) {
    if (objectDeleted() || std::clamp(v, 0, 127) == singleNote()) return;
    // The note-off must carry the old note number, so it goes out before the new one is stored.
    // Releasing also clears the on flag, so the next note-on is not taken for a repeat.
    releaseSoundingNotes();
    singleNote_.store(std::clamp(v, 0, 127));
    detailsChanged();
}

void MIDISender::setSingleNoteThresh(int32_t v) {
    // The threshold does not change which note is sounding, so nothing is released; it takes
    // effect with the next value.
    if (!objectDeleted() && storeClamped(singleNoteThresh_, v, 127)) detailsChanged();
}

void MIDISender::setNoteRangeLow(int32_t v) {
    if (objectDeleted() || std::clamp(v, 0, 127) == noteRangeLow()) return;
    // setResending sets lastNoteRangeNoteSent_ to -1, and the release needs that number to know
    // which note to turn off.
    releaseSoundingNotes();
    setResending(noteRangeLow_, v, lastNoteRangeNoteSent_, shouldSendNoteRangeVal_);
}

void MIDISender::setNoteRangeHigh(int32_t v) {
    if (objectDeleted() || std::clamp(v, 0, 127) == noteRangeHigh()) return;
    releaseSoundingNotes();
    setResending(noteRangeHigh_, v, lastNoteRangeNoteSent_, shouldSendNoteRangeVal_);
}

void MIDISender::setCtrl(int32_t v) { setResending(ctrl_, v, lastCtrlValSent_, shouldSendCtrlVal_); }

// lastSent and shouldSend refer to members guarded by sendLock_, so they may be touched only
// inside the locked block. The value -1 matches no data byte, and the delegate is told after the
// lock is released.
void MIDISender::setResending(std::atomic<int32_t>& field, int32_t v, int& lastSent, bool& shouldSend) {
    if (objectDeleted() || !storeClamped(field, v, 127)) return;
    {
        std::lock_guard lk(sendLock_);
        lastSent = -1;
        shouldSend = true;
    }
    detailsChanged();
}

// Sends the note-off for a note that is still on and records it as off, so a second call in a row
// sends nothing. With a note-off velocity of 0 the message is status 128; with 64 it is a note-on,
// status 144, with velocity 64. The state is updated even if there is no destination to send to.
void MIDISender::releaseSoundingNotes() {
    const int vel = std::clamp(noteOffVel(), 0, 127);
    const int status = vel != 0 ? 144 : 128;
    std::vector<KXMIDIMessage> offs;
    {
        std::lock_guard lk(sendLock_);
        if (midiType() == MIDISenderType::SingleNote && singleNoteCurrentlyOn_) {
            offs.push_back(KXMIDIMessage::createFromVals(status, channel(), singleNote(), vel));
            singleNoteCurrentlyOn_ = false;
            shouldSendSingleNote_ = true;
        }
        // Only the mutex mode leaves a note waiting for its note-off. Without it, sendMIDI has
        // already sent a note-off right after the note-on, or note-offs are turned off altogether.
        if (midiType() == MIDISenderType::NoteRange && lastNoteRangeNoteSent_ >= 0 && noteRangeSendNoteoffs() &&
            noteRangeMutexNoteoffs()) {
            offs.push_back(KXMIDIMessage::createFromVals(status, channel(), lastNoteRangeNoteSent_, vel));
            lastNoteRangeNoteSent_ = -1;
            shouldSendNoteRangeVal_ = true;
            // Tells sendMIDI that the -1 above means a released note and not an unknown state, so
            // it need not turn off the whole range.
            noteRangeReleased_ = true;
        }
    }
    if (!offs.empty())
        if (auto dest = destination()) emit(offs, dest);
}

// Needs a non-null dest and is called without sendLock_. Each message is copied, limited to valid
// MIDI ranges, and sent to the destination first and then to the common output if there is one.
void MIDISender::emit(const std::vector<KXMIDIMessage>& msgs, const Ref<MIDIOutput>& dest) {
    auto outputs = SenderOutputs::shared();
    auto common = outputs ? outputs->commonMIDIOutput() : nullptr;
    for (auto m : msgs) {
        m.channel = std::min<uint8_t>(m.channel, 15);
        m.data1 = std::min<uint8_t>(m.data1, 127);
        m.data2 = std::min<uint8_t>(m.data2, 127);
        dest->sendMsg(m);
        if (common) common->sendMsg(m);
    }
}

// Forgets what was sent, so that the next value of any type goes out. It leaves noteRangeReleased_
// alone: after a release followed by a reset, the next note still does not turn off the whole
// range.
void MIDISender::resetSendState() {
    std::lock_guard lk(sendLock_);
    singleNoteCurrentlyOn_ = false;
    shouldSendSingleNote_ = true;
    lastNoteRangeNoteSent_ = -1;
    shouldSendNoteRangeVal_ = true;
    lastCtrlValSent_ = -1;
    shouldSendCtrlVal_ = true;
}

std::string MIDISender::outputLabel() const {
    std::lock_guard lk(labelLock_);
    return outputLabel_;
}

void MIDISender::setOutputLabel(const std::string& fullName) {
    if (objectDeleted()) return;
    // Runs while the old label is still stored, because destination() looks the output up by it
    // and the note-off belongs to the old output. Setting the same label again releases nothing
    // but still resets the send state.
    if (outputLabel() != fullName) releaseSoundingNotes();
    {
        std::lock_guard lk(labelLock_);
        outputLabel_ = fullName;
    }
    resetSendState();
    detailsChanged();
}

void MIDISender::switchToOutPortAtIndex(long index) {
    if (objectDeleted()) return;
    auto outputs = SenderOutputs::shared();
    auto dests = outputs ? outputs->midiDestinations() : std::vector<Ref<MIDIOutput>>();
    releaseSoundingNotes();
    // The name is kept, not the index. An index outside the list leaves the label as it was, yet
    // the release, the reset and the report still happen.
    if (index >= 0 && static_cast<size_t>(index) < dests.size()) {
        std::lock_guard lk(labelLock_);
        outputLabel_ = dests[index]->fullName();
    }
    resetSendState();
    detailsChanged();
}

// Asks for the list of outputs anew on each call and returns the first whose full name equals the
// label, or null if the label is empty or nothing matches.
Ref<MIDIOutput> MIDISender::destination() const {
    auto outputs = SenderOutputs::shared();
    std::string label = outputLabel();
    if (!outputs || label.empty()) return nullptr;
    for (auto& dest : outputs->midiDestinations()) {
        if (dest->fullName() == label) return dest;
    }
    return nullptr;
}

void MIDISender::sendMIDI(const KXMIDIMessage& msg, bool forceOutput) {
    if (objectDeleted()) return;
    auto dest = destination();
    // Returns before the send state is touched, so a value that had nowhere to go is not recorded
    // as sent. The common output gets nothing either.
    if (!dest) return;
    std::vector<KXMIDIMessage> out;
    {
        std::lock_guard lk(sendLock_);
        switch (midiType()) {
            case MIDISenderType::Controller:
                if (msg.status != 176) break;
                // Only the value byte is compared. A new controller number or channel gets through
                // because setCtrl and setChannel reset this state.
                if (forceOutput || shouldSendCtrlVal_ || msg.data2 != lastCtrlValSent_) {
                    out.push_back(msg);
                    lastCtrlValSent_ = msg.data2;
                    shouldSendCtrlVal_ = false;
                }
                break;
            case MIDISenderType::NoteRange:
                if (msg.status != 144) break;
                // Only the note number is compared: note 60 at velocity 100 followed by note 60 at
                // velocity 50 sends the first alone, unless the output is forced.
                if (forceOutput || shouldSendNoteRangeVal_ || msg.data1 != lastNoteRangeNoteSent_) {
                    const bool noteOffs = noteRangeSendNoteoffs();
                    const bool mutex = noteRangeMutexNoteoffs();
                    const int vel = std::clamp(noteOffVel(), 0, 127);
                    auto noteOff = [&](int note) {
                        return KXMIDIMessage::createFromVals(vel != 0 ? 144 : 128, msg.channel, note, vel);
                    };
                    // In mutex mode the earlier note is turned off before the new one starts.
                    // After a reset with range 60 to 62, note-offs for 60, 61 and 62 go out first;
                    // if 61 was sent last, only 61 is turned off.
                    if (noteOffs && mutex) {
                        // Nothing sent since the last reset: every note of the range may sound,
                        // unless the last one was released since.
                        if (lastNoteRangeNoteSent_ >= 0)
                            out.push_back(noteOff(lastNoteRangeNoteSent_));
                        else if (!noteRangeReleased_)
                            for (int n = noteRangeLow(); n <= noteRangeHigh(); ++n) out.push_back(noteOff(n));
                    }
                    noteRangeReleased_ = false;
                    out.push_back(msg);
                    // Without the mutex the note is ended at once, so no note has to be remembered
                    // for a later release.
                    if (noteOffs && !mutex) out.push_back(noteOff(msg.data1));
                    lastNoteRangeNoteSent_ = msg.data1;
                    shouldSendNoteRangeVal_ = false;
                }
                break;
            case MIDISenderType::SingleNote:
                // While the note is on, further note-ons are dropped, and while it is off, further
                // note-offs are. After a reset the first message of either kind goes out.
                if (msg.status == 144 && (forceOutput || shouldSendSingleNote_ || !singleNoteCurrentlyOn_)) {
                    out.push_back(msg);
                    singleNoteCurrentlyOn_ = true;
                    shouldSendSingleNote_ = false;
                } else if (msg.status == 128 && (forceOutput || shouldSendSingleNote_ || singleNoteCurrentlyOn_)) {
                    // A note-off with a velocity goes out as a note-on carrying it.
                    out.push_back(msg.data2 != 0 ? KXMIDIMessage::createFromVals(144, msg.channel, msg.data1, msg.data2)
                                                 : msg);
                    singleNoteCurrentlyOn_ = false;
                    shouldSendSingleNote_ = false;
                }
                break;
            default: break;
        }
    }
    // Delivered after sendLock_ is released, so a slow output does not hold up other threads that
    // need the send state. An empty list sends nothing.
    emit(out, dest);
}

// ---- the values items send

namespace {
using sentvalue::clamped;
// The same numbers that sendMIDI checks as 128, 144 and 176.
constexpr int kNoteOff = 0x80, kNoteOn = 0x90, kControlChange = 0xB0;
}  // namespace

void MIDISender::sendValue(const SentValue& value) {
    std::visit([this](const auto& v) { sendItemValue(v); }, value);
}

void MIDISender::sendItemValue(const SliderSentValue& value) {
    const double v = value.normalised;
    // Data bytes stay 0..127 and the channel 0..15, whatever the settings hold.
    const int channel = clamped(this->channel(), 0, 15);
    int vel = clamped(sentvalue::truncatedFinite32(v * 127), 0, 127);
    KXMIDIMessage msg;
    switch (midiType()) {
        case MIDISenderType::Controller:
            msg = KXMIDIMessage::createFromVals(kControlChange, channel, clamped(ctrl(), 0, 127), vel);
            break;
        case MIDISenderType::NoteRange: {
            if (staticVelFlag()) vel = clamped(staticVel(), 0, 127);
            const double lo = noteRangeLow(), hi = noteRangeHigh();
            // Spreads the value over the range: with low 60 and high 72, a value of 0.5 gives 12 *
            // 0.5 + 60 = 66.
            const int note = clamped(sentvalue::truncatedFinite32((hi - lo) * v + lo), 0, 127);
            // A note-on with velocity 0 counts as a note-off in MIDI, so the velocity is kept at 1
            // or more.
            msg = KXMIDIMessage::createFromVals(kNoteOn, channel, note, std::max(vel, 1));
            break;
        }
        case MIDISenderType::SingleNote: {
            const double t = singleNoteThresh() / 127.0;
            // A threshold of 64 needs a value of about 0.504 or more. A threshold of 0 is handled
            // apart, so that a slider at 0 is still off and anything above it is on.
            const bool on = (t > 0 && v >= t) || (t == 0 && v > 0);
            const int note = clamped(singleNote(), 0, 127);
            if (on) {
                if (staticVelFlag()) vel = clamped(staticVel(), 0, 127);
                msg = KXMIDIMessage::createFromVals(kNoteOn, channel, note, std::max(vel, 1));
            } else {
                msg = KXMIDIMessage::createFromVals(kNoteOff, channel, note, clamped(noteOffVel(), 0, 127));
            }
            break;
        }
        default: return;
    }
    // Not forced, so slider moves that end in the same controller value or note are dropped as
    // repeats.
    sendMIDI(msg, false);
}

void MIDISender::sendItemValue(const PopUpSentValue& value) {
    // The first item maps to 0 and the last to 1. For index 1 of 3 items this is 0.5, and the
    // controller value is 63.5 cut to 63.
    const double norm = double(value.index) / double(value.count - 1);
    const int channel = clamped(this->channel(), 0, 15);
    switch (midiType()) {
        case MIDISenderType::Controller:
            sendMIDI(KXMIDIMessage::createFromVals(kControlChange, channel, clamped(ctrl(), 0, 127),
                                                   clamped(static_cast<int64_t>(norm * 127), 0, 127)),
                     false);
            break;
        case MIDISenderType::NoteRange: {
            // Each item is one note above the one before, up to the top of the range: with low 60
            // and high 64, index 2 gives 62 and index 10 gives 64. The sum is made in 64 bits so
            // it cannot overflow.
            const int64_t note = std::min<int64_t>(int64_t(noteRangeLow()) + value.index, noteRangeHigh());
            const int64_t velocity = staticVelFlag() ? staticVel() : 127;
            sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, clamped(note, 0, 127), clamped(velocity, 0, 127)),
                     false);
            break;
        }
        // A single note has no meaning for a choice among items here, so nothing is sent.
        default: break;
    }
}

void MIDISender::sendItemValue(const CueSentValue& value) {
    const double v = value.value;
    const bool event = value.event, fired = value.fired;
    // MIDI carries 0..1 as 0..127: out-of-range values are clamped rather than wrapped.
    const double mv = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
    const int vel = clamped(sentvalue::truncated64(mv * 127.0), 0, 127);
    const int channel = clamped(this->channel(), 0, 15);
    const int velocity = staticVelFlag() ? clamped(staticVel(), 0, 127) : vel;
    switch (midiType()) {
        case MIDISenderType::Controller:
            // An event sends the full value 127, and only when it fires; other cues send their
            // current value. Passing fired as the force flag lets a fired cue repeat a value
            // already sent.
            if (!event || fired)
                sendMIDI(
                    KXMIDIMessage::createFromVals(kControlChange, channel, clamped(ctrl(), 0, 127), event ? 127 : vel),
                    fired);
            break;
        case MIDISenderType::NoteRange: {
            const int low = noteRangeLow(), high = noteRangeHigh();
            // With low 36, high 48 and a value of 0.25 the note is 36 + 12 * 0.25 = 39.
            const int note = clamped(low + sentvalue::truncated64(static_cast<double>(high - low) * mv), 0, 127);
            sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, note, std::max(1, velocity)), fired);
            break;
        }
        case MIDISenderType::SingleNote: {
            const int note = clamped(singleNote(), 0, 127);
            // An event sends only a note-on when it fires and no note-off from here; the threshold
            // below is for cues with a continuous value.
            if (event) {
                if (fired) sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, note, velocity), true);
                break;
            }
            const double thresh = singleNoteThresh() / 127.0;
            const bool on = (thresh > 0 && mv >= thresh) || (thresh == 0 && mv > 0);
            if (on)
                sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, note, std::max(1, velocity)), fired);
            else
                sendMIDI(KXMIDIMessage::createFromVals(kNoteOff, channel, note, clamped(noteOffVel(), 0, 127)), fired);
            break;
        }
        default: break;
    }
}

// On is any press of a momentary button and a toggle that is on; a press always goes out.
void MIDISender::sendItemValue(const ButtonSentValue& value) {
    // Every press of a momentary button produces the same bytes, so without force sendMIDI would
    // drop the second press as a repeat.
    const bool on = value.momentary || value.value, force = value.momentary;
    const int channel = clamped(this->channel(), 0, 15);
    const int velocity = staticVelFlag() ? clamped(staticVel(), 0, 127) : (on ? 127 : 0);
    switch (midiType()) {
        case MIDISenderType::Controller:
            sendMIDI(KXMIDIMessage::createFromVals(kControlChange, channel, clamped(ctrl(), 0, 127), on ? 127 : 0),
                     force);
            break;
        // A button has two states and uses the two ends of the range: the high note for on, the
        // low note for off.
        case MIDISenderType::NoteRange:
            sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel,
                                                   clamped(on ? noteRangeHigh() : noteRangeLow(), 0, 127), velocity),
                     force);
            break;
        // Always forced, so a toggle set to the state it already has sends its note message again.
        case MIDISenderType::SingleNote: {
            const int note = clamped(singleNote(), 0, 127);
            // sendMIDI turns the note-off into a note-on of the note-off velocity when that is not 0.
            sendMIDI(on ? KXMIDIMessage::createFromVals(kNoteOn, channel, note, velocity)
                        : KXMIDIMessage::createFromVals(kNoteOff, channel, note, clamped(noteOffVel(), 0, 127)),
                     true);
            break;
        }
        default: break;
    }
}

void MIDISender::sendItemValue(const LocalPresetSentValue& value) {
    const double p = value.position();
    const int v = clamped(sentvalue::truncated64(127.0 * p), 0, 127);
    const int channel = clamped(this->channel(), 0, 15);
    // The static velocity replaces only the note velocity; the controller case uses v, which
    // follows the position.
    const int w = staticVelFlag() ? clamped(staticVel(), 0, 127) : v;
    switch (midiType()) {
        case MIDISenderType::Controller:
            sendMIDI(KXMIDIMessage::createFromVals(kControlChange, channel, clamped(ctrl(), 0, 127), v), false);
            break;
        case MIDISenderType::NoteRange: {
            const double low = noteRangeLow(), high = noteRangeHigh();
            // With low 40, high 60 and position 0.5 the note is 20 * 0.5 + 40 = 50.
            const int note = clamped(sentvalue::truncated64((high - low) * p + low), 0, 127);
            sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, note, std::max(w, 1)), false);
            break;
        }
        case MIDISenderType::SingleNote: {
            const int note = clamped(singleNote(), 0, 127);
            // sendMIDI turns the note-off into a note-on of the note-off velocity when that is not 0.
            if (p >= double(singleNoteThresh()) / 127.0)
                sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, note, std::max(w, 1)), false);
            else
                sendMIDI(KXMIDIMessage::createFromVals(kNoteOff, channel, note, clamped(noteOffVel(), 0, 127)), false);
            break;
        }
        default: break;
    }
}

// A trigger goes out whatever was sent last: a controller at 1, or the clip's note of the range.
void MIDISender::sendItemValue(const ClipSentValue& value) {
    const int channel = clamped(this->channel(), 0, 15);
    switch (midiType()) {
        case MIDISenderType::Controller:
            sendMIDI(KXMIDIMessage::createFromVals(kControlChange, channel, clamped(ctrl(), 0, 127), 1), true);
            break;
        case MIDISenderType::NoteRange: {
            // Clip index 3 with a low note of 36 gives 39, and indexes past the top of the range
            // share the high note. The velocity is fixed at 127 and the static velocity is not
            // used.
            const int64_t note = std::min<int64_t>(int64_t(noteRangeLow()) + value.index, noteRangeHigh());
            sendMIDI(KXMIDIMessage::createFromVals(kNoteOn, channel, clamped(note, 0, 127), 127), true);
            break;
        }
        default: break;
    }
}
