// The NDI® output against a receiver in the test: name, crop, resize, pacing, black-out, alpha
// and RGB reaching the sender, the options' fields and snapshots, and the audio blocks.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/audio/KXAudioManager.h"
#include "app/plugins/ndioutput/NDIOutput.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/plugins/PatternTapSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
bool waitFor(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, 20); }

std::vector<uint8_t> pixel(const ndiwire::VideoFrame& f, int x, int y) {
    const uint8_t* p = f.bgra.data() + size_t(y) * f.stride + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An input device that delivers what the test pushes, in 48 kHz stereo floats.
struct StereoInputDevice : KXAudioDevice {
    StereoInputDevice() {
        setInputDescription(audio::floatDescription(48000, 2));
        inputChannelCount_.store(2);
    }
};

class NDIOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(glkittest::globalPool());
        KXNDIServerFinder::start();
    }
    void SetUp() override {
        plugin = NDIOutput::make();
        ASSERT_TRUE(plugin);
        plugin->setPluginName("Out Test");
        pattern = std::make_unique<patterntap::PatternTap>("NDI Test Pattern", 64, 32);
        plugin->tapReceiver()->setName(std::string("NDI Test Pattern"));
        client = KXNDIClient::make();
        client->setServerName("JEXO-Out Test");
        client->setEnabled(true);
        ASSERT_TRUE(waitFor([&] { return plugin->sender()->receiverCount() == 1; }));
    }
    void TearDown() override {
        client->prepareToBeDeleted();
        pattern.reset();
        plugin->prepareToBeDeleted();
        dispatch::drainMainQueue();
    }
    // The next frame the receiver gets after the settings changed.
    ndiwire::VideoFrame nextFrame() {
        const uint64_t before = client->framesReceived();
        EXPECT_TRUE(waitFor([&] {
            pattern->send();
            return client->framesReceived() > before + 1;
        }));
        return client->newestFrame().value_or(ndiwire::VideoFrame{});
    }
    Ref<NDIOutput> plugin;
    std::unique_ptr<patterntap::PatternTap> pattern;
    Ref<KXNDIClient> client;
};
}  // namespace

TEST_F(NDIOutputTest, TheSourceIsNamedAfterThePluginAndFollowsRenames) {
    EXPECT_TRUE(waitFor([] {
        auto n = KXNDIServerFinder::allServerNames();
        return std::find(n.begin(), n.end(), "JEXO-Out Test") != n.end();
    }));
    plugin->options()->setRGBFlag(true);
    EXPECT_TRUE(plugin->sender()->rgbFlag());
    plugin->setPluginName("Renamed");
    EXPECT_EQ(plugin->sender()->serverName(), "JEXO-Renamed");
    EXPECT_FALSE(plugin->sender()->rgbFlag());  // a rename turns RGB off, the options keep theirs
    EXPECT_TRUE(plugin->options()->rgbFlag());
    EXPECT_TRUE(waitFor([] {
        auto n = KXNDIServerFinder::allServerNames();
        return std::find(n.begin(), n.end(), "JEXO-Renamed") != n.end() &&
               std::find(n.begin(), n.end(), "JEXO-Out Test") == n.end();
    }));
}

