// The workspace presets section: a recall rebuilds the layers between the start and done
// notifications; fades of the marked layers on a fake clock (the factor sampled); triggers
// while busy are dropped; a new project or the deletion of the preset in flight cancels a
// delayed recall; deletion asks first and is refused under the lock screen (also when asked
// for off the main thread); drags of rows the outline does not show are refused; creating,
// copying, pasting, navigation and the section's snapshot.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/render/services/RenderServices.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Slider.h"
#include "tests/app/control/ControlTestSupport.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

// Seconds that move only when the test says, and the blocks due by then.
struct FakeClock {
    std::atomic<double> t{0};
    // Each entry holds the absolute time its block is due, not the delay. Entries stay in the
    // order they were scheduled, and there is no way to take one back: a delayed block always
    // reaches its time, so the section under test must itself recognise a block that is no longer
    // wanted.
    std::vector<std::pair<double, std::function<void()>>> due;
    ProjPresets::Clock clock() {
        // Both functions keep a pointer to this object, so it must stay in place and outlive the
        // section that was given the clock.
        return {[this] { return t.load(); },
                [this](double s, std::function<void()> block) { due.emplace_back(t.load() + s, std::move(block)); }};
    }
    void advanceTo(double to) {
        // The time jumps to the target before any block runs. A block that schedules another one
        // therefore counts from the target, not from its own due time: if a block due at 10.4 runs
        // during advanceTo(10.5) and asks for 1 s more, the new block is due at 11.5.
        t.store(to);
        for (;;) {
            // The search starts afresh on each pass because the block just run may have added
            // entries. With equal times min_element gives the first, so ties run in the order they
            // were scheduled.
            auto it = std::min_element(due.begin(), due.end(), [](auto& a, auto& b) { return a.first < b.first; });
            // A block due exactly at the target still runs; only later ones wait.
            if (it == due.end() || it->first > to) return;
            // The block is moved out and its entry erased before the call, since the block may
            // append to the vector and move its storage.
            std::function<void()> block = std::move(it->second);
            due.erase(it);
            block();
        }
    }
};

class ProjPresetsTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        layers = ProjLayers::make();
        presets = ProjPresets::make();
        presets->setSections(layers, nullptr);
        presets->setClock(fake.clock());
        // The event text holds the layer names at the moment of posting, so one list shows both
        // the order of the notifications and what the workspace held at each. The fade factor is
        // sampled here too, as it cannot be read from the test body during a rebuild.
        starts = NotificationCenter::defaultCenter().addObserver(
            "PresetStartNotification", nullptr, [this](const Notification&) {
                events.push_back("start " + tree());
                factorAtStart = presets->presetFadingOpacityModifier();
            });
        dones = NotificationCenter::defaultCenter().addObserver(
            "PresetDoneNotification", nullptr, [this](const Notification&) { events.push_back("done " + tree()); });
    }
    void TearDown() override {
        // The observers go before the drain, because recalls still queued may post during it.
        starts = NotificationToken();
        dones = NotificationToken();
        drain();
        // The hook is static, so one installed by a test would otherwise stay in force for the
        // tests after it. The alert answer and the pasteboard contents below are cleared for the
        // same reason.
        ProjPresets::lockScreenActive.reset();
        clearAlertTestAnswer();
        presets->prepareToBeDeleted();
        layers->prepareToBeDeleted();
        KXPasteboard::storeObject(Value(), ProjPresets::kPasteboardKey, ProjPresets::kPasteboardName);
        CanvasTest::TearDown();
    }
    // The predicate never holds, so the call ends by its 0.02 limit and not on a condition. That
    // suits checks that something did not happen as well as checks that it did. It leaves the fake
    // clock alone: blocks waiting there need advanceTo.
    static void drain() {
        dispatch::runMainQueueUntil([] { return false; }, 0.02);
    }
    // Joins the names with commas in array order, as in "X,Y"; an empty array gives an empty
    // string.
    static std::string tree(const Ref<MutLockArray<Layer>>& array) {
        std::string out;
        for (const Ref<Layer>& layer : array->lockCreateArrayCopy()) {
            if (!out.empty()) out += ",";
            out += layer->layerNameString();
        }
        return out;
    }
    std::string tree() { return tree(c->layerArray()); }
    Ref<Layer> add(const std::string& name) {
        Ref<Layer> layer = colorLayer(name, {8, 6}, {255, 255, 255, 255});
        // The current count as the index puts the layer at the end, so the names in tree() follow
        // the order of the calls.
        c->insertLayers({layer}, long(c->layerArray()->lockCount()), nullptr);
        return layer;
    }
    // A preset of the current layers, with the named ones marked to fade.
    Ref<KXMasterPreset> presetOfWorkspace(const std::string& name, std::vector<std::string> fading = {}) {
        // Starts from a real snapshot and then writes the fade mark on the canvas and on each
        // layer, true or false, so no mark is left over from the live layers. With fading {"X"}
        // the snapshot of X is marked, while the canvas and the other layers are not.
        Value snap = layers->createSnapshot();
        snap.set("fdSnp", std::find(fading.begin(), fading.end(), KXMasterPreset::kCanvasName) != fading.end());
        if (Value::Array* lyrs = snap["lyrs"].arrayPtr())
            for (Value& e : *lyrs)
                e.set("fdSnp", std::find(fading.begin(), fading.end(), e["name"].toString()) != fading.end());
        Ref<KXMasterPreset> p = KXMasterPreset::create();
        p->setPresetName(name);
        p->setLayersSnapDict(snap);
        // Added straight to the array, so the preset does not become the current one as it does
        // with createNewPreset. Tests that need a current preset recall it or set its name.
        presets->presetArray()->lockAddObject(p);
        presets->reloadOutline();
        return p;
    }
    void select(const Ref<KXMasterPreset>& p) {
        // Reloaded first so that the outline has a row for the preset before it is selected.
        presets->reloadOutline();
        outlineviews::selectItem(*presets->outlineView(), p);
    }
    // Lists the top level only; a preset nested under another drops out of the result.
    std::vector<std::string> topNames() {
        std::vector<std::string> out;
        for (const auto& p : presets->presetArray()->lockCreateArrayCopy()) out.push_back(p->presetName());
        return out;
    }
    // Takes any value, not just an array of rows, so tests can build malformed drags as well. A
    // uniquely named pasteboard keeps each drag apart from the others.
    Ref<ui::Pasteboard> dragOf(const Value& rows) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({ProjPresets::kDragType});
        pb->setData(*keyedarchive::archive(rows), ProjPresets::kDragType);
        return pb;
    }

    // Declared before the sections, and so destroyed after them, since the clock handed to the
    // presets points back here.
    FakeClock fake;
    Ref<ProjLayers> layers;
    Ref<ProjPresets> presets;
    NotificationToken starts, dones;
    std::vector<std::string> events;
    // Starts outside the 0 to 1 range of a fade, so a start notification that never came cannot
    // pass for a sampled factor.
    double factorAtStart = -1;
};
}  // namespace

TEST_F(ProjPresetsTest, RecallRebuildsTheLayersBetweenTheNotifications) {
    add("X");
    Ref<KXMasterPreset> a = presetOfWorkspace("A");
    layers->newProject();
    add("Y");
    presets->triggerPreset(a);
    EXPECT_EQ(tree(), "Y") << "the rebuild runs later, on the main queue";
    drain();
    EXPECT_EQ(tree(), "X");
    // The start sees the old workspace and the done sees the recalled one, so the whole rebuild
    // lies between the two.
    EXPECT_EQ(events, (std::vector<std::string>{"start Y", "done X"}));
    EXPECT_EQ(presets->lastPresetName(), "A");

    // A recall of nothing restores nothing, and forgets the current preset.
    presets->_actuallyTriggerPreset(nullptr);
    EXPECT_EQ(tree(), "X");
    EXPECT_EQ(presets->lastPresetName(), "");
}

