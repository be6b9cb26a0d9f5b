// The slider and button inspectors driven as a user drives them: an item inspected, typed
// values (good and bad), the smoothing, the tables' rows edited, learning from a MIDI press,
// and the button's title, echo switch and pages.

#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/LPInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/elements/inspectors/TypedSliderValue.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/inspectors/ButtonPresetInspector.h"
#include "app/uiobjects/slider/LowLevelInspection.h"
#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;

struct ItemInspectorsTest : SliderFixture {
    // The base fixture is set up before the inspectors are installed, and TearDown undoes this in
    // the opposite order.
    void SetUp() override {
        SliderFixture::SetUp();
        inspector = SliderInspector::install();
        buttons = ButtonInspector::install();
        // As the shell does: a page's selection must not uninspect the item itself.
        appservices::uninspectLowLevelUIItems.install([] { lowlevelinspection::uninspectLowLevelUIItems(); });
        appservices::hardwareLearnFlag.install([] { return hardwarelearn::hardwareLearnFlag(); });
    }
    // The two services go first, then both inspectors let go of their items. The drain runs what
    // that queued while the base fixture is still in place.
    void TearDown() override {
        appservices::uninspectLowLevelUIItems.reset();
        appservices::hardwareLearnFlag.reset();
        inspector->uninspectAll();
        buttons->uninspectAll();
        dispatch::drainMainQueue();
        SliderFixture::TearDown();
    }
    // The slider, inspected and shown, on the page.
    Ref<SliderUIObject> inspected(int page) {
        // The slider is inspected before the page is chosen. The check after settling makes sure
        // that choosing a page has not dropped the slider again, which would leave the rest of a
        // test working on nothing.
        auto s = slider();
        SliderUIObject::inspectThisObject(s);
        inspector->tabView->selectTabViewItemAtIndex(page);
        settle(*inspector);
        EXPECT_EQ(inspector->item(), s) << "showing page " << page << " keeps the slider inspected";
        return s;
    }
    template <class I>
    static void settle(I& i) {
        // Drains before looking at the flag, because a queued task may be the one that asks for
        // the refresh. An inspector that asks for nothing is not refreshed, so a missing request
        // shows up as stale controls.
        dispatch::drainMainQueue();
        if (i.needsRefresh()) i.refresh();
    }
    template <class I>
    static std::string title(const I& i) {
        auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(i.objectView());
        return view && view->rightJustifiedString() ? view->rightJustifiedString()->string() : "<none>";
    }
    // Setting the string is not enough to reach the item: the action has to be sent as well, as
    // when the user finishes typing.
    static void type(const Ref<ui::TextField>& field, const std::string& text) {
        field->setStringValue(text);
        field->sendAction();
    }
    // Reads through the table's data source, so a test sees the value the table would show. A
    // table without a data source gives an empty string.
    static std::string cell(KXNSTableView& table, const Ref<ui::TableColumn>& column, long row) {
        auto ds = table.dataSource();
        return ds ? ds->objectValueForTableColumn(&table, column.get(), row).toString() : "";
    }
    // Goes straight to the data source, which must be set, as an edit in the cell would on being
    // committed.
    static void edit(KXNSTableView& table, const Ref<ui::TableColumn>& column, long row, const Value& v) {
        table.dataSource()->setObjectValue(&table, column.get(), row, v);
    }
    // Runs the menu's command of that title.
    static void perform(ui::Menu& menu, const char* title) {
        const long i = menu.indexOfItemWithTitle(title);
        // A fatal assertion returns from this helper alone, so the calling test goes on after a
        // missing title with the failure recorded.
        ASSERT_NE(i, kNotFound) << title;
        menu.itemAtIndex(i)->performAction();
    }
    Ref<SliderInspector> inspector;
    Ref<ButtonInspector> buttons;
};

