/*
 * Checks the evaluation behind each control tick: once four passes have reported, the manager
 * evaluates on the NumFX queue, calling its delegates, moving sliders toward their hardware and
 * running the chains of subscribed receivers, and the result is then published. Tests of timing
 * and merging go through ticks and drain the queue before they look; tests of order and membership
 * call evalCallback directly on their own thread. The manager and its queue are shared by all
 * tests, so hooks such as the clock and the publishers are put back before a test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/control/ground/ControlClock.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/PublishPass.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/filters/Smooth.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/top/ControlTick.h"
#include "platform/foundation/Log.h"
#include "tests/app/control/ControlTestSupport.h"

using namespace controltest;

namespace {
const Ref<NumFXChainManager>& manager() { return NumFXChainManager::mainManager(); }

// Counts evaluations; optionally runs something inside one.
class EvalCounter : public Object, public NumFXEvalCallbackProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<EvalCounter> make() {
        auto c = makeObject<EvalCounter>();
        // Joins the delegates at once, so counting starts with the next evaluation.
        manager()->evalCallbackDelegates()->lockAddObject(c);
        return c;
    }
    void numFXEvalCallback() override {
        // Counts before running during, so an evaluation that throws is counted as well.
        count++;
        if (during) during();
    }
    // Atomic because evaluations on the queue raise it while the test thread reads and resets it.
    std::atomic<int> count{0};
    // Has no lock. It may be changed only while no evaluation can run, which is why tests drain
    // the queue first or call evalCallback themselves.
    std::function<void()> during;
};

// Waits until the "NumFX" queue has run everything queued so far.
void drainNumFX() {
    NumFXChainManager::numFXQueue()->sync([] {});
}

// Runs the tick on the calling thread. The evaluation is queued by the time it returns, so a drain
// right afterwards is enough to see the effect.
void tick() { controltick::startEvaluatingClocks(); }

// The least a chain needs to pass a value through: it keeps the persistent value and reports a
// fixed 0 as last received.
class Holder : public NumFXPassedPtrProtocol {
public:
    double persistentNumFXVal() const override { return value; }
    void setPersistentNumFXVal(double v) override { value = v; }
    double lastReceivedVal() const override { return 0; }
    double value = 0;
};
}  // namespace

TEST(NumFXEvaluation, OneEvaluationPerTickBehindTheFourReports) {
    auto counter = EvalCounter::make();
    constexpr int kTicks = 200;
    void (*reports[4])() = {&NumFXChainManager::CPEvalComplete, &NumFXChainManager::LFOEvalComplete,
                            &NumFXChainManager::SSEvalComplete, &NumFXChainManager::DLEvalComplete};
    // Each tick: a reset, then the four passes report at once from four threads.
    std::barrier start(5), done(5);
    // Both barriers count five, the four passes and the test thread. The test thread resets before
    // it arrives at start and drains after done, so every report falls within its own tick.
    std::vector<std::thread> passes;
    for (int p = 0; p < 4; ++p) {
        // p is copied because it changes with the loop; the rest is captured by reference and
        // lives until the threads are joined.
        passes.emplace_back([&, p] {
            for (int t = 0; t < kTicks; ++t) {
                start.arrive_and_wait();
                reports[p]();
                done.arrive_and_wait();
            }
        });
    }
    for (int t = 0; t < kTicks; ++t) {
        NumFXChainManager::resetLFOandSSandDRandCPEval();
        start.arrive_and_wait();
        done.arrive_and_wait();
        // Without this drain a tick could find the evaluation before it still waiting and share
        // it, and the count would fall short of 200.
        drainNumFX();
    }
    for (auto& p : passes) p.join();
    EXPECT_EQ(counter->count, kTicks) << "never twice and never skipped";

    // Ticks that come while an evaluation waits in the queue are covered by it: an evaluation
    // slower than the ticks builds no backlog.
    counter->count = 0;
    std::promise<void> release;
    // Blocks the queue until release is set. A plain future cannot be copied, while a shared one
    // lets the block holding it be copied.
    NumFXChainManager::numFXQueue()->async([held = release.get_future().share()] { held.wait(); });
    for (int t = 0; t < 10; ++t) tick();
    release.set_value();
    drainNumFX();
    EXPECT_EQ(counter->count, 1) << "ten ticks behind a busy queue";

    counter->count = 0;
    NumFXChainManager::resetLFOandSSandDRandCPEval();
    NumFXChainManager::CPEvalComplete();
    NumFXChainManager::LFOEvalComplete();
    NumFXChainManager::SSEvalComplete();
    // The second reset discards the three reports made so far, so DL alone does not complete a
    // set.
    NumFXChainManager::resetLFOandSSandDRandCPEval();
    NumFXChainManager::DLEvalComplete();
    drainNumFX();
    EXPECT_EQ(counter->count, 0) << "a pass that did not report leaves the tick without evaluation";

    tick();
    drainNumFX();
    // The set stays complete until the next reset, so this single report is enough for a second
    // evaluation after the one from the tick.
    NumFXChainManager::SSEvalComplete();
    drainNumFX();
    EXPECT_EQ(counter->count, 2) << "a report after the set is complete queues another";

    // The tick runs on another queue, so there is no fixed moment to drain; each try of the wait
    // drains again and looks at the count.
    controltick::scheduleTick();
    EXPECT_TRUE(waitFor([&] {
        drainNumFX();
        return counter->count == 3;
    })) << "a tick scheduled on DSProc evaluates once";
}

TEST(NumFXEvaluation, PresetLoadsAndExceptionsStillPublish) {
    auto counter = EvalCounter::make();
    std::atomic<int> published{0};
    // Publishing runs on this queue, so it is made before the first tick.
    publishpass::createControlSurfaceDSQueue();
    // Adding 1 here and 10 in the other publisher lets the sum tell who ran: 11 after one pass of
    // both, 22 after two.
    publishpass::controlSurfaces.install([&] { published++; });
    publishpass::oscQueryClients.install([&] { published += 10; });
    auto waitPublished = [&](int n) { return waitFor([&] { return published.load() == n; }); };

    NotificationCenter::defaultCenter().post(kPresetStartNotification);
    tick();
    drainNumFX();
    EXPECT_TRUE(waitPublished(11)) << "both publishers run after every evaluation";
    EXPECT_EQ(counter->count, 0) << "nothing is evaluated while a preset loads";
    NotificationCenter::defaultCenter().post(kPresetDoneNotification);

    // The queue has been drained, so during can be set. The counter goes up before the throw,
    // which makes this evaluation the first of the two counted below.
    counter->during = [] { throw std::runtime_error("boom"); };
    logging::Capture capture;
    tick();
    drainNumFX();
    EXPECT_TRUE(waitPublished(22));
    EXPECT_TRUE(capture.contains("\t\terr in +[NumFXChainManager evalMainManager], caught exception boom"));
    counter->during = nullptr;
    tick();
    drainNumFX();
    EXPECT_EQ(counter->count, 2) << "the next tick evaluates normally";
    publishpass::controlSurfaceDSQueue()->sync([] {});  // the last publishing pass is over
    // The hooks refer to the local counter published and must be gone before the test returns.
    publishpass::controlSurfaces.reset();
    publishpass::oscQueryClients.reset();
}

TEST(NumFXEvaluation, ChainsRunOnTicksOnlyWhenAskedOrTimeBased) {
    std::atomic<double> now{500};
    // Time stands still unless the test moves it, so runs do not depend on the speed of the
    // machine.
    controlclock::setNowForTesting([&] { return now.load(); });
    auto slider = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(uniquePath("/OSC/chain"), true);
    r->setDelegate(slider);
    auto chain = manager()->createNumFXChain();
    r->setNumFXChain(chain);
    auto multiply = Multiply::make();
    chain->addObject(multiply);
    // Returns how many values reached the slider during n ticks, which is how often the chain ran.
    // Earlier values are cleared first.
    auto ticks = [&](int n) {
        slider->clear();
        for (int i = 0; i < n; ++i) {
            // 20 ms a tick is more than the 15 ms required between passes, so that limit hides no
            // run here.
            now = now + 0.02;
            r->numFXEvalCallback();
        }
        return slider->received().size();
    };
    EXPECT_EQ(ticks(3), 1u) << "an input-driven chain runs once after a change";
    // Nothing has changed since the last run, so the chain stays idle.
    EXPECT_EQ(ticks(3), 0u);
    multiply->slider("multiplySlider")->setRangedValue(2, true);
    EXPECT_EQ(ticks(3), 1u) << "a control change asks for one run";

    auto smooth = Smooth::make();
    chain->addObject(smooth);
    EXPECT_TRUE(chain->evalConsistently());
    EXPECT_EQ(ticks(4), 4u) << "a time-based element runs on every tick";
    slider->clear();
    // Only 10 ms after the previous pass, below the 15 ms limit.
    now = now + 0.01;
    r->numFXEvalCallback();
    EXPECT_TRUE(slider->received().empty()) << "but never within 15 ms of its previous pass";
    // Switching the element off ends the runs on every tick, but is itself a change and asks for
    // one last run.
    smooth->enableButton()->setBoolValue(false, true);
    EXPECT_FALSE(chain->evalConsistently());
    EXPECT_EQ(ticks(3), 1u) << "switched off: one more run, then none";
    // The clock function refers to the local now, so it has to go before the test returns.
    controlclock::setNowForTesting(nullptr);
}

TEST(NumFXEvaluation, AChangeDuringAPassAsksForTheNextOne) {
    class Requester : public NumFXObject {
    public:
        std::optional<double> process(NumFXPassedPtrProtocol&, double v) override {
            // Asks for another run from within the pass. The chain has to clear its flag before it
            // runs the elements; clearing it afterwards would wipe out this request.
            if (auto c = std::dynamic_pointer_cast<NumFXChain>(chain())) c->setNeedsEval(true);
            return v;
        }
    };
    auto chain = manager()->createNumFXChain();
    chain->addObject(std::make_shared<Requester>());
    Holder holder;
    chain->passHolderThruChain(&holder);
    EXPECT_TRUE(chain->needsEval()) << "the request made during the pass is kept";
}

TEST(NumFXEvaluation, CatchUpMovesSlidersTowardTheirLastInput) {
    gSliderSoftTakeoverMode = 3;
    gSliderSoftTakeoverDSMode = 0;
    struct Case {
        int64_t mask;
        double current, hardware;
        std::vector<double> expected;
        bool released;
        int ticks;  // that reach the slider: those until it has no work left
    };
    // Each tick moves the slider by at most 0.05: from 0.2 to 0.25, then 0.30, and the remaining
    // 0.03 lands on 0.33 and releases it at the third tick. A hardware value of -1 gives nothing
    // to move to, so the slider is released at the first tick without being set. With mask 1 it is
    // not moved and stays armed through all four ticks.
    const Case cases[] = {
        {2, 0.2, 0.33, {0.25, 0.30, 0.33}, true, 3},
        {16, 0.2, 0.33, {0.25, 0.30, 0.33}, true, 3},
        {2, 0.2, -1, {}, true, 1},
        {1, 0.2, 0.33, {}, false, 4},
    };
    auto idle = FakeSlider::make();  // nothing to do at a tick: not visited
    for (const auto& c : cases) {
        auto slider = FakeSlider::make();
        slider->srcMask = c.mask;
        slider->current = c.current;
        slider->lastHardware = c.hardware;
        slider->setSoftTakeoverFlag(true);
        slider->setSoftTakeoverFlag(true);  // armed again while armed: still visited once a tick
        // One tick more than the longest catch-up, so that a released slider would show up as a
        // fourth step if it were still visited.
        for (int i = 0; i < 4; ++i) manager()->evalCallback();
        ASSERT_EQ(slider->setValues.size(), c.expected.size()) << c.mask << " " << c.hardware;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(slider->setValues[i], c.expected[i], 1e-12);
        EXPECT_EQ(!slider->takeover, c.released) << c.mask << " " << c.hardware;
        EXPECT_EQ(slider->smoothingSteps, c.ticks) << c.mask << " " << c.hardware;
        // Armed again after it went: it comes back.
        slider->setSoftTakeoverFlag(true);
        manager()->evalCallback();
        EXPECT_EQ(slider->smoothingSteps, c.ticks + 1) << c.mask << " " << c.hardware;
        slider->setSoftTakeoverFlag(false);
        manager()->evalCallback();  // lets it go if it is still there
        // Taken after the tick that may visit the slider one last time; from here on the number
        // must not grow.
        const int steps = slider->smoothingSteps;
        manager()->evalCallback();
        EXPECT_EQ(slider->smoothingSteps, steps) << "gone once it has no work";
    }
    EXPECT_EQ(idle->smoothingSteps, 0);
    // The mode is global and would change how sliders behave in later tests.
    gSliderSoftTakeoverMode = 0;
}

TEST(NumFXEvaluation, CallbacksMayMakeAndDeleteReceiversAndDelegates) {
    auto counter = EvalCounter::make();
    std::vector<Ref<FloatNodeReceiver>> made;
    Ref<EvalCounter> extra;
    // Makes a receiver, adds a delegate and takes the counter itself off the list, all while the
    // manager is going through its lists. Since the counter removes itself, the second evaluation
    // no longer reaches it, and both the count and the number of receivers stay at 1.
    counter->during = [&] {
        if (!made.empty()) made.front()->prepareToBeDeleted();
        made.push_back(FloatNodeReceiver::createWithSrc(uniquePath("/ds/eval"), true));
        extra = EvalCounter::make();
        manager()->evalCallbackDelegates()->lockRemoveIdenticalPtr(counter.get());
    };
    manager()->evalCallback();
    manager()->evalCallback();
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(made.size(), 1u);
    // At least one, because it is left open whether a delegate added during an evaluation is
    // called in that one or first in the next.
    EXPECT_GE(extra->count, 1);
}

namespace {
// A decimal receiver that notes every per-tick call it gets; optionally runs something in it.
class VisitedReceiver : public FloatNodeReceiver {
    friend struct ::ObjectFactory;

public:
    using Log = std::vector<FloatNodeReceiver*>;
    // With a chain, unless `chained` is false: a receiver subscribes to the pass with its first.
    static Ref<VisitedReceiver> make(const std::string& path, Log& log, bool chained = true) {
        auto r = makeReceiver<VisitedReceiver>(uniquePath(path), true);
        // Set before the chain is given, since the chain subscribes the receiver and a tick could
        // call it from then on.
        r->log_ = &log;
        if (chained) r->setNumFXChain(NumFXChainManager::mainManager()->createNumFXChain());
        return r;
    }
    void numFXEvalCallback() override {
        if (log_) log_->push_back(this);
        // Comes before the receiver's own evaluation, so what it does to other receivers happens
        // in the middle of the pass.
        if (during) during(this);
        FloatNodeReceiver::numFXEvalCallback();
    }
    std::function<void(FloatNodeReceiver*)> during;

protected:
    VisitedReceiver() = default;
    // Not owned: the test's log has to outlive the receiver. It is null until make sets it, and
    // calls before that are not noted.
    Log* log_ = nullptr;
};
}  // namespace

TEST(NumFXEvaluation, ReceiversAreVisitedInSubscriptionOrderUntilTheyLeave) {
    // Declared before the receivers that point to it, and so destroyed after them.
    VisitedReceiver::Log log;
    std::vector<Ref<VisitedReceiver>> rs;
    VisitedReceiver::Log all;
    // Paths in reverse name order: the order of subscription is what counts.
    for (const char* path : {"/OSC/order/e", "/OSC/order/d", "/OSC/order/c", "/OSC/order/b", "/OSC/order/a"}) {
        rs.push_back(VisitedReceiver::make(path, log));
        all.push_back(rs.back().get());
    }
    // Runs one evaluation and returns the calls in order, limited to receivers listed in all. The
    // pointers are only compared, so an entry whose receiver has been freed does no harm there.
    auto pass = [&] {
        log.clear();
        manager()->evalCallback();
        VisitedReceiver::Log mine;
        for (auto* r : log)
            if (std::find(all.begin(), all.end(), r) != all.end()) mine.push_back(r);
        return mine;
    };
    // One without a chain has nothing to evaluate at a tick: it joins with its first chain.
    auto plain = VisitedReceiver::make("/OSC/order/plain", log, false);
    all.push_back(plain.get());
    // The five with chains, without plain, which is in all but has not subscribed.
    EXPECT_EQ(pass(), (VisitedReceiver::Log{all[0], all[1], all[2], all[3], all[4]}));
    // Given a chain, left without, and given one again: this must neither subscribe the receiver
    // twice nor move it forward.
    plain->setNumFXChain(manager()->createNumFXChain());
    plain->setNumFXChain(nullptr);
    plain->setNumFXChain(manager()->createNumFXChain());
    EXPECT_EQ(pass(), all) << "once, last";
    plain->prepareToBeDeleted();
    all.pop_back();
    EXPECT_EQ(pass(), all);

    manager()->unsubscribeReceiver(rs[1].get());
    // rs[0] is visited first, so rs[2] is torn down before its own turn comes.
    rs[0]->during = [&](FloatNodeReceiver*) { rs[2]->prepareToBeDeleted(); };
    EXPECT_EQ(pass(), (VisitedReceiver::Log{all[0], all[3], all[4]}))
        << "neither the one that left nor the one torn down earlier in the same pass";
    rs[0]->during = nullptr;

    // Drops the reference the test holds without unsubscribing first, so the list has to cope with
    // a receiver that has simply gone.
    rs[4].reset();
    EXPECT_EQ(pass(), (VisitedReceiver::Log{all[0], all[3]})) << "a freed receiver leaves too";
    manager()->subscribeReceiver(rs[1]);
    EXPECT_EQ(pass(), (VisitedReceiver::Log{all[0], all[3], all[1]})) << "joining again goes last";
    // Most of the list leaving compacts it; the order of the rest stays.
    manager()->unsubscribeReceiver(rs[0].get());
    manager()->unsubscribeReceiver(rs[3].get());
    EXPECT_EQ(pass(), (VisitedReceiver::Log{all[1]}));
    // Joining after the list was compacted still puts the receiver at the end, behind rs[1].
    manager()->subscribeReceiver(rs[3]);
    EXPECT_EQ(pass(), (VisitedReceiver::Log{all[1], all[3]}));
    for (const auto& r : rs)
        if (r) r->prepareToBeDeleted();
}

TEST(NumFXEvaluation, ElementsFromAssets) {
    struct Asset : NumFXAssetProtocol {
        Value snap;
        int32_t kind;
        std::string resource;
        Value assetSnapDict() const override { return snap; }
        int32_t type() const override { return kind; }
        std::string resourceName() const override { return resource; }
    };
    auto saved = std::make_shared<Asset>();
    // The name that matches no filter is skipped and the others keep their order, so two elements
    // remain and the second is Threshold.
    saved->snap = Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "Smooth"}}),
                                                                 Value::dictionary({{"className", "NoSuchFilter"}}),
                                                                 Value::dictionary({{"className", "Threshold"}})})}});
    // With this kind the elements are read from the itemArray of the snapshot, not from the
    // resource name.
    saved->kind = 2;
    auto elements = manager()->createObjectArrayFromAssetRef(saved);
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 2u);
    EXPECT_EQ((*elements)[1]->className(), "Threshold");

    struct Single {
        const char* resource;
        size_t count;
    };
    // KXNodeReceiver is a class of the program but not a chain element, so naming it makes
    // nothing, just like a name that does not exist.
    for (auto s : {Single{"Fall", 1}, Single{"KXNodeReceiver", 0}, Single{"Missing", 0}}) {
        auto one = std::make_shared<Asset>();
        one->kind = kNumFXAssetSingleEffect;
        one->resource = s.resource;
        EXPECT_EQ(manager()->createObjectArrayFromAssetRef(one)->size(), s.count) << s.resource;
    }
    auto other = std::make_shared<Asset>();
    // A kind the manager does not handle gives an empty array and a logged error, unlike a null
    // asset below, which gives no array.
    other->kind = 9;
    logging::Capture capture;
    EXPECT_TRUE(manager()->createObjectArrayFromAssetRef(other)->empty());
    EXPECT_TRUE(capture.contains("\t\terr: -[NumFXChainManager createObjectArrayFromAssetRef:]"));
    EXPECT_FALSE(manager()->createObjectArrayFromAssetRef(nullptr));
}
