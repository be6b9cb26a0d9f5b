// The pop-up inspector driven as a user drives it: the items outline (titles, sources, enabled
// flags, renames, adds, deletes, drags), learning down the leaves and over a range from MIDI
// presses (also while presses pour in from another thread), the navigation rows, the echo
// switch and the chosen item's selection.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/inspectors/KXNodeReceiverInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/PUBItemOutlineView.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/LowLevelInspection.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Pasteboard.h"
#include "tests/app/elements/DetectRunTestSupport.h"

namespace {
using detecttest::press;
using detecttest::unique;

// Exercises the pop-up inspector by filling a pop-up, inspecting it, and then editing cells,
// pressing buttons and dragging rows through the inspector's controllers. Changes may reach the
// inspector by way of the main queue, so most checks on rows come after settle(), which runs that
// queue, refreshes if needed and reloads the outline. Learning tests switch detection on, feed in
// presses and read which source each leaf received. The inspector, the service hooks and the
// address space outlive a single test, so TearDown uninspects everything and resets the hooks. The
// title and drag payload helpers are also tested on their own, without the fixture.
struct PUBInspectorTest : ::testing::Test {
    void SetUp() override {
        inspector = PUBInspector::install();
        // This hook and the next are shared slots outside the fixture, so TearDown has to reset
        // what is installed here.
        appservices::uninspectLowLevelUIItems.install([] { lowlevelinspection::uninspectLowLevelUIItems(); });
        appservices::hardwareLearnFlag.install([] { return hardwarelearn::hardwareLearnFlag(); });
        popUp = PopUpButtonUIObject::make();
        // Renames, adds, deletes and row drags need editable contents. Tests that check a refusal
        // turn this off themselves.
        popUp->setUserEditableContents(true);
    }
    void TearDown() override {
        // Uninspecting comes first and the queue is drained next, so that work still waiting runs
        // while the hooks and the pop-up exist. The hooks are reset and the pop-up is deleted
        // after that.
        inspector->uninspectAll();
        dispatch::drainMainQueue();
        appservices::uninspectLowLevelUIItems.reset();
        appservices::hardwareLearnFlag.reset();
        popUp->prepareToBeDeleted();
    }
    // The pop-up inspected with the page shown.
    void inspect(int page = PUBInspector::kItems) {
        PopUpButtonUIObject::inspectThisObject(popUp);
        inspector->tabView->selectTabViewItemAtIndex(page);
        settle();
        ASSERT_EQ(inspector->item(), popUp);
    }
    void settle() {
        // The order matters: queued work may ask for a refresh, and the outline should reload from
        // the refreshed state.
        dispatch::drainMainQueue();
        if (inspector->needsRefresh()) inspector->refresh();
        outline().reloadData();
        outline().numberOfRows();
    }
    KXNSOutlineView& outline() { return *inspector->itemTable; }
    PUBInspectorItemController& items() { return *inspector->itemController; }
    Value cell(const Ref<ui::TableColumn>& column, long row) {
        // Asks the controller for the value by the row's item, so a test sees what the outline
        // would show without drawing it.
        return items().objectValueForTableColumnByItem(&outline(), column.get(), outline().itemAtRow(row));
    }
    void edit(const Ref<ui::TableColumn>& column, long row, const Value& v) {
        // As the outline commits an edit in place: by the row's item.
        outline().dataSource()->setObjectValue(&outline(), column.get(), row, v);
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        // Walks the visible rows only: the children of a closed folder are missing, and a
        // separator gives an empty string.
        for (long r = 0; r < outline().numberOfRows(); ++r) out.push_back(cell(items().nameColumn, r).toString());
        return out;
    }
    // Null when the row's item is of another class, so callers that walk all rows have to check
    // it.
    Ref<PUBMenuItem> itemAt(long row) { return std::dynamic_pointer_cast<PUBMenuItem>(outline().itemAtRow(row)); }
    // A, a separator, a folder F holding B and E, then D (the folder expanded).
    void makeTree() {
        popUp->addItemWithTitle(std::string("A"));
        auto menu = KXMenuRep::make();
        menu->addSeparatorItem();
        auto f = menu->addItemWithTitle(std::string("F"));
        auto sub = KXMenuRep::make();
        sub->addItemWithTitle(std::string("B"));
        sub->addItemWithTitle(std::string("E"));
        f->setSubmenu(sub);
        menu->addItemWithTitle(std::string("D"));
        // The separator, the folder and D are appended after A. In menu order the leaves are A, B,
        // E, D, which is the order learning fills them in.
        popUp->addItemsFromMenuRep(menu);
    }
    Ref<PUBInspector> inspector;
    Ref<PopUpButtonUIObject> popUp;
};

TEST(PUBInspectorItemTitles, NewItemsTakeTheFirstFreeUntitledName) {
    struct Case {
        std::vector<std::string> has;
        const char* expected;
    };
    // Plain "Untitled" stands for the first number and is tried before any other. Gaps are filled:
    // with "Untitled" and "Untitled 3" present the next title is "Untitled 2", not "Untitled 4".
    const Case cases[] = {
        {{}, "Untitled"},
        {{"Untitled 2", "Untitled 5"}, "Untitled"},
        {{"Untitled", "Untitled 2"}, "Untitled 3"},
        {{"Untitled", "Untitled 3"}, "Untitled 2"},
    };
    for (const Case& c : cases) {
        auto p = PopUpButtonUIObject::make();
        p->addItemsWithTitles(c.has);
        EXPECT_EQ(pubinspector::newItemTitle(*p), c.expected);
        p->prepareToBeDeleted();
    }
}

TEST(PUBInspectorItemDrag, RowsComeBackOnlyToTheirOutlineAndPopUp) {
    // Only the addresses of these three are used, as identities for an outline and a pop-up; their
    // values are never read.
    const int outline = 0, popUp = 0, other = 0;
    auto data = pubinspector::encodeRows({0, 3}, &outline, &popUp);
    ASSERT_TRUE(data);
    // The count is the number of rows at the time of the drop: 0 and 3 both lie below 5, so the
    // payload is accepted.
    EXPECT_EQ(pubinspector::decodeRows(*data, &outline, &popUp, 5), (std::vector<long>{0, 3}));
    struct Case {
        const char* what;
        std::optional<Value::Data> data;
        const void* outline;
        long count;
    };
    // Each case spoils one thing in the payload accepted above. With a count of 3 the valid rows
    // are 0 to 2, so row 3 is refused, and with it the whole payload.
    const Case refused[] = {
        {"another outline", data, &other, 5},
        {"a row past the count", data, &outline, 3},
        {"a row twice", pubinspector::encodeRows({1, 1}, &outline, &popUp), &outline, 5},
        {"rows of a foreign class",
         keyedarchive::archive(Value::dictionary({{"rows", keyedarchive::colorValue(ui::Color::redColor())},
                                                  {"table", dragpayloads::identityOf(&outline)},
                                                  {"object", dragpayloads::identityOf(&popUp)}})),
         &outline, 5},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(c.data) << c.what;
        EXPECT_FALSE(pubinspector::decodeRows(*c.data, c.outline, &popUp, c.count)) << c.what;
    }
    // A drag of no rows gives no payload at all, so there is nothing to put on a pasteboard.
    EXPECT_FALSE(pubinspector::encodeRows({}, &outline, &popUp));
}

TEST_F(PUBInspectorTest, NothingOrAnEmptyMenuShowsNoRowsAndLearnsNothing) {
    settle();
    EXPECT_EQ(outline().numberOfRows(), 0) << "nothing inspected";
    inspect();
    EXPECT_EQ(outline().numberOfRows(), 0);
    items().detectStylePUB->selectItemAtIndex(DetectRun::kContinuous);
    // The handler below is given no sender, so the switch is set first for it to read, as a click
    // would leave it.
    items().detectButton->setBoolValueAndOutput(true, false);
    items().detectButtonUsed(nullptr);
    EXPECT_FALSE(items().detectRun()->detectingCont());
    // With no leaf to learn for, the run does not start and the switch falls back to off, so it
    // never shows a run that is not there.
    EXPECT_FALSE(items().detectButton->boolValue());
}

TEST_F(PUBInspectorTest, ItemsShowTitlesSourcesAndAreEditedOnlyWhereAllowed) {
    popUp->addItemsWithTitles({"one", "two"});
    inspect();
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(cell(items().pathColumn, 0).toString(), kNoSrcChosen) << "no receiver yet";
    EXPECT_EQ(cell(items().enabledColumn, 0).toInt(), 0);

    // A typed path makes the receiver and enables it.
    edit(items().pathColumn, 1, "/OSC/pub/two");
    // Stops the test here if no receiver was made, since the next lines reach through the pointer.
    ASSERT_TRUE(itemAt(1)->boolReceiver());
    EXPECT_EQ(itemAt(1)->boolReceiver()->srcString(), "/OSC/pub/two");
    EXPECT_TRUE(itemAt(1)->boolReceiver()->enabled());
    EXPECT_EQ(cell(items().pathColumn, 1).toString(), "/OSC/pub/two");

    // A source picked from the address-space menu for the selected row.
    tableviews::selectRowIndex(outline(), 0);
    items().oscNodeChosen("/OSC/pub/picked");
    EXPECT_EQ(itemAt(0)->boolReceiver()->srcString(), "/OSC/pub/picked");

    // Renames: an empty title never, any title only while the contents are editable.
    edit(items().nameColumn, 0, "");
    edit(items().nameColumn, 1, "deux");
    // The empty title above was refused while editing was allowed; "un" is refused because it no
    // longer is. Row 0 therefore still reads "one", while "deux" was taken in between.
    popUp->setUserEditableContents(false);
    settle();
    edit(items().nameColumn, 0, "un");
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "deux"}));
    EXPECT_FALSE(items().deleteButton->enabled());
    tableviews::selectRowIndex(outline(), 0);
    // Calls the handler directly, past the disabled button, to show that the handler itself
    // refuses.
    items().deleteButtonUsed(nullptr);
    EXPECT_EQ(popUp->menuItemCount(), 2) << "no delete in a pop-up that is not editable";

    popUp->setUserEditableContents(true);
    items().newButtonUsed(nullptr);
    // The second press finds "Untitled" in use and takes "Untitled 2".
    items().newButtonUsed(nullptr);
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "deux", "Untitled", "Untitled 2"}));
    tableviews::selectRowIndex(outline(), 1);
    items().deleteButtonUsed(nullptr);
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "Untitled", "Untitled 2"}));
}

