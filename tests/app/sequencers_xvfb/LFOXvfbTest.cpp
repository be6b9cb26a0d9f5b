// The LFO on a real X server: the Plugins tab's new-plug-in menu makes an "LFO" whose window
// shows the curve editor; choosing one track in the tracks pop-up shows its nodes alone, a drag
// moves a node in the frame and on the screen, the next control tick publishes the edited
// curve and the pressed node's curve shows in the "Waveform Inspector", and inspecting the
// plug-in shows its tracks in the "LFO Inspector", whose record-source cells offer the nodes to
// record from; JEXO5 > Preferences... shows the curve editors' colours, and a new background
// shows in the editor. The editor's time line, its right-click track menu, a right drag out of
// its level strip (the drag arrow following it) and track drops on it are driven last, then a
// resize of the window, during which the editor does not draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/lfo/LFOInspector.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "app/uiviews/curves/WaveformColors.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/sequencers_xvfb/DragArrowXvfb.h"
#include "tests/app/sequencers_xvfb/SourceMenuXvfb.h"
#include "tests/app/sequencers_xvfb/SpriteViewXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using gfx::Point;

using namespace spriteviewxvfb;

namespace {
// The inspected track's nodes: "handleFill".
constexpr uint32_t kNode = 0xF4B42C;

// One LFO pass on "DSProc", waited for.
bool lfoTick() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch::async(BuiltInDS::dsProcQueue(), [done] {
        LFOPlugin::threadedLFODSCallback();
        done->store(true);
    });
    return dispatch::runMainQueueUntil([&] { return done->load(); }, 10);
}

double nodeValue(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    if (!node) return NAN;
    auto value = node->lastReceivedValue();
    return value ? value->floatValue() : NAN;
}
}  // namespace

