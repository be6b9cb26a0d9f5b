// The step sequencer on a real X server: the Plugins tab's new-plug-in menu makes a "Step
// Sequencer" whose window shows its tracks pop-up with the default Index track; the add-track
// menu adds a Boolean track, shown alone in the step grid; a click sets a step, a Command-drag
// past the grid's right edge switches the steps it crossed off, both checked in the frame and on
// the screen; the steps field sets four steps, and a control tick publishes the Boolean track's
// step at the transport's position. Inspected, it shows its tracks in "Step Sequencer Controls"
// and a selected track in "Step Sequencer Track", whose value receivers (and the steps tab's
// jump receivers) take their source from the node menu of their cells' images, or learn it with
// "Detect" from a message liblo's oscsend sends to an OSC input on 127.0.0.1. The grid's
// right-click menu changes the track's type, and a Color track's row is edited in a colour well;
// a right drag from the track column carries its node out with the drag arrow following, and
// a resize of the window pauses the grid's drawing until the size settles.

#include <gtest/gtest.h>

#include <atomic>

#include "app/control/datasources/BuiltInDS.h"
#include "app/devices/J5OSCManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/plugins/stepsequencer/StepSequencerGLView.h"
#include "app/plugins/stepsequencer/StepSequencerInspectors.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/glviews/DataSourceDragOut.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/sequencers_xvfb/DragArrowXvfb.h"
#include "tests/app/sequencers_xvfb/SourceMenuXvfb.h"
#include "tests/app/sequencers_xvfb/SpriteViewXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// One step-sequencer pass on "DSProc", waited for.
bool ssTick() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch::async(BuiltInDS::dsProcQueue(), [done] {
        StepSequencer::threadedSSDSCallback();
        done->store(true);
    });
    return dispatch::runMainQueueUntil([&] { return done->load(); }, 10);
}

}  // namespace

