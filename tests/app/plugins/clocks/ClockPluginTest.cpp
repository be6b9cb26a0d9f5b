// The clock list and the per-frame clock pass: look-ups and the picker menu, the pass over
// every live clock, and a pass queued once per frame only while none is pending.

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/plugins/clocks/ClockPass.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;

namespace {
using ClockListTest = PluginsFixture;

std::vector<std::string> titles(const Ref<KXMenuRep>& menu) {
    std::vector<std::string> out;
    for (auto& item : menu->itemArray()->lockCreateArrayCopy()) out.push_back(item->title().value_or(""));
    return out;
}

// Counts passes and lets a test wait for them without sleeping.
struct PassCounter {
    std::mutex lock;
    std::condition_variable changed;
    int passes = 0;
    void pass() {
        std::lock_guard guard(lock);
        ++passes;
        changed.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return passes >= n; });
    }
};
}  // namespace

TEST_F(ClockListTest, LookUpsAndMenu) {
    EXPECT_EQ(titles(ClockPlugin::menuRepOfClockPlugins()),
              (std::vector<std::string>{"No clocks- you need to create one if you want to use this!"}));
    EXPECT_EQ(ClockPlugin::firstClockPluginInstance(), nullptr);
    auto one = addClock();
    auto two = addClock();
    EXPECT_EQ(titles(ClockPlugin::menuRepOfClockPlugins()), (std::vector<std::string>{"-", "Clock 1", "Clock 2"}));
    EXPECT_EQ(ClockPlugin::findClockNamed("Clock 2"), two);
    EXPECT_EQ(ClockPlugin::findClockNamed("clock 2"), nullptr);
    EXPECT_EQ(ClockPlugin::findClockNamed(""), nullptr);

    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXClockPluginsChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++changes; });
    two->setPluginName("Two");
    two->setPluginName("Two");  // unchanged: no notice
    EXPECT_EQ(changes, 1);
    list_->selectItemInList(one);
    list_->deleteSelectedPlugins();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ClockPlugin::firstClockPluginInstance(), two);
    // A clock that is gone is skipped, even before it purged its holder.
    one.reset();
    EXPECT_EQ(titles(ClockPlugin::menuRepOfClockPlugins()), (std::vector<std::string>{"-", "Two"}));
}

// The clock's local presets ("CLCK") recall its tempo, and the clock's snapshot carries them
// under "lclPrsts" to the clock it is loaded into.
TEST_F(ClockListTest, LocalPresetsRecallTheTempoAndTravelInTheSnapshot) {
    auto clock = addClock();
    const Ref<LocalPresetUIObject>& presets = clock->localPresets();
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->presetTypeString(), "CLCK");
    clock->clockDS()->setMeasureDuration(2.0);
    auto preset = presets->plusButtonUsed();
    ASSERT_TRUE(preset);
    clock->clockDS()->setMeasureDuration(4.0);
    presets->presetTriggered(preset);
    dispatch::drainMainQueue();
    EXPECT_DOUBLE_EQ(clock->clockDS()->measureDuration(), 2.0);

    Value snap = clock->createSnapshot();
    ASSERT_TRUE(snap["lclPrsts"].isDictionary());
    auto other = addClock();
    snap.set("name", other->pluginName());
    other->loadSnapshot(snap);
    EXPECT_EQ(other->localPresets()->presetArray()->lockCount(), 1u);
}

TEST_F(ClockListTest, PassAdvancesEveryLiveClock) {
    auto a = addClock();
    auto b = addClock();
    b->clockDS()->setMeasureDuration(1.0);
    advanceTo(0.75);
    ClockPlugin::startEvaluatingClocks();
    EXPECT_NEAR(nodeValue("/Clock 1/MeasurePosition"), 0.375, 1e-6);
    EXPECT_NEAR(nodeValue("/Clock 2/MeasurePosition"), 0.75, 1e-6);
    // A clock in another mode is driven by its own input, not by the pass.
    a->clockDS()->setMode(ClockDS::kModeMIDISlave);
    advanceTo(1.0);
    ClockPlugin::startEvaluatingClocks();
    EXPECT_NEAR(nodeValue("/Clock 1/MeasurePosition"), 0.375, 1e-6);
    EXPECT_NEAR(nodeValue("/Clock 2/Time"), 1.0, 1e-6);
}

