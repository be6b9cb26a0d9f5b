// Audio as the beat tracker hears it: any samples (NaN, infinities, silence, noise) leave it
// with a finite beat count that never falls, a tempo of 0 or a finite positive one, and a
// finite level in decibels.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/beattrack/BeatTracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const double rates[] = {8000, 22050, 44100, 48000, 96000};
    auto tracker = beattrack::BeatTracker::create(rates[data[0] % 5]);
    if (!tracker) std::abort();
    std::vector<float> samples((size - 1) / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data + 1, samples.size() * sizeof(float));
    double last = 0;
    // Fed in blocks of varying length, as devices deliver them.
    for (size_t at = 0, block = 1; at < samples.size(); at += block, block = block * 3 % 1021 + 1) {
        tracker->feed(samples.data() + at, uint32_t(std::min(block, samples.size() - at)));
        const double beats = tracker->beatCount(), tempo = tracker->tempo(), level = tracker->level();
        if (!std::isfinite(beats) || beats < last - 1e-9 || !std::isfinite(tempo) || tempo < 0 || !std::isfinite(level))
            std::abort();
        last = beats;
    }
    return 0;
}