TEST_F(NDIOutputTest, CropResizeBlackAndAlphaShapeWhatIsSent) {
    ndiwire::VideoFrame f = nextFrame();
    ASSERT_EQ(f.width, 64);
    EXPECT_EQ(pixel(f, 2, 2), (std::vector<uint8_t>{0, 0, 255, 255}));  // alpha off: opaque red
    plugin->options()->setAlpha(true);
    f = nextFrame();
    EXPECT_EQ(pixel(f, 2, 2), (std::vector<uint8_t>{0, 0, 255, 128}));
    // Crop the left half and the bottom half away: the green quadrant stays.
    plugin->options()->setCrop(NDIOutputOptions::Left, 32);
    plugin->options()->setCrop(NDIOutputOptions::Bottom, 16);
    f = nextFrame();
    EXPECT_EQ(f.width, 32);
    EXPECT_EQ(f.height, 16);
    EXPECT_EQ(pixel(f, 16, 8), (std::vector<uint8_t>{0, 255, 0, 128}));
    // Crops past the frame leave one pixel, never less; frames still go out.
    plugin->options()->setCrop(NDIOutputOptions::Left, 5000);
    plugin->options()->setCrop(NDIOutputOptions::Right, 5000);
    f = nextFrame();
    EXPECT_EQ(f.width, 1);
    plugin->options()->setCrop(NDIOutputOptions::Left, 0);
    plugin->options()->setCrop(NDIOutputOptions::Right, 0);
    plugin->options()->setCrop(NDIOutputOptions::Bottom, 0);
    // Resized to 640 x 360; an absurd size is clamped.
    plugin->options()->setResize(true);
    plugin->options()->setResizeWidth(640);
    plugin->options()->setResizeHeight(360);
    f = nextFrame();
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 360);
    EXPECT_EQ(pixel(f, 600, 340)[0], 255);  // white corner, scaled
    plugin->options()->setResizeWidth(100000);
    EXPECT_EQ(plugin->options()->resizeWidth(), NDIOutputOptions::kMaxSize);
    plugin->options()->setResize(false);
    // Black-out sends black of the same size.
    plugin->blackOutButtonUsed(true);
    f = nextFrame();
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(pixel(f, 2, 2), (std::vector<uint8_t>{0, 0, 0, 255}));
}

// A tap that rendered before the output was bound to it (a still layer) and renders no more:
// its held frame goes out on the binding.
TEST_F(NDIOutputTest, TheFrameATapHoldsGoesOutWhenTheOutputIsBoundToIt) {
    patterntap::PatternTap still("NDI Still Pattern", 40, 20);
    still.send();
    const uint64_t before = client->framesReceived();
    plugin->tapReceiver()->setName(std::string("NDI Still Pattern"));
    ASSERT_TRUE(waitFor([&] { return client->framesReceived() > before; })) << "no frame of the held picture";
    const ndiwire::VideoFrame f = client->newestFrame().value_or(ndiwire::VideoFrame{});
    EXPECT_EQ(f.width, 40);
    EXPECT_EQ(f.height, 20);
    // Back on a tap that renders, its frames go out as before.
    plugin->tapReceiver()->setName(std::string("NDI Test Pattern"));
    const uint64_t sent = plugin->framesSent();
    EXPECT_TRUE(waitFor([&] {
        pattern->send();
        return plugin->framesSent() > sent;
    }));
}

TEST_F(NDIOutputTest, PacingKeepsToTheTargetRate) {
    plugin->options()->setTargetFPS(25);
    plugin->options()->setThrottleFPS(true);
    const uint64_t before = plugin->framesSent();
    const auto start = std::chrono::steady_clock::now();
    // 200 frames offered as fast as they come: at most one per 1/25 s slot goes out.
    for (int i = 0; i < 200; ++i) pattern->send();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(double(plugin->framesSent() - before), seconds * 25 + 2);
    EXPECT_GE(plugin->framesSent() - before, 1u);
}

