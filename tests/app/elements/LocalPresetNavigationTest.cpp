// The local preset list's navigation receivers (moves, positions, indices and names, bad numbers
// from the network), triggers from receive threads, the echoes and data senders of a trigger,
// the label colours, the snapshot with its navigation receivers, the older format, and the
// lock order between triggers, theme redraws and preset edits, and the navigation receivers made
// on first use.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <thread>

#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/control/ReceiverTestSupport.h"
#include "tests/app/elements/LocalPresetTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UniquePath.h"

namespace {
using lptest::PlainView;
using lptest::Target;

// The list has one target, which keeps a value and counts its loads. A test navigates or triggers,
// then checks the name of the last-triggered preset, and the load count where the name alone
// cannot tell a repeated trigger from none.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch belongs to the class, not to a list, so it is set for each test whatever an
        // earlier one left. The write mode test depends on it.
        LocalPresetUIObject::setGlobalDisableAfterWrite(true);
        list = LocalPresetUIObject::make();
        target = Target::make();
        ASSERT_TRUE(list->addPresetTarget(target, "t"));
    }
    void TearDown() override { dispatch::drainMainQueue(); }
    // n presets; preset k holds the value k + 1. Nothing is left triggered.
    void makePresets(int n) {
        for (int k = 0; k < n; ++k) {
            // The plus button stores what the target holds at that moment, so the value is set
            // first. With n = 3 the presets are named "1", "2" and "3" and hold 1, 2 and 3.
            target->value = k + 1;
            list->plusButtonUsed();
        }
        list->loadSnapshot(list->createSnapshot());  // forgets the last-triggered preset
        // Neither 0 nor a zero count can come from loading one of these presets, so a later load
        // shows in both.
        target->value = 0;
        target->loads = 0;
    }
    // "none" cannot be mistaken for a preset made here, as those are named by number.
    std::string last() const { return list->lastTriggeredPresetName().value_or("none"); }
    void feed(const Ref<FloatNodeReceiver>& r, double x) { list->floatReceiverValueReceived(r.get(), x); }

    Ref<LocalPresetUIObject> list;
    Ref<Target> target;
};

// Every case navigates a list of three. Where nothing should happen, a preset is triggered first
// and must still be the last one afterwards.
TEST_F(NavigationTest, EachReceiverPicksItsPreset) {
    struct Case {
        const char* what;
        const char* before;  // the preset triggered first, or nullptr
        std::function<void(LocalPresetUIObject&)> navigate;
        const char* expected;
    } cases[] = {
        {"up with none triggered goes to the last", nullptr,
         [](LocalPresetUIObject& l) { l.boolReceiverValueReceived(l.moveUpReceiver().get(), true); }, "3"},
        {"down with none triggered goes to the second", nullptr,
         [](LocalPresetUIObject& l) { l.boolReceiverValueReceived(l.moveDownReceiver().get(), true); }, "2"},
        {"up from the first wraps", "1",
         [](LocalPresetUIObject& l) { l.boolReceiverValueReceived(l.moveUpReceiver().get(), true); }, "3"},
        {"down from the last wraps", "3",
         [](LocalPresetUIObject& l) { l.boolReceiverValueReceived(l.moveDownReceiver().get(), true); }, "1"},
        {"a boolean NO does nothing", "2",
         [](LocalPresetUIObject& l) { l.boolReceiverValueReceived(l.moveDownReceiver().get(), false); }, "2"},
        {"toggle up from the first", "1",
         [](LocalPresetUIObject& l) { l.boolReceiverToggleReceived(l.moveUpReceiver().get()); }, "3"},
        {"position 1.0 is the third", nullptr,
         [](LocalPresetUIObject& l) { l.floatReceiverValueReceived(l.floatPosReceiver().get(), 1.0); }, "3"},
        {"position 0.5 is the second", nullptr,
         [](LocalPresetUIObject& l) { l.floatReceiverValueReceived(l.floatPosReceiver().get(), 0.5); }, "2"},
        {"index 0 is the first", nullptr,
         [](LocalPresetUIObject& l) { l.floatReceiverValueReceived(l.indexReceiver().get(), 0); }, "1"},
        {"index 3 is past the end", "2",
         [](LocalPresetUIObject& l) { l.floatReceiverValueReceived(l.indexReceiver().get(), 3); }, "2"},
        {"index -0.5 truncates to the first", nullptr,
         [](LocalPresetUIObject& l) { l.floatReceiverValueReceived(l.indexReceiver().get(), -0.5); }, "1"},
        {"a name", nullptr,
         [](LocalPresetUIObject& l) { l.stringReceiverValueReceived(l.itemNameReceiver().get(), "3"); }, "3"},
        {"a name no preset bears", "1",
         [](LocalPresetUIObject& l) { l.stringReceiverValueReceived(l.itemNameReceiver().get(), "x"); }, "1"},
    };
    makePresets(3);
    for (const auto& c : cases) {
        // Reloading the list's own snapshot forgets the last trigger. Otherwise a case with no
        // starting preset would begin from wherever the previous case ended.
        list->loadSnapshot(list->createSnapshot());
        if (c.before) list->presetTriggered(list->presetAtIndex(list->indexOfPresetNamed(c.before)));
        c.navigate(*list);
        EXPECT_EQ(last(), c.expected) << c.what;
    }
}

