// The data looper on a real X server: the Plugins tab's new-plug-in menu makes a clock and a
// "Data Looper", whose window shows the top bar and a track row; oscsend on 127.0.0.1 drives the
// track's value slider while the row's mode pop-up records, the published values play the
// recording back, the preview (in its frames and on the screen) and the editor (chosen in the
// track picker) draw it; the editor takes warp points, copies, pastes, undoes and redoes; the
// preview's menu pastes, undoes, duplicates and deletes; "New" adds a row; inspecting shows
// "Data Looper Inspector"; and JEXO5 > Preferences... shows the looper colours. A right click
// on a row's GL slider or button opens its context menu.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/devices/J5OSCManager.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperEditor.h"
#include "app/plugins/looper/DataLooperOptions.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
double published(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    auto value = node ? node->lastReceivedValue() : std::nullopt;
    return value ? value->calculateDoubleValue() : NAN;
}

struct Looks {
    int wave = 0, time = 0;
    gfx::Point firstWave{-1, -1};  // in the container's sprite coordinates (y up)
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
            if (px[0] < 60 && px[1] > 110 && px[2] > 170 && l.wave++ == 0) l.firstWave = {double(x), double(y)};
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

// A point of a view (its own backing coordinates) in the window.
gfx::Point inWindow(DataLooperGLView& gl, const KXView& view, gfx::Point p) {
    const double m = gl.localToBackingBoundsMultiplier();
    const gfx::Rect r = view.convertRectToContainer(gfx::Rect(p.x, p.y, 1, 1));
    return gl.convertPointToView({r.minX() / m, r.minY() / m}, nullptr);
}

// A right click at a point of a view (its own backing coordinates), choosing the menu item of
// that title.
void rightClickMenu(ui::Window& window, DataLooperGLView& gl, const KXView& view, gfx::Point p,
                    const std::string& title) {
    const gfx::Point at = inWindow(gl, view, p);
    ui::Menu::setTestHandler([title](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> item = menu.itemWithTitle(title);
        return item && item->isEnabled() ? item : nullptr;
    });
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, at));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, at));
    ui::Menu::setTestHandler({});
}

// In the editor's edit area at a part of its width, or in the middle of a preview.
void menuAt(ui::Window& window, DataLooperGLView& gl, const DataLooperTrackEditor& editor, double across,
            const std::string& title) {
    const gfx::Rect area = editor.editAreaRect();
    rightClickMenu(window, gl, editor, {area.minX() + across * area.width(), area.midY()}, title);
}

