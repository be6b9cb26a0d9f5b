// Drag-tab panels, windows and the tab strip: adding, removing and selecting tabs, growth to the
// panels' minimum size, panel snapshots, drops and tear-offs, the close button, window-set
// restore and teardown from other threads.

#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/foundation/windows/ModularWindow.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/uitoolbox/KXSprite.h"

using gfx::Rect;
using gfx::Size;

namespace {
// The interface builder receives only the owner, so the view size travels through this variable.
// Each make() overwrites it, and a builder that ran after a later make() would read the later
// panel's size.
Size nextPanelMinSize{40, 30};

// Smallest concrete panel: a title, a plain view of a chosen size, and hooks that let the tests
// count close callbacks and switch the inspect flag.
class TestPanel : public DragTabViewController {
public:
    static Ref<TestPanel> make(const std::string& title, Size minSize = {40, 30}) {
        // Must come before makePanel, because buildTestPanel reads the size while it builds the
        // content view.
        nextPanelMinSize = minSize;
        auto panel = makePanel<TestPanel>();
        panel->setControllerTabTitle(title);
        return panel;
    }
    // Spelled exactly like the name given to JEXO_REGISTER_INTERFACE below; keep the two in step.
    std::string className() const override { return "TestPanel"; }
    int closeCallbacks = 0;
    // Counts only and does not call the base method, so a test can tell "called once" from "called
    // twice" or "not called".
    void postCloseWindowCallback() override { ++closeCallbacks; }
    void setInspectButtonVisibility(bool on) { inspectButtonVisibility_ = on; }

protected:
    // Protected, with ObjectFactory as friend, so that panels are created through make() and never
    // directly on the stack.
    TestPanel() = default;
    friend struct ::ObjectFactory;
};

// The one view serves twice: it becomes the owner's content view and is also returned in the list
// of built objects. An owner that is not a drag-tab panel, or is null, fails the cast and just
// gets the view back in the list.
std::vector<Ref<Object>> buildTestPanel(const Ref<Object>& owner) {
    auto view = ui::View::initWithFrame(Rect(0, 0, nextPanelMinSize.width, nextPanelMinSize.height));
    if (auto panel = std::dynamic_pointer_cast<DragTabViewController>(owner)) panel->setContentView(view);
    return {view};
}
}  // namespace

JEXO_REGISTER_INTERFACE(TestPanel, buildTestPanel)