TEST(LFOXvfbTest, NewLFOShowsItsCurveFollowsANodeDragAndIsInspected) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // A stopped control clock: the transport stays at one time, so a tick shows the edit alone.
    controlclock::setNowForTesting([] { return 500.0; });

    // Windows > Workspace Inspector, Plugins tab, new-plug-in menu: "LFO".
    auto plugin = std::dynamic_pointer_cast<LFOPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "LFO"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(LFOPlugin::livePlugins().size(), 1u);
    EXPECT_EQ(plugin->pluginName(), "LFO 1");
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<KXWaveformGLView> view = plugin->waveformView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(app->runUntil([&] { return view->initialized(); }, 10));
    view->setMaxDrawFPS(1000);
    EXPECT_EQ(view->waveforms().size(), 4u);

    // The tracks pop-up: "View All", "-Tracks-", then the tracks; "Waveform" shows it alone.
    const Ref<PopUpButtonUIObject>& tracks = plugin->tracksMenu();
    ASSERT_EQ(tracks->allItemNames(),
              (std::vector<std::string>{"View All", "-Tracks-", "Waveform", "Sine", "Cosine", "Ramp"}));
    tracks->selectItemAtIndex(2);
    Ref<LFOPluginWaveformDS> waveform = plugin->waveformDSWithNodeName("Waveform");
    ASSERT_TRUE(waveform);
    // The pop-up's action runs on the main queue.
    EXPECT_TRUE(app->runUntil([&] { return waveform->inspected(); }, 10));
    for (auto& t : plugin->tracks()) EXPECT_EQ(t->visible(), t == waveform) << t->trackName();

    // Its middle node (0.5, 0.75) is drawn there, in the frame and on the screen.
    const Point from = view->pointForNode(0.5, 0.75), to = view->pointForNode(0.5, 0.25);
    EXPECT_TRUE(frameShows(*view, from, kNode)) << std::hex << framePixel(*view, from);
    ASSERT_TRUE(drawFrame(*view));  // one frame wholly after the choice
    EXPECT_FALSE(near(framePixel(*view, to), kNode)) << std::hex << framePixel(*view, to);
    EXPECT_TRUE(screenShows(*view, from, kNode));

    // The bar shows the record duration the last pass took from the transport.
    ASSERT_TRUE(plugin->durationLabel());
    EXPECT_EQ(plugin->durationLabel()->window(), window.get());
    plugin->refresh();
    EXPECT_EQ(plugin->durationLabel()->stringValue(),
              strings::decimalTextWithOneFractionDigit(plugin->durationInSeconds()));
    EXPECT_NE(plugin->durationLabel()->stringValue().find('.'), std::string::npos);

    // The window shows the transport; a drag of its time slider's left envelope handle moves
    // the loop region's start.
    Ref<KXTransportControls> transport = plugin->transportControls();
    ASSERT_TRUE(transport && transport->timeSliderView());
    Ref<SliderUIObjectControl> timeSlider = transport->timeSliderView();
    EXPECT_EQ(timeSlider->window(), window.get());
    timeSlider->layOutSpritesIfNeeded();
    ASSERT_TRUE(timeSlider->leftEnvSprite());
    const gfx::Rect handle = timeSlider->leftEnvSprite()->rect();
    const gfx::Point grab{handle.midX(), handle.midY()};
    auto sendTo = [&](ui::EventType type, gfx::Point at) {
        window->sendEvent(ui::Event::mouseEvent(type, timeSlider->convertPointToView(at, nullptr)));
    };
    EXPECT_DOUBLE_EQ(transport->loopMin(), 0.0);
    sendTo(ui::EventType::LeftMouseDown, grab);
    sendTo(ui::EventType::LeftMouseDragged, {grab.x + timeSlider->bounds().width() / 4, grab.y});
    sendTo(ui::EventType::LeftMouseUp, {grab.x + timeSlider->bounds().width() / 4, grab.y});
    EXPECT_GT(transport->loopMin(), 0.1 * transport->duration());
    EXPECT_DOUBLE_EQ(transport->loopMax(), transport->duration());
    transport->setLoopRegion(0, transport->duration());

    // A tick publishes the curve at the transport's time; a drag moves the node down, and the
    // next tick publishes the edited curve.
    ASSERT_TRUE(lfoTick());
    const double u = plugin->currentTime() / plugin->durationInSeconds();
    EXPECT_NEAR(nodeValue("/LFO 1/Waveform"), float(waveform->evaluateAtTime(u)), 1e-6);
    const double before = waveform->evaluateAtTime(0.5);
    auto send = [&](ui::EventType type, Point at) { spriteviewxvfb::send(*window, *view, type, at); };
    send(ui::EventType::LeftMouseDown, from);
    send(ui::EventType::LeftMouseDragged, {from.x, (from.y + to.y) / 2});
    send(ui::EventType::LeftMouseDragged, to);
    send(ui::EventType::LeftMouseUp, to);
    const double h = view->plotRect().height();
    EXPECT_NEAR(waveform->nodes()[1]->y(), 0.25, 1.5 / h);
    EXPECT_LT(waveform->evaluateAtTime(0.5), before - 0.4);
    // The press showed the curve in the "Waveform Inspector", on the pressed node's row.
    auto curves = KXWaveformInspector::instance();
    EXPECT_EQ(curves->inspectedCurve(), waveform);
    ASSERT_TRUE(app->runUntil([&] { return curves->objectView() && curves->objectView()->window(); }, 10));
    ASSERT_TRUE(app->runUntil([&] { return curves->tableView->numberOfRows() == 3; }, 10));
    EXPECT_TRUE(app->runUntil([&] { return curves->tableView->selectedRow() == 1; }, 10))
        << curves->tableView->selectedRow();
    EXPECT_NEAR(curves->objectValueForTableColumn(nullptr, curves->tableView->tableColumnWithIdentifier("y").get(), 1)
                    .toDouble(),
                0.25, 1.5 / h);
    ASSERT_TRUE(lfoTick());
    EXPECT_NEAR(plugin->currentTime() / plugin->durationInSeconds(), u, 1e-9);
    EXPECT_NEAR(nodeValue("/LFO 1/Waveform"), float(waveform->evaluateAtTime(u)), 1e-6);
    EXPECT_TRUE(frameShows(*view, to, kNode)) << std::hex << framePixel(*view, to);
    EXPECT_FALSE(near(framePixel(*view, from), kNode)) << std::hex << framePixel(*view, from);
    EXPECT_TRUE(screenShows(*view, to, kNode));

    // Inspected, the plug-in shows its tracks in the "LFO Inspector".
    if (!plugin->inspected()) KXPlugin::inspectThisObject(plugin);
    auto settings = LFOSettingsControllerInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return settings->inspectedPlugin() == plugin; }, 10));
    ASSERT_TRUE(app->runUntil([&] { return settings->objectView() && settings->objectView()->window(); }, 10));
    ASSERT_TRUE(settings->waveformTableView);
    ASSERT_TRUE(app->runUntil([&] { return settings->waveformTableView->numberOfRows() == 4; }, 10));
    // The inspector's + adds a track: the table, the pop-up and the editor follow.
    settings->addButton->performClick();
    ASSERT_TRUE(app->runUntil([&] { return settings->waveformTableView->numberOfRows() == 5; }, 10));
    EXPECT_EQ(tracks->allItemNames().back(), "Waveform 2");
    EXPECT_EQ(view->waveforms().size(), 5u);
    settings->waveformTableView->selectRowIndex(1);
    EXPECT_TRUE(plugin->waveformDSWithNodeName("Sine")->inspected());
    // A row dragged with the mouse above the first one moves that track there, and its node
    // stays; a drop of anything but a list of tracks is refused.
    auto names = [&] {
        std::vector<std::string> out;
        for (auto& t : plugin->tracks()) out.push_back(t->trackName());
        return out;
    };
    ASSERT_TRUE(rowdrag::moveRow(*settings->waveformTableView, 2, 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"Cosine", "Waveform", "Sine", "Ramp", "Waveform 2"}));
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/LFO 1/Cosine"));
    for (const Value& foreign : {Value("Sine"), Value::array({Value(1.0)}), Value::array()}) {
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({LFOPlugin::kDragType});
        pb->setData(*keyedarchive::archive(foreign), LFOPlugin::kDragType);
        EXPECT_FALSE(rowdrag::dropAbove(*settings->waveformTableView, pb, 0));
    }
    EXPECT_EQ(names().size(), 5u);

    // The record-source cell's image offers the nodes: the one chosen becomes row 0's record
    // source and no row stays selected; "Clear Receiver" disables it.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/LFOSrc/level", true));
    {
        sourcemenuxvfb::Picker picker;
        auto column = settings->recordSourceColumn();
        ASSERT_TRUE(column);
        Ref<LFOPluginWaveformDS> first = plugin->tracks()[0];
        picker.pick = {"LFOSrc", "level"};
        ASSERT_TRUE(sourcemenuxvfb::clickSourceImage(*settings->waveformTableView, *column, "recordSrc", 0, picker));
        ASSERT_GE(picker.shown.size(), 3u);
        EXPECT_EQ(picker.shown[0], "Clear Receiver");
        EXPECT_EQ(picker.shown[1], "-");
        EXPECT_TRUE(app->runUntil([&] { return first->recordNode()->srcString() == "/LFOSrc/level"; }, 10));
        EXPECT_TRUE(first->recordNode()->enabled());
        EXPECT_EQ(settings->waveformTableView->numberOfSelectedRows(), 0);
        picker.pick = {"Clear Receiver"};
        ASSERT_TRUE(sourcemenuxvfb::clickSourceImage(*settings->waveformTableView, *column, "recordSrc", 0, picker));
        EXPECT_TRUE(app->runUntil([&] { return !first->recordNode()->enabled(); }, 10));
        EXPECT_EQ(first->recordNode()->srcString(), kNoSrcChosen);
        EXPECT_FALSE(plugin->firstInspectedTrack()) << "the deselected row's curve is uninspected";
    }
    settings->waveformTableView->selectRowIndex(1);

    // The window's preset strip keeps the tracks: a recall brings back the track removed since.
    auto strip = shellxvfb::findSubview<LocalPresetUIObjectControl>(plugin->contentView());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->list(), plugin->localPresetControl());
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip, [&] { plugin->removeSelectedWaveform(); },
        [&] { return plugin->tracks().size() == 5; }));

    // JEXO5 > Preferences..., the colour pane on "Waveforms": the curve editors' colours.
    auto manager = shellxvfb::openColorSection(*c, "Waveforms");
    ASSERT_TRUE(manager);
    EXPECT_GE(shellxvfb::colorWellCount(*manager->view()), 10);
    // A new background colour reaches the editor at its next frame.
    ASSERT_TRUE(manager->colorDict()->setValueAt({"background"}, keyedarchive::colorValue(ui::Color{0, 0, 1, 1})));
    NotificationCenter::defaultCenter().post(KXRedrawWaveformNotification);
    const gfx::Point corner{view->plotRect().maxX() - 4, 4};
    EXPECT_TRUE(frameShows(*view, corner, 0x0000FF)) << std::hex << framePixel(*view, corner);
    manager->colorDict()->setValueAt({"background"}, waveformcolors::defaults()["background"]);
    J5PrefsController::sharedController()->window()->orderOut();

    // The editor: the level strip holds a bar per track, the time line runs at the transport's
    // time, a right click opens the track menu and a right drag carries a track's node out.
    {
        const gfx::Rect area = view->plotRect();
        const double x = std::floor(area.x() + area.width() * plugin->timeForWaveform());
        const Point onTimeLine{x, area.height() * 0.75};
        EXPECT_TRUE(frameShows(*view, onTimeLine, 0x00FF00)) << std::hex << framePixel(*view, onTimeLine);
        sourcemenuxvfb::Picker picker;
        picker.pick = {"Duplicate Track"};
        const size_t count = plugin->tracks().size();
        plugin->inspectTrack(plugin->tracks()[0]);
        Ref<LFOPluginWaveformDS> inspected = plugin->firstInspectedTrack();
        ASSERT_TRUE(inspected);
        const Point empty{area.maxX() - 6, area.height() * 0.4};
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseDown, empty);
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseUp, empty);
        EXPECT_EQ(picker.shown, (std::vector<std::string>{"Add Track", "Duplicate Track", "Remove Track"}));
        ASSERT_EQ(plugin->tracks().size(), count + 1);
        Ref<LFOPluginWaveformDS> copy = plugin->firstInspectedTrack();
        ASSERT_TRUE(copy && copy != inspected);
        EXPECT_EQ(copy->trackName(), inspected->trackName() + " 2");
        EXPECT_EQ(plugin->labelString(), copy->trackName()) << "the label names the inspected track";
        // "Add Track" offers the shapes: the chosen one is added under its name.
        picker.pick = {"Add Track", "Triangle"};
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseDown, empty);
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseUp, empty);
        ASSERT_EQ(plugin->tracks().size(), count + 2);
        EXPECT_EQ(plugin->tracks().back()->trackName(), "Triangle");
        EXPECT_EQ(plugin->tracks().back()->defaultNodeType(), 6);
        plugin->inspectTrack(copy);

        // While the drag runs the drag-arrow window points from the press to the pointer.
        Ref<ui::Pasteboard> started;
        const Point bar{2, area.height() / 2};
        const double m = view->localToBackingBoundsMultiplier();
        DataSourceDragOut::starting.install([&](ui::View&, const Ref<ui::Pasteboard>& pb) {
            started = pb;
            EXPECT_TRUE(dragarrowxvfb::arrowRunsFrom(*view, {bar.x / m, bar.y / m}));
        });
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseDown, bar);
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseDragged, {bar.x, bar.y + 20});
        spriteviewxvfb::send(*window, *view, ui::EventType::RightMouseUp, {bar.x, bar.y + 20});
        DataSourceDragOut::starting.reset();
        ASSERT_TRUE(started);
        EXPECT_TRUE(dragarrowxvfb::arrowGone());
        auto drag = dragpayloads::decodeDataSource(*started->dataForType(dragpayloads::kDataSourceDragType));
        ASSERT_TRUE(drag);
        EXPECT_EQ(drag->className, "FloatNodeReceiver");
        EXPECT_EQ(drag->snapshot["src"].toString(), plugin->tracks()[0]->wavePath()) << "the first bar's track";

        // Tracks dropped on the editor: a red frame while over it, then the tracks are added;
        // a drop of anything but a list of tracks adds nothing.
        ui::DraggingInfo info;
        info.pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
        info.pasteboard->declareTypes({LFOPlugin::kDragType});
        info.pasteboard->setData(*keyedarchive::archive(Value::array({copy->createSnapshot()})), LFOPlugin::kDragType);
        view->draggingEntered(info);
        const Point edge{area.x() + 1, area.height() * 0.4};
        EXPECT_TRUE(frameShows(*view, edge, 0xFF0000)) << std::hex << framePixel(*view, edge);
        EXPECT_TRUE(view->performDragOperation(info));
        view->concludeDragOperation(info);
        EXPECT_EQ(plugin->tracks().size(), count + 3);
        EXPECT_TRUE(plugin->waveformDSWithNodeName(copy->trackName() + " 2"));
        info.pasteboard->setData(*keyedarchive::archive(Value("Sine")), LFOPlugin::kDragType);
        EXPECT_FALSE(view->performDragOperation(info));
        EXPECT_EQ(plugin->tracks().size(), count + 3);
        EXPECT_FALSE(view->acceptingDrop());
    }

    // Resizing the LFO's window pauses the editor until the size settles.
    dragarrowxvfb::liveResizePausesDrawing<KXWaveformGLView>(*app, *window, *view,
                                                             [](KXWaveformGLView& v) { return drawFrame(v); });

    controlclock::setNowForTesting(nullptr);
    c->tearDown();
}
