// What a slider's receiver drives (value, envelope minimum or maximum), how the choice is
// stored, and the rule that a receiver aimed at an envelope end never scales its values.

#include <gtest/gtest.h>

#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"

namespace {
// A counting delegate: told goes up once per announcement, so a test can pin down both that the
// receiver spoke and that it kept quiet.
struct Slider : Object, SliderFloatReceiverTargetDelegate {
    void sliderFloatReceiverTargetChanged(SliderFloatNodeReceiver*) override { ++told; }
    int told = 0;
};

struct SliderReceiverTargetTest : ::testing::Test {
    Ref<SliderFloatNodeReceiver> receiver = SliderFloatNodeReceiver::createWithSrc("", false);
    Ref<Slider> slider = std::make_shared<Slider>();
    void SetUp() override { receiver->setDelegate(slider); }
    void TearDown() override { receiver->prepareToBeDeleted(); }
};
}  // namespace

TEST_F(SliderReceiverTargetTest, StoredAsDelTargetAndOlderFilesStillLoad) {
    EXPECT_FALSE(receiver->createSnapshot().has("delTarget")) << "a new receiver drives the value";
    receiver->setDelegateTarget(2);
    const Value snap = receiver->createSnapshot();
    EXPECT_EQ(snap["delTarget"], Value(2));
    EXPECT_FALSE(snap.has("delegateTarget"));

    // The first two rows pair an envelope target with scal true, a mix the setters would undo. A
    // load must keep both as stored, since it writes the fields without applying the setters'
    // rule.
    struct Case {
        const char* key;
        bool scal;
        int32_t target;
    } cases[] = {{"delTarget", true, 2}, {"delegateTarget", true, 1}, {"delTarget", false, 3}, {"other", true, 0}};
    for (const Case& c : cases) {
        Ref<SliderFloatNodeReceiver> loaded = SliderFloatNodeReceiver::createWithSrc("", false);
        auto told = std::make_shared<Slider>();
        loaded->setDelegate(told);
        Value stored = Value::dictionary();
        // The row with target 0 uses a key the loader must ignore. Storing 5 there makes a wrongly
        // read key show up as 5, where a stored 0 would look like the default.
        stored.set(c.key, c.target == 0 ? 5 : c.target);
        stored.set("scal", c.scal);
        loaded->loadSnapshot(stored);
        EXPECT_EQ(loaded->delegateTarget(), c.target) << c.key;
        EXPECT_EQ(loaded->scaleFlag(), c.scal) << "a load sets what the file says, " << c.key;
        EXPECT_EQ(told->told, 0) << "a load tells nobody, " << c.key;
        loaded->prepareToBeDeleted();
    }
}

TEST_F(SliderReceiverTargetTest, TheSettersKeepEnvelopeReceiversUnscaled) {
    // Scaling has to be on at the start, or the check after the next call would pass without the
    // setter having cleared anything.
    ASSERT_TRUE(receiver->scaleFlag());
    receiver->setDelegateTarget(1);
    EXPECT_FALSE(receiver->scaleFlag()) << "an envelope receiver stopped scaling";
    EXPECT_EQ(slider->told, 0) << "not inspected: the slider is not told";

    receiver->setInspected(true);
    receiver->setDelegateTarget(1);
    EXPECT_EQ(slider->told, 0) << "the same target changes nothing";
    receiver->setDelegateTarget(2);
    EXPECT_EQ(slider->told, 1);
    // Inspection ends here so that the next announcement, from 1 to 2, can only come from the
    // scale setter, which does not depend on it.
    receiver->setInspected(false);

    receiver->setScaleFlag(true);
    EXPECT_TRUE(receiver->scaleFlag());
    EXPECT_EQ(receiver->delegateTarget(), 0) << "scaling aims it back at the value";
    EXPECT_EQ(slider->told, 2) << "told whether inspected or not";

    receiver->setScaleFlag(true);
    EXPECT_EQ(slider->told, 2) << "scaling already on changes nothing";
    receiver->setDelegateTarget(7);
    EXPECT_EQ(receiver->delegateTarget(), 7) << "any number is kept";
    EXPECT_EQ(receiver->createSnapshot()["delTarget"], Value(7));
}
