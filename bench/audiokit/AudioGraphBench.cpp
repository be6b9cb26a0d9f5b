// Cost of one I/O cycle of a graph of 8 nodes at 48 kHz / 256 frames, as a fraction of the
// cycle's duration (counter "fraction_of_buffer"; below 1 the graph keeps up in real time).
//
// The graph: a microphone device's input node feeds three connections (one to the speaker's
// output node, one through a 44.1 kHz virtual-rate node chain, one to a meter), the speaker's
// loopback node feeds a second meter: 8 nodes, 5 connections, one of them resampling.

#include <benchmark/benchmark.h>

#include <cmath>

#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"

namespace {
constexpr uint32_t kFrames = 256;
constexpr double kRate = 48000;

void BM_GraphCycle(benchmark::State& state) {
    auto backend = NullAudioBackend::make();
    AudioDeviceBackend::setCurrent(backend);
    uint32_t mic = backend->addDevice({0, "Bench Mic", "", 2, 0, kRate, kFrames});
    uint32_t speakers = backend->addDevice({0, "Bench Speakers", "", 0, 2, kRate, kFrames});
    backend->setInputGenerator(mic, [](float* s, uint32_t frames, double t) {
        for (uint32_t i = 0; i < frames; ++i) s[i * 2] = s[i * 2 + 1] = float(0.5 * std::sin(0.13 * (t + i)));
    });
    auto manager = KXSystemAudioManager::makeWithBackend(backend);
    manager->setEnableSystemDevices(true);
    auto in = manager->deviceWithID(mic)->inputNode();
    auto out = manager->deviceWithID(speakers)->outputNode();
    auto loop = manager->deviceWithID(speakers)->ioNode();
    // Nodes 4 to 8: a 44.1 kHz relay (an output node and an input node), three meters.
    auto relayIn = KXAudioOutputNode::initWithName("Bench Relay In", 32);
    relayIn->setAudioStreamBasicDescription(audio::floatDescription(44100, 2));
    relayIn->setBufferSize(235 * 8);
    auto relayOut = KXAudioInputNode::initWithName("Bench Relay Out", 32);
    relayOut->setAudioStreamBasicDescription(audio::floatDescription(44100, 2));
    relayOut->setBufferSize(235 * 8);
    std::vector<Ref<KXAudioOutputNode>> meters;
    for (int i = 0; i < 3; ++i)
        meters.push_back(KXAudioOutputNode::initWithName("Bench Meter " + std::to_string(i), 32));
    std::vector<Ref<KXAudioConnection>> connections;
    auto connect = [&](const Ref<KXAudioInputNode>& from, const Ref<KXAudioOutputNode>& to) {
        auto c = KXAudioConnection::createConnection();
        from->addConnection(c);
        to->addConnection(c);
        connections.push_back(c);
    };
    connect(in, out);
    connect(in, relayIn);
    connect(relayOut, out);
    connect(in, meters[0]);
    connect(loop, meters[1]);
    connect(relayOut, meters[2]);
    auto relayBlock = KXAudioBufferList::createWithFrameCapacity(235, audio::floatDescription(44100, 2));
    auto meterBlock = KXAudioBufferList::createWithFrameCapacity(kFrames, audio::floatDescription(kRate, 2));
    auto cycle = [&] {
        backend->runCycles(mic, 1);
        relayBlock->eraseData();
        relayIn->writeToAudioBufferList(relayBlock.get());
        relayOut->pushAudioBufferList(relayBlock);
        backend->runCycles(speakers, 1);
        for (auto& m : meters) {
            meterBlock->eraseData();
            m->writeToAudioBufferList(meterBlock.get());
        }
    };
    for (int i = 0; i < 100; ++i) cycle();
    for (auto _ : state) cycle();
    const double perCycle = kFrames / kRate;
    state.counters["fraction_of_buffer"] =
        benchmark::Counter(perCycle, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (auto& c : connections) c->prepareToBeDeleted();
    for (auto& m : meters) m->prepareToBeDeleted();
    relayIn->prepareToBeDeleted();
    relayOut->prepareToBeDeleted();
    manager->prepareToBeDeleted();
    AudioDeviceBackend::setCurrent(nullptr);
}
BENCHMARK(BM_GraphCycle)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