TEST_F(PUBInspectorTest, ACheckboxClickTogglesItsOwnRowNotTheSelectedOne) {
    popUp->addItemsWithTitles({"r0", "r1", "r2", "r3", "r4"});
    inspect();
    for (long r : {2, 4}) {
        edit(items().pathColumn, r, "/OSC/pub/row/" + std::to_string(r));
        // Typing a path also enables the receiver, so the box is cleared again. Both rows then
        // start with a receiver that is off.
        edit(items().enabledColumn, r, 0);
    }
    // Selects a different row from the one clicked next, so an edit that went by the selection
    // would switch on row 2 and fail below.
    tableviews::selectRowIndex(outline(), 2);
    edit(items().enabledColumn, 4, 1);
    ASSERT_TRUE(itemAt(4)->boolReceiver());
    EXPECT_TRUE(itemAt(4)->boolReceiver()->enabled());
    EXPECT_FALSE(itemAt(2)->boolReceiver() && itemAt(2)->boolReceiver()->enabled()) << "the selected row stays";
    edit(items().enabledColumn, 4, 0);
    EXPECT_FALSE(itemAt(4)->boolReceiver()->enabled());
}

TEST_F(PUBInspectorTest, DraggedRowsMoveTogetherAndForeignDropsAreRefused) {
    popUp->addItemsWithTitles({"a", "b", "c", "d", "e"});
    // Chooses "d" while it is at index 3. After the move it must still be chosen, at index 1.
    popUp->selectItemWithTitle(std::string("d"), false);
    inspect();
    auto pb = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(items().writeItemsToPasteboard({outline().itemAtRow(0), outline().itemAtRow(1)}, *pb));
    // The drop index counts rows as they are before the move. Index 4 lies before "e"; once "a"
    // and "b" are taken out, they go back in between "d" and "e".
    ASSERT_TRUE(items().acceptDrop(*pb, nullptr, 4));
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"c", "d", "a", "b", "e"}));
    EXPECT_EQ(popUp->selectedItemIndex(), 1) << "the choice follows its item";

    // The payload of another pop-up, a foreign class, and a pop-up that is not editable.
    auto other = PopUpButtonUIObject::make();
    pb->declareTypes({pubinspector::kItemDragType});
    // The cast to const void* gives the address of the whole object, whichever base the reference
    // has, so the outline's identity is right here. The pop-up's is the only one that does not
    // match.
    pb->setData(*pubinspector::encodeRows({0}, dynamic_cast<const void*>(&outline()), other.get()),
                pubinspector::kItemDragType);
    EXPECT_FALSE(items().acceptDrop(*pb, nullptr, 3));
    // An archive that can be made but holds a colour where the rows and identities should be.
    pb->setData(*keyedarchive::archive(keyedarchive::colorValue(ui::Color::redColor())), pubinspector::kItemDragType);
    EXPECT_FALSE(items().acceptDrop(*pb, nullptr, 3));
    popUp->setUserEditableContents(false);
    // Without editable contents the drag is refused at its start, before any drop.
    EXPECT_FALSE(items().writeItemsToPasteboard({outline().itemAtRow(0)}, *pb));
    EXPECT_EQ(titles(), (std::vector<std::string>{"c", "d", "a", "b", "e"}));
    other->prepareToBeDeleted();
}

