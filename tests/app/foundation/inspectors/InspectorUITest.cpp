// Inspectors: what inspecting does to the list, the 0.1 s tick that joins and leaves chains
// (requests from any thread only mark), refreshes that register inspectors, the close action,
// copy and paste through the internal pasteboard, window fitting, flashes, the render hook and
// presses on element views.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using gfx::Rect;

namespace {
// Filled by every Inspectable of the process, so the fixture's SetUp clears it; otherwise one
// test's entries would show up in the next one's comparison.
std::vector<std::string> looks;  // "name+" / "name-" as objects are told

// An object is tied to one inspector through inspectorInstance(), yet a test may also hand it to a
// different inspector. Its snapshot is simply the state value, so a test can set up and compare
// whole snapshots.
class Inspectable : public Object, public InspectableObjectProtocol, public KXSnapshotProtocol {
public:
    static Ref<Inspectable> make(const std::string& name, Ref<InspectorObject> inspector) {
        auto o = makeObject<Inspectable>();
        o->name = name;
        o->inspector = std::move(inspector);
        return o;
    }
    std::string className() const override { return "InspectableTestObject"; }
    Ref<InspectorObject> inspectorInstance() const override { return inspector; }
    void setInspected(bool on) override { looks.push_back(name + (on ? "+" : "-")); }
    Value createSnapshot() override { return state; }
    void loadSnapshot(const Value& snap) override {
        state = snap;
        ++loads;
    }
    std::string name;
    Ref<InspectorObject> inspector;
    Value state = Value::dictionary();
    // Tells a paste that never reached the object from one that loaded an equal state.
    int loads = 0;

protected:
    Inspectable() = default;
    friend struct ::ObjectFactory;
};

// Counts refreshes; may register another inspector from inside its refresh.
class CountingInspector : public InspectorObject, public InspectorRenderCallbackProtocol {
public:
    // The workspace flag decides which of the manager's two chains the inspector joins. Flag and
    // pane are set before registering, so that whoever finds the inspector in the registry finds
    // it complete.
    static Ref<CountingInspector> make(bool workspace = false) {
        auto i = makeElement<CountingInspector>();
        i->setWorkspaceInspector(workspace);
        auto pane = InspectorObjectView::initWithFrame(Rect(0, 0, 240, 100));
        pane->setObject(i);
        i->setObjectView(pane);
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }
    // Atomic, so that the counts can be read from a test whichever thread raises them.
    std::atomic<int> refreshes{0}, frames{0};
    bool registerOnRefresh = false;
    bool refresh() override {
        ++refreshes;
        if (registerOnRefresh) {
            // Cleared before the new inspector is made, so one set flag gives exactly one
            // registration, however many refreshes follow.
            registerOnRefresh = false;
            CountingInspector::make();
        }
        return InspectorObject::refresh();
    }
    void inspectorRenderCallback() override { ++frames; }

protected:
    CountingInspector() = default;
    friend struct ::ObjectFactory;
};

// Gives each test a manager with one window per chain. No timer is started here: most tests call
// refreshTimerProc() themselves, which makes the moment of joining and leaving exact.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        looks.clear();
        manager = InspectorChainManager::init();
        inspectorWindow = ui::Window::initWithContentRect(Rect(100, 300, 240, 200), ui::kTitledWindowMask);
        workspaceWindow = ui::Window::initWithContentRect(Rect(400, 300, 240, 200), ui::kTitledWindowMask);
        inspectorWindow->setContentView(ui::View::make());
        workspaceWindow->setContentView(ui::View::make());
        manager->setInspectorChainWindow(inspectorWindow);
        manager->setWorkspaceChainWindow(workspaceWindow);
        // Comes after both windows are set, as they would be when a nib wakes its objects with the
        // outlets connected.
        manager->awakeFromNib();
    }
    void TearDown() override {
        // Uninspecting merely marks the inspectors, so one more tick by hand is needed to take
        // them out of the chains while the manager and its windows still exist. The registry
        // outlives a single test, hence the loop over everything registered.
        for (auto& i : InspectorChainManager::registeredInspectors()) i->uninspectAll();
        manager->refreshTimerProc();
        manager->prepareToBeDeleted();
        inspectorWindow->close();
        workspaceWindow->close();
    }
    Ref<InspectorChainManager> manager;
    Ref<ui::Window> inspectorWindow, workspaceWindow;
};

