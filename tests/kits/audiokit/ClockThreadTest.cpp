/*
 * Drives the audio clock with a hand-set time and checks which steps its delegate is told of, then
 * checks the life of a render thread. The clock tests call update themselves, so the results don't
 * depend on real time. The thread test has to wait, and does so by running the main queue for at
 * most 5 s per condition.
 */
#include <gtest/gtest.h>

#include "kits/audiokit/KXAudioClockThread.h"

namespace {
struct Recorder : KXAudioClockThreadDelegate {
    std::vector<double> times;
    void clockThreadDidAdvanceToTime(KXAudioClockThread*, double t) override { times.push_back(t); }
};
}  // namespace

TEST(ClockThreadTest, StepsFollowTheTimeSource) {
    double now = 100.0;
    auto clock = KXAudioClockThread::make();
    // The source reads now by reference, so changing the variable moves the clock at the next
    // update.
    clock->setTimeSource([&] { return now; }, false);
    auto rec = std::make_shared<Recorder>();
    clock->setDelegate(rec);
    clock->start();
    EXPECT_EQ(rec->times, std::vector<double>{0});
    now += 0.021;
    clock->update();
    EXPECT_EQ(rec->times.size(), 1u);  // 1008 samples: the first step's end is not passed yet
    // 0.0215 s is 1032 samples, past the first step of 1024.
    now += 0.0005;
    clock->update();
    EXPECT_EQ(rec->times.back(), 1024);
    now = 101.0;
    clock->update();
    EXPECT_EQ(rec->times.back(), 47104);  // the largest multiple of 1024 below 48000
    clock->setSampleRate(44100);
    clock->setSamplesPerUpdate(512.7);
    EXPECT_EQ(clock->samplesPerUpdate(), 512u);
    clock->reset();
    // One step of 512 at the new rate; the extra microsecond keeps rounding from leaving it just
    // short.
    now += 512.0 / 44100 + 1e-6;
    clock->update();
    EXPECT_EQ(rec->times.back(), 512);
    clock->stop();
    clock->start();
    EXPECT_EQ(rec->times.back(), 0);
    clock->prepareToBeDeleted();
}

#include "kits/audiokit/NonLoopAudioRenderThread.h"
#include "platform/foundation/Dispatch.h"

TEST(NonLoopAudioRenderThreadTest, RunsBlocksReleasesOnItsThreadAndStops) {
    auto t = NonLoopAudioRenderThread::make();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return t->runLoop() != nullptr; }, 5));
    std::atomic<bool> ran{false};
    t->runLoop()->perform([&] { ran = true; });
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return ran.load(); }, 5));
    // Notes the thread its destructor runs on.
    struct Marker : Object {
        std::atomic<std::thread::id>* where;
        ~Marker() override { *where = std::this_thread::get_id(); }
    };
    std::atomic<std::thread::id> releasedOn{};
    {
        auto m = makeObject<Marker>();
        m->where = &releasedOn;
        t->addToDeleteArray(m);
    }
    t->runLoop()->perform([] {});  // ends the current pass
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return releasedOn.load() != std::thread::id(); }, 5));
    EXPECT_NE(releasedOn.load(), std::this_thread::get_id());
    t->stop();
    // An empty block gives the loop something to wake for, so that it notices the stop.
    t->runLoop()->perform([] {});
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return t->isFinished(); }, 5));
}