TEST_F(PUBInspectorTest, ContinuousLearningFillsTheLeavesAndEnds) {
    makeTree();
    inspect();
    const std::string base = unique("/MIDI/pubcont");
    items().detectKindButton->selectItemAtIndex(1);
    items().detectStylePUB->selectItemAtIndex(DetectRun::kContinuous);
    items().detectButton->setBoolValueAndOutput(true, false);
    items().detectButtonUsed(nullptr);
    ASSERT_TRUE(items().detectRun()->detectingCont());
    // Five presses for four leaves: the repeated "a" must be dropped. If it were counted, B would
    // get "a" and the run would end on "c", before D saw "d".
    for (const char* c : {"a", "a", "b", "c", "d"}) press(base + c);
    settle();
    std::map<std::string, std::string> sources;
    std::vector<Ref<PUBMenuItem>> leaves;
    {
        // Held as a reader while the item tree is walked, as the folder's items are collected
        // through it.
        std::shared_lock lk(popUp->menuLock());
        for (const auto& i : popUp->buttonMenuRep()->itemArray()->lockCreateArrayCopy())
            std::dynamic_pointer_cast<PUBMenuItem>(i)->addToArray(leaves);
    }
    // A leaf without a receiver is entered as an empty string, so a missed leaf shows up in the
    // comparison instead of stopping the test.
    for (const auto& l : leaves) sources[*l->title()] = l->boolReceiver() ? l->boolReceiver()->srcString() : "";
    EXPECT_EQ(sources, (std::map<std::string, std::string>{
                           {"A", base + "a"}, {"B", base + "b"}, {"E", base + "c"}, {"D", base + "d"}}));
    EXPECT_FALSE(items().detectRun()->detectingCont()) << "the last leaf ends the run";
    EXPECT_FALSE(items().detectButton->boolValue());
    EXPECT_FALSE(items().detectRun()->receiver());
}