TEST(TypedSliderValue, OnlyFiniteNumbersAndSMPTEAtAWholeFrameRate) {
    struct Case {
        const char* text;
        bool smpte;
        double fps;
        std::optional<double> expected;
    };
    // The frame rate is rounded to a whole number first. 29.97 becomes 30, so one second and 15
    // frames is 1 + 15/30 = 1.5. A rate of 0.4 becomes 0 and a NaN has no whole value, so both
    // give nothing, while 0.5 rounds up to 1 and is accepted. Without SMPTE, arithmetic is worked
    // out, but a result that is not finite is refused.
    const Case cases[] = {
        {"0.25", false, 0, 0.25},
        {"1/2", false, 0, 0.5},
        {"3*4+1", false, 0, 13.0},
        {"1/0", false, 0, std::nullopt},
        {"0/0", false, 0, std::nullopt},
        {"nan", false, 0, std::nullopt},
        {"inf", false, 0, std::nullopt},
        {"abc", false, 0, std::nullopt},
        {"", false, 0, std::nullopt},
        {"00:00:01:15", true, 29.97, 1.5},
        {"00:00:01:15", true, 0.4, std::nullopt},
        {"00:00:01:15", true, std::nan(""), std::nullopt},
        {"00:00:02:00", true, 0.5, 2.0},
    };
    for (const Case& c : cases) {
        auto got = typedslidervalue::parse(c.text, c.smpte, c.fps, "test");
        // This has to be fatal: past it, a parsed value means an expected one exists too, so
        // reading both is valid.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text << " at " << c.fps;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.text;
        }
    }
    // A negative, NaN or infinite duration gives no result, while 0.5 passes through unchanged.
    for (double bad : {-3.0, std::nan(""), double(INFINITY)})
        EXPECT_FALSE(typedslidervalue::smoothingDuration(bad, "test"));
    EXPECT_EQ(typedslidervalue::smoothingDuration(0.5, "test"), 0.5);
}

TEST_F(ItemInspectorsTest, TypedValuesChangeTheSliderOnlyWhenTheyAreNumbers) {
    auto s = inspected(SliderInspector::kSettings);
    EXPECT_EQ(inspector->firstInspectedObject(), s);
    EXPECT_TRUE(s->inspected());
    // The name is changed on the slider itself, not through the inspector, so the title can follow
    // only by way of a refresh.
    s->setSliderName("Opacity");
    settle(*inspector);
    EXPECT_EQ(title(*inspector), "Opacity");

    // A fraction is worked out before it is stored, so "1/4" arrives as 0.25. This is the value
    // the bad entries below must leave in place.
    type(inspector->valueField, "1/4");
    EXPECT_DOUBLE_EQ(s->value(), 0.25);
    // Each bad text goes into two fields, so a refusal is checked for the value and for the
    // minimum envelope, which stays at its initial 0.
    for (const char* bad : {"1/0", "0/0", "nan", "x"}) {
        type(inspector->valueField, bad);
        type(inspector->minEnvField, bad);
        EXPECT_DOUBLE_EQ(s->value(), 0.25) << bad;
        EXPECT_DOUBLE_EQ(s->minEnv(), 0) << bad;
    }
    type(inspector->maxEnvField, "0.75");
    EXPECT_DOUBLE_EQ(s->maxEnv(), 0.75);

    // value() stays on the 0 to 1 scale when the range changes: the 0.25 from before now stands
    // for 25 of 100, which is why the next check still expects 0.25.
    s->setMinRange(0);
    s->setMaxRange(100);
    s->setSMPTEMode(true);
    s->setSMPTEFPS(0.4);
    type(inspector->valueField, "00:00:10:01");
    EXPECT_DOUBLE_EQ(s->value(), 0.25) << "no SMPTE at a frame rate that rounds to 0";
    s->setSMPTEFPS(29.97);
    // At 30 frames a second, 10 seconds and 15 frames is 10 + 15/30 = 10.5. The check reads
    // rangedValue(), which is on the 0 to 100 scale, and not value().
    type(inspector->valueField, "00:00:10:15");
    EXPECT_NEAR(s->rangedValue(), 10.5, 1e-9) << "read at 30 frames a second";

    // The first pair stores 0.5. The other two are refused, a negative number and a division
    // without a result, so they must leave that 0.5 behind; the order of the pairs matters.
    for (auto [typed, kept] : {std::pair{"0.5", 0.5}, std::pair{"-3", 0.5}, std::pair{"0/0", 0.5}}) {
        inspector->smoothField->setStringValue(typed);
        inspector->smoothElementUsed(inspector->smoothField.get());
        EXPECT_EQ(s->smoothDuration(), kept) << typed;
    }

    // Velocities are held within 0 to 127, so -5 is stored as 0 and 300 as 127. The last pair
    // leaves 64, which the final check of this test relies on.
    for (auto [typed, stored] : {std::pair{"-5", 0}, std::pair{"300", 127}, std::pair{"64", 64}}) {
        type(inspector->echoMarkMIDINoteOnVelField, typed);
        EXPECT_EQ(s->echoMarkNoteOnVel(), stored) << typed;
        EXPECT_EQ(inspector->echoMarkMIDINoteOnVelStepper->intValue(), stored) << "the stepper follows the field";
    }
    // The stepper steps the velocity by one and the field shows it.
    inspector->echoMarkMIDINoteOffVelStepper->setIntValue(s->echoMarkNoteOffVel());
    const int32_t off = s->echoMarkNoteOffVel();
    // Steps down if the velocity is already 127, since a step up from there could not show a
    // change.
    inspector->echoMarkMIDINoteOffVelStepper->step(off < 127 ? 1 : -1);
    const int32_t stepped = off < 127 ? off + 1 : off - 1;
    EXPECT_EQ(s->echoMarkNoteOffVel(), stepped);
    EXPECT_EQ(inspector->echoMarkMIDINoteOffVelField->intValue(), stepped);
    EXPECT_EQ(s->echoMarkNoteOnVel(), 64) << "the other velocity stays";
}

