// A MIDI byte stream from a device or a network session: the byte parser, and the timecode
// assembler and the 14-bit controller pairs on the messages it gives.
#include <cstdlib>

#include "platform/midi/ControllerPairs.h"
#include "platform/midi/MIDIParser.h"
#include "platform/midi/MTCAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    midi::MTCAssembler mtc;
    midi::ControllerPairs pairs;
    KXMIDIFourteenBitCCs = size % 2 == 1;
    midi::Parser parser([&](const midi::Message& msg) {
        if (msg.sysex.size() > midi::kMaxSysEx) std::abort();
        mtc.take(msg);
        msg.bytes();
        midi::Message paired = msg;
        pairs.apply(paired);
        const double v = paired.doubleValue();
        if (!(v >= 0 && v <= 1) || paired.fine > 16383 || (paired.fine >= 0 && paired.data1 >= 32)) std::abort();
    });
    // Half in one piece, the rest byte by byte: both paths keep the same state.
    parser.feed(data, size / 2);
    for (size_t i = size / 2; i < size; ++i) parser.feed(data[i]);
    const double rate = mtc.frameRate();
    if (rate != 24 && rate != 25 && rate != 29.97 && rate != 30) std::abort();
    return 0;
}