TEST_F(ProjPresetsTest, FadesFollowTheClockAndBusyTriggersAreDropped) {
    Ref<Layer> x = add("X");
    Ref<KXMasterPreset> a = presetOfWorkspace("A");
    a->setPresetFadeOutDuration(0.5);
    Ref<KXMasterPreset> b = presetOfWorkspace("B", {"X"});
    b->setPresetFadeInDuration(1);
    // Makes A current directly, without the queue or a fade. This matters because the fade-out
    // time used below is that of the preset being left (A, 0.5 s), while the fade-in time is that
    // of the one arriving (B, 1 s).
    presets->_actuallyTriggerPreset(a);
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 1);

    fake.advanceTo(10);
    // The fade-out runs from 10 to 10.5, so at 10.25 the factor is 1 - 0.25 / 0.5 = 0.5. The
    // fade-in then runs from 10.5 to 11.5, so at 10.75 it is 0.25 / 1 = 0.25.
    presets->triggerPreset(b);
    EXPECT_TRUE(x->fadeSnapshot()) << "B marks X";
    EXPECT_TRUE(presets->fadingPresetOut());
    fake.advanceTo(10.25);
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 0.5);
    EXPECT_DOUBLE_EQ(renderservices::presetFadeFactor(), 0.5) << "the renderer reads the same factor";
    presets->triggerPreset(a);
    events.clear();
    // The block due at 10.5 performs the recall itself, so B is current here without a drain.
    fake.advanceTo(10.5);
    EXPECT_EQ(presets->lastPresetName(), "B") << "the trigger of A while fading out was dropped";
    EXPECT_DOUBLE_EQ(factorAtStart, 0) << "during the rebuild";
    EXPECT_TRUE(presets->fadingPresetIn());
    fake.advanceTo(10.75);
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 0.25);
    presets->triggerPreset(a);
    // The drain shows that the trigger was dropped and not merely put off: a queued recall of A
    // would run here.
    drain();
    EXPECT_EQ(presets->lastPresetName(), "B") << "dropped while fading in";
    fake.advanceTo(11.5);
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 1);
    presets->triggerPreset(a);
    drain();
    EXPECT_EQ(presets->lastPresetName(), "A") << "accepted once the fade-in ended";

    // A fade-in with no layer marked does not fade, and the next trigger is accepted at once.
    a->setPresetFadeInDuration(1.5);
    presets->triggerPreset(a);
    drain();
    EXPECT_FALSE(presets->fadingPresetIn());
}

TEST_F(ProjPresetsTest, ANewProjectCancelsADelayedRecall) {
    add("X");
    Ref<KXMasterPreset> current = presetOfWorkspace("Current");
    current->setPresetFadeOutDuration(2);
    Ref<KXMasterPreset> a = presetOfWorkspace("A", {"X"});
    presets->_actuallyTriggerPreset(current);
    // The recall of A is now due at 2, the end of the current preset's fade-out.
    presets->triggerPreset(a);
    ASSERT_TRUE(presets->fadingPresetOut());

    // Project Y is opened 1 s into A's fade-out.
    fake.advanceTo(1);
    presets->newProject();
    layers->newProject();
    add("Y1");
    Ref<KXMasterPreset> y = presetOfWorkspace("Y");
    // Passes the due time of 2. The old block is still in the fake clock and runs now, in the new
    // project, where it must do nothing. The drain that follows covers a recall it might have put
    // on the main queue.
    fake.advanceTo(3);
    drain();
    EXPECT_EQ(tree(), "Y1") << "A's delayed recall must not replace project Y's workspace";
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 1);
    EXPECT_FALSE(presets->fadingPresetOut());
    presets->triggerPreset(y);
    drain();
    EXPECT_EQ(presets->lastPresetName(), "Y") << "the next trigger is accepted";

    // The end of a fade-in queued before the new project does not end the new one's.
    layers->newProject();
    add("F");
    Ref<KXMasterPreset> fading = presetOfWorkspace("Fading", {"F"});
    fading->setPresetFadeInDuration(2);
    // With no fade-out on Y, the recall of Fading starts its fade-in at 10, due to end at 12.
    y->setPresetFadeOutDuration(0);
    presets->_actuallyTriggerPreset(y);
    fake.advanceTo(10);
    presets->triggerPreset(fading);
    drain();
    ASSERT_TRUE(presets->fadingPresetIn());
    fake.advanceTo(11);
    presets->newProject();
    layers->newProject();
    add("G");
    Ref<KXMasterPreset> next = presetOfWorkspace("Next", {"G"});
    next->setPresetFadeInDuration(2);
    // This fade-in runs from 11 to 13. The end left over from the earlier one comes at 12, so at
    // 12.5 the factor must still be (12.5 - 11) / 2 = 0.75, not 1.
    presets->triggerPreset(next);
    drain();
    fake.advanceTo(12.5);
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 0.75) << "still fading in";
    fake.advanceTo(13);
    EXPECT_DOUBLE_EQ(presets->presetFadingOpacityModifier(), 1);
    // The new project emptied the list, so Y has to be made again.
    y = presetOfWorkspace("Y");
    presets->_actuallyTriggerPreset(y);

    // Deleting the preset in flight cancels its recall too.
    y->setPresetFadeOutDuration(2);
    presets->_actuallyTriggerPreset(y);
    layers->newProject();
    add("Z");
    Ref<KXMasterPreset> b = presetOfWorkspace("B", {"Z"});
    layers->newProject();
    add("W");
    presets->triggerPreset(b);
    select(b);
    setAlertTestAnswer(kAlertDefaultReturn);
    presets->deleteSelectedPreset(nullptr);
    fake.advanceTo(10);
    drain();
    EXPECT_EQ(tree(), "W");
    EXPECT_FALSE(presets->fadingPresetOut());
}