TEST_F(ItemInspectorsTest, ReceiveTableAddsLearnsAndSetsTheTarget) {
    auto s = inspected(SliderInspector::kReceivers);
    auto& table = *inspector->valueTable;
    auto& c = *inspector->valueController;
    EXPECT_EQ(table.numberOfRows(), 0);
    EXPECT_EQ(inspector->echoReceiversButton->state(), ui::ControlState::Mixed) << "no receivers: mixed";

    // Detect on a slider without receivers makes one and learns the next MIDI press.
    c.detectButtonUsed(nullptr);
    ASSERT_EQ(s->receiverArray()->lockCount(), 1u);
    const std::string path = uniquePath("/MIDI/ch1/cc");
    controlnotes::postDetect(KXMIDIDetectNotification,
                             OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true));
    // The controller is refreshed directly here, so the cells are read without waiting for the
    // inspector's own refresh request.
    c.refresh();
    EXPECT_EQ(cell(table, c.pathColumn, 0), path);
    EXPECT_EQ(cell(table, c.enabledColumn, 0), "1");

    const std::string typed = uniquePath("/ds/typed");
    edit(table, c.pathColumn, 0, typed);
    // The target column takes the number of the target, and the receiver keeps that same number: 2
    // is read back below as 2.
    edit(table, c.targetColumn, 0, 2);
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->receiverArray()->lockFirstObject());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->srcString(), typed);
    EXPECT_EQ(r->delegateTarget(), 2) << "drives the maximum envelope";

    // Reordering by drag: a row dragged from elsewhere is refused, our own row moves.
    c.newButtonUsed(nullptr);
    ASSERT_EQ(table.numberOfRows(), 2);
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(c.writeRowsToPasteboard({1}, *pb));
    // Both tables take rows from a pasteboard, but each looks for its own drag type. A receiver
    // row offered to the sender table is refused and stays available for the right one.
    EXPECT_FALSE(inspector->senderController->acceptDrop(*pb, 0)) << "another table's type";
    EXPECT_TRUE(c.acceptDrop(*pb, 0));
    EXPECT_EQ(cell(table, c.pathColumn, 0), typed);
    auto foreign = ui::Pasteboard::pasteboardWithUniqueName();
    foreign->declareTypes({cellinspector::kCellReceiverDragType});
    // The type is the right one but the six bytes are not a row that this table has written. The
    // drop must look at the data too, and refuse it without moving anything.
    foreign->setData(Value::Data{'b', 'p', 'l', 'i', 's', 't'}, cellinspector::kCellReceiverDragType);
    EXPECT_FALSE(c.acceptDrop(*foreign, 1));
}

TEST_F(ItemInspectorsTest, SendTableFollowsTheOutputsAndEditsSenders) {
    auto s = inspected(SliderInspector::kSenders);
    auto& c = *inspector->senderController;
    auto& table = *inspector->senderTable;
    c.newButtonUsed(nullptr);
    ASSERT_EQ(s->senderArray()->lockCount(), 1u);
    EXPECT_EQ(table.numberOfRows(), 1);
    // Choosing the MIDI type also gives the sender a MIDI sender object, which starts on the first
    // output, "Dev 1 Out".
    edit(table, c.typeColumn, 0, 2);  // MIDI
    auto ds = s->senderArray()->lockFirstObject();
    EXPECT_EQ(ds->dataSenderType(), kDataSenderTypeMIDI);
    ASSERT_TRUE(ds->midiSender());
    EXPECT_EQ(ds->midiSender()->outputLabel(), "Dev 1 Out");

    // A MIDI output appears on another thread: the menu follows on the main thread.
    outputs->midi.push_back(LoopbackMIDIOutput::make("Dev 2 Out"));
    // The thread is joined before the drain, so the main-thread work it causes is already queued
    // when the drain runs. Without the join the menu might still be the old one.
    std::thread([] { NotificationCenter::defaultCenter().post("JEXO5MIDISetupChangedNotification"); }).join();
    dispatch::drainMainQueue();
    // The output column holds an index into the menu: 0 is "Dev 1 Out" and 1 is "Dev 2 Out".
    edit(table, c.outputColumn, 0, 1);
    EXPECT_EQ(ds->midiSender()->outputLabel(), "Dev 2 Out");
    EXPECT_EQ(cell(table, c.outputColumn, 0), "1");
}

