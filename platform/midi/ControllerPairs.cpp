/*
 * Joins paired controller halves by remembering the last coarse half per channel and controller.
 */
#include "platform/midi/ControllerPairs.h"

std::atomic<bool> KXMIDIFourteenBitCCs{false};

namespace midi {
void ControllerPairs::apply(Message& m) {
    if (m.type != 0xB0 || m.data1 >= 64 || !KXMIDIFourteenBitCCs.load(std::memory_order_relaxed)) return;
    const uint8_t channel = m.channel & 0x0F;
    if (m.data1 < 32) {
        coarse_[channel][m.data1] = m.data2;
        m.fine = int16_t(m.data2 << 7);
    } else {
        m.data1 = uint8_t(m.data1 - 32);
        // Coarse 64 on controller 1, then 5 on 33, gives 64 * 128 + 5 = 8197.
        m.fine = int16_t((coarse_[channel][m.data1] << 7) | m.data2);
        m.data2 = coarse_[channel][m.data1];
    }
}
}  // namespace midi
