#include "platform/beattrack/BeatTracker.h"

#include <aubio/aubio.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/foundation/Log.h"

namespace beattrack {

namespace {
// libaubio (with the FFmpeg libraries it links) is loaded when the first tracker is made,
// not with the binary. Each call checks its type against aubio's own declaration.
struct Aubio {
    decltype(&new_aubio_tempo) newTempo = nullptr;
    decltype(&del_aubio_tempo) delTempo = nullptr;
    decltype(&aubio_tempo_do) tempoDo = nullptr;
    decltype(&aubio_tempo_get_bpm) getBPM = nullptr;
    decltype(&aubio_tempo_get_last) getLast = nullptr;
    decltype(&new_fvec) newVec = nullptr;
    decltype(&del_fvec) delVec = nullptr;
};

const Aubio* aubio() {
    static Aubio lib;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = dlopen("libaubio.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            KXLog("\t\terr: could not load libaubio.so.5: %s", dlerror());
            return;
        }
        auto get = [handle](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        loaded = get(lib.newTempo, "new_aubio_tempo") && get(lib.delTempo, "del_aubio_tempo") &&
                 get(lib.tempoDo, "aubio_tempo_do") && get(lib.getBPM, "aubio_tempo_get_bpm") &&
                 get(lib.getLast, "aubio_tempo_get_last") && get(lib.newVec, "new_fvec") && get(lib.delVec, "del_fvec");
        if (!loaded) KXLog("\t\terr: libaubio.so.5 lacks a function the beat tracker uses");
    });
    return loaded ? &lib : nullptr;
}

constexpr uint_t kWindow = 1024;
constexpr uint_t kHop = 512;
constexpr double kFloorDB = -120.0;
constexpr size_t kBeatsAveraged = 9;
}  // namespace

struct BeatTracker::Impl {
    aubio_tempo_t* tempo = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    uint_t fill = 0;
    double sampleRate = 0;
    uint64_t samples = 0;           // fed so far, in whole hops
    uint64_t lastBeatSample = 0;    // where the latest beat fell
    std::vector<double> beatTimes;  // the latest beats, in samples, oldest first
    const Aubio* lib = nullptr;
    ~Impl() {
        if (tempo) lib->delTempo(tempo);
        if (in) lib->delVec(in);
        if (out) lib->delVec(out);
    }
};

std::unique_ptr<BeatTracker> BeatTracker::create(double sampleRate) {
    if (!(sampleRate >= 8000 && sampleRate <= 384000)) return nullptr;
    const Aubio* lib = aubio();
    if (!lib) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->lib = lib;
    impl->sampleRate = sampleRate;
    impl->tempo = lib->newTempo("default", kWindow, kHop, uint_t(sampleRate));
    impl->in = lib->newVec(kHop);
    impl->out = lib->newVec(1);
    if (!impl->tempo || !impl->in || !impl->out) return nullptr;
    return std::unique_ptr<BeatTracker>(new BeatTracker(std::move(impl)));
}

BeatTracker::BeatTracker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BeatTracker::~BeatTracker() = default;

void BeatTracker::feed(const float* samples, uint32_t count) {
    if (!samples) return;
    Impl& d = *impl_;
    for (uint32_t i = 0; i < count; ++i) {
        const float s = samples[i];
        d.in->data[d.fill++] = std::isfinite(s) ? s : 0.0f;
        if (d.fill == kHop) {
            hop();
            d.fill = 0;
        }
    }
}

void BeatTracker::hop() {
    Impl& d = *impl_;
    double energy = 0;
    for (uint_t i = 0; i < kHop; ++i) energy += double(d.in->data[i]) * d.in->data[i];
    const double rms = std::sqrt(energy / kHop);
    level_.store(rms > 0 ? std::max(kFloorDB, 20.0 * std::log10(rms)) : kFloorDB, std::memory_order_release);

    d.lib->tempoDo(d.tempo, d.in, d.out);
    d.samples += kHop;
    const double estimate = d.lib->getBPM(d.tempo);
    if (d.out->data[0] != 0) {
        ++beats_;
        d.lastBeatSample = d.samples;
        d.beatTimes.push_back(double(d.lib->getLast(d.tempo)));
        if (d.beatTimes.size() > kBeatsAveraged) d.beatTimes.erase(d.beatTimes.begin());
    }
    // The tracker's own estimate moves in steps of its hop; the span of the latest beats,
    // counted in estimated periods (a missed beat spans two), is finer.
    double bpm = estimate;
    if (estimate > 0 && d.beatTimes.size() >= 2) {
        const double span = d.beatTimes.back() - d.beatTimes.front();
        const double periods = std::round(span / (d.sampleRate * 60.0 / estimate));
        const double refined = periods >= 4 ? d.sampleRate * 60.0 * periods / span : 0;
        if (std::fabs(refined - estimate) < 0.05 * estimate) bpm = refined;
    }
    tempo_.store(std::isfinite(bpm) && bpm > 0 ? bpm : 0.0, std::memory_order_release);
    // Between beats the count runs on at the current tempo, short of the next whole beat.
    double fraction = 0;
    if (beats_ > 0 && bpm > 0) {
        const double period = d.sampleRate * 60.0 / bpm;
        fraction = std::min(0.999, double(d.samples - d.lastBeatSample) / period);
    }
    // Never back: a slower estimate between beats holds the count where it was.
    const double count = beats_ > 0 ? double(beats_ - 1) + fraction : 0.0;
    beatCount_.store(std::max(count, beatCount_.load(std::memory_order_relaxed)), std::memory_order_release);
}

}  // namespace beattrack