namespace {
class DragTabTest : public ::testing::Test {
protected:
    // The tests compare exact frames, so the main-screen lock is off while they run. The setting
    // is static and outlives the fixture, hence the saved copy.
    void SetUp() override {
        lock_ = ModularWindowContentView::lockWindowsToMainScreen();
        ModularWindowContentView::setLockWindowsToMainScreen(false);
    }
    // Also runs after a failed ASSERT, so the window lock and the preset hook are cleared here and
    // not only at the end of the tests that set them. Windows close first and the queue is drained
    // next, because an emptied window is released on a later turn of the main loop; otherwise it
    // could reach into the next test.
    void TearDown() override {
        for (auto& w : DragTabWindow::openWindows()) w->removeAllControllersAndClose();
        dispatch::drainMainQueue();
        ModularWindowContentView::setLockWindowsToMainScreen(lock_);
        appservices::setWindowLock(false);
        appservices::restoringPreset.reset();
    }
    // Joins the titles in tab order without a separator, so one string checks both membership and
    // order: tabs b, a, c give "bac".
    static std::string titles(const Ref<DragTabWindow>& w) {
        std::string out;
        for (auto& p : w->dragTabViewControllers()->lockCreateArrayCopy()) out += p->controllerTabTitle();
        return out;
    }
    // Adds the panels in list order, so the first one listed ends up selected. A panel that
    // already sits in another window is moved out of it by addController.
    static Ref<DragTabWindow> window(const Rect& frame, std::initializer_list<Ref<TestPanel>> panels) {
        auto w = DragTabWindow::createWithFrame(frame);
        for (auto& p : panels) w->addController(p);
        return w;
    }
    bool lock_ = true;
};

TEST_F(DragTabTest, FreshPanelAndItsSnapshotOutsideAWindow) {
    auto panel = TestPanel::make("a");
    EXPECT_EQ(panel->desiredIndex(), -1);
    EXPECT_TRUE(panel->restoreWin() && panel->restoreContent());
    EXPECT_FALSE(panel->inspectButtonVisibility());
    EXPECT_EQ(panel->tabSpriteReceiver()->srcPath(), "/<No Src Chosen>");
    EXPECT_FALSE(panel->tabSpriteReceiver()->enabled());
    EXPECT_EQ(panel->minViewSize(), Size(40, 30));
    // Exact comparison: a panel that has no window and no saved frame writes the two restore flags
    // and nothing else. The "lastWinFrame" key appears only once a frame has been set, as the next
    // lines show.
    EXPECT_EQ(panel->createSnapshot(), Value::dictionary({{"RestWin", true}, {"RestContent", true}}));
    panel->setLastWinFrame(Rect(10, 20, 300, 200));
    EXPECT_EQ(panel->createSnapshot()["lastWinFrame"], Value("{{10, 20}, {300, 200}}"));

    // Without "RestWin" the placement is left alone but the index is still taken.
    auto w = window(Rect(100, 100, 300, 200), {panel});
    // The missing "RestWin" counts as false, and this replaces the initial true. Index 4 is kept
    // as given although the window has a single tab.
    panel->loadSnapshot(Value::dictionary({{"tbIndx", 4}}));
    EXPECT_FALSE(panel->restoreWin());
    EXPECT_EQ(panel->desiredIndex(), 4);
    EXPECT_EQ(panel->dragTabWindow(), w);
}

TEST_F(DragTabTest, AddingSelectsTheFirstAndEchoesTheSelection) {
    int changes = 0;
    // Registered before the window is built, so that the selection made by adding the first panel
    // is counted too.
    auto token = NotificationCenter::defaultCenter().addObserver(kDragTabWindowSelectedTabChanged, nullptr,
                                                                 [&](const Notification&) { ++changes; });
    auto a = TestPanel::make("a"), b = TestPanel::make("b");
    auto w = window(Rect(100, 100, 300, 200), {a, b});
    EXPECT_EQ(w->selectedController(), a);
    EXPECT_EQ(a->tabSpriteReceiver()->lastEcho(), true);
    EXPECT_EQ(b->tabSpriteReceiver()->lastEcho(), false);
    EXPECT_EQ(a->contentView()->superview(), w->contentView().get());
    EXPECT_EQ(a->contentView()->frame(), w->selectedControllerRect());
    // One notification for two added panels: a is selected on arrival, b joins without changing
    // the selection.
    EXPECT_EQ(changes, 1);
    w->selectController(a);
    // Neither reselecting the current panel nor passing null posts a notification, and null does
    // not clear the selection either: a is still selected below.
    w->selectController(nullptr);
    EXPECT_EQ(changes, 1);

    // Hardware: NO selects nothing, YES selects from any thread.
    b->tabSpriteReceiver()->receivedValue(false);
    EXPECT_EQ(w->selectedController(), a);
    std::thread worker([&] { b->tabSpriteReceiver()->receivedValue(true); });
    // The main queue is run before the join. The selection arrives through that queue, so joining
    // first could block for good if the receiver waits for the main thread.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return w->selectedController() == b; }, 5));
    worker.join();
    EXPECT_EQ(a->tabSpriteReceiver()->lastEcho(), false);
    EXPECT_EQ(changes, 2);
    // The deselected panel's view leaves the view tree; only the selected panel's view is attached
    // to the window.
    EXPECT_EQ(a->contentView()->superview(), nullptr);
}

TEST_F(DragTabTest, WindowsGrowToThePanelsMinimumKeepingTheirTopLeft) {
    auto w = DragTabWindow::create();
    // A new window is 80 by 60 and leaves 64 by 26 for the panel, so the border takes 16 in width
    // and 34 in height. The sizes expected below follow from this.
    EXPECT_EQ(w->selectedControllerRect(), Rect(5, 17, 64, 26));
    // With y pointing up, the top edge is maxY. Growing in height must therefore lower the origin,
    // or the window would climb.
    double top = w->frame().maxY();
    w->addController(TestPanel::make("big", {300, 200}));
    // 300 + 16 = 316 and 200 + 34 = 234.
    EXPECT_EQ(w->frame().size, Size(316, 234));
    EXPECT_EQ(w->frame().maxY(), top);
    EXPECT_EQ(w->frame().x(), 0);
    EXPECT_EQ(w->selectedControllerRect().size, Size(300, 200));
    // The content view's minimum is one point taller than the frame the window has just grown to,
    // so the two heights are checked separately.
    EXPECT_EQ(w->dragTabContentView()->minSize(), Size(316, 235));

    // While a preset is being restored, adding a panel leaves the frame at 80 by 60, yet the
    // minimum size is still updated. TearDown removes this hook.
    appservices::restoringPreset.install([] { return true; });
    auto still = DragTabWindow::create();
    still->addController(TestPanel::make("big2", {300, 200}));
    EXPECT_EQ(still->frame().size, Size(80, 60));
    EXPECT_EQ(still->dragTabContentView()->minSize(), Size(316, 235));
}

TEST_F(DragTabTest, RemovingSelectsTheFirstAndEmptyWindowsClose) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b"), c = TestPanel::make("c");
    auto w = window(Rect(100, 100, 300, 200), {a, b, c});
    w->selectController(b);
    w->removeController(b);
    EXPECT_EQ(w->selectedController(), a);
    // Removal records the window's frame in the panel, which is what later lets it reopen in the
    // same place.
    EXPECT_EQ(b->lastWinFrame(), w->frame());
    // c is not selected, so removing it must leave the selection on a.
    w->removeController(c);
    EXPECT_EQ(w->selectedController(), a);
    w->removeController(a, false);
    EXPECT_FALSE(w->closed()) << "closeIfEmpty NO keeps the window";
    EXPECT_EQ(w->selectedController(), nullptr);