// Numbers from the network that are not finite are ignored and huge ones clamped as doubles
// before they become indices (the old truncation was undefined for them); the list keeps its
// preset unless the clamped value still names one.
TEST_F(NavigationTest, NonFiniteAndHugeNumbersAreIgnoredOrClamped) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // True feeds the position receiver, false the index receiver.
        bool position;
        double x;
        const char* expected;
    } cases[] = {
        {"NaN position", true, nan, "2"},
        {"inf position", true, inf, "2"},
        {"-inf position", true, -inf, "2"},
        {"1e12 position is the last", true, 1e12, "3"},
        {"-1e12 position is the first", true, -1e12, "1"},
        {"NaN index", false, nan, "2"},
        {"inf index", false, inf, "2"},
        {"1e12 index", false, 1e12, "2"},
        {"-1e12 index", false, -1e12, "2"},
    };
    makePresets(3);
    for (const auto& c : cases) {
        // Each case starts on the second preset, so a move to either end would show. The count is
        // cleared afterwards so that this trigger is not taken for one made by the number.
        list->presetTriggered(list->presetAtIndex(1));
        target->loads = 0;
        feed(c.position ? list->floatPosReceiver() : list->indexReceiver(), c.x);
        EXPECT_EQ(last(), c.expected) << c.what;
        // The name "2" would also result from triggering the second preset again, so the load
        // count has to prove that nothing ran. An index of 1e12 is still past the end after
        // clamping and so names no preset, while a position clamps to the last one.
        if (std::string(c.expected) == "2") {
            EXPECT_EQ(target->loads, 0) << c.what << ": nothing triggered";
        }
    }
}

TEST_F(NavigationTest, DecimalAndNameNavigationSkipTheCurrentPreset) {
    makePresets(2);
    list->presetTriggered(list->presetAtIndex(1));
    target->loads = 0;
    // With two presets 0.9 falls on the second, which is already current, and so does the name "2"
    // below. Both are dropped as duplicates.
    feed(list->floatPosReceiver(), 0.9);
    list->stringReceiverValueReceived(list->itemNameReceiver().get(), "2");
    EXPECT_EQ(target->loads, 0);
    list->setSkipDupNavTriggers(false);
    // With the check off, index 1 triggers the current preset again, which gives the first load.
    feed(list->indexReceiver(), 1);
    EXPECT_EQ(target->loads, 1);
    // The random choice may fall on either preset, so only the number of loads can be checked, not
    // the name.
    list->boolReceiverValueReceived(list->randomReceiver().get(), true);
    EXPECT_EQ(target->loads, 2) << "random has no duplicate check";
}