TEST_F(NDIOutputTest, OptionsFieldsAndSnapshotsAreClamped) {
    auto o = plugin->options();
    Value snap = Value::dictionary();
    snap.set("cropLeft", int64_t(-50));
    snap.set("resize", true);
    snap.set("throttleFPS", true);
    o->loadSnapshot(snap);
    EXPECT_EQ(o->cropLeft(), 0);
    EXPECT_EQ(o->resizeWidth(), 1);  // missing sizes load as 1
    EXPECT_EQ(o->resizeHeight(), 1);
    EXPECT_DOUBLE_EQ(o->targetFPS(), 24.0);
    EXPECT_TRUE(o->throttleFPS());
    const Value back = o->createSnapshot();
    EXPECT_EQ(back.asDictionary().size(), 11u);

    auto inspector = NDIOutputOptionsInspector::instance();
    plugin->setInspected(true);
    ASSERT_EQ(inspector->inspectedOptions(), o);
    struct Case {
        Ref<ui::TextField> field;
        const char* typed;
        std::function<double()> stored;
        double expected;
    };
    const Case cases[] = {
        {inspector->cropLeftField, "-10", [&] { return o->cropLeft(); }, 10},
        {inspector->cropTopField, "nonsense", [&] { return o->cropTop(); }, 0},
        {inspector->resizeWidthField, "1920/2", [&] { return o->resizeWidth(); }, 960},
        {inspector->resizeHeightField, "nonsense", [&] { return o->resizeHeight(); }, 1},
        {inspector->resizeWidthField, "100000", [&] { return o->resizeWidth(); }, 16384},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.field);
        c.field->setStringValue(c.typed);
        if (c.field == inspector->cropLeftField || c.field == inspector->cropTopField)
            inspector->cropFieldUsed(c.field.get());
        else
            inspector->resizeFieldUsed(c.field.get());
        EXPECT_EQ(c.stored(), c.expected) << c.typed;
    }
    EXPECT_EQ(inspector->cropLeftField->stringValue(), "10");
    inspector->targetFPSField->setStringValue("nonsense");
    inspector->targetFPSFieldUsed();
    EXPECT_DOUBLE_EQ(o->targetFPS(), 24.0);
    plugin->setInspected(false);
    EXPECT_EQ(inspector->inspectedOptions(), nullptr);
}

// 1/30-s blocks of 32-bit floats whatever the device's own sample size.
TEST_F(NDIOutputTest, AudioGoesOutInWholeThirtiethsOfASecond) {
    for (auto [rate, channels, bits, bytes] :
         {std::tuple{48000.0, 2u, 16u, size_t(12800)}, std::tuple{48000.0, 2u, 32u, size_t(12800)},
          std::tuple{44100.0, 1u, 16u, size_t(5880)}}) {
        AudioStreamBasicDescription d = audio::int16Description(rate, channels);
        d.mBitsPerChannel = bits;
        EXPECT_EQ(NDIOutput::outputBufferBytesFor(d), bytes) << rate << " " << bits;
    }
    EXPECT_TRUE(NDIOutput::audioMenuTitles().empty() || NDIOutput::audioMenuTitles()[0] == NDIOutput::kNone);
}