    // Adding the only tab of another window closes that window; it is found no more.
    auto other = window(Rect(500, 100, 300, 200), {c});
    // addController takes c out of its old window first. That was the last tab there, so the old
    // window closes by itself, unlike the removal above with false.
    w->addController(c);
    EXPECT_TRUE(other->closed());
    EXPECT_EQ(DragTabWindow::findWindowMatchingFrame(Rect(500, 100, 300, 200)), nullptr);
    EXPECT_EQ(DragTabWindow::findWindowMatchingFrame(Rect(100, 100, 300, 200)), w);
    // Frames must match exactly: one point of height is enough to find nothing.
    EXPECT_EQ(DragTabWindow::findWindowMatchingFrame(Rect(100, 100, 300, 201)), nullptr);
    // A window snapshot without a "frm" entry gives null and not a window at some default place.
    EXPECT_EQ(DragTabWindow::createWithSnapshot(Value::dictionary({{"clps", true}})), nullptr);
}

TEST_F(DragTabTest, PanelSnapshotsRestoreWindowTabOrderAndSelection) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b"), c = TestPanel::make("c");
    auto w1 = window(Rect(100, 100, 300, 200), {a, b, c});
    w1->selectController(c);
    // Taken while c is selected and all three share w1, so each snapshot holds the window, the tab
    // index and the selected mark for that moment.
    std::vector<Value> snaps = {a->createSnapshot(), b->createSnapshot(), c->createSnapshot()};
    EXPECT_EQ(snaps[2]["tbSlctd"], Value(true));
    EXPECT_EQ(snaps[1]["tbIndx"], Value(1));

    // Scatter the panels, then load their snapshots in another order.
    auto w2 = window(Rect(600, 100, 200, 150), {b});
    w1->removeController(c, false);
    w2->addController(c);
    // Loaded as c, a, b while only a is in w1. c asks for index 2 when there are fewer tabs, so
    // the order can only come out as "abc" if later arrivals are placed by their own index.
    // Loading a and b must not take the selection from c.
    for (int i : {2, 0, 1}) (std::vector<Ref<TestPanel>>{a, b, c})[i]->loadSnapshot(snaps[i]);
    EXPECT_EQ(titles(w1), "abc");
    EXPECT_EQ(w1->selectedController(), c);
    EXPECT_TRUE(w2->dragTabViewControllers()->lockCount() == 0 && !w2->closed()) << "loading never closes a window";

    // A snapshot naming a window that does not exist leaves the panel where it is.
    Value gone = snaps[0];
    // The copy keeps its other entries; only the window's frame is replaced by one that matches no
    // open window.
    gone.set("wind", Value::dictionary({{"frm", Value("{{1, 2}, {33, 44}}")}}));
    a->loadSnapshot(gone);
    EXPECT_EQ(a->dragTabWindow(), w1);

    // No window in the snapshot: out of its window, which stays open, and told once.
    auto solo = TestPanel::make("solo");
    auto w3 = window(Rect(300, 500, 200, 150), {solo});
    // "RestWin" without a "wind" entry means the panel was in no window when it was saved.
    solo->loadSnapshot(Value::dictionary({{"RestWin", true}}));
    EXPECT_EQ(solo->dragTabWindow(), nullptr);
    EXPECT_FALSE(w3->closed());
    EXPECT_EQ(solo->closeCallbacks, 1);
}