// A nil trigger from a receive thread used to replace the pending preset while the main
// thread was still told to come: preset 2 was lost.
TEST_F(NavigationTest, NilTriggerKeepsThePendingPreset) {
    makePresets(3);
    // A trigger from another thread is now held as pending and carried out by the main queue
    // instead of on the calling thread.
    list->setTriggerOnMain(true);
    // The thread is joined before the main queue runs, so both triggers have arrived by the time
    // the pending preset is picked up.
    std::thread([&] {
        list->presetTriggered(list->presetAtIndex(1));
        list->presetTriggered(nullptr);
    }).join();
    dispatch::runMainQueueUntil([&] { return target->loads.load() > 0; }, 10);
    // The wait ends at the first load. Draining afterwards lets a second load, if one was queued,
    // show up in the count of 1.
    dispatch::drainMainQueue();
    EXPECT_EQ(last(), "2");
    EXPECT_EQ(target->value, 2);
    EXPECT_EQ(target->loads, 1);
}

TEST_F(NavigationTest, TriggerEchoesItsPlaceAndSendsItsPosition) {
    auto outputs = std::make_shared<LoopbackSenderOutputs>();
    outputs->midi = {LoopbackMIDIOutput::make("Dev 1 Out")};
    outputs->osc = {LoopbackOSCOutPort::make("A", "127.0.0.1", 7000)};
    // The loopback outputs go in before any sender is made, so that port index 0 below is the
    // loopback port and not a device of the machine.
    SenderOutputs::setShared(outputs);
    // Reads the first value of the receiver's echo. It gives -1 when there is no OSC message or
    // the message is empty, which no expected position or index equals.
    auto echoed = [](const Ref<KXNodeReceiver>& r) {
        const KXNodeReceiver::EchoMessage msg = r->echoMsg();
        const auto* m = std::get_if<Ref<OSCMessage>>(&msg);
        return m && *m && (*m)->valueCount() > 0 ? (*m)->valueAtIndex(0)->calculateDoubleValue() : -1.0;
    };
    struct Case {
        int presets;
        int triggered;
        // The position is the index over the number of presets less one: the second of three gives
        // 1 / 2 = 0.5, sent as MIDI 63 because 0.5 * 127 = 63.5 is cut down. With one preset that
        // divisor would be 0, so the case has its own values.
        double position, index;
        int midiValue;
        double oscValue;
    } cases[] = {
        {2, 1, 1.0, 1, 127, 1.0},
        {1, 0, 0.0, 0, 127, 1.0},  // a single preset echoes 0 but sends full scale
        {3, 1, 0.5, 1, 63, 0.5},
    };
    for (const auto& c : cases) {
        // Called again by hand to give each case a new list and target. Senders or presets of the
        // previous case would otherwise add messages to the counts below.
        SetUp();
        makePresets(c.presets);
        // Only a receiver with an OSC source gives an OSC echo, so both get an address before the
        // trigger.
        for (const auto& r : std::vector<Ref<KXNodeReceiver>>{list->floatPosReceiver(), list->indexReceiver()})
            r->setSrcString("/OSC/lp/echo");
        auto midi = list->createNewSender();
        midi->useMIDI();
        midi->switchToOutPortAtIndex(0);
        midi->midiSender()->setSenderType(4);  // controller
        auto osc = list->createNewSender();
        osc->useOSC();
        osc->switchToOutPortAtIndex(0);
        osc->oscSender()->setMsgAddress("/out");
        EXPECT_EQ(osc->oscSender()->senderType(), 4) << "float by default";
        osc->oscSender()->setNormalizeFlag(true);
        // Cleared just before the trigger, so that anything sent while the senders were set up is
        // not counted with it.
        outputs->midi[0]->clear();
        outputs->osc[0]->clear();
        list->presetTriggered(list->presetAtIndex(c.triggered));
        EXPECT_DOUBLE_EQ(echoed(list->floatPosReceiver()), c.position) << c.presets;
        EXPECT_DOUBLE_EQ(echoed(list->indexReceiver()), c.index) << c.presets;
        const auto sent = outputs->midi[0]->sent();
        ASSERT_EQ(sent.size(), 1u) << c.presets;
        // 176 is the MIDI status of a control change, and the last number is the value that
        // follows the position.
        EXPECT_EQ(sent[0], (KXMIDIMessage{176, 0, 0, uint8_t(c.midiValue)})) << c.presets;
        const auto out = outputs->osc[0]->sent();
        ASSERT_EQ(out.size(), 1u) << c.presets;
        EXPECT_FLOAT_EQ(float(out[0]->valueAtIndex(0)->calculateDoubleValue()), float(c.oscValue)) << c.presets;
    }
    // The shared outputs outlive the test, so the loopbacks are taken out again for the tests that
    // follow.
    SenderOutputs::setShared(nullptr);
}