TEST_F(PUBInspectorTest, RangeLearningGivesTheLeavesTheNumberedRange) {
    popUp->addItemsWithTitles({"p", "q", "r"});
    inspect();
    const std::string base = unique("/MIDI/pubrange");
    items().detectKindButton->selectItemAtIndex(1);
    items().detectStylePUB->selectItemAtIndex(DetectRun::kRange);
    items().detectButton->setBoolValueAndOutput(true, false);
    items().detectButtonUsed(nullptr);
    settle();
    // While a range is learned, a single prompt row stands in for the three items.
    ASSERT_EQ(outline().numberOfRows(), 1);
    EXPECT_EQ(cell(items().nameColumn, 0).toString(), cellinspector::kPressTopLeft);
    // The first press sets one end of the range and changes the prompt; the run goes on until the
    // second press.
    press(base + "note/3");
    settle();
    EXPECT_EQ(cell(items().nameColumn, 0).toString(), cellinspector::kPressTopRight);
    // The range 3 to 7 has five addresses for three leaves. They take 3, 4 and 5, and the rest go
    // unused.
    press(base + "note/7");
    settle();
    EXPECT_FALSE(items().detectRun()->detectingRange());
    // The item rows must be back before the loop reaches through each row's receiver.
    ASSERT_EQ(outline().numberOfRows(), 3);
    for (long r = 0; r < 3; ++r)
        EXPECT_EQ(itemAt(r)->boolReceiver()->srcString(), base + "note/" + std::to_string(3 + r));
}

