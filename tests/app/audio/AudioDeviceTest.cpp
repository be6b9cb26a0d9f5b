/*
 * Drives the device registry and the devices' delegate lists with a NullAudioBackend, whose cycles
 * the tests trigger themselves through runCycles. A Rig fills such a backend with one input and
 * one output and installs it in the shared controller. The tests then look devices up through the
 * shared manager, add delegates, run cycles and read what the delegates recorded. Because
 * controller and manager are shared between tests, a Rig takes its backend out again when it ends.
 * Two tests bring in a second thread, to overlap delegate changes or a stop with running cycles.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/audio/KXAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// Plays all three delegate roles, so one object can sit in several of a device's lists. It has no
// lock: it suits tests that run the cycles and read the results on one thread.
struct Recorder : KXAudioInputDeviceDelegate, KXAudioRawInputDeviceDelegate, KXAudioOutputDeviceDelegate {
    std::vector<uint32_t> inputFrames, rawFrames, rawChannels;
    std::vector<float> firstSamples;
    int removed = 0;
    float outputValue = 0;
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& b) override {
        inputFrames.push_back(b->numberOfSamples());
        // The generator's values start at 0 and rise, so -99 can't be mistaken for a real sample.
        firstSamples.push_back(b->bufferData() ? b->bufferData()[0] : -99.0f);
    }
    void audioDeviceDidReceiveSampleBuffer(KXAudioDevice&, const Ref<KXAudioBufferABL>& b) override {
        rawFrames.push_back(b->numberOfSamples());
        rawChannels.push_back(b->streamDescription().mChannelsPerFrame);
        // Raw blocks must arrive interleaved. One frame then spans all channels, 8 bytes for
        // stereo, where a non-interleaved format would say 4.
        EXPECT_FALSE(audio::isNonInterleaved(b->streamDescription()));
        EXPECT_EQ(b->streamDescription().mBytesPerFrame, 4 * b->numberOfChannels());
    }
    void audioDeviceWillOutputAudioBuffer(KXAudioDevice&, const Ref<KXAudioBufferABL>& b) override {
        float* d = b->mutableBufferData();
        // Adds rather than assigns, so leftovers from an earlier cycle would show in the output.
        for (size_t i = 0; i < b->usableSampleCount(); ++i) d[i] += outputValue;
    }
    void audioDeviceWasRemoved(KXAudioDevice&) override { ++removed; }
};

// The devices are added before the backend is installed, so the registry finds them at
// installation. The hot-plug test covers a device that is added later.
struct Rig {
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    uint32_t mic = 0, speakers = 0;
    Rig() {
        AudioDeviceInfo in;
        in.name = "Null Mic";
        in.uid = "null-mic-uid";
        in.inputChannels = 2;
        mic = backend->addDevice(in);
        AudioDeviceInfo out;
        out.name = "Null Speakers";
        out.uid = "null-speakers-uid";
        out.outputChannels = 2;
        speakers = backend->addDevice(out);
        backend->setDefaultInputDevice(mic);
        backend->setInputGenerator(mic, [](float* s, uint32_t frames, double t) {
            // The sample's value is its frame position. i / 2 is an integer division, so both
            // channels of a frame get the same number: floats 6 and 7 are both t + 3.
            for (uint32_t i = 0; i < frames * 2; ++i) s[i] = float(t + i / 2);
        });
        KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    }
    // Detaches the shared controller, so that the next test doesn't start with this Rig's devices.
    ~Rig() { KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr); }
};
}  // namespace

TEST(AudioDeviceTest, RegistryFindsDevicesByNameUIDAndDefault) {
    Rig rig;
    auto manager = KXAudioManager::defaultManager();
    EXPECT_EQ(manager->inputs()->lockCount(), 1u);
    EXPECT_EQ(manager->outputs()->lockCount(), 1u);
    struct Case {
        const char* name;
        const char* found;  // nullptr: none
    } cases[] = {
        {"Null Mic", "Null Mic"},
        {"null-mic-uid", "Null Mic"},
        {"<Default>", "Null Mic"},
        {"<Default Output>", "Null Speakers"},
        {"Null Speakers", "Null Speakers"},
        {"null-speakers-uid", nullptr},  // outputs are not matched by UID
        {"Nothing", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto d = manager->deviceNamed(c.name);
        if (!c.found) {
            EXPECT_FALSE(d) << c.name;
            continue;
        }
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->deviceName(), c.found);
    }
    auto controller = KXBuiltInAudioDevicesController::defaultController();
    EXPECT_EQ(controller->inputDevices().size(), 1u);
    EXPECT_EQ(controller->outputDevices().size(), 1u);
    EXPECT_FALSE(controller->deviceWithID(kAudioObjectUnknown));
}

// Another backend's device of the same number is another device: the registry lists it, and
// the old one (which would drive the old backend) leaves.
TEST(AudioDeviceTest, ANewBackendsDevicesReplaceTheOldOnesOfTheSameNumbers) {
    Rig first;
    // This reference keeps the old device object alive, so its absence from the registry below
    // can't be explained by its destruction.
    auto old = KXAudioManager::defaultManager()->deviceNamed("Null Mic");
    ASSERT_TRUE(old);
    auto backend = NullAudioBackend::make();
    AudioDeviceInfo in;
    in.name = "Other Mic";
    in.inputChannels = 1;
    // The test means something only if both backends give out the same number, hence the
    // assertion.
    ASSERT_EQ(backend->addDevice(in), first.mic);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    auto manager = KXAudioManager::defaultManager();
    auto now = manager->deviceNamed("Other Mic");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->inputChannelCount(), 1u);
    EXPECT_FALSE(manager->deviceNamed("Null Mic"));
    EXPECT_EQ(manager->inputs()->lockCount(), 1u);
}

TEST(AudioDeviceTest, RunsWhileItHasDelegatesAndDeliversEachCycle) {
    Rig rig;
    auto device = KXAudioManager::defaultManager()->deviceNamed("Null Mic");
    ASSERT_TRUE(device);
    auto rec = std::make_shared<Recorder>();
    device->addInputDelegate(rec);
    // If the delegate were listed twice, the two cycles below would leave four entries in
    // inputFrames instead of two.
    device->addInputDelegate(rec);  // kept once
    device->addRawInputDelegate(rec);
    EXPECT_TRUE(rig.backend->isRunning(rig.mic));
    rig.backend->runCycles(rig.mic, 2);
    ASSERT_EQ(rec->inputFrames.size(), 2u);
    EXPECT_EQ(rec->inputFrames[0], 512u);
    // Cycles are 512 frames long, so the second one starts at frame 512, which is also its first
    // sample's value.
    EXPECT_EQ(rec->firstSamples[1], 512.0f);
    // A change of the period while recording: raw blocks follow each cycle's own size.
    rig.backend->setBufferFrameSize(rig.mic, 256);
    rig.backend->runCycles(rig.mic, 2);
    // The raw list has seen both runs: two blocks of 512 frames, then two of 256.
    ASSERT_EQ(rec->rawFrames.size(), 4u);
    EXPECT_EQ(rec->rawFrames[3], 256u);
    EXPECT_EQ(rec->rawChannels[3], 2u);
    device->removeInputDelegate(rec.get());
    // Either kind of delegate keeps the device running. It stops only when the last one, here the
    // raw one, is gone.
    EXPECT_TRUE(rig.backend->isRunning(rig.mic));
    device->removeRawInputDelegate(rec.get());
    EXPECT_FALSE(rig.backend->isRunning(rig.mic));
    EXPECT_FALSE(device->isRunning());

    // Output delegates add into a cleared buffer.
    auto speakers = KXAudioManager::defaultManager()->deviceNamed("Null Speakers");
    std::vector<float> played;
    rig.backend->setOutputSink(rig.speakers,
                               [&](const float* s, uint32_t frames, double) { played.assign(s, s + frames * 2); });
    rec->outputValue = 0.25f;
    speakers->addOutputDelegate(rec);
    // Two cycles are needed: if the buffer weren't cleared in between, the second would play 0.5
    // instead of 0.25. The sink overwrites played, so the last cycle is the one checked.
    rig.backend->runCycles(rig.speakers, 2);
    ASSERT_FALSE(played.empty());
    EXPECT_FLOAT_EQ(played[7], 0.25f);
    speakers->removeOutputDelegate(rec.get());
}

TEST(AudioDeviceTest, HotPlugAndRemovalReachRegistryAndDelegates) {
    Rig rig;
    auto manager = KXAudioManager::defaultManager();
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXAudioDevicesChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++changes; });
    AudioDeviceInfo usb;
    usb.name = "USB Interface";
    usb.inputChannels = 8;
    const uint32_t id = rig.backend->addDevice(usb);
    auto device = manager->deviceNamed("USB Interface");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->inputChannelCount(), 8u);
    // Asks for at least one notification, not an exact number. The counter is reset before the
    // removal so that it is judged separately.
    EXPECT_GT(changes, 0);
    auto rec = std::make_shared<Recorder>();
    device->addInputDelegate(rec);
    rig.backend->runCycles(id, 1);
    EXPECT_EQ(rec->inputFrames.size(), 1u);
    changes = 0;
    // The device goes away with a delegate still listed. The delegate is told exactly once and
    // dropped from the list, while the test's reference keeps the object usable enough to report
    // that it is deleted.
    rig.backend->removeDevice(id);
    EXPECT_EQ(rec->removed, 1);
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(manager->deviceNamed("USB Interface"));
    EXPECT_TRUE(device->deleted());
    EXPECT_EQ(device->delegateCount(), 0u);
}

// Delegates added and removed on one thread while another runs the device's cycles (run under
// the thread sanitizer): the one that stays hears every cycle, the one that comes and goes only
// while it is listed, and nothing races on the lists.
TEST(AudioDeviceTest, DelegatesComeAndGoWhileCyclesDeliver) {
    Rig rig;
    auto device = KXAudioManager::defaultManager()->deviceNamed("Null Mic");
    ASSERT_TRUE(device);
    // The counters are atomic because the cycle thread raises them while the test thread may read
    // them.
    struct Counter : KXAudioInputDeviceDelegate, KXAudioRawInputDeviceDelegate {
        std::atomic<int> blocks{0}, raws{0};
        void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>&) override { ++blocks; }
        void audioDeviceDidReceiveSampleBuffer(KXAudioDevice&, const Ref<KXAudioBufferABL>&) override { ++raws; }
    };
    auto steady = std::make_shared<Counter>();
    auto coming = std::make_shared<Counter>();
    device->addInputDelegate(steady);
    constexpr int kCycles = 2000;
    // The flags make the threads overlap. The test thread waits for started; the cycle thread then
    // holds after its first cycle until switching says that the other delegate has been added.
    // done ends the switching loop.
    std::atomic<bool> started{false}, switching{false}, done{false};
    std::thread cycles([&] {
        for (int i = 0; i < kCycles; ++i) {
            rig.backend->runCycles(rig.mic, 1);
            started.store(true);
            // A loaded machine may not run the switching thread before every cycle is done.
            while (i == 0 && !switching.load()) std::this_thread::yield();
        }
        done.store(true);
    });
    while (!started.load()) std::this_thread::yield();
    int switches = 0;
    // The cap of 50 * 2000 = 100000 rounds bounds the loop should the cycles be slow.
    for (; switches < 50 * kCycles && !done.load(); ++switches) {
        device->addInputDelegate(coming);
        device->addRawInputDelegate(coming);
        switching.store(true);
        device->removeRawInputDelegate(coming.get());
        device->removeInputDelegate(coming.get());
    }
    cycles.join();
    // The count is exact: changes to the lists must not cost the steady delegate a single cycle.
    // The other one is listed at most once, so it can't hear more blocks than there were cycles.
    EXPECT_EQ(steady->blocks.load(), kCycles);
    EXPECT_LE(coming->blocks.load(), kCycles);
    // The cycle thread has been joined, so this total is final. Three more cycles must leave it as
    // it is.
    const int heard = coming->blocks.load() + coming->raws.load();
    rig.backend->runCycles(rig.mic, 3);
    EXPECT_EQ(coming->blocks.load() + coming->raws.load(), heard) << "a removed delegate was still called";
    EXPECT_EQ(device->delegateCount(), 1u);
    device->removeInputDelegate(steady.get());
    EXPECT_FALSE(device->isRunning());
    EXPECT_GT(switches, 0);
}

// A delegate looks its device up by UID during a cycle while another thread stops the device:
// the stop waits for the cycle, so the look-up must not wait for the stop.
TEST(AudioDeviceTest, ADelegateFindsItsDeviceByUIDWhileTheDeviceStops) {
    struct LookUp : KXAudioInputDeviceDelegate {
        Ref<KXAudioDevice> device, found;
        std::thread stopper;
        bool sawStopping = false;
        void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>&) override {
            // Only the first block starts a stop. Assigning to a thread that is still joinable
            // would end the program.
            if (stopper.joinable()) return;
            // The thread captures its own reference to the device.
            stopper = std::thread([d = device] { d->stop(); });
            // The stop clears the flag under its lock, then waits for this cycle.
            for (int i = 0; i < 30000 && device->isRunning(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStopping = !device->isRunning();
            // At this point the stop is waiting for this very callback. A look-up that waited for
            // the stop would deadlock.
            found = KXAudioManager::defaultManager()->deviceNamed("null-mic-uid");
        }
    };
    Rig rig;
    auto lookUp = std::make_shared<LookUp>();
    lookUp->device = KXAudioManager::defaultManager()->deviceNamed("Null Mic");
    ASSERT_TRUE(lookUp->device);
    lookUp->device->addInputDelegate(lookUp);
    rig.backend->runCycles(rig.mic, 1);
    ASSERT_TRUE(lookUp->stopper.joinable());
    // The join has to be outside the callback: the stop can't finish until the cycle has returned.
    // Only after it is the backend's state settled for the check below.
    lookUp->stopper.join();
    EXPECT_TRUE(lookUp->sawStopping);
    EXPECT_EQ(lookUp->found, lookUp->device);
    EXPECT_FALSE(rig.backend->isRunning(rig.mic));
    lookUp->device->removeInputDelegate(lookUp.get());
    lookUp->found.reset();
}
