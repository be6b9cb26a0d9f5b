// Soft takeover of buttons, local-snapshot loads, the older snapshot form and button presets
// with their restore flags, triggered by their receivers.

#include "platform/foundation/Dispatch.h"
#include "tests/app/uiobjects/ButtonTestSupport.h"
#include "tests/support/CountingInspectorHook.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
using namespace uitest;
using ButtonTakeoverTest = ButtonFixture;
using ButtonPresetTest = ButtonFixture;

TEST_F(ButtonTakeoverTest, PickUpDropsValuesUntilOneMatchesTheMouse) {
    // 2 is pick-up mode: once armed, the button drops received values until one equals the last
    // mouse value.
    gButtonSoftTakeoverMode = 2;
    auto t = button(ButtonUIObject::kToggle);
    auto r = receiver(t, "/OSC/pickup");
    // The mouse value has to be in place before the flag is set, as it is what received values are
    // compared with.
    t->setLastReceivedMouseValue(true);
    t->setSoftTakeoverFlag(true);
    EXPECT_TRUE(t->softTakeoverFlag());
    sendFloat(r->srcString(), 0.0);
    EXPECT_TRUE(t->boolValue()) << "a value that differs from the mouse's is dropped";
    // The matching value changes no state, since the button is already on; what it does is disarm
    // the takeover, so that the following 0.0 gets through.
    sendFloat(r->srcString(), 1.0);
    EXPECT_FALSE(t->softTakeoverFlag()) << "a matching value picks up";
    sendFloat(r->srcString(), 0.0);
    EXPECT_FALSE(t->boolValue()) << "and the next one is applied";
}

TEST_F(ButtonTakeoverTest, ModesBySourceKind) {
    struct Case {
        const char* prefix;
        // Sources under /OSC go by the first mode and paths without a known prefix by the second:
        // "/OSC/kinds" with modes 0 and 2 stays unarmed, while "/kinds" with the same modes is
        // armed. Sources under /Key and /DMX go by neither.
        int32_t mode, dsMode;
        // In mode 2 the flag stays set (armed). In mode 1 it does not, and the button goes back to
        // the last received value instead (returned).
        bool armed, returned;
    } cases[] = {
        {"/OSC/kinds", 2, 0, true, false},  {"/OSC/kinds", 1, 0, false, true}, {"/OSC/kinds", 0, 2, false, false},
        {"/kinds", 0, 2, true, false},      {"/kinds", 0, 1, false, true},     {"/Key/kinds", 2, 2, false, false},
        {"/DMX/kinds", 2, 2, false, false},
    };
    for (const auto& c : cases) {
        gButtonSoftTakeoverMode = c.mode;
        gButtonSoftTakeoverDSMode = c.dsMode;
        auto t = button(ButtonUIObject::kToggle);
        auto r = receiver(t, c.prefix);
        // Calling the receiver's callback directly needs no message on the path, so the same step
        // serves every prefix. The received value is off and the mouse value on, so a return shows
        // as a change of state.
        t->boolReceiverValueReceived(r.get(), false);  // the last received value: off
        t->setLastReceivedMouseValue(true);
        t->setSoftTakeoverFlag(true);
        EXPECT_EQ(t->softTakeoverFlag(), c.armed) << c.prefix << " " << c.mode << c.dsMode;
        EXPECT_EQ(t->boolValue(), !c.returned) << c.prefix << " " << c.mode << c.dsMode;
    }
    auto t = button(ButtonUIObject::kToggle);
    auto r = receiver(t, "/OSC/toggling");
    // This is the button's one receiver, so the mask is that of a button with no receiver that
    // counts: -1, not 0.
    r->setToggleOnInputFlag(true);
    EXPECT_EQ(t->enabledReceiverSrcMask(), -1) << "receivers that toggle on input do not count";
}

