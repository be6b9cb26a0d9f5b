/*
 * Runs the audio graph of devices, nodes, connections and play-through over a null backend that
 * the tests step by hand. A cycle of the microphone pushes generated sound into its input node; a
 * cycle of the speakers pulls it through the connection and hands it to a sink, where the level of
 * the tone is measured. Nodes are registered by name for the whole process, so the tests use
 * different names and tear down what they make. The later tests cover failed reads, renders over
 * their time budget, unique identifiers and registries used from two threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "kits/audiokit/KXAudioPlayThru.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/kits/audiokit/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
double frozenClock() { return 0.0; }  // renders take no time: no budget overrun under load

// A null backend with a microphone and a speaker, a manager over it, and a tone at the mic.
struct Rig {
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    uint32_t mic = 0, speakers = 0;
    Ref<KXSystemAudioManager> manager;
    // Grows with the sink's calls on playedDevice; clear it before measuring another device.
    std::vector<float> played;  // what the speakers played, interleaved stereo
    uint32_t playedDevice = 0;

    explicit Rig(const std::string& tag, double rate = 48000) {
        KXAudioOutputNode::setRenderTimeSource(&frozenClock);
        AudioDeviceBackend::setCurrent(backend);
        // The device is passed with number 0, and addDevice() returns the number it really got.
        mic = backend->addDevice({0, "Mic " + tag, "", 2, 0, rate, 512});
        speakers = backend->addDevice({0, "Speakers " + tag, "", 0, 2, 48000, 512});
        backend->setInputGenerator(mic, [rate](float* s, uint32_t frames, double t) {
            // The generator's time is used as the index of the first sample, which keeps the sine
            // continuous from one block to the next.
            auto tone = audiotest::sine(1000, rate, frames, 2, 0.5, static_cast<uint64_t>(t));
            std::copy(tone.begin(), tone.end(), s);
        });
        sinkTo(speakers);
        manager = KXSystemAudioManager::makeWithBackend(backend);
        manager->setEnableSystemDevices(true);
    }
    ~Rig() {
        // The manager is torn down while its backend is still the current one.
        manager->prepareToBeDeleted();
        AudioDeviceBackend::setCurrent(nullptr);
    }
    void sinkTo(uint32_t device) {
        // The sink holds this Rig's address, so the Rig must stay in place while the backend runs.
        // A sink set earlier stays registered but adds nothing once playedDevice names another
        // device. The frames * 2 assumes a stereo device.
        backend->setOutputSink(device, [this, device](const float* s, uint32_t frames, double) {
            if (device == playedDevice) played.insert(played.end(), s, s + frames * 2);
        });
        playedDevice = device;
    }
    void cycle(uint32_t out, int n) {
        for (int i = 0; i < n; ++i) {
            // The microphone goes first, so a fresh block is waiting when the output pulls.
            backend->runCycles(mic, 1);
            backend->runCycles(out, 1);
        }
    }
    double level(size_t skipFrames = 2048) const {
        size_t frames = played.size() / 2;
        // Keeps the unsigned subtraction below from wrapping, and reports a device that played too
        // little as level 0. The skipped frames are the start, where silence may come before the
        // tone.
        if (frames <= skipFrames) return 0;
        return audiotest::toneLevel(played.data() + skipFrames * 2, frames - skipFrames, 2, 1000, 48000);
    }
};
}  // namespace

TEST(GraphTest, DevicesBecomeNamedNodes) {
    Rig rig("A");
    auto mic = rig.manager->deviceWithID(rig.mic);
    auto speakers = rig.manager->deviceWithID(rig.speakers);
    ASSERT_TRUE(mic && speakers);
    EXPECT_NE(mic->inputNode(), nullptr);
    EXPECT_EQ(mic->outputNode(), nullptr);
    ASSERT_NE(speakers->outputNode(), nullptr);
    EXPECT_EQ(speakers->ioNode()->name(), "Audio To: Speakers A");
    // 512 frames of stereo float at 8 bytes a frame, 4096 bytes in all.
    EXPECT_EQ(speakers->outputNode()->bufferSize(), 512u * 8u);
    // The same node can be reached through the default output's placeholder, the device's
    // identifier or its plain name.
    EXPECT_EQ(KXAudioOutputNode::findOutputNamed("<Default Output>"), speakers->outputNode());
    EXPECT_EQ(KXAudioOutputNode::findOutputNamed(speakers->UIDString()), speakers->outputNode());
    EXPECT_EQ(KXAudioInputNode::findInputNamed("Mic A"), mic->inputNode());
    rig.manager->setEnableSystemDevices(false);
    EXPECT_TRUE(rig.manager->devices().empty());
    // Switching system devices off must also take their nodes out of the name registry, not just
    // empty the device list.
    EXPECT_EQ(KXAudioInputNode::findInputNamed("Mic A"), nullptr);
}

TEST(GraphTest, PlayThroughCarriesTheToneAndStartsTheDevices) {
    Rig rig("B");
    auto thru = KXAudioPlayThru::make();
    thru->setInputNodeByName(rig.manager->deviceWithID(rig.mic)->UIDString());
    // One end is not enough: the play-through attaches, and the devices start, when both nodes are
    // known.
    EXPECT_FALSE(thru->attached());
    thru->setOutputNodeByName("<Default Output>");
    ASSERT_TRUE(thru->attached());
    EXPECT_TRUE(rig.backend->isRunning(rig.mic));
    EXPECT_TRUE(rig.backend->isRunning(rig.speakers));
    rig.cycle(rig.speakers, 200);
    EXPECT_NEAR(rig.level(), 0.5, 0.01);
    thru->setEnabled(false);
    EXPECT_FALSE(rig.backend->isRunning(rig.speakers));
    thru->prepareToBeDeleted();
}

// A backend that replaces the first one numbers its devices as the first did: the manager makes
// them afresh, and a play-through reaches the new speakers.
TEST(GraphTest, AnotherBackendsDevicesReplaceTheFirstOnesWhateverTheirNumbers) {
    Rig rig("G");
    // Holding on to the old device keeps its memory in use, so the new object cannot get the same
    // address and the comparison below means something.
    const Ref<KXSystemAudioDevice> first = rig.manager->deviceWithID(rig.speakers);
    ASSERT_TRUE(first);
    Ref<NullAudioBackend> next = NullAudioBackend::make();
    const uint32_t mic = next->addDevice({0, "Mic G", "", 2, 0, 48000, 512});
    const uint32_t speakers = next->addDevice({0, "Speakers G", "", 0, 2, 48000, 512});
    // The test proves something only if the numbers are equal; otherwise the manager could tell
    // the devices apart by number.
    ASSERT_EQ(mic, rig.mic);
    ASSERT_EQ(speakers, rig.speakers);
    next->setInputGenerator(mic, [](float* s, uint32_t frames, double t) {
        auto tone = audiotest::sine(1000, 48000, frames, 2, 0.5, static_cast<uint64_t>(t));
        std::copy(tone.begin(), tone.end(), s);
    });
    std::vector<float> played;
    next->setOutputSink(
        speakers, [&](const float* s, uint32_t frames, double) { played.insert(played.end(), s, s + frames * 2); });
    AudioDeviceBackend::setCurrent(next);
    rig.manager->useBackend(next);
    const Ref<KXSystemAudioDevice> now = rig.manager->deviceWithID(speakers);
    ASSERT_TRUE(now);
    EXPECT_NE(now, first);
    auto thru = KXAudioPlayThru::make();
    thru->setInputNodeByName(rig.manager->deviceWithID(mic)->UIDString());
    thru->setOutputNodeByName("<Default Output>");
    ASSERT_TRUE(thru->attached());
    EXPECT_TRUE(next->isRunning(speakers));
    for (int i = 0; i < 200; ++i) {
        next->runCycles(mic, 1);
        next->runCycles(speakers, 1);
    }
    // Guards the unsigned subtraction and the pointer offset on the next line. 200 cycles of 512
    // frames should give about 102400 frames.
    ASSERT_GT(played.size(), 2048u * 2);
    EXPECT_NEAR(audiotest::toneLevel(played.data() + 2048 * 2, played.size() / 2 - 2048, 2, 1000, 48000), 0.5, 0.01);
    EXPECT_TRUE(rig.played.empty()) << "the first backend's speakers play nothing";
    thru->prepareToBeDeleted();
}

TEST(GraphTest, UnpluggedOutputGivesANoticeAndTheGraphFollowsTheNewDefault) {
    Rig rig("C");
    uint32_t phones = rig.backend->addDevice({0, "Phones C", "", 0, 2, 48000, 512});
    auto thru = KXAudioPlayThru::make();
    thru->setInputNodeByName(rig.manager->deviceWithID(rig.mic)->UIDString());
    thru->setOutputNodeByName("<Default Output>");
    ASSERT_TRUE(thru->attached());
    int removals = 0;
    // Counts the notices that carry no object and passes over the others.
    auto token = NotificationCenter::defaultCenter().addObserver(KXAudioOutputNodeArrayChangedNotification, nullptr,
                                                                 [&](const Notification& n) { removals += !n.object; });
    rig.backend->removeDevice(rig.speakers);
    // The notice has already arrived when removeDevice() returns, before the main queue is
    // drained.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(rig.manager->deviceWithID(rig.speakers), nullptr);
    // The play-through's move to the new default is checked after the work queued for the main
    // thread has run.
    dispatch::drainMainQueue();
    ASSERT_TRUE(thru->attached());
    EXPECT_EQ(std::dynamic_pointer_cast<KXAudioOutputNode>(thru->connection()->target())->name(), "Phones C");
    // Drops what the old speakers played, so the level is measured on the phones alone.
    rig.played.clear();
    rig.sinkTo(phones);
    rig.cycle(phones, 200);
    EXPECT_NEAR(rig.level(), 0.5, 0.01);
    thru->prepareToBeDeleted();
}

TEST(GraphTest, SettingTheCurrentRateKeepsARunningDevicePlaying) {
    Rig rig("D");
    auto thru = KXAudioPlayThru::make();
    thru->setInputNodeByName(rig.manager->deviceWithID(rig.mic)->UIDString());
    thru->setOutputNodeByName("Speakers D");
    const uint64_t starts = rig.backend->startCount(rig.speakers);
    rig.manager->setPreferredSampleRate(48000);
    EXPECT_TRUE(rig.backend->isRunning(rig.speakers));
    // The start count shows a quick stop and restart that isRunning() alone would miss.
    EXPECT_EQ(rig.backend->startCount(rig.speakers), starts);
    rig.manager->refreshDeviceList();
    EXPECT_TRUE(rig.backend->isRunning(rig.speakers));
    // A real change restarts it, and the connection stays on the same nodes.
    auto node = KXAudioOutputNode::findOutputNamed("Speakers D");
    rig.manager->setPreferredSampleRate(44100);
    EXPECT_TRUE(rig.backend->isRunning(rig.speakers));
    EXPECT_EQ(KXAudioOutputNode::findOutputNamed("Speakers D"), node);
    EXPECT_EQ(node->audioStreamBasicDescription().mSampleRate, 44100);
    EXPECT_EQ(node->connectionCount(), 1u);
    thru->prepareToBeDeleted();
}

TEST(GraphTest, ConcurrentRefreshesMakeOneObjectPerDevice) {
    Rig rig("E");
    std::vector<std::thread> threads;
    // Four threads refresh 20 times each while this thread adds devices, so several refreshes can
    // meet the same new device at once.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 20; ++k) rig.manager->refreshDeviceList();
        });
    for (int i = 0; i < 5; ++i) rig.backend->addDevice({0, "Extra E" + std::to_string(i), "", 0, 2, 48000, 512});
    for (auto& t : threads) t.join();
    std::set<uint32_t> ids;
    for (auto& d : rig.manager->devices()) EXPECT_TRUE(ids.insert(d->deviceID()).second) << d->deviceName();
    // The microphone, the speakers and the five extra devices.
    EXPECT_EQ(ids.size(), 7u);
    // A second node for the same device would find its name taken and get one ending in 2, so this
    // name must not exist.
    EXPECT_EQ(KXAudioOutputNode::findOutputNamed("Extra E0 2"), nullptr);
}

TEST(GraphTest, VirtualDevicesKeepTheirNodesAcrossSettings) {
    Rig rig("F");
    auto first = rig.manager->addVirtualDevice();
    EXPECT_EQ(first->UIDString(), "KXAVD1");
    auto second = rig.manager->addVirtualDevice();
    // The number is not a plain count of the devices: the second one gets 3.
    EXPECT_EQ(second->UIDString(), "KXAVD3");
    auto out = first->outputNode();
    ASSERT_NE(out, nullptr);
    // 1024 frames at 8 bytes each.
    EXPECT_EQ(out->bufferSize(), 8192u);
    EXPECT_EQ(first->ioNode()->name().rfind("Audio To: No Device", 0), 0u);
    // There is no input node until the device is given input channels below.
    EXPECT_EQ(first->inputNode(), nullptr);
    first->setExternallyClocked(true);
    auto c = out->createConnection();
    first->setInputChannelCount(2);
    first->setDeviceSampleRate(44100);
    EXPECT_EQ(first->outputNode(), out);  // the connection is still on a live node
    EXPECT_EQ(out->connectionCount(), 1u);
    EXPECT_NEAR(first->renderInterval(), 1024.0 / 44100.0, 1e-6);
    ASSERT_NE(first->inputNode(), nullptr);
    // Loopback: what reaches the output node comes out of the input node.
    auto source = KXAudioInputNode::initWithName("Tone F", 32);
    source->setAudioStreamBasicDescription(audio::floatDescription(44100, 2));
    source->setBufferSize(1024 * 8);
    // The first connection only showed that the node survives new settings; it is ended here, and
    // the variable is used again for the one from the tone source.
    out->removeConnection(c);
    c->prepareToBeDeleted();
    source->addConnection(c = KXAudioConnection::createConnection());
    out->addConnection(c);
    auto taken = KXAudioConnection::createConnection();
    first->inputNode()->addConnection(taken);
    auto sink = KXAudioOutputNode::initWithName("Sink F", 32);
    sink->setAudioStreamBasicDescription(audio::floatDescription(44100, 2));
    sink->addConnection(taken);
    std::vector<float> got;
    auto block = KXAudioBufferList::createWithFrameCapacity(1024, audio::floatDescription(44100, 2));
    for (int i = 0; i < 40; ++i) {
        auto tone = audiotest::sine(1000, 44100, 1024, 2, 0.5, uint64_t(i) * 1024);
        source->pushAudioBufferList(audiotest::floatList(tone, 2, 44100));
        // Moves one block from the output node to the input node. The push has to come before it
        // and the sink's read after it, or the block would arrive one round late.
        first->renderAudio();
        // Cleared each round, so that a read that fails leaves silence and not the previous block,
        // which would still measure as a tone.
        block->eraseData();
        sink->writeToAudioBufferList(block.get());
        auto* p = static_cast<float*>(block->bufferData());
        got.insert(got.end(), p, p + 2048);
    }
    // Skips 8192 floats, the first 4096 frames or 4 of the 40 blocks.
    EXPECT_NEAR(audiotest::toneLevel(got.data() + 8192, got.size() / 2 - 4096, 2, 1000, 44100), 0.5, 0.02);
    for (auto& conn : {c, taken}) conn->prepareToBeDeleted();
    source->prepareToBeDeleted();
    sink->prepareToBeDeleted();
}

TEST(GraphTest, ConnectionEndsAndFailedReads) {
    auto c = KXAudioConnection::createConnection();
    auto dest = KXAudioBufferList::createWithFrameCapacity(16, audio::floatDescription(48000, 2));
    EXPECT_FALSE(c->writeToAudioBufferList(dest.get()));  // no sender
    auto in = KXAudioInputNode::initWithName("Ends In", 1);
    // A name that is taken gives no node; a caller asks for a free one first, as the next line
    // does.
    EXPECT_EQ(KXAudioInputNode::initWithName("Ends In", 1), nullptr);
    EXPECT_EQ(KXAudioInputNode::uniqueInputNameBasedOnString("Ends In"), "Ends In 2");
    auto out = KXAudioOutputNode::initWithName("Ends Out", 1);
    in->addConnection(c);
    out->addConnection(c);
    in->pushAudioBufferList(audiotest::floatList(std::vector<float>(2048, 0.25f), 2, 48000));
    int reads = 0;
    while (c->writeToAudioBufferList(dest.get()) && reads < 1000) ++reads;  // until it starves
    // The push holds 2048 floats, or 1024 stereo frames, and each read takes 16, so 64 reads
    // succeed. The bound of 1000 ends the loop if reads never fail.
    EXPECT_EQ(reads, 64);
    EXPECT_FALSE(c->writeToAudioBufferList(dest.get()));
    EXPECT_FALSE(c->writeToAudioBufferList(dest.get()));
    // The failed read that ended the loop counts as the first, and the two above make three. From
    // then on the connection refuses without counting, until a push sets the count back to 0.
    EXPECT_EQ(c->readFailCount(), 3);
    EXPECT_FALSE(c->writeToAudioBufferList(dest.get()));  // no more reading
    EXPECT_EQ(c->readFailCount(), 3);
    in->pushAudioBufferList(audiotest::floatList(std::vector<float>(2048, 0.25f), 2, 48000));
    EXPECT_EQ(c->readFailCount(), 0);
    EXPECT_TRUE(c->writeToAudioBufferList(dest.get()));
    // Another sender takes the connection: the old node drops it.
    auto other = KXAudioInputNode::initWithName("Ends Other", 1);
    other->addConnection(c);
    EXPECT_EQ(in->connectionCount(), 0u);
    out->prepareToBeDeleted();
    EXPECT_EQ(c->target(), nullptr);
    // Tearing down the output takes the connection off the sender's list as well.
    EXPECT_EQ(other->connectionCount(), 0u);
    EXPECT_EQ(KXAudioInputNode::inputNamesMatchingType(64).size(), 0u);
    c->prepareToBeDeleted();
    for (auto& n : {in, other}) n->prepareToBeDeleted();
}

namespace {
double slowNow = 0;
double slowClock() { return slowNow += 0.05; }  // every reading 50 ms later: each render overruns
}  // namespace

TEST(GraphTest, RenderOverItsBudgetRestartsEveryConnection) {
    auto in = KXAudioInputNode::initWithName("Budget In", 32);
    auto out = KXAudioOutputNode::initWithName("Budget Out", 32);
    auto c = in->createConnection();
    out->addConnection(c);
    in->pushAudioBufferList(audiotest::floatList(std::vector<float>(4096, 0.25f), 2, 48000));
    auto block = KXAudioBufferList::createWithFrameCapacity(256, audio::floatDescription(48000, 2));
    KXAudioOutputNode::setRenderTimeSource(&slowClock);
    // The render measures 0.05 s, one step of the slow clock. The limit in the message, 0.021333
    // s, equals 1024 frames at 48 kHz, four times this 256-frame block.
    out->writeToAudioBufferList(block.get());
    // Back to the default clock at once, so that the later renders here stay within their budget.
    KXAudioOutputNode::setRenderTimeSource(nullptr);
    EXPECT_EQ(out->overBudgetCount(), 1u);
    logging::Capture capture;
    // The render puts its message in a queue; it is logged when the queue is drained, which is why
    // a capture made after the render still sees it.
    rtlog::drain();
    EXPECT_TRUE(capture.contains("err: outputnode took 0.050000 seconds (> 0.021333)"));
    block->eraseData();
    out->writeToAudioBufferList(block.get());  // the ring restarts: nothing until the next push
    EXPECT_EQ(static_cast<float*>(block->bufferData())[0], 0.0f);
    in->pushAudioBufferList(audiotest::floatList(std::vector<float>(4096, 0.25f), 2, 48000));
    out->writeToAudioBufferList(block.get());
    EXPECT_EQ(out->overBudgetCount(), 1u);
    // Index 511 is the last sample of the 256 stereo frames. It just has to be above zero, so
    // sound is flowing again.
    EXPECT_GT(static_cast<float*>(block->bufferData())[511], 0.0f);
    c->prepareToBeDeleted();
    in->prepareToBeDeleted();
    out->prepareToBeDeleted();
}

TEST(GraphTest, NewVirtualDeviceIdentifiersNeverRepeat) {
    Rig rig("G");
    for (const char* name : {"G1", "G2", "G3", "G4"}) rig.manager->addVirtualDeviceWithName(name, 0, 2, 48000);
    rig.manager->removeVirtualDeviceNamed("G1");
    rig.manager->addVirtualDeviceWithName("G5", 0, 2, 48000);  // takes "KXAVD1" again, at the end
    rig.manager->removeVirtualDeviceNamed("G2");
    // One pass would now pass "KXAVD5" (G4) before it meets "KXAVD1" (G5) and hand out "KXAVD5" twice.
    rig.manager->addVirtualDeviceWithName("G6", 0, 2, 48000);
    std::set<std::string> uids;
    for (auto& v : rig.manager->virtualDevices()) EXPECT_TRUE(uids.insert(v->UIDString()).second) << v->UIDString();
    // Six devices were added and two removed.
    EXPECT_EQ(uids.size(), 4u);
}

// The registries of nodes and connections look at every member under their lock. A member
// dropped meanwhile on another thread is then held only by that look, and its teardown leaves
// the registry: both threads here make members and drop them without tearing them down first.
TEST(GraphTest, NodesAndConnectionsDroppedOnTwoThreadsLeaveTheirRegistries) {
    // A thread that waits for a lock it already holds would hang forever, so the time limit turns
    // that into a failed test.
    testenv::finishWithin(std::chrono::seconds(60), "a registry released a member under its lock", [] {
        auto churn = [](const std::string& prefix) {
            for (int i = 0; i < 30000; ++i) {
                auto out = KXAudioOutputNode::initWithName(prefix + std::to_string(i), 32);
                EXPECT_TRUE(out);
                // The result is dropped at once, so the connection ends while the other thread may
                // be walking the registry.
                for (int k = 0; k < 4; ++k) KXAudioConnection::createConnection();
                // Called for its walk over the registry, which holds a reference to each
                // connection for a moment; the list itself is not needed.
                KXAudioConnection::connectionArray();
            }
        };
        std::thread other(churn, "Churn B ");
        churn("Churn A ");
        other.join();
    });
    EXPECT_FALSE(KXAudioOutputNode::findOutputNamed("Churn A 0"));
}