TEST_F(InspectorTest, InspectingReplacesAddsAndTellsTheObjects) {
    auto inspector = CountingInspector::make();
    auto a = Inspectable::make("A", inspector), b = Inspectable::make("B", inspector),
         c = Inspectable::make("C", inspector);
    inspector->inspectThisObject(a);
    inspector->inspectThisObjectToo(b);
    // A is in the list already, so this neither throws B out nor tells A a second time: the count
    // stays 2. C below is new and does replace both.
    inspector->inspectThisObject(a);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 2);
    inspector->inspectThisObject(c);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    EXPECT_EQ(looks, (std::vector<std::string>{"A+", "B+", "A-", "B-", "C+"}));
    // A left when C came in, so the request finds nothing to remove and the five entries stay
    // five.
    inspector->uninspectThisObject(a);
    EXPECT_EQ(looks.size(), 5u) << "an object not inspected is not told";
    inspector->uninspectAll();
    EXPECT_EQ(looks.back(), "C-");
}

TEST_F(InspectorTest, RequestsFromAnyThreadOnlyMarkAndTheTickJoinsAndLeaves) {
    auto inspector = CountingInspector::make();
    auto workspace = CountingInspector::make(true);
    auto a = Inspectable::make("A", inspector);
    std::vector<std::thread> threads;
    // Four threads make 50 rounds of two requests each, 400 in all, and the 200 that reach each
    // inspector must melt into a single refresh at the next tick.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                inspector->inspectThisObject(a);
                workspace->inspectThisObject(a);
            }
        });
    for (auto& t : threads) t.join();
    // The threads are joined by now, so an inspector that had entered its chain from one of them
    // would be caught here.
    EXPECT_EQ(inspector->chain(), nullptr) << "joining waits for the tick";
    EXPECT_TRUE(inspector->needsRefresh());
    manager->refreshTimerProc();
    EXPECT_EQ(inspector->refreshes, 1);
    EXPECT_EQ(inspector->chain(), manager->inspectorChain());
    EXPECT_EQ(workspace->chain(), manager->workspaceChain());
    EXPECT_EQ(inspector->objectView()->superview(), manager->inspectorChain()->chainView().get());
    manager->refreshTimerProc();
    EXPECT_EQ(inspector->refreshes, 1) << "nothing pending, no refresh";

    // The window fits the chain: as wide as the chain view, its top edge kept.
    double top = inspectorWindow->frame().maxY();
    auto chainView = manager->inspectorChain()->chainView();
    EXPECT_EQ(inspectorWindow->frame().size, chainView->bounds().size);
    EXPECT_EQ(inspectorWindow->frame().maxY(), top);

    // Leaving works like joining: the list empties at once, but the pane stays in the chain view
    // until the tick below.
    inspector->uninspectAll();
    manager->refreshTimerProc();
    EXPECT_EQ(inspector->chain(), nullptr);
    EXPECT_EQ(inspector->objectView()->superview(), nullptr);
}