// Checks the pure layout function, which needs no window. Arguments are the title widths, the
// selected index and the strip.
TEST(DragTabStripLayout, TabsAreRightAlignedThenSqueezed) {
    Rect strip(0, 0, 300, 12);
    auto tabs = DragTabDestView::layoutTabs({30, 40, 50}, 0, strip);
    ASSERT_EQ(tabs.size(), 3u);
    // Each tab is its title width plus 12, with 4 between tabs and 4 free at the right end. From
    // the right: 296 - 62 = 234, then 234 - 4 - 52 = 178, then 178 - 4 - 42 = 132.
    EXPECT_EQ(tabs[0].visibleRect, Rect(132, 0, 42, 12));
    EXPECT_EQ(tabs[1].visibleRect, Rect(178, 0, 52, 12));
    EXPECT_EQ(tabs[2].visibleRect, Rect(234, 0, 62, 12));
    // leftOfSelected includes the selected tab itself and is false from the next tab on.
    EXPECT_TRUE(tabs[0].selected && tabs[0].leftOfSelected && !tabs[1].leftOfSelected);

    // Natural layout starting at -2: re-laid once with gaps of 3.
    tabs = DragTabDestView::layoutTabs({90, 90, 90}, 1, Rect(0, 0, 316, 12));
    // Three tabs of 102 end at 312. With gaps of 4 they start at 210, 104 and -2; with gaps of 3
    // they start at 210, 105 and 0.
    EXPECT_EQ(tabs[0].spriteRect.x(), 0);
    EXPECT_EQ(tabs[1].spriteRect.x(), 105);

    // Still too wide at gap 0: the selected tab keeps its width, the others keep a visible part.
    tabs = DragTabDestView::layoutTabs({200, 200, 200}, 1, Rect(0, 0, 300, 12));
    // Three tabs of 212 need 636 even without gaps, and 296 is available. The selected one stays
    // at 200 + 12 and the other two give way.
    EXPECT_EQ(tabs[1].visibleRect.width(), 212);
    for (auto& t : tabs) EXPECT_GE(t.visibleRect.width(), 1);
    EXPECT_EQ(tabs[2].visibleRect.maxX(), 296) << "the rightmost edge never moves";

    // A single tab is also the selected one, so it keeps 500 + 12 even in a strip 300 wide.
    tabs = DragTabDestView::layoutTabs({500}, 0, strip);
    EXPECT_EQ(tabs[0].visibleRect.width(), 512);
}

// Builds the drag data for picking up one tab of a window and holding it over another tab, without
// a real mouse. A negative ontoTab aims at the left end of the strip, which stays empty while the
// right-aligned tabs fit.
ui::DraggingInfo dragOf(const Ref<DragTabWindow>& from, long index, const Ref<DragTabWindow>& onto, long ontoTab,
                        bool rightHalf) {
    auto pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
    // The data carries an index and no reference to the panel, so the strip has to look the panel
    // up in the source when the drop ends.
    pasteboard->setData(DragTabDestView::dragDataForIndex(index), kDragTabPasteboardType);
    ui::DraggingInfo info;
    info.pasteboard = pasteboard;
    info.isLocal = true;
    // Only the bare pointer is passed on, so the drag does not keep the source window alive.
    info.source = from->tabView().get();
    auto& strip = *onto->tabView();
    // Lays out the tabs first; the sprite rectangles read below would otherwise be out of date
    // after a tab was added or moved.
    strip.updateSprites();
    auto tabs = onto->dragTabViewControllers()->lockCreateArrayCopy();
    Rect r = ontoTab < 0 ? Rect(1, 1, 1, 1) : tabs[size_t(ontoTab)]->tabSprite()->rect();
    // One point inside the left or right edge, clearly in one half of the tab: the left half
    // inserts before it, the right half after it.
    gfx::Point p{rightHalf ? r.maxX() - 1 : r.x() + 1, r.midY()};
    // Drag locations are in window coordinates, which is what converting to a null view gives.
    info.locationInWindow = strip.convertPointToView(p, nullptr);
    return info;
}

// Runs an accepted drop in the order the strip expects, entered and then concluded, and checks
// that the receiving state is cleared afterwards.
void drop(const Ref<DragTabWindow>& onto, const ui::DraggingInfo& info) {
    auto strip = onto->tabView();
    EXPECT_EQ(strip->draggingEntered(info), ui::kDragOperationMove);
    strip->concludeDragOperation(info);
    EXPECT_FALSE(strip->receivingDrag());
}

