/*
 * Puts values into a slider through OSC, data-source, mouse and direct calls and checks what the
 * slider ends up holding, sending and remembering. Receivers from bindReceiver feed it by path,
 * while some tests call floatReceiverValueReceived themselves to skip the address space. Time does
 * not run by itself: smoothing reads the fixture's now, and effect chains and takeover glides
 * advance when tick() is called. The soft takeover mode is a global, so a test sets it before it
 * raises a slider's takeover flag. The last test deletes receivers while a second thread keeps
 * sending to them.
 */
#include <thread>

#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace uitest;
using SliderInputTest = SliderFixture;

// An enabled receiver of the slider on a fresh path of the given kind ("/OSC", "/MIDI", ...).
std::pair<Ref<SliderFloatNodeReceiver>, std::string> bindReceiver(const Ref<SliderUIObject>& s,
                                                                  const std::string& kind) {
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->createNewReceiver());
    std::string path = uniquePath(kind + "/slider");
    // The path goes in before enabling, because enabling replays whatever value the node at that
    // path already holds.
    r->setSrcString(path);
    r->setEnabled(true);
    return {r, path};
}

// One call is one control step, for numeric effect chains and for the sliders on the tick list
// alike, so a test decides how many steps have passed.
void tick() { NumFXChainManager::mainManager()->evalCallback(); }

TEST_F(SliderInputTest, OSCNumericEffectChainAndMouseReachTheSameValueAndSendIt) {
    auto fromOSC = slider();
    auto fromChain = slider();
    auto fromMouse = slider();
    for (const auto& s : {fromOSC, fromChain, fromMouse}) oscSender(s, 4);
    auto [r1, p1] = bindReceiver(fromOSC, "/OSC");
    auto [r2, p2] = bindReceiver(fromChain, "/OSC");
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(Multiply::make());
    r2->setNumFXChain(chain);

    sendFloat(p1, 0.75);
    sendFloat(p2, 0.75);
    fromMouse->setLastReceivedMouseValue(0.75);
    // A value routed through a chain arrives on a later tick, not inside sendFloat. The limit of
    // 200 ends the loop if it never arrives, and the checks below then fail.
    for (int i = 0; i < 200 && fromChain->value() != 0.75; ++i) tick();

    for (const auto& s : {fromOSC, fromChain, fromMouse}) EXPECT_DOUBLE_EQ(s->value(), 0.75);
    auto sent = outputs->osc[0]->sent();
    ASSERT_FALSE(sent.empty());
    // Only messages carrying 0.75 are counted, one per slider, so other values among the sent
    // messages do not disturb the result.
    int at75 = 0;
    for (const auto& m : sent)
        if (std::abs(m->valueAtIndex(0)->calculateDoubleValue() - 0.75) < 1e-6) ++at75;
    EXPECT_EQ(at75, 3);
    // OSC and data-source input are remembered apart; -1 is what a slider reports for a kind that
    // has delivered nothing.
    EXPECT_EQ(fromOSC->lastReceivedMIDIOSCValue(), 0.75);
    EXPECT_EQ(fromOSC->lastReceivedDSValue(), -1);
}

TEST_F(SliderInputTest, PickUpDropsHardwareUntilItCrossesTheMouseValue) {
    gSliderSoftTakeoverMode = 2;
    auto s = slider();
    auto [r, path] = bindReceiver(s, "/OSC");
    s->setLastReceivedMouseValue(0.8);
    // The flag is raised after the mouse value is in, so that hardware has a position to be
    // compared with.
    s->setSoftTakeoverFlag(true);
    ASSERT_TRUE(s->softTakeoverFlag());
    for (double v : {0.3, 0.5, 0.7}) {
        s->floatReceiverValueReceived(r.get(), v);
        EXPECT_EQ(s->value(), 0.8) << v;
    }
    // A dropped value is still recorded as the last one received, though the slider did not move.
    EXPECT_EQ(s->lastReceivedMIDIOSCValue(), 0.7);
    // 0.76 is still below 0.8 yet is taken: coming near the mouse value is enough. At 0.7, 0.1
    // away, the input was dropped; at 0.04 away it picks up and clears the flag.
    s->floatReceiverValueReceived(r.get(), 0.76);
    EXPECT_EQ(s->value(), 0.76);
    EXPECT_FALSE(s->softTakeoverFlag());
    // With the flag cleared, a jump of any size passes again, here from 0.76 to 0.2.
    s->floatReceiverValueReceived(r.get(), 0.2);
    EXPECT_EQ(s->value(), 0.2);

    // A data source passes while only the hardware mode picks up.
    auto [ds, dsPath] = bindReceiver(s, "/DataSource");
    s->setLastReceivedMouseValue(0.9);
    s->setSoftTakeoverFlag(true);
    s->floatReceiverValueReceived(ds.get(), 0.1);
    EXPECT_EQ(s->value(), 0.1);
}