TEST_F(ButtonTakeoverTest, ALoadArmsPickUpOnlyAndOutputsOnlyWhenAsked) {
    gButtonSoftTakeoverMode = 1;
    auto t = button(ButtonUIObject::kToggle);
    auto r = receiver(t, "/OSC/load");
    // Makes off the last received value, so that a return after loading an on state would be
    // visible.
    sendFloat(r->srcString(), 0.0);
    ASSERT_FALSE(t->lastReceivedMIDIOSCValue());
    // The receiver goes into the snapshot as well, so the button still listens on the same path
    // after each load; the last message of the test depends on that.
    const Value local = Value::dictionary({{"val", true}, {"rcvrs", Value::array({r->createSnapshot()})}});
    auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(t->createNewPreset());
    p->setSnap(local);
    // Reset so that the count below covers the preset alone: triggering it loads with output and
    // fires once.
    fired = 0;
    t->presetTriggered(p);
    EXPECT_TRUE(t->boolValue()) << "return mode does not snap a load back to the last MIDI/OSC value";
    EXPECT_EQ(fired, 1);

    // Return mode snaps nothing back either: without output a load fires nothing in any mode.
    struct Case {
        int32_t mode;
        bool armed;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        gButtonSoftTakeoverMode = c.mode;
        // Undoes what the case before left behind. The state is set to off so that loading the
        // snapshot, which says on, is a real change, and the count is cleared last.
        t->setSoftTakeoverFlag(false);
        t->setBoolValueAndOutput(false, false);
        fired = 0;
        t->loadLocalSnapshotAndOutput(local, false);
        EXPECT_TRUE(t->boolValue()) << "mode " << c.mode;
        EXPECT_EQ(fired, 0) << "a load without output fires nothing, mode " << c.mode;
        EXPECT_EQ(t->softTakeoverFlag(), c.armed) << "pick-up armed against the loaded state, mode " << c.mode;
    }
    // The last case ran in pick-up mode and left the button armed with the loaded on state, so
    // this 0.0 does not match and is dropped.
    sendFloat(r->srcString(), 0.0);
    EXPECT_TRUE(t->boolValue());
}

TEST_F(ButtonTakeoverTest, OlderSnapshotsConvert) {
    const Value older = Value::dictionary({{"buttonValue", true},
                                           {"triggerMode", 0},
                                           {"syncFlag", true},
                                           {"syncArray", Value::array({"MIDI", "ctrl [12] ch. 3"})}});
    EXPECT_TRUE(ButtonUIObject::_isB7SnapDict(older));
    const Value converted = ButtonUIObject::_convertB7SnapDict(older);
    EXPECT_EQ(converted["val"], Value(true));
    // The two strings in syncArray, the kind of source and the address, together make one
    // receiver.
    EXPECT_EQ(converted["rcvrs"].size(), 1u);
    // A snapshot that is not of the older form converts to null and not to a copy of itself, so
    // test the form or the result before loading it.
    EXPECT_TRUE(ButtonUIObject::_convertB7SnapDict(Value::dictionary({{"val", true}})).isNull());
    auto t = button(ButtonUIObject::kToggle);
    t->loadSnapshot(converted);
    EXPECT_TRUE(t->boolValue());
    EXPECT_EQ(t->receiverArray()->count(), 1u);

    // And a full round trip keeps the state, receivers, senders and presets.
    sender(t, kDataSenderTypeOSC, 1);
    // The preset is filled before the full snapshot is taken, so that the comparison below covers
    // a preset with contents.
    t->createNewPreset()->setSnap(t->createLocalSnapshot());
    const Value snap = t->createSnapshot();
    auto copy = button(ButtonUIObject::kToggle);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->createSnapshot(), snap);
}

