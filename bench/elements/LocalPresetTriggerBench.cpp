// A local preset list with 8 targets (each restoring 32 numbers) and 16 presets, applied on the
// main thread, triggered from a receive thread at 1 kHz (a fader sweeping the position receiver
// through the presets). The main thread runs turns: each turn drains the main queue, then waits
// 1 ms, as a busy main loop would. For every application the time from the latest trigger of that
// preset to the moment every target had loaded it is taken, in milliseconds and in main-loop
// turns. Checks that the last trigger is the state left loaded (no trigger lost) and prints the
// applications per trigger (bursts coalesced), the median, 99th percentile and largest times,
// and the goal (<= one main-loop turn).
//
//   localpreset_trigger_bench [--triggers=5000]

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kTargets = 8, kPresets = 16, kValues = 32;

class Target : public Object, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Target> make() { return makeObject<Target>(); }
    Value createLocalPresetSnapshot() override {
        Value values = Value::array();
        for (int i = 0; i < kValues; ++i) values.push_back(preset * 100.0 + i);
        return Value::dictionary({{"preset", preset}, {"values", values}});
    }
    void loadLocalPresetSnapshot(const Value& snap) override {
        double sum = 0;
        for (const Value& v : snap["values"].asArray()) sum += v.toDouble(0);
        checksum += sum;
        preset = int(snap["preset"].toInt(-1));
    }
    int preset = 0;
    double checksum = 0;

protected:
    Target() = default;
};

// Hears every application on the main thread.
class Listener : public Object, public LocalPresetDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Listener> make() { return makeObject<Listener>(); }
    void localPresetTriggered(LocalPresetUIObject* list) override {
        const Clock::time_point now = Clock::now();
        const int k = std::stoi(list->lastTriggeredPresetName().value_or("1")) - 1;
        for (const auto& t : *targets)
            if (t->preset != k) ++unloaded;
        const double ms = std::chrono::duration<double, std::milli>(now - (*stamps)[size_t(k)].load()).count();
        millis.push_back(ms);
        turnsTaken.push_back(double(*turn - (*stampTurns)[size_t(k)].load()));
    }
    const std::vector<Ref<Target>>* targets = nullptr;
    std::array<std::atomic<Clock::time_point>, kPresets>* stamps = nullptr;
    std::array<std::atomic<long>, kPresets>* stampTurns = nullptr;
    const std::atomic<long>* turn = nullptr;
    std::vector<double> millis, turnsTaken;
    long unloaded = 0;

protected:
    Listener() = default;
};
}  // namespace

int main(int argc, char** argv) {
    int triggers = 5000;
    if (!bench::readOptions(argc, argv, {{"--triggers=", &triggers, 1}}, "localpreset_trigger_bench [--triggers=5000]"))
        return 2;
    Ref<LocalPresetUIObject> list = LocalPresetUIObject::make();
    list->setTriggerOnMain(true);
    std::vector<Ref<Target>> targets;
    for (int i = 0; i < kTargets; ++i) {
        targets.push_back(Target::make());
        list->addPresetTarget(targets.back(), "t" + std::to_string(i));
    }
    for (int k = 0; k < kPresets; ++k) {
        for (const auto& t : targets) t->preset = k;
        list->plusButtonUsed();
    }
    std::array<std::atomic<Clock::time_point>, kPresets> stamps;
    std::array<std::atomic<long>, kPresets> stampTurns;
    std::atomic<long> turn{0};
    Ref<Listener> listener = Listener::make();
    listener->targets = &targets;
    listener->stamps = &stamps;
    listener->stampTurns = &stampTurns;
    listener->turn = &turn;
    list->setDelegate(listener);
    dispatch::drainMainQueue();
    listener->millis.clear();
    listener->turnsTaken.clear();

    std::atomic<bool> done{false};
    int lastPreset = -1;
    std::thread receive([&] {
        Clock::time_point next = Clock::now();
        for (int i = 0; i < triggers; ++i) {
            // A sweep up and down through the presets.
            const int phase = i % (2 * kPresets - 2);
            const int k = phase < kPresets ? phase : 2 * kPresets - 2 - phase;
            stamps[size_t(k)].store(Clock::now());
            stampTurns[size_t(k)].store(turn.load());
            list->presetTriggered(list->presetAtIndex(k));
            lastPreset = k;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        done = true;
    });
    while (!done) {
        dispatch::drainMainQueue();
        ++turn;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    receive.join();
    dispatch::drainMainQueue();

    bool lost = false;
    for (const auto& t : targets) lost |= t->preset != lastPreset;
    const auto& ms = listener->millis;
    std::printf(
        "localpreset_trigger_bench: %d triggers at 1 kHz, %zu applied on main (%.2f per trigger), "
        "%ld target loads behind\n",
        triggers, ms.size(), double(ms.size()) / triggers, listener->unloaded);
    std::printf(
        "  trigger to loaded: median %.3f ms, p99 %.3f ms, max %.3f ms; in main-loop turns: median %.0f, "
        "max %.0f\n",
        bench::quantile(ms, 0.5), bench::quantile(ms, 0.99), bench::quantile(ms, 1.0),
        bench::quantile(listener->turnsTaken, 0.5), bench::quantile(listener->turnsTaken, 1.0));
    std::printf("  last trigger loaded: %s; goal <= 1 main-loop turn\n", lost ? "NO (lost)" : "yes");
    list->prepareToBeDeleted();
    return lost ? 1 : 0;
}
