// The video buffer: the frame nearest the play head, recording bounded by the maximum, the
// transport's duration set on the main thread, grabbing without a source, the output tap that
// follows the plug-in's name, and the inspector's frame table and fields; a fixed playback rate
// and holding the last frame reached.

#include <thread>

#include "app/plugins/utility/VideoBufferPlugin.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/ui/Event.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
class VideoBufferPluginTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        static Ref<gl::Context> context = gl::Context::create();
        ASSERT_TRUE(context) << "no GL (Mesa surfaceless EGL required)";
        pool = KXGLKitBufferPool::initWithSharedContext(context, {8, 8});
        ASSERT_TRUE(pool);
        plugin = VideoBufferPlugin::make();
        list_->pluginArray()->lockAddObject(plugin);
    }
    Ref<KXBuffer> frame() { return KXBuffer::initWithPool(pool); }
    Ref<KXGLKitBufferPool> pool;
    Ref<VideoBufferPlugin> plugin;
};
}  // namespace

TEST_F(VideoBufferPluginTest, ThePlayHeadShowsTheNearestFrame) {
    Ref<VideoBufferArray> buffer = VideoBufferArray::make();
    EXPECT_EQ(buffer->bufferForTimeFromBegining(0), nullptr);
    const Ref<KXBuffer> a = frame(), b = frame(), c = frame();
    buffer->addBuffer(a, 0.0);
    EXPECT_EQ(buffer->bufferForTimeFromBegining(5), a) << "one frame shows at every time";
    buffer->addBuffer(b, 0.1);
    buffer->addBuffer(c, 0.2);
    const struct {
        double t;
        Ref<KXBuffer> shown;
    } cases[] = {{0.04, a}, {0.05, a}, {0.06, b}, {0.1, b}, {0.16, c}, {0.25, c}, {0, a}, {-1, a}};
    for (const auto& k : cases) EXPECT_EQ(buffer->bufferForTimeFromBegining(k.t), k.shown) << k.t;
    EXPECT_NEAR(buffer->durationInSeconds(), 0.2, 1e-9);
    buffer->removeFramesAtIndexes({0});
    EXPECT_NEAR(buffer->frameTimes().front(), 0, 1e-9) << "times count from the new first frame";
    EXPECT_FALSE(buffer->addBuffer(nullptr));
}

// Frames captured at 0, 0.1 and 0.5 s: a fixed rate plays them one after another at that rate,
// and holding shows the last frame reached instead of the nearest.
TEST_F(VideoBufferPluginTest, AFixedRateAndHoldingChooseTheFrameForThePlayHead) {
    Ref<VideoBufferArray> buffer = VideoBufferArray::make();
    const Ref<KXBuffer> a = frame(), b = frame(), c = frame();
    buffer->addBuffer(a, 0.0);
    buffer->addBuffer(b, 0.1);
    buffer->addBuffer(c, 0.5);
    const struct {
        float fps;
        int32_t mode;
        double duration;
        std::vector<std::pair<double, Ref<KXBuffer>>> shown;
    } cases[] = {
        {0, VideoBufferArray::kNearest, 0.5, {{0.2, b}, {0.31, c}, {0.6, c}}},
        {0, VideoBufferArray::kHoldPrevious, 0.5, {{0.09, a}, {0.1, b}, {0.49, b}, {0.5, c}}},
        {2, VideoBufferArray::kNearest, 1.0, {{0.2, a}, {0.3, b}, {0.5, b}, {0.8, c}, {2, c}}},
        {2, VideoBufferArray::kHoldPrevious, 1.0, {{0.45, a}, {0.5, b}, {0.99, b}, {1, c}}},
    };
    for (const auto& k : cases) {
        buffer->setFps(k.fps);
        buffer->setInterpolationMode(k.mode);
        EXPECT_NEAR(buffer->durationInSeconds(), k.duration, 1e-9) << k.fps;
        for (const auto& [t, frame] : k.shown)
            EXPECT_EQ(buffer->bufferForTimeFromBegining(t), frame) << k.fps << " " << k.mode << " " << t;
    }
    buffer->setInterpolationMode(7);
    EXPECT_EQ(buffer->interpolationMode(), VideoBufferArray::kHoldPrevious) << "kept within the modes";
}

