// The audio analysis fed through the null audio device with signals made by ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/audio/KXAudioBuffer.h"
#include "app/audio/KXAudioManager.h"
#include "app/control/senders/DataSender.h"
#include "app/control/senders/OSCSender.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/audioanalysis/AAFFTGLView.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/app/audio/AudioLayerSupport.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using audiolayer::ffmpegSignal;

// Feeds the analysis plug-in from a made-up input device and checks the levels, nodes, taps,
// filters and stored forms that come out. Samples go from the signal through the device's
// generator into the plug-in's queue when cycles are run, and a pass then turns queued buffers
// into results and node values. The class loop's own passes are off, so a pass happens where a
// test asks for one, and counts and levels can be predicted. A test sets its signal before running
// cycles, as an empty one plays silence. The threaded tests run cycles and passes on a thread of
// their own while the main thread edits or draws.
class AudioAnalysisTest : public pluginstest::PluginsFixture {
protected:
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    uint32_t mic = 0;
    std::vector<float> signal;  // interleaved stereo, looped
    // Counts floats, not frames, and moves on by two per frame, so left and right keep their
    // places while the signal holds whole frames.
    size_t at = 0;

    void SetUp() override {
        PluginsFixture::SetUp();
        // Turned off before a plug-in exists, so that no pass on another thread can empty a queue
        // between the cycles and the check.
        AudioAnalysisPlugin::setPassesRunOnClassLoop(false);
        useRate(48000, 512);
    }
    // The device backend is detached first, because its generator reads this fixture. The loop
    // gets its passes back last, when the list's plug-ins have been deleted.
    void TearDown() override {
        KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
        PluginsFixture::TearDown();
        AudioAnalysisPlugin::setPassesRunOnClassLoop(true);
    }
    // Replaces the microphone by one with another rate or block size but the same name and uid. A
    // mic of 0 means there is none to remove.
    void useRate(double rate, uint32_t frames) {
        if (mic) backend->removeDevice(mic);
        AudioDeviceInfo in;
        in.name = "Null Mic";
        in.uid = "null-mic";
        in.inputChannels = 2;
        in.sampleRate = rate;
        in.bufferFrameSize = frames;
        mic = backend->addDevice(in);
        backend->setDefaultInputDevice(mic);
        backend->setInputGenerator(mic, [this](float* s, uint32_t n, double) {
            // A cycle of 512 frames fills 1024 floats; the remainder wraps the signal round, so a
            // short one can feed any number of cycles.
            for (uint32_t i = 0; i < n * 2; ++i) s[i] = signal.empty() ? 0.0f : signal[(at + i) % signal.size()];
            at += n * 2;
        });
        KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    }
    Ref<AudioAnalysisPlugin> addAnalysis() {
        auto p = AudioAnalysisPlugin::make();
        list_->pluginArray()->lockAddObject(p);
        return p;
    }
    // Cycles of the device, then one pass.
    void cycleAndPass(const Ref<AudioAnalysisPlugin>& p, uint32_t cycles) {
        backend->runCycles(mic, cycles);
        // The pass runs on the calling thread, so its results can be read as soon as this returns.
        p->dsThreadProc();
    }
};
}  // namespace

namespace {
// A backend whose start asks from another thread and waits for the answer, as a device does
// whose start waits for an I/O cycle that calls its delegates.
struct AskingBackend : NullAudioBackend {
    // Left empty, the backend starts devices like its base class.
    std::function<void()> onStart;
    uint64_t startIO(uint32_t deviceID, AudioDeviceIOProc proc) override {
        // The join blocks the starting thread. If that thread held a lock the question needs,
        // neither could go on and the start would never return.
        if (onStart) std::thread(onStart).join();
        return NullAudioBackend::startIO(deviceID, std::move(proc));
    }
};
}  // namespace

// The analysis starts its device outside its own lock: a start that waits on a thread asking
// the plug-in for its device ends.
TEST_F(AudioAnalysisTest, TheDeviceStartsOutsideThePluginsLock) {
    auto asking = makeObject<AskingBackend>();
    AudioDeviceInfo in;
    in.name = "Asking Mic";
    in.uid = "asking-mic";
    in.inputChannels = 2;
    in.sampleRate = 48000;
    in.bufferFrameSize = 256;
    asking->setDefaultInputDevice(asking->addDevice(in));
    KXBuiltInAudioDevicesController::defaultController()->useBackend(asking);
    auto p = addAnalysis();
    // Switched off before the hook is set, so the one start that asks is the one made by switching
    // on below.
    p->setAnalysisOn(false);
    ASSERT_FALSE(p->inputDevice());
    // Counted on the asking thread and read on this one, hence atomic.
    std::atomic<int> asked{0};
    asking->onStart = [&] {
        (void)p->inputDevice();
        ++asked;
    };
    // The time limit is there so that a deadlock is reported instead of hanging the run.
    testenv::finishWithin(std::chrono::seconds(10), "the analysis starting its device",
                          [&] { p->setAnalysisOn(true); });
    EXPECT_EQ(asked.load(), 1);
    EXPECT_TRUE(p->inputDevice());
    // The hook refers to locals of this test, so it is cleared before they go.
    asking->onStart = nullptr;
    p->prepareToBeDeleted();
}