TEST_F(NavigationTest, WriteModeIsTheEditButtonAndEndsAfterAWrite) {
    makePresets(1);
    list->editButtonObject()->setBoolValue(true);
    EXPECT_TRUE(list->writeMode());
    // In write mode a trigger goes the other way: the preset takes the target's 42 instead of
    // loading its stored 1 into it.
    target->value = 42;
    list->presetTriggered(list->presetAtIndex(0));
    EXPECT_FALSE(list->editButtonObject()->boolValue()) << "the global switch ends write mode";
    // The target is set to 0 so that the 42 found after the second trigger can only have come from
    // the preset. It also shows that this trigger loaded, as write mode was already over.
    target->value = 0;
    list->presetTriggered(list->presetAtIndex(0));
    EXPECT_EQ(target->value, 42);
    EXPECT_EQ(list->plusButtonObject()->title(), "+");
    EXPECT_EQ(list->editButtonObject()->title2(), "W");
}

TEST_F(NavigationTest, LastTriggeredLabelIsRedUntilDeleted) {
    makePresets(2);
    // Gives no colour when the preset has no label or the label has no colour set, so the
    // comparisons with red hold for those presets too.
    auto colour = [](const Ref<KXUIObjectPreset>& p) {
        return keyedarchive::colorFromValue(
            p->spriteLabels().empty() ? Value() : p->spriteLabels()[0]->fontAttributes()["NSColor"]);
    };
    // Labels exist per view: give the list one.
    auto view = std::make_shared<PlainView>();
    list->addView(view);
    list->presetTriggered(list->presetAtIndex(1));
    const auto red = colour(list->presetAtIndex(1));
    ASSERT_TRUE(red);
    EXPECT_EQ(*red, ui::Color(1, 0, 0, 1));
    EXPECT_NE(colour(list->presetAtIndex(0)), red);
    // The red preset is deleted and a new one takes its place at index 1. The red must go with the
    // preset and not stay with the position, or the new label would show a trigger that never
    // happened.
    list->deletePresetAtIndex(1);
    list->createNewPreset();
    EXPECT_FALSE(list->lastTriggeredPreset());
    for (int i = 0; i < 2; ++i) EXPECT_NE(colour(list->presetAtIndex(i)), red) << i;
    list->removeView(view);
}

TEST_F(NavigationTest, SnapshotRoundTripsTheNavigationReceivers) {
    EXPECT_EQ(list->createSnapshot(), Value::dictionary()) << "a default list saves nothing";
    makePresets(2);
    list->floatPosReceiver()->setSrcString("/OSC/lp/pos");
    list->floatPosReceiver()->setEnabled(true);
    list->itemNameReceiver()->setSrcString("/OSC/lp/name");
    list->itemNameReceiver()->setEnabled(true);
    list->editButtonObject()->setBoolValue(true);
    const Value snap = list->createSnapshot();
    EXPECT_TRUE(snap.has("floatPosReceiver"));
    EXPECT_TRUE(snap.has("itemNameReceiver"));
    // Only receivers that differ from their default are stored. The index receiver was not
    // touched, so its key is left out.
    EXPECT_FALSE(snap.has("indexReceiver"));
    EXPECT_TRUE(snap["edit"].isDictionary());

    auto copy = LocalPresetUIObject::make();
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->floatPosReceiver()->srcString(), "/OSC/lp/pos");
    EXPECT_TRUE(copy->floatPosReceiver()->enabled());
    EXPECT_FALSE(copy->floatPosReceiver()->scaleFlag()) << "navigation receivers stay unscaled";
    EXPECT_FALSE(copy->indexReceiver()->normalizedFlag());
    EXPECT_TRUE(copy->itemNameReceiver()->enabled());
    EXPECT_TRUE(copy->usingAReceiver());
    EXPECT_FALSE(copy->writeMode()) << "a list comes back in read mode";
    EXPECT_EQ(copy->presetNames(), (std::vector<std::string>{"1", "2"}));
    Value again = copy->createSnapshot();
    // The original was saved in write mode and the copy came back in read mode, so "edit" differs
    // by design. It is removed from both before the rest is compared.
    again.remove("edit");
    Value expected = snap;
    expected.remove("edit");
    EXPECT_EQ(again, expected);

    // Loading an empty dictionary resets what it does not mention: receivers enabled by the
    // earlier load are turned off again, and the list counts as default.
    copy->loadSnapshot(Value::dictionary());
    EXPECT_FALSE(copy->floatPosReceiver()->enabled());
    EXPECT_TRUE(copy->defaultState());
}

