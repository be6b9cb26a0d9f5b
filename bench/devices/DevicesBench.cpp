// OSC input into receivers. In process: packets parsed and routed by the OSC manager into the
// main address space, where float receivers on 16 nodes take them, against a baseline that
// parses the same packets and hands each message straight to its receiver (no routing). The two
// take turns batch by batch after a warm-up batch of each; every receiver counts what reached
// it. Then a 10 s flood of 20 000 messages a second over loopback UDP into the same receivers,
// with the number that never reached them. Between them, one wildcard message matched against a
// full tree of network nodes.
//
// Prints the median rate of each path with its quartiles, the median of the per-batch ratio
// manager / baseline, and the goals: every message delivered, none lost in the flood.
//
//   devices_bench [--batches=20] [--messages=20000] [--seconds=10] [--rate=20000]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "bench/BenchSupport.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"

namespace {
constexpr int kNodes = 16;

struct Settings {
    int batches = 20, messages = 20000, seconds = 10, rate = 20000;
};
Settings settings;

class CountingDelegate : public Object, public FloatReceiverDelegateProtocol {
public:
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double) override {
        received.fetch_add(1, std::memory_order_relaxed);
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::atomic<long> received{0};
};

std::string inputAddress(int node) { return "/layer/" + std::to_string(node) + "/opacity"; }

std::vector<uint8_t> packet(int node, int k) {
    auto m = OSCMessage::createWithAddress(inputAddress(node));
    m->addFloat(float(k % 1000 + 1) / 1001.0f);
    return oscpacket::encodeMessage(*m);
}

J5OSCManager::Options loopbackOptions() {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = 47000;
    return o;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

int main(int argc, char** argv) {
    if (!bench::readOptions(argc, argv,
                            {{"--batches=", &settings.batches, 1},
                             {"--messages=", &settings.messages, 16},
                             {"--seconds=", &settings.seconds, 1},
                             {"--rate=", &settings.rate, 100}},
                            "devices_bench [--batches=20] [--messages=20000] [--seconds=10] [--rate=20000]"))
        return 2;
    net::setLoopbackOnly(true);
    const auto& space = OSCAddressSpace::mainAddressSpace();
    auto manager = J5OSCManager::make(space, loopbackOptions());
    std::vector<Ref<FloatNodeReceiver>> receivers;
    std::vector<std::shared_ptr<CountingDelegate>> delegates;
    std::vector<Ref<OSCNode>> nodes;
    for (int i = 0; i < kNodes; ++i) {
        const std::string path = "/OSC" + inputAddress(i);
        receivers.push_back(FloatNodeReceiver::createWithSrc(path, true));
        delegates.push_back(std::make_shared<CountingDelegate>());
        receivers.back()->setDelegate(delegates.back());
        nodes.push_back(space->findNodeForAddress(path));
    }
    auto received = [&] {
        long n = 0;
        for (auto& d : delegates) n += d->received.load();
        return n;
    };
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int> nodeOf;
    for (int k = 0; k < 1024; ++k) {
        packets.push_back(packet(k % kNodes, k / kNodes));
        nodeOf.push_back(k % kNodes);
    }

    // In process, in turns.
    std::vector<double> rates[2], ratios;
    long sent = 0, lostInProcess = 0;
    for (int batch = -1; batch < settings.batches; ++batch) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int path = (batch + turn + 2) % 2;  // 0: manager, 1: baseline
            const long before = received();
            const double t0 = now();
            for (int k = 0; k < settings.messages; ++k) {
                const auto& p = packets[size_t(k) % packets.size()];
                if (path == 0) {
                    manager->receivedOSCPacket(p.data(), p.size());
                } else {
                    const size_t n = size_t(nodeOf[size_t(k) % packets.size()]);
                    oscpacket::parse(p.data(), p.size(), [&](const Ref<OSCMessage>& msg) {
                        receivers[n]->nodeReceivedOSCMessage(nodes[n], msg);
                    });
                }
            }
            seconds[path] = now() - t0;
            lostInProcess += settings.messages - (received() - before);
            sent += settings.messages;
        }
        if (batch < 0) continue;  // warm-up
        rates[0].push_back(settings.messages / seconds[0] / 1e6);
        rates[1].push_back(settings.messages / seconds[1] / 1e6);
        ratios.push_back(seconds[1] / seconds[0]);
    }
    std::printf("OSC input in process, %d batches of %d messages per path, in turns (M msg/s, median, q1-q3)\n",
                settings.batches, settings.messages);
    std::printf("manager (parse, route, receivers)   %6.2f  %5.2f-%-5.2f\n", bench::quantile(rates[0], 0.5),
                bench::quantile(rates[0], 0.25), bench::quantile(rates[0], 0.75));
    std::printf("baseline (parse, straight to them)  %6.2f  %5.2f-%-5.2f\n", bench::quantile(rates[1], 0.5),
                bench::quantile(rates[1], 0.25), bench::quantile(rates[1], 0.75));
    std::printf("rate manager / baseline: median %.2f (q1-q3 %.2f-%.2f)\n", bench::quantile(ratios, 0.5),
                bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75));
    std::printf("goal: every message delivered: %ld of %ld missing (%s)\n", lostInProcess, sent,
                lostInProcess == 0 ? "met" : "missed");
    std::fflush(stdout);

    // One wildcard message matched against the 4096 nodes network input may make for a sender.
    {
        auto tree = OSCAddressSpace::make();
        for (int i = 0; i < J5OSCManager::kMaxNetworkNodes; ++i)
            tree->findNodeForAddress("/OSC/n" + std::to_string(i), true);
        const std::vector<std::string_view> pattern{"OSC", "n1*"};
        std::vector<double> micros;
        size_t matched = 0;
        for (int batch = 0; batch < settings.batches; ++batch) {
            const double t0 = now();
            for (int k = 0; k < 100; ++k) matched = tree->findNodesMatchingAddressArray(pattern).size();
            micros.push_back((now() - t0) / 100 * 1e6);
        }
        std::printf("wildcard \"/OSC/n1*\" against %ld nodes: %.1f us per message (q1-q3 %.1f-%.1f), %zu matched\n",
                    long(J5OSCManager::kMaxNetworkNodes), bench::quantile(micros, 0.5), bench::quantile(micros, 0.25),
                    bench::quantile(micros, 0.75), matched);
        std::fflush(stdout);
    }

    // The flood over loopback UDP.
    Ref<J5OSCInPort> in;
    for (uint16_t port = 47100; !in && port < 47200; ++port) in = manager->createNewInputForPort(port, "bench");
    auto out = net::UDPSocket::open();
    if (!in || !out) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }
    const long before = received();
    const long total = long(settings.rate) * settings.seconds;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < total; ++i) {
        const auto& p = packets[size_t(i) % packets.size()];
        out->sendTo({net::kLoopback, in->port()}, p.data(), p.size());
        if (i % 100 == 99)
            std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * 1000000 / settings.rate));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (received() - before < total && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long got = received() - before;
    std::printf(
        "flood: %ld messages at %d/s over loopback UDP, %ld reached the receivers, %ld lost (%.2f %%); "
        "goal none lost: %s\n",
        total, settings.rate, got, total - got, 100.0 * double(total - got) / double(total),
        got == total ? "met" : "missed");
    manager->prepareToBeDeleted();
    for (auto& r : receivers) r->prepareToBeDeleted();
    return 0;
}
