// Output displays: link start and stop, the refresh hand-over to the driving canvas, per-thread
// delete arrays emptied after each refresh, window levels, copies, rates and teardown while
// the link runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/CanvasRenderProtocol.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/foundation/Log.h"

namespace {

// Counts events from the link's thread and lets the test thread wait for them. The count never
// goes back down, so a test that reuses one Signal has to wait for a total above what it already
// holds.
class Signal {
public:
    void bump() {
        std::lock_guard lock(m_);
        ++count_;
        cv_.notify_all();
    }
    // The predicate is checked before sleeping, so a count already reached returns at once. False
    // means the time ran out with fewer than n events.
    bool waitFor(int n, double seconds = 5) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return count_ >= n; });
    }
    int count() {
        std::lock_guard lock(m_);
        return count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

// Something render code hands over for release after the frame; records the releasing thread.
class Released : public Object {
public:
    explicit Released(std::atomic<std::thread::id>* where) : where_(where) {}
    // A destructor runs on the thread that drops the last reference, so the stored id tells who
    // emptied the delete array.
    ~Released() override { where_->store(std::this_thread::get_id()); }
    std::atomic<std::thread::id>* where_;
};

class FakeCanvas : public Object, public CanvasRenderProtocol {
public:
    void renderCallback() override {
        renderThread.store(std::this_thread::get_id());
        // The new object is handed straight to the array and no reference is kept here, so it dies
        // when the array is emptied. On a thread without a delete array nothing is made and
        // releasedOn keeps its old value.
        if (auto array = RenderThread::threadDeleteArray()) array->lockAddObject(makeObject<Released>(&releasedOn));
        // Bumped last: a test woken by this count can rely on the thread id and the hand-over of
        // the same render being done.
        renders.bump();
    }
    void renderUpkeep() override { upkeeps.bump(); }
    Signal renders, upkeeps;
    std::atomic<std::thread::id> renderThread, releasedOn;
};

class FakeWindow : public CanvasWindowPtr {
public:
    static Ref<FakeWindow> make(bool draws) { return makeObject<FakeWindow>(draws); }
    explicit FakeWindow(bool draws) : draws_(draws) {}
    void openWindow() override { open = true; }
    void closeWindow() override { open = false; }
    // The result tells the display whether this window drew, which decides in the test below
    // whether upkeep follows.
    bool displayLinkCallback() override {
        draws.bump();
        return draws_;
    }
    void setWindowLevel(int l) override { level = l; }
    // Only draws_ carries over. The copy starts closed, at level 0 and without a parent, so a
    // parent found on it later was set by someone else.
    Ref<CanvasWindowPtr> copyWindow() const override { return make(draws_); }
    void setParentDisplay(const Ref<CanvasDisplayPtr>& d) override { parent = d; }
    bool draws_;
    std::atomic<bool> open{false};
    std::atomic<int> level{0};
    // Weak, because the display holds its windows and a strong reference back would keep both
    // alive for good.
    WeakRef<CanvasDisplayPtr> parent;
    Signal draws;
};

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = makeObject<FakeCanvas>();
        canvasrender::setMainRenderer(canvas);
    }
    // The main renderer is global, so it is cleared to keep one test's canvas from being driven in
    // the next.
    void TearDown() override { canvasrender::setMainRenderer(nullptr); }
    Ref<FakeCanvas> canvas;
};

TEST_F(DisplayTest, LinksStartOnlyWhenNeededAndRestartAfresh) {
    auto idle = CanvasDisplayPtr::create();
    idle->startDisplayLink();
    EXPECT_FALSE(idle->displayLinkIsRunning()) << "no windows and not driving: no link";
    logging::Capture log;
    // Without a link there is no period to derive a rate from, so the answer falls back to 30 and
    // an error is logged.
    EXPECT_EQ(idle->nominalRenderingFPS(), 30);
    EXPECT_TRUE(log.contains("ERR: -[CanvasDisplayPtr nominalRenderingFPS], but displayLink is NULL"));

    auto display = CanvasDisplayPtr::create();
    display->setDrivesCanvasRender(true);
    display->startDisplayLink();
    // Holding the first link keeps its address in use, so the later check for a different link
    // cannot be upset by a new one landing at the same place.
    Ref<gl::DisplayLink> first = display->displayLink();
    display->startDisplayLink();
    EXPECT_EQ(display->displayLink(), first) << "one link";
    EXPECT_TRUE(display->displayLinkIsRunning());
    display->stopDisplayLink();
    EXPECT_FALSE(display->displayLink());
    display->startDisplayLink();
    EXPECT_NE(display->displayLink(), first);
    display->stopDisplayLink();
}