// The inspector's rate changes the transport's duration (on main) without a new frame.
TEST_F(VideoBufferPluginTest, ARateSetInTheInspectorRetimesTheTransport) {
    for (double t : {0.0, 0.1, 0.2}) plugin->bufferArray()->addBuffer(frame(), t);
    plugin->bufferArray()->setFps(1);
    dispatch::drainMainQueue();
    EXPECT_NEAR(plugin->transportControls()->durationInSeconds(), 2, 1e-6);
}

TEST_F(VideoBufferPluginTest, RecordingStopsAtTheMaximumAndTheTransportFollowsOnMain) {
    EXPECT_EQ(plugin->pluginName(), "Video Buffer 1");
    plugin->bufferArray()->setMaxBuffers(5);
    plugin->recButton()->setBoolValueAndOutput(true, true);
    // The frames come on another thread, 0.1 s apart on the control clock.
    std::thread source([&] {
        for (int i = 0; i < 8; ++i) {
            advanceTo(10 + 0.1 * i);
            plugin->addBuffer(frame());
        }
    });
    source.join();
    EXPECT_EQ(plugin->bufferArray()->bufferCount(), 5u);
    EXPECT_FALSE(plugin->recording());
    EXPECT_EQ(plugin->transportControls()->durationInSeconds(), 10) << "not changed off the main thread";
    dispatch::drainMainQueue();
    EXPECT_NEAR(plugin->transportControls()->durationInSeconds(), 0.4, 1e-6);

    // The play head at 0.2 s publishes the third frame on the output tap.
    const Ref<KXBuffer> third = plugin->bufferArray()->bufferForTimeFromBegining(0.2);
    plugin->transportControls()->setCurrentTime(0.2);
    plugin->updateOutputBuffer();
    ASSERT_TRUE(plugin->sTap());
    EXPECT_EQ(plugin->sTap()->allocAndSafelyGetBuffer(), third);

    // Recording again with clear-on-record starts afresh.
    plugin->bufferArray()->setClearBufferOnRecord(true);
    plugin->recButton()->setBoolValueAndOutput(true, true);
    EXPECT_EQ(plugin->bufferArray()->bufferCount(), 0u);

    // Grabbing without a chosen tap logs and keeps the buffer as it is.
    logging::Capture log;
    plugin->grabOneBufferButtonUsed();
    EXPECT_TRUE(log.contains("err: buffer was nil on"));
    EXPECT_EQ(plugin->bufferArray()->bufferCount(), 0u);
}

// A grab while the chosen tap has sent nothing yet finds no frame: it logs and takes nothing,
// not even the frame that comes next; once the tap has a frame a grab takes it.
TEST_F(VideoBufferPluginTest, AGrabBeforeTheTapsFirstFrameTakesNothing) {
    Ref<KXTapSend> source = KXTapSend::initWithName("Grab Source", 1);
    plugin->rTap()->setName(std::string("Grab Source"));
    ASSERT_EQ(plugin->rTap()->sender(), source);
    logging::Capture log;
    plugin->grabOneBufferButtonUsed();
    EXPECT_TRUE(log.contains("err: buffer was nil on"));
    const Ref<KXBuffer> first = frame();
    source->setBuffer(first);
    EXPECT_EQ(plugin->bufferArray()->bufferCount(), 0u) << "a grab before the first frame took a later one";
    plugin->grabOneBufferButtonUsed();
    ASSERT_EQ(plugin->bufferArray()->bufferCount(), 1u);
    EXPECT_EQ(plugin->bufferArray()->bufferForTimeFromBegining(0), first);
    plugin->rTap()->setName(std::nullopt);
    source->prepareToBeDeleted();
}

namespace {
// Holds the thread that publishes a frame to it at a gate.
class HeldFrames : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive&) override { gate.enterAndWait(); }
    testenv::Gate gate;
};
}  // namespace

