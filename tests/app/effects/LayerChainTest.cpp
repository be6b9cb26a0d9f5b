/*
 * Drives a layer's effect chain and checks it mostly by what the canvas then shows at its centre
 * pixel. A fixture puts one red layer in the canvas and keeps its chain, so a colour other than
 * red in a render comes from a tint effect a test added. Edits, bypass, wet/dry amounts and
 * compositing modes are judged by rendering again after each change. The other tests compare
 * snapshots, send control values by OSC, and edit the chain on the main thread while a second
 * thread passes frames through it.
 */
#include <cmath>
#include <thread>

#include "app/effects/builtin/VidFXObjectCrop.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;

constexpr RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

class LayerChainTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        Canvas::setApplyFXToDuplicateFrames(true);  // the still source repeats its frame
        layer = colorLayer("FX Layer", {64, 48}, kRed);
        c->insertLayers({layer}, 0, nullptr);
        chain = layer->fxController()->chain();
        // A fatal failure here makes gtest skip the test body, so the tests use chain without
        // checking it.
        ASSERT_TRUE(chain);
    }
    // Renders anew on each call, so the number of calls before a check fixes how often an effect
    // has rendered. An empty picture gives a default RGBA instead of a read outside its pixels.
    RGBA centre() {
        Picture p = renderMainOutput();
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    }
    Ref<Layer> layer;
    Ref<VidFXChain> chain;
};

TEST_F(LayerChainTest, ChainEditsChangeTheMainOutput) {
    EXPECT_TRUE(near(centre(), kRed));
    Ref<TintEffect> green = TintEffect::make(kGreen), blue = TintEffect::make(kBlue);
    chain->addObject(green);
    EXPECT_TRUE(near(centre(), kGreen)) << "added";
    chain->addObject(blue);
    EXPECT_TRUE(near(centre(), kBlue)) << "the last effect's output";
    // The chain is now blue, then green, and the last one decides the output.
    chain->moveObjectToBeforeObject(blue, green);
    EXPECT_TRUE(near(centre(), kGreen)) << "reordered";
    green->setEnableState(false);
    EXPECT_TRUE(near(centre(), kBlue)) << "bypassed";
    setWetDry(blue, 0.5);
    // Half the input and half the effect, opaque as both are: the canvas shows it at full strength.
    EXPECT_TRUE(near(centre(), RGBA{128, 0, 128, 255}, 4)) << "half wet over the input: " << centre();
    ASSERT_TRUE(blue->selectCompMode(kCompModeGLAdd));
    EXPECT_TRUE(near(centre(), RGBA{255, 0, 255, 255}, 4)) << "half wet added: both at full strength";
    // Green stays in the chain but is still disabled, so the layer's own red comes through.
    chain->removeObject(blue);
    EXPECT_TRUE(near(centre(), kRed)) << "removed";
    // Green ran when it was added, when blue followed it and when it was moved last: three
    // renders. The four calls of centre() after setEnableState(false) add none.
    EXPECT_EQ(green->renders.load(), 3) << "not while bypassed";
}

TEST_F(LayerChainTest, TheChainAndItsInputsTravelInTheLayerSnapshot) {
    Ref<VidFXChainManager> manager = VidFXChainManager::mainManager();
    Ref<VidFXObject> crop = manager->allocEffectFromSnap(Value::dictionary({{"className", "VidFXObjectCrop"}}));
    Ref<VidFXObject> delay = manager->allocEffectFromSnap(Value::dictionary({{"className", "VRAMDelay"}}));
    std::dynamic_pointer_cast<VidFXObjectCrop>(crop)->setRectInPixels({0, 0, 40, 30});
    delay->setEnableState(false);
    setWetDry(delay, 0.3);
    chain->addObject(crop);
    chain->addObject(delay);
    // Both snapshots are taken after the last edit: the layer's is loaded into the copy, the
    // chain's is what the copy's chain must give back.
    const Value snap = layer->createSnapshot();
    const Value chainSnap = chain->createSnapshot();

    Ref<Layer> other = colorLayer("FX Copy", {64, 48}, kRed);
    other->loadSnapshot(snap);
    Ref<VidFXChain> restored = other->fxController()->chain();
    ASSERT_EQ(restored->count(), 2);
    EXPECT_EQ(restored->createSnapshot(), chainSnap);
    // Index 1 is the delay, as the crop was added first.
    auto restoredDelay = std::dynamic_pointer_cast<VidFXObject>(restored->itemArray()->lockObjectAtIndex(1));
    EXPECT_FALSE(restoredDelay->enableState());
    EXPECT_DOUBLE_EQ(restoredDelay->opacity(), 0.3);

    // A snapshot loaded from the render thread lands later on the main thread.
    std::thread render([&] { restored->loadSnapshot(Value::dictionary()); });
    render.join();
    // The render thread has finished, but this thread has not run its main queue since, so both
    // effects are still there.
    EXPECT_EQ(restored->count(), 2);
    // Running the queue lets the posted load happen; an empty dictionary leaves no effects. The 5
    // bounds the wait, so a load that never lands fails the test instead of hanging it.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return restored->count() == 0; }, 5));
    other->prepareToBeDeleted();
}