TEST_F(SliderInputTest, ReturnModeJumpsBackToTheLastHardwareValue) {
    gSliderSoftTakeoverMode = 1;
    auto s = slider();
    auto [r, path] = bindReceiver(s, "/OSC");
    s->setLastReceivedMouseValue(0.9);
    s->setSoftTakeoverFlag(true);
    EXPECT_EQ(s->value(), 0.9);  // nothing received yet
    s->floatReceiverValueReceived(r.get(), 0.4);
    s->setLastReceivedMouseValue(0.9);
    // In this mode raising the flag is itself the trigger: the value returns to 0.4 at once and
    // the flag is down again, without a tick.
    s->setSoftTakeoverFlag(true);
    EXPECT_EQ(s->value(), 0.4);
    EXPECT_FALSE(s->softTakeoverFlag());
}

TEST_F(SliderInputTest, CatchUpGlidesBackAtItsSpeed) {
    gSliderSoftTakeoverMode = 3;
    auto s = slider();
    auto [r, path] = bindReceiver(s, "/OSC");
    s->floatReceiverValueReceived(r.get(), 0.6);
    s->setLastReceivedMouseValue(0.8);
    s->setSoftTakeoverFlag(true);
    std::vector<double> steps;
    for (int i = 0; i < 4; ++i) {
        tick();
        steps.push_back(s->value());
    }
    // The glide covers 0.05 a tick, so the 0.2 from 0.8 down to 0.6 takes four ticks.
    EXPECT_NEAR(steps[0], 0.75, 1e-12);
    EXPECT_NEAR(steps[1], 0.70, 1e-12);
    EXPECT_NEAR(steps[2], 0.65, 1e-12);
    // The last step lands on the hardware value itself, hence the exact comparison where the
    // earlier ones allow rounding.
    EXPECT_EQ(steps[3], 0.6);
    EXPECT_FALSE(s->softTakeoverFlag());
}

TEST_F(SliderInputTest, SmoothingMovesAtOneRangePerDuration) {
    auto s = slider();
    s->setDoubleValue(0);
    s->setSmoothDuration(2);
    // With a duration set, a new value is only a target: the slider stays at 0 until the next
    // evalSmoothing. The 0 above was applied at once because no duration was set yet.
    s->setDoubleValue(1);
    EXPECT_EQ(s->value(), 0);
    EXPECT_TRUE(s->sliderMayBeSmoothing());
    now = 0.5;
    s->evalSmoothing();
    // A full range in 2 s is 0.5 per second, so 0.5 s gives 0.25. Turning back from there, another
    // 0.25 s takes off 0.125.
    EXPECT_DOUBLE_EQ(s->value(), 0.25);
    // A new target turns the value around at the same rate.
    s->setDoubleValue(0);
    now = 0.75;
    s->evalSmoothing();
    EXPECT_DOUBLE_EQ(s->value(), 0.125);
    // The remaining 0.125 needs 0.25 s; the far later clock must stop at the target instead of
    // overshooting below 0.
    now = 2;
    s->evalSmoothing();
    EXPECT_EQ(s->value(), 0);
    EXPECT_FALSE(s->sliderMayBeSmoothing());

    // Two seconds from 0 to 1 reach the target at 2 s, not before.
    now = 10;
    s->setDoubleValue(1);
    now = 11.9;
    s->evalSmoothing();
    EXPECT_LT(s->value(), 1);
    now = 12.01;
    s->evalSmoothing();
    EXPECT_EQ(s->value(), 1);
}

