// The local preset list's inspector: the echo switch over the presets' triggers, the
// navigation rows, the options, learn mode's first row, and pasting a list copied from a list
// for other targets.

#include <gtest/gtest.h>

#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/elements/inspectors/LPInspector.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/foundation/controls/RowDragSupport.h"

namespace {
// Each test gets a new list that is already being inspected. A test changes the list or picks a
// page, calls settle(), and only then reads the tables and buttons.
struct LPInspectorTest : ::testing::Test {
    void SetUp() override {
        inspector = LPInspector::install();
        list = LocalPresetUIObject::make();
        LocalPresetUIObject::inspectorInstance().inspectThisObject(list);
    }
    void TearDown() override {
        inspector->uninspectAll();
        // Draining comes last, so blocks this test left on the main queue do not run during the
        // next one.
        dispatch::drainMainQueue();
    }
    // Draining goes before the check because a drained block may be what marks the inspector as
    // needing a refresh. In the other order such a refresh would be missed and the tables read
    // stale.
    void settle() {
        dispatch::drainMainQueue();
        if (inspector->needsRefresh()) inspector->refresh();
    }
    Ref<LPInspector> inspector;
    Ref<LocalPresetUIObject> list;
};

TEST_F(LPInspectorTest, EchoSwitchShowsAndSetsEveryTrigger) {
    settle();
    EXPECT_EQ(inspector->firstInspectedObject(), list);
    EXPECT_EQ(inspector->echoPresetsButton->state(), ui::ControlState::Off) << "no presets: off";
    // On, off, on: the triggers disagree, so neither On nor Off would be right for the switch.
    for (bool echo : {true, false, true}) list->createNewPreset()->nodeReceiver()->setEchoEnabled(echo);
    inspector->refresh();
    EXPECT_EQ(inspector->echoPresetsButton->state(), ui::ControlState::Mixed);
    // The handler works from the state the button already has, so the state is set by hand before
    // the action is called. With Mixed taken as on, the second preset, the one that was off, has
    // its echo turned on as well.
    inspector->echoPresetsButton->setState(ui::ControlState::Mixed);
    inspector->echoPresetsButtonUsed(nullptr);
    list->presetArray()->lockForEach(
        [](const Ref<KXUIObjectPreset>& p) { EXPECT_TRUE(p->nodeReceiver()->echoEnabled()) << "mixed counts as on"; });
}

TEST_F(LPInspectorTest, PagesShowNavigationOptionsAndTheLastTriggeredPreset) {
    for (int i = 0; i < 3; ++i) list->createNewPreset();
    // The trigger must come before settle(), since the refresh reads which preset was last
    // triggered. Index 2 differs from the row 0 that a default selection might give.
    list->presetTriggeredLoadOrModifySnapshot(list->presetAtIndex(2), false);
    hardwarelearn::setHardwareLearnFlag(true);
    inspector->tabView->selectTabViewItemAtIndex(LPInspector::kPresets);
    settle();
    // The flag is not part of the list or the inspector, so nothing in TearDown resets it. It only
    // has to be on during the refresh above.
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_EQ(inspector->presetsTable->selectedRow(), 2) << "learn mode selects the last triggered preset";

    inspector->tabView->selectTabViewItemAtIndex(LPInspector::kNavigation);
    settle();
    auto& nav = *inspector->navTable;
    ASSERT_EQ(nav.numberOfRows(), 6);
    auto ds = nav.dataSource();
    std::vector<std::string> names;
    for (long row = 0; row < 6; ++row)
        names.push_back(
            ds->objectValueForTableColumn(&nav, inspector->navController->nameColumn.get(), row).toString());
    EXPECT_EQ(names,
              (std::vector<std::string>(std::begin(lpinspector::kNavRowNames), std::end(lpinspector::kNavRowNames))));
    // kNotFound leaves no row chosen, so the detect button has no receiver to act on and must
    // simply return.
    tableviews::selectRowIndex(nav, kNotFound);
    inspector->navController->detectButtonUsed(nullptr);  // no row: nothing

    inspector->tabView->selectTabViewItemAtIndex(LPInspector::kEcho);
    settle();
    inspector->disableWriteToggle->setState(ui::ControlState::On);
    inspector->disableWriteUsed(nullptr);
    EXPECT_TRUE(list->disableAfterWrite());
    // The field accepts free text, and 300 is above the highest MIDI velocity, so the list must
    // end up with 127 and not a wrapped byte such as 44.
    inspector->echoController->echoMIDINoteOnVelField->setStringValue("300");
    inspector->echoController->echoItemUsed(inspector->echoController->echoMIDINoteOnVelField.get());
    EXPECT_EQ(list->echoNoteOnVel(), 127);
}

TEST_F(LPInspectorTest, PresetRowsMoveByDraggingOnlyWithinTheirList) {
    for (int i = 0; i < 4; ++i) list->createNewPreset();
    inspector->tabView->selectTabViewItemAtIndex(LPInspector::kPresets);
    settle();
    KXNSTableView& table = *inspector->presetsTable;
    ASSERT_EQ(table.numberOfRows(), 4);
    std::vector<Ref<KXUIObjectPreset>> p;
    for (int i = 0; i < 4; ++i) p.push_back(list->presetAtIndex(i));
    // Gives each preset of the list as its index in p, the order before any drag. {1, 2, 0, 3}
    // therefore means that the preset first at row 0 is now at row 2. A preset not in p would show
    // as 4.
    auto order = [&](const Ref<LocalPresetUIObject>& l) {
        std::vector<long> out;
        for (int64_t i = 0; i < l->presetArrayCount(); ++i)
            out.push_back(long(std::find(p.begin(), p.end(), l->presetAtIndex(i)) - p.begin()));
        return out;
    };
    struct Case {
        long from, above;
        bool moves;
        std::vector<long> after;
    };
    // The cases share one table, so each starts from the order the one before left. Dragging row 3
    // above row 1 turns {1, 2, 0, 3} into {1, 3, 2, 0}; dropping row 2 above itself changes
    // nothing; row 1 above 4, the end, restores {1, 2, 0, 3}.
    for (const Case& c : {Case{0, 3, true, {1, 2, 0, 3}}, Case{3, 1, true, {1, 3, 2, 0}},
                          Case{2, 2, false, {1, 3, 2, 0}}, Case{1, 4, true, {1, 2, 0, 3}}}) {
        EXPECT_EQ(rowdrag::moveRow(table, c.from, c.above), c.moves) << c.from << " above " << c.above;
        EXPECT_EQ(order(list), c.after) << c.from << " above " << c.above;
        if (c.moves) {
            // The drop row is counted before the dragged row is taken out. Moving down, the rows
            // below close up by one, so row 0 dropped above 3 lands on row 2; moving up, it lands
            // on the drop row itself.
            EXPECT_EQ(table.selectedRow(), c.from < c.above ? c.above - 1 : c.above);
        }
    }

    // A row dragged while another list was inspected, or another table's row, is refused.
    Ref<ui::Pasteboard> dragged = rowdrag::dragRow(table, 0);
    ASSERT_TRUE(dragged);
    auto other = LocalPresetUIObject::make();
    // The second list is as long as the first, so the dragged row number is valid in it too and
    // the refusal cannot come from a range check.
    for (int i = 0; i < 4; ++i) other->createNewPreset();
    const Ref<KXUIObjectPreset> first = other->presetAtIndex(0);
    LocalPresetUIObject::inspectorInstance().inspectThisObject(other);
    settle();
    ASSERT_EQ(table.numberOfRows(), 4);
    EXPECT_FALSE(rowdrag::dropAbove(table, dragged, 3));
    auto receiverRow = ui::Pasteboard::pasteboardWithUniqueName();
    receiverRow->declareTypes({cellinspector::kCellReceiverDragType});
    // The same bytes are put under the other table's drag type, so the payload still looks like a
    // row of this table.
    receiverRow->setData(dragged->dataForType(cellinspector::kCellPresetDragType).value_or(Value::Data{}),
                         cellinspector::kCellReceiverDragType);
    EXPECT_FALSE(rowdrag::dropAbove(table, receiverRow, 3));
    // Compared by object, not by name, because the presets of both lists could bear the same
    // names.
    EXPECT_EQ(other->presetAtIndex(0), first);
}

TEST(LPInspectorPaste, KeepsItsPresetsUnlessTheCopyIsForTheSameTargets) {
    auto preset = [](const char* name, const char* source) {
        Value p = Value::dictionary();
        p.set("nam", std::string(name));
        // A null source leaves the "rcvr" key out altogether, which is how a preset without a
        // trigger looks in a snapshot.
        if (source) {
            Value r = Value::dictionary();
            r.set("src", std::string(source));
            p.set("rcvr", r);
        }
        return p;
    };
    Value copied = Value::dictionary();
    copied.set("pts", std::string("layerFX"));
    copied.set("prsts", Value::array({preset("a", "/MIDI/1"), preset("b", nullptr)}));
    copied.set("skpDupNvTr", false);
    Value own = Value::dictionary();
    own.set("pts", std::string("clock"));
    own.set("prsts", Value::array({preset("x", "/own/1"), preset("y", "/own/2"), preset("z", "/own/3")}));

    // The types differ, "layerFX" against "clock", so presets stay and triggers are matched by
    // position: x takes a's, y loses its own because b has none, and z, beyond the two copied,
    // keeps "/own/3".
    Value pasted = lpinspector::pastedListSnapshot(copied, own);
    ASSERT_EQ(pasted["prsts"].size(), 3u) << "its own presets, in its own order";
    EXPECT_EQ(pasted["prsts"].at(0)["nam"].toString(), "x");
    EXPECT_EQ(pasted["prsts"].at(0)["rcvr"]["src"].toString(), "/MIDI/1") << "the copied trigger by position";
    EXPECT_FALSE(pasted["prsts"].at(1).has("rcvr")) << "a copied preset without a trigger clears it";
    EXPECT_EQ(pasted["prsts"].at(2)["rcvr"]["src"].toString(), "/own/3");
    EXPECT_EQ(pasted["skpDupNvTr"], Value(false)) << "the rest of the copy is taken";

    own.set("pts", std::string("layerFX"));
    EXPECT_EQ(lpinspector::pastedListSnapshot(copied, own), copied) << "the same kind of targets: the copy as it is";
    // Two missing types must not count as equal: that would take the copy's two presets in place
    // of the list's own three.
    own.remove("pts");
    copied.remove("pts");
    EXPECT_EQ(lpinspector::pastedListSnapshot(copied, own)["prsts"].size(), 3u) << "no type string: kept";
}
}  // namespace

