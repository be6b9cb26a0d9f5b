// The canvas's frame driver: the render thread publishing "Main Output", the disabled
// picture, empty canvases, duplicate frames and effects, node publication from the render
// pass (also re-entrant), rates and sizes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "RenderTestSupport.h"
#include "app/render/compositing/Compositee.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
using namespace rendertest;

// Drives a canvas pass by pass through renderCallback, or on its own render thread in the first
// test, and checks the published picture, how often frames are drawn and effects run, and what the
// layers' OSC nodes receive. A test inserts layers into the fixture's canvas c, runs passes, then
// reads taps, counters and nodes. StillCanvasTest adds a receiver on "Main Output" and measures
// passes as differences between running totals. Two helper types stand in for a re-entrant node
// receiver and a source with a timeline.
class CanvasDriverTest : public CanvasTest {};

TEST_F(CanvasDriverTest, RenderThreadPublishesMainOutputEveryInterval) {
    // New frames at every interval (a still picture publishes once).
    Ref<Layer> layer = tickingLayer("Live", {64, 48}, {0, 0, 255, 255});
    c->insertLayers({layer}, 0, nullptr);
    auto counter = FrameCounter::make();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
    receiver->setDelegate(counter);
    receiver->setWantsEveryFrame(true);
    ASSERT_TRUE(c->setRenderRate(120));
    c->loadDisplayArray({});
    ASSERT_TRUE(counter->waitForFrames(3)) << "frames arrive on the render thread";
    // Paused before the rate, the picture and the timings are read, so that they are not compared
    // while the thread keeps driving the canvas.
    c->canvasRenderThread()->pause();
    EXPECT_DOUBLE_EQ(c->nominalRenderingFPS(), 120);
    Picture out = readBuffer(receiver->allocAndSafelyGetBuffer());
    EXPECT_TRUE(near(out.at(10, 10), {0, 0, 255, 255})) << out.at(10, 10);
    EXPECT_TRUE(c->assembleTimingDescriptors().count("Live"));
    receiver->prepareToBeDeleted();
}

TEST_F(CanvasDriverTest, SetUpInstallsTheTextLabelPool) {
    Ref<KXBufferPool> pool = textLabelBufferPool();
    ASSERT_TRUE(pool) << "glyph atlases and labels need a pool";
    // The cast brings the canvas's pool to the same reference type, so the comparison is one of
    // object identity.
    EXPECT_NE(pool, std::static_pointer_cast<KXBufferPool>(Canvas::bufferPool())) << "a pool of its own";
    EXPECT_TRUE(pool->allocBGRTexSized({16, 16})) << "its context shares with the canvas";
}

TEST_F(CanvasDriverTest, RatesAndSizesRefuseBadValues) {
    // Taken before the bad rates are tried: refusing them must also leave the running thread's
    // interval as it was.
    const double interval = c->canvasRenderThread()->interval();
    // NaN fails every ordered comparison and infinity is greater than zero, so a test for rates at
    // or below zero would catch only the first two of these.
    for (double bad : {0.0, -30.0, std::nan(""), HUGE_VAL}) {
        EXPECT_FALSE(c->setRenderRate(bad)) << bad;
        EXPECT_FALSE(Canvas::setDefaultCanvasFPS(bad)) << bad;
    }
    EXPECT_DOUBLE_EQ(c->canvasRenderThread()->interval(), interval);
    EXPECT_TRUE(std::isfinite(Canvas::defaultCanvasFPS()) && Canvas::defaultCanvasFPS() > 0);

    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kCanvasSizeChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    // Neither call may post: 64 by 48 is expected to be the current size already, and one zero
    // side is enough to refuse a size although the other is positive.
    c->setCanvasSize({64, 48});
    c->setCanvasSize({0, 10});
    EXPECT_EQ(posts, 0);
    c->setCanvasSize({32, 24});
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Canvas::canvasSize(), (gfx::Size{32, 24}));
}