TEST_F(DragTabTest, DroppingTabsMovesThemWithinAndBetweenWindows) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b"), c = TestPanel::make("c");
    auto w = window(Rect(100, 100, 400, 200), {a, b, c});
    // "abc": a lands on the right half of b, so it goes in after b and gives "bac".
    drop(w, dragOf(w, 0, w, 1, true));
    EXPECT_EQ(titles(w), "bac");
    drop(w, dragOf(w, 1, w, 1, false));
    EXPECT_EQ(titles(w), "bac") << "own left half";
    drop(w, dragOf(w, 1, w, 2, false));
    EXPECT_EQ(titles(w), "bac") << "left half of the tab to the right";
    drop(w, dragOf(w, 2, w, -1, false));
    EXPECT_EQ(titles(w), "cba") << "the empty left part inserts at the front";

    // The only tab of a window dropped into another: the panel moves, the emptied window closes
    // but stays usable until the main loop turns. The test holds no strong reference to it
    // during the drop, so a window freed in the middle of it would show.
    auto d = TestPanel::make("d");
    std::weak_ptr<DragTabWindow> single;
    ui::DraggingInfo fromSingle;
    {
        // s is the only strong reference held by the test and ends with this block; the weak
        // pointer only watches.
        auto s = window(Rect(600, 100, 200, 150), {d});
        single = s;
        fromSingle = dragOf(s, 0, w, 0, true);
    }
    drop(w, fromSingle);
    EXPECT_EQ(titles(w), "cdba");
    EXPECT_EQ(w->selectedController(), d);
    // The strong reference is limited to this if, so it is gone before the queue is drained;
    // otherwise the window could not expire below.
    if (auto s = single.lock()) {
        EXPECT_TRUE(s->closed());
        // The source strip is told about the end of the drag after its window has closed, so it
        // must still cope with that call.
        s->tabView()->draggingSessionEnded(ui::kDragOperationMove);
    } else {
        ADD_FAILURE() << "the emptied window went before the main loop turned";
    }
    dispatch::drainMainQueue();
    EXPECT_TRUE(single.expired()) << "released on the next turn of the main loop";

    // Drags from another process, or with data naming no panel, move nothing.
    auto foreign = dragOf(w, 0, w, 3, true);
    foreign.isLocal = false;
    EXPECT_EQ(w->tabView()->draggingEntered(foreign), ui::kDragOperationNone);
    // Called although draggingEntered refused the drag: concluding has to check the origin again
    // by itself.
    w->tabView()->concludeDragOperation(foreign);
    // A foreign drag is not decoded at all: this archive's array lists itself twice, which
    // the decoder would expand without end.
    auto uid = [](long long i) { return Value::dictionary({{"CF$UID", Value(i)}}); };
    Value selfListing = Value::dictionary(
        {{"$archiver", Value("NSKeyedArchiver")},
         {"$version", Value(100000)},
         {"$top", Value::dictionary({{"root", uid(1)}})},
         {"$objects",
          Value::array({Value("$null"),
                        Value::dictionary({{"NS.objects", Value::array({uid(1), uid(1)})}, {"$class", uid(2)}}),
                        Value::dictionary({{"$classname", Value("NSArray")}})})}});
    auto bomb = plist::serialize(selfListing, plist::Format::Binary);
    // Must stop here on failure, because the result is dereferenced next.
    ASSERT_TRUE(bomb);
    foreign.pasteboard->setData(*bomb, kDragTabPasteboardType);
    w->tabView()->concludeDragOperation(foreign);
    auto junk = dragOf(w, 0, w, 3, true);
    junk.pasteboard->setData(Value::Data{'x'}, kDragTabPasteboardType);
    w->tabView()->concludeDragOperation(junk);
    // Well-formed data, but index 99 lies outside a window with four tabs.
    auto outOfRange = dragOf(w, 99, w, 3, true);
    w->tabView()->concludeDragOperation(outOfRange);
    EXPECT_EQ(titles(w), "cdba");
}

TEST_F(DragTabTest, PressingATabSelectsItEvenWhileLockedAndShortDragsStartNothing) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b");
    auto w = window(Rect(100, 100, 300, 200), {a, b});
    w->tabView()->updateSprites();
    auto drag = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    drag->clearContents();
    const Value::Data marker{'m'};
    // The marker shows whether a drag began: starting one would replace it with the tab's own
    // data.
    drag->setData(marker, kDragTabPasteboardType);
    auto tab = b->tabSprite();
    const gfx::Point p{tab->rect().x() + 2, tab->rect().y() + 2};
    struct Case {
        bool locked;
        gfx::Point moved;
    } cases[] = {{true, {0, 0}}, {true, {40, 40}}, {false, {29, -29}}};
    for (const Case& c : cases) {
        // Puts the selection back on a, so each case proves that the press itself selects b.
        w->selectController(a);
        appservices::setWindowLock(c.locked);
        tab->receivedEvent(kKXSpriteMouseDown, p, 0);
        EXPECT_EQ(w->selectedController(), b) << "locked " << c.locked;
        tab->receivedEvent(kKXSpriteMouseDragged, {p.x + c.moved.x, p.y + c.moved.y}, 0);
        tab->receivedEvent(kKXSpriteMouseUp, {p.x + c.moved.x, p.y + c.moved.y}, 0);
        EXPECT_EQ(drag->dataForType(kDragTabPasteboardType), marker) << "a drag began, moved " << c.moved.x;
    }
    EXPECT_EQ(titles(w), "ab");
}

