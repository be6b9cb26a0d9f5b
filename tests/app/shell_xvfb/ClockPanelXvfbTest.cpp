// The clock road on a real X server: the Plugins tab's new-plug-in menu makes a clock whose
// panel window opens; a typed BPM, four taps and a change of beats per measure in the clock
// settings of the workspace inspector show in the panel; a tap inspects its button, and a right
// drag from the dial offers its measure position.

#include <gtest/gtest.h>

#include "app/elements/inspectors/ButtonInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockPluginMeasureDial.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
// The dial's pixel at a point given in parts of its radius from its centre (y up).
uint32_t dialPixel(ClockPluginMeasureDial& dial, double dx, double dy) {
    const gfx::Rect square = dial.dialRect();
    const double r = square.width() / 2;
    const gfx::Point inView(square.midX() + dx * r, square.midY() + dy * r);
    const gfx::Rect inWindow = dial.convertRectToView(gfx::Rect(inView.x, inView.y, 1, 1), nullptr);
    const gfx::Rect onScreen = dial.window()->convertRectToScreen(inWindow);
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
    return px.empty() ? 0xFFFFFFFF : px[0];
}
bool isDisc(uint32_t px) {  // the uncovered disc: (0.39, 0.39, 1.0)
    const int r = int(px >> 16 & 0xFF), g = int(px >> 8 & 0xFF), b = int(px & 0xFF);
    return std::abs(r - 99) < 24 && std::abs(g - 99) < 24 && b > 220;
}
}  // namespace

