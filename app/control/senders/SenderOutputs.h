#pragma once
// Where the protocol senders' output goes: the MIDI destinations (and the program's own
// virtual output that every MIDI message also goes to), the OSC output ports and the
// dedicated DMX outputs, each list in port order. The MIDI, OSC and DMX managers install
// one SenderOutputs; tests install LoopbackSenderOutputs. Without one nothing is sent.

#include <cstdint>
#include <string>
#include <vector>

#include "app/control/senders/KXMIDIMessage.h"
#include "platform/foundation/Object.h"
#include "platform/osc/OSCOutPort.h"

class MIDIOutput : public Object {
public:
    virtual std::string fullName() const = 0;
    virtual void sendMsg(const KXMIDIMessage& msg) = 0;
    // Whole messages as bytes (system messages such as timecode); outputs that cannot send
    // them drop them.
    virtual void sendBytes(const std::vector<uint8_t>& bytes) { (void)bytes; }
};

class DMXOutput : public Object {
public:
    // Writes bytes into the universe from a 1-based channel on (channels past 512 are dropped)
    // and marks the output changed.
    virtual void writeChannels(int firstChannel, const std::vector<uint8_t>& bytes) = 0;
    // The Art-Net address of the output, as its menu title shows it.
    virtual int subNet() const { return 0; }
    virtual int universe() const { return 0; }
    // Whether other stands for the same output (lists may hand out new wrappers of one port).
    virtual bool isSameOutput(const DMXOutput& other) const { return &other == this; }
};

class SenderOutputs {
public:
    virtual ~SenderOutputs() = default;
    virtual std::vector<Ref<MIDIOutput>> midiDestinations() = 0;
    // nullptr when there is none.
    virtual Ref<MIDIOutput> commonMIDIOutput() = 0;
    virtual std::vector<Ref<OSCOutPort>> oscOutputs() = 0;
    virtual std::vector<Ref<DMXOutput>> dmxDedicatedOutputs() = 0;

    static Ref<SenderOutputs> shared();
    static void setShared(const Ref<SenderOutputs>& outputs);
    // Moves at every setShared.
    static uint64_t sharedGeneration();
};