TEST_F(ItemInspectorsTest, MarksTableKeepsValuesFiniteAndInRange) {
    auto s = inspected(SliderInspector::kMarks);
    auto& c = *inspector->marksController;
    auto& table = *inspector->marksTable;
    s->setDoubleValue(0.3);
    c.newButtonUsed(nullptr);
    ASSERT_EQ(table.numberOfRows(), 1);
    struct Case {
        Value typed;
        double expected;
    };
    // The cases build on one another. 0.6 is stored, then a NaN, as text and as a number, is
    // refused and leaves 0.6. Finite values out of range are not refused but moved to the nearest
    // end: 5 becomes 1.0 and -2 becomes 0.0.
    for (const Case& k : {Case{Value("0.6"), 0.6}, Case{Value("nan"), 0.6}, Case{Value(std::nan("")), 0.6},
                          Case{Value("5"), 1.0}, Case{Value(-2.0), 0.0}}) {
        edit(table, c.valColumn, 0, k.typed);
        EXPECT_DOUBLE_EQ(s->markArray()->lockFirstObject()->markValue(), k.expected) << k.typed.toString();
    }
    EXPECT_EQ(inspector->marksController->echoItemsButton->state(), ui::ControlState::Off);
}

TEST_F(ItemInspectorsTest, MarksPageLearnsDownTheMarksAndOverARange) {
    auto s = inspected(SliderInspector::kMarks);
    auto& c = *inspector->marksController;
    auto& table = *inspector->marksTable;
    // Makes marks at 0, 0.2, 0.4, 0.6, 0.8 and 1, two more than the range learn below will need.
    for (int i = 0; i < 6; ++i) s->createMarkWithRangedValue(i / 5.0);
    settle(*inspector);
    ASSERT_EQ(table.numberOfRows(), 6);
    // Finds the node on the test's thread and posts from another. The join puts the presses in a
    // fixed order, but the table shows their effect only after a settle.
    auto pressOnThread = [](const std::string& path) {
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
        std::thread([node] { controlnotes::postDetect(KXMIDIDetectNotification, node); }).join();
    };

    // Continuous: a repeated press is taken once; each new address goes to the next mark.
    c.detectStylePUB->selectItemAtIndex(DetectRun::kContinuous);
    // Item 1 is the kind that listens for the MIDI notifications posted by pressOnThread.
    c.detectKindButton->selectItemAtIndex(1);
    c.detectButton->setBoolValueAndOutput(true, false);
    c.detectButtonUsed(nullptr);
    const std::string pad = uniquePath("/MIDI/mark");
    // The presses a, a, b reach two marks: the first a goes to mark 0, the repeat is dropped
    // without using up mark 1, and b goes there.
    for (const char* k : {"a", "a", "b"}) pressOnThread(pad + k);
    settle(*inspector);
    EXPECT_EQ(cell(table, c.pathColumn, 0), pad + "a");
    EXPECT_EQ(cell(table, c.pathColumn, 1), pad + "b");
    // The continuous run is switched off before the style changes, so that the range learn starts
    // as a run of its own.
    c.detectButton->setBoolValueAndOutput(false, false);
    c.detectButtonUsed(nullptr);

    // Range: corners n1 and n4 set marks 0 to 3 and leave marks 4 and 5 as they were.
    const std::string mark4 = cell(table, c.pathColumn, 4);
    c.detectStylePUB->selectItemAtIndex(DetectRun::kRange);
    c.detectButton->setBoolValueAndOutput(true, false);
    c.detectButtonUsed(nullptr);
    // While a range is being learnt the table shows one prompt row in place of the six marks, and
    // the rows come back when the second corner has arrived.
    ASSERT_EQ(table.numberOfRows(), 1);
    EXPECT_EQ(cell(table, c.pathColumn, 0), cellinspector::kPressTopLeft);
    const std::string grid = uniquePath("/MIDI/markgrid");
    pressOnThread(grid + "/n1");
    settle(*inspector);
    EXPECT_EQ(cell(table, c.pathColumn, 0), cellinspector::kPressTopRight);
    pressOnThread(grid + "/n4");
    settle(*inspector);
    ASSERT_EQ(table.numberOfRows(), 6);
    // n1 and n4 span four addresses, which go to rows 0 to 3 in order. Row 4 is compared with the
    // path noted before the run, which shows that marks past the range are not cleared.
    for (long row = 0; row < 4; ++row)
        EXPECT_EQ(cell(table, c.pathColumn, row), grid + "/n" + std::to_string(row + 1)) << row;
    EXPECT_EQ(cell(table, c.pathColumn, 4), mark4);
    auto m0 = s->markArray()->lockObjectAtIndex(0);
    // Both the mark and its receiver must exist before the next line reads through them, hence the
    // fatal check.
    ASSERT_TRUE(m0 && m0->nodeReceiver());
    EXPECT_TRUE(m0->nodeReceiver()->enabled()) << "a learned mark listens";
    EXPECT_FALSE(c.detectRun()->detectingRange());
}