TEST(ClockPanelXvfbTest, NewClockFromThePluginsTabTypedTappedAndSet) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    double now = 1000;
    controlclock::setNowForTesting([&] { return now; });

    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    const size_t before = ClockPlugin::clockList()->lockCreateArrayCopy().size();
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Clock"));

    // The new clock's panel is in its own window, on screen.
    Ref<ClockPlugin> clock;
    ClockPlugin::clockList()->lockForEach([&](const Ref<ClockPlugin>& each) {
        clock = each;
        return true;
    });
    ASSERT_EQ(ClockPlugin::clockList()->lockCreateArrayCopy().size(), before + 1);
    ASSERT_TRUE(clock && clock->dragTabWindow());
    Ref<DragTabWindow> window = clock->dragTabWindow();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    const ClockPlugin::Outlets& o = clock->outlets();
    ASSERT_TRUE(o.bpmTextField && o.measureDial && o.tapTempoButton);
    EXPECT_EQ(o.bpmTextField->window(), window.get());
    EXPECT_GT(o.measureDial->frame().width(), 20);

    // A typed tempo.
    o.bpmTextField->setStringValue("90");
    o.bpmTextField->sendAction();
    EXPECT_NEAR(clock->clockDS()->bpm(), 90, 1e-6);
    EXPECT_EQ(clock->bpmText(), "90.00");

    // Four taps 0.5 s apart: 120 BPM, the fourth tap on beat 4.
    for (int i = 0; i < 4; ++i) {
        now += 0.5;
        shellxvfb::click(*o.tapTempoButton->window(), *o.tapTempoButton, {8, 8});
    }
    app->processEvents(0.1);
    EXPECT_EQ(clock->bpmText(), "120.00");

    // The tap inspected its button in Windows > Inspector; the Zeroziduz switch shows the
    // shared image tinted with its colours, and a click on it inspects nothing.
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    Ref<ButtonUIObject> tap = clock->buttonModel("tapTempoButton");
    EXPECT_EQ(buttons->firstInspectedObject(), tap);
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *buttons, inspectorWindow));
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(buttons->objectView());
    ASSERT_TRUE(view && view->rightJustifiedString());
    EXPECT_EQ(view->rightJustifiedString()->string(), "Tap");
    ASSERT_TRUE(o.zeroziduzActiveButton);
    Ref<ButtonUIObject> zeroziduz = clock->buttonModel("zeroziduzActiveButton");
    EXPECT_EQ(o.zeroziduzActiveButton->myObject(), zeroziduz);
    EXPECT_TRUE(zeroziduz->imageTile());
    EXPECT_EQ(zeroziduz->imageTile().strip, ClockPlugin::sharedZeroziduzImage());
    for (int i = 0; i < 2; ++i) shellxvfb::click(*o.zeroziduzActiveButton->window(), *o.zeroziduzActiveButton, {8, 8});
    EXPECT_EQ(buttons->firstInspectedObject(), tap);
    clock->clockDS()->clockDSProc();
    clock->updateBeatClock();
    EXPECT_NEAR(o.measureDial->currentPosition(), 0.75, 1e-6);
    EXPECT_EQ(o.measureDial->measuresText(), "1 : 4 : 1");
    // On screen the last quarter of the measure is still covered, from twelve o'clock towards
    // nine; the rest of the disc shows.
    o.measureDial->setNeedsDisplay(true);
    EXPECT_TRUE(app->runUntil(
        [&] {
            ClockPluginMeasureDial& dial = *o.measureDial;
            return !isDisc(dialPixel(dial, -0.5, 0.5)) && isDisc(dialPixel(dial, 0.5, 0.5)) &&
                   isDisc(dialPixel(dial, -0.5, -0.5)) && isDisc(dialPixel(dial, 0.5, -0.5));
        },
        10))
        << std::hex << dialPixel(*o.measureDial, -0.5, 0.5) << " " << dialPixel(*o.measureDial, 0.5, 0.5);
    // A right drag from the dial offers the clock's measure position as a data source.
    int drags = 0;
    ClockPluginMeasureDial::dragStarting.install([&](ClockPluginMeasureDial& dial, const Ref<ui::Pasteboard>& pb) {
        drags += &dial == o.measureDial.get() && pb->dataForType(kKXDataSourceDragType).has_value();
        return true;
    });
    const gfx::Point from = o.measureDial->convertPointToView({20, 20}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, from));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDragged, {from.x + 30, from.y + 10}));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, {from.x + 30, from.y + 10}));
    ClockPluginMeasureDial::dragStarting.reset();
    EXPECT_EQ(drags, 1);
    o.measureDial->draggingSessionEnded(ui::kDragOperationNone);

    // The next measure starts half a second later (a click shows the time until it).
    o.nextMeasureSMPTETextField->performClick();
    app->processEvents(0.1);
    EXPECT_EQ(o.nextMeasureSMPTETextField->title(), "00:00:00.15");

    // Inspected, the clock's settings show in the workspace inspector; 3 beats a measure keep
    // the measure's length, so the panel shows 90 BPM.
    KXPlugin::inspectThisObject(clock);
    Ref<ClockSettingsInspector> settings = ClockSettingsInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return settings->chain() != nullptr && settings->plugin() == clock; }, 10));
    settings->refresh();
    EXPECT_EQ(settings->beatsTextField()->stringValue(), "4");
    settings->beatsTextField()->setStringValue("3");
    settings->beatsTextField()->sendAction();
    EXPECT_EQ(clock->clockDS()->beatsPerMeasure(), 3);
    app->processEvents(0.1);
    EXPECT_EQ(clock->bpmText(), "90.00");
    settings->beatsTextField()->setStringValue("0");
    settings->beatsTextField()->sendAction();
    EXPECT_EQ(settings->beatsTextField()->stringValue(), "1");

    // The panel's preset strip keeps the tempo: a recall brings back 120 BPM after a typed 60.
    o.bpmTextField->setStringValue("120");
    o.bpmTextField->sendAction();
    ASSERT_TRUE(o.presetStrip);
    EXPECT_EQ(o.presetStrip->list(), clock->localPresets());
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *o.presetStrip,
        [&] {
            o.bpmTextField->setStringValue("60");
            o.bpmTextField->sendAction();
        },
        [&] { return std::abs(clock->clockDS()->bpm() - 120) < 1e-6; }))
        << clock->clockDS()->bpm();

    controlclock::setNowForTesting(nullptr);
    c->tearDown();
}