TEST_F(LayerChainTest, OSCNodesMoveTheWetDryAmount) {
    Ref<TintEffect> blue = TintEffect::make(kBlue);
    chain->addObject(blue);
    const std::string path = "/OSC/fxtest/wetdry";
    bindOSC(blue->wetDrySlider(), path);
    auto send = [&](double v) { sendOSC(path, v); };
    send(0.25);
    EXPECT_DOUBLE_EQ(blue->opacity(), 0.25);
    // Neither value may replace the 0.25 set before; a NaN let through would also fail the
    // comparison below, as it equals nothing.
    send(NAN);
    send(INFINITY);
    EXPECT_DOUBLE_EQ(blue->opacity(), 0.25) << "no control values";
    send(0.0);
    EXPECT_TRUE(near(centre(), kRed)) << "a silent effect is skipped";
    send(1.0);
    EXPECT_TRUE(near(centre(), kBlue));
}
}  // namespace

namespace {
using namespace fxtest;

TEST_F(LayerChainTest, APassOnTheRenderThreadWhileTheMainThreadEditsTheChain) {
    std::vector<Ref<TintEffect>> effects;
    // The reds are 0, 60, 120 and 180, all within uint8_t.
    for (int i = 0; i < 4; ++i) effects.push_back(TintEffect::make({uint8_t(60 * i), 0, 0, 255}));
    Ref<KXBuffer> input = solidBuffer({16, 12}, kRed);
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread render([&] {
        while (!stop.load()) {
            Ref<KXFrame> frame = frameOf(input);
            chain->passPtrThruChain(frame.get());
            // A gtest ASSERT would only leave this lambda. The pass count would then stop, and the
            // loop below could wait for its twentieth pass forever.
            if (!frame->img()) std::abort();
            ++passes;
        }
    });
    // Runs at least 200 edits and goes on until 20 passes are done, so a render thread that starts
    // late still overlaps with edits.
    for (int round = 0; round < 200 || passes.load() < 20; ++round) {
        const Ref<TintEffect>& e = effects[size_t(round % 4)];
        // Rounds 0 to 3 add the four effects and rounds 4 to 7 take them out again, so the chain
        // keeps going from empty to full and back.
        if (e->chain())
            chain->removeObject(e);
        else
            chain->addObject(e);
        // With a single effect, the first and the last would be the same object.
        if (chain->count() > 1)
            chain->moveObjectToBeforeObject(chain->lastObjectInChain(), chain->firstObjectInChain());
        // Cycles through 0, 0.25, 0.5, 0.75 and 1, on an effect that may be outside the chain:
        // round 0 sets effect 1, which is added in round 1.
        setWetDry(effects[size_t((round + 1) % 4)], (round % 5) / 4.0);
        effects[size_t((round + 2) % 4)]->selectCompMode(round % 2 ? kCompModeGLAdd : kCompModeGLOver);
    }
    // The flag must be set before the join, or the render loop would never end; the join must come
    // before the locals the lambda holds by reference go away.
    stop.store(true);
    render.join();
    EXPECT_GE(passes.load(), 20);
}
}  // namespace
