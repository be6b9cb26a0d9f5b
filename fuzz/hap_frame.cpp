// Hap frames from movie files: section headers, chunk tables and snappy data. Input: two
// bytes of width and height in blocks, then the frame.
#include <cstdint>
#include <span>

#include "platform/hap/ChunkWorkers.h"
#include "platform/hap/HapFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int width = 4 * (1 + data[0] % 64), height = 4 * (1 + data[1] % 64);
    std::span<const uint8_t> frame(data + 2, size - 2);
    hap::FrameLayout layout;
    const bool parsed = hap::parseFrame(frame, width, height, layout, nullptr);
    hap::variantCode(layout);
    static hap::ChunkWorkers workers(2);
    hap::DecodedFrame out;
    // A layout kept apart from its bytes: given fewer bytes or another size, it is refused
    // rather than read or written past either.
    if (parsed) {
        hap::decompressFrame(frame.first(frame.size() / 2), layout, width, height, out, &workers, nullptr);
        hap::decompressFrame(frame, layout, width + 4, height, out, &workers, nullptr);
    }
    if (hap::decodeFrame(frame, width, height, out, &workers, nullptr)) {
        for (const hap::DecodedPlane& p : out.planes)
            if (p.bytes.size() != hap::planeByteSize(p.format, width, height)) __builtin_trap();
    }
    return 0;
}