TEST_F(DragTabTest, TearingOffMakesAWindowAtTheReleasePoint) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b");
    auto w = window(Rect(100, 100, 300, 200), {a, b});
    auto pasteboard = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    // The drag pasteboard is found by name and shared between tests, so data left by an earlier
    // one has to go first.
    pasteboard->clearContents();
    size_t before = DragTabWindow::openWindows().size();
    w->tabView()->dragEndedAtPoint({700, 500}, ui::kDragOperationNone);
    EXPECT_EQ(DragTabWindow::openWindows().size(), before) << "no drag data: nothing";

    pasteboard->setData(DragTabDestView::dragDataForIndex(1), kDragTabPasteboardType);
    w->tabView()->dragEndedAtPoint({700, 500}, ui::kDragOperationMove);
    EXPECT_EQ(DragTabWindow::openWindows().size(), before) << "someone took the drop";
    w->tabView()->dragEndedAtPoint({700, 500}, ui::kDragOperationNone);
    auto torn = b->dragTabWindow();
    ASSERT_TRUE(torn && torn != w);
    // The new window's top left lies 60 left of and 15 above the release point: 700 - 60 = 640 and
    // 500 + 15 = 515.
    EXPECT_EQ(torn->frame().x(), 640);
    EXPECT_EQ(torn->frame().maxY(), 515);
    EXPECT_EQ(titles(w), "a");

    // The only tab of a window stays where it is.
    pasteboard->setData(DragTabDestView::dragDataForIndex(0), kDragTabPasteboardType);
    w->tabView()->dragEndedAtPoint({300, 300}, ui::kDragOperationNone);
    EXPECT_EQ(a->dragTabWindow(), w);
}

TEST_F(DragTabTest, CloseButtonTakesTheSelectedPanelOutUnlessWindowsAreLocked) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b"), c = TestPanel::make("c");
    auto w = window(Rect(100, 100, 300, 200), {a, b, c});
    w->selectController(b);
    auto close = w->dragTabContentView()->closeWindowSprite();
    // Positions the sprites before their rectangles are compared and used as click points.
    w->dragTabContentView()->updateSprites();
    EXPECT_EQ(close->rect(), Rect(300 - 24, 200 - 14, 13, 13));
    EXPECT_EQ(w->dragTabContentView()->inspectSprite()->rect(), Rect(11, 186, 11, 11));
    EXPECT_TRUE(w->dragTabContentView()->inspectSprite()->hidden());

    appservices::setWindowLock(true);
    // The lock must also hold back the callback: the count of 1 below covers both presses.
    close->receivedEvent(kKXSpriteMouseDown, close->rect().origin, 0);
    EXPECT_EQ(titles(w), "abc");
    appservices::setWindowLock(false);
    close->receivedEvent(kKXSpriteMouseDown, close->rect().origin, 0);
    EXPECT_EQ(titles(w), "ac");
    EXPECT_EQ(w->selectedController(), a);
    EXPECT_EQ(b->closeCallbacks, 1);

    // Set before c is selected; the inspect button is then shown according to the newly selected
    // panel's flag.
    c->setInspectButtonVisibility(true);
    w->selectController(c);
    EXPECT_FALSE(w->dragTabContentView()->inspectSprite()->hidden());
}

TEST_F(DragTabTest, TitlesFromOtherThreadsReachTheWindowOnTheMainThread) {
    auto a = TestPanel::make("a");
    auto w = window(Rect(100, 100, 300, 200), {a});
    // Joined without running the main queue, so the setter must store the title and return. One
    // that waited for the main thread would hang here.
    std::thread([&] { a->setControllerTabTitle("renamed"); }).join();
    EXPECT_EQ(a->controllerTabTitle(), "renamed");
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return w->title() == "renamed"; }, 5));

    // The window closes before the update runs: nothing is drawn.
    auto b = TestPanel::make("b");
    auto gone = window(Rect(500, 100, 300, 200), {b});
    std::thread([&] { b->setControllerTabTitle("late"); }).join();
    // The update for "late" is still queued when the window closes, so the title stays at "b", the
    // last one set while it was open.
    gone->removeAllControllersAndClose();
    dispatch::drainMainQueue();
    EXPECT_EQ(gone->title(), "b");
}

TEST_F(DragTabTest, PanelsReleasedOnAWorkerLeaveTheirWindowOnTheMainThread) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b");
    auto w = window(Rect(100, 100, 300, 200), {a, b});
    // The worker finishes while b is still a tab: the call only queues the removal, and the window
    // is edited when the main queue runs.
    std::thread([&] { b->prepareToBeDeleted(); }).join();
    EXPECT_EQ(b->dragTabWindow(), w) << "edited off the main thread";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return b->dragTabWindow() == nullptr; }, 5));
    EXPECT_EQ(titles(w), "a");
}

