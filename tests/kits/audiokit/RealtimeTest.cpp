// Counts what audio threads do: this program replaces the allocator and the blocking mutex entry
// points, and counts calls made while a cycle of the null device runs on the counting thread.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "kits/audiokit/KXAudioPlayThru.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Log.h"
#include "tests/kits/audiokit/AudioTestSupport.h"

namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0}, blockingLocks{0};
}  // namespace

// new takes its memory from malloc, so delete gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#include "tests/support/ReplacedNewForms.h"

// The C library's own entry points, reached by their versioned aliases.
extern "C" {
int realMutexLock(pthread_mutex_t* m);
int realRdlock(pthread_rwlock_t* l);
int realWrlock(pthread_rwlock_t* l);
__asm__(".symver realMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver realRdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver realWrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");
int pthread_mutex_lock(pthread_mutex_t* m) {
    if (counting) blockingLocks.fetch_add(1, std::memory_order_relaxed);
    return realMutexLock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    if (counting) blockingLocks.fetch_add(1, std::memory_order_relaxed);
    return realRdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    if (counting) blockingLocks.fetch_add(1, std::memory_order_relaxed);
    return realWrlock(l);
}
}

namespace {
double frozenClock() { return 0.0; }  // renders take no time: no budget overrun under load
}  // namespace

TEST(RealtimeTest, AudioCyclesNeitherAllocateNorBlockAfterWarmUp) {
    KXAudioOutputNode::setRenderTimeSource(&frozenClock);
    auto backend = NullAudioBackend::make();
    AudioDeviceBackend::setCurrent(backend);
    // A 44.1 kHz microphone into a 48 kHz speaker: format, rate and channel conversion on the way.
    uint32_t mic = backend->addDevice({0, "RT Mic", "", 1, 0, 44100, 441});
    uint32_t speakers = backend->addDevice({0, "RT Speakers", "", 0, 2, 48000, 480});
    backend->setInputGenerator(mic, [](float* s, uint32_t frames, double t) {
        for (uint32_t i = 0; i < frames; ++i)
            s[i] = static_cast<float>(0.5 * std::sin(2 * audiotest::kPi * 1000 * (t + i) / 44100));
    });
    std::vector<float> played;
    played.reserve(48000 * 2 * 4);
    backend->setOutputSink(speakers, [&](const float* s, uint32_t frames, double) {
        if (played.size() + frames * 2 <= played.capacity()) played.insert(played.end(), s, s + frames * 2);
    });
    auto manager = KXSystemAudioManager::makeWithBackend(backend);
    manager->setEnableSystemDevices(true);
    auto thru = KXAudioPlayThru::make();
    thru->setInputNodeByName(manager->deviceWithID(mic)->UIDString());
    thru->setOutputNodeByName("RT Speakers");
    thru->connection()->setUpmixMode(1);
    ASSERT_TRUE(thru->attached());
    // Loopback of what the speakers play, into a second output node (a meter).
    auto loop = KXAudioConnection::createConnection();
    manager->deviceWithID(speakers)->ioNode()->addConnection(loop);
    auto meter = KXAudioOutputNode::initWithName("RT Meter", 32);
    meter->addConnection(loop);
    auto meterBlock = KXAudioBufferList::createWithFrameCapacity(256, meter->audioStreamBasicDescription());

    bool measuring = false;
    auto cycle = [&](int n) {
        for (int i = 0; i < n; ++i) {
            backend->runCycles(mic, 1);
            backend->runCycles(speakers, 1);
            counting = measuring;
            meterBlock->eraseData();
            meter->writeToAudioBufferList(meterBlock.get());
            counting = false;
        }
    };
    cycle(50);  // warm-up
    measuring = true;
    backend->setCycleHook([&](bool entering) { counting = entering && measuring; });
    cycle(200);
    measuring = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(blockingLocks.load(), 0);
    ASSERT_GT(played.size(), 48000u);
    EXPECT_NEAR(audiotest::toneLevel(played.data() + 96000 - 48000, 24000, 2, 1000, 48000), 0.5, 0.03);
    EXPECT_NEAR(audiotest::toneLevel(played.data() + 96000 - 48000 + 1, 24000, 2, 1000, 48000), 0.5, 0.03);
    loop->prepareToBeDeleted();
    meter->prepareToBeDeleted();
    thru->prepareToBeDeleted();
    manager->prepareToBeDeleted();
    AudioDeviceBackend::setCurrent(nullptr);
}

TEST(RealtimeTest, LinesFromAudioThreadsAreWrittenLater) {
    const long before = allocations.load();
    counting = true;
    rtlog::post("\t\terr: write size was too big for ring buffer : %d - %d", 20000, 12800);
    counting = false;
    EXPECT_EQ(allocations.load(), before);
    logging::Capture capture;
    EXPECT_GE(rtlog::drain(), 1u);
    EXPECT_TRUE(capture.contains("\t\terr: write size was too big for ring buffer : 20000 - 12800"));
}
