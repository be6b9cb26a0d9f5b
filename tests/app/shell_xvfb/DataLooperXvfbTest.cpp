// The data looper on a real X server: the Plugins tab's new-plug-in menu makes a clock and a
// "Data Looper", whose window shows the top bar and a track row; oscsend on 127.0.0.1 drives the
// track's value slider while the row's mode pop-up records, the published values play the
// recording back, the preview and the editor (chosen in the track picker) draw it, "New" adds a
// row, and JEXO5 > Preferences... shows the looper colours.

#include <gtest/gtest.h>

#include <cmath>

#include "app/devices/J5OSCManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
double published(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    auto value = node ? node->lastReceivedValue() : std::nullopt;
    return value ? value->calculateDoubleValue() : NAN;
}

struct Looks {
    int wave = 0, time = 0;
};

// Counts the value-curve and play-position pixels of a view's area in the container's last
// frame that is newer than `after`.
Looks looksOf(DataLooperGLView& gl, const KXView& view) {
    Looks l;
    Ref<ui::Image> frame = gl.lastFrame();
    if (!frame) return l;
    const gfx::Rect r = view.convertRectToContainer(view.bounds());
    for (int y = int(r.minY()) + 1; y < int(r.maxY()) - 1; ++y)
        for (int x = int(r.minX()) + 1; x < int(r.maxX()) - 1; ++x) {
            const int fy = frame->height() - 1 - y;
            if (x < 0 || fy < 0 || x >= frame->width() || fy >= frame->height()) continue;
            const uint8_t* px = frame->pixels().data() + (size_t(fy) * frame->width() + size_t(x)) * 4;
            if (px[0] < 60 && px[1] > 110 && px[2] > 170) ++l.wave;
            if (px[0] < 60 && px[1] > 200 && px[2] < 60) ++l.time;
        }
    return l;
}

// A click at a part of the view's width (its preset buttons, when shown, are at the left).
void clickView(ui::Window& window, DataLooperGLView& gl, const KXView& view, double across = 0.5) {
    const double m = gl.localToBackingBoundsMultiplier();
    const gfx::Rect r = view.convertRectToContainer(view.bounds());
    const gfx::Point at = gl.convertPointToView({(r.minX() + across * r.width()) / m, r.midY() / m}, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
}

// Opens a pop-up view's menu with a click and picks the item of that title.
void choose(ui::Window& window, DataLooperGLView& gl, const KXView& popUp, const std::string& title) {
    ui::Menu::setTestHandler([title](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (long i = 0; i < menu.numberOfItems(); ++i)
            if (menu.itemAtIndex(i)->title() == title) return menu.itemAtIndex(i);
        return nullptr;
    });
    clickView(window, gl, popUp, 0.9);
    ui::Menu::setTestHandler({});
}
}  // namespace

