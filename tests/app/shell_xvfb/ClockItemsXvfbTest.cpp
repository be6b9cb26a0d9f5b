// The clock panel, opened from the Plugins tab's new-plug-in menu: each of its eleven buttons
// (tap, the nudges, downbeat, reset, double and half speed, the audio-tracking switch and its
// three rates) shows its item menu on a right press, and a receiver set there plays it with a
// message from oscsend. A second process reopens the saved project and finds each button's
// value, receiver, sender and preset again.

#include <gtest/gtest.h>

#include <cmath>

#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockDS.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockPluginTapTempoController.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr const char* kHome = "JEXO_CLOCK_ITEMS_HOME";
constexpr const char* kProject = "Clock Items";

std::string heldFile(const std::string& home) { return home + "/clock-held.txt"; }

Ref<ClockPlugin> theClock() {
    for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto clock = std::dynamic_pointer_cast<ClockPlugin>(p)) return clock;
    return nullptr;
}
}  // namespace

TEST(ClockItemsXvfbTest, EveryClockButtonIsAnItemControlThatOSCPlaysAndAReopenKeeps) {
    Ref<AppController> c = itemtable::launch();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    auto clock = std::dynamic_pointer_cast<ClockPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Clock"));
    ASSERT_TRUE(clock && clock->contentView());
    if (!clock->dragTabWindow()) clock->openInNewWindow();
    const Ref<ClockDS>& ds = clock->clockDS();
    ds->setMeasureDuration(2.0);  // 120 BPM
    int measures = 0;
    auto note = [&] { measures = ds->measuresElapsed(); };
    auto bpmNear = [&](double bpm) { return std::fabs(ds->bpm() - bpm) < 0.05; };
    auto model = [&](const char* key) { return Ref<KXUIObject>(clock->buttonModel(key)); };
    using itemtable::Row;
    const std::vector<Row> rows = {
        {"tapTempoButton", model("tapTempoButton"), "f 1", [&] { return clock->outlets().tapTempo->tapCount() == 1; },
         false},
        {"nudgeTempoFasterButton", model("nudgeTempoFasterButton"), "f 1", [&] { return bpmNear(120.1); }, false},
        {"nudgeTempoSlowerButton", model("nudgeTempoSlowerButton"), "f 1", [&] { return bpmNear(120.0); }, false},
        {"doubleSpeedButton", model("doubleSpeedButton"), "f 1", [&] { return bpmNear(240.0); }, false},
        {"halfSpeedButton", model("halfSpeedButton"), "f 1", [&] { return bpmNear(120.0); }, false},
        {"downbeatButton", model("downbeatButton"), "f 1", [&] { return ds->measuresElapsed() == measures + 1; }, false,
         note},
        {"resetButton", model("resetButton"), "f 1", [&] { return ds->measuresElapsed() == 0; }, false},
        {"zeroziduzActiveButton", model("zeroziduzActiveButton"), "f 1",
         [&] { return ds->mode() == ClockDS::kModeZeroziduz; }},
        {"zeroziduzSlowRateButton", model("zeroziduzSlowRateButton"), "f 1",
         [&] { return ds->wavebrainSnailMode() == 1; }, false},
        {"zeroziduzFastRateButton", model("zeroziduzFastRateButton"), "f 1",
         [&] { return ds->wavebrainSnailMode() == 3; }, false},
        {"zeroziduzNormalRateButton", model("zeroziduzNormalRateButton"), "f 1",
         [&] { return ds->wavebrainSnailMode() == 2; }},
    };
    itemtable::driveTable(*app, clock->contentView(), rows, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));
    app->processEvents(0.2);

    itemtable::saveAndReopenElsewhere(*c, kProject, kHome,
                                      "ClockItemsXvfbTest.DISABLED_ReopenedClockHoldsWhatWasSaved");
}

// The second process, started by the test above on its home.
TEST(ClockItemsXvfbTest, DISABLED_ReopenedClockHoldsWhatWasSaved) {
    Ref<AppController> c =
        itemtable::reopen(kHome, kProject, [] { return theClock() && theClock()->buttonModel("tapTempoButton"); });
    ASSERT_TRUE(c && theClock());
    Ref<ClockPlugin> clock = theClock();
    itemtable::expectHeld(heldFile(std::getenv(kHome)),
                          [&](const std::string& key) { return Ref<KXUIObject>(clock->buttonModel(key)); });
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