TEST_F(NavigationTest, OlderListsConvert) {
    // The first entry has a title and a stored snapshot. The second has a title only, so it
    // carries nothing to trigger or load and does not survive the conversion.
    const Value older = Value::dictionary(
        {{"readWriteButton", Value::dictionary({{"buttonValue", 1}})},
         {"itemArray", Value::array({Value::dictionary({{"superSnap", Value::dictionary({{"title", "A"}})},
                                                        {"storedSnapshot", Value::dictionary({{"t", 1}})}}),
                                     Value::dictionary({{"superSnap", Value::dictionary({{"title", "B"}})}})})}});
    EXPECT_TRUE(LocalPresetUIObject::_isB7SnapDict(older));
    // The old keys map to the present ones: "readWriteButton" becomes "edit", "itemArray" becomes
    // "prsts", and the title inside "superSnap" becomes the preset's "nam".
    const Value converted = LocalPresetUIObject::_convertB7SnapDict(older);
    EXPECT_TRUE(converted["edit"].isDictionary());
    ASSERT_EQ(converted["prsts"].size(), 1u) << "an entry with neither receiver nor snapshot is dropped";
    EXPECT_EQ(converted["prsts"].at(0)["nam"].asString(), "A");
    // The fallback is true, so a converted receiver that lacked "norm" would fail here instead of
    // passing as false.
    EXPECT_EQ(converted["indexReceiver"]["norm"].toBool(true), false);
    EXPECT_FALSE(converted.has("randomReceiver"));
}

// Triggers from a MIDI thread, theme redraws on main and preset edits on a third thread: the
// last-triggered lock was held while walking the presets under their lock in one order and
// taken inside that walk in the other, which deadlocked with a writer waiting.
TEST_F(NavigationTest, TriggersRedrawsAndEditsDoNotDeadlock) {
    makePresets(4);
    auto view = std::make_shared<PlainView>();
    list->addView(view);
    std::atomic<bool> done{false};
    // The three start together, so triggers, walks and waiting writers overlap from the first.
    std::latch start(3);
    // A deadlock would never return by itself, so the whole run has a limit of 120 seconds and
    // fails by name when it is exceeded.
    testenv::finishWithin(std::chrono::seconds(120), "triggers against redraws and edits", [&] {
        std::thread midi([&] {
            start.arrive_and_wait();
            // The presets are taken in turn and the flag alternates, so both ways of handling a
            // trigger run against the walks and edits.
            for (int i = 0; i < 20000; ++i)
                list->presetTriggeredLoadOrModifySnapshot(list->presetAtIndex(i % 4), i & 1);
            // This ends the other two loops. It has to be set after the last trigger, so that
            // redraws and edits go on for as long as triggers arrive.
            done = true;
        });
        std::thread edits([&] {
            start.arrive_and_wait();
            while (!done) {
                list->createNewPreset();
                // The new preset goes to the end, at index 4, and is the one removed. Indices 0 to
                // 3 therefore stay valid for the triggering thread, and the list is back at four
                // presets when the loop ends.
                list->deletePresetAtIndex(4);
            }
        });
        start.arrive_and_wait();
        while (!done) NotificationCenter::defaultCenter().post("KXRedrawButtonsNotification");
        midi.join();
        edits.join();
    });
    list->removeView(view);
    EXPECT_EQ(list->presetArray()->count(), 4u);
}
}  // namespace