// A workspace chain taller than the screen: the window takes the screen's visible height and
// the chain scrolls in it; panes that joined outside the tick are stacked as soon as asked.
TEST_F(InspectorTest, AChainTallerThanTheScreenScrollsInAWindowThatFitsTheScreen) {
    const std::vector<Ref<ui::Screen>> screens = ui::Screen::screens();
    ASSERT_FALSE(screens.empty());
    const Rect screen = screens.front()->visibleFrame();
    std::vector<Ref<CountingInspector>> panes;
    std::vector<Ref<Inspectable>> shown;
    for (int i = 0; i < 3; ++i) {
        panes.push_back(CountingInspector::make(true));
        // Three panes of half the visible height make about one and a half screens: with 1000
        // points, 3 x 500 = 1500. Rounding down keeps the heights whole.
        panes.back()->objectView()->setFrameSize({240, std::floor(screen.height() / 2)});
        shown.push_back(Inspectable::make("P", panes.back()));
        panes.back()->inspectThisObject(shown.back());
        panes.back()->refresh();  // outside the tick, as a layer's panels join
    }
    // Stacks the panes now; the checks below run without any tick having passed.
    InspectorChainManager::layOutChainViewsNow();
    for (size_t i = 1; i < panes.size(); ++i) {
        const Rect above = panes[i - 1]->objectView()->frame(), below = panes[i]->objectView()->frame();
        // The y axis points up, so the pane above has the larger y. Equality is allowed because
        // neighbours may touch.
        EXPECT_LE(below.maxY(), above.minY()) << "pane " << i << " lies over the one above it";
    }
    auto chainView = manager->workspaceChain()->chainView();
    const Rect f = workspaceWindow->frame();
    EXPECT_GT(chainView->frame().height(), screen.height());
    EXPECT_EQ(f.height(), screen.height());
    EXPECT_TRUE(screen.containsRect(f)) << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
    // Only a lower bound for the width, in contrast to the exact height, so the window may be
    // wider than the chain it scrolls.
    EXPECT_GE(f.width(), chainView->frame().width());
    auto* scroll = dynamic_cast<ui::ScrollView*>(chainView->superview());
    ASSERT_TRUE(scroll);
    EXPECT_LT(scroll->documentVisibleRect().height(), chainView->frame().height());
    EXPECT_EQ(scroll->documentVisibleRect().height(), f.height()) << "the chain shows in the whole window";
    // With y pointing up, the top of the chain is the largest y; a scroll view left at its origin
    // would show the foot instead.
    EXPECT_EQ(scroll->documentVisibleRect().maxY(), chainView->bounds().maxY()) << "its top shows";
    // A wheel turned toward the user over the window scrolls toward the chain's foot.
    ui::Event wheel = ui::Event::mouseEvent(ui::EventType::ScrollWheel, {f.width() - 4, f.height() / 2});
    wheel.deltaY = -3;
    workspaceWindow->sendEvent(wheel);
    EXPECT_LT(scroll->documentVisibleRect().maxY(), chainView->bounds().maxY()) << "the wheel does not scroll";

    // Short again, the window fits the chain and keeps its top edge.
    const double top = f.maxY();
    // Pane 0 stays inspected, so after the tick the chain is half a screen high and the window can
    // shrink to it.
    for (size_t i = 1; i < panes.size(); ++i) panes[i]->uninspectAll();
    manager->refreshTimerProc();
    EXPECT_EQ(workspaceWindow->frame().size, chainView->bounds().size);
    EXPECT_EQ(workspaceWindow->frame().maxY(), top);
}

TEST_F(InspectorTest, ARefreshMayRegisterAnotherInspector) {
    auto inspector = CountingInspector::make();
    inspector->registerOnRefresh = true;
    // Taken as a difference because inspectors registered by earlier tests may still be in the
    // registry.
    size_t before = InspectorChainManager::registeredInspectors().size();
    inspector->inspectThisObject(Inspectable::make("A", inspector));
    manager->refreshTimerProc();  // would wait on the registry's lock forever if held
    EXPECT_EQ(InspectorChainManager::registeredInspectors().size(), before + 1);
}

// The foreign object sits in both lists but names "theirs" as its inspector. A close that kept
// asking each object's own inspector to let go until this list was empty would never get past it;
// here both lists must end empty.
TEST_F(InspectorTest, CloseEndsForObjectsOfAnotherInspector) {
    auto mine = CountingInspector::make(), theirs = CountingInspector::make();
    auto own = Inspectable::make("own", mine), foreign = Inspectable::make("foreign", theirs);
    mine->inspectThisObject(own);
    mine->inspectThisObjectToo(foreign);
    theirs->inspectThisObject(foreign);
    mine->uninspect(nullptr);
    EXPECT_EQ(mine->countOfObjectsInInspector(), 0);
    EXPECT_EQ(theirs->countOfObjectsInInspector(), 0);
}

