// The looper tick as the control tick runs it: 64 tracks of 100 000 points each playing their
// loops, every track bisecting, interpolating, publishing to its node and showing the value.
//
// Goal: at most 200 us per tick for the 64 tracks.
//
//   looper_bench [--rounds=5] [--ticks=2000] [--tracks=64] [--points=100000]

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/plugins/looper/DataLooperTrack.h"
#include "bench/BenchSupport.h"

namespace {
struct Options : DataLooperTrackRecorder {
    bool waitToStart() const override { return false; }
    bool continueRecording() const override { return false; }
    bool truncateFlag() const override { return true; }
    double truncateThreshold() const override { return 0.5; }
    std::string pluginName() const override { return "Looper Bench"; }
};
}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, ticks = 2000, trackCount = 64, points = 100000;
    if (!bench::readOptions(argc, argv,
                            {{"--rounds=", &rounds, 1},
                             {"--ticks=", &ticks, 10},
                             {"--tracks=", &trackCount, 1},
                             {"--points=", &points, 2}},
                            "looper_bench [--rounds=5] [--ticks=2000] [--tracks=64] [--points=100000]"))
        return 2;
    auto options = std::make_shared<Options>();
    std::vector<Ref<DataLooperTrack>> tracks;
    // 100 000 points over 16 measures, as about 100 minutes of recording at 60 ticks per second
    // would not fit; the bisection's cost depends on the count, not on the span.
    for (int i = 0; i < trackCount; ++i) {
        auto t = DataLooperTrack::make();
        t->setRecorder(options);
        t->setName("Track " + std::to_string(i + 1));
        DataLooperTrackValues v(static_cast<size_t>(points));
        for (int p = 0; p < points; ++p) v[size_t(p)] = {16.0 * p / (points - 1), double((p * 7919) % 1000) / 1000.0};
        t->editCompleteLoadTrackVals(std::move(v));
        t->setMode(DataLooperTrack::kPlay);
        tracks.push_back(t);
    }
    double best = 1e300, clock = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < ticks; ++k) {
            clock += 1.0 / 60.0 / 2.0;  // 120 BPM in 4/4 at 60 ticks per second: 1/120 measure per tick
            for (const auto& t : tracks) t->applyClockTime(clock);
        }
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, us / ticks);
    }
    const bool met = best <= 200;
    std::printf("%d tracks x %d points: %.1f us per tick (goal <= 200 us): %s\n", trackCount, points, best,
                met ? "met" : "missed");
    for (auto& t : tracks) t->prepareToBeDeleted();
    return met ? 0 : 1;
}