TEST_F(ProjPresetsTest, QueuedRecallsRunInOrderAndADeletedOneIsSkipped) {
    add("X");
    Ref<KXMasterPreset> a = presetOfWorkspace("A");
    layers->newProject();
    add("Y");
    Ref<KXMasterPreset> b = presetOfWorkspace("B");
    // This local hides the fixture's member of the same name in this body; tree() still reads the
    // member.
    Ref<KXMasterPreset> c = presetOfWorkspace("C");
    presets->triggerPreset(a);
    presets->triggerPreset(b);
    presets->triggerPreset(c);
    select(b);
    setAlertTestAnswer(kAlertDefaultReturn);
    presets->deleteSelectedPreset(nullptr);
    drain();
    // A holds X, while B and C both hold Y. Had B run too, there would be a third pair of events,
    // "start Y" and "done Y".
    EXPECT_EQ(events, (std::vector<std::string>{"start Y", "done X", "start X", "done Y"})) << "A, then C";
    EXPECT_EQ(presets->lastPresetName(), "C");
}

TEST_F(ProjPresetsTest, DeletionAsksAndIsRefusedUnderTheLockScreen) {
    Ref<KXMasterPreset> a = presetOfWorkspace("A");
    Ref<KXMasterPreset> sub = KXMasterPreset::create();
    // The nesting is made by hand, so both sides must be set: the parent's list and the child's
    // link to its parent.
    a->subPresets()->lockAddObject(sub);
    sub->setParentPreset(a);
    select(a);

    setAlertTestAnswer(kAlertAlternateReturn);
    presets->deleteSelectedPreset(nullptr);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"A"})) << "\"Cancel\" keeps it";

    bool locked = true;
    // The hook reads the variable by reference, so clearing it further down lifts the lock without
    // installing the hook again.
    ProjPresets::lockScreenActive.install([&locked] { return locked; });
    // The answer now confirms the deletion, so only the lock screen can be what keeps the preset.
    setAlertTestAnswer(kAlertDefaultReturn);
    {
        logging::Capture log;
        presets->deleteSelectedPreset(nullptr);
        EXPECT_TRUE(log.contains("refused to delete preset A while the lock screen is up"));
    }
    EXPECT_EQ(topNames(), (std::vector<std::string>{"A"}));
    // A mapped button fires on its input's thread: the request goes to the main thread and is
    // refused there as well.
    std::thread([this] { presets->button("Delete")->bang(); }).join();
    {
        logging::Capture log;
        drain();
        EXPECT_TRUE(log.contains("refused to delete preset A"));
    }
    EXPECT_EQ(topNames(), (std::vector<std::string>{"A"}));

    locked = false;
    // The thread is joined before the check, so the request has been made but still waits on the
    // main queue until the drain.
    std::thread([this] { presets->button("Delete")->bang(); }).join();
    EXPECT_EQ(topNames(), (std::vector<std::string>{"A"})) << "nothing is deleted off the main thread";
    drain();
    EXPECT_TRUE(topNames().empty());
    EXPECT_TRUE(sub->objectDeleted()) << "its sub-presets go with it";
    // The test still holds a reference to A, so its name is freed by the deletion and not by the
    // object going away.
    EXPECT_TRUE(KXMasterPreset::isNameUnique("A"));
}

