// OSC input: messages per second parsed and routed into the address space in process, a
// wildcard pattern matched against a full tree, and a 10 s flood of 20 000 messages a second
// over loopback UDP with the number lost.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/devices/J5OSCManager.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"

namespace {
std::vector<uint8_t> packet(int i) {
    auto m = OSCMessage::createWithAddress("/layer/" + std::to_string(i % 16) + "/opacity");
    m->addFloat(0.5f);
    return oscpacket::encodeMessage(*m);
}

J5OSCManager::Options loopbackOptions() {
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = 47000;
    return o;
}

void BM_ParseAndDispatch(benchmark::State& state) {
    auto manager = J5OSCManager::make(OSCAddressSpace::make(), loopbackOptions());
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 16; ++i) packets.push_back(packet(i));
    long n = 0;
    for (auto _ : state) {
        const auto& p = packets[size_t(n++ % 16)];
        manager->receivedOSCPacket(p.data(), p.size());
    }
    state.SetItemsProcessed(n);
    manager->prepareToBeDeleted();
}
BENCHMARK(BM_ParseAndDispatch);

// One wildcard message's matching against the 4096 nodes network input may make for a sender.
void BM_WildcardAgainstAFullTree(benchmark::State& state) {
    auto space = OSCAddressSpace::make();
    for (int i = 0; i < J5OSCManager::kMaxNetworkNodes; ++i)
        space->findNodeForAddress("/OSC/n" + std::to_string(i), true);
    const std::vector<std::string_view> pattern{"OSC", "n1*"};
    size_t matched = 0;
    for (auto _ : state) matched = space->findNodesMatchingAddressArray(pattern).size();
    state.counters["matched"] = double(matched);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WildcardAgainstAFullTree)->Unit(benchmark::kMicrosecond);

void BM_LoopbackFlood(benchmark::State& state) {
    net::setLoopbackOnly(true);
    auto manager = J5OSCManager::make(OSCAddressSpace::make(), loopbackOptions());
    Ref<J5OSCInPort> in;
    for (uint16_t port = 47100; !in && port < 47200; ++port) in = manager->createNewInputForPort(port, "bench");
    auto out = net::UDPSocket::open();
    const int rate = int(state.range(0)), seconds = 10;
    long sent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < long(rate) * seconds; ++i) {
            const auto p = packet(int(i));
            out->sendTo({net::kLoopback, in->port()}, p.data(), p.size());
            ++sent;
            if (i % 100 == 99)
                std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * 1000000 / rate));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (in->receivedMessages() < sent && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.counters["sent"] = double(sent);
    state.counters["received"] = double(in->receivedMessages());
    state.counters["lost"] = double(sent - in->receivedMessages());
    manager->prepareToBeDeleted();
}
BENCHMARK(BM_LoopbackFlood)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

BENCHMARK_MAIN();