void previewMenu(ui::Window& window, DataLooperGLView& gl, const KXView& preview, const std::string& title) {
    rightClickMenu(window, gl, preview, {preview.bounds().midX(), preview.bounds().midY()}, title);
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

// A "Data Looper" made from the Plugins tab's new-plug-in menu, shown in its window with its
// one track row (empty parts, and the test told, when a step fails).
struct ShownLooper {
    Ref<DataLooper> looper;
    Ref<DragTabWindow> window;
    Ref<DataLooperPanel> panel;
    Ref<DataLooperGLView> gl;
    Ref<DataLooperTrackRow> row;
};
ShownLooper showNewLooper(ui::Application& app, ProjPluginsView& section) {
    ShownLooper s;
    if (!shellxvfb::chooseNewPlugin(section, "Data Looper") || DataLooper::liveLoopers().size() != 1) {
        ADD_FAILURE() << "no data looper made";
        return s;
    }
    s.looper = DataLooper::liveLoopers().front();
    if (!s.looper->dragTabWindow()) s.looper->openInNewWindow();
    s.window = s.looper->dragTabWindow();
    s.panel = std::dynamic_pointer_cast<DataLooperPanel>(s.looper->panel());
    if (!s.window || !s.panel || !app.runUntil([&] { return s.window->isVisible() && s.window->isExposed(); }, 10)) {
        ADD_FAILURE() << "the looper's window did not show";
        return s;
    }
    s.gl = s.panel->glView();
    EXPECT_EQ(s.gl->window(), s.window.get());
    if (app.runUntil([&] { return s.panel->rows().size() == 1; }, 10))
        s.row = s.panel->rows().front();
    else
        ADD_FAILURE() << "no track row";
    return s;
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
    const ShownLooper shown = showNewLooper(*app, *section);
    ASSERT_TRUE(shown.row);
    const Ref<DataLooper>& looper = shown.looper;
    EXPECT_EQ(looper->pluginName(), "Data Looper 1");
    const Ref<DragTabWindow>& window = shown.window;
    const Ref<DataLooperPanel>& panel = shown.panel;
    const Ref<DataLooperGLView>& gl = shown.gl;
    Ref<DataLooperTrackRow> row = shown.row;
    Ref<DataLooperTrack> track = row->track();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name(), "Track 1");
    EXPECT_EQ(panel->trackPicker()->displayString(), "View All");
    EXPECT_EQ(panel->clockPicker()->popUp(), looper->clockPopUp()) << "the panel shows the looper's own pop-up";
    EXPECT_TRUE(app->runUntil(
        [&] { return panel->clockPicker()->displayString() == looper->clockReceiver()->desiredName(); }, 10))
        << panel->clockPicker()->displayString();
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

    // The same curve on the X server's screen. Where the curve and the window are is read on
    // every try: the window's place settles with the server's reply and the curve moves on.
    {
        gfx::Rect onScreen;
        uint32_t seen = 0;
        EXPECT_TRUE(app->runUntil(
            [&] {
                const Looks l = looksOf(*gl, *row->preview());
                const double m = gl->localToBackingBoundsMultiplier();
                const gfx::Point inWindow = gl->convertPointToView({l.firstWave.x / m, l.firstWave.y / m}, nullptr);
                onScreen = window->convertRectToScreen(gfx::Rect(inWindow.x, inWindow.y, 1, 1));
                const gfx::Rect screen = ui::Screen::screens().front()->frame();
                const std::vector<uint32_t> px =
                    xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
                seen = px.empty() ? 0 : px[0];
                return !px.empty() && (px[0] >> 16 & 0xFF) < 60 && (px[0] & 0xFF) > 170;
            },
            10))
            << "at " << onScreen.origin.x << ", " << onScreen.origin.y << " the screen shows " << std::hex << seen
            << std::dec << " after " << gl->framesPresented() << " frames presented, " << gl->framesShown()
            << " shown, the window " << (window->isExposed() ? "exposed" : "not exposed") << "; windows:\n"
            << xshot::stacking();
    }

    // The picker shows the track in the editor; "View All" brings the rows back.
    choose(*window, *gl, *panel->trackPicker(), "Track 1");
    ASSERT_TRUE(app->runUntil([&] { return panel->showingEditor(); }, 10));
    EXPECT_EQ(panel->editor()->track(), track);
    Ref<DataLooperTrackEditor> editor = panel->editor();
    EXPECT_TRUE(app->runUntil([&] { return looksOf(*gl, *editor).wave > 100; }, 10));

    // The mode pop-up has its caption at its left.
    ASSERT_TRUE(editor->modeLabel() && editor->modeLabel()->label());
    EXPECT_EQ(editor->modeLabel()->label()->string(), "Editor Mode:");
    EXPECT_LE(editor->modeLabel()->frame().maxX(), editor->modePopUp()->frame().minX());
    // While the loop's start is dragged (the bottom strip's left half) the measure guides are
    // laid out from the right end; the release ends that (and the stretch is undone).
    {
        const DataLooperTrackValues unstretched = track->values();
        const gfx::Rect bottom = editor->bottomStripRect();
        const gfx::Point grab = inWindow(*gl, *editor, {bottom.minX() + 0.1 * bottom.width(), bottom.midY()});
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, grab));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {grab.x + 40, grab.y}));
        EXPECT_TRUE(editor->guidesFromTheRight());
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {grab.x + 40, grab.y}));
        EXPECT_FALSE(editor->guidesFromTheRight());
        if (track->values() != unstretched) menuAt(*window, *gl, *editor, 0.4, "Undo Track Edit");
        EXPECT_EQ(track->values(), unstretched);
    }

    // A press in the top strip adds a warp point, drawn in the warp colour; a second one, and a
    // drag of the section between them moves it.
    const gfx::Rect top = editor->topStripRect();
    for (double across : {0.25, 0.75}) {
        const gfx::Point at = inWindow(*gl, *editor, {top.minX() + across * top.width(), top.midY()});
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    }
    ASSERT_EQ(editor->warpLineCount(), 2u);
    const trackediting::Edit warped = editor->session()->current();
    ASSERT_EQ(warped.warps.size(), 2u);
    EXPECT_NEAR(warped.warps[0].time, 0.25 * track->values().back().time, 0.05);
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<ui::Image> frame = gl->lastFrame();
            const gfx::Rect r = editor->convertRectToContainer(top);
            if (!frame) return false;
            int warp = 0;
            for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
                const int y = frame->height() - 1 - int(r.midY());
                const uint8_t* px = frame->pixels().data() + (size_t(y) * frame->width() + size_t(x)) * 4;
                warp += px[0] > 200 && px[1] > 180 && px[2] < 60;
            }
            return warp > 4;
        },
        10));

    // Copy the whole track, paste it in front of itself, undo and redo, all from the edit
    // area's menu (clicked clear of the warp lines); the block survives a restart of the
    // pasteboards.
    const DataLooperTrackValues before = track->values();
    menuAt(*window, *gl, *editor, 0.4, "Copy Entire Track");
    KXPasteboard::_saveToDefaults();
    KXPasteboard::pasteboardNamed(trackediting::kPasteboardName)->dataDict()->lockRemoveAllObjects();
    ASSERT_FALSE(trackediting::storedBlock());
    KXPasteboard::_loadFromDefaults();
    ASSERT_TRUE(trackediting::storedBlock());
    menuAt(*window, *gl, *editor, 0.4, "Paste By Inserting");
    EXPECT_DOUBLE_EQ(track->loopLength(), 2 * trackediting::roundedLength(before));
    menuAt(*window, *gl, *editor, 0.4, "Undo Track Edit");
    EXPECT_EQ(track->values(), before);
    menuAt(*window, *gl, *editor, 0.4, "Redo Track Edit");
    EXPECT_DOUBLE_EQ(track->loopLength(), 2 * trackediting::roundedLength(before));
    choose(*window, *gl, *panel->trackPicker(), "View All");
    ASSERT_TRUE(app->runUntil([&] { return !panel->showingEditor(); }, 10));

    // The row's preview: paste over the track from its menu, then undo it there.
    const DataLooperTrackValues edited = track->values();
    KXPasteboard::storeObject(Value(looperdata::encode({{8.0, 0.2}, {10.5, 0.9}})), trackediting::kPasteboardKey,
                              trackediting::kPasteboardName);
    previewMenu(*window, *gl, *row->preview(), "Paste By Replacing Track");
    EXPECT_EQ(track->values(), (DataLooperTrackValues{{0, 0.2}, {2.5, 0.9}, {3, 0.9}}));
    previewMenu(*window, *gl, *row->preview(), "Undo Track Edit");
    EXPECT_EQ(track->values(), edited);
    // Duplicate from the same menu: a row more.
    previewMenu(*window, *gl, *row->preview(), "Duplicate Track");
    ASSERT_TRUE(app->runUntil([&] { return panel->rows().size() == 2; }, 10));
    EXPECT_EQ(looper->trackAtIndex(1)->values(), edited);
    previewMenu(*window, *gl, *panel->rows()[1]->preview(), "Delete Track");
    ASSERT_TRUE(app->runUntil([&] { return panel->rows().size() == 1; }, 10));

    // Keys typed in the looper's view reach the key nodes, press and release.
    ASSERT_TRUE(window->makeFirstResponder(gl.get()));
    for (bool down : {true, false}) {
        window->sendEvent(
            ui::Event::keyEvent(down ? ui::EventType::KeyDown : ui::EventType::KeyUp, ui::keycode::Q, "q"));
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Key/q");
        Ref<OSCMessage> msg = node ? node->lastReceivedMessage() : nullptr;
        ASSERT_TRUE(msg && msg->value());
        EXPECT_EQ(msg->value()->calculateBoolValue(), down);
    }

    // "New" adds a row.
    clickView(*window, *gl, *panel->newButton());
    ASSERT_TRUE(app->runUntil([&] { return panel->rows().size() == 2; }, 10));
    EXPECT_EQ(looper->trackAtIndex(1)->name(), "Track 2");
    manager->prepareToBeDeleted();

    // Inspected, the looper shows "Data Looper Inspector" with its tracks and options.
    if (!looper->inspected()) KXPlugin::inspectThisObject(looper);
    auto options = DataLooperOptionsInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return options->inspectedLooper() == looper; }, 10));
    ASSERT_TRUE(app->runUntil([&] { return options->objectView() && options->objectView()->window(); }, 10));
    EXPECT_EQ(options->name(), "Data Looper Inspector");
    ASSERT_TRUE(options->trackTable && options->truncateToggle);
    EXPECT_TRUE(app->runUntil([&] { return options->trackTable->numberOfRows() == 2; }, 10));
    // The second row dragged above the first reorders the tracks.
    const std::string first = looper->trackAtIndex(0)->name(), second = looper->trackAtIndex(1)->name();
    ASSERT_TRUE(rowdrag::moveRow(*options->trackTable, 1, 0));
    EXPECT_EQ(looper->trackAtIndex(0)->name(), second);
    EXPECT_EQ(looper->trackAtIndex(1)->name(), first);
    options->truncateToggle->performClick();
    EXPECT_FALSE(looper->truncateFlag());

    // The window's preset strip along the top, over the looper's view, keeps the options: a
    // recall brings back "wait to start" after it was switched on.
    const Ref<LocalPresetUIObjectControl>& strip = looper->presetStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->list(), looper->localPresetControl());
    EXPECT_GE(strip->frame().minY(), gl->frame().maxY()) << "above the looper's view";
    EXPECT_FALSE(looper->waitToStart());
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip, [&] { looper->setWaitToStart(true); }, [&] { return !looper->waitToStart(); }));

    // JEXO5 > Preferences..., the colour pane on "Data Looper": three colour wells.
    Ref<ColorManagerProtocol> colors = shellxvfb::openColorSection(*c, "Data Looper");
    ASSERT_TRUE(colors);
    EXPECT_EQ(shellxvfb::colorWellCount(*colors->view()), 3);
    J5PrefsController::sharedController()->window()->orderOut();

    c->tearDown();
    controlclock::setNowForTesting(nullptr);
}