// A clock deleted while the control tick's pass holds it is released on the main thread, where
// its views are torn down, not on the pass's thread.
TEST_F(ClockListTest, AClockDeletedDuringAPassIsReleasedOnTheMainThread) {
    static std::promise<void>* inPass = nullptr;
    static std::shared_future<void>* carryOn = nullptr;
    static bool followerAdded = false;
    if (!std::exchange(followerAdded, true))
        ClockPlugin::addFollowerPass([] {
            if (!inPass) return;
            std::exchange(inPass, nullptr)->set_value();
            carryOn->wait();
        });
    auto clock = addClock();
    WeakRef<ClockPlugin> weak = clock;
    std::promise<void> entered, go;
    std::shared_future<void> gate = go.get_future().share();
    inPass = &entered;
    carryOn = &gate;
    std::thread pass([] { ClockPlugin::startEvaluatingClocks(); });
    entered.get_future().wait();
    list_->deleteAllPlugins();
    clock.reset();
    go.set_value();
    pass.join();
    EXPECT_FALSE(weak.expired()) << "the pass's thread released the clock";
    dispatch::drainMainQueue();
    EXPECT_TRUE(weak.expired());
}

// Looking a clock up walks the weak clock list under its read lock. A clock dropped meanwhile
// on another thread is then held only by the walk, and its teardown leaves the list.
TEST(ClockListLockTest, ClocksDroppedDuringLookUpsLeaveTheListAfterTheWalk) {
    testenv::keepStepping(std::chrono::seconds(30), "a clock look-up released a clock under the list's lock",
                          [](auto& step) {
                              std::atomic<bool> stop{false};
                              std::thread looking([&] {
                                  // A pause between look-ups: the list's lock lets readers in
                                  // before a waiting writer, so a reader that never pauses holds
                                  // the making thread off for seconds on a loaded machine.
                                  while (!stop.load()) {
                                      ClockPlugin::findClockNamed("Nowhere");
                                      ClockPlugin::firstClockPluginInstance();
                                      std::this_thread::sleep_for(std::chrono::microseconds(20));
                                  }
                              });
                              for (int i = 0; i < 8000; ++i) {
                                  ClockPlugin::make();
                                  step();
                              }
                              stop = true;
                              looking.join();
                          });
    EXPECT_EQ(ClockPlugin::firstClockPluginInstance(), nullptr);
}

TEST(ClockPassSchedulerTest, OnePendingPassAtATime) {
    auto queue = dispatch::Queue::createSerial("ClockPassSchedulerTest");
    PassCounter counter;
    auto scheduler = ClockPassScheduler::make([queue] { return queue; }, [&] { counter.pass(); }, 0.0);

    // The queue is held up by a slow block; frames keep asking for passes meanwhile.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    queue->async([gate] { gate.wait(); });
    int queued = 0;
    for (int frame = 0; frame < 50; ++frame) queued += scheduler->requestPass();
    EXPECT_EQ(queued, 1);
    EXPECT_TRUE(scheduler->passPending());
    release.set_value();
    ASSERT_TRUE(counter.waitFor(1));
    queue->sync([] {});
    EXPECT_EQ(counter.passes, 1);
    EXPECT_FALSE(scheduler->passPending());

    // The next frame queues the next pass.
    EXPECT_TRUE(scheduler->requestPass());
    ASSERT_TRUE(counter.waitFor(2));
}

TEST(ClockPassSchedulerTest, CanvasUpkeepStepQueuesTheClockPassOnDSProc) {
    auto list = ProjPlugins::make();
    auto clock = ClockPlugin::make();
    list->pluginArray()->lockAddObject(clock);
    const std::string address = "/" + clock->pluginName() + "/Time";
    ClockPassScheduler::installAsControlTick();
    renderservices::controlTick();
    std::promise<void> done;
    // Runs after the queued pass: both are on "DSProc", which is serial.
    dispatch::after(0.05, BuiltInDS::dsProcQueue(), [&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(std::isnan(nodeValue(address)));
    list->deleteAllPlugins();
}
