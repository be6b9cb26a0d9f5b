#pragma once
// What the receivers need of the MIDI and OSC managers to echo values back to the device a
// source belongs to. The managers install one EchoOutputs; without one nothing resolves and
// echo messages are built and kept but not sent.

#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/osc/OSCOutPort.h"

// A MIDI channel message: status 128 note-off, 144 note-on, 176 controller; channel 0..15;
// data bytes 0..127.
struct MIDIEchoMessage {
    uint8_t status = 0;
    uint8_t channel = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    bool operator==(const MIDIEchoMessage&) const = default;
};

// A MIDI destination.
class MIDIEchoDestination : public Object {
public:
    virtual std::string fullName() const = 0;
    virtual void sendMsg(const MIDIEchoMessage& msg) = 0;
};

class EchoOutputs {
public:
    virtual ~EchoOutputs() = default;

    // The full name of the destination that echoes the MIDI source of that name ("" none).
    virtual std::string defaultEchoDestNameForSrcNamed(const std::string& srcName) = 0;
    virtual Ref<MIDIEchoDestination> findDestNodeNamed(const std::string& shortName) = 0;
    virtual Ref<MIDIEchoDestination> findDestNodeWithFullName(const std::string& fullName) = 0;
    // The label of the OSC output that sends to a sender's IPv4 address and port ("" none).
    virtual std::string defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) = 0;
    virtual Ref<OSCOutPort> findOutputWithLabel(const std::string& label) = 0;

    static Ref<EchoOutputs> shared();
    static void setShared(const Ref<EchoOutputs>& outputs);
};