TEST_F(DragTabTest, WindowSetsRestoreFramesAndLeavePlainModularWindowsAlone) {
    auto a = TestPanel::make("a"), b = TestPanel::make("b"), c = TestPanel::make("c");
    auto w1 = window(Rect(100, 100, 300, 200), {a, b});
    auto w2 = window(Rect(500, 300, 200, 150), {c});
    w2->dragTabContentView()->setCollapsedFlag(true);
    std::vector<Value> saved = DragTabWindowContentView::createAllWindowSnapArray();
    ASSERT_EQ(saved.size(), 2u);
    // The window set and the panel snapshots are saved separately: the set brings back windows,
    // the panels then find their own window and index.
    std::vector<Value> panels = {a->createSnapshot(), b->createSnapshot(), c->createSnapshot()};

    // An inspector-like plain modular window takes no part.
    auto plain = ModularWindow::initWithFrame(Rect(20, 20, 100, 100));
    auto plainView = ModularWindowContentView::initWithFrame(Rect(0, 0, 100, 100));
    plain->setContentView(plainView);
    plainView->setWindow(plain);
    plain->orderFront();
    ASSERT_TRUE(plain->isVisible());

    // Loading what is open moves nothing.
    DragTabWindowContentView::loadAllWindowSnapArray(saved);
    EXPECT_EQ(w1->frame(), Rect(100, 100, 300, 200));
    EXPECT_TRUE(w2->dragTabContentView()->collapsedFlag());

    // Change the arrangement, then restore it: the windows and the panels come back.
    w1->setFrame(Rect(130, 90, 310, 210));
    w2->dragTabContentView()->setCollapsedFlag(false);
    // w2 is really gone, so loading has to make a new window for its snapshot, while w1 only needs
    // to be moved back.
    w2->removeAllControllersAndClose();
    DragTabWindowContentView::loadAllWindowSnapArray(saved);
    // Panels load after the windows. A panel whose window cannot be found by its frame stays where
    // it is, so the reverse order would leave c without a window.
    for (int i : {2, 1, 0}) (std::vector<Ref<TestPanel>>{a, b, c})[i]->loadSnapshot(panels[i]);
    EXPECT_EQ(w1->frame(), Rect(100, 100, 300, 200));
    EXPECT_EQ(titles(w1), "ab");
    auto back = c->dragTabWindow();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->dragTabContentView()->collapsedFlag());
    EXPECT_EQ(back->dragTabContentView()->createSnapshot(), saved[1]);

    // A set naming one window more (its panel is gone) makes exactly one empty window; frames
    // that are not finite make none.
    size_t open = DragTabWindow::openWindows().size();
    std::vector<Value> more = DragTabWindowContentView::createAllWindowSnapArray();
    more.push_back(Value::dictionary({{"frm", Value("{{700, 100}, {200, 120}}")}}));
    // 1e999 is too large for a double and does not give a finite number, so of the two added
    // entries only the first makes a window.
    more.push_back(Value::dictionary({{"frm", Value("{{1e999, 100}, {200, 120}}")}}));
    DragTabWindowContentView::loadAllWindowSnapArray(more);
    EXPECT_EQ(DragTabWindow::openWindows().size(), open + 1);
    EXPECT_EQ(titles(w1), "ab");
    EXPECT_EQ(DragTabWindow::createWithSnapshot(Value::dictionary({{"frm", Value("{{0, 0}, {-nan, 5}}")}})), nullptr);

    // An empty set closes every drag-tab window, never the plain one.
    DragTabWindowContentView::loadAllWindowSnapArray({});
    // The checks below run after both loads, so the plain window has to outlast a set with a
    // zero-sized frame as well as an empty one.
    DragTabWindowContentView::loadAllWindowSnapArray(
        std::vector<Value>{Value::dictionary({{"frm", Value("{{0, 0}, {0, 0}}")}})});
    EXPECT_TRUE(w1->closed());
    EXPECT_FALSE(plainView->deleted());
    EXPECT_TRUE(plain->isVisible());
    // TearDown closes drag-tab windows only, so the plain window and its view are taken down here.
    plainView->prepareToBeDeleted();
    plain->prepareToBeDeleted();
}