TEST_F(PUBInspectorTest, LearningWhilePressesPourInAndTheMIDISetupChangesDoesNotHang) {
    popUp->addItemsWithTitles({"a", "b", "c", "d"});
    inspect();
    for (int style : {DetectRun::kContinuous, DetectRun::kRange}) {
        const std::string base = unique("/MIDI/pubload");
        items().detectStylePUB->selectItemAtIndex(style);
        items().detectButton->setBoolValueAndOutput(true, false);
        items().detectButtonUsed(nullptr);
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        // The nodes are made before the thread starts, so the feeder does nothing but post presses
        // for them.
        std::vector<Ref<OSCNode>> nodes;
        for (int i = 0; i < 50; ++i)
            nodes.push_back(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(base + std::to_string(i), true));
        std::thread feeder([&] {
            // Posts 1000 presses, going round the 50 nodes 20 times, so the run sees both new and
            // repeated sources.
            for (int i = 0; i < 1000; ++i) controlnotes::postDetect(KXMIDIDetectNotification, nodes[size_t(i % 50)]);
            std::lock_guard lk(m);
            // Set under the mutex that the main thread waits with, so the change cannot slip
            // between its check and its wait.
            finished = true;
            cv.notify_all();
        });
        // The main thread meanwhile restarts the learning and hears of MIDI setup changes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool done = false;
        // The main thread keeps working for as long as the feeder posts, and the deadline ends the
        // loop if the feeder gets stuck.
        while (!done && std::chrono::steady_clock::now() < deadline) {
            NotificationCenter::defaultCenter().post(kMIDISetupChangedNotification, nullptr);
            items().detectButton->setBoolValueAndOutput(true, false);
            items().detectButtonUsed(nullptr);
            settle();
            // Locked only after the turn's work is done, so the main thread never holds this mutex
            // while it restarts the learning or runs the queue.
            std::unique_lock lk(m);
            // Waits at most a millisecond, then takes another turn. The condition is checked as
            // well, so a notice sent before the wait is not missed.
            done = cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return finished; });
        }
        ASSERT_TRUE(done) << "the presses did not get through, style " << style;
        feeder.join();
        // Turns learning off before the next style, so that its run starts from a stopped one.
        items().detectButton->setBoolValueAndOutput(false, false);
        items().detectButtonUsed(nullptr);
        settle();
    }
}