namespace {
// What the receivers' inspectors are asked to show.
class InspectorProbe : public ReceiverInspectorHook {
public:
    void setNeedsRefresh(bool) override {}
    // Both ways of inspecting write to the same list, so a test sees what was shown and in which
    // order, but not whether it replaced or joined the objects before it.
    void inspectThisObject(const Ref<Object>& obj) override { shown.push_back(obj.get()); }
    void inspectThisObjectToo(const Ref<Object>& obj) override { shown.push_back(obj.get()); }
    void uninspectThisObject(const Object* obj) override { hidden.push_back(obj); }
    void uninspectAll() override { ++cleared; }
    Ref<Object> firstInspectedObject() const override { return nullptr; }
    // Plain pointers, kept only to be compared for identity. They own nothing, so the receivers
    // must be kept alive by the list under test.
    std::vector<const Object*> shown, hidden;
    int cleared = 0;
};

TEST_F(NavigationTest, TheInspectorIsShownTheTriggersAndNavigationReceivers) {
    makePresets(2);
    auto booleans = std::make_shared<InspectorProbe>();
    auto decimals = std::make_shared<InspectorProbe>();
    const ScopedInspectorHook showBooleans(BoolNodeReceiver::inspectorInstance(), booleans);
    const ScopedInspectorHook showDecimals(FloatNodeReceiver::inspectorInstance(), decimals);
    // The list has presets 0 and 1, so of these three indices only the first names one. One
    // trigger is shown in all, and the calls clear the inspector twice, so no receiver of an
    // earlier choice stays on view.
    list->inspectPresetTriggerAtIndex(1);
    list->inspectPresetTriggerAtIndex(2);
    list->inspectPresetTriggerAtIndex(kNotFound);
    EXPECT_EQ(booleans->shown, (std::vector<const Object*>{list->presetAtIndex(1)->nodeReceiver().get()}));
    EXPECT_EQ(booleans->cleared, 2);
    // Index 3 is the position receiver, which takes decimals, so it must reach the decimal
    // inspector and not the boolean one.
    list->inspectNavReceiverAtIndex(3);
    EXPECT_EQ(decimals->shown, (std::vector<const Object*>{list->floatPosReceiver().get()}));
    for (int32_t i = 0; i < LocalPresetUIObject::kNavReceiverCount; ++i) EXPECT_TRUE(list->navReceiverAtIndex(i));
    // Valid indices run from 0 to 5, and the first one past them gives null.
    EXPECT_FALSE(list->navReceiverAtIndex(6));
}
TEST_F(NavigationTest, NavigationReceiversAreMadeOnFirstUseAndStoredAsFreshOnes) {
    // The live receivers the list is the delegate of.
    auto madeFor = [](const Ref<LocalPresetUIObject>& l) { return receivertest::receiversDelegatedTo(l); };
    // Comparing the stored bytes is stricter than comparing values, since a difference in how an
    // entry is written also counts.
    const auto bytes = receivertest::binaryBytes;
    // Asking for a description fetches the receiver and so makes it. This may only be called on
    // the unmade list after the checks that it has none.
    auto descriptions = [](const LocalPresetUIObject& l) {
        std::vector<std::string> d;
        for (int32_t i = 0; i < LocalPresetUIObject::kNavReceiverCount; ++i)
            d.push_back(l.navReceiverAtIndex(i)->receiverDescription());
        return d;
    };
    // What a list goes through without a navigation receiver being set: one that never made them
    // stores it as one with fresh receivers does, and makes them with the same descriptions.
    struct Case {
        const char* what;
        std::function<void(LocalPresetUIObject&)> set;
    };
    const Case cases[] = {
        {"fresh", [](LocalPresetUIObject&) {}},
        {"described and triggered",
         [](LocalPresetUIObject& l) {
             l.setUIItemDescription("Layer 1 FX");
             l.plusButtonUsed();
             l.presetTriggered(l.presetAtIndex(0));
         }},
        {"velocities, reset and uninspected",
         [](LocalPresetUIObject& l) {
             l.setEchoNoteOffVel(3);
             l.resetToDefault();
             l.setInspected(false);
             l.inspectNavReceiverAtIndex(-1);
         }},
        {"loaded without navigation keys",
         [](LocalPresetUIObject& l) {
             // The value for "moveUpReceiver" is a string, so the key is present but holds no
             // receiver. It must neither make the receivers nor change what is stored.
             l.loadSnapshot(Value::dictionary({{"skpDupNvTr", false}, {"moveUpReceiver", "not a dictionary"}}));
             l.resendLastEchoMsg();
         }},
    };
    for (const auto& c : cases) {
        auto unmade = LocalPresetUIObject::make();
        c.set(*unmade);
        // The step has run, yet no receiver may exist. The question whether a receiver is in use
        // must also be answered without making one.
        EXPECT_EQ(madeFor(unmade), 0) << c.what;
        EXPECT_FALSE(unmade->usingAReceiver()) << c.what;
        auto made = LocalPresetUIObject::make();
        // Asking for one receiver makes all six. It is done before the step, so that this list
        // goes through it with live receivers, as the standard to compare with.
        made->moveUpReceiver();
        EXPECT_EQ(madeFor(made), 6) << c.what;
        c.set(*made);
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
        EXPECT_EQ(unmade->defaultState(), made->defaultState()) << c.what;
        EXPECT_EQ(descriptions(*unmade), descriptions(*made)) << c.what;
        // The descriptions just read have made the six receivers. The snapshot is taken again
        // below because making them late must not change what the list stores.
        EXPECT_EQ(madeFor(unmade), 6) << c.what;
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
        unmade->prepareToBeDeleted();
        made->prepareToBeDeleted();
    }

    // A stored receiver that is set makes them, and drives the list.
    makePresets(3);
    // The address space is shared by the whole process, so a unique path keeps receivers of other
    // tests from answering.
    const std::string up = testenv::uniquePath("/OSC/lp/up");
    list->moveUpReceiver()->setSrcString(up);
    list->moveUpReceiver()->setEnabled(true);
    const Value snap = list->createSnapshot();
    ASSERT_TRUE(snap.has("moveUpReceiver"));
    // The first list listens on the same path, so it is torn down before the copy is loaded and
    // the message can drive only the copy.
    list->prepareToBeDeleted();
    auto q = LocalPresetUIObject::make();
    EXPECT_EQ(madeFor(q), 0);
    q->loadSnapshot(snap);
    EXPECT_EQ(madeFor(q), 6);
    EXPECT_TRUE(q->usingAReceiver());
    EXPECT_EQ(bytes(q->createSnapshot()), bytes(snap));
    // 1 and then 0, as a button pressed and let go. Only the 1 moves the list: if the 0 counted
    // too, the copy would go up twice and end on "2".
    for (double v : {1.0, 0.0}) {
        auto msg = OSCMessage::createWithAddress(up);
        msg->addValue(OSCValue::createWithDouble(v));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    }
    dispatch::drainMainQueue();
    EXPECT_EQ(q->lastTriggeredPresetName().value_or("none"), "3") << "up with none triggered goes to the last";

    // Threads asking at once share one set; a torn-down list makes none.
    auto shared = LocalPresetUIObject::make();
    // Sized beforehand because each thread writes its own element through the reference r. The
    // vector must not grow until all of them are joined.
    std::vector<Ref<FloatNodeReceiver>> seen(4);
    std::vector<std::thread> askers;
    for (auto& r : seen) askers.emplace_back([&] { r = shared->floatPosReceiver(); });
    for (auto& t : askers) t.join();
    // Two threads that each made a set would hold different objects. The count of six below also
    // shows that no second set was made and left behind.
    for (const auto& r : seen) EXPECT_EQ(r, seen.front());
    EXPECT_EQ(madeFor(shared), 6);
    auto gone = LocalPresetUIObject::make();
    // Teardown comes before the first request here. A list that made receivers at this point would
    // be left as their delegate with no later teardown to release them, so it gives null.
    gone->prepareToBeDeleted();
    EXPECT_FALSE(gone->itemNameReceiver());
    EXPECT_FALSE(gone->navReceiverAtIndex(0));
    EXPECT_EQ(madeFor(gone), 0);
    q->prepareToBeDeleted();
    shared->prepareToBeDeleted();
}
}  // namespace
