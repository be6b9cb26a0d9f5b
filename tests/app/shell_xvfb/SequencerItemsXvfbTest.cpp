// A step sequencer's window, opened from the Plugins tab's new-plug-in menu: its tracks pop-up
// and its Mutate button are item controls (a right press shows each one's item menu or
// inspector), a receiver set there works them with a message from oscsend, and a second process
// that reopens the saved project finds each one's value, receiver, sender and preset again. So
// are its inspector's Detect and detect-kind pop-up.

#include <gtest/gtest.h>

#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/plugins/stepsequencer/StepSequencerController.h"
#include "app/plugins/stepsequencer/StepSequencerInspectors.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"

namespace {
constexpr const char* kHome = "JEXO_SEQUENCER_ITEMS_HOME";
constexpr const char* kProject = "Sequencer Items";

std::string heldFile(const std::string& home) { return home + "/sequencer-held.txt"; }

Ref<StepSequencerController> theController() {
    for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto s = std::dynamic_pointer_cast<StepSequencer>(p)) return s->sequencerController();
    return nullptr;
}

// Every step value of every track, in order.
std::vector<double> stepValues(const StepSequencerController& c) {
    std::vector<double> values;
    for (const auto& t : c.tracks())
        t->steps()->lockForEach([&](const Ref<StepSequencerStep>& s) { values.push_back(s->value()); });
    return values;
}
}  // namespace

TEST(SequencerItemsXvfbTest, TheTracksPopUpAndMutateAreItemControlsThatOSCWorksAndAReopenKeeps) {
    Ref<AppController> c = itemtable::launch();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    auto sequencer =
        std::dynamic_pointer_cast<StepSequencer>(shellxvfb::newPluginFromThePluginsTab(*c, "Step Sequencer"));
    ASSERT_TRUE(sequencer && sequencer->contentView());
    if (!sequencer->dragTabWindow()) sequencer->openInNewWindow();
    const Ref<StepSequencerController>& ctl = sequencer->sequencerController();
    ctl->addTrackOfType(kSSTrackBoolean);
    const std::string second = ctl->tracksMenu()->allItemNames().back();
    std::vector<double> before;
    using itemtable::Row;
    const std::vector<Row> rows = {
        {"tracksMenu", ctl->tracksMenu(), "s '" + second + "'", [&] { return ctl->viewedTrackTag() == 1; }},
        {"mutateButton", ctl->mutateButton(), "f 1", [&] { return stepValues(*ctl) != before; }, false,
         [&] { before = stepValues(*ctl); }},
    };
    itemtable::driveTable(*app, sequencer->contentView(), rows, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // Inspected, its "Steps" tab's Detect and detect-kind pop-up are item controls too (before,
    // plain window-system controls that no right press or receiver reached): OSC picks the
    // kind, and Detect starts the selected step's jump receiver learning.
    KXPlugin::inspectThisObject(sequencer);
    Ref<StepSequencerControllerInspector> controls = StepSequencerControllerInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return controls->inspectedController() == ctl && controls->objectView(); }, 10));
    controls->tabView->selectTabViewItemAtIndex(1);
    ASSERT_TRUE(app->runUntil([&] { return controls->stepTable->numberOfRows() > 0; }, 10));
    EXPECT_EQ(controls->detectKindButton->popUpButtonUIObject()->uiItemDescription().rfind(
                  controls->uiItemDescription() + " -> Detect Kind", 0),
              0u);
    const Ref<BoolNodeReceiver> jump = ctl->stepReceivers().at(0);
    const std::vector<Row> learning = {
        {"detectKind", controls->detectKindButton->myObject(), "s OSC",
         [&] { return controls->detectKindButton->indexOfSelectedItem() == long(ReceiverDetectKind::OSC); }},
        {"detect", controls->detectButton->myObject(), "f 1", [&] { return jump->detectFlag(); }, false,
         [&] { controls->stepTable->selectRowIndex(0); }},
    };
    itemtable::driveTable(*app, controls->objectView(), learning, osc);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    jump->stopAllDetects();
    // The inspector's controls belong to the application, not to the project.
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));
    itemtable::saveAndReopenElsewhere(*c, kProject, kHome,
                                      "SequencerItemsXvfbTest.DISABLED_ReopenedSequencerHoldsWhatWasSaved");
}

// The second process, started by the test above on its home.
TEST(SequencerItemsXvfbTest, DISABLED_ReopenedSequencerHoldsWhatWasSaved) {
    Ref<AppController> c = itemtable::reopen(kHome, kProject, [] { return theController() != nullptr; });
    ASSERT_TRUE(c && theController());
    Ref<StepSequencerController> ctl = theController();
    itemtable::expectHeld(heldFile(std::getenv(kHome)), [&](const std::string& key) -> Ref<KXUIObject> {
        if (key == "tracksMenu") return ctl->tracksMenu();
        if (key == "mutateButton") return ctl->mutateButton();
        return nullptr;
    });
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