TEST_F(PUBInspectorTest, NavigationRowsBindTheSixReceivers) {
    popUp->addItemsWithTitles({"a", "b"});
    inspect(PUBInspector::kNavigation);
    auto& nav = *inspector->navTable;
    auto& c = *inspector->navController;
    ASSERT_EQ(nav.numberOfRows(), 6);
    auto value = [&](const Ref<ui::TableColumn>& col, long row) {
        return c.objectValueForTableColumn(&nav, col.get(), row);
    };
    EXPECT_EQ(value(c.nameColumn, 5).toString(), "Choose by name");
    // Row 4 is the index receiver. As in the items outline, a typed path also enables it.
    c.setObjectValue(&nav, c.pathColumn.get(), 4, "/OSC/pub/index");
    EXPECT_EQ(popUp->indexReceiver()->srcString(), "/OSC/pub/index");
    EXPECT_TRUE(popUp->indexReceiver()->enabled());
    c.setObjectValue(&nav, c.enabledColumn.get(), 4, 0);
    EXPECT_FALSE(popUp->indexReceiver()->enabled());
    EXPECT_EQ(popUp->indexReceiver()->srcString(), "/OSC/pub/index") << "unticking keeps the source";
    tableviews::selectRowIndex(nav, 4);
    // An empty address clears the selected row's source, which then reads as nothing chosen.
    c.oscNodeChosen("");
    EXPECT_EQ(popUp->indexReceiver()->srcString(), kNoSrcChosen);

    // Learn mode shows the first row of a page that has none selected.
    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kItems);
    settle();
    // The selection is cleared while another page is in front, and the learn flag is on before the
    // navigation page is shown. Row 0 can then only have been selected by showing the page.
    tableviews::selectRowIndex(nav, kNotFound);
    hardwarelearn::setHardwareLearnFlag(true);
    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kNavigation);
    settle();
    // The flag is global and TearDown does not clear it, so it goes off here.
    hardwarelearn::setHardwareLearnFlag(false);
    EXPECT_EQ(nav.selectedRow(), 0);
}

TEST_F(PUBInspectorTest, EchoSwitchTitleAndTheChosenItem) {
    // Nothing but separators reads mixed.
    auto seps = KXMenuRep::make();
    seps->addSeparatorItem();
    popUp->addItemsFromMenuRep(seps);
    inspect();
    // There is no receiver to be on or off, so the state is -1, neither 0 nor 1.
    EXPECT_EQ(PUBInspector::echoState(*popUp), -1);

    popUp->addItemsWithTitles({"a", "b", "c"});
    // The separator holds row 0, so the three items are rows 1 to 3.
    for (long r : {1, 2, 3}) {
        edit(items().pathColumn, r, "/OSC/pub/echo/" + std::to_string(r));
        itemAt(r)->boolReceiver()->setEchoEnabled(true);
    }
    settle();
    EXPECT_EQ(inspector->echoItemsButton->state(), ui::ControlState::On);
    // One receiver off out of three is enough to turn the switch from on to mixed.
    itemAt(2)->boolReceiver()->setEchoEnabled(false);
    inspector->refresh();
    EXPECT_EQ(inspector->echoItemsButton->state(), ui::ControlState::Mixed);
    // Pressed while the switch reads mixed: the receiver just turned off comes back on, and the
    // state goes to 1.
    inspector->echoItemsButtonUsed(nullptr);
    EXPECT_EQ(PUBInspector::echoState(*popUp), 1) << "mixed counts as on";

    // The title is the display string; a user's choice is selected in the outline.
    popUp->selectItemWithTitle(std::string("c"));
    settle();
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    ASSERT_TRUE(view && view->rightJustifiedString());
    EXPECT_EQ(view->rightJustifiedString()->string(), "c");
    // Row 3 and not 2, because the separator is counted as a row.
    EXPECT_EQ(outline().selectedRow(), 3);
    // A choice by a receiver does not move the selection.
    popUp->boolReceiverValueReceived(popUp->moveUpReceiver().get(), true);
    settle();
    EXPECT_EQ(popUp->displayString(), "b");
    EXPECT_EQ(outline().selectedRow(), 3);

    // The echo page sets the pop-up's velocities, kept within MIDI's range.
    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kEcho);
    settle();
    auto& echo = *inspector->echoController;
    EXPECT_EQ(echo.echoMIDINoteOnVelField->intValue(), 127);
    echo.echoMIDINoteOffVelField->setStringValue("-5");
    // The field is passed as the sender to tell the handler which velocity to set. The typed -5 is
    // raised to 0, while 90 is stored as it is.
    echo.echoItemUsed(echo.echoMIDINoteOffVelField.get());
    echo.echoMIDINoteOnVelField->setStringValue("90");
    echo.echoItemUsed(echo.echoMIDINoteOnVelField.get());
    EXPECT_EQ(popUp->echoNoteOffVel(), 0);
    EXPECT_EQ(popUp->echoNoteOnVel(), 90);

    // Another pop-up inspected "too" replaces this one.
    auto other = PopUpButtonUIObject::make();
    PopUpButtonUIObject::inspectThisObjectToo(other);
    settle();
    EXPECT_EQ(inspector->item(), other);
    // Although the call adds to what is inspected, the count stays at 1: this inspector shows one
    // pop-up at a time.
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    other->prepareToBeDeleted();
}

