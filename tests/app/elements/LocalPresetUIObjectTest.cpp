// The local preset list: targets save and recall their parts, write mode, names, deletion,
// its own snapshot (round trip and stored snapshots of the wrong kinds, an entry that is no
// preset kept for the next save) and triggers from receive threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/ground/KeptEntries.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/elements/LocalPresetTestSupport.h"

namespace {
using lptest::Target;

// Drives a preset list through its public calls and checks what reaches two number-holding targets
// and a trigger delegate. The fixture registers the targets under "a" (value 1) and "b" (value
// 10), so a save gathers one part per key and a trigger hands the parts back by key. The delegate
// notes the list's last triggered name inside the callback, which shows that the list has set the
// name before it notifies. The later tests load snapshots into the list and trigger it from a
// second thread, where the main queue must be run before anything is applied.
class Delegate : public Object, public LocalPresetDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Delegate> make() { return makeObject<Delegate>(); }
    void localPresetTriggered(LocalPresetUIObject* list) override {
        ++triggered;
        name = list->lastTriggeredPresetName().value_or("");
    }
    std::atomic<int> triggered{0};
    std::string name;

protected:
    Delegate() = default;
};

struct LocalPresetUIObjectTest : ::testing::Test {
    void SetUp() override {
        list = LocalPresetUIObject::make();
        a = Target::make(1);
        b = Target::make(10);
        delegate = Delegate::make();
        ASSERT_TRUE(list->addPresetTarget(a, "a"));
        ASSERT_TRUE(list->addPresetTarget(b, "b"));
        list->setDelegate(delegate);
        // The switch is static and so shared by all lists. Setting it for each test keeps a value
        // left by another test from deciding whether write mode ends itself.
        LocalPresetUIObject::setGlobalDisableAfterWrite(true);
    }
    Ref<LocalPresetUIObject> list;
    Ref<Target> a, b;
    Ref<Delegate> delegate;
};

TEST_F(LocalPresetUIObjectTest, SavingStoresEveryTargetAndRecallingLoadsThem) {
    Ref<KXUIObjectPreset> first = list->plusButtonUsed();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->presetName(), "1");
    EXPECT_EQ(first->snap(),
              Value::dictionary({{"a", Value::dictionary({{"v", 1.0}})}, {"b", Value::dictionary({{"v", 10.0}})}}));
    EXPECT_EQ(list->lastTriggeredPresetName(), "1") << "a new preset is the one triggered";
    EXPECT_EQ(a->loads, 0) << "saving loads nothing";

    a->value = 2;
    b->value = 20;
    Ref<KXUIObjectPreset> second = list->plusButtonUsed();
    EXPECT_EQ(second->presetName(), "2");

    list->presetTriggered(first);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(b->value, 10);
    EXPECT_EQ(delegate->name, "1");
    // Two saves and one recall: a save counts as a trigger too.
    EXPECT_EQ(delegate->triggered, 3);

    // Write mode stores the state into the preset and, with the global switch, ends itself.
    a->value = 5;
    list->setWriteMode(true);
    // The same call that recalls a preset stores into it while write mode is on, so the 2 saved in
    // this preset becomes 5 and the target keeps its value.
    list->presetTriggered(second);
    EXPECT_FALSE(list->writeMode());
    EXPECT_EQ(second->snap()["a"]["v"].toDouble(), 5);
    EXPECT_EQ(a->value, 5);
    // Recalling the first preset puts the target back to 1, so the 5 read after the next trigger
    // can only have come from the rewritten preset.
    list->presetTriggered(first);
    list->presetTriggered(second);
    EXPECT_EQ(a->value, 5) << "recalled after the write";

    // A target that is gone is skipped; one whose key the preset lacks is not touched.
    b.reset();
    list->removePresetTargetForKey("a");
    Ref<Target> c = Target::make(7);
    list->addPresetTarget(c, "c");
    list->presetTriggered(first);
    // The preset holds parts for "a" and "b" only. Had the target been called with an empty part,
    // it would have counted a load and fallen to -1.
    EXPECT_EQ(c->loads, 0);
    // "a" was removed by key and "b" was released by the test, so the list does not keep its
    // targets alive.
    EXPECT_EQ(list->createLocalSnapshot(), Value::dictionary({{"c", Value::dictionary({{"v", 7.0}})}}));
}