TEST_F(DragTabTest, WindowSetsPairEachSnapshotOnceWhenWindowsShareAFrame) {
    const Rect frame(100, 100, 300, 200);
    auto w1 = window(frame, {TestPanel::make("a")});
    auto w2 = window(frame, {TestPanel::make("b")});
    const std::vector<Value> two = DragTabWindowContentView::createAllWindowSnapArray();
    ASSERT_EQ(two.size(), 2u);
    // Equal snapshots mean that nothing in them tells the windows apart; pairing can rely only on
    // using up each window and each snapshot once.
    ASSERT_EQ(two[0], two[1]);

    DragTabWindowContentView::loadAllWindowSnapArray({two[0]});
    dispatch::drainMainQueue();
    EXPECT_EQ(DragTabWindow::openWindows().size(), 1u) << "one of the two windows at the frame closes";
    // Exactly one has closed, and the test does not fix which.
    EXPECT_NE(w1->closed(), w2->closed());

    // One window is left at this frame. It takes the first snapshot and must not also satisfy the
    // second.
    DragTabWindowContentView::loadAllWindowSnapArray(two);
    dispatch::drainMainQueue();
    EXPECT_EQ(DragTabWindow::openWindows().size(), 2u) << "the second snapshot makes its own window";
    for (const auto& w : DragTabWindow::openWindows()) EXPECT_EQ(w->frame(), frame);
}

TEST_F(DragTabTest, FlashRunsThreeStepsOnFullRedraws) {
    auto w = window(Rect(100, 100, 300, 200), {TestPanel::make("a")});
    auto* content = w->dragTabContentView();
    std::thread([content] { content->setNeedsFlashRedraw(); }).join();
    // Read straight after the join, without running the main queue: the count is set on the
    // calling thread.
    EXPECT_EQ(content->flashRedrawCount(), 3);
    auto image = ui::Image::make(300, 200);
    auto ctx = gfx::Context::forImage(image);
    content->drawRect(Rect(0, 0, 100, 100), *ctx);
    EXPECT_EQ(content->flashRedrawCount(), 3) << "a partial redraw does not advance";
    // The fourth full redraw checks that the count stops at 0 and does not go negative.
    for (int expected : {2, 1, 0, 0}) {
        content->drawRect(content->bounds(), *ctx);
        EXPECT_EQ(content->flashRedrawCount(), expected);
    }
}

TEST_F(DragTabTest, TheInspectorEmbedsAPanelAndOpensItInANewWindow) {
    auto inspector = DragTabViewControllerInspector::make();
    auto pane = std::dynamic_pointer_cast<DragTabViewInspectorView>(inspector->objectView());
    ASSERT_TRUE(pane && inspector->containerView());
    EXPECT_TRUE(inspector->workspaceInspector());

    // A panel larger than the container: the pane grows by exactly the missing amount.
    auto big = TestPanel::make("big", {300, 250});
    inspector->inspectThisObject(big);
    inspector->refresh();
    // The pane needs 4 more in width and 33 more in height than the panel it holds: 300 + 4 and
    // 250 + 33.
    EXPECT_EQ(pane->frame().size, Size(304, 283));
    EXPECT_EQ(big->contentView()->superview(), inspector->containerView().get());
    EXPECT_EQ(pane->minSize(), Size(304, 283));

    auto panel = TestPanel::make("p", {100, 50});
    inspector->inspectThisObject(panel);
    // A panel with no saved frame opens where new windows cascade.
    const Rect cascaded = DragTabWindow::cascadedFrame({280, 210});
    // The expected frame was asked for before this call. The window must open exactly there, so
    // asking for a cascade position does not use it up.
    pane->openInNewWindow();
    auto w = panel->dragTabWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->frame(), cascaded);
    EXPECT_EQ(cascaded.size, Size(280, 210));
    EXPECT_EQ(w->selectedController(), panel);

    // A saved frame on no screen opens inside the first screen; one that matches an open
    // window's frame rejoins that window as a tab.
    auto screens = ui::Screen::screens();
    ASSERT_FALSE(screens.empty());
    const Rect first = screens.front()->frame();
    auto lost = TestPanel::make("lost");
    // Starts 5000 points beyond the first screen's far corner while keeping an ordinary size, so
    // only the position needs correcting.
    lost->setLastWinFrame(Rect(first.maxX() + 5000, first.maxY() + 5000, 280, 210));
    inspector->inspectThisObject(lost);
    pane->openInNewWindow();
    ASSERT_TRUE(lost->dragTabWindow());
    const Rect placed = lost->dragTabWindow()->frame();
    EXPECT_TRUE(first.containsRect(placed)) << placed.x() << "," << placed.y();
    auto back = TestPanel::make("back");
    // An exact copy of w's current frame, since windows are matched by equal frames.
    back->setLastWinFrame(w->frame());
    inspector->inspectThisObject(back);
    pane->openInNewWindow();
    EXPECT_EQ(back->dragTabWindow(), w);
    // Title "p" followed by title "back": the rejoining panel is added as the last tab.
    EXPECT_EQ(titles(w), "pback");

    // Inspecting a second panel replaces the first: one panel at a time.
    auto other = TestPanel::make("q");
    inspector->inspectThisObjectToo(other);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    EXPECT_EQ(inspector->firstInspectedObject(), other);
}
}  // namespace
