// The button-grid and slider-grid inspectors: the four pages and two switches, the receiver
// table's learning (a range from two presses on input threads, a refused huge range, a
// continuous run, a learn ended by inspecting another grid), the navigation rows and the
// switches acting on the grid.

#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/elements/inspectors/MBGInspector.h"
#include "app/elements/inspectors/MSGInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
// Accepts every path for its grids' receivers.
struct Owner : Object, MultiButtonGroupDelegateProtocol {
    void multiButtonGroupUsed(MultiButtonGroup*) override {}
    void multiButtonGroupChanged(MultiButtonGroup*) override {}
};

// A press of the control at the address, delivered on its own thread (as OSC input is).
void press(const std::string& address) {
    // The node is looked up on the calling thread; only the notification is posted from the new
    // one.
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    std::thread t([node] { controlnotes::postDetect(KXOSCDetectNotification, node); });
    // Joining keeps successive presses in order. Work that the press queued for the main thread
    // still waits until a test drains the main queue.
    t.join();
}

// Copies the paths in array order while the array is held, so that the comparisons run on a plain
// vector afterwards.
std::vector<std::string> sources(const CellGroup& g) {
    std::vector<std::string> out;
    g.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { out.push_back(r->srcString()); });
    return out;
}

struct GridInspectorsTest : ::testing::Test {
    void SetUp() override {
        inspector = MBGInspector::install();
        owner = std::make_shared<Owner>();
        group = grid();
        // The receivers page is chosen before the group is inspected, so the first settle already
        // refreshes with that page showing.
        inspector->tabView->selectTabViewItemAtIndex(MBGInspector::kReceivers);
        MultiButtonGroup::inspectThisObject(group);
        settle();
    }
    // A learn may still be running when a test ends. It is stopped first, then the group is
    // released, and the last drain runs what both steps queued, so that nothing reaches the next
    // test.
    void TearDown() override {
        inspector->receiverController->detectRun()->stop();
        inspector->uninspectAll();
        dispatch::drainMainQueue();
    }
    Ref<MultiButtonGroup> grid() {
        auto g = MultiButtonGroup::make();
        // The path check goes through the delegate, and a group without one answers that a path is
        // not safe, so learnt addresses depend on this line.
        g->setDelegate(owner);
        g->setKey("pads");
        return g;
    }
    // Draining comes first because queued work may be what asks for the refresh. With the order
    // reversed, such a request would stay pending.
    void settle() {
        dispatch::drainMainQueue();
        if (inspector->needsRefresh()) inspector->refresh();
    }
    // Detect on in a style (1 continuous, 2 range), learning OSC.
    void startLearning(int style) {
        auto& c = *inspector->receiverController;
        // Style and kind are set before the detect action runs, so that the run starts with both
        // choices in place.
        c.detectStylePUB->selectItemAtIndex(style);
        c.detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::OSC));
        c.detectButton->setBoolValueAndOutput(true, false);
        c.detectButtonUsed(c.detectButton.get());
    }
    long rows() { return inspector->receiverController->numberOfRowsInTableView(nullptr); }
    // The prompt is the last row, below the receivers the group already has, so at least one row
    // must exist.
    std::string promptRow() {
        auto& c = *inspector->receiverController;
        return c.objectValueForTableColumn(nullptr, c.pathColumn.get(), rows() - 1).toString();
    }

    Ref<MBGInspector> inspector;
    std::shared_ptr<Owner> owner;
    Ref<MultiButtonGroup> group;
};

