// The timecode road on a real X server: the Plugins tab's new-plug-in menu makes a timecode
// plug-in whose panel shows the running time; inspected, "Timecode Settings" shows in the
// workspace inspector, where each source kind is picked, an LTC and an OSC output and a
// reference time are added with the plus bars, and the panel's pop-up lists the reference.

#include <gtest/gtest.h>

#include <regex>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/plugins/timecode/TimecodeSettings.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// A timecode plug-in made from the Plugins tab, its panel's window on screen (nullptr otherwise).
Ref<TimecodePlugin> newTimecodeOnScreen(AppController& c, ui::Application& app) {
    if (!shellxvfb::newPluginFromThePluginsTab(c, "Timecode")) return nullptr;
    Ref<TimecodePlugin> tc = TimecodePlugin::firstTimecodePluginInstance();
    Ref<DragTabWindow> window = tc ? tc->dragTabWindow() : nullptr;
    if (!window || !app.runUntil([&] { return window->isVisible() && window->isExposed(); }, 10)) return nullptr;
    return tc;
}
}  // namespace

TEST(TimecodePanelXvfbTest, NewTimecodeRunsShowsItsSettingsAndTakesOutputsAndReferences) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<TimecodePlugin> tc = newTimecodeOnScreen(*c, *app);
    ASSERT_TRUE(tc);
    Ref<DragTabWindow> window = tc->dragTabWindow();
    const TimecodePlugin::Outlets& o = tc->outlets();
    ASSERT_TRUE(o.smpteField && o.refTimesPUB && o.playPauseButton && o.resetButton);
    EXPECT_EQ(o.smpteField->window(), window.get());
    // Pause and Reset are button items of the plug-in's models (so each takes receivers, senders
    // and presets, saved with the plug-in), showing the transport's images.
    const std::pair<Ref<ui::View>, Ref<ButtonUIObject>> buttons[] = {{o.playPauseButton, tc->playPauseModel()},
                                                                     {o.resetButton, tc->resetModel()}};
    for (const auto& [view, model] : buttons) {
        auto* control = dynamic_cast<KXUIObjectControl*>(view.get());
        ASSERT_TRUE(control) << "a plain window-system button";
        EXPECT_EQ(control->myObject(), model);
        EXPECT_TRUE(model->imageTile().strip);
    }
    // The control tick runs the generated clock: the field shows a time past the start.
    const std::regex smpte("\\d\\d:\\d\\d:\\d\\d:\\d\\d");
    ASSERT_TRUE(app->runUntil(
        [&] { return tc->smpteFieldText() != "00:00:00:00" && std::regex_match(tc->smpteFieldText(), smpte); }, 20))
        << tc->smpteFieldText();
    EXPECT_TRUE(o.smpteField->isEditable());
    // A typed time moves the clock.
    o.smpteField->setStringValue("01:00:00:00");
    o.smpteField->sendAction();
    ASSERT_TRUE(app->runUntil([&] { return tc->smpteFieldText().rfind("01:00:0", 0) == 0; }, 20))
        << tc->smpteFieldText();
    // A click on Pause holds the generated clock, another runs it again.
    for (bool paused : {true, false}) {
        const gfx::Rect bounds = o.playPauseButton->bounds();
        shellxvfb::click(*window, *o.playPauseButton, {bounds.midX(), bounds.midY()});
        EXPECT_TRUE(app->runUntil([&] { return tc->rxr()->paused() == paused; }, 10)) << paused;
    }

    // Inspected, its settings show in the workspace inspector.
    KXPlugin::inspectThisObject(tc);
    Ref<TimecodePluginSettingsInspector> settings = TimecodePluginSettingsInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return settings->chain() != nullptr && settings->plugin() == tc; }, 10));
    settings->refresh();
    EXPECT_EQ(settings->name(), "Timecode Settings");
    const Ref<KXNSTabView>& tabs = settings->tabView();
    ASSERT_TRUE(tabs);
    TimecodePluginReceiverUICtrlr& source = *settings->rxrCtrlr();
    EXPECT_EQ(source.sourceTab(), 4);
    EXPECT_EQ(source.typePUB()->titleOfSelectedItem(), "Generated");
    for (int kind : {0, 1, 2, 3}) {
        source.typePUB()->noteActivated(kind);
        ASSERT_TRUE(app->runUntil([&] { return source.sourceTab() == kind + 1; }, 10)) << kind;
        EXPECT_EQ(tc->rxr()->type(), kind + 1);
    }
    EXPECT_FALSE(source.startTimeField()->isHidden());

    // Outputs: the plus bar adds one (MTC); it becomes LTC, a second one OSC.
    tabs->selectTabViewItemAtIndex(1);
    const Ref<BottomBarPlusMinus>& senderBar = settings->senderBottomBar();
    ASSERT_TRUE(
        app->runUntil([&] { return senderBar->window() != nullptr && !senderBar->isHiddenOrHasHiddenAncestor(); }, 10));
    for (int kind : {1, 2}) {
        const size_t before = tc->senders()->lockCount();
        ASSERT_TRUE(app->runUntil(
            [&] {
                senderBar->updateSprites();
                if (tc->senders()->lockCount() == before)
                    shellxvfb::clickSprite(*senderBar->window(), *senderBar, *senderBar->newButton());
                return tc->senders()->lockCount() == before + 1;
            },
            10));
        app->processEvents(0.05);
        ASSERT_EQ(settings->senderCell()->kindTab(), 0);
        settings->senderCell()->typePUB()->noteActivated(kind);
        EXPECT_EQ(settings->senderCell()->kindTab(), kind);
    }
    ASSERT_EQ(tc->senders()->lockCount(), 2u);
    EXPECT_EQ(tc->senders()->lockObjectAtIndex(0)->type(), TimecodePluginSender::kLTC);
    EXPECT_TRUE(tc->senders()->lockObjectAtIndex(0)->ltcSender());
    EXPECT_EQ(tc->senders()->lockObjectAtIndex(1)->type(), TimecodePluginSender::kOSC);
    EXPECT_EQ(settings->senderTV()->numberOfRows(), 2);

    // A reference time from the plus bar of its tab, listed in the panel's pop-up.
    tabs->selectTabViewItemAtIndex(2);
    const Ref<BottomBarPlusMinus>& refBar = settings->refTimesBottomBar();
    ASSERT_TRUE(app->runUntil(
        [&] {
            refBar->updateSprites();
            if (tc->refTimes()->lockCount() == 0 && refBar->window() && !refBar->isHiddenOrHasHiddenAncestor())
                shellxvfb::clickSprite(*refBar->window(), *refBar, *refBar->newButton());
            return tc->refTimes()->lockCount() == 1;
        },
        10));
    EXPECT_EQ(settings->refTimesTV()->numberOfRows(), 1);
    EXPECT_EQ(o.refTimesPUB->myObject(), tc->refTimesModel()) << "the panel shows the plug-in's pop-up";
    ASSERT_TRUE(app->runUntil([&] { return tc->refTimesModel()->menuItemCount() == 1; }, 10));
    EXPECT_EQ(tc->refTimesModel()->allItemNames().front().rfind("Ref Time 1- ", 0), 0u)
        << tc->refTimesModel()->allItemNames().front();

    KXPlugin::uninspectAll();
    c->tearDown();
}

// The panel's preset strip keeps the plug-in's state: "+" stores it, a click on the cell brings it back.
TEST(TimecodePanelXvfbTest, ThePanelsPresetStripStoresAndRecallsTheSource) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<TimecodePlugin> tc = newTimecodeOnScreen(*c, *app);
    ASSERT_TRUE(tc);
    Ref<DragTabWindow> window = tc->dragTabWindow();
    const Ref<LocalPresetUIObjectControl>& strip = tc->outlets().presetStrip;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->list(), tc->localPresets());
    tc->rxr()->setDisplayFPS(25);
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip, [&] { tc->rxr()->setDisplayFPS(30); }, [&] { return tc->rxr()->displayFPS() == 25; }));
    c->tearDown();
}