TEST_F(DisplayTest, DrivingDisplayRendersDrawsAndKeepsUpOnItsLinkThread) {
    struct Case {
        const char* name;
        std::vector<bool> windows;  // whether each window draws
        bool upkeep;
    };
    // One window that draws is enough for upkeep, and so is having no windows at all. Upkeep is
    // left out only when there are windows and none of them drew.
    const Case cases[] = {
        {"no windows", {}, true},
        {"a window draws", {false, true}, true},
        {"no window drew", {false, false}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh canvas starts its counts at zero; upkeeps left from an earlier case would break
        // the zero expected in the last one.
        canvas = makeObject<FakeCanvas>();
        canvasrender::setMainRenderer(canvas);
        auto display = CanvasDisplayPtr::create();
        display->setDrivesCanvasRender(true);
        std::vector<Ref<FakeWindow>> windows;
        for (bool draws : test.windows) {
            windows.push_back(FakeWindow::make(draws));
            display->addWindow(windows.back());
        }
        display->startDisplayLink();
        ASSERT_TRUE(canvas->renders.waitFor(3));
        for (auto& w : windows) EXPECT_TRUE(w->draws.waitFor(3));
        display->stopDisplayLink();
        EXPECT_NE(canvas->renderThread.load(), std::this_thread::get_id());
        EXPECT_EQ(canvas->releasedOn.load(), canvas->renderThread.load()) << "released on the link thread";
        // The wait ends as soon as the third render is counted, when that refresh's upkeep may
        // still be due, so only two are demanded.
        if (test.upkeep)
            EXPECT_GE(canvas->upkeeps.count(), 2);
        else
            EXPECT_EQ(canvas->upkeeps.count(), 0);
        EXPECT_GT(CanvasDisplayPtr::lastDisplayLinkOutputTime().hostTime, 0);
    }
}

TEST_F(DisplayTest, EveryLinkThreadGetsItsOwnDeleteArray) {
    auto display = CanvasDisplayPtr::create();
    display->setDrivesCanvasRender(true);
    for (int run = 0; run < 2; ++run) {
        // Cleared for each run, so an id found afterwards must come from this run's thread and not
        // from the one before.
        canvas->releasedOn.store(std::thread::id());
        const int before = canvas->renders.count();
        display->startDisplayLink();
        // The canvas keeps its count across runs: if the first ended at 5, this waits for 7. Two
        // renders are needed because the second one shows that the first refresh, with its
        // release, is over.
        ASSERT_TRUE(canvas->renders.waitFor(before + 2));
        display->stopDisplayLink();
        EXPECT_NE(canvas->releasedOn.load(), std::thread::id()) << "run " << run << ": the thread had a delete array";
        EXPECT_EQ(canvas->releasedOn.load(), canvas->renderThread.load()) << "run " << run;
    }
}

TEST_F(DisplayTest, FreeingADisplayStopsItsLinkFirst) {
    auto display = CanvasDisplayPtr::create();
    display->setDrivesCanvasRender(true);
    display->startDisplayLink();
    ASSERT_TRUE(canvas->renders.waitFor(2));
    // Both references are weak so that the test itself keeps neither the link nor the display
    // alive after the reset.
    WeakRef<gl::DisplayLink> link = display->displayLink();
    WeakRef<CanvasDisplayPtr> gone = display;
    display.reset();
    // A refresh under way holds the display until it ends; the display goes after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each lock() holds the display for a moment, so its last reference may also be dropped here,
    // on the test's thread.
    while (gone.lock() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(gone.lock());
    const int after = canvas->renders.count();
    // Long enough to expose a link that still runs: at 60 refreshes a second about three would
    // fall into 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(canvas->renders.count(), after) << "no refresh after the display went";
    EXPECT_FALSE(link.lock());
}

TEST_F(DisplayTest, WindowLevelsCopiesSortingAndRates) {
    auto full = CanvasDisplayPtr::create();
    full->setFullscreenFlag(true);
    full->setScreenNumber(2);
    auto window = FakeWindow::make(true);
    full->addWindow(window);
    // A null window is ignored, so the count stays at one.
    full->addWindow(nullptr);
    EXPECT_EQ(full->windowArray()->lockCount(), 1u);
    full->openWindows();
    EXPECT_TRUE(window->open);
    EXPECT_EQ(window->level, 25);
    // The level is checked straight after the post, which relies on observers having run before
    // post returns. It goes from 25 to 3 and back to 25.
    NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
    EXPECT_EQ(window->level, 3);
    NotificationCenter::defaultCenter().post(kApplicationWillBecomeActiveNotification);
    EXPECT_EQ(window->level, 25);

    // Notifications go to the whole program, so the fullscreen flag is what keeps this display's
    // window at its starting level 0.
    auto windowed = CanvasDisplayPtr::create();
    auto plainWindow = FakeWindow::make(true);
    windowed->addWindow(plainWindow);
    windowed->openWindows();
    NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
    EXPECT_EQ(plainWindow->level, 0) << "a windowed display keeps its levels";

    auto copy = full->copyWithZone();
    EXPECT_TRUE(copy->fullscreenFlag());
    EXPECT_EQ(copy->screenNumber(), 2);
    ASSERT_EQ(copy->windowArray()->lockCount(), 1u);
    auto copiedWindow = std::dynamic_pointer_cast<FakeWindow>(copy->windowArray()->lockFirstObject());
    // The fake's own copy has no parent, so this shows that copying a display attaches the copied
    // windows to the new display.
    EXPECT_EQ(copiedWindow->parent.lock(), copy);
    EXPECT_FALSE(copy->displayLink());

    std::vector<Ref<CanvasDisplayPtr>> displays;
    for (int n : {2, 0, 1}) {
        displays.push_back(CanvasDisplayPtr::create());
        displays.back()->setScreenNumber(n);
    }
    // The three-way result becomes the strict "less than" that std::sort requires. A null other
    // display compares as lower, hence the 1 below.
    std::sort(displays.begin(), displays.end(), [](auto& a, auto& b) { return a->screenNumberCompare(b) < 0; });
    EXPECT_EQ(displays[0]->screenNumber(), 0);
    EXPECT_EQ(displays[2]->screenNumber(), 2);
    EXPECT_EQ(displays[0]->screenNumberCompare(nullptr), 1);

    struct Rate {
        double period, nominal;
        int64_t nonDrop;
    };
    // A period of 1/59.94 gives 59.94 and rounds to 60 for non-drop; 1/144 would be 144 but is
    // held to 120; a period of 0 cannot be divided by and gives 30.
    for (const Rate r :
         {Rate{1 / 59.94, 59.94, 60}, Rate{1.0 / 144, 120, 120}, Rate{1.0 / 24, 24, 24}, Rate{0, 30, 30}}) {
        EXPECT_DOUBLE_EQ(CanvasDisplayPtr::nominalRenderingFPSForPeriod(r.period), r.nominal) << r.period;
        EXPECT_EQ(CanvasDisplayPtr::nominalNonDropRenderingFPSForPeriod(r.period), r.nonDrop) << r.period;
    }
    // Closing also empties the display's array; the local reference keeps the window alive for the
    // check.
    full->closeWindows();
    EXPECT_FALSE(window->open);
    EXPECT_EQ(full->windowArray()->lockCount(), 0u);
    EXPECT_EQ(full->description(), "<Display 2>");
}

}  // namespace