// A device delivering on its own thread while the chosen plug-in goes: the plug-in leaves the
// device's list before it is torn down, so no block reaches it afterwards; blocks go out whole
// and muted blocks are silent.
TEST_F(NDIOutputTest, AudioOfTheChosenDeviceGoesOutAndStopsWithThePlugin) {
    Ref<KXAudioDevice> device = makeObject<StereoInputDevice>();
    device->setDeviceName("NDI Test Tone");
    KXAudioManager::addDevice(device);
    plugin->chooseAudioDevice(std::string("NDI Test Tone"));
    ASSERT_EQ(plugin->attachedAudioDevice(), device);
    EXPECT_TRUE(plugin->sender()->audioOutputEnabled());
    auto push = [&](float level) {
        auto block = KXAudioBufferABL::createWithFrameCount(400, audio::floatDescription(48000, 2));
        std::fill(block->mutableBufferData(), block->mutableBufferData() + 800, level);
        device->pushSampleBufferToRawInputDelegates(block);
    };
    for (int i = 0; i < 4; ++i) push(0.5f);  // 1600 frames: one whole block
    EXPECT_EQ(plugin->audioBlocksSent(), 1u);
    std::optional<ndiwire::AudioBlock> got;
    ASSERT_TRUE(waitFor([&] { return bool(got = client->allocSafelyGetNewAudioBufferList()); }));
    EXPECT_EQ(got->samplesPerChannel, 1600);
    EXPECT_EQ(got->planar[1599], 0.5f);
    plugin->muteButtonUsed(true);
    for (int i = 0; i < 4; ++i) push(0.5f);
    ASSERT_TRUE(waitFor([&] { return bool(got = client->allocSafelyGetNewAudioBufferList()); }));
    EXPECT_EQ(got->planar[0], 0.f);

    std::atomic<bool> quit{false};
    std::thread feeder([&] {
        while (!quit.load()) push(0.25f);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    plugin->prepareToBeDeleted();
    const uint64_t sent = plugin->audioBlocksSent();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    quit.store(true);
    feeder.join();
    EXPECT_EQ(plugin->audioBlocksSent(), sent);
    EXPECT_EQ(device->delegateCount(), 0u);
    KXAudioManager::removeDevice(device);
    device->prepareToBeDeleted();
}

// The panel's controls are item models of the plug-in: the tap pop-up lists the taps and binds
// the receiver, the buttons black out and mute, the audio pop-up picks the device. Each is
// saved as its model's snapshot, and the older {"val": 0 or 1} button form still loads.
TEST_F(NDIOutputTest, TheControlsAreItemModelsSavedAsTheirSnapshots) {
    Ref<KXAudioDevice> device = makeObject<StereoInputDevice>();
    device->setDeviceName("NDI Item Mic");
    KXAudioManager::addDevice(device);
    patterntap::PatternTap other("NDI Other Pattern", 16, 8);
    plugin->updateMenus();
    const Ref<PopUpButtonUIObject>& taps = plugin->tapPopUpButton();
    ASSERT_TRUE(taps && plugin->audioRxrPopUpButton() && plugin->blackOutButton() && plugin->muteButton());
    EXPECT_EQ(taps->titleOfSelectedItem(), "NDI Test Pattern");
    taps->selectItemWithTitle(std::string("NDI Other Pattern"), true);
    EXPECT_EQ(plugin->tapReceiver()->desiredName(), "NDI Other Pattern");
    plugin->blackOutButton()->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(plugin->blackOut());
    EXPECT_TRUE(plugin->sender()->blackFlag());
    plugin->blackOutButtonUsed(false);
    EXPECT_FALSE(plugin->blackOutButton()->boolValue()) << "a call from elsewhere shows on the button";
    plugin->audioRxrPopUpButton()->selectItemWithTitle(std::string("NDI Item Mic"), true);
    EXPECT_EQ(plugin->attachedAudioDevice(), device);

    const Value receiver = Value::dictionary({{"src", "/ndi/black"}});
    const struct {
        const char* name;
        Value black, mute, audio;
        bool blackOut, muted;
        std::optional<std::string> device;
        size_t receivers;
    } cases[] = {
        {"older forms", Value::dictionary({{"val", 1}}), Value::dictionary({{"val", 1}}), Value(), true, true,
         std::nullopt, 0},
        {"the models' snapshots", Value::dictionary({{"val", true}, {"rcvrs", Value::array({receiver})}}),
         Value::dictionary({{"val", false}}), Value::dictionary({{"selectedItemName", "NDI Item Mic"}}), true, false,
         std::string("NDI Item Mic"), 1},
    };
    const Value base = NDIOutput::make()->createSnapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NDIOutput> q = NDIOutput::make();
        Value snap = base;
        snap.set("name", std::string("Item Test"));
        snap.set("blackOutButton", c.black);
        snap.set("muteButton", c.mute);
        if (!c.audio.isNull()) snap.set("audioRxrPopUpButton", c.audio);
        q->loadSnapshot(snap);
        EXPECT_EQ(q->blackOut(), c.blackOut);
        EXPECT_EQ(q->blackOutButton()->boolValue(), c.blackOut);
        EXPECT_EQ(q->muted(), c.muted);
        EXPECT_EQ(q->preferredAudioDeviceName(), c.device);
        const Value saved = q->createSnapshot();
        EXPECT_EQ(saved["blackOutButton"]["val"].toBool(), c.blackOut);
        EXPECT_EQ(saved["blackOutButton"]["rcvrs"].size(), c.receivers);
        EXPECT_EQ(saved["muteButton"]["val"].toBool(), c.muted);
        EXPECT_EQ(saved["audioRxrPopUpButton"]["selectedItemName"].toString(), c.device.value_or(NDIOutput::kNone));
        q->prepareToBeDeleted();
    }
    plugin->chooseAudioDevice(std::nullopt);
    KXAudioManager::removeDevice(device);
    device->prepareToBeDeleted();
}