TEST_F(ItemInspectorsTest, PresetsTableNamesAndLearnsDownTheList) {
    auto s = inspected(SliderInspector::kPresets);
    auto& c = *inspector->presetsController;
    auto& table = *inspector->presetsTable;
    for (int i = 0; i < 3; ++i) c.newButtonUsed(nullptr);
    ASSERT_EQ(table.numberOfRows(), 3);
    // Keeps the name that was given on creation. The two edits that follow try an empty name and
    // the name of row 1, and both must leave this one standing.
    const std::string first = cell(table, c.nameColumn, 0);
    edit(table, c.nameColumn, 0, std::string());
    edit(table, c.nameColumn, 0, cell(table, c.nameColumn, 1));
    EXPECT_EQ(cell(table, c.nameColumn, 0), first) << "empty and taken names are dropped";
    edit(table, c.nameColumn, 0, std::string("Intro"));
    EXPECT_EQ(cell(table, c.nameColumn, 0), "Intro");

    // Continuous learning: three presses go to the three presets, in order.
    c.detectStylePUB->selectItemAtIndex(DetectRun::kContinuous);
    c.detectKindButton->selectItemAtIndex(1);
    // The detect action is called without setting a switch state first, unlike on the marks page,
    // and it starts the run all the same.
    c.detectButtonUsed(nullptr);
    std::vector<std::string> paths;
    // All three presses are posted before the settle, so the run has to move on to the next preset
    // by itself, without a refresh between presses.
    for (int i = 0; i < 3; ++i) {
        paths.push_back(uniquePath("/MIDI/pad"));
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(paths.back(), true);
        std::thread([node] { controlnotes::postDetect(KXMIDIDetectNotification, node); }).join();
    }
    settle(*inspector);
    for (long row = 0; row < 3; ++row) EXPECT_EQ(cell(table, c.pathColumn, row), paths[size_t(row)]);

    // Range learning: the single row prompts for each end in turn.
    c.detectStylePUB->selectItemAtIndex(DetectRun::kRange);
    c.detectButtonUsed(nullptr);
    EXPECT_EQ(table.numberOfRows(), 1);
    EXPECT_EQ(cell(table, c.pathColumn, 0), cellinspector::kPressTopLeft);
    const std::string base = uniquePath("/MIDI/grid");
    // This press is posted on the test's own thread, and the prompt is read right after it with no
    // settle between.
    controlnotes::postDetect(KXMIDIDetectNotification,
                             OSCAddressSpace::mainAddressSpace()->findNodeForAddress(base + "/n7", true));
    EXPECT_EQ(cell(table, c.pathColumn, 0), cellinspector::kPressTopRight);
    // Another slider inspected abandons the run.
    auto other = slider();
    // The other slider gets exactly one preset, so its table has one row, as many as the prompt
    // had. The row count alone could not show that the run is over, which is why the cell's text
    // is compared as well.
    other->createNewPreset();
    SliderUIObject::inspectThisObject(other);
    settle(*inspector);
    EXPECT_FALSE(c.detectRun()->detectingRange());
    EXPECT_EQ(table.numberOfRows(), 1);
    EXPECT_NE(cell(table, c.pathColumn, 0), cellinspector::kPressTopRight);
}

TEST_F(ItemInspectorsTest, PresetRowsMoveAboveTheDropRow) {
    auto s = inspected(SliderInspector::kPresets);
    auto& c = *inspector->presetsController;
    for (int i = 0; i < 4; ++i) c.newButtonUsed(nullptr);
    // Reads the names from the slider's preset array and not from the table, so the checks see the
    // stored order.
    auto names = [&] {
        std::vector<std::string> out;
        s->presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) { out.push_back(p->presetName()); });
        return out;
    };
    struct Case {
        long from, onto;
        std::vector<std::string> after;
    };
    const std::vector<std::string> start = names();
    ASSERT_EQ(start.size(), 4u);
    // A drop puts the row above the row it lands on, counted before the move. Row 0 onto 2 gives
    // 1, 0, 2, 3 in terms of the starting order. The second case starts from that result: its last
    // row, preset 3, goes above row 0 and gives 3, 1, 0, 2.
    for (const Case& k :
         {Case{0, 2, {start[1], start[0], start[2], start[3]}}, Case{3, 0, {start[3], start[1], start[0], start[2]}}}) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        ASSERT_TRUE(c.writeRowsToPasteboard({k.from}, *pb));
        EXPECT_TRUE(c.acceptDrop(*pb, k.onto));
        EXPECT_EQ(names(), k.after) << k.from << " onto " << k.onto;
    }
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(c.writeRowsToPasteboard({1}, *pb));
    // A row dropped on itself would change nothing and is reported as refused, so a caller can
    // tell it from a real move.
    EXPECT_FALSE(c.acceptDrop(*pb, 1)) << "onto itself";
    EXPECT_FALSE(inspector->valueController->acceptDrop(*pb, 0)) << "a preset row is no receiver row";
}

