// The Link wrapper without a network: under test Link stays off, so its tempo and beat calls
// run on the session state a lone peer keeps; made and ended many times it leaves no shim and
// no thread behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/devices/ALinkShim.h"
#include "platform/net/NetAddress.h"
#include "tests/support/TestEnvironment.h"

TEST(ALinkShimTest, StaysOffUnderTestAndKeepsItsQuantum) {
    Ref<ALinkShim> shim = ALinkShim::make();
    EXPECT_FALSE(shim->enabled());
    EXPECT_EQ(shim->numberOfPeers(), 0);
    EXPECT_DOUBLE_EQ(shim->beatsPerMeasure(), 4);
    int calls = 0;
    shim->setCallbacks([&] { ++calls; }, [&] { ++calls; });
    shim->setEnabled(true);
    EXPECT_FALSE(shim->enabled()) << "Link would announce itself by multicast";
    EXPECT_EQ(calls, 0);
    for (double bad : {0.0, -3.0, double(NAN)}) {
        shim->setBeatsPerMeasure(bad);
        EXPECT_DOUBLE_EQ(shim->beatsPerMeasure(), 4) << bad;
    }
    shim->setBeatsPerMeasure(3);
    EXPECT_DOUBLE_EQ(shim->beatsPerMeasure(), 3);
    shim->prepareToBeDeleted();
    double beat = 0, bpm = 0;
    EXPECT_FALSE(shim->getBeatAndBPM(beat, bpm));
}

TEST(ALinkShimTest, LoopbackOnlyNetworkingHoldsLinkOffToo) {
    // Only the decision is asked: enabling Link here would announce it on the network.
    const std::string underTest = std::getenv("JEXO_UNDER_TEST") ? std::getenv("JEXO_UNDER_TEST") : "";
    const bool loopback = net::loopbackOnly();
    unsetenv("JEXO_UNDER_TEST");
    net::setLoopbackOnly(true);
    EXPECT_EQ(ALinkShim::heldOff(), std::optional<std::string>("with loopback-only networking"));
    net::setLoopbackOnly(loopback);
    if (!underTest.empty()) setenv("JEXO_UNDER_TEST", underTest.c_str(), 1);
}

TEST(ALinkShimTest, TempoAndBeatOfALonePeer) {
    struct Case {
        double beat, quantum, boundary;
    };
    for (const Case& c : {Case{5.5, 4, 8}, Case{8, 4, 12}, Case{0, 4, 4}, Case{-0.5, 4, 0}, Case{2.9, 3, 3}})
        EXPECT_DOUBLE_EQ(ALinkShim::nextQuantumBoundary(c.beat, c.quantum), c.boundary) << c.beat;

    Ref<ALinkShim> shim = ALinkShim::make();
    // Link's own thread applies a commit later and can show the one before it meanwhile, so a
    // read waits (bounded) for the tempo to settle.
    auto settled = [&](double want, double& beat) {
        double bpm = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shim->getBeatAndBPM(beat, bpm) && bpm != want && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return bpm;
    };
    double beat = 0;
    EXPECT_DOUBLE_EQ(settled(60, beat), 60);
    // Forced: the tempo, and beat 2 now.
    shim->setBeatAndBPM(2.0, 120, true);
    EXPECT_DOUBLE_EQ(settled(120, beat), 120);
    EXPECT_NEAR(beat, 2.0, 0.4);
    // Not forced, another tempo: the next bar line (beat 4) stays where the old tempo put it,
    // 1 s away at 120 BPM, so at 30 BPM the play head stands half a beat before it.
    shim->setBeatAndBPM(2.0, 30, false);
    double after = 0;
    EXPECT_DOUBLE_EQ(settled(30, after), 30);
    EXPECT_NEAR(after, 3.5, 0.4);
    shim->setBeatAndBPM(NAN, 90, true);
    shim->setBeatAndBPM(1, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double bpm = 0;
    ASSERT_TRUE(shim->getBeatAndBPM(after, bpm));
    EXPECT_DOUBLE_EQ(bpm, 30) << "refused values change nothing";
}

TEST(ALinkShimTest, MadeAndDeletedManyTimesLeavesNothing) {
    ALinkShim::make()->prepareToBeDeleted();  // the process's lazily started threads
    const size_t threads = testenv::settledThreadCount();
    const int live = ALinkShim::liveCount();
    for (int i = 0; i < 50; ++i) {
        Ref<ALinkShim> shim = ALinkShim::make();
        shim->setCallbacks([weak = WeakRef<ALinkShim>(shim)] { (void)weak.lock(); }, [] {});
        if (i % 2) shim->prepareToBeDeleted();
    }
    EXPECT_EQ(ALinkShim::liveCount(), live);
    EXPECT_EQ(testenv::settledThreadCount(), threads);
}