TEST_F(ButtonPresetTest, PresetSnapshotsKeepTheirRestoreFlag) {
    auto t = button(ButtonUIObject::kToggle);
    auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(t->createNewPreset());
    ASSERT_TRUE(p);
    // A new preset writes just its name: its flag is 7, the default, which is left out.
    EXPECT_EQ(p->createSnapshot(), Value::dictionary({{"nam", "1"}}));
    struct Case {
        Value snap;
        // The key prstUpdFl2 wins when both are there. The older prstUpdFl is translated: 1
        // becomes 5, which is state (1) plus receivers (4).
        int32_t flag;
    } cases[] = {
        {Value::dictionary({{"prstUpdFl", 1}}), 5},
        {Value::dictionary({{"prstUpdFl2", 2}, {"prstUpdFl", 1}}), 2},
        {Value::dictionary(), 7},
    };
    for (const auto& c : cases) {
        // The same preset is loaded each time, so the empty snapshot shows that a missing flag
        // goes back to 7 and does not keep the 2 from the case before.
        p->loadSnapshot(c.snap);
        EXPECT_EQ(p->presetUpdateFlag(), c.flag) << c.snap.toString();
        EXPECT_EQ(p->createSnapshot().has("prstUpdFl2"), c.flag != 7);
    }
}

TEST_F(ButtonPresetTest, ATriggerRestoresWhatItsFlagSays) {
    struct Case {
        // A sum of bits: 1 restores the state, 2 the senders and 4 the receivers. So 6 brings
        // senders and receivers but leaves the state alone, and 7 brings all three.
        int32_t flag;
        bool state, senders, receivers;
    } cases[] = {{1, true, false, false}, {6, false, true, true}, {7, true, true, true}, {4, false, false, true}};
    for (const auto& c : cases) {
        // The source has all three parts: it is on and has one sender and one receiver. The target
        // below starts off and is given none, so whatever it ends up with came from the preset.
        auto source = button(ButtonUIObject::kToggle);
        source->setBoolValue(true);
        sender(source, kDataSenderTypeOSC, 1);
        receiver(source, "/OSC/stored");
        const Value stored = source->createLocalSnapshot();

        auto t = button(ButtonUIObject::kToggle);
        auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(t->createNewPreset());
        p->setSnap(stored);
        p->setPresetUpdateFlag(c.flag);
        // Loaded before the path and the enabled flag are set, so that nothing in the snapshot can
        // replace them.
        p->nodeReceiver()->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
        const std::string trigger = uniquePath("/OSC/trigger");
        p->nodeReceiver()->setSrcString(trigger);
        p->nodeReceiver()->setEnabled(true);
        sendFloat(trigger, 1.0);  // reaches the button on the main thread
        // The trigger is handled on the main queue, so the test has to run that queue itself. The
        // flag shows that this preset was taken, and the drain finishes what is still queued
        // before the results are read.
        EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return t->localPresetUpdateFlag() == c.flag; }, 5));
        dispatch::drainMainQueue();
        EXPECT_EQ(t->boolValue(), c.state) << c.flag;
        EXPECT_EQ(t->senderArray()->count(), c.senders ? 1u : 0u) << c.flag;
        EXPECT_EQ(t->receiverArray()->count(), c.receivers ? 1u : 0u) << c.flag;
        // Even an empty full snapshot sets the flag back to 7; otherwise the last preset's limits
        // would stay with the button.
        t->loadSnapshot(Value::dictionary());
        EXPECT_EQ(t->localPresetUpdateFlag(), 7) << "a full load restores everything again";
    }
}

TEST_F(ButtonPresetTest, PresetLabelsFollowTheirTriggerAndTheInspection) {
    auto t = button(ButtonUIObject::kToggle);
    auto view = FakeView::make();
    t->addView(view);
    auto p = t->createNewPreset();
    ASSERT_EQ(p->spriteLabels().size(), 1u);
    // Reads the colour afresh at each call, as the label's attributes change with the trigger and
    // the inspection. It takes the first label, hence the check on the size above.
    auto colorOf = [&] { return p->spriteLabels()[0]->fontAttributes()["NSColor"]; };
    const Value dict = ButtonUIObject::_generateDefaultColorDict();
    EXPECT_EQ(colorOf(), dict["unselected"]["unsync"]["presetTextAttribs"]["NSColor"]);
    p->nodeReceiver()->setSrcString(uniquePath("/OSC/label"));
    p->nodeReceiver()->setEnabled(true);
    EXPECT_EQ(colorOf(), dict["unselected"]["sync"]["presetTextAttribs"]["NSColor"]);
    // Switched off again before the inspection, so that the next colour differs from the first one
    // by the inspection alone.
    p->nodeReceiver()->setEnabled(false);
    t->setInspected(true);
    EXPECT_EQ(colorOf(), dict["selected"]["unsync"]["presetTextAttribs"]["NSColor"]);
    t->setInspected(false);
}