namespace {
// The item of a menu reached through the titles of a path ("Use Data Source" then each node).
Ref<ui::MenuItem> itemAlong(ui::Menu& menu, const std::vector<std::string>& titles) {
    Ref<ui::MenuItem> item;
    ui::Menu* in = &menu;
    for (const std::string& title : titles) {
        item = in ? in->itemWithTitle(title) : nullptr;
        if (!item) return nullptr;
        in = item->submenu().get();
    }
    return item;
}

// The first item of a menu tree without a submenu.
Ref<ui::MenuItem> firstLeaf(ui::Menu& menu) {
    for (long i = 0; i < menu.numberOfItems(); ++i) {
        Ref<ui::MenuItem> item = menu.itemAtIndex(i);
        if (!item->submenu()) return item;
        if (Ref<ui::MenuItem> leaf = firstLeaf(*item->submenu())) return leaf;
    }
    return nullptr;
}

// A right click in the middle of a view, answering the menu with `pick`; the titles shown.
std::vector<std::string> rightClickChoosing(ui::Window& window, DataLooperGLView& gl, const KXView& view,
                                            std::function<Ref<ui::MenuItem>(ui::Menu&)> pick) {
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (long i = 0; i < menu.numberOfItems(); ++i) titles.push_back(menu.itemAtIndex(i)->title());
        return pick(menu);
    });
    const gfx::Point at = inWindow(gl, view, {view.bounds().midX(), view.bounds().midY()});
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, at));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, at));
    ui::Menu::setTestHandler({});
    return titles;
}
}  // namespace

