// The work the LFO and step-sequencer passes do in one control tick, for 10 plug-ins of each
// with 16 tracks: every LFO track evaluated and published to its node at a new time, every
// sequencer publishing all its tracks (four of each number, index, boolean and colour type,
// with fades) at a new position.
//
// Goal: each pass at most 200 µs per tick.
//
//   sequencers_bench [--rounds=5] [--ticks=2000]

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/plugins/lfo/LFOPluginWaveformDS.h"
#include "app/plugins/stepsequencer/StepSequencerController.h"
#include "bench/BenchSupport.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
struct Owner : Object, WaveformDelegateProtocol {
    void waveformDidChange(KXWaveform&) override {}
};
}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, ticks = 2000;
    if (!bench::readOptions(argc, argv, {{"--rounds=", &rounds, 1}, {"--ticks=", &ticks, 10}},
                            "sequencers_bench [--rounds=5] [--ticks=2000]"))
        return 2;
    constexpr int kPlugins = 10, kTracks = 16;
    auto space = OSCAddressSpace::mainAddressSpace();
    auto owner = std::make_shared<Owner>();
    std::vector<Ref<LFOPluginWaveformDS>> lfoTracks;
    std::vector<Ref<StepSequencerController>> sequencers;
    for (int p = 0; p < kPlugins; ++p) {
        for (int t = 0; t < kTracks; ++t) {
            auto node =
                space->findNodeForAddress("/LFO " + std::to_string(p + 1) + "/Track " + std::to_string(t), true);
            auto track = LFOPluginWaveformDS::createWithNode(node, owner);
            track->resetToDefaultForType(t % 8);
            lfoTracks.push_back(track);
        }
        auto c = StepSequencerController::make();
        c->setBaseNodeName("Step Sequencer " + std::to_string(p + 1));
        c->setNumberOfSteps(16);
        for (int t = 0; t < kTracks; ++t) {
            const int64_t types[] = {kSSTrackNumber, kSSTrackIndex, kSSTrackBoolean, kSSTrackColor};
            auto track = c->addTrackOfType(types[t % 4]);
            track->setFadeTime(0.25);
            track->setColorMode(t % 8 == 3 ? int64_t(kSSColorRGBA) : 0);
        }
        sequencers.push_back(c);
    }
    double lfoBest = 1e9, ssBest = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < ticks; ++k)
            for (auto& t : lfoTracks) t->evaluateAndPublishResultForTime(k * (1.0 / ticks));
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < ticks; ++k)
            for (auto& c : sequencers) c->setCurrentTime(k * (1.0 / ticks));
        auto t2 = std::chrono::steady_clock::now();
        lfoBest = std::min(lfoBest, std::chrono::duration<double, std::micro>(t1 - t0).count() / ticks);
        ssBest = std::min(ssBest, std::chrono::duration<double, std::micro>(t2 - t1).count() / ticks);
    }
    const bool met = lfoBest <= 200 && ssBest <= 200;
    std::printf("LFO pass, %d x %d tracks:            %7.1f us/tick\n", kPlugins, kTracks, lfoBest);
    std::printf("step-sequencer pass, %d x %d tracks: %7.1f us/tick\n", kPlugins, kTracks, ssBest);
    std::printf("goal (200 us/tick each): %s\n", met ? "met" : "missed");
    for (auto& t : lfoTracks) t->prepareToBeDeleted();
    for (auto& c : sequencers) c->prepareToBeDeleted();
    return met ? 0 : 1;
}