TEST(StepSequencerXvfbTest, NewSequencerAddsATrackAndPublishesItsSteps) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // A stopped control clock: the transport moves only when the test jumps it.
    controlclock::setNowForTesting([] { return 700.0; });

    auto plugin = std::dynamic_pointer_cast<StepSequencer>(shellxvfb::newPluginFromThePluginsTab(*c, "Step Sequencer"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->pluginName(), "Step Sequencer 1");
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    auto controller = plugin->sequencerController();
    const Ref<PopUpButtonUIObject>& tracks = controller->tracksMenu();
    auto shown = shellxvfb::findSubview<KXPopUpButton>(plugin->contentView(),
                                                       [&](KXPopUpButton& b) { return b.myObject() == tracks; });
    ASSERT_TRUE(shown && shown->window()) << "an item pop-up shows the tracks";
    EXPECT_EQ(tracks->allItemNames(), (std::vector<std::string>{"Track 1 - Index"}));

    // The add-track menu: "Boolean".
    Ref<ui::View> content = plugin->contentView();
    ASSERT_TRUE(content);
    auto add = shellxvfb::findSubview<ui::PopUpButton>(
        content, [](ui::PopUpButton& b) { return b.itemTitles().front() == "Add Track"; });
    ASSERT_TRUE(add);
    const auto titles = add->itemTitles();
    add->noteActivated(int(std::find(titles.begin(), titles.end(), "Boolean") - titles.begin()));
    ASSERT_EQ(controller->tracks().size(), 2u);
    EXPECT_EQ(tracks->allItemNames(),
              (std::vector<std::string>{"View All", "-Tracks-", "Track 1 - Index", "Track 2 - Boolean"}));
    EXPECT_EQ(tracks->titleOfSelectedItem(), "Track 2 - Boolean");
    EXPECT_EQ(controller->viewedTrackTag(), 1);

    // The step grid shows the Boolean track alone. A click sets step 0; a Command-drag from
    // step 2 past the right edge switches steps 2 to 7 off and leaves 0 and 1 on.
    auto grid = shellxvfb::findSubview<StepSequencerGLView>(content, [](StepSequencerGLView&) { return true; });
    ASSERT_TRUE(grid);
    ASSERT_TRUE(app->runUntil([&] { return grid->initialized(); }, 10));
    grid->setMaxDrawFPS(1000);
    auto boolean = controller->tracks()[1];
    for (auto& step : boolean->steps()->lockCreateArrayCopy()) step->setValue(0);
    ASSERT_TRUE(spriteviewxvfb::drawFrame(*grid));
    using spriteviewxvfb::send;
    send(*window, *grid, ui::EventType::LeftMouseDown, grid->pointForStep(0, 0));
    send(*window, *grid, ui::EventType::LeftMouseUp, grid->pointForStep(0, 0));
    EXPECT_EQ(boolean->valueForStepAtIndex(0), 1);
    EXPECT_EQ(boolean->valueForStepAtIndex(1), 0);
    const gfx::Rect area = grid->stepAreaRect();
    const gfx::Point from = grid->pointForStep(0, 2), past{area.maxX() + 60, from.y};
    send(*window, *grid, ui::EventType::LeftMouseDown, from, ui::kCommandKeyMask);
    send(*window, *grid, ui::EventType::LeftMouseDragged, {(from.x + area.maxX()) / 2, from.y}, ui::kCommandKeyMask);
    send(*window, *grid, ui::EventType::LeftMouseDragged, past, ui::kCommandKeyMask);
    send(*window, *grid, ui::EventType::LeftMouseUp, past, ui::kCommandKeyMask);
    std::vector<bool> active;
    for (auto& step : boolean->steps()->lockCreateArrayCopy()) active.push_back(step->active());
    EXPECT_EQ(active, (std::vector<bool>{true, true, false, false, false, false, false, false}));
    // In the frame and on the screen: step 0 a filled cell, step 1 an empty one, step 4 an
    // inactive column.
    struct Region {
        const char* what;
        gfx::Point at;
        uint32_t rgb;
    } regions[] = {{"set step", grid->pointForStep(0, 0), 0xF4B42C},        // "handleFill"
                   {"empty step", grid->pointForStep(0, 1), 0x696969},      // "background"
                   {"inactive step", grid->pointForStep(0, 4), 0x3C3C3C}};  // "division"
    for (const auto& r : regions) {
        EXPECT_TRUE(spriteviewxvfb::frameShows(*grid, r.at, r.rgb))
            << r.what << std::hex << " 0x" << spriteviewxvfb::framePixel(*grid, r.at);
        EXPECT_TRUE(spriteviewxvfb::screenShows(*grid, r.at, r.rgb)) << r.what << " on screen";
    }
    for (auto& step : boolean->steps()->lockCreateArrayCopy()) step->setActive(true);

    // An OSC input on 127.0.0.1 for the learn buttons; "Detect" with "OSC" chosen, then one
    // message from oscsend: the receiver takes its address.
    Ref<J5OSCManager> osc = J5OSCManager::mainManager();
    ASSERT_TRUE(osc);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = osc->createNewInputForPort(devtest::freeUDPPort(), "sslearn");
    ASSERT_TRUE(input && input->isOpen());
    auto learns = [&](KXPopUpButton& kind, KXButton& detect, const Ref<KXNodeReceiver>& receiver,
                      const std::string& address) -> ::testing::AssertionResult {
        if (!receiver) return ::testing::AssertionFailure() << "no receiver";
        kind.selectItemAtIndex(int32_t(ReceiverDetectKind::OSC));
        detect.performClick();
        if (!app->runUntil([&] { return receiver->detectFlag(); }, 10))
            return ::testing::AssertionFailure() << "Detect did not start learning";
        if (devtest::oscsend(input->port(), address, "f", "1") != 0)
            return ::testing::AssertionFailure() << "oscsend failed";
        // The input thread takes the address, then enables the receiver: wait for both.
        const bool learnt = app->runUntil(
            [&] {
                return !receiver->detectFlag() && receiver->srcString().find(address) != std::string::npos &&
                       receiver->enabled();
            },
            20);
        if (!learnt)
            return ::testing::AssertionFailure()
                   << "learnt " << receiver->srcString() << ", enabled " << receiver->enabled();
        return ::testing::AssertionSuccess();
    };

    // Inspected, the sequencer shows "Step Sequencer Controls": its tracks table; selecting the
    // Boolean track's row shows it in "Step Sequencer Track" with one value receiver per step.
    if (!plugin->inspected()) KXPlugin::inspectThisObject(plugin);
    auto controls = StepSequencerControllerInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return controls->inspectedController() == controller; }, 10));
    ASSERT_TRUE(app->runUntil([&] { return controls->objectView() && controls->objectView()->window(); }, 10));
    ASSERT_TRUE(controls->trackTable);
    ASSERT_TRUE(app->runUntil([&] { return controls->trackTable->numberOfRows() == 2; }, 10));
    auto column = [](const Ref<ui::TableView>& t, const char* id) { return t->tableColumnWithIdentifier(id).get(); };
    EXPECT_EQ(
        controls->objectValueForTableColumn(controls->trackTable.get(), column(controls->trackTable, "trackType"), 1),
        Value(int64_t(2)));
    controls->setObjectValue(controls->trackTable.get(), column(controls->trackTable, "nodeName"), 1, Value("a/b"));
    EXPECT_EQ(boolean->trackName(), "Track 2");
    controls->setObjectValue(controls->trackTable.get(), column(controls->trackTable, "nodeName"), 1, Value("Kick"));
    EXPECT_EQ(boolean->trackName(), "Kick");
    EXPECT_EQ(tracks->allItemNames().back(), "Kick - Boolean");
    controls->trackTable->selectRowIndex(1);
    auto trackInspector = StepSequencerTrackInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return trackInspector->inspectedTrack() == boolean; }, 10));
    ASSERT_TRUE(
        app->runUntil([&] { return trackInspector->objectView() && trackInspector->objectView()->window(); }, 10));
    ASSERT_TRUE(app->runUntil([&] { return trackInspector->stepTable->numberOfRows() == 8; }, 10));
    trackInspector->setObjectValue(trackInspector->stepTable.get(), column(trackInspector->stepTable, "path"), 3,
                                   Value("/Mouse/Y"));
    EXPECT_EQ(boolean->steps()->lockObjectAtIndex(3)->valueReceiver()->srcString(), "/Mouse/Y");
    EXPECT_TRUE(boolean->steps()->lockObjectAtIndex(3)->valueReceiver()->enabled());
    boolean->steps()->lockObjectAtIndex(3)->valueReceiver()->setEnabled(false);
    // The value-receiver cell's image offers the nodes for the selected step, which stays
    // selected; "Clear Receiver" disables the receiver.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/SSSrc/level", true));
    {
        sourcemenuxvfb::Picker picker;
        auto valueReceiver = boolean->steps()->lockObjectAtIndex(2)->valueReceiver();
        trackInspector->stepTable->selectRowIndex(2);
        picker.pick = {"SSSrc", "level"};
        ASSERT_TRUE(sourcemenuxvfb::clickSourceImage(*trackInspector->stepTable, *trackInspector->stepSourceColumn,
                                                     "path", 2, picker));
        EXPECT_TRUE(app->runUntil([&] { return valueReceiver->srcString() == "/SSSrc/level"; }, 10));
        EXPECT_TRUE(valueReceiver->enabled());
        EXPECT_EQ(trackInspector->stepTable->selectedRow(), 2);
        picker.pick = {"Clear Receiver"};
        ASSERT_TRUE(sourcemenuxvfb::clickSourceImage(*trackInspector->stepTable, *trackInspector->stepSourceColumn,
                                                     "path", 2, picker));
        EXPECT_TRUE(app->runUntil([&] { return !valueReceiver->enabled(); }, 10));
        EXPECT_EQ(valueReceiver->srcString(), kNoSrcChosen);

        // "Detect" with "OSC" chosen: the selected step's value receiver learns the address of
        // the next OSC message.
        trackInspector->stepTable->selectRowIndex(6);
        ASSERT_TRUE(learns(*trackInspector->detectKindButton, *trackInspector->detectButton,
                           boolean->steps()->lockObjectAtIndex(6)->valueReceiver(), "/sslearn/value"));
        boolean->steps()->lockObjectAtIndex(6)->valueReceiver()->setEnabled(false);

        // The steps tab: the jump receiver of step 5 takes the node; no row stays selected.
        controls->tabView->selectTabViewItemAtIndex(1);
        ASSERT_TRUE(app->runUntil([&] { return controls->stepTable->numberOfRows() == 8; }, 10));
        controls->stepTable->selectRowIndex(4);
        picker.pick = {"SSSrc", "level"};
        ASSERT_TRUE(
            sourcemenuxvfb::clickSourceImage(*controls->stepTable, *controls->stepSourceColumn, "path", 4, picker));
        auto jump = controller->stepReceivers()[4];
        EXPECT_TRUE(app->runUntil([&] { return jump->srcString() == "/SSSrc/level"; }, 10));
        EXPECT_TRUE(jump->enabled());
        EXPECT_EQ(picker.shown.front(), "Clear Receiver");
        EXPECT_EQ(controls->stepTable->numberOfSelectedRows(), 0);
        jump->setEnabled(false);
        // And the steps tab's "Detect" teaches the selected step's jump receiver.
        controls->stepTable->selectRowIndex(6);
        ASSERT_TRUE(learns(*controls->detectKindButton, *controls->detectButton, controller->stepReceivers()[6],
                           "/sslearn/jump"));
        controller->stepReceivers()[6]->setEnabled(false);
    }
    osc->deleteInput(input);
    // The options tab: new Color tracks publish their components.
    controls->tabView->selectTabViewItemAtIndex(2);
    controls->publishRGBAButton->performClick();
    EXPECT_EQ(controller->defaultColorMode(), 1);
    // The value labels are the grid's draw option.
    controls->drawValueLabelsButton->performClick();
    EXPECT_FALSE(controller->drawValueLabels());
    EXPECT_FALSE(grid->drawValueLabels());
    controls->drawValueLabelsButton->performClick();
    EXPECT_TRUE(grid->drawValueLabels());
    EXPECT_FALSE(trackInspector->inspectedTrack());
    controls->tabView->selectTabViewItemAtIndex(0);
    KXPlugin::uninspectThisObject(plugin);
    controls->uninspectAll();

    // Four steps typed into the steps field.
    auto steps =
        shellxvfb::findSubview<ui::TextField>(content, [](ui::TextField& f) { return f.stringValue() == "8"; });
    ASSERT_TRUE(steps);
    steps->setStringValue("4");
    steps->sendAction();
    EXPECT_EQ(controller->numberOfSteps(), 4);
    ASSERT_EQ(boolean->steps()->count(), 4u);
    for (auto& step : boolean->steps()->lockCreateArrayCopy()) step->setValue(0);
    boolean->steps()->lockLastObject()->setValue(1);

    // A jump to step 3 and a tick: the Boolean track publishes its step there.
    controller->boolReceiverValueReceived(controller->stepReceivers()[3].get(), true);
    ASSERT_TRUE(ssTick());
    EXPECT_EQ(controller->currentStep(), 3);
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Step Sequencer 1/Kick");
    ASSERT_TRUE(node && node->lastReceivedValue());
    EXPECT_TRUE(node->lastReceivedValue()->boolValue());
    controller->boolReceiverValueReceived(controller->stepReceivers()[1].get(), true);
    ASSERT_TRUE(ssTick());
    EXPECT_FALSE(node->lastReceivedValue()->boolValue());

    // The window's preset strip keeps the steps: a recall brings back the four steps.
    auto strip = shellxvfb::findSubview<LocalPresetUIObjectControl>(content);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->list(), plugin->localPresetControl());
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip,
        [&] {
            steps->setStringValue("6");
            steps->sendAction();
        },
        [&] { return controller->numberOfSteps() == 4; }));

    // The grid's right-click menu makes the shown track a Color track; a press on one of its
    // rows opens the colour well, and the colour picked there fills the row.
    {
        grid->setViewedTrack(1);
        ASSERT_TRUE(spriteviewxvfb::drawFrame(*grid));
        sourcemenuxvfb::Picker picker;
        picker.pick = {"Make Color"};
        const gfx::Point step = grid->pointForStep(0, 1);
        send(*window, *grid, ui::EventType::RightMouseDown, step);
        send(*window, *grid, ui::EventType::RightMouseUp, step);
        ASSERT_EQ(picker.menus, 1);
        EXPECT_NE(std::find(picker.shown.begin(), picker.shown.end(), "Delete Track"), picker.shown.end());
        EXPECT_NE(std::find(picker.shown.begin(), picker.shown.end(), "Mutate"), picker.shown.end());
        ASSERT_EQ(boolean->trackType(), kSSTrackColor);
        ASSERT_TRUE(spriteviewxvfb::drawFrame(*grid));
        const gfx::Point row{grid->infoWidth() / 2, (grid->backingBounds().height() - 1) / boolean->numberOfRows() / 2};
        send(*window, *grid, ui::EventType::LeftMouseDown, row);
        send(*window, *grid, ui::EventType::LeftMouseUp, row);
        EXPECT_EQ(grid->clickedRowIndex(), 0);
        EXPECT_TRUE(grid->colorWell()->isActive());
        grid->colorWell()->notePicked(ui::Color{0, 0, 1, 1});
        EXPECT_TRUE(spriteviewxvfb::frameShows(*grid, row, 0x0000FF))
            << std::hex << spriteviewxvfb::framePixel(*grid, row);
        grid->colorWell()->deactivate();

        // A right drag from the track column carries the track's node out; the drag-arrow
        // window points from the press to the pointer while it runs.
        Ref<ui::Pasteboard> started;
        const gfx::Point info{grid->infoWidth() / 2, row.y};
        const double m = grid->localToBackingBoundsMultiplier();
        DataSourceDragOut::starting.install([&](ui::View&, const Ref<ui::Pasteboard>& pb) {
            started = pb;
            EXPECT_TRUE(dragarrowxvfb::arrowRunsFrom(*grid, {info.x / m, info.y / m}));
        });
        send(*window, *grid, ui::EventType::RightMouseDown, info);
        send(*window, *grid, ui::EventType::RightMouseDragged, {info.x + 30, info.y + 10});
        send(*window, *grid, ui::EventType::RightMouseUp, {info.x + 30, info.y + 10});
        DataSourceDragOut::starting.reset();
        EXPECT_TRUE(started);
        EXPECT_TRUE(dragarrowxvfb::arrowGone());
    }

    // Resizing the sequencer's window pauses the step grid until the size settles.
    dragarrowxvfb::liveResizePausesDrawing<StepSequencerGLView>(
        *app, *window, *grid, [](StepSequencerGLView& v) { return spriteviewxvfb::drawFrame(v); });

    controlclock::setNowForTesting(nullptr);
    c->tearDown();
}
