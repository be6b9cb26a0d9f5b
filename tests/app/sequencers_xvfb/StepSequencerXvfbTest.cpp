// The step sequencer on a real X server: the Plugins tab's new-plug-in menu makes a "Step
// Sequencer" whose window shows its tracks pop-up with the default Index track; the add-track
// menu adds a Boolean track, the steps field sets four steps, and a control tick publishes the
// Boolean track's step at the transport's position.

#include <gtest/gtest.h>

#include <atomic>

#include "app/control/datasources/BuiltInDS.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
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

template <class V>
Ref<V> findSubview(const Ref<ui::View>& in, const std::function<bool(V&)>& match) {
    for (const auto& sub : in->subviews()) {
        if (auto v = std::dynamic_pointer_cast<V>(sub); v && match(*v)) return v;
        if (auto found = findSubview<V>(sub, match)) return found;
    }
    return nullptr;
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
    Ref<ui::PopUpButton> tracks = controller->tracksMenu();
    ASSERT_TRUE(tracks && tracks->window());
    EXPECT_EQ(tracks->itemTitles(), (std::vector<std::string>{"Track 1 - Index"}));

    // The add-track menu: "Boolean".
    Ref<ui::View> content = plugin->contentView();
    ASSERT_TRUE(content);
    auto add =
        findSubview<ui::PopUpButton>(content, [](ui::PopUpButton& b) { return b.itemTitles().front() == "Add Track"; });
    ASSERT_TRUE(add);
    const auto titles = add->itemTitles();
    add->noteActivated(int(std::find(titles.begin(), titles.end(), "Boolean") - titles.begin()));
    ASSERT_EQ(controller->tracks().size(), 2u);
    EXPECT_EQ(tracks->itemTitles(),
              (std::vector<std::string>{"View All", "-Tracks-", "Track 1 - Index", "Track 2 - Boolean"}));
    EXPECT_EQ(tracks->titleOfSelectedItem(), "Track 2 - Boolean");
    EXPECT_EQ(controller->viewedTrackTag(), 1);

    // Four steps typed into the steps field.
    auto steps = findSubview<ui::TextField>(content, [](ui::TextField& f) { return f.stringValue() == "8"; });
    ASSERT_TRUE(steps);
    steps->setStringValue("4");
    steps->sendAction();
    EXPECT_EQ(controller->numberOfSteps(), 4);
    auto boolean = controller->tracks()[1];
    ASSERT_EQ(boolean->steps()->count(), 4u);
    for (auto& step : boolean->steps()->lockCreateArrayCopy()) step->setValue(0);
    boolean->steps()->lockLastObject()->setValue(1);

    // A jump to step 3 and a tick: the Boolean track publishes its step there.
    controller->boolReceiverValueReceived(controller->stepReceivers()[3].get(), true);
    ASSERT_TRUE(ssTick());
    EXPECT_EQ(controller->currentStep(), 3);
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Step Sequencer 1/Track 2");
    ASSERT_TRUE(node && node->lastReceivedValue());
    EXPECT_TRUE(node->lastReceivedValue()->boolValue());
    controller->boolReceiverValueReceived(controller->stepReceivers()[1].get(), true);
    ASSERT_TRUE(ssTick());
    EXPECT_FALSE(node->lastReceivedValue()->boolValue());

    controlclock::setNowForTesting(nullptr);
    c->tearDown();
}