// The GL slider and button of a track row open the windowed controls' context menus: a right
// click inspects the item, "Use Data Source" binds its first receiver to the chosen node, the
// slider's "Use Num FX Asset" lists the asset library's effects and the chosen one becomes the
// receiver's chain.
TEST(DataLooperXvfbTest, RightClicksOnTheRowsGLControlsOpenTheirContextMenus) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    const ShownLooper shown = showNewLooper(*app, *section);
    ASSERT_TRUE(shown.row);
    const Ref<DragTabWindow>& window = shown.window;
    const Ref<DataLooperGLView>& gl = shown.gl;
    const Ref<DataLooperTrackRow>& row = shown.row;
    ASSERT_TRUE(row->sliderView() && row->lockView());
    Ref<SliderUIObject> slider = row->sliderView()->slider();
    Ref<ButtonUIObject> lock = row->lockView()->button();
    ASSERT_TRUE(slider && lock);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/glmenus/fader", true);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/glmenus/pad", true);

    const std::vector<std::string> sliderTitles = rightClickChoosing(*window, *gl, *row->sliderView(), [](ui::Menu& m) {
        return itemAlong(m, {"Use Data Source", "glmenus", "fader"});
    });
    ASSERT_GE(sliderTitles.size(), 2u) << "no menu opened";
    EXPECT_EQ(sliderTitles[0], "Use Data Source");
    EXPECT_EQ(sliderTitles[1], "Use Num FX Asset");
    EXPECT_GT(sliderTitles.size(), 2u) << "the slider inspector's commands follow";
    EXPECT_TRUE(slider->inspected()) << "the right press inspects";
    Ref<KXNodeReceiver> bound = slider->receiverArray()->lockFirstObject();
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->srcString(), "/glmenus/fader");
    EXPECT_TRUE(bound->enabled());

    std::string effect;
    rightClickChoosing(*window, *gl, *row->sliderView(), [&](ui::Menu& m) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> use = m.itemWithTitle("Use Num FX Asset");
        Ref<ui::MenuItem> leaf = use && use->submenu() ? firstLeaf(*use->submenu()) : nullptr;
        if (leaf) effect = leaf->title();
        return leaf;
    });
    EXPECT_FALSE(effect.empty()) << "the asset menu lists effects";
    EXPECT_TRUE(slider->hasAtLeastOneEnabledNumFX()) << effect;

    // The lock beside the preview takes clicks (the rows once ran on under the scroll bar).
    const bool locked = lock->boolValue();
    clickView(*window, *gl, *row->lockView());
    EXPECT_NE(lock->boolValue(), locked) << "a click toggles the lock";
    const std::vector<std::string> buttonTitles = rightClickChoosing(*window, *gl, *row->lockView(), [](ui::Menu& m) {
        return itemAlong(m, {"Use Data Source", "glmenus", "pad"});
    });
    ASSERT_FALSE(buttonTitles.empty()) << "no menu opened";
    EXPECT_EQ(buttonTitles[0], "Use Data Source");
    EXPECT_TRUE(lock->inspected());
    Ref<KXNodeReceiver> pad = lock->receiverArray()->lockFirstObject();
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->srcString(), "/glmenus/pad");

    c->tearDown();
}