TEST_F(ProjPresetsTest, DragsMoveAndNestPresetsAndRefuseRowsNotShown) {
    Ref<KXMasterPreset> p1 = presetOfWorkspace("P1"), p2 = presetOfWorkspace("P2"), p3 = presetOfWorkspace("P3");
    struct Bad {
        Value rows;
        const char* logged;
    };
    // The numbers are outline rows, here 0 to 2. One bad row refuses the whole drag, as {0, 9999}
    // shows, and a list that repeats rows is refused although each of them exists.
    const Bad bad[] = {{Value::array({9999}), "refused a drag of row 9999"},
                       {Value::array({0, 9999}), "refused a drag of row 9999"},
                       {Value::array({-1}), "refused a drag of row -1"},
                       {Value::array({0, 1, 2, 0, 1}), "refused a drag of row 0 of 3"},
                       {Value("rows"), "the drag holds no rows"}};
    for (const Bad& test : bad) {
        SCOPED_TRACE(test.logged);
        logging::Capture log;
        EXPECT_FALSE(presets->acceptDrop(*dragOf(test.rows), nullptr, 0));
        EXPECT_TRUE(log.contains(test.logged));
    }
    EXPECT_EQ(topNames(), (std::vector<std::string>{"P1", "P2", "P3"}));

    // Index 0 dropped at 2 (between the second and the third) lands at 1.
    EXPECT_TRUE(presets->acceptDrop(*dragOf(Value::array({0})), nullptr, 2));
    // The drop index counts places before the dragged row is taken out: removing P1 from P1, P2,
    // P3 turns place 2 into 1.
    EXPECT_EQ(topNames(), (std::vector<std::string>{"P2", "P1", "P3"}));
    // Onto a preset: its first sub-preset.
    presets->reloadOutline();
    // Index -1 means on the item and not between its children. Row 2 is P3 only because the
    // outline was reloaded after the move.
    EXPECT_TRUE(presets->acceptDrop(*dragOf(Value::array({2})), p1, -1));
    EXPECT_EQ(topNames(), (std::vector<std::string>{"P2", "P1"}));
    EXPECT_EQ(p1->subPresets()->lockFirstObject(), p3);
    EXPECT_EQ(p3->parentPreset(), p1);
    // A preset dropped into its own sub-preset is refused.
    presets->reloadOutline();
    presets->outlineView()->expandItem(p1);
    // P2 is row 0 and P1 row 1, with P3 shown beneath it once expanded. The drags below name P1 by
    // this row, so a different layout would test something else.
    ASSERT_EQ(presets->outlineView()->rowForItem(p1), 1);
    // Moving P1 under P3 would make each the ancestor of the other. Both the check during the drag
    // and the drop itself refuse it.
    EXPECT_FALSE(presets->validateDrop(*dragOf(Value::array({1})), p3));
    EXPECT_FALSE(presets->acceptDrop(*dragOf(Value::array({1})), p3, -1));
    EXPECT_EQ(p3->parentPreset(), p1);
    // Written drags carry the rows.
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    presets->writeItems({p1}, *pb);
    EXPECT_EQ(*keyedarchive::unarchive(*pb->dataForType(ProjPresets::kDragType)), Value::array({1}));
}

// A deleted section's presets go with it, though something still holds the section: the next
// section (a later shell's) numbers its own from "Preset 1" again.
TEST_F(ProjPresetsTest, ADeletedSectionsPresetsLeaveTheirNamesFree) {
    presets->createNewPreset(nullptr);
    presets->createNewPreset(nullptr);
    const Ref<ProjPresets> old = presets;
    Ref<KXMasterPreset> second = old->findPresetWithName("Preset 2");
    ASSERT_TRUE(second);
    old->prepareToBeDeleted();
    EXPECT_TRUE(second->objectDeleted());
    EXPECT_EQ(old->presetArray()->lockCount(), 0u);

    // Replaces the fixture's section, so TearDown ends this one; the old one was ended above. It
    // needs the same sections and clock as in SetUp.
    presets = ProjPresets::make();
    presets->setSections(layers, nullptr);
    presets->setClock(fake.clock());
    presets->createNewPreset(nullptr);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Preset 1"}));
}