TEST_F(ItemInspectorsTest, PresetReceiverAndSenderRowsMoveByMouseDrags) {
    auto s = inspected(SliderInspector::kPresets);
    for (int i = 0; i < 3; ++i) inspector->presetsController->newButtonUsed(nullptr);
    // This receiver is made while the presets page is showing. With the two added on the receivers
    // page it makes the three rows expected there.
    inspector->valueController->newButtonUsed(nullptr);
    std::vector<Ref<KXUIObjectPreset>> presets;
    for (int i = 0; i < 3; ++i) presets.push_back(s->presetAtIndex(i));
    settle(*inspector);
    ASSERT_EQ(inspector->presetsTable->numberOfRows(), 3);
    // A drop at row 3, one past the last, moves the row to the end: the order 0, 1, 2 becomes 1,
    // 2, 0.
    EXPECT_TRUE(rowdrag::moveRow(*inspector->presetsTable, 0, 3));
    EXPECT_EQ(s->presetAtIndex(0), presets[1]);
    EXPECT_EQ(s->presetAtIndex(2), presets[0]);
    // The dragged row's pasteboard is kept and offered again to the receiver table and the sender
    // table further down, both of which must refuse it.
    Ref<ui::Pasteboard> presetRow = rowdrag::dragRow(*inspector->presetsTable, 1);
    ASSERT_TRUE(presetRow);

    inspector->tabView->selectTabViewItemAtIndex(SliderInspector::kReceivers);
    settle(*inspector);
    auto& rc = *inspector->valueController;
    for (int i = 0; i < 2; ++i) rc.newButtonUsed(nullptr);
    settle(*inspector);
    ASSERT_EQ(inspector->valueTable->numberOfRows(), 3);
    const std::vector<std::string> paths{uniquePath("/drag/a"), uniquePath("/drag/b"), uniquePath("/drag/c")};
    for (long row = 0; row < 3; ++row) edit(*inspector->valueTable, rc.pathColumn, row, paths[size_t(row)]);
    // The last row goes above the first, so the paths a, b, c are read back as c, a, b.
    EXPECT_TRUE(rowdrag::moveRow(*inspector->valueTable, 2, 0));
    auto receiverPaths = [&] {
        std::vector<std::string> out;
        for (long row = 0; row < 3; ++row) out.push_back(cell(*inspector->valueTable, rc.pathColumn, row));
        return out;
    };
    EXPECT_EQ(receiverPaths(), (std::vector<std::string>{paths[2], paths[0], paths[1]}));
    EXPECT_FALSE(rowdrag::dropAbove(*inspector->valueTable, presetRow, 0)) << "a preset row is no receiver row";
    // Reading the order again shows that a refused drop leaves the receivers untouched, which the
    // false result alone does not prove.
    EXPECT_EQ(receiverPaths(), (std::vector<std::string>{paths[2], paths[0], paths[1]}));

    inspector->tabView->selectTabViewItemAtIndex(SliderInspector::kSenders);
    settle(*inspector);
    auto& sc = *inspector->senderController;
    for (int i = 0; i < 3; ++i) sc.newButtonUsed(nullptr);
    settle(*inspector);
    ASSERT_EQ(inspector->senderTable->numberOfRows(), 3);
    // The first sender becomes MIDI, the second OSC and the third keeps no type, so the three can
    // be told apart by type. Moving row 0 to the end must give OSC, none, MIDI.
    edit(*inspector->senderTable, sc.typeColumn, 0, 2);  // MIDI
    edit(*inspector->senderTable, sc.typeColumn, 1, 1);  // OSC
    EXPECT_TRUE(rowdrag::moveRow(*inspector->senderTable, 0, 3));
    std::vector<int> types;
    s->senderArray()->lockForEach([&](const Ref<DataSender>& d) { types.push_back(d->dataSenderType()); });
    EXPECT_EQ(types, (std::vector<int>{kDataSenderTypeOSC, kDataSenderTypeNone, kDataSenderTypeMIDI}));
    EXPECT_FALSE(rowdrag::dropAbove(*inspector->senderTable, presetRow, 0)) << "a preset row is no sender row";
}