// The control tick visits only sliders with work: one joins when a smoothing run or a soft
// takeover starts and leaves once it has none; one torn down while smoothing leaves too.
TEST_F(SliderInputTest, TheTickVisitsASliderWhileItSmoothsOrTakesOver) {
    auto listed = [](const Ref<SliderUIObject>& s) {
        // The search runs over a copy taken under the array's lock. The cast brings the slider to
        // the base type the array holds, so that the two addresses can be compared.
        for (const auto& m : SliderModelProtocol::tickArray()->lockCreateArrayCopyFromObjects())
            if (m.get() == static_cast<SliderModelProtocol*>(s.get())) return true;
        return false;
    };
    auto s = slider();
    s->setDoubleValue(0);
    EXPECT_FALSE(listed(s));
    s->setSmoothDuration(1);
    now = 0;
    s->setDoubleValue(1);
    EXPECT_TRUE(listed(s));
    now = 0.5;
    tick();
    EXPECT_DOUBLE_EQ(s->value(), 0.5);
    now = 2;
    tick();
    EXPECT_EQ(s->value(), 1);
    EXPECT_FALSE(listed(s)) << "the run is over";

    // Smoothing is switched off so that the takeover alone can keep the slider on the list.
    s->setSmoothDuration(0);
    gSliderSoftTakeoverMode = 3;
    auto [r, path] = bindReceiver(s, "/OSC");
    s->floatReceiverValueReceived(r.get(), 0.6);
    s->setSoftTakeoverFlag(true);
    EXPECT_TRUE(listed(s));
    for (int i = 0; i < 20 && s->softTakeoverFlag(); ++i) tick();
    EXPECT_EQ(s->value(), 0.6);
    // One more tick is allowed before the check, so the slider need not leave the list in the very
    // tick that clears its flag.
    tick();
    EXPECT_FALSE(listed(s)) << "caught up";
    gSliderSoftTakeoverMode = 0;

    s->setSmoothDuration(1);
    s->setDoubleValue(0);
    EXPECT_TRUE(listed(s));
    s->prepareToBeDeleted();
    EXPECT_FALSE(listed(s));
}

TEST_F(SliderInputTest, SmoothingTowardATargetPastTheEnvelopeEndsAtTheBound) {
    auto s = slider();
    s->setMaxEnv(0.6);
    s->setSmoothDuration(1);
    s->setDoubleValue(1);
    // The steps run to 1 s, longer than the way from the initial 0.5 to the target 1 would take,
    // so the run must be over whether or not the bound cut it short.
    for (int i = 1; i <= 20; ++i) {
        now = i * 0.05;
        s->evalSmoothing();
    }
    EXPECT_EQ(s->value(), 0.6);
    EXPECT_FALSE(s->sliderMayBeSmoothing());
    // A run that ended at the bound must not keep firing the action, although its target of 1 was
    // never reached.
    int fired = actions.count;
    now = 5;
    s->evalSmoothing();
    EXPECT_EQ(actions.count, fired);
}

TEST_F(SliderInputTest, DropsAndEnablingDeliverTheCurrentValue) {
    auto s = slider();
    std::string path = uniquePath("/OSC/drop");
    s->dataSourceDropHappened(Value::dictionary({{"FloatNodeReceiver", Value::dictionary({{"src", path}})}}));
    ASSERT_EQ(s->receiverArray()->count(), 1u);
    auto r = s->receiverArray()->lockFirstObject();
    EXPECT_EQ(r->srcString(), path);
    EXPECT_FALSE(r->enabled());
    r->setEnabled(true);
    // This leaves 0.3 in the node; the receiver is then switched off so that the slider can be
    // moved away from it.
    sendFloat(path, 0.3);
    r->setEnabled(false);
    s->setDoubleValue(0.9);
    // Enabling replays the node's current value, unless the value is being dragged.
    r->setEnabled(true);
    EXPECT_DOUBLE_EQ(s->value(), 0.3);
    auto view = FakeView::make();
    s->addView(view);
    view->mouseDown = true;
    r->setEnabled(false);
    s->setDoubleValue(0.9);
    r->setEnabled(true);
    EXPECT_EQ(s->value(), 0.9);
}

