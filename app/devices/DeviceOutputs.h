#pragma once
// What the managers give the senders and the receivers' echo: MIDI destinations and the
// program's own virtual output, the OSC output ports and the dedicated DMX outputs.

#include <map>
#include <mutex>
#include <string>

#include "app/control/ground/EchoOutputs.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/devices/J5DMXManager.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/J5OSCManager.h"

namespace devices {
// A channel message's bytes, each data byte masked to 7 bits (a byte with the top bit set
// would be read as a status by every device on the port).
std::vector<uint8_t> midiBytes(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2);

class DeviceOutputs : public SenderOutputs, public EchoOutputs, public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<DeviceOutputs> make(Ref<J5MIDIManager> midi, Ref<J5OSCManager> osc, Ref<J5DMXManager> dmx);

    std::vector<Ref<MIDIOutput>> midiDestinations() override;
    Ref<MIDIOutput> commonMIDIOutput() override;
    std::vector<Ref<OSCOutPort>> oscOutputs() override;
    std::vector<Ref<DMXOutput>> dmxDedicatedOutputs() override;

    std::string defaultEchoDestNameForSrcNamed(const std::string& srcName) override;
    Ref<MIDIEchoDestination> findDestNodeNamed(const std::string& shortName) override;
    Ref<MIDIEchoDestination> findDestNodeWithFullName(const std::string& fullName) override;
    std::string defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) override;
    Ref<OSCOutPort> findOutputWithLabel(const std::string& label) override;

protected:
    DeviceOutputs(Ref<J5MIDIManager> midi, Ref<J5OSCManager> osc, Ref<J5DMXManager> dmx)
        : midi_(std::move(midi)), osc_(std::move(osc)), dmx_(std::move(dmx)) {}

private:
    // Receivers hold their echo destination weakly: one object per destination lives here,
    // as long as the outputs do.
    Ref<MIDIEchoDestination> echoDestination(const Ref<J5MIDIManager>& m, const std::string& fullName);

    std::mutex echoLock_;
    std::map<std::string, Ref<MIDIEchoDestination>> echoDestinations_;
    WeakRef<J5MIDIManager> midi_;
    WeakRef<J5OSCManager> osc_;
    WeakRef<J5DMXManager> dmx_;
};
}  // namespace devices