// The inspector's tables follow every change of what they list, however it came.
TEST_F(ButtonPresetTest, TheInspectorTablesReloadWhenTheirListsOrNodesChange) {
    auto tables = std::make_shared<CountingInspectorHook<TablesInspectorHook>>();
    // The hook goes onto the inspector instance that the buttons use and is there before the
    // button is inspected. It counts reloads until the end of the test.
    const ScopedInspectorHook showTables(ButtonUIObject::inspectorInstance(), tables);
    auto t = button(ButtonUIObject::kToggle);
    auto r = receiver(t, "/OSC/tables");
    auto ds = sender(t, kDataSenderTypeOSC, 1);
    t->createNewPreset();
    t->setInspected(true);
    auto space = OSCAddressSpace::mainAddressSpace();
    const std::string renamed = uniquePath("/OSC/renamed");
    // The order matters: the deletion needs the node under its new name, and the sender's details
    // have to change while the sender is still in the list. An ASSERT in one of these lambdas
    // leaves just that lambda, so the loop goes on.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"node renamed", [&] { ASSERT_TRUE(space->renameAddress(r->srcString(), renamed)); }},
        {"node deleted", [&] { ASSERT_TRUE(space->setNode(nullptr, renamed)); }},
        {"echo velocity", [&] { t->setEchoNoteOnVel(90); }},
        {"sender details", [&] { t->senderDetailsChanged(ds); }},
        {"sender deleted", [&] { t->deleteSenderAtIndex(0); }},
        {"receiver deleted", [&] { t->deleteReceiverAtIndex(0); }},
        {"preset deleted", [&] { t->deletePresetAtIndex(0); }},
    };
    for (const auto& [what, change] : changes) {
        // Cleared before each change, so that a reload caused by an earlier one cannot count for
        // this one. More than one reload per change is accepted.
        tables->reloads = 0;
        change();
        EXPECT_GE(tables->reloads, 1) << what;
    }
    t->setInspected(false);
}

// An owner that keeps receivers off its own output paths (a feedback-loop guard).
class LoopGuard : public Object, public ButtonUIObjDelegateProtocol, public KXSliderDelegateProtocol {
    // Lets the factory behind makeObject reach the protected constructor.
    friend struct ::ObjectFactory;

public:
    static Ref<LoopGuard> make() { return makeObject<LoopGuard>(); }
    bool isReceiverPathSafeForButton(BoolNodeReceiver*, const std::string& path, ButtonUIObject*) override {
        // rfind from position 0 can match at the start alone, which makes this a prefix test:
        // "/OSC/own/1" is refused and "/OSC/other/1" is allowed.
        return path.rfind("/OSC/own", 0) != 0;
    }
    bool isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path, SliderUIObject*) override {
        return path.rfind("/OSC/own", 0) != 0;
    }

protected:
    LoopGuard() = default;
};

TEST_F(ButtonPresetTest, APresetTriggerKeepsOffThePathsItsItemRefuses) {
    auto guard = LoopGuard::make();
    auto b = button(ButtonUIObject::kToggle);
    auto s = SliderUIObject::make();
    const Ref<KXUIObject> items[] = {b, s};
    for (const auto& item : items) {
        // The guard is set on the item, not on the preset, and before any path is given: the
        // preset's trigger has to ask its item's delegate.
        item->setDelegate(guard);
        auto trigger = item->createNewPreset()->nodeReceiver();
        const std::string refused = uniquePath("/OSC/own"), allowed = uniquePath("/OSC/other");
        trigger->setSrcString(refused);
        EXPECT_NE(trigger->srcString(), refused) << item->description();
        // The same trigger then takes an allowed path, so a refusal does not block later ones.
        trigger->setSrcString(allowed);
        EXPECT_EQ(trigger->srcString(), allowed) << item->description();
    }
}

}  // namespace