TEST_F(InspectorTest, CopyAndPasteKeepThePastedObjectsOwnPlace) {
    auto inspector = CountingInspector::make();
    auto source = Inspectable::make("src", inspector), target = Inspectable::make("dst", inspector);
    // The pasteboard is shared by the process, so an empty value is stored under this class name
    // first. The paste below must then leave the target untouched, with loads still 0.
    KXPasteboard::storeObject(Value(), "InspectableTestObject", InspectorObject::kPasteboardName);
    inspector->inspectThisObject(target);
    inspector->pasteFirstInspectedObject();
    EXPECT_EQ(target->loads, 0) << "nothing copied for the class yet";

    source->state = Value::dictionary({{"level", 7}, {"grdFrm", Value("{{1, 2}, {3, 4}}")}});
    inspector->inspectThisObject(source);
    inspector->copyFirstInspectedObject();
    inspector->inspectThisObject(target);
    struct Case {
        Value own;
        Value expected;
    };
    // "grdFrm" is the one key that does not travel. In the first case level goes from 1 to 7 while
    // the frame stays "mine"; in the second the target has no frame and must not receive the
    // source's.
    for (const Case& c : {Case{Value::dictionary({{"level", 1}, {"grdFrm", Value("mine")}}),
                               Value::dictionary({{"level", 7}, {"grdFrm", Value("mine")}})},
                          Case{Value::dictionary({{"level", 1}}), Value::dictionary({{"level", 7}})}}) {
        target->state = c.own;
        // Nothing is copied again between the two cases, so a paste has to leave the pasteboard's
        // content in place.
        inspector->pasteFirstInspectedObject();
        EXPECT_EQ(target->state, c.expected);
    }
    auto pane = std::static_pointer_cast<InspectorObjectView>(inspector->objectView());
    EXPECT_TRUE(pane->needsPasteFlashRedraw() || pane->needsCopyFlashRedraw());
    // A tick passes over inspectors with nothing pending, so the refresh is asked for to make sure
    // that this one is reached.
    inspector->setNeedsRefresh();
    manager->refreshTimerProc();
    EXPECT_FALSE(pane->needsPasteFlashRedraw() || pane->needsCopyFlashRedraw()) << "the tick ends the flash";
}

TEST_F(InspectorTest, StartRunsOneTimerOnTheMainThreadFromAnyThread) {
    auto inspector = CountingInspector::make();
    std::atomic<bool> started{false};
    std::thread worker([&] {
        manager->start();
        started = true;
    });
    // The main queue is run while waiting and the thread is joined only afterwards. Joining first
    // would block the main thread, and anything start() hands over to it could not run.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return started.load(); }, 5));
    worker.join();
    // A second start, now from the main thread, must leave the manager running.
    manager->start();
    EXPECT_TRUE(manager->started());
    inspector->inspectThisObject(Inspectable::make("A", inspector));
    // No tick is called by hand in this test, so the chain can only be joined through the running
    // timer.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return inspector->chain() != nullptr; }, 5))
        << "the timer's tick joins";
}

TEST_F(InspectorTest, RenderHookServesOnlyTheWorkspaceChainFromStartToTermination) {
    auto workspace = CountingInspector::make(true), plain = CountingInspector::make();
    workspace->inspectThisObject(Inspectable::make("A", workspace));
    plain->inspectThisObject(Inspectable::make("B", plain));
    // Both inspectors must be in their chains before the hook is called, or the zero count for the
    // plain one would prove nothing.
    manager->refreshTimerProc();
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            // Called anew at each poll while the main queue runs, because one call need not have
            // produced a frame by the time it returns.
            manager->inspectorRenderCallback();
            return workspace->frames > 0;
        },
        5));
    EXPECT_EQ(plain->frames, 0);
    manager->applicationWillTerminateNotification();
    int frames = workspace->frames;
    for (int i = 0; i < 5; ++i) manager->inspectorRenderCallback();
    EXPECT_EQ(workspace->frames, frames);
    // A later shell's start-up keeps this manager: its start brings the passes back.
    manager->start();
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            manager->inspectorRenderCallback();
            return workspace->frames > frames;
        },
        5));
}
}  // namespace