TEST_F(CanvasDriverTest, EmptyCanvasAndSkipModePublishWhatTheySay) {
    int fxRuns = 0;
    c->fxController()->addEffect([&](const Ref<KXFrame>&) { ++fxRuns; });
    c->renderCallback();
    EXPECT_FALSE(c->sTap()->allocAndSafelyGetBuffer()) << "no layers: no frame, tap cleared";
    EXPECT_EQ(fxRuns, 0);

    Ref<Layer> layer = colorLayer("Still", {64, 48}, {255, 0, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    c->renderCallback();
    EXPECT_EQ(fxRuns, 1);
    // Kept from a normal pass. The skipped pass below must leave this total untouched while it
    // sets the target time to 0.
    const double lastTotal = c->timingDescriptor()->times().totalTime;
    Canvas::setSkipCanvasRenderFlag(true);
    // Both layer taps are emptied first, so the buffers found after the next pass can only have
    // been put there by that pass.
    layer->preFXTap()->setBuffer(nullptr);
    layer->sTap()->setBuffer(nullptr);
    c->renderCallback();
    ASSERT_TRUE(c->canvasDisabledImage()) << "the disabled picture is installed";
    EXPECT_EQ(c->sTap()->allocAndSafelyGetBuffer(), c->canvasDisabledImage());
    EXPECT_TRUE(layer->preFXTap()->allocAndSafelyGetBuffer()) << "layers still render";
    EXPECT_TRUE(layer->sTap()->allocAndSafelyGetBuffer());
    EXPECT_EQ(c->timingDescriptor()->times().targetTime, 0);
    EXPECT_EQ(c->timingDescriptor()->times().totalTime, lastTotal);
    EXPECT_EQ(fxRuns, 1) << "no master effects";
}

TEST_F(CanvasDriverTest, DuplicateFramesSkipTheEffectsUnlessAsked) {
    Ref<Layer> layer = colorLayer("Dup", {64, 48}, {0, 255, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    int runs = 0;
    layer->fxController()->addEffect([&](const Ref<KXFrame>&) { ++runs; });
    for (int i = 0; i < 3; ++i) c->renderCallback();
    EXPECT_EQ(runs, 1) << "the still source repeats its content";
    Canvas::setApplyFXToDuplicateFrames(true);
    for (int i = 0; i < 3; ++i) c->renderCallback();
    // One run from the first three passes plus one for each of the three passes with the flag set:
    // 1 + 3 = 4.
    EXPECT_EQ(runs, 4);
}

TEST_F(CanvasDriverTest, ChangedEffectsRunOnceOnARepeatedFrame) {
    Ref<Layer> layer = colorLayer("Still", {64, 48}, {0, 255, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    for (int i = 0; i < 3; ++i) c->renderCallback();
    // An effect added while the still repeats shows at the next frame, then rests again.
    int runs = 0;
    layer->fxController()->addEffect([&](const Ref<KXFrame>&) { ++runs; });
    for (int i = 0; i < 3; ++i) c->renderCallback();
    EXPECT_EQ(runs, 1);
    int later = 0;
    // A second effect makes the whole chain run again, not just the newcomer: runs goes from 1 to
    // 2 while later reaches 1.
    layer->fxController()->addEffect([&](const Ref<KXFrame>&) { ++later; });
    for (int i = 0; i < 3; ++i) c->renderCallback();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(later, 1);
}

// Frames drawn and pictures published over a number of render passes (every pass publishes a
// frame), and the published picture against one drawn anew from the same layers by a
// compositor that reuses nothing.
struct DrawCount {
    uint64_t drawn = 0;
    int pictures = 0;
    // Compares both counts, so one EXPECT_EQ covers a whole result; the stream operator below
    // gives GoogleTest readable text when it fails.
    bool operator==(const DrawCount&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DrawCount& d) {
    return os << d.drawn << " drawn, " << d.pictures << " new pictures";
}

class StillCanvasTest : public CanvasDriverTest {
protected:
    void SetUp() override {
        CanvasDriverTest::SetUp();
        counter = FrameCounter::make();
        receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
        receiver->setDelegate(counter);
        // renderPasses relies on this: repeated pictures must still arrive as frames, or the frame
        // count would fall behind the number of passes.
        receiver->setWantsEveryFrame(true);
    }
    void TearDown() override {
        // The receiver is shut down before the base fixture is torn down, the reverse of the order
        // in SetUp.
        receiver->prepareToBeDeleted();
        CanvasDriverTest::TearDown();
    }
    // The counters are running totals, so they are read before and after the passes and only the
    // differences returned. Four passes over a changed still add 4 frames but give {1, 1}.
    DrawCount renderPasses(int passes) {
        const uint64_t drawn = c->compositor()->framesDrawn();
        const int frames = counter->frameCount(), pictures = counter->pictureCount();
        for (int i = 0; i < passes; ++i) c->renderCallback();
        EXPECT_EQ(counter->frameCount() - frames, passes) << "a frame for every-frame receivers at every pass";
        return {c->compositor()->framesDrawn() - drawn, counter->pictureCount() - pictures};
    }
    // Draws the canvas's current layers, at its size and with its render pass, in a compositor
    // that has no earlier frame to reuse. The pixels are read out before that compositor is shut
    // down.
    Picture drawnAnew() {
        auto fresh = Compositor::make();
        fresh->setTopLevelCompositor(true);
        Ref<KXFrame> frame =
            fresh->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), c->layerArray(), c->size(), nullptr);
        Picture picture = readBuffer(frame ? frame->img() : nullptr);
        fresh->prepareToBeDeleted();
        return picture;
    }
    Ref<FrameCounter> counter;
    Ref<KXTapReceive> receiver;
};

TEST_F(StillCanvasTest, AStillPictureIsDrawnOncePerChange) {
    Ref<Layer> still = colorLayer("Still", {64, 48}, {255, 0, 0, 255});
    Ref<Layer> top = colorLayer("Top", {32, 24}, {0, 0, 255, 255});
    // The layer's player is cast back to its concrete type because the "new source frame" step
    // needs setColor.
    auto source = std::dynamic_pointer_cast<ColorFrameSource>(still->srcController()->filePlayer());
    ASSERT_TRUE(source);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The steps build on each other and must keep this order: the top layer has to be added before
    // it can be covered, given a blend mode and removed. Inserting the still layer again at index
    // 0 moves it to the front.
    const Change changes[] = {
        {"the first frame", [&] { c->insertLayers({still}, 0, nullptr); }},
        {"the layer's opacity", [&] { still->compController()->setOpacity(0.5); }},
        {"a new source frame",
         [&] {
             source->setColor({0, 255, 0, 255});
         }},
        {"the master opacity", [&] { c->setMasterOpacity(0.5); }},
        {"a layer added", [&] { c->insertLayers({top}, 0, nullptr); }},
        {"the layers reordered", [&] { c->insertLayers({still}, 0, nullptr); }},
        {"the blend mode", [&] { top->compController()->compositee()->setGlBlendModeDst(kGLBlendOneMinusSrcAlpha); }},
        {"the canvas size",
         [&] {
             c->setCanvasSize({48, 32});
         }},
        {"a layer removed", [&] { c->deleteLayer(top); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        // Of the four passes the first draws the change and the other three repeat it, hence one
        // drawing and one new picture.
        EXPECT_EQ(renderPasses(4), (DrawCount{1, 1}));
        const Picture shown = readBuffer(c->sTap()->allocAndSafelyGetBuffer());
        // Without this, two empty pictures would compare equal below and the step would pass with
        // nothing shown.
        ASSERT_GT(shown.width, 0);
        EXPECT_EQ(shown.pixels, drawnAnew().pixels);
        // Also shows that drawing anew from the same layers and render pass did not make the
        // canvas's own compositor draw again.
        EXPECT_EQ(renderPasses(3), (DrawCount{0, 0})) << "nothing changed";
    }
}

TEST_F(StillCanvasTest, NewFramesMasterEffectsAndGroupsDrawWhatChanges) {
    // A source with new frames (a playing movie) is drawn at every pass, a still one is not.
    Ref<Layer> movie = tickingLayer("Movie", {64, 48}, {0, 0, 255, 255});
    c->insertLayers({movie}, 0, nullptr);
    EXPECT_EQ(renderPasses(3), (DrawCount{3, 3}));
    // Removed because its new frame at every pass would force drawing and hide whether the still
    // group rests.
    c->deleteLayer(movie);

    // A still group: its compositor and the canvas's draw once, then again for a sub-layer's change.
    Ref<Layer> grp = group("Group", {64, 48});
    Ref<Layer> inside = colorLayer("Inside", {64, 48}, {255, 255, 0, 255});
    c->insertLayers({grp}, 0, nullptr);
    c->insertLayers({inside}, 0, grp);
    // renderPasses counts only the canvas's compositor, so the group's own total is read here and
    // compared separately after each step.
    const uint64_t groupDrawn = grp->compositor()->framesDrawn();
    EXPECT_EQ(renderPasses(3), (DrawCount{1, 1}));
    EXPECT_EQ(grp->compositor()->framesDrawn(), groupDrawn + 1);
    inside->compController()->setOpacity(0.25);
    EXPECT_EQ(renderPasses(3), (DrawCount{1, 1}));
    EXPECT_EQ(grp->compositor()->framesDrawn(), groupDrawn + 2);
    EXPECT_EQ(readBuffer(c->sTap()->allocAndSafelyGetBuffer()).pixels, drawnAnew().pixels);

    // With reuse turned off (a benchmark of the drawing), every pass draws the same picture.
    c->setReusesUnchangedFrames(false);
    EXPECT_EQ(renderPasses(3), (DrawCount{3, 3}));
    EXPECT_EQ(readBuffer(c->sTap()->allocAndSafelyGetBuffer()).pixels, drawnAnew().pixels);
    c->setReusesUnchangedFrames(true);
    EXPECT_EQ(renderPasses(3), (DrawCount{1, 1})) << "the first frame after reuse is back on is drawn";

    // Master effects may depend on time: every pass draws and runs them.
    int runs = 0;
    c->fxController()->addEffect([&](const Ref<KXFrame>&) { ++runs; });
    // Only the drawings are compared here; the number of new pictures is left open once master
    // effects run.
    EXPECT_EQ(renderPasses(3).drawn, 3u);
    EXPECT_EQ(runs, 3);
}

// A receiver of the opacity node that changes the same layer's opacity while it is dispatched.
class OpacityEcho : public Object, public OSCNodeDelegateProtocol {
public:
    explicit OpacityEcho(Ref<Layer> l) : layer(std::move(l)) {}
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        values.push_back(msg->calculateFloatValue());
        // Only the first value triggers a change. Without this condition each value received would
        // set the opacity again, and the expected count of two would not show where the echo ends.
        if (values.size() == 1) layer->compController()->setOpacity(0.5);
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    Ref<Layer> layer;
    std::vector<float> values;
};

TEST_F(CanvasDriverTest, OpacityReachesItsNodeOncePerFrameAndMayReenter) {
    Ref<Layer> layer = colorLayer("Fader", {64, 48}, {0, 255, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    auto echo = makeObject<OpacityEcho>(layer);
    layer->opacityNode()->addDelegate(echo);
    // Three changes before any pass: the node should see just the last, 0.3.
    for (double v : {0.1, 0.2, 0.3}) layer->compController()->setOpacity(v);
    // The passes run on a second thread and report through this promise, so a deadlock shows as a
    // ten-second timeout; a plain join would wait forever.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread render([&] {
        // This pass delivers 0.3, upon which the echo sets 0.5; the second pass delivers that 0.5.
        c->renderCallback();  // the echo re-enters from inside the dispatch
        c->renderCallback();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The pass is stuck holding the canvas: neither it nor the fixture can finish.
        ADD_FAILURE() << "the re-entrant opacity change deadlocked the render pass";
        // _Exit runs no destructors and need not flush streams, so the failure text is written out
        // first. Returning normally instead would destroy a joinable std::thread, which terminates
        // the program.
        std::fflush(stdout);
        std::_Exit(1);
    }
    render.join();
    ASSERT_EQ(echo->values.size(), 2u);
    EXPECT_FLOAT_EQ(echo->values[0], 0.3f) << "only the latest value of a frame";
    EXPECT_FLOAT_EQ(echo->values[1], 0.5f);
    layer->opacityNode()->removeDelegate(echo.get());
    // The echo holds a reference to the layer, so it is dropped once the echo is no longer a
    // delegate.
    echo->layer.reset();
}

// A still source with a timeline, for the time nodes.
class TimedSource : public Object, public LayerFrameSource {
public:
    explicit TimedSource(Ref<ColorFrameSource> s) : still(std::move(s)) {}
    Ref<KXFrame> allocAndRenderFrame() override { return still->allocAndRenderFrame(); }
    gfx::Size playerSize() const override { return still->playerSize(); }
    void setPlayerSize(gfx::Size size) override { still->setPlayerSize(size); }
    double duration() const override { return length; }
    double currentTime() const override { return 2.5; }
    double timeRemaining() const override { return length - 2.5; }
    double normalizedAdjustedCurrentTime() const override { return 2.5 / length; }
    Ref<ColorFrameSource> still;
    double length = 10;
};

TEST_F(CanvasDriverTest, PlayerTimesAreDispatchedToTheTimeNodes) {
    Ref<Layer> layer = colorLayer("Clock", {64, 48}, {0, 0, 0, 255});
    auto source = makeObject<TimedSource>(ColorFrameSource::make({64, 48}, ColorFrameSource::RGBA{0, 0, 0, 255}));
    // Replaces the player that colorLayer installed, before the first pass reads any times.
    layer->srcController()->setFilePlayer(source);
    c->insertLayers({layer}, 0, nullptr);
    c->renderCallback();
    auto value = [](const Ref<OSCNode>& node) { return node->lastReceivedMessage()->calculateFloatValue(); };
    // The value helper dereferences the last message, so its presence is asserted first.
    ASSERT_TRUE(layer->timeNode()->lastReceivedMessage());
    EXPECT_FLOAT_EQ(value(layer->timeNode()), 2.5f);
    // With a length of 10, the remaining time is 10 - 2.5 = 7.5 and the normalized time 2.5 / 10 =
    // 0.25.
    EXPECT_FLOAT_EQ(value(layer->timeRemNode()), 7.5f);
    EXPECT_FLOAT_EQ(value(layer->normTimeNode()), 0.25f);
    source->length = 0;  // no timeline: nothing more is sent
    // The message object itself is kept, not its value: a newly sent 2.5 would carry the same
    // number but be a different message.
    Ref<OSCMessage> before = layer->timeNode()->lastReceivedMessage();
    c->renderCallback();
    EXPECT_EQ(layer->timeNode()->lastReceivedMessage(), before);
}

TEST_F(CanvasDriverTest, DeletedLayersAnswerTheDefaults) {
    Ref<Layer> layer = colorLayer("Gone", {64, 48}, {0, 0, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    c->renderCallback();
    // Checked while the layer is alive, so that the missing buffer after deletion is a real
    // change.
    ASSERT_TRUE(layer->compositeeSnapshot().buffer) << "the rendered frame reaches the compositee";
    layer->prepareToBeDeleted();
    const CompositeeSnapshot gone = layer->compositeeSnapshot();
    EXPECT_EQ(gone.quad[3], 0);
    EXPECT_EQ(gone.compMode, 1);
    EXPECT_TRUE(gone.glQuadFlag);
    EXPECT_FALSE(gone.visible);
    EXPECT_EQ(gone.opacity, 0);
    EXPECT_FALSE(gone.buffer);
    // Rendering a deleted layer has no result to compare; the call only has to return.
    layer->renderCallback(c->renderPass());
    // A newly created layer reports mode 5 where the deleted one reports 1, so the two states have
    // different defaults.
    EXPECT_EQ(Layer::create()->compositeeSnapshot().compMode, 5);
}

}  // namespace
