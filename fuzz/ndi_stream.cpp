// The byte stream a network-video receiver reads from a sender: fed whole and again in slices
// of the first byte's size, the two must hand on the same messages, and every frame and block
// handed on must lie within the limits.
#include <cstdlib>
#include <vector>

#include "platform/ndi/NDIWire.h"

namespace {
struct Seen {
    std::vector<size_t> sizes;
    bool broken = false;
};

Seen run(const uint8_t* data, size_t size, size_t slice) {
    ndiwire::Limits limits;
    limits.maxDimension = 256;
    ndiwire::Reader reader(limits);
    Seen seen;
    ndiwire::Reader::Handlers h;
    h.video = [&](ndiwire::VideoFrame f) {
        if (f.width <= 0 || f.height <= 0 || f.width > 256 || f.height > 256 || f.stride < size_t(f.width) * 4 ||
            f.bgra.size() != f.stride * size_t(f.height))
            std::abort();
        seen.sizes.push_back(f.bgra.size());
    };
    h.audio = [&](ndiwire::AudioBlock b) {
        if (b.channels <= 0 || b.channels > int(limits.maxChannels) || b.samplesPerChannel <= 0 ||
            b.planar.size() != size_t(b.channels) * size_t(b.samplesPerChannel))
            std::abort();
        seen.sizes.push_back(b.planar.size());
    };
    h.name = [&](std::string n) { seen.sizes.push_back(n.size()); };
    h.hello = [&](ndiwire::HelloKind, bool) { seen.sizes.push_back(0); };
    for (size_t at = 0; at < size; at += slice)
        if (!reader.feed(data + at, std::min(slice, size - at), h)) break;
    seen.broken = reader.broken();
    return seen;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Seen whole = run(data, size, size);
    const Seen sliced = run(data, size, size_t(data[0] % 64) + 1);
    if (whole.sizes != sliced.sizes || whole.broken != sliced.broken) std::abort();
    return 0;
}