namespace {
TEST_F(InspectorTest, APressOnAnElementEmptiesTheLowLevelInspectorsUnlessItIsAnInspector) {
    int emptied = 0;
    // The hook is process-wide and captures a local counter by reference, so it has to be reset
    // before this test returns.
    appservices::uninspectLowLevelUIItems.install([&] { ++emptied; });
    auto plain = makeObject<ObjectChainObject>();
    auto plainView = ObjectChainObjectView::initWithFrame(Rect(0, 0, 240, 100));
    plainView->setObject(plain);
    plain->setObjectView(plainView);
    plainView->awakeFromNib();
    auto inspector = CountingInspector::make();
    struct Case {
        const char* what;
        Ref<ui::View> view;
        int expected;
    };
    // Both views get the same press and release, with the counter set back in between: a plain
    // element empties the low-level inspectors once, an inspector's pane not at all.
    for (const Case& c : {Case{"plain element", plainView, 1}, Case{"inspector", inspector->objectView(), 0}}) {
        emptied = 0;
        ASSERT_TRUE(c.view) << c.what;
        c.view->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, gfx::Point(120, 40)));
        c.view->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, gfx::Point(120, 40)));
        EXPECT_EQ(emptied, c.expected) << c.what;
    }
    appservices::uninspectLowLevelUIItems.reset();
}

TEST(InspectorPanes, HardwareLearnTintFollowsTheFlagAndItsNewsFromAnyThread) {
    auto inspector = CountingInspector::make();
    auto pane = InspectorObjectViewHLAware::initWithFrame(Rect(0, 0, 100, 60));
    pane->setObject(inspector);
    auto image = ui::Image::make(100, 60);
    // Draws into the same image through a fresh context and reads one pixel near the middle. The
    // flush comes before the read so that the pixel holds the finished drawing.
    auto draw = [&] {
        auto ctx = gfx::Context::forImage(image);
        pane->drawRect(pane->bounds(), *ctx);
        ctx->flush();
        return image->colorAt(50, 40);
    };
    ui::Color plain = draw();
    EXPECT_NEAR(plain.red, 0.554348, 0.01);
    std::atomic<bool> learning{true};
    appservices::hardwareLearnFlag.install([&] { return learning.load(); });
    std::thread([] { NotificationCenter::defaultCenter().post(kHardwareLearnFlagChangedNotification); }).join();
    // The notice was posted on a thread that has already ended; draining here runs whatever it
    // left for the main thread before the pane is drawn again.
    dispatch::drainMainQueue();
    ui::Color tinted = draw();
    EXPECT_NEAR(tinted.red, 1.0, 0.01);
    // Only red moves: from about 0.55 to 1.0, while green stays where it was.
    EXPECT_NEAR(tinted.green, plain.green, 0.01);
    learning = false;
    // No notification is posted this time. Drawing asks the flag itself, so the tint is gone at
    // the next draw.
    EXPECT_NEAR(draw().red, plain.red, 0.01);
    // The installed function refers to the local flag and must not outlive it.
    appservices::hardwareLearnFlag.reset();

    // The copy flash lightens, the paste flash darkens.
    pane->setNeedsCopyFlashRedraw();
    EXPECT_GT(draw().red, plain.red + 0.1);
    // Switched off before the paste flash goes on, so the two effects are measured one at a time:
    // with plain red near 0.55, copying must give more than 0.65 and pasting less than 0.45.
    pane->setNeedsCopyFlashRedraw(false);
    pane->setNeedsPasteFlashRedraw();
    EXPECT_LT(draw().red, plain.red - 0.1);
}
}  // namespace
