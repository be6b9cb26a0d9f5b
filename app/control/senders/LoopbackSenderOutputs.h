#pragma once
// Sender outputs that stay in the process: MIDI destinations, OSC ports and DMX outputs that
// record what they are sent. Lists are fixed when the outputs are made.

#include "app/control/senders/LoopbackDMXOutput.h"
#include "app/control/senders/LoopbackMIDIOutput.h"
#include "app/control/senders/LoopbackOSCOutPort.h"

class LoopbackSenderOutputs : public SenderOutputs {
public:
    std::vector<Ref<LoopbackMIDIOutput>> midi;
    Ref<LoopbackMIDIOutput> common = LoopbackMIDIOutput::make("JEXO5 Virtual Output");
    std::vector<Ref<LoopbackOSCOutPort>> osc;
    std::vector<Ref<LoopbackDMXOutput>> dmx;

    std::vector<Ref<MIDIOutput>> midiDestinations() override { return {midi.begin(), midi.end()}; }
    Ref<MIDIOutput> commonMIDIOutput() override { return common; }
    std::vector<Ref<OSCOutPort>> oscOutputs() override { return {osc.begin(), osc.end()}; }
    std::vector<Ref<DMXOutput>> dmxDedicatedOutputs() override { return {dmx.begin(), dmx.end()}; }
};
