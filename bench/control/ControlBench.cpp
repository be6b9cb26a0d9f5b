// Messages per second dispatched into the main address space and delivered through node
// receivers to their delegates, on one and on four threads.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/control/numfx/NumFXChain.h"
#include "app/control/numfx/NumFXChainManager.h"
#include "app/control/numfx/filters/Smooth.h"
#include "app/control/receivers/FloatNodeReceiver.h"

namespace {
class CountingDelegate : public Object, public FloatReceiverDelegateProtocol {
public:
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override {
        received.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(v);
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::atomic<long> received{0};
};

constexpr int kNodes = 64;

// One receiver per node, "/OSC/bench/<kind>/<n>"; with a chain, each runs a Smooth filter.
struct Rig {
    explicit Rig(const std::string& kind, bool withChain) {
        for (int i = 0; i < kNodes; ++i) {
            std::string path = "/OSC/bench/" + kind + "/" + std::to_string(i);
            auto r = FloatNodeReceiver::createWithSrc(path, true);
            r->setDelegate(delegate);
            if (withChain) {
                auto chain = NumFXChainManager::mainManager()->createNumFXChain();
                chain->addObject(Smooth::make());
                r->setNumFXChain(chain);
            }
            receivers.push_back(r);
            paths.push_back(path);
        }
    }
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    std::vector<Ref<FloatNodeReceiver>> receivers;
    std::vector<std::string> paths;
};

Rig& rig(bool withChain) {
    static Rig plain("plain", false);
    static Rig chained("chained", true);
    return withChain ? chained : plain;
}

void dispatch(benchmark::State& state, bool withChain, bool oneNode) {
    Rig& r = rig(withChain);
    const auto& space = OSCAddressSpace::mainAddressSpace();
    int i = state.thread_index();
    float v = 0;
    for (auto _ : state) {
        const std::string& path = r.paths[oneNode ? 0 : (i++ % kNodes)];
        auto msg = OSCMessage::createWithAddress(path);
        msg->addFloat(v += 0.001f);
        if (v > 1) v = 0;
        space->dispatchMessage(msg);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DispatchToReceivers(benchmark::State& state) { dispatch(state, false, false); }
void BM_DispatchToOneReceiver(benchmark::State& state) { dispatch(state, false, true); }
void BM_DispatchThroughChains(benchmark::State& state) { dispatch(state, true, false); }
}  // namespace

BENCHMARK(BM_DispatchToReceivers)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_DispatchToOneReceiver)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_DispatchThroughChains)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