TEST_F(LocalPresetUIObjectTest, TargetsAreCheckedAndReplacedByKey) {
    EXPECT_FALSE(list->addPresetTarget(nullptr, "x"));
    EXPECT_FALSE(list->addPresetTarget(delegate, "x")) << "not a preset target";
    EXPECT_FALSE(list->addPresetTarget(a, ""));
    Ref<Target> replacement = Target::make(3);
    EXPECT_TRUE(list->addPresetTarget(replacement, "a"));
    // The first target under "a" holds 1, so reading 3 shows that the later one took over the key.
    EXPECT_EQ(list->createLocalSnapshot()["a"]["v"].toDouble(), 3);
}

TEST_F(LocalPresetUIObjectTest, RenamingAndDeleting) {
    list->plusButtonUsed();
    list->plusButtonUsed();
    struct Case {
        long index;
        const char* name;
        bool accepted;
    };
    // The cases run in order on one list named "1", "2": an empty name, a name another preset has
    // and an index past the end are refused. The second "Wide" is accepted because a preset's own
    // name is no duplicate.
    for (const Case& c : {Case{0, "", false}, Case{0, "2", false}, Case{5, "Five", false}, Case{0, "Wide", true},
                          Case{0, "Wide", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->renamePresetAtIndex(c.index, c.name), c.accepted);
    }
    EXPECT_EQ(list->presetNames(), (std::vector<std::string>{"Wide", "2"}));
    EXPECT_EQ(list->indexOfPresetNamed("2"), 1);

    // "2" was triggered last; deleting it leaves none triggered.
    EXPECT_EQ(list->lastTriggeredPresetName(), "2");
    list->deletePresetAtIndex(1);
    EXPECT_EQ(list->lastTriggeredPresetName(), std::nullopt);
    EXPECT_EQ(list->presetNames(), (std::vector<std::string>{"Wide"}));
    // Only "Wide" is left, so "1" is free again. The number comes from the names in use; counting
    // the presets would have given "2".
    EXPECT_EQ(list->plusButtonUsed()->presetName(), "1") << "the first free number";
}

TEST_F(LocalPresetUIObjectTest, TheSnapshotRoundTripsAndLeavesReadModeWithNothingTriggered) {
    list->setPresetTypeString("CC");
    list->setSkipDupNavTriggers(false);
    list->setEchoNoteOnVel(100);
    list->plusButtonUsed();
    a->value = 4;
    list->plusButtonUsed();
    list->renamePresetAtIndex(1, "Four");
    EXPECT_TRUE(LocalPresetUIObject::make()->createSnapshot().empty()) << "a default list saves nothing";

    const Value snap = list->createSnapshot();
    EXPECT_EQ(snap["pts"], Value("CC"));
    EXPECT_EQ(snap["skpDupNvTr"], Value(false));
    EXPECT_EQ(snap["echNOn"].toInt(), 100);
    ASSERT_EQ(snap["prsts"].size(), 2u);
    EXPECT_EQ(snap["prsts"].at(1)["nam"], Value("Four"));

    Ref<LocalPresetUIObject> other = LocalPresetUIObject::make();
    // Differs from the "CC" in the snapshot, so the check below can tell a kept type string from a
    // loaded one.
    other->setPresetTypeString("Owner");
    Ref<Target> target = Target::make(0);
    other->addPresetTarget(target, "a");
    // Turned on before the load so that the load has a write mode to end.
    other->setWriteMode(true);
    other->loadSnapshot(snap);
    EXPECT_EQ(other->presetNames(), (std::vector<std::string>{"1", "Four"}));
    EXPECT_FALSE(other->writeMode());
    EXPECT_EQ(other->lastTriggeredPresetName(), std::nullopt);
    EXPECT_EQ(other->presetTypeString(), "Owner") << "the owner's type string stays";
    EXPECT_FALSE(other->skipDupNavTriggers());
    // This preset was saved while "a" held 4. It also has a part for "b", which has no target in
    // this list and goes unused.
    other->presetTriggered(other->presetAtIndex(1));
    EXPECT_EQ(target->value, 4);
    Value again = other->createSnapshot();
    // The type string is the one expected difference, as this list kept "Owner". Evening it out
    // lets one comparison cover the rest of the snapshot.
    again.set("pts", "CC");
    EXPECT_EQ(again, snap);

    // A snapshot without presets deletes them all.
    other->loadSnapshot(Value::dictionary());
    EXPECT_TRUE(other->presetNames().empty());
}

TEST_F(LocalPresetUIObjectTest, AStoredSnapshotOfTheWrongKindsLoadsWhatItCan) {
    const Value stored = Value::dictionary({
        {"echNOn", "loud"},
        {"skpDupNvTr", Value::array()},
        {"prsts",
         Value::array(
             {5, Value::dictionary({{"nam", 7}, {"snap", "not a dictionary"}}),
              Value::dictionary({{"nam", "A"}, {"snap", Value::dictionary({{"a", Value::dictionary({{"v", 3.0}})}})}}),
              Value::dictionary({{"nam", "A"}}), Value::dictionary({{"nam", ""}})})},
        {"sndrs", "none"},
    });
    {
        KeptEntries::Report report;
        list->loadSnapshot(stored);
        // The report spans just this load. The 5 at index 0 is reported as number 1, so places are
        // counted from one.
        EXPECT_EQ(report.titles(), std::vector<std::string>{"local preset 1"});
    }
    EXPECT_EQ(list->echoNoteOnVel(), 127);
    // The four dictionaries become presets: the name 7 is no text and gives "1", "A" stays, the
    // second "A" is a duplicate and gives "2", and the empty name gives "3".
    EXPECT_EQ(list->presetNames(), (std::vector<std::string>{"1", "A", "2", "3"})) << "unique names for the rest";
    // The entry that is no preset goes back where it was, so a save keeps it.
    const Value saved = list->createSnapshot();
    // Four presets and the kept 5 make five entries.
    EXPECT_EQ(saved["prsts"].size(), 5u);
    EXPECT_EQ(saved["prsts"].at(0), Value(5));
    EXPECT_FALSE(list->presetAtIndex(0)->hasSnap());
    list->presetTriggered(list->presetAtIndex(0));
    EXPECT_EQ(a->value, 1) << "a preset never written recalls nothing";
    EXPECT_EQ(list->lastTriggeredPresetName(), "1") << "but is still marked";
    list->presetTriggered(list->presetAtIndex(1));
    EXPECT_EQ(a->value, 3);
    // Text in place of the preset array counts as no presets, so the list is emptied.
    list->loadSnapshot(Value::dictionary({{"prsts", "many"}}));
    EXPECT_TRUE(list->presetNames().empty());
}

TEST_F(LocalPresetUIObjectTest, TriggersFromAReceiveThreadApplyOnlyTheLatestOnTheMainThread) {
    list->setTriggerOnMain(true);
    // Leaves presets "1", "2" and "3" holding 0, 1 and 2, and the target at 2, so a recall of the
    // first preset is visible.
    for (int i = 0; i < 3; ++i) {
        a->value = i;
        list->plusButtonUsed();
    }
    std::thread receiver([&] {
        for (int i = 0; i < 10; ++i) list->presetTriggered(list->presetAtIndex(i % 3));
    });
    // The main queue is not run until the thread has ended, so all ten triggers are waiting when
    // the checks begin.
    receiver.join();
    EXPECT_EQ(a->loads, 0) << "nothing applied off the main thread";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return a->loads > 0; }, 30));
    // The condition is never true, so the queue runs on for the whole short wait. A second pending
    // recall would show up here, before the count is compared with 1.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(a->value, 0) << "the tenth trigger: preset index 0";
    EXPECT_EQ(list->lastTriggeredPresetName(), "1");
}
}  // namespace
