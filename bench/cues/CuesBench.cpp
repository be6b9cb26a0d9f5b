// Cost of the cue pass of one cue list holding 10 000 cues spread over 20 float data sources,
// played on its own timeline at 60 ticks a second: every tick publishes the time nodes and the
// 20 values between their current and next cues, and the time crosses a cue every few ticks.
// Prints microseconds per tick (median and 99th percentile); the goal is a 99th percentile of at
// most 500 µs.
//
//   cues_bench [--ticks=N] [--cues=N]

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/plugins/cues/CuesPlugin.h"
#include "bench/BenchSupport.h"
#include "kits/glkit/KXGLKitClock.h"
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
    int ticks = 6000, cueCount = 10000;
    if (!bench::readOptions(argc, argv, {{"--ticks=", &ticks, 10}, {"--cues=", &cueCount, 20}},
                            "cues_bench [--ticks=N] [--cues=N]"))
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
    std::vector<double> micros;
    micros.reserve(size_t(ticks));
    for (int i = 0; i < ticks; ++i) {
        clock->t = i / 60.0;
        const auto start = std::chrono::steady_clock::now();
        CuesPlugin::threadedCuesCallback();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double p99 = bench::quantile(micros, 0.99);
    std::printf(
        "cue pass, %d cues on %zu data sources: %.1f µs per tick (median), %.1f µs (99th percentile); "
        "goal: 99th percentile <= 500 µs: %s\n",
        cueCount, targets.size(), bench::quantile(micros, 0.5), p99, p99 <= 500 ? "met" : "missed");
    list->prepareToBeDeleted();
    CuesPlugin::setClockForNewLists(nullptr);
    return 0;
}