TEST_F(ProjPresetsTest, CreatingCopyingNavigationAndTheSectionSnapshot) {
    presets->createNewPreset(nullptr);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Preset 1"}));
    EXPECT_EQ(presets->lastPresetName(), "Preset 1") << "a new preset is the current one";
    presets->createNewPreset(nullptr);
    presets->createNewPreset(nullptr);
    select(presets->findPresetWithName("Preset 2"));
    presets->createNewPreset(nullptr);
    // The number is the next free one, 4, although the place is directly after "Preset 2".
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Preset 1", "Preset 2", "Preset 4", "Preset 3"}))
        << "a new preset goes after the selected one";

    // A rename in place carries the current preset's name over; a taken name is dropped.
    presets->setLastPresetName("Preset 4");
    EXPECT_TRUE(presets->renamePreset(presets->findPresetWithName("Preset 4"), "Chorus"));
    EXPECT_EQ(presets->lastPresetName(), "Chorus");
    EXPECT_FALSE(presets->renamePreset(presets->findPresetWithName("Chorus"), "Preset 1"));
    // Finding it under "Chorus" shows that the refused rename left the name alone. The old name is
    // put back for the lists expected below.
    EXPECT_TRUE(presets->renamePreset(presets->findPresetWithName("Chorus"), "Preset 4"));

    // Copy and paste: appended with unique names.
    select(presets->findPresetWithName("Preset 1"));
    presets->copyButtonUsed(nullptr);
    presets->pasteButtonUsed(nullptr);
    EXPECT_EQ(topNames().back(), "Preset 1 1");

    // Next and previous walk the tree from the current preset.
    presets->setLastPresetName({});
    // With no current preset, next starts at the first one.
    presets->triggerNextPreset();
    drain();
    EXPECT_EQ(presets->lastPresetName(), "Preset 1");
    presets->triggerNextPreset();
    drain();
    EXPECT_EQ(presets->lastPresetName(), "Preset 2");
    presets->triggerPrevPreset();
    drain();
    EXPECT_EQ(presets->lastPresetName(), "Preset 1");
    presets->triggerPrevPreset();
    drain();
    EXPECT_EQ(presets->lastPresetName(), "Preset 1") << "the first has no previous";

    // The section's snapshot: the presets and the row height (the buttons were never mapped).
    const Value snap = presets->createSnapshot();
    EXPECT_EQ(snap.keys(), (std::vector<std::string>{"prsts", "rowHeight"}));
    // Empties the list and the current name first, so all that is found after the load came from
    // the snapshot.
    presets->newProject();
    EXPECT_TRUE(topNames().empty());
    EXPECT_EQ(presets->lastPresetName(), "");
    presets->loadSnapshot(snap);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Preset 1", "Preset 2", "Preset 4", "Preset 3", "Preset 1 1"}));
    EXPECT_EQ(presets->createSnapshot(), snap);

    // The row height follows the slider and travels in the snapshot, kept within its range.
    presets->rowHeightSlider()->noteMoved(44.6, true);
    // The slider's 44.6 is cut to 44, not rounded to 45, and the snapshot carries the whole
    // number.
    EXPECT_EQ(presets->outlineView()->rowHeight(), 44);
    EXPECT_EQ(presets->createSnapshot()["rowHeight"], Value(44));
    Value tall = snap;
    tall.set("rowHeight", 9999);
    presets->loadSnapshot(tall);
    EXPECT_EQ(presets->outlineView()->rowHeight(), 80);
}

// The six action buttons each answer a receiver of their own: a message fires the button as a
// click does, and a mapped receiver travels in the section snapshot with its button.
TEST_F(ProjPresetsTest, TheButtonsArePlayedByTheirReceiversKeptInTheSnapshot) {
    for (const char* title : {"New", "Delete", "Update", "Trigger", "Prev", "Next"})
        EXPECT_TRUE(presets->buttonReceiver(title)) << title;
    EXPECT_FALSE(presets->buttonReceiver("Copy"));
    presetOfWorkspace("A");
    presetOfWorkspace("B");
    // Sets only the name, without a recall, which is enough to give Next a place to start from.
    presets->setLastPresetName("A");

    // The address space is shared by the whole process, so a unique path keeps this mapping apart
    // from those of other tests.
    const std::string path = controltest::uniquePath("/presets/next");
    Ref<BoolNodeReceiver> next = presets->buttonReceiver("Next");
    next->setSrcString(path);
    next->setEnabled(true);
    OSCAddressSpace::mainAddressSpace()
        ->findNodeForAddress(path, true)
        ->dispatchMessage(controltest::message(path, {controltest::f(1)}));
    drain();
    EXPECT_EQ(presets->lastPresetName(), "B") << "the message did not play Next";

    const Value snap = presets->createSnapshot();
    ASSERT_TRUE(snap["triggerNext"]["rcvr"].isDictionary()) << "the mapping is not kept";
    EXPECT_FALSE(snap.has("trigger")) << "an unmapped button is left out";
    // This snapshot has the presets but no button entries. Loading it must clear the receiver, or
    // a mapping would leak from one project into the next.
    presets->loadSnapshot(Value::dictionary({{"prsts", snap["prsts"]}}));
    EXPECT_TRUE(next->defaultState()) << "a snapshot without the button resets its receiver";
    presets->loadSnapshot(snap);
    EXPECT_EQ(next->srcString(), path);
    EXPECT_EQ(presets->createSnapshot(), snap);
}

