#pragma once
// 14-bit controllers: while KXMIDIFourteenBitCCs is on, controllers 0-31 carry the coarse half
// (MSB) of a value whose fine half (LSB) comes on controller number + 32. A coarse half clears the
// fine one, as MIDI defines; a fine half is dispatched on its coarse controller with both halves.
// Off, every controller is its own 7-bit value. One instance per MIDI source; not thread-safe.

#include <atomic>
#include <cstdint>

#include "platform/midi/MIDIMessage.h"

// The MIDI preferences' "14-bit controllers" setting.
extern std::atomic<bool> KXMIDIFourteenBitCCs;

namespace midi {
class ControllerPairs {
public:
    // Rewrites a controller message of a pair into its 14-bit form (data1 the coarse controller,
    // `fine` the value); leaves every other message as it is.
    void apply(Message& m);

private:
    uint8_t coarse_[16][32] = {};
};
}  // namespace midi