TEST_F(AudioAnalysisTest, SinePeaksAndBandLevelsThroughTheNullDevice) {
    for (int rate : {44100, 48000}) {
        // The rate is set before the plug-in is added, so the plug-in meets the device with its
        // final format.
        useRate(rate, 512);
        signal = ffmpegSignal("sine=frequency=1000:sample_rate=" + std::to_string(rate), rate, 2, 1.0);
        // Four rounds of two cycles of 512 stereo frames use 8192 floats, so the sine never
        // reaches its loop point, where a jump could disturb the spectrum.
        ASSERT_GT(signal.size(), 8192u);
        auto p = addAnalysis();
        ASSERT_TRUE(p->inputDevice()) << rate;
        EXPECT_EQ(p->inputChannelCount(), 2u);
        p->filterAtIndex(1)->setFrequency(1000);
        p->filterAtIndex(1)->setWidth(0.5f);
        p->setActiveChannel(0);
        for (int i = 0; i < 4; ++i) cycleAndPass(p, 2);
        auto r = p->results();
        ASSERT_TRUE(r) << rate;
        // The peak may be off by the width of one bin of a 1024-sample window: about 43 Hz at
        // 44100 and 46.9 Hz at 48000.
        const float bin = float(rate) / 1024.0f;
        EXPECT_NEAR(r->peakFrequency(), 1000.0f, bin) << rate;
        const std::string root = "/" + p->pluginName();
        // The node carries the frequency as a share of half the sample rate: 1000 Hz at 48000 is
        // 1000 / 24000, about 0.042.
        EXPECT_NEAR(pluginstest::nodeValue(root + "/Peak Frequency"), r->peakFrequency() / (rate * 0.5), 1e-6);
        EXPECT_NEAR(pluginstest::nodeValue(root + "/Peak Frequency Magnitude"), r->overallEnergy(), 1e-6);
        // The filter around 1 kHz is the loudest, and its node carries its level.
        const float at1k = p->filterAtIndex(1)->peak();
        // Indexes count from 0 and default names from 1, so the filter at index 1 publishes under
        // Filter 2.
        EXPECT_GT(at1k, p->filterAtIndex(0)->peak());
        EXPECT_GT(at1k, p->filterAtIndex(2)->peak());
        EXPECT_NEAR(pluginstest::nodeValue(root + "/Filter 2"), at1k, 1e-6);
        // The display band nearest 1 kHz holds the highest level.
        auto bands = p->displayResults();
        ASSERT_TRUE(bands);
        ASSERT_EQ(bands->size(), 100u);
        size_t loudest = 0;
        for (size_t i = 1; i < bands->size(); ++i)
            if ((*bands)[i].y > (*bands)[loudest].y) loudest = i;
        // The distance is in octaves, so 0.1 accepts a band between about 933 and 1072 Hz.
        EXPECT_NEAR(std::log2((*bands)[loudest].x / 1000.0f), 0.0, 0.1) << (*bands)[loudest].x;
        p->prepareToBeDeleted();
        // The next rate starts with an empty list and a new plug-in, so no filter state or results
        // carry over.
        list_->pluginArray()->lockRemoveAllObjects();
    }
}

// Levels follow (5 × the filtered block's peak)² × gain, rising at once and falling smoothed.
TEST_F(AudioAnalysisTest, BandLevelsFollowTheirFormula) {
    auto p = addAnalysis();
    auto f = p->filterAtIndex(1);
    f->setFrequency(1000);
    f->setWidth(0.5f);
    // The steps run on one filter, so each starts from the level the last one left. If the sine
    // passed at full height, 0.05 would give (5 × 0.05)² = 0.0625, then 0.1 at gain 0.5 would rise
    // to 0.125. The drop to 0.02 aims at 0.01 and gets to 0.125 × 0.6 + 0.01 × 0.4 = 0.079.
    struct Step {
        double amp;
        float gain, smoothing;
    } steps[] = {{0.05, 1.0f, 0.6f}, {0.1, 0.5f, 0.6f}, {0.02, 1.0f, 0.6f}, {0.02, 1.0f, 1.0f}, {0.1, 0.0f, 0.5f}};
    // A biquad carries history from block to block, so this twin has the same settings and must
    // see each block once, in the same order as the filter under test.
    auto reference = KXAudioBiquadFilter::make();
    reference->setMode(2);
    reference->setFrequency(1000);
    reference->setWidth(0.5f);
    for (const auto& s : steps) {
        std::vector<float> block(1024);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = float(s.amp * std::sin(2 * M_PI * 1000 * double(i) / 48000));
        auto buffer = KXMutableAudioBuffer::make();
        buffer->setDataWithBufferData(block.data(), block.size() * 4, 1024, 1, 48000);
        f->setGain(s.gain);
        f->setSmoothing(s.smoothing);
        // Read before the block is processed, since processing replaces the level that the
        // smoothing starts from.
        const float old = f->peak();
        f->processedAudioBuffer(buffer);
        const float level = 5.0f * reference->processedAudioBuffer(buffer)->computePeak();
        const float p2 = std::clamp(level * level * s.gain, 0.0f, 1.0f);
        // A smoothing of 1 would hold a level for ever; the cap of 0.9999 lets it still fall,
        // which the fourth step covers.
        const float sm = std::clamp(s.smoothing, 0.0f, 0.9999f);
        const float expect = p2 >= old ? p2 : old * sm + p2 * (1 - sm);
        EXPECT_NEAR(f->peak(), expect, 1e-6) << s.amp << " " << s.gain;
    }
    // Receivers: 0 → 20 Hz, 0.5 → about 632 Hz, 1 → 20 kHz; width and gain 1 → 4.
    struct Rx {
        // Index 0 drives the frequency, 1 the width and 2 the gain; a -1 in a row means that value
        // is not checked. Frequency follows 20 × 1000^v, so 0.5 gives 20 × 31.62 = 632.46 Hz.
        int index;
        double v;
        float frequency, width, gain;
    } rx[] = {{0, 0.0, 20, -1, -1},
              {0, 0.5, 632.46f, -1, -1},
              {0, 1.0, 20000, -1, -1},
              {1, 1.0, -1, 4, -1},
              {2, 1.0, -1, -1, 4}};
    for (const auto& r : rx) {
        f->floatReceiverValueReceived(f->receiverAtIndex(r.index).get(), r.v);
        if (r.frequency > 0) {
            EXPECT_NEAR(f->frequency(), r.frequency, r.frequency * 1e-3);
        }
        if (r.width > 0) {
            EXPECT_FLOAT_EQ(f->width(), r.width);
        }
        if (r.gain > 0) {
            EXPECT_FLOAT_EQ(f->gain(), r.gain);
        }
    }
}

