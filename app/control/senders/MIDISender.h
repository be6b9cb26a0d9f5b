#pragma once
// The MIDI kind of protocol sender. sendValue builds one channel message per item value from
// the sender's settings and hands it to sendMIDI; that lets through only messages of the
// sender's own type, drops repeats unless forced, and sends to the chosen destination (found
// by full name among the outputs' MIDI destinations) and to the common output.
// Types: MIDISenderType.

#include <atomic>
#include <mutex>
#include <string>

#include "app/control/senders/MIDIOSCDMXSender.h"
#include "app/control/senders/SenderOutputs.h"

class MIDISender : public MIDIOSCDMXSenderClass<MIDISender> {
public:
    static Ref<MIDISender> make();

    // Sends the note-off of a note still sounding first.
    void prepareToBeDeleted() override;
    Value createSnapshot() const override;
    void loadSnapshot(const Value& snap) override;
    void setSenderType(int32_t type) override;
    void switchToOutPortAtIndex(long index) override;
    void sendValue(const SentValue& value) override;
    MIDISenderType midiType() const { return MIDISenderType(senderType()); }

    // Channels above 15 and data above 127 go out clamped.
    void sendMIDI(const KXMIDIMessage& msg, bool forceOutput);

    // Full name of the chosen destination ("" for none).
    std::string outputLabel() const;
    void setOutputLabel(const std::string& fullName);

    int32_t channel() const { return channel_.load(); }
    // Clamped to 0..15; a change first sends the note-off of a note still sounding.
    void setChannel(int32_t v);
    int32_t ctrl() const { return ctrl_.load(); }
    void setCtrl(int32_t v);
    int32_t singleNote() const { return singleNote_.load(); }
    // Clamped to 0..127 like the other note and controller numbers.
    void setSingleNote(int32_t v);
    int32_t singleNoteThresh() const { return singleNoteThresh_.load(); }
    void setSingleNoteThresh(int32_t v);
    bool staticVelFlag() const { return staticVelFlag_.load(); }
    void setStaticVelFlag(bool v) { setAndReport(staticVelFlag_, v); }
    int32_t staticVel() const { return staticVel_.load(); }
    void setStaticVel(int32_t v) { setAndReport(staticVel_, v); }
    int32_t noteOffVel() const { return noteOffVel_.load(); }
    void setNoteOffVel(int32_t v) { setAndReport(noteOffVel_, v); }
    int32_t noteRangeLow() const { return noteRangeLow_.load(); }
    void setNoteRangeLow(int32_t v);
    int32_t noteRangeHigh() const { return noteRangeHigh_.load(); }
    void setNoteRangeHigh(int32_t v);
    bool noteRangeSendNoteoffs() const { return noteRangeSendNoteoffs_.load(); }
    void setNoteRangeSendNoteoffs(bool v) { setAndReport(noteRangeSendNoteoffs_, v); }
    bool noteRangeMutexNoteoffs() const { return noteRangeMutexNoteoffs_.load(); }
    void setNoteRangeMutexNoteoffs(bool v) { setAndReport(noteRangeMutexNoteoffs_, v); }

protected:
    MIDISender() = default;
    friend struct ::ObjectFactory;

private:
    void sendItemValue(const SliderSentValue& value);
    void sendItemValue(const PopUpSentValue& value);
    void sendItemValue(const CueSentValue& value);
    void sendItemValue(const ButtonSentValue& value);
    void sendItemValue(const LocalPresetSentValue& value);
    void sendItemValue(const ClipSentValue& value);
    void resetSendState();
    Ref<MIDIOutput> destination() const;
    // Stores v clamped to 0..top; true when that changed the field.
    static bool storeClamped(std::atomic<int32_t>& field, int32_t v, int32_t top);
    // A clamped 0..127 setting whose change makes the next value of its type go out.
    void setResending(std::atomic<int32_t>& field, int32_t v, int& lastSent, bool& shouldSend);
    // The note-off of the single note while it is on and of the last mutex note-range note,
    // sent to the current destination; that state is then cleared.
    void releaseSoundingNotes();
    void emit(const std::vector<KXMIDIMessage>& msgs, const Ref<MIDIOutput>& dest);

    std::atomic<int32_t> channel_{0}, ctrl_{0}, singleNote_{0}, singleNoteThresh_{5};
    std::atomic<bool> staticVelFlag_{true};
    std::atomic<int32_t> staticVel_{127}, noteOffVel_{0}, noteRangeLow_{0}, noteRangeHigh_{127};
    std::atomic<bool> noteRangeSendNoteoffs_{true}, noteRangeMutexNoteoffs_{false};

    mutable std::mutex labelLock_;
    std::string outputLabel_;

    std::mutex sendLock_;  // the send state below
    bool singleNoteCurrentlyOn_ = false;
    bool shouldSendSingleNote_ = true;
    int lastNoteRangeNoteSent_ = -1;
    bool noteRangeReleased_ = false;  // the last range note got its note-off: none sounds
    bool shouldSendNoteRangeVal_ = true;
    int lastCtrlValSent_ = -1;
    bool shouldSendCtrlVal_ = true;
};