TEST_F(ItemInspectorsTest, LearnModeReadiesTheFirstReceiverRow) {
    hardwarelearn::setHardwareLearnFlag(true);
    auto s = inspected(SliderInspector::kSettings);
    inspector->tabView->selectTabViewItemAtIndex(SliderInspector::kReceivers);
    // Clears the selection first, so that row 0 being selected at the end can only be the work of
    // the refresh.
    tableviews::selectRowIndex(*inspector->valueTable, kNotFound);
    inspector->setTablesNeedRefresh(true);
    inspector->refresh();
    // Learn mode is switched off as soon as the refresh has run, ahead of the checks, because the
    // fixture's TearDown does not reset this flag.
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_EQ(s->receiverArray()->lockCount(), 1u) << "a receiver made to learn into";
    EXPECT_EQ(inspector->valueTable->selectedRow(), 0);
}

TEST_F(ItemInspectorsTest, InLearnModeAPressShowsTheReceiveOrThePresetsPage) {
    iteminspectors::installLearnFollowUp();
    auto s = inspected(SliderInspector::kSettings);
    for (int i = 0; i < 2; ++i) s->createNewPreset();
    settle(*inspector);
    // The second argument is the index of the pressed preset, and -1 stands for the item itself.
    // With learn mode off, the call must leave the settings page showing.
    KXUIObjectControl::followLearn(s, -1);
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), SliderInspector::kSettings) << "only in learn mode";
    hardwarelearn::setHardwareLearnFlag(true);
    KXUIObjectControl::followLearn(s, -1);
    EXPECT_EQ(inspector->tabView->selectedTabViewTitle(), "Receiving");
    settle(*inspector);
    // Preset index 1 brings up the presets page and selects row 1 there, so the row matches the
    // preset that was pressed.
    KXUIObjectControl::followLearn(s, 1);
    EXPECT_EQ(inspector->tabView->selectedTabViewTitle(), "Presets");
    EXPECT_EQ(inspector->presetsTable->selectedRow(), 1);
    // The flag and the follow-up both outlive the test, and TearDown resets neither, so they are
    // undone here.
    hardwarelearn::setHardwareLearnFlag(false);
    KXUIObjectControl::learnFollowUp.reset();
}

TEST_F(ItemInspectorsTest, ContextualCommandsActOnTheInspectedSlider) {
    auto s = inspected(SliderInspector::kSettings);
    s->setDoubleValue(0.4);
    auto menu = ui::Menu::initWithTitle("test");
    inspector->addContextualCommands(*menu);
    auto run = [&](const char* title) { perform(*menu, title); };
    // One command does both jobs: with no mark at 0.4 it adds one, and run again at the same value
    // it takes that mark away.
    run("Add/Remove Mark");
    EXPECT_EQ(s->markArray()->lockCount(), 1u);
    run("Add/Remove Mark");
    EXPECT_EQ(s->markArray()->lockCount(), 0u) << "a mark at the value is removed";
    run("Create Preset");
    EXPECT_EQ(s->presetArrayCount(), 1);
    run("Lock/Unlock Slider");
    EXPECT_TRUE(s->lockUIFlag());
    // The slider has no receiver yet, so the command makes one and leaves it waiting for a press.
    // The echo command after it acts on this same receiver.
    run("Detect MIDI");
    ASSERT_EQ(s->receiverArray()->lockCount(), 1u);
    EXPECT_TRUE(s->receiverArray()->lockFirstObject()->detectFlag());
    run("Enable Echo");
    EXPECT_TRUE(s->receiverArray()->lockFirstObject()->echoEnabled());
    settle(*inspector);
    // The one receiver has echo on, so the switch reads On; with none it would read Mixed.
    EXPECT_EQ(inspector->echoReceiversButton->state(), ui::ControlState::On);
}