TEST_F(GridInspectorsTest, ShowsTheGroupInFourPagesWithTwoSwitches) {
    EXPECT_EQ(inspector->item(), group);
    ASSERT_TRUE(inspector->tabView);
    EXPECT_EQ(inspector->tabView->tabViewItems().size(), 4u);
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    ASSERT_TRUE(view && view->rightJustifiedString());
    EXPECT_EQ(view->rightJustifiedString()->string(), "(pads)");
    EXPECT_EQ(inspector->titleButton->state(), ui::ControlState::On);
    EXPECT_EQ(inspector->echoItemsButton->state(), ui::ControlState::Mixed) << "no receivers: mixed";

    // Sets the state and then calls the handler, which is the order of a click. Switching titles
    // off also blanks the title that the button reports.
    inspector->titleButton->setState(ui::ControlState::Off);
    inspector->uiItemUsed(inspector->titleButton.get());
    EXPECT_FALSE(group->titleFlag());
    EXPECT_EQ(group->buttonAt(0)->title(), "");

    inspector->tabView->selectTabViewItemAtIndex(MBGInspector::kNavigation);
    settle();
    auto& nav = *inspector->navController;
    EXPECT_EQ(nav.objectValueForTableColumn(nullptr, nav.nameColumn.get(), 0).toString(), "Choose Random");
    EXPECT_EQ(nav.objectValueForTableColumn(nullptr, nav.nameColumn.get(), 2).toString(), "Choose by index");
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/grid/float", true);
    // Row 1 is the row of the float receiver. Entering a path there sets the receiver's source and
    // enables it as well.
    nav.setObjectValue(nullptr, nav.pathColumn.get(), 1, Value("/grid/float"));
    EXPECT_EQ(group->floatReceiver()->srcString(), "/grid/float");
    EXPECT_TRUE(group->floatReceiver()->enabled());
}

TEST_F(GridInspectorsTest, RangeLearnMakesTheReceiversOfTheBlock) {
    startLearning(DetectRun::kRange);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(promptRow(), "Detect: Press Top-Left");
    press("/OSC/pad/1/key/60");
    // The same address cannot serve as both corners: the repeat is passed over and the prompt goes
    // on to ask for the bottom-right one.
    press("/OSC/pad/1/key/60");  // the first corner again
    dispatch::drainMainQueue();
    EXPECT_EQ(promptRow(), "Detect: Press Bottom-Right");
    press("/OSC/pad/2/key/61");
    dispatch::drainMainQueue();
    // The corners 1/60 and 2/61 span two numbers in each place. The first number runs fastest, so
    // 1/60 and 2/60 come before 1/61 and 2/61.
    EXPECT_EQ(sources(*group), (std::vector<std::string>{"/OSC/pad/1/key/60", "/OSC/pad/2/key/60", "/OSC/pad/1/key/61",
                                                         "/OSC/pad/2/key/61"}));
    EXPECT_EQ(rows(), 4) << "the prompt row goes with the learn";
    EXPECT_FALSE(inspector->receiverController->detectButton->boolValue());
}

TEST_F(GridInspectorsTest, HugeAndUnmatchedRangesMakeNoReceivers) {
    // The first range spans 100001 addresses. The second ends at the largest 32-bit signed
    // integer, so its count of 2147483648 does not fit that type. In the third the corners differ
    // in a letter, b against c, and not just in numbers.
    for (auto [from, to] : {std::pair{"/OSC/x/0", "/OSC/x/100000"}, std::pair{"/OSC/x/0", "/OSC/x/2147483647"},
                            std::pair{"/OSC/a1/b5", "/OSC/a1/c7"}}) {
        startLearning(DetectRun::kRange);
        press(from);
        press(to);
        dispatch::drainMainQueue();
        // A refused range still ends the learn: no receiver is made, the run stops and the detect
        // switch goes off, so the next pass can start afresh.
        EXPECT_TRUE(sources(*group).empty()) << from << " to " << to;
        EXPECT_FALSE(inspector->receiverController->detectRun()->detectingRange());
        EXPECT_FALSE(inspector->receiverController->detectButton->boolValue());
    }
}

