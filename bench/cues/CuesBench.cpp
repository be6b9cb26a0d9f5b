// Cost of the cue pass of one cue list holding 10 000 cues spread over 20 float data sources,
// played on its own timeline at 60 ticks a second: every tick publishes the time nodes and the
// 20 values between their current and next cues, and the time crosses a cue every few ticks.
// The pass runs on a thread of its own, as on the application's data-source queue, while the
// main thread runs what the pass queues there (the outline's reloads).
// Prints microseconds per tick (median and 99th percentile) of each run, then of the median and
// the worst run; the goal is a 99th percentile of at most 500 µs.
//
//   cues_bench [--ticks=N] [--cues=N] [--runs=5]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/plugins/cues/CuesPlugin.h"
#include "bench/BenchSupport.h"
#include "kits/glkit/KXGLKitClock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"

namespace {
class SteppedClock : public KXGLKitClock {
public:
    static Ref<SteppedClock> make() { return makeObject<SteppedClock>(); }
    double now() const override { return t; }
    double t = 0;

protected:
    SteppedClock() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

int main(int argc, char** argv) {
    int ticks = 6000, cueCount = 10000, runs = 5;
    if (!bench::readOptions(argc, argv, {{"--ticks=", &ticks, 10}, {"--cues=", &cueCount, 20}, {"--runs=", &runs, 1}},
                            "cues_bench [--ticks=N] [--cues=N] [--runs=N]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(argc, argv));
    (void)app;
    auto clock = SteppedClock::make();
    CuesPlugin::setClockForNewLists(clock);
    Ref<CuesPlugin> list = CuesPlugin::make();
    list->deleteCues(list->cues());
    std::vector<std::string> targets;
    for (int i = 0; i < 20; ++i) targets.push_back(*list->createDataSourceOfType(kCueTypeFloat)->cueNodeName());
    for (auto& ds : list->dataSources()) ds->setFadeCurve(1);
    // One cue every 0.05 s, each target in turn: a target's cues are 1 s apart.
    for (int i = 0; i < cueCount; ++i) {
        auto cue = CueValue::createAtStartTime(i * 0.05);
        cue->justSetType(kCueTypeFloat);
        cue->setTargetName(targets[size_t(i) % targets.size()]);
        cue->setNumberValue((i % 7) / 7.0);
        cue->setDelegate(list);
        list->cuesArray()->lockAddObject(cue);
    }
    list->resortAndFilterCuesArray();
    // Runs one after another along the list: each is --ticks ticks further on.
    std::vector<double> p99s, medians;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> micros;
        micros.reserve(size_t(ticks));
        std::atomic<bool> done{false};
        std::thread pass([&] {
            for (int i = 0; i < ticks; ++i) {
                clock->t = (run * ticks + i) / 60.0;
                const auto start = std::chrono::steady_clock::now();
                CuesPlugin::threadedCuesCallback();
                micros.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
            done.store(true);
        });
        while (!done.load()) {
            dispatch::drainMainQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pass.join();
        dispatch::drainMainQueue();
        p99s.push_back(bench::quantile(micros, 0.99));
        medians.push_back(bench::quantile(micros, 0.5));
        std::printf("run %d: %.1f µs per tick (median), %.1f µs (99th percentile)\n", run + 1, medians.back(),
                    p99s.back());
    }
    const double p99 = bench::quantile(p99s, 0.5), worst = *std::max_element(p99s.begin(), p99s.end());
    std::printf(
        "cue pass, %d cues on %zu data sources, %d runs of %d ticks: %.1f µs per tick (median run's median); 99th "
        "percentile %.1f µs (median run), %.1f µs (worst run); goal: 99th percentile <= 500 µs: %s (load %s)\n",
        cueCount, targets.size(), runs, ticks, bench::quantile(medians, 0.5), p99, worst,
        worst <= 500 ? "met" : "missed", bench::loadAverage().c_str());
    list->prepareToBeDeleted();
    CuesPlugin::setClockForNewLists(nullptr);
    return 0;
}