TEST_F(ItemInspectorsTest, ButtonInspectorTitleEchoAndPages) {
    auto b = ButtonUIObject::make();
    b->setTitle("OFF");
    b->setTitle2("ON");
    struct Case {
        int64_t type;
        const char* title;
        bool echoHidden;
    };
    // Type 0 shows the first title alone and hides the echo switch. Type 1 shows both titles
    // joined by a slash, and the echo switch with them.
    for (const Case& c : {Case{0, "OFF", true}, Case{1, "OFF/ON", false}}) {
        b->setButtonType(c.type);
        ButtonUIObject::inspectThisObject(b);
        settle(*buttons);
        EXPECT_EQ(buttons->firstInspectedObject(), b);
        EXPECT_EQ(title(*buttons), c.title);
        EXPECT_EQ(buttons->echoItemsButton->isHidden(), c.echoHidden) << c.title;
        EXPECT_EQ(buttons->echoItemsButton->state(), ui::ControlState::Off);
    }
    // A button that forbids presets leaves the presets page for the receivers.
    buttons->tabView->selectTabViewItemAtIndex(ButtonInspector::kPresets);
    // The presets page is already showing when presets are forbidden, and the page change comes
    // with the refresh requested on the next line.
    b->setAllowPresets(false);
    buttons->setTablesNeedRefresh(true);
    settle(*buttons);
    EXPECT_EQ(buttons->tabView->selectedTabViewIndex(), ButtonInspector::kReceivers);

    buttons->tabView->selectTabViewItemAtIndex(ButtonInspector::kEcho);
    settle(*buttons);
    auto& e = *buttons->echoController;
    // The field goes through the handler by hand: 300 is held to 127, and the stepper takes over
    // that value. Stepping down by one then gives 126, which shows that field and stepper work
    // from the same velocity.
    e.echoMIDINoteOnVelField->setStringValue("300");
    e.echoItemUsed(e.echoMIDINoteOnVelField.get());
    EXPECT_EQ(b->echoNoteOnVel(), 127);
    EXPECT_EQ(e.echoMIDINoteOnVelStepper->intValue(), 127) << "the stepper shows the velocity";
    e.echoMIDINoteOnVelStepper->step(-1);
    EXPECT_EQ(b->echoNoteOnVel(), 126);
    EXPECT_EQ(e.echoMIDINoteOnVelField->intValue(), 126) << "the field shows the stepped velocity";
    buttons->valueController->newButtonUsed(nullptr);
    buttons->valueController->newButtonUsed(nullptr);
    // One of the two receivers echoes and the other does not, which is what the mixed state stands
    // for here.
    b->receiverArray()->lockFirstObject()->setEchoEnabled(true);
    buttons->refresh();
    EXPECT_EQ(buttons->echoItemsButton->state(), ui::ControlState::Mixed);
    // Setting the state to On and calling the handler turns echo on for both receivers, whatever
    // each had before.
    buttons->echoItemsButton->setState(ui::ControlState::On);
    buttons->echoItemsButtonUsed(nullptr);
    b->receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { EXPECT_TRUE(r->echoEnabled()); });
}

TEST_F(ItemInspectorsTest, ButtonContextualCommandsActOnTheInspectedButton) {
    auto b = ButtonUIObject::make();
    ButtonUIObject::inspectThisObject(b);
    settle(*buttons);
    std::vector<Ref<KXMenuRep>> models;
    auto menu = ButtonUIObjectControl::contextualMenuFor(b, models);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "Use Data Source");
    auto run = [&](const char* title) { perform(*menu, title); };
    run("Detect MIDI");
    ASSERT_EQ(b->receiverArray()->lockCount(), 1u);
    auto r = b->receiverArray()->lockFirstObject();
    EXPECT_TRUE(r->detectFlag());
    EXPECT_FALSE(r->echoAllowed()) << "a momentary button's new receiver does not echo";
    // The receiver gets a path and is switched on by hand, so that the command to disable the data
    // sources has something to change.
    r->setSrcString(uniquePath("/ctx/button"));
    r->setEnabled(true);
    run("Disable All Data Sources");
    EXPECT_FALSE(r->enabled());
    run("Create Preset");
    EXPECT_EQ(b->presetArrayCount(), 1);

    // Copy and paste carry the receivers to another button.
    run("Copy Button");
    auto other = ButtonUIObject::make();
    ButtonUIObject::inspectThisObject(other);
    run("Paste Button");
    ASSERT_EQ(other->receiverArray()->lockCount(), 1u);
    EXPECT_EQ(other->receiverArray()->lockFirstObject()->srcString(), r->srcString());
    other->prepareToBeDeleted();
    b->prepareToBeDeleted();
}

TEST_F(ItemInspectorsTest, ButtonPresetInspectorSwitchesTheRestoredParts) {
    auto inspector = ButtonPresetInspector::install();
    auto b = ButtonUIObject::make();
    auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(b->createNewPreset());
    ASSERT_TRUE(p);
    p->setPresetName("7");
    b->inspectPresetAtIndex(0);
    EXPECT_EQ(inspector->firstInspectedObject(), p);
    settle(*inspector);
    EXPECT_EQ(title(*inspector), "(7)");
    // Each row of the matrix stands for one bit of the flag. With row 2 alone switched on, the
    // flag is 1 shifted left by 2, which is 4.
    for (int row = 0; row < ButtonPresetInspector::kRows; ++row)
        inspector->presetRestoreMatrix[row]->setState(row == 2 ? ui::ControlState::On : ui::ControlState::Off);
    inspector->matrixUsed(nullptr);
    EXPECT_EQ(p->presetUpdateFlag(), 4) << "the receivers only";
    // This inspector is local to the test, and TearDown clears only the fixture's own two, so it
    // has to let go of the preset here.
    inspector->uninspectAll();
}

}  // namespace