// A learn started on the chosen navigation receiver waits through a refresh of the tables.
TEST_F(LPInspectorTest, ALearnOnTheChosenNavigationReceiverOutlastsARefreshOfTheTables) {
    // Both kinds are installed because navigation receivers are of either kind: the moves are
    // boolean, the position and index decimal.
    const Ref<FloatNodeReceiverInspector> floats = FloatNodeReceiverInspector::install();
    const Ref<BoolNodeReceiverInspector> bools = BoolNodeReceiverInspector::install();
    list->createNewPreset();
    inspector->tabView->selectTabViewItemAtIndex(LPInspector::kNavigation);
    settle();
    // Row numbers in the table and the indices of navReceiverAtIndex are the same, so row 4 is the
    // receiver fetched below.
    tableviews::selectRowIndex(*inspector->navTable, 4);
    settle();
    const Ref<KXNodeReceiver> index = list->navReceiverAtIndex(4);
    ASSERT_TRUE(index && index->inspected());
    index->startOSCDetect();
    // Without this, settle() might find nothing to refresh and the test would pass without
    // rebuilding the tables, which is the step that could uninspect the receiver and end its
    // learn.
    inspector->setTablesNeedRefresh(true);
    settle();
    EXPECT_TRUE(index->inspected());
    EXPECT_TRUE(index->detectWaiting()) << "the refresh ended the learn";
    // The learn is stopped by hand so that no detect is still waiting once the test is over.
    index->stopAllDetects();

    floats->uninspectAll();
    bools->uninspectAll();
}