TEST_F(AudioAnalysisTest, WindowsQueueAndChannelChoice) {
    signal = ffmpegSignal("sine=frequency=440:sample_rate=48000", 48000, 2, 0.5);
    auto p = addAnalysis();
    backend->runCycles(mic, 1);  // 512 samples: not enough
    p->dsThreadProc();
    EXPECT_EQ(p->queuedBufferCount(), 1u);
    EXPECT_FALSE(p->results());
    backend->runCycles(mic, 2);  // past 1023: a window of the two newest, the newest kept
    p->dsThreadProc();
    EXPECT_EQ(p->queuedBufferCount(), 1u);
    EXPECT_TRUE(p->results());
    // A channel the device does not have: no results.
    p->setActiveChannel(5);
    cycleAndPass(p, 2);
    // Results existed a moment ago, so this also shows that a pass without a usable channel clears
    // them instead of leaving old ones.
    EXPECT_FALSE(p->results());
    // Without passes the queue keeps about a second, the oldest dropped.
    for (int i = 0; i < 400; ++i) backend->runCycles(mic, 1);
    // 48000 / 512 is 93 in whole numbers, so at most 95 buffers may remain of the 400 delivered.
    EXPECT_LE(p->queuedBufferCount(), 48000u / 512 + 2);

    // Buffers come only from the device in use: a late one of another device is logged and
    // queued; none is taken while analysis is off.
    AudioDeviceInfo other;
    other.name = "Other Mic";
    other.inputChannels = 2;
    other.sampleRate = 48000;
    backend->addDevice(other);
    Ref<KXAudioDevice> otherDevice = KXAudioManager::defaultManager()->deviceNamed("Other Mic");
    // The late buffer proves something only if it comes from a device other than the one in use,
    // so both must exist and differ.
    ASSERT_TRUE(otherDevice && p->inputDevice() && otherDevice != p->inputDevice());
    auto late = KXMutableAudioBuffer::make();
    const std::vector<float> samples(512 * 2, 0.25f);
    late->setDataWithBufferData(samples.data(), samples.size() * sizeof(float), 512, 2, 48000);
    // At its limit the queue would drop a buffer for the one added and hide the increase, so a
    // pass runs before the count is taken.
    cycleAndPass(p, 2);
    const size_t queued = p->queuedBufferCount();
    {
        logging::Capture log;
        p->audioDeviceDidReceiveAudioBuffer(*otherDevice, late);
        EXPECT_TRUE(log.contains("error:still receiving from Other Mic"));
    }
    EXPECT_EQ(p->queuedBufferCount(), queued + 1);
    p->setAnalysisOn(false);
    p->audioDeviceDidReceiveAudioBuffer(*otherDevice, late);
    // The count was at least one before, so switching off also empties the queue, and the buffer
    // offered afterwards is not taken.
    EXPECT_EQ(p->queuedBufferCount(), 0u);
}

// A plug-in deleted while the class loop's pass holds it is released on the main thread, where
// its views are torn down, not on the loop's thread.
TEST_F(AudioAnalysisTest, APluginThePassHeldLastIsReleasedOnTheMainThread) {
    auto p = addAnalysis();
    // A weak reference watches the plug-in's lifetime without prolonging it.
    WeakRef<AudioAnalysisPlugin> weak = p;
    std::vector<Ref<AudioAnalysisPlugin>> held{p};
    list_->deleteAllPlugins();
    // With the list emptied and this reference gone, the vector handed to the pass is the last
    // holder known to the test.
    p.reset();
    std::thread pass([&] { AudioAnalysisPlugin::runPasses(std::move(held)); });
    pass.join();
    // Looked at after the pass has ended but before the main queue runs: the plug-in must still be
    // waiting there for its release.
    EXPECT_FALSE(weak.expired()) << "the loop's thread released the plug-in";
    dispatch::drainMainQueue();
    EXPECT_TRUE(weak.expired());
}

