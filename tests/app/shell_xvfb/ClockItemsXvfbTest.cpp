// The clock panel, opened from the Plugins tab's new-plug-in menu: each of its eleven buttons
// (tap, the nudges, downbeat, reset, double and half speed, the audio-tracking switch and its
// three rates) shows its item menu on a right press, and a receiver set there plays it with a
// message from oscsend; so do the clock settings' audio sliders, display pop-up, Link switch
// and mode menu. A second process reopens the saved project and finds each of the clock's controls'
// value, receiver, sender and preset again.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockDS.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockPluginTapTempoController.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/uiobjects/popup/PUBMenuItem.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr const char* kHome = "JEXO_CLOCK_ITEMS_HOME";
constexpr const char* kProject = "Clock Items";

std::string heldFile(const std::string& home) { return home + "/clock-held.txt"; }

bool near(double a, double b) { return std::fabs(a - b) < 1e-3; }

// A Link session of this process alone: the real one stays off under test (it announces itself
// by multicast), and the settings show the Link switch as the engine has it.
class LocalLink : public ClockLinkProtocol {
public:
    bool enabled() const override { return on; }
    void setEnabled(bool e) override { on = e; }
    int numberOfPeers() const override { return 0; }
    void setBeatsPerMeasure(double) override {}
    bool getBeatAndBPM(double& beat, double& bpm) override {
        beat = 0, bpm = 120;
        return true;
    }
    void setBeatAndBPM(double, double, bool) override {}
    std::atomic<bool> on{false};
};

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

    // Inspected in audio-tracking mode, the clock's settings show its three sliders; the
    // display pop-up and the Link switch are the settings' own item controls.
    KXPlugin::inspectThisObject(clock);
    Ref<ClockSettingsInspector> settings = ClockSettingsInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return settings->chain() != nullptr && settings->plugin() == clock; }, 10));
    settings->refresh();
    const std::vector<Row> sliders = {
        {"zeroziduzGainSlider", clock->zeroziduzGainSlider(), "f 0.75",
         [&] { return near(clock->zeroziduzGainSlider()->value(), 0.75) && ds->wavebrainGain() > 1.0; }},
        {"zeroziduzThresholdSlider", clock->zeroziduzThresholdSlider(), "f 0.5",
         [&] { return near(ds->wavebrainPauseOnSilenceDelayThresh(), 0.5); }},
        {"zeroziduzAntiDelaySlider", clock->zeroziduzAntiDelaySlider(), "f 0.2",
         [&] { return near(clock->zeroziduzAntiDelay(), 100); }},
    };
    // The mode menu is the clock's own; before, a receiver's choice reached the clock after the
    // settings' refresh had put the old mode back ("OSC did not move it" now and then).
    const Row mode = {"modeButton", settings->modeButton()->myObject(), "s Internal",
                      [&] { return ds->mode() == ClockDS::kModeInternal; }};
    ASSERT_EQ(mode.model, Ref<KXUIObject>(clock->modeMenu()));
    const std::vector<Row> own = {
        {"display", settings->displayTimeModeButton()->myObject(), "s Seconds",
         [&] { return clock->displayTimeMode() == 1; }},
        {"link", settings->abletonLinkButton()->myObject(), "f 1", [&] { return ds->abletonLinkEnabled(); }, true,
         [&] { ds->setLink(std::make_shared<LocalLink>()); }},
    };
    std::vector<Row> inspected = sliders;
    inspected.push_back(mode);
    inspected.insert(inspected.end(), own.begin(), own.end());
    itemtable::driveTable(*app, settings->objectView(), inspected, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // A new MIDI source changes the mode menu's items in place: its "Internal" item keeps the
    // receiver given it, which oscsend still reaches (before, the menu was replaced whole and
    // every item's receiver was lost).
    const Ref<PopUpButtonUIObject> menu = clock->modeMenu();
    auto internal = std::dynamic_pointer_cast<PUBMenuItem>(menu->itemWithTitle(std::string("Internal")));
    ASSERT_TRUE(internal);
    Ref<BoolNodeReceiver> pick = internal->createBoolReceiver();
    shellxvfb::freshInputNode("/OSC/items/modeInternal");
    pick->setSrcString("/OSC/items/modeInternal");
    pick->setEnabled(true);
    ClockSettingsInspector::midiSources.install([] {
        return std::vector<std::pair<std::string, std::string>>{{"Items Beat", "Box: Items Beat"}};
    });
    settings->updateModesMenu();
    EXPECT_GE(menu->indexOfItemWithTitle(std::string("Items Beat")), 0) << "the new source is offered";
    EXPECT_EQ(menu->itemWithTitle(std::string("Internal")), internal) << "the item stays";
    EXPECT_EQ(internal->boolReceiver(), pick) << "with its receiver";
    menu->selectItemAtIndex(menu->indexOfItemWithTitle(std::string("Items Beat")), true);
    ASSERT_TRUE(app->runUntil([&] { return ds->mode() == ClockDS::kModeMIDISlave; }, 10));
    ASSERT_TRUE(osc.send("/items/modeInternal", "f 1"));
    EXPECT_TRUE(app->runUntil([&] { return ds->mode() == ClockDS::kModeInternal; }, 10));
    ClockSettingsInspector::midiSources.reset();
    settings->updateModesMenu();
    internal->destroyReceiver();
    // The settings' display and Link controls belong to the application, not to the project.
    std::vector<Row> saved = rows;
    saved.insert(saved.end(), sliders.begin(), sliders.end());
    saved.push_back(mode);
    itemtable::writeHeld(saved, heldFile(testenv::homeFolder()));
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
    const std::map<std::string, Ref<KXUIObject>> sliders = {
        {"zeroziduzGainSlider", clock->zeroziduzGainSlider()},
        {"zeroziduzThresholdSlider", clock->zeroziduzThresholdSlider()},
        {"zeroziduzAntiDelaySlider", clock->zeroziduzAntiDelaySlider()}};
    itemtable::expectHeld(heldFile(std::getenv(kHome)), [&](const std::string& key) {
        if (key == "modeButton") return Ref<KXUIObject>(clock->modeMenu());
        return sliders.count(key) ? sliders.at(key) : Ref<KXUIObject>(clock->buttonModel(key));
    });
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
