// The transport strip of an LFO window, opened from the Plugins tab's new-plug-in menu: each of
// its controls (pause, reverse, the jumps and their amount, sync, rate, time, scratch, loop mode,
// the sync switch and the clock picker) shows its item menu on a right press, a receiver set
// there moves it with a message from oscsend, and a driven scratch slider moves the play head.
// A second process reopens the saved project and finds each control's value, receiver, sender
// and preset again.

#include <gtest/gtest.h>

#include <cmath>

#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr const char* kHome = "JEXO_TRANSPORT_ITEMS_HOME";
constexpr const char* kProject = "Transport Items";

std::string heldFile(const std::string& home) { return home + "/transport-held.txt"; }

std::map<std::string, Ref<KXUIObject>> modelsOf(const KXTransportControls& t) {
    return {{"pauseButton", t.pauseButton()},       {"reverseButton", t.reverseButton()},
            {"jumpTimeSlider", t.jumpTimeSlider()}, {"jumpBackButton", t.jumpBackButton()},
            {"jumpFwdButton", t.jumpFwdButton()},   {"syncButton", t.syncButton()},
            {"rateSlider", t.rateSlider()},         {"timeSlider", t.timeSlider()},
            {"scratchSlider", t.scratchSlider()},   {"loopModePUB", t.loopModePUB()},
            {"clockPickerPUB", t.clockPickerPUB()}, {"quantizeButton", t.quantizeButton()}};
}

Ref<LFOPlugin> theLFO() {
    for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto lfo = std::dynamic_pointer_cast<LFOPlugin>(p); lfo && lfo->transportControls()) return lfo;
    return nullptr;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-3; }
}  // namespace

TEST(TransportItemsXvfbTest, EveryTransportControlIsAnItemControlThatOSCMovesAndAReopenKeeps) {
    Ref<AppController> c = itemtable::launch();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    auto lfo = std::dynamic_pointer_cast<LFOPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "LFO"));
    ASSERT_TRUE(lfo && lfo->contentView());
    if (!lfo->dragTabWindow()) lfo->openInNewWindow();
    Ref<KXPlugin> clock = shellxvfb::newPluginFromThePluginsTab(*c, "Clock");
    ASSERT_TRUE(clock);
    const Ref<KXTransportControls>& t = lfo->transportControls();
    ASSERT_TRUE(t);
    auto models = modelsOf(*t);
    using itemtable::Row;
    const std::vector<Row> rows = {
        {"pauseButton", models["pauseButton"], "f 1", [&] { return t->paused(); }},
        {"reverseButton", models["reverseButton"], "f 1", [&] { return t->reverse(); }},
        {"jumpTimeSlider", models["jumpTimeSlider"], "f 0.05",
         [&] { return near(t->jumpTimeSlider()->rangedValue(), 0.5); }},
        // A jump starts from where the time slider shows the play head, which may still be the
        // time before the one just set: either way the play head leaves that time.
        {"jumpBackButton", models["jumpBackButton"], "f 1", [&] { return !near(t->currentTime(), 1.0); }, false,
         [&] { t->setCurrentTime(1.0); }},
        {"jumpFwdButton", models["jumpFwdButton"], "f 1", [&] { return !near(t->currentTime(), 0.25); }, false,
         [&] { t->setCurrentTime(0.25); }},
        {"syncButton", models["syncButton"], "f 1", [&] { return t->currentTime() == 0; }, false,
         [&] { t->setCurrentTime(3); }},
        {"rateSlider", models["rateSlider"], "f 0.75", [&] { return near(t->rateSlider()->rangedValue(), 4); }},
        {"timeSlider", models["timeSlider"], "f 0.5", [&] { return near(t->normalizedTime(), 0.5); }, false},
        {"scratchSlider", models["scratchSlider"], "f 0.6",
         [&] { return t->scratching() && near(t->scratchSlider()->value(), 0.6); }},
        {"loopModePUB", models["loopModePUB"], "s Once",
         [&] { return t->loopModeTag() == KXTransportControls::kOnce; }},
        {"clockPickerPUB", models["clockPickerPUB"], "s '" + clock->pluginName() + "'",
         [&] { return t->timeCodeClockReceiver()->timeMode() == TimeCodeClockReceiver::kClock; }},
        {"quantizeButton", models["quantizeButton"], "f 1", [&] { return t->timeMode() == 1; }},
    };
    itemtable::driveTable(*app, t->uiView(), rows, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // While its receiver drives it, the scratch slider moves the play head by its own moves.
    t->quantizeButton()->setBoolValueAndOutput(false, true);
    ASSERT_TRUE(app->runUntil([&] { return t->timeMode() == 0; }, 10));
    t->setCurrentTime(0.5);
    t->scratchReceiverEnableDidChange(false);
    t->scratchReceiverEnableDidChange(true);
    ASSERT_TRUE(osc.send("/items/scratchSlider", "f 0.75"));
    EXPECT_TRUE(app->runUntil([&] { return near(t->currentTime(), 0.8); }, 20))
        << t->currentTime() << " scratch " << t->scratchSlider()->value() << " " << t->scratching()
        << (t->timeSlider()->viewWithMouseDown() ? " time mouse down" : "");
    EXPECT_TRUE(t->paused()) << "scratching pauses";
    t->quantizeButton()->setBoolValueAndOutput(true, true);
    app->processEvents(0.2);
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));

    itemtable::saveAndReopenElsewhere(*c, kProject, kHome,
                                      "TransportItemsXvfbTest.DISABLED_ReopenedTransportHoldsWhatWasSaved");
}

// The second process, started by the test above on its home.
TEST(TransportItemsXvfbTest, DISABLED_ReopenedTransportHoldsWhatWasSaved) {
    Ref<AppController> c = itemtable::reopen(kHome, kProject, [] { return theLFO() != nullptr; });
    ASSERT_TRUE(c && theLFO());
    auto models = modelsOf(*theLFO()->transportControls());
    itemtable::expectHeld(heldFile(std::getenv(kHome)), [&](const std::string& key) { return models[key]; });
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