TEST(DataLooperXvfbTest, RecordsFromOscsendPlaysBackAndShowsTheTrack) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    std::atomic<double> now{1000};
    controlclock::setNowForTesting([&] { return now.load(); });

    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Clock"));
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Data Looper"));
    auto loopers = DataLooper::liveLoopers();
    ASSERT_EQ(loopers.size(), 1u);
    Ref<DataLooper> looper = loopers.front();
    EXPECT_EQ(looper->pluginName(), "Data Looper 1");
    if (!looper->dragTabWindow()) looper->openInNewWindow();
    Ref<DragTabWindow> window = looper->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    auto panel = std::dynamic_pointer_cast<DataLooperPanel>(looper->panel());
    ASSERT_TRUE(panel);
    Ref<DataLooperGLView> gl = panel->glView();
    ASSERT_EQ(gl->window(), window.get());
    ASSERT_TRUE(app->runUntil([&] { return panel->rows().size() == 1; }, 10));
    Ref<DataLooperTrackRow> row = panel->rows().front();
    Ref<DataLooperTrack> track = row->track();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name(), "Track 1");
    EXPECT_EQ(panel->trackPicker()->displayString(), "View All");
    EXPECT_EQ(panel->clockPicker()->displayString(), looper->clockReceiver()->desiredName());
    EXPECT_FALSE(looper->clockReceiver()->desiredName().empty());

    // The value slider follows an OSC input that oscsend on 127.0.0.1 reaches.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "rec");
    ASSERT_TRUE(input);
    Ref<KXNodeReceiver> bind = track->valueSlider()->createNewReceiver();
    ASSERT_TRUE(bind);
    bind->setSrcString("/OSC/rec/gesture");
    bind->setEnabled(true);

    // One clock step of 0.1 s (1/20 measure at 120 BPM), waited for on the control tick.
    auto step = [&] {
        const double before = looper->clockTime();
        now = now.load() + 0.1;
        return app->runUntil([&] { return looper->clockTime() != before; }, 10);
    };
    ASSERT_TRUE(step());

    // Rec(New) from the row's mode pop-up, a gesture of 30 steps (1.5 measures), then Play.
    choose(*window, *gl, *row->modeView(), "Rec(New)");
    ASSERT_TRUE(app->runUntil([&] { return track->mode() == DataLooperTrack::kRecNew; }, 10));
    for (int i = 1; i <= 30; ++i) {
        const double v = 0.5 + 0.4 * std::sin(i * 0.3);
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", v);
        ASSERT_EQ(devtest::oscsend(input->port(), "/rec/gesture", "f", text), 0);
        ASSERT_TRUE(app->runUntil([&] { return std::abs(track->sliderValue() - v) < 1e-4; }, 10)) << i;
        ASSERT_TRUE(step());
    }
    choose(*window, *gl, *row->modeView(), "Play");
    ASSERT_TRUE(app->runUntil([&] { return track->mode() == DataLooperTrack::kPlay; }, 10));
    EXPECT_DOUBLE_EQ(track->loopLength(), 2);
    EXPECT_GT(track->valueCount(), 25u);
    // Playback: the node carries the recording at the loop position of each tick.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(step());
        ASSERT_TRUE(app->runUntil(
            [&] {
                return std::abs(published("/Data Looper 1/Track 1") -
                                track->interpolatedValueForTime(track->lastTime())) < 1e-9;
            },
            10));
    }

    // The row's preview draws the curve and the play position.
    ASSERT_TRUE(app->runUntil(
        [&] {
            const Looks l = looksOf(*gl, *row->preview());
            return l.wave > 20 && l.time > 3;
        },
        10))
        << looksOf(*gl, *row->preview()).wave << " " << looksOf(*gl, *row->preview()).time;

    // The picker shows the track in the editor; "View All" brings the rows back.
    choose(*window, *gl, *panel->trackPicker(), "Track 1");
    ASSERT_TRUE(app->runUntil([&] { return panel->showingEditor(); }, 10));
    EXPECT_EQ(panel->editor()->track(), track);
    EXPECT_TRUE(app->runUntil([&] { return looksOf(*gl, *panel->editor()).wave > 100; }, 10));
    choose(*window, *gl, *panel->trackPicker(), "View All");
    ASSERT_TRUE(app->runUntil([&] { return !panel->showingEditor(); }, 10));

    // "New" adds a row.
    clickView(*window, *gl, *panel->newButton());
    ASSERT_TRUE(app->runUntil([&] { return panel->rows().size() == 2; }, 10));
    EXPECT_EQ(looper->trackAtIndex(1)->name(), "Track 2");
    manager->prepareToBeDeleted();

    // JEXO5 > Preferences..., the colour pane on "Data Looper": three colour wells.
    Ref<ColorManagerProtocol> editor = shellxvfb::openColorSection(*c, "Data Looper");
    ASSERT_TRUE(editor);
    EXPECT_EQ(shellxvfb::colorWellCount(*editor->view()), 3);
    J5PrefsController::sharedController()->window()->orderOut();

    c->tearDown();
    controlclock::setNowForTesting(nullptr);
}