TEST_F(PUBInspectorTest, InspectingAnotherPopUpStopsARunAndLearnModeShowsThePage) {
    popUp->addItemsWithTitles({"a", "b"});
    inspect();
    items().detectStylePUB->selectItemAtIndex(DetectRun::kContinuous);
    items().detectButton->setBoolValueAndOutput(true, false);
    items().detectButtonUsed(nullptr);
    ASSERT_TRUE(items().detectRun()->detectingCont());
    auto other = PopUpButtonUIObject::make();
    // Inspected while the run is still on. The run was started for the first pop-up's leaves, so
    // it must end and the switch must go off with it.
    PopUpButtonUIObject::inspectThisObject(other);
    settle();
    EXPECT_FALSE(items().detectRun()->detectingCont());
    EXPECT_FALSE(items().detectButton->boolValue());

    // In learn mode a press on the pop-up's preset button shows the presets page with its row.
    other->createNewPreset();
    // Two presets are needed for row 1 to exist.
    other->createNewPreset();
    // The argument is the preset's index; -1 below stands for no preset and leads to the items
    // page.
    inspector->showLearnPage(1);
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), PUBInspector::kPresets);
    EXPECT_EQ(inspector->presetsTable->selectedRow(), 1);
    inspector->showLearnPage(-1);
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), PUBInspector::kItems);
    other->prepareToBeDeleted();
}
}  // namespace