// Ranges of numbers with more than one digit are learnt; past the grid's cap of 64 x 64
// addresses the cap refuses them (not a failed match).
TEST_F(GridInspectorsTest, MultiDigitRangesAreLearntUpToTheCap) {
    startLearning(DetectRun::kRange);
    press("/OSC/g/1/1");
    press("/OSC/g/12/12");
    dispatch::drainMainQueue();
    const std::vector<std::string> learnt = sources(*group);
    // 12 by 12 addresses make 144. With the first number running fastest, index 11 is the twelfth
    // address of the first run, 12/1.
    ASSERT_EQ(learnt.size(), 144u);
    EXPECT_EQ(learnt[11], "/OSC/g/12/1");
    EXPECT_EQ(learnt.back(), "/OSC/g/12/12");
    // Both ranges lie just past the cap of 4096 addresses: 1 to 4097 is 4097 addresses, and 65 by
    // 64 is 4160.
    for (auto [from, to] : {std::pair{"/OSC/x/1", "/OSC/x/4097"}, std::pair{"/OSC/g/1/1", "/OSC/g/65/64"}}) {
        logging::Capture log;
        startLearning(DetectRun::kRange);
        press(from);
        press(to);
        dispatch::drainMainQueue();
        // A refusal leaves the 144 receivers as they were. The log line is what tells a refusal by
        // the cap from corners that do not match.
        EXPECT_EQ(sources(*group), learnt) << from << " to " << to;
        EXPECT_TRUE(log.contains(std::string("range ") + from + " to " + to + " of ")) << from << " to " << to;
    }
}

TEST_F(GridInspectorsTest, ContinuousLearnAddsOneReceiverPerNewAddressUntilAnotherGridShows) {
    startLearning(DetectRun::kContinuous);
    // Of the four presses two bring a new address. The last one repeats an address that is not the
    // latest, so the check covers more than the previous press.
    for (const char* a : {"/OSC/c/a", "/OSC/c/a", "/OSC/c/b", "/OSC/c/a"}) press(a);
    dispatch::drainMainQueue();
    EXPECT_EQ(sources(*group), (std::vector<std::string>{"/OSC/c/a", "/OSC/c/b"}));
    auto other = grid();
    // Showing another grid ends the run, so the later press must not add a receiver to the grid
    // now on show.
    MultiButtonGroup::inspectThisObject(other);
    settle();
    EXPECT_FALSE(inspector->receiverController->detectRun()->detectingCont());
    EXPECT_FALSE(inspector->receiverController->detectButton->boolValue());
    press("/OSC/c/z");
    dispatch::drainMainQueue();
    EXPECT_TRUE(sources(*other).empty());
}

TEST_F(GridInspectorsTest, EchoSwitchTurnsEveryReceiverOn) {
    // Both receivers start with echo off, which makes the switch read Off and not the mixed state
    // of a group without receivers.
    for (int i = 0; i < 2; ++i) group->createNewReceiver()->setEchoEnabled(false);
    inspector->setTablesNeedRefresh(true);
    settle();
    EXPECT_EQ(inspector->echoItemsButton->state(), ui::ControlState::Off);
    inspector->echoItemsButton->setState(ui::ControlState::On);
    inspector->echoItemsButtonUsed(inspector->echoItemsButton.get());
    group->receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { EXPECT_TRUE(r->echoEnabled()); });
}

TEST(SliderGridInspector, ShowsTheGroupAndItsTitleSwitch) {
    // There is no fixture here, so the test drains, refreshes and uninspects by itself. The
    // uninspect at the end also clears the group's inspected mark.
    auto inspector = MSGInspector::install();
    auto g = MultiSliderGroup::make();
    g->setKey("faders");
    MultiSliderGroup::inspectThisObject(g);
    dispatch::drainMainQueue();
    if (inspector->needsRefresh()) inspector->refresh();
    EXPECT_EQ(inspector->item(), g);
    EXPECT_EQ(inspector->name(), "Multi-Slider");
    inspector->titleButton->setState(ui::ControlState::Off);
    inspector->uiItemUsed(inspector->titleButton.get());
    EXPECT_EQ(g->sliderAt(0)->sliderName(), "");
    inspector->uninspectAll();
    EXPECT_FALSE(g->inspected());
}
}  // namespace