TEST_F(AudioAnalysisTest, FFTDeltaOfTheFirstPassesAndConstantSpectra) {
    auto p = addAnalysis();
    // The signal is 1024 frames long and each round plays two cycles of 512, so all windows hold
    // the same samples and any change in the delta comes from its history filling up.
    signal = std::vector<float>(1024 * 2, 0.25f);  // a constant spectrum
    const std::string node = "/" + p->pluginName() + "/FFT Delta";
    std::vector<float> published;
    for (int i = 0; i < 5; ++i) {
        cycleAndPass(p, 2);
        published.push_back(p->fft()->lastDelta());
    }
    EXPECT_EQ(published[0], 0.0f);
    EXPECT_EQ(published[1], 0.0f);
    // The expected value is about -0.103; by the fifth pass the history is even and the delta has
    // come back to zero.
    EXPECT_NEAR(published[2], -6 * 0.5 / 29, 1e-4);  // three vectors: the fourth smallest stays 1
    EXPECT_NEAR(published[4], 0.0f, 1e-6);
    EXPECT_NEAR(pluginstest::nodeValue(node), published[4], 1e-6);
}

TEST_F(AudioAnalysisTest, FilterNamesPresetsAndAutospace) {
    auto p = addAnalysis();
    const std::string root = "/" + p->pluginName();
    std::vector<std::string> names;
    for (auto& f : p->filtersArray()->lockCreateArrayCopy()) names.push_back(f->nodeName());
    EXPECT_EQ(names, (std::vector<std::string>{"Filter 1", "Filter 2", "Filter 3"}));
    p->setSelectedFilterIndex(1);
    // Removing the middle filter frees its name, and the next unnamed filter fills that gap
    // instead of becoming Filter 4.
    p->removeSelectedBiquadDS();
    EXPECT_FALSE(pluginstest::nodeExists(root + "/Filter 2"));
    EXPECT_EQ(p->addBiquadDS()->nodeName(), "Filter 2");
    EXPECT_EQ(p->addFilterWithName(std::string("Kick"))->nodeName(), "Kick");
    // A chosen name that is taken gets a number, starting at 1.
    EXPECT_EQ(p->addFilterWithName(std::string("Kick"))->nodeName(), "Kick 1");

    auto f = p->filterAtIndex(0);
    struct Rename {
        const char* typed;
        const char* result;
    } renames[] = {{"", "Filter 1"}, {"a/b", "Filter 1"}, {"Filter 1", "Filter 1"},
                   {"*", "_"},       {"Kick", "Kick 2"},  {"Bass Drum", "Bass Drum"}};
    // The renames run in turn on one filter. Empty text and a slash are refused and leave the
    // name, its own name is no clash, and a star becomes an underscore. Kick and Kick 1 are taken
    // by then, so Kick turns into Kick 2.
    for (const auto& r : renames) EXPECT_EQ(p->renameFilter(f, r.typed), r.result) << r.typed;
    EXPECT_TRUE(pluginstest::nodeExists(root + "/Bass Drum"));

    // [Kick, Snare] loading [Snare, Kick]: one filter per node.
    p->prepareDefaultFilters();
    // Removing from the end leaves the first two filters and their indexes alone.
    while (p->filtersArray()->lockCount() > 2) {
        p->setSelectedFilterIndex(int(p->filtersArray()->lockCount()) - 1);
        p->removeSelectedBiquadDS();
    }
    p->renameFilter(p->filterAtIndex(0), "Kick");
    p->renameFilter(p->filterAtIndex(1), "Snare");
    p->filterAtIndex(0)->setFrequency(60);
    p->filterAtIndex(1)->setFrequency(3000);
    Value preset = p->createLocalPresetSnapshot();
    // Swapping the two stored filters makes each slot ask for a name the other slot still holds,
    // which is where two filters could end up on one node.
    Value swapped = Value::dictionary(
        {{"filtersArray", Value::array({preset["filtersArray"].at(1), preset["filtersArray"].at(0)})}});
    p->loadLocalPresetSnapshot(swapped);
    ASSERT_EQ(p->filtersArray()->lockCount(), 2u);
    EXPECT_EQ(p->filterAtIndex(0)->nodeName(), "Snare");
    EXPECT_EQ(p->filterAtIndex(1)->nodeName(), "Kick");
    // The frequency came along with the name, so the whole filter moved and not just its label.
    EXPECT_FLOAT_EQ(p->filterAtIndex(0)->frequency(), 3000);
    EXPECT_NE(p->filterAtIndex(0)->biquadNode(), p->filterAtIndex(1)->biquadNode());
    EXPECT_EQ(p->filterAtIndex(0)->biquadNode()->fullName(), root + "/Snare");
    // Stored names that are empty, hold "/" or pattern characters are refused or cleaned.
    Value bad = Value::dictionary(
        {{"filtersArray", Value::array({Value::dictionary({{"nodeName", ""}}), Value::dictionary({{"nodeName", "a/b"}}),
                                        Value::dictionary({{"nodeName", "*"}})})}});
    p->loadLocalPresetSnapshot(bad);
    // A bad name costs the filter its name but not its place: three entries give three filters.
    ASSERT_EQ(p->filtersArray()->lockCount(), 3u);
    for (auto& fl : p->filtersArray()->lockCreateArrayCopy()) {
        EXPECT_FALSE(fl->nodeName().empty());
        EXPECT_EQ(fl->nodeName().find_first_of("/*"), std::string::npos) << fl->nodeName();
    }

    // Autospacing four filters: 200, about 632, 2000 and about 6325 Hz, width 2.
    p->addBiquadDS();
    p->autospaceAllFilters();
    // Neighbours differ by a factor of the square root of 10, following 200 × 100^(i / 4), so the
    // steps are even to the ear rather than in hertz.
    const float expect[4] = {200, 632.46f, 2000, 6324.6f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p->filterAtIndex(i)->frequency(), expect[i], expect[i] * 1e-3) << i;
        EXPECT_FLOAT_EQ(p->filterAtIndex(i)->width(), 2.0f);
    }
    // One filter: 5000 Hz, width 1.5.
    while (p->filtersArray()->lockCount() > 1) {
        p->setSelectedFilterIndex(int(p->filtersArray()->lockCount()) - 1);
        p->removeSelectedBiquadDS();
    }
    p->autospaceAllFilters();
    EXPECT_FLOAT_EQ(p->filterAtIndex(0)->frequency(), 5000.0f);
    EXPECT_FLOAT_EQ(p->filterAtIndex(0)->width(), 1.5f);
}

