// Messages per second on one thread from the main address space through a receiver into a
// slider and out through its OSC data sender, in turns with a baseline (the same dispatch into
// a receiver whose delegate only counts). Each turn checks that every value arrived and that
// the last one sent is the last one dispatched. Prints the median of the turns with their
// spread (lowest to highest), the ratio to the baseline, and the goal (1 M msg/s through the slider).
//
//   uiobjects_bench [messages per turn = 1000000] [turns = 5]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "bench/BenchSupport.h"

namespace {

// An OSC output that keeps only the count and the last value.
class CountingOSCOut : public OSCOutPort {
    friend struct ::ObjectFactory;

public:
    static Ref<CountingOSCOut> make() { return makeObject<CountingOSCOut>(); }
    bool sendThisMessage(const Ref<OSCMessage>& msg) override {
        ++count;
        last = msg->valueAtIndex(0)->calculateDoubleValue();
        return true;
    }
    long count = 0;
    double last = -1;

protected:
    CountingOSCOut() : OSCOutPort("bench", "127.0.0.1", 9999) {}
};

class Outputs : public LoopbackSenderOutputs {
public:
    std::vector<Ref<OSCOutPort>> oscOutputs() override { return {port}; }
    Ref<CountingOSCOut> port = CountingOSCOut::make();
};

class CountingDelegate : public Object, public FloatReceiverDelegateProtocol {
public:
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override {
        ++count;
        last = v;
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    long count = 0;
    double last = -1;
};

// Dispatches n distinct values to path; answers the seconds taken and the last value.
double run(const std::string& path, long n, double& lastValue) {
    const auto& space = OSCAddressSpace::mainAddressSpace();
    auto start = std::chrono::steady_clock::now();
    double v = 0;
    for (long i = 0; i < n; ++i) {
        v = static_cast<double>(i % 1000 + 1) / 1001.0;
        auto msg = OSCMessage::createWithAddress(path);
        msg->addDouble(v);
        space->dispatchMessage(msg);
    }
    lastValue = v;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool check(const char* what, long got, long want, double last, double wantLast) {
    if (got == want && std::fabs(last - wantLast) < 1e-6) return true;
    std::fprintf(stderr, "%s: %ld values (want %ld), last %f (want %f)\n", what, got, want, last, wantLast);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    int turns = argc > 2 ? std::atoi(argv[2]) : 5;

    auto outputs = std::make_shared<Outputs>();
    SenderOutputs::setShared(outputs);
    auto slider = SliderUIObject::make();
    auto receiver = slider->createNewReceiver();
    receiver->setSrcString("/OSC/bench/slider");
    receiver->setEnabled(true);
    auto sender = slider->createNewSender();
    sender->useOSC();
    sender->switchToOutPortAtIndex(0);
    sender->oscSender()->setMsgAddress("/bench/out");

    auto delegate = std::make_shared<CountingDelegate>();
    auto baseline = FloatNodeReceiver::createWithSrc("/OSC/bench/baseline", true);
    baseline->setDelegate(delegate);

    bool ok = true;
    std::vector<double> sliderRates, baselineRates, ratios;
    for (int t = 0; t < turns; ++t) {
        double last = 0;
        long before = delegate->count;
        double baseSecs = run("/OSC/bench/baseline", n, last);
        ok &= check("baseline", delegate->count - before, n, delegate->last, last);
        baselineRates.push_back(n / baseSecs);

        before = outputs->port->count;
        double secs = run("/OSC/bench/slider", n, last);
        ok &= check("receiver -> slider -> sender", outputs->port->count - before, n, outputs->port->last, last);
        ok &= check("slider value", 1, 1, slider->value(), last);
        sliderRates.push_back(n / secs);
        ratios.push_back(baseSecs / secs);
        benchmark::DoNotOptimize(slider->value());
        std::printf("turn %d: baseline %.0f msgs/s, receiver -> slider -> sender %.0f msgs/s\n", t + 1, n / baseSecs,
                    n / secs);
    }
    auto spread = [](const std::vector<double>& v) {
        return std::to_string(long(bench::quantile(v, 0))) + "-" + std::to_string(long(bench::quantile(v, 1)));
    };
    const double median = bench::quantile(sliderRates, 0.5);
    std::printf("median of %d turns: baseline %.0f msgs/s (%s), receiver -> slider -> sender %.0f msgs/s (%s)\n", turns,
                bench::quantile(baselineRates, 0.5), spread(baselineRates).c_str(), median,
                spread(sliderRates).c_str());
    std::printf("slider rate / baseline rate: median %.2f (%.2f-%.2f)\n", bench::quantile(ratios, 0.5),
                bench::quantile(ratios, 0), bench::quantile(ratios, 1));
    std::printf("goal: >= 1000000 msgs/s through the slider: %.0f (%s)\n", median, median >= 1e6 ? "met" : "missed");
    SenderOutputs::setShared(nullptr);
    return ok ? 0 : 1;
}