TEST_F(SliderInputTest, GlobalSmoothingReachesOnlyFollowers) {
    auto follower = slider();
    auto own = slider();
    gSliderSmoothing = 3;
    follower->setSmoothUseGlobalDuration(true);
    EXPECT_EQ(follower->smoothDuration(), 3);
    own->setSmoothDuration(1);
    SliderUIObject::setSliderGlobalSmooth(5);
    // The setter pushes the new duration to followers that already exist; own keeps its 1.
    EXPECT_EQ(follower->smoothDuration(), 5);
    EXPECT_EQ(own->smoothDuration(), 1);
    // A follower's own duration does not show while it follows the global one.
    follower->setSmoothDuration(9);
    EXPECT_EQ(follower->smoothDuration(), 5);
}

TEST_F(SliderInputTest, SkipRulesAndEnvelopeTargets) {
    auto s = slider();
    auto view = FakeView::make();
    s->addView(view);
    auto [r, path] = bindReceiver(s, "/OSC");
    view->mouseDown = true;
    sendFloat(path, 0.9);
    EXPECT_EQ(s->value(), 0.5);
    // Holding Option lets input through during a drag.
    view->modifiers = UIObjectViewProtocol::kOptionKeyMask;
    sendFloat(path, 0.8);
    EXPECT_EQ(s->value(), 0.8);
    view->modifiers = 0;
    // Dragging an envelope handle does not hold the value, so input passes here too.
    view->envHandle = true;
    sendFloat(path, 0.7);
    EXPECT_EQ(s->value(), 0.7);
    view->mouseDown = false;

    s->setIgnoreReceiversIfNotVisible(true);
    view->window = false;
    sendFloat(path, 0.1);
    EXPECT_EQ(s->value(), 0.7);
    s->setIgnoreReceiversIfNotVisible(false);

    auto [maxR, maxPath] = bindReceiver(s, "/OSC");
    // This receiver drives the upper envelope bound instead of the value. The value falls from 0.7
    // to 0.4 because the bound pushes it down, so it does not count as received.
    maxR->setDelegateTarget(2);
    double lastReceived = s->lastReceivedValue();
    sendFloat(maxPath, 0.4);
    EXPECT_EQ(s->maxEnv(), 0.4);
    EXPECT_EQ(s->value(), 0.4);
    EXPECT_EQ(s->lastReceivedValue(), lastReceived);
}

// Receivers deleted while their sources send end their deletions while the messages go on, and
// leave their nodes: once the sending stops, no node keeps a deleted receiver as its delegate.
TEST_F(SliderInputTest, ReceiversDeletedWhileTheirSourceSendsLeaveTheirNodes) {
    auto s = slider();
    oscSender(s, 4);
    std::atomic<bool> stop{false};
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) paths.push_back(bindReceiver(s, "/OSC").second);
    // The sender walks paths without a lock, so that vector must not change until the thread is
    // joined.
    std::vector<std::string> later;  // bound while the sender reads paths
    std::thread sender([&] {
        double v = 0;
        while (!stop)
            for (const auto& p : paths) sendFloat(p, v = v > 1 ? 0 : v + 0.01);
    });
    // A deletion that waits on a sending thread for ever shows up as a timeout instead of a hung
    // run.
    testenv::finishWithin(std::chrono::seconds(30), "deleting a slider's receivers while they receive", [&] {
        // Index 0 each time, as the remaining receivers move down after a deletion.
        for (int i = 0; i < 8; ++i) s->deleteReceiverAtIndex(0);
        for (int i = 0; i < 4; ++i) later.push_back(bindReceiver(s, "/OSC").second);
        s->deleteAllReceivers();
    });
    stop = true;
    sender.join();
    EXPECT_EQ(s->receiverArray()->count(), 0u);
    paths.insert(paths.end(), later.begin(), later.end());
    for (const auto& p : paths) {
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(p);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->delegateCount(), 0u) << p;
    }
}

}  // namespace
