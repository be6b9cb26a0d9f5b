/*
 * Records messages and raw byte blocks in two separate lists, which readers get as copies, so a
 * later send does not change a list already taken.
 */
#pragma once
// A MIDI destination that keeps what it is sent (tests, and runs without MIDI hardware).

#include "app/control/senders/LoopbackRecord.h"
#include "app/control/senders/SenderOutputs.h"

class LoopbackMIDIOutput : public MIDIOutput {
public:
    static Ref<LoopbackMIDIOutput> make(const std::string& fullName) {
        return makeObject<LoopbackMIDIOutput>(fullName);
    }

    std::string fullName() const override { return fullName_; }
    void sendMsg(const KXMIDIMessage& msg) override { sent_.add(msg); }
    void sendBytes(const std::vector<uint8_t>& bytes) override { sentBytes_.add(bytes); }
    std::vector<KXMIDIMessage> sent() const { return sent_.items(); }
    std::vector<std::vector<uint8_t>> sentBytes() const { return sentBytes_.items(); }
    // Each list has its own lock, so the two are not emptied in one step and a send from another
    // thread may fall between.
    void clear() {
        sent_.clear();
        sentBytes_.clear();
    }

protected:
    explicit LoopbackMIDIOutput(std::string fullName) : fullName_(std::move(fullName)) {}
    friend struct ::ObjectFactory;

private:
    // Const, so fullName() can read it without a lock.
    const std::string fullName_;
    LoopbackRecord<KXMIDIMessage> sent_;
    LoopbackRecord<std::vector<uint8_t>> sentBytes_;
};