TEST_F(AudioAnalysisTest, RenameSnapshotAndDeviceRemoval) {
    auto p = addAnalysis();
    const std::string old = p->pluginName();
    ASSERT_TRUE(KXTapSend::findTapNamed(old + "-FFT"));
    EXPECT_EQ(KXTapSend::findTapNamed(old + "-FFT")->type(), KXTapTypeAudioFFT);
    EXPECT_EQ(KXTapSend::findTapNamed(old + "-Wave")->type(), KXTapTypeAudioWave);
    // Renaming must carry both taps and the nodes along, and nothing may stay behind under the old
    // name.
    p->setPluginName("Bass");
    EXPECT_EQ(p->fftTap()->name(), "Bass-FFT");
    EXPECT_EQ(p->rawTap()->name(), "Bass-Wave");
    EXPECT_FALSE(KXTapSend::findTapNamed(old + "-Wave"));
    EXPECT_TRUE(pluginstest::nodeExists("/Bass/FFT Delta"));
    EXPECT_TRUE(pluginstest::nodeExists("/Bass/Filter 1"));
    EXPECT_FALSE(pluginstest::nodeExists("/" + old + "/FFT Delta"));

    p->setGain(0.5f);
    p->setActiveChannel(1);
    Value snap = p->createSnapshot();
    EXPECT_EQ(snap["deviceID"].toString(), "<Default>");
    EXPECT_EQ(snap["activeChannel"].toInt(), 1);
    auto q = addAnalysis();
    // The snapshot holds the first plug-in's name, Bass, which is still in use, so the second one
    // loads it under its own name.
    snap.set("name", q->pluginName());
    q->loadSnapshot(snap);
    EXPECT_FLOAT_EQ(q->gain(), 0.5f);
    EXPECT_EQ(q->activeChannel(), 1);
    EXPECT_EQ(q->filtersArray()->lockCount(), 3u);
    // A snapshot that does not restore content (the flag NO, or absent as a window-only panel
    // writes it) leaves the filters, the device and the gain.
    for (const bool absent : {false, true}) {
        // The copy holds a different gain, an unknown device and no filters, so a value applied by
        // mistake would show in one of the checks.
        Value layoutOnly = snap;
        if (absent)
            layoutOnly.remove("RestContent");
        else
            layoutOnly.set("RestContent", false);
        layoutOnly.set("gainSlider", Value::dictionary({{"val", 0.25}}));
        layoutOnly.set("deviceID", "Nowhere");
        layoutOnly.set("filtersArray", Value::array({}));
        q->loadSnapshot(layoutOnly);
        EXPECT_FLOAT_EQ(q->gain(), 0.5f) << "absent " << absent;
        EXPECT_EQ(q->deviceID(), snap["deviceID"].toString()) << "absent " << absent;
        EXPECT_EQ(q->filtersArray()->lockCount(), 3u) << "absent " << absent;
    }

    // The device goes: analysis stops; it comes back: analysis resumes.
    ASSERT_TRUE(p->inputDevice());
    backend->removeDevice(mic);
    // Tells useRate that the device is already gone, so it does not remove it again.
    mic = 0;
    EXPECT_FALSE(p->inputDevice());
    useRate(48000, 256);
    // Nothing was called on the plug-in in between, so it noticed the returning device by itself,
    // even with blocks of 256 instead of 512.
    EXPECT_TRUE(p->inputDevice());
    p->prepareToBeDeleted();
    EXPECT_FALSE(pluginstest::nodeExists("/Bass"));
    EXPECT_FALSE(KXTapSend::findTapNamed("Bass-FFT"));
}