TEST(ProjPresetsThumbnail, FitsInsideEightyBySixty) {
    struct Case {
        gfx::Size source, thumb;
    };
    // The smaller of 80 / width and 60 / height sets the scale, so the picture keeps its shape.
    // 1920 x 1080 scales by 1/24 to 80 x 45; 720 x 1280 scales by 60 / 1280 to 33.75 x 60, rounded
    // to 34. An empty source gives an empty thumbnail.
    const Case cases[] = {
        {{1920, 1080}, {80, 45}}, {{1024, 768}, {80, 60}}, {{720, 1280}, {34, 60}}, {{0, 10}, {0, 0}}};
    for (const Case& test : cases) {
        const gfx::Size got = ProjPresets::thumbnailSizeFor(test.source);
        EXPECT_EQ(got.width, test.thumb.width) << test.source.width;
        EXPECT_EQ(got.height, test.thumb.height) << test.source.width;
    }
}

TEST_F(ProjPresetsTest, UpdateAsksForLockedOtherAndTemplateChangedPresets) {
    presets->updateSelectedPreset(nullptr);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Preset 1"})) << "an empty list gets a new preset instead";
    add("X");
    Ref<KXMasterPreset> a = presetOfWorkspace("A");
    add("Y");
    presets->outlineView()->deselectAll();
    {
        logging::Capture log;
        presets->updateSelectedPreset(nullptr);
        EXPECT_TRUE(log.contains("but no preset is selected!"));
    }
    a->setLockFlag(true);
    // The lock comes with a snapshot that has no layers and turns layer restoring off. Finding Y
    // in it later therefore proves a fresh capture, and the 0 lets the test check that an update
    // keeps that choice.
    a->setLayersSnapDict([] {
        Value s = Value::dictionary({{"name", KXMasterPreset::kCanvasName}, {"grp", 1}});
        s.set("RestLayers", 0);
        return s;
    }());
    select(a);
    // Locked: "No" stops.
    {
        logging::Capture log;
        setAlertTestAnswer(kAlertAlternateReturn);
        presets->updateSelectedPreset(nullptr);
        EXPECT_TRUE(log.contains("the selected preset is locked.  Unlock and update anyway?"));
        EXPECT_FALSE(KXMasterPreset::findLayerSnapNamed("Y", a->layersSnapDict()));
    }
    // "Yes" unlocks; A is not the current preset, and "Yes" makes it the current one.
    setAlertTestAnswer(kAlertDefaultReturn);
    {
        logging::Capture log;
        // One answer serves two questions here: A is locked, and the current preset is still
        // "Preset 1" from the start of the test.
        presets->updateSelectedPreset(nullptr);
        EXPECT_TRUE(log.contains("This is not the last preset you triggered.  Are you sure you want to update it?"));
    }
    EXPECT_FALSE(a->lockFlag());
    EXPECT_EQ(presets->lastPresetName(), "A");
    EXPECT_TRUE(KXMasterPreset::findLayerSnapNamed("Y", a->layersSnapDict()));
    // Another preset current: "No" stops.
    presets->setLastPresetName("B");
    add("Z");
    setAlertTestAnswer(kAlertAlternateReturn);
    presets->updateSelectedPreset(nullptr);
    EXPECT_FALSE(KXMasterPreset::findLayerSnapNamed("Z", a->layersSnapDict()));
    presets->setLastPresetName("A");
    setAlertTestAnswer(kAlertDefaultReturn);
    EXPECT_FALSE(a->restoreLayers()) << "an update keeps the preset's choice of what to restore";

    // After a template changed the workspace, the current preset's update asks once.
    presets->setLastTriggeredWasTemplate(true);
    {
        logging::Capture log;
        presets->updateSelectedPreset(nullptr);
        EXPECT_TRUE(log.contains("You have used a template to change your workspace"));
    }
    logging::Capture log;
    // The first update used up the template state, so this one must not ask. The earlier capture
    // ended with its block, so this log holds only the second update.
    presets->updateSelectedPreset(nullptr);
    EXPECT_FALSE(log.contains("alert \""));
}