// A plug-in deleted while the frame's pass runs the plug-ins after it is held by that pass
// alone; it is released on the main thread, where its views go.
TEST_F(VideoBufferPluginTest, APluginDeletedDuringThePassIsReleasedOnTheMainThread) {
    auto held = VideoBufferPlugin::make();
    list_->pluginArray()->lockAddObject(held);
    held->setPluginName("Held");
    const Ref<KXBuffer> shown = frame();
    shown->setContentTimestamp({1});  // a new frame to the tap's receivers
    held->bufferArray()->addBuffer(shown, 0.0);
    auto frames = makeObject<HeldFrames>();
    Ref<KXTapReceive> receiver = KXTapReceive::initWithTapNamed("Held");
    receiver->setDelegate(frames);
    receiver->setWantsEveryFrame(true);
    std::thread pass([] { VideoBufferPlugin::renderAllVBPlugins(); });
    ASSERT_TRUE(frames->gate.waitUntilEntered());
    expectReleasedOnMainAfterThePass(*list_, std::move(plugin), frames->gate, pass);
    receiver->prepareToBeDeleted();
}

TEST_F(VideoBufferPluginTest, TheOutputTapFollowsThePlugInsName) {
    ASSERT_TRUE(plugin->sTap());
    EXPECT_EQ(plugin->sTap()->name(), "Video Buffer 1");
    EXPECT_EQ(plugin->sTap()->type(), 2048);
    plugin->setPluginName("Loop");
    EXPECT_EQ(plugin->sTap()->name(), "Loop");
    // A new plug-in taking the old name gets its tap.
    auto second = VideoBufferPlugin::make();
    list_->pluginArray()->lockAddObject(second);
    EXPECT_EQ(second->pluginName(), "Video Buffer 1");
    ASSERT_TRUE(second->sTap());
    EXPECT_EQ(second->sTap()->name(), "Video Buffer 1");
    // A name another tap bears gives no tap until the plug-in has a free name.
    Ref<KXTapSend> squatter = KXTapSend::initWithNamePluginPtr("Video Buffer 2", plugin);
    auto third = VideoBufferPlugin::make();
    list_->pluginArray()->lockAddObject(third);
    EXPECT_EQ(third->pluginName(), "Video Buffer 2");
    EXPECT_FALSE(third->sTap());
    third->setPluginName("Third");
    ASSERT_TRUE(third->sTap());
    EXPECT_EQ(third->sTap()->name(), "Third");
    squatter->prepareToBeDeleted();
}

TEST_F(VideoBufferPluginTest, TheInspectorListsTheFramesAndBoundsItsFields) {
    Ref<VideoBufferPluginInspector> inspector = VideoBufferPluginInspector::shared();
    EXPECT_EQ(inspector->name(), "Video Buffer Options");
    plugin->bufferArray()->addBuffer(frame(), 1.0);
    plugin->bufferArray()->addBuffer(frame(), 1.5);
    plugin->setInspected(true);
    inspector->refresh();
    EXPECT_EQ(inspector->rows(), (std::vector<std::pair<std::string, std::string>>{{"0", "0"}, {"1", "0.5"}}));
    EXPECT_EQ(inspector->maxFramesField()->stringValue(), "120");
    const struct {
        const char* typed;
        int32_t kept;
        bool logged;
    } sizes[] = {{"-5", 1, false},
                 {"100000000", VideoBufferArray::kMostFrames, false},
                 {"wide", VideoBufferArray::kMostFrames, true},
                 {"60", 60, false}};
    for (const auto& s : sizes) {
        logging::Capture log;
        inspector->maxFramesField()->setStringValue(s.typed);
        inspector->maxFramesFieldUsed();
        EXPECT_EQ(plugin->bufferArray()->maxBuffers(), s.kept) << s.typed;
        EXPECT_EQ(log.contains("couldnt parse string"), s.logged) << s.typed;
    }
    inspector->fpsField()->setStringValue("12*2");
    inspector->fpsFieldUsed();
    EXPECT_EQ(plugin->bufferArray()->fps(), 24);
    // The delete key removes the selected rows' frames; without the first, times count from the next.
    plugin->bufferArray()->addBuffer(frame(), 2.25);
    inspector->refresh();
    const Ref<ui::TableView>& table = inspector->buffersTableView();
    ASSERT_EQ(table->numberOfRows(), 3);
    table->selectRowIndex(0);
    table->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Delete, "\x7f"));
    EXPECT_EQ(inspector->rows(), (std::vector<std::pair<std::string, std::string>>{{"0", "0"}, {"1", "0.75"}}));
    EXPECT_EQ(plugin->bufferArray()->bufferCount(), 2u);
    plugin->setInspected(false);
}