// The gain is a logarithmic slider model with marks at 1, 0.5 and 0.25 whose ranged value is the
// gain; it is saved as the slider's snapshot, and the older form (the bare gain) still loads.
TEST_F(AudioAnalysisTest, TheGainIsALogarithmicSliderThatLoadsEveryStoredForm) {
    auto p = addAnalysis();
    const Ref<SliderUIObject>& slider = p->gainSlider();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->sliderMode(), 1);
    std::vector<double> marks;
    slider->markArray()->lockForEach([&](const Ref<SliderUIObjectMark>& m) { marks.push_back(m->markValue()); });
    // Sorted because the order in which the marks are stored is not what is checked.
    std::sort(marks.begin(), marks.end());
    ASSERT_EQ(marks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(marks[i], (std::array<double, 3>{0.25, 0.5, 1})[i], 1e-9);
    EXPECT_FLOAT_EQ(p->gain(), 1.0f);
    // Full travel is gain 4, so a linear slider starting at zero would have gain 1 at 0.25; the
    // lower bound of 0.3 rules that out.
    EXPECT_GT(slider->value(), 0.3) << "logarithmic: gain 1 sits well above a quarter of the travel";
    EXPECT_LT(slider->value(), 0.5);
    slider->setDoubleValue(1.0, true);
    EXPECT_FLOAT_EQ(p->gain(), 4.0f) << "the slider's action sets the gain";

    p->setGain(2.0f);
    const Value whole = p->createSnapshot();
    const Value saved = whole["gainSlider"];
    EXPECT_EQ(saved["sliderMode"].toInt(), 1);
    EXPECT_EQ(saved["markArray"].size(), 3u);
    // The same key means two things: the gain itself in the older form, the slider's position in
    // the newer one. Position 0.5 lies above gain 1, as checked earlier, so an older 0.5 read as a
    // position would load a gain over 1 instead of 0.5.
    const struct {
        const char* name;
        Value stored;
        float gain;
    } cases[] = {{"older form: the gain itself", Value::dictionary({{"val", 0.5}}), 0.5f},
                 {"the slider's snapshot", saved, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = addAnalysis();
        Value snap = whole;
        snap.set("name", q->pluginName());
        snap.set("gainSlider", c.stored);
        q->loadSnapshot(snap);
        EXPECT_NEAR(q->gain(), c.gain, 1e-5);
        EXPECT_EQ(q->gainSlider()->sliderMode(), 1);
        const Value again = q->createSnapshot()["gainSlider"];
        // Still three marks after a load and a save, so loading neither loses the marks nor adds a
        // second set.
        EXPECT_EQ(again["markArray"].size(), 3u);
        EXPECT_NEAR(again["val"].toDouble(), q->gainSlider()->value(), 1e-12) << "saved as the slider's snapshot";
        q->prepareToBeDeleted();
    }
    p->prepareToBeDeleted();
}

// The on/off switch is saved as its item snapshot: its receiver, sender and preset come back with
// its state, which restarts or stops the analysis; the older bare state still loads.
TEST_F(AudioAnalysisTest, TheSwitchKeepsItsReceiverSenderAndPresetAndLoadsTheBareState) {
    auto p = addAnalysis();
    const Ref<ButtonUIObject>& button = p->onOffButton();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->boolValue());
    button->createNewReceiver()->setSrcString("/aa/switch");
    Ref<DataSender> sender = button->createNewSender();
    sender->useOSC();
    sender->oscSender()->setMsgAddress("/aa/switch/out");
    button->createNewPreset();
    button->setBoolValueAndOutput(false, true);
    EXPECT_FALSE(p->analysisOn()) << "the button's action turns the analysis off";
    p->setAnalysisOn(true);
    EXPECT_TRUE(button->boolValue()) << "the button follows the plug-in";
    // The saved state has to be off, because a new plug-in starts on and loading an on state would
    // prove nothing.
    p->setAnalysisOn(false);

    const Value whole = p->createSnapshot();
    const struct {
        const char* name;
        Value stored;
        bool kept;
    } cases[] = {{"the button's snapshot", whole["onOffButton"], true},
                 {"older form: the bare state", Value::dictionary({{"val", 0}}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = addAnalysis();
        ASSERT_TRUE(q->analysisOn());
        Value snap = whole;
        snap.set("name", q->pluginName());
        snap.set("onOffButton", c.stored);
        q->loadSnapshot(snap);
        EXPECT_FALSE(q->analysisOn());
        EXPECT_FALSE(q->onOffButton()->boolValue());
        EXPECT_FALSE(q->inputDevice()) << "off: the device is left";
        const Ref<ButtonUIObject>& b = q->onOffButton();
        // The bare state has no items to bring, so a plug-in loaded from it ends with none, while
        // the full snapshot restores one of each.
        EXPECT_EQ(b->receiverArray()->count(), c.kept ? 1 : 0);
        EXPECT_EQ(b->senderArray()->count(), c.kept ? 1 : 0);
        EXPECT_EQ(b->presetArrayCount(), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(b->receiverArray()->lockObjectAtIndex(0)->srcString(), "/aa/switch");
            EXPECT_EQ(b->senderArray()->lockObjectAtIndex(0)->oscSender()->msgAddress(), "/aa/switch/out");
        }
        q->prepareToBeDeleted();
    }
    p->prepareToBeDeleted();
}

// The play-through plays the chosen input to the chosen output at the gain, and "No Play-Thru"
// (nullopt) silences it.
TEST_F(AudioAnalysisTest, PlayThroughPlaysTheInputToTheOutput) {
    // A fixed render time keeps the wall clock out of the output, so the result depends on the
    // cycles alone.
    KXAudioOutputNode::setRenderTimeSource([] { return 0.0; });
    AudioDeviceInfo out;
    out.name = "Null Speakers";
    out.uid = "null-speakers";
    out.outputChannels = 2;
    const uint32_t speakers = backend->addDevice(out);
    std::vector<float> played;
    backend->setOutputSink(
        speakers, [&](const float* s, uint32_t frames, double) { played.insert(played.end(), s, s + frames * 2); });
    AudioDeviceBackend::setCurrent(backend);
    auto kit = KXSystemAudioManager::makeWithBackend(backend);
    kit->setEnableSystemDevices(true);
    signal = ffmpegSignal("sine=frequency=1000:sample_rate=48000", 48000, 2, 1.0);
    auto p = addAnalysis();
    p->setDeviceUniqueID(std::string("Null Mic"));
    p->setGain(0.5f);
    p->setOutputDeviceUniqueID(std::string("Null Speakers"));
    auto peakOf = [&] {
        played.clear();
        // One block goes in for each block that comes out, so the play-through is neither starved
        // nor flooded.
        for (int i = 0; i < 60; ++i) {
            backend->runCycles(mic, 1);
            backend->runCycles(speakers, 1);
        }
        float peak = 0;
        // Just the second half is measured, which leaves out the start-up and, on the second call,
        // sound still on its way when the output was switched off.
        for (size_t i = played.size() / 2; i < played.size(); ++i) peak = std::max(peak, std::fabs(played[i]));
        return peak;
    };
    float input = 0;
    for (float v : signal) input = std::max(input, std::fabs(v));
    // At gain 0.5 the output must peak at half the input's peak, give or take a twentieth of that
    // input.
    EXPECT_NEAR(peakOf(), 0.5f * input, 0.05f * input);
    p->setOutputDeviceUniqueID(std::nullopt);
    EXPECT_LT(peakOf(), 1e-4f);
    p->prepareToBeDeleted();
    kit->prepareToBeDeleted();
    // The current backend and the render time source are shared by the whole process, so both are
    // put back for the tests that follow.
    AudioDeviceBackend::setCurrent(nullptr);
    KXAudioOutputNode::setRenderTimeSource(nullptr);
}

// Passes on their own thread while the main thread edits filters, presets and colours, as a
// user does during a show (run under the thread sanitizer by the sanitizer build).
TEST_F(AudioAnalysisTest, EditsDuringAnalysisKeepEveryLevelFinite) {
    // Noise spreads over the spectrum, so the filters have something to measure wherever the edits
    // put them.
    signal = ffmpegSignal("anoisesrc=a=0.3:c=pink:r=48000", 48000, 2, 0.5);
    auto p = addAnalysis();
    std::atomic<bool> done{false};
    std::thread passes([&] {
        // Whichever side ends first stops the other: 300 passes here, or 2000 edits on the main
        // thread.
        for (int i = 0; i < 300 && !done.load(); ++i) {
            backend->runCycles(mic, 1);
            p->dsThreadProc();
            p->resetDisplayValues();  // as the view's draw does
        }
        done.store(true);
    });
    Value preset = p->createLocalPresetSnapshot();
    auto colors = AAFFTGLView::_aaColorDict();
    for (int i = 0; !done.load() && i < 2000; ++i) {
        // Five kinds of edit take turns. The renames fall on i = 1, 6, 11 and so on, which
        // alternate between odd and even and so between the two names. Recalling the preset brings
        // the filter count back down after the additions.
        switch (i % 5) {
            case 0: p->addBiquadDS(); break;
            case 1: p->renameFilter(p->filterAtIndex(0), i % 2 ? "Kick" : "Snare"); break;
            case 2: p->loadLocalPresetSnapshot(preset); break;
            case 3:
                colors->setValueAt({"peakColor"}, keyedarchive::colorValue(ui::Color::white(0.01 * (i % 100))));
                break;
            default: p->autospaceAllFilters(); break;
        }
    }
    done.store(true);
    // Joined before the levels are read, so what is checked is the final state and not one in the
    // middle of a pass.
    passes.join();
    for (auto& f : p->filtersArray()->lockCreateArrayCopy()) {
        EXPECT_TRUE(std::isfinite(f->peak()));
        EXPECT_GE(f->peak(), 0.0f);
        EXPECT_LE(f->peak(), 1.0f);
    }
    auto r = p->results();
    // Having no results is accepted here; when there are some, they must be finite.
    EXPECT_TRUE(!r || std::isfinite(r->peakFrequency()));
}

// A colour well dragged in the analysis colours while the view draws on its thread and the
// passes run on theirs: the drawn frame takes the last colour (the thread sanitizer build runs
// this for races between the well, the draw thread and the passes).
TEST_F(AudioAnalysisTest, AColourWellDragDuringAnalysisReachesTheDrawnView) {
    signal = ffmpegSignal("sine=frequency=1000:sample_rate=48000", 48000, 2, 0.5);
    auto p = addAnalysis();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 520, 250), ui::kTitledWindowMask);
    window->setContentView(ui::View::initWithFrame(gfx::Rect(0, 0, 520, 250)));
    Ref<AAFFTGLView> view = AAFFTGLView::initWithFrame(gfx::Rect(0, 0, 520, 250));
    view->setPlugin(p);
    window->contentView()->addSubview(view);
    window->orderFront();
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 5));
    Ref<ColorEditorView> editor = ColorEditorView::makeForManager(AAFFTGLView::_aaColorManager());
    Ref<ui::ColorWell> well = editor ? editor->well("peakBG") : nullptr;
    ASSERT_TRUE(well);

    std::atomic<bool> done{false};
    std::thread passes([&] {
        while (!done.load()) cycleAndPass(p, 1);
    });
    // The right end of the peak strip along the bottom (the 1 kHz marker is far from it).
    const gfx::Point strip{view->spectrumRect().maxX() - 3, 1};
    auto frameShows = [&](uint32_t rgb) {
        return dispatch::runMainQueueUntil(
            [&] {
                // The count is taken before the draw is asked for, so a frame left from an earlier
                // draw cannot pass as the new one.
                const uint64_t before = view->framesPresented();
                ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
                // Shared rather than local, since the draw thread may still run the job after the
                // wait below has given up.
                auto passed = std::make_shared<std::atomic<bool>>(false);
                Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
                // Queued behind the draw request, so once this job has run the thread has got past
                // that request.
                if (!thread || !thread->perform([passed] { passed->store(true); })) return false;
                if (!dispatch::runMainQueueUntil([&] { return passed->load(); }, 10)) return false;
                Ref<ui::Image> frame = view->lastFrame();
                if (view->framesPresented() == before || !frame) return false;
                // The view counts up from the bottom and the image down from the top: in a frame
                // 250 high, y = 1 becomes row 248.
                const int x = int(strip.x), y = frame->height() - 1 - int(strip.y);
                // A frame too small for the point counts as not yet right. The shift drops alpha,
                // so 0x00FF00FF is compared as 0x00FF00.
                return x >= 0 && y >= 0 && x < frame->width() && y < frame->height() &&
                       (frame->rgbaAt(x, y) >> 8) == rgb;
            },
            10);
    };
    // The drag: the panel hands the well a colour at every step, frames drawn in between.
    for (int i = 0; i <= 100; ++i) {
        // Green climbs in steps of 0.01 to full, so the frame checked after the drag must show the
        // last step and not one of those drawn on the way.
        well->notePicked(ui::Color::deviceRGB(0, i / 100.0, 0, 1));
        if (i % 10 == 0) ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
        dispatch::drainMainQueue();
    }
    EXPECT_TRUE(frameShows(0x00FF00));
    // One more pick after the drag, in another colour, shows that the view goes on following the
    // well.
    well->notePicked(ui::Color::deviceRGB(0, 0, 1, 1));
    EXPECT_TRUE(frameShows(0x0000FF));
    done.store(true);
    // The passes use the plug-in and the fixture, so their thread ends before the results are read
    // and the window closes.
    passes.join();
    EXPECT_EQ(AAFFTGLView::_aaColorDict()->colorAt({"peakBG"}), ui::Color::deviceRGB(0, 0, 1, 1));
    EXPECT_TRUE(p->results() && std::abs(p->results()->peakFrequency() - 1000) < 48000.0 / 1024);
    window->close();
    // The analysis colours are shared by all views, so the defaults go back for later tests.
    AAFFTGLView::_aaColorDict()->setContents(AAFFTGLView::defaultAAColors());
}

