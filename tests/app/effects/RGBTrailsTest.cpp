/*
 * Checks a feedback effect that mixes each channel of a frame with the accumulated image by that
 * channel's own weight and keeps the result for the next frame. The tests push frames of one
 * colour through the effect and read back a single pixel, so the expected values can be worked out
 * by hand. The order of the frames matters, since an enabled frame changes the trail that the next
 * one is mixed with. Copies, older snapshots and the release of removed effects are covered as
 * well.
 */
#include <cmath>

#include "app/effects/trails/KXRGBTrails.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;

class RGBTrailsTest : public CanvasTest {
protected:
    // The class name in the snapshot selects the effect. The cast gives null for any other type,
    // which is why callers assert the result first.
    static Ref<KXRGBTrails> make() {
        return std::dynamic_pointer_cast<KXRGBTrails>(
            VidFXChainManager::mainManager()->allocEffectFromSnap(Value::dictionary({{"className", "KXRGBTrails"}})));
    }
    // The effect writes its result into the frame it is given, so the pixel is read from the same
    // frame. The point (3, 2) lies inside both sizes used here, 16 x 8 and 32 x 16.
    static RGBA run(const Ref<VidFXObject>& fx, RGBA color, gfx::Size size = {16, 8}) {
        Ref<KXFrame> frame = frameOf(solidBuffer(size, color));
        fx->processPassedPtr(frame.get());
        return readBuffer(frame->img()).at(3, 2);
    }
};

// The weight is the share of the trail: 0 gives the input, 1 the trail, and mixed(0, 200, 0.5) is
// 100.
uint8_t mixed(uint8_t in, uint8_t trail, double w) { return uint8_t(std::lround(in * (1 - w) + trail * w)); }

TEST_F(RGBTrailsTest, EachChannelFeedsBackByItsWeight) {
    Ref<KXRGBTrails> fx = make();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->name(), "RGB Trails 2.0");
    fx->setWeight(KXRGBTrails::kRed, 0.5);
    fx->setWeight(KXRGBTrails::kGreen, 0.0);
    fx->setWeight(KXRGBTrails::kBlue, 1.0);
    fx->setWeight(KXRGBTrails::kAlpha, 0.0);
    // The first frame passes through: the trail starts from the image.
    EXPECT_PRED3(near, run(fx, {200, 200, 200, 255}), (RGBA{200, 200, 200, 255}), 2);
    // Red becomes 0.5 x 0 + 0.5 x 200 = 100, green with weight 0 follows the input to 40, and blue
    // with weight 1 stays at the trail's 200.
    const RGBA second = run(fx, {0, 40, 100, 255});
    EXPECT_PRED3(near, second, (RGBA{mixed(0, 200, 0.5), 40, 200, 255}), 2);
    // The trail keeps decaying, also across a size change.
    EXPECT_PRED3(near, run(fx, {0, 40, 100, 255}, {32, 16}), (RGBA{mixed(0, second.r, 0.5), 40, 200, 255}), 2);
    // Red fell from about 100 to about 50 above, so the old trail was carried over into a buffer
    // of the new size. A trail started afresh would have shown the input's 0.
    EXPECT_EQ(fx->accumBuffer()->srcRect().size, (gfx::Size{32, 16}));
    fx->prepareToBeDeleted();
}

TEST_F(RGBTrailsTest, TheTrailFeedsBackUnmixedAndSkipsBypassedFrames) {
    Ref<KXRGBTrails> fx = make();
    ASSERT_TRUE(fx);
    for (int c = 0; c < 4; ++c) fx->setWeight(KXRGBTrails::Channel(c), c == 3 ? 0.0 : 0.5);
    setWetDry(fx, 0.5);
    run(fx, {200, 0, 0, 255});
    // Wet: 0.5 x 200 + 0.5 x 0 = 100 in red; shown as half of that over the dry 0.
    EXPECT_NEAR(run(fx, {0, 0, 0, 255}).r, 50, 3);
    fx->setEnableState(false);
    // If this white frame entered the trail, red would rise to about 178 and the next frame would
    // show about 89, not 50.
    run(fx, {255, 255, 255, 255});
    fx->setEnableState(true);
    setWetDry(fx, 1.0);
    // The trail continues from the unmixed 100, untouched by the bypassed frame.
    EXPECT_PRED3(near, run(fx, {0, 0, 0, 255}), (RGBA{50, 0, 0, 255}), 3);
    fx->prepareToBeDeleted();
}

TEST_F(RGBTrailsTest, SnapshotsAndCopiesKeepTheWeights) {
    Ref<KXRGBTrails> fx = make();
    ASSERT_TRUE(fx);
    fx->setWeight(KXRGBTrails::kGreen, 0.25);
    fx->setWeight(KXRGBTrails::kBlue, std::nan(""));
    fx->setWeight(KXRGBTrails::kAlpha, 7);
    Ref<VidFXObject> copy = fx->copyEffect();
    auto* trails = dynamic_cast<KXRGBTrails*>(copy.get());
    ASSERT_TRUE(trails);
    // Red was never set and shows 0.95. Blue was given a value that is not a number and has 0.95
    // too, while the 7 for alpha comes out as 1.
    EXPECT_EQ(trails->weights(), (std::array<float, 4>{0.95f, 0.25f, 0.95f, 1.0f}));
    copy->prepareToBeDeleted();

    // Each weight is saved as its slider, with the slider's receivers; older saves hold the bare
    // weights.
    fx->weightSlider(KXRGBTrails::kRed)->createNewReceiver();
    Ref<VidFXObject> withReceiver = fx->copyEffect();
    auto* received = dynamic_cast<KXRGBTrails*>(withReceiver.get());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->weightSlider(KXRGBTrails::kRed)->receiverArray()->lockCount(), 1u);
    // The older form names only red and alpha here, so green and blue must keep 0.25 and 0.95.
    received->loadSnapshot(Value::dictionary({{"rWeight", 0.5}, {"aWeight", 0.125}}));
    EXPECT_EQ(received->weights(), (std::array<float, 4>{0.5f, 0.25f, 0.95f, 0.125f}));
    EXPECT_DOUBLE_EQ(received->weightSlider(KXRGBTrails::kAlpha)->doubleValue(), 0.125);
    withReceiver->prepareToBeDeleted();
    fx->prepareToBeDeleted();
}

TEST_F(RGBTrailsTest, AddedAndRemovedHundredTimesLeavesNoInstance) {
    // The count is compared with its starting value, not with zero, so instances that other code
    // holds do not matter.
    const int before = KXRGBTrails::liveInstances();
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    for (int i = 0; i < 100; ++i) {
        Ref<KXRGBTrails> fx = make();
        ASSERT_TRUE(fx);
        chain->addObject(fx);
        run(fx, {10, 20, 30, 255});
        chain->removeObject(fx);
        fx->prepareToBeDeleted();
    }
    // The condition is never true, so the queue gets the whole 0.05 seconds to run work that may
    // still hold an effect.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(KXRGBTrails::liveInstances(), before);
    chain->prepareToBeDeleted();
}
}  // namespace
