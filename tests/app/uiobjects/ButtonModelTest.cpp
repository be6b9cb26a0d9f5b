// The button model: momentary and toggle states with and without output, numbers turned into
// states, OSC values reaching it through a boolean receiver, snapshots and the reset.

#include "app/uiobjects/button/ButtonUIObject.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;

// One button of the given type with a target, a view and an action that counts its calls, so a
// test can tell a change of state (renders) from an output (fired).
struct Fixture {
    Fixture(int64_t type) : button(ButtonUIObject::make()), target(FakeView::make()), view(FakeView::make()) {
        button->setButtonType(type);
        button->setTarget(target);
        // The lambda holds this, so a fixture must stay where it was built for as long as its
        // button can fire.
        button->setAction([this](const Ref<Object>&, const Ref<Object>&) { ++fired; });
        button->addView(view);
    }
    Ref<ButtonUIObject> button;
    Ref<FakeView> target, view;
    int fired = 0;
};

TEST(ButtonModelTest, MomentaryFiresOnEveryYesAndStaysOffTogglesFollowTheirValue) {
    Fixture m(ButtonUIObject::kMomentary);
    m.button->setBoolValueAndOutput(false, true);
    EXPECT_EQ(m.fired, 0) << "a momentary NO does nothing";
    EXPECT_EQ(m.view->renders.load(), 0);
    m.button->setBoolValueAndOutput(true, true);
    m.button->setBoolValueAndOutput(true, true);
    m.button->toggle();
    // Two calls with YES and one toggle() make three: on a momentary button toggle() counts as a
    // press, and the state still reads off afterwards.
    EXPECT_EQ(m.fired, 3);
    EXPECT_FALSE(m.button->boolValue());

    Fixture t(ButtonUIObject::kToggle);
    t.button->setBoolValueAndOutput(true, false);
    EXPECT_TRUE(t.button->boolValue());
    EXPECT_EQ(t.fired, 0) << "no output, no action";
    const int renders = t.view->renders.load();
    t.button->setBoolValueAndOutput(true, true);
    EXPECT_EQ(t.fired, 1) << "the present state with output fires again";
    EXPECT_EQ(t.view->renders.load(), renders) << "but redraws nothing";
    t.button->toggle();
    EXPECT_FALSE(t.button->boolValue());
    t.button->setBoolValue(true);
    t.button->setButtonType(ButtonUIObject::kMomentary);
    EXPECT_FALSE(t.button->boolValue()) << "made momentary, it is turned off first";
    // The four are the repeat with output, toggle(), setBoolValue(true) and the change of type. So
    // setBoolValue() outputs, and so does turning the button off for its new type.
    EXPECT_EQ(t.fired, 4);
}

TEST(ButtonModelTest, NumbersBecomeStates) {
    struct Case {
        double value;
        bool viaInt;
        bool on;
    };
    // As doubles, 0.5 is already on while 0.4999 and NaN are off. As an int, -3 is off although it
    // is not zero, so the rule is not "anything but zero".
    const Case cases[] = {{0.5, false, true}, {0.4999, false, false}, {std::nan(""), false, false},
                          {-3, true, false},  {0, true, false},       {1, true, true}};
    Fixture t(ButtonUIObject::kToggle);
    for (const Case& c : cases) {
        // Starting from the opposite state makes a number that is merely ignored fail the case:
        // NaN has to turn off a button that is on.
        t.button->setBoolValueAndOutput(!c.on, false);
        if (c.viaInt)
            t.button->setIntValueAndOutput(int32_t(c.value), false);
        else
            t.button->setDoubleValueAndOutput(c.value, false);
        EXPECT_EQ(t.button->boolValue(), c.on) << c.value;
    }
}

TEST(ButtonModelTest, OSCValuesReachTheButtonThroughABooleanReceiver) {
    Fixture t(ButtonUIObject::kToggle);
    auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(t.button->createNewReceiver());
    ASSERT_TRUE(r);
    // With this snapshot loaded the receiver passes on the value it gets; without it a rise would
    // toggle the button.
    r->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    const std::string path = uniquePath("/OSC/button");
    r->setSrcString(path);
    r->setEnabled(true);
    sendFloat(path, 1.0);
    EXPECT_TRUE(t.button->boolValue());
    EXPECT_EQ(t.fired, 1);
    sendFloat(path, 0.0);
    EXPECT_FALSE(t.button->boolValue());
    EXPECT_FALSE(t.button->lastReceivedValue());
    // The 0.0 before left the button off, so the next 1.0 would visibly turn it on if it got
    // through.
    t.view->mouseDown = true;
    sendFloat(path, 1.0);
    EXPECT_FALSE(t.button->boolValue()) << "ignored while the mouse is down on a view";
    t.button->prepareToBeDeleted();
}

TEST(ButtonModelTest, SnapshotsKeepTheToggleStateAndTheEchoVelocities) {
    Fixture t(ButtonUIObject::kToggle);
    EXPECT_TRUE(t.button->defaultState());
    EXPECT_EQ(t.button->createSnapshot(), Value::dictionary({{"val", false}})) << "default velocities are left out";
    t.button->setBoolValue(true);
    t.button->setEchoNoteOnVel(100);
    EXPECT_FALSE(t.button->defaultState());
    const Value snap = t.button->createSnapshot();
    EXPECT_EQ(snap["val"], Value(true));
    EXPECT_EQ(snap["echNOn"], Value(100));
    EXPECT_FALSE(snap.has("echNOff"));

    Fixture copy(ButtonUIObject::kToggle);
    // The snapshot has no off velocity. Setting 5 first shows that the load overwrites it with 0
    // and does not keep the present value.
    copy.button->setEchoNoteOffVel(5);
    copy.button->loadSnapshotAndOutput(snap, false);
    EXPECT_TRUE(copy.button->boolValue());
    EXPECT_EQ(copy.fired, 0);
    EXPECT_EQ(copy.button->echoNoteOnVel(), 100);
    EXPECT_EQ(copy.button->echoNoteOffVel(), 0) << "a missing key loads as 0";
    copy.button->resetToDefaultAndOutput(true);
    EXPECT_FALSE(copy.button->boolValue());
    EXPECT_EQ(copy.fired, 1);

    Fixture m(ButtonUIObject::kMomentary);
    EXPECT_FALSE(m.button->createLocalSnapshot().has("val"));
    m.button->loadSnapshot(snap);
    EXPECT_FALSE(m.button->boolValue()) << "a momentary button keeps no state";
    EXPECT_EQ(m.fired, 0);
    // A key that is present but holds text gives 127, unlike a missing key, which loads as 0. The
    // load before left 100, so 127 is not a leftover.
    m.button->loadSnapshot(Value::dictionary({{"val", "yes"}, {"echNOn", "loud"}}));
    EXPECT_EQ(m.button->echoNoteOnVel(), 127) << "a wrong kind loads as the default";
}

}  // namespace