// The panel's local presets hold the filters under "aa": a preset recalls them, and the
// plug-in's snapshot carries the presets under "lclPrsts".
TEST_F(AudioAnalysisTest, LocalPresetsRecallTheFilters) {
    auto p = addAnalysis();
    auto presets = p->localPresetControl();
    ASSERT_TRUE(presets);
    // A frequency chosen by hand, which the autospacing below replaces, so finding 90 again can
    // only come from the preset.
    p->filterAtIndex(0)->setFrequency(90);
    auto preset = presets->plusButtonUsed();  // stores the present state
    ASSERT_TRUE(preset);
    p->autospaceAllFilters();
    // A fourth filter makes the recall restore the number of filters as well as their values.
    p->addBiquadDS();
    EXPECT_NE(p->filterAtIndex(0)->frequency(), 90.0f);
    presets->presetTriggered(preset);
    // Work the trigger may have left on the main queue is done before the filters are read.
    dispatch::drainMainQueue();
    ASSERT_EQ(p->filtersArray()->lockCount(), 3u);
    EXPECT_FLOAT_EQ(p->filterAtIndex(0)->frequency(), 90.0f);
    Value snap = p->createSnapshot();
    ASSERT_TRUE(snap["lclPrsts"].isDictionary());
    auto q = addAnalysis();
    snap.set("name", q->pluginName());
    q->loadSnapshot(snap);
    // The preset list travels inside the snapshot, so the second plug-in has the one preset
    // without ever storing it.
    EXPECT_EQ(q->localPresetControl()->presetArray()->lockCount(), 1u);
}