// Several rows at once: the receiver inspector shows each selected leaf's receiver (folders
// and separators give none), a narrower selection drops the others, and the rows come back
// after another page was shown.
TEST_F(PUBInspectorTest, SeveralSelectedItemsAreInspectedTogetherAndComeBack) {
    Ref<BoolNodeReceiverInspector> receivers = BoolNodeReceiverInspector::install();
    makeTree();
    inspect();
    ASSERT_TRUE(outline().allowsMultipleSelection());
    // Row 2 is the folder. Opening it puts B and E at rows 3 and 4 and moves D to row 5, and the
    // row numbers below rely on this.
    outline().expandItem(outline().itemAtRow(2));
    ASSERT_EQ(titles(), (std::vector<std::string>{"A", "", "F", "B", "E", "D"}));
    // Collects, in row order, the titles of visible items whose receiver is being inspected. Rows
    // without an item or a receiver are passed over.
    const auto inspectedTitles = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < outline().numberOfRows(); ++r)
            if (auto m = itemAt(r); m && m->boolReceiver() && m->boolReceiver()->inspected())
                out.push_back(m->title().value_or(""));
        return out;
    };
    // Four rows but two leaves: A at row 0 and E at row 4. The separator and the folder add no
    // receiver, so the count is 2.
    outline().selectRowIndexes({0, 1, 2, 4}, false);
    EXPECT_EQ(inspectedTitles(), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(receivers->countOfObjectsInInspector(), 2);
    // False replaces the selection instead of adding to it, so A is dropped, E stays and D joins.
    outline().selectRowIndexes({4, 5}, false);
    EXPECT_EQ(inspectedTitles(), (std::vector<std::string>{"E", "D"}));
    EXPECT_EQ(receivers->countOfObjectsInInspector(), 2);

    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kNavigation);
    settle();
    EXPECT_EQ(inspectedTitles(), std::vector<std::string>{}) << "another page inspects none of them";
    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kItems);
    settle();
    // The selection outlives the visit to the other page, and the same two receivers are inspected
    // again from it.
    EXPECT_EQ(outline().selectedRowIndexes(), (std::set<long>{4, 5}));
    EXPECT_EQ(inspectedTitles(), (std::vector<std::string>{"E", "D"}));
    // One row: that leaf's receiver alone.
    tableviews::selectRowIndex(outline(), 0);
    EXPECT_EQ(inspectedTitles(), std::vector<std::string>{"A"});
    // TearDown empties only the pop-up inspector, so the receiver inspector is cleared here,
    // before the pop-up is deleted.
    receivers->uninspectAll();
}

// Row drags through the outline's own handlers, as a mouse drag runs them: the selected rows
// are written at the drag's start (never for a pop-up that is not editable), and a drop low on
// row 3 puts rows 0 and 1 before row 4, in their order.
TEST_F(PUBInspectorTest, TheOutlineDragsSelectedRowsAndDropsThemBetweenRows) {
    popUp->addItemsWithTitles({"r0", "r1", "r2", "r3", "r4"});
    inspect();
    // The drag handlers belong to this view class, so the test needs the outline as that type.
    auto* view = dynamic_cast<PUBItemOutlineView*>(&outline());
    ASSERT_TRUE(view);
    outline().selectRowIndexes({0, 1}, false);
    std::vector<Ref<Object>> dragged = outlineviews::selectedItems(outline());
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    popUp->setUserEditableContents(false);
    // The items are the same in both calls. Only the editable flag differs, so the refusal comes
    // from the flag and not from the selection.
    EXPECT_FALSE(view->writeDraggedItems(dragged, *pb));
    popUp->setUserEditableContents(true);
    ASSERT_TRUE(view->writeDraggedItems(dragged, *pb));
    // Taken before the drop and used again after it; the number of rows does not change in
    // between.
    const gfx::Rect row3 = outline().rectOfRow(3);
    ui::DraggingInfo info;
    info.pasteboard = pb;
    // A drag reports its place in window coordinates. The null view in the conversion stands for
    // the window, so the point is turned from the outline's own system into that one.
    info.locationInWindow = outline().convertPointToView({row3.midX(), row3.y() + row3.height() * 0.9}, nullptr);
    // Nine tenths of the way down the row counts as the gap below it, so the drop index is 4.
    EXPECT_EQ(view->dropTarget({row3.midX(), row3.y() + row3.height() * 0.9}).second, 4);
    ASSERT_TRUE(view->performDragOperation(info));
    settle();
    // Taking out r0 and r1 leaves r2, r3, r4. The gap before r4 is still meant, so the pair goes
    // in there in its old order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"r2", "r3", "r0", "r1", "r4"}));
    // The middle of a row: the drop goes to that row's place.
    EXPECT_EQ(view->dropTarget({row3.midX(), row3.midY()}).first, outline().itemAtRow(3));
}
