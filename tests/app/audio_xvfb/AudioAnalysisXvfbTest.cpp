// The audio analysis on a real X server: the Plugins tab's new-plug-in menu makes an "Audio
// Analysis" whose window shows the spectrum view; a 1 kHz tone from ffmpeg, fed through the null
// audio device, shows as the peak marker, the level bar and the loudest display band; dragging a
// filter handle moves the filter; the inspector's pop-ups choose the input, channel and
// play-through; JEXO5 > Preferences... shows the analysis colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/audioanalysis/AAFFTGLView.h"
#include "app/plugins/audioanalysis/AAInspectors.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/audio/AudioLayerSupport.h"
#include "tests/app/sequencers_xvfb/SourceMenuXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
bool near(uint32_t rgb, uint32_t want, int tolerance = 12) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// The view's pixel at a sprite point (backing pixels, y up) in the last frame it presented.
uint32_t framePixel(const AAFFTGLView& view, double x, double y) {
    Ref<ui::Image> frame = view.lastFrame();
    if (!frame) return 0xFFFFFFFF;
    const int h = int(view.spriteBoundsSize().height);
    return frame->rgbaAt(int(x), h - 1 - int(y)) >> 8;
}

// The same point on the X server's screen.
uint32_t screenPixel(const AAFFTGLView& view, double x, double y) {
    const double m = view.localToBackingBoundsMultiplier();
    const gfx::Point inWindow = view.convertPointToView({x / m, y / m}, nullptr);
    const gfx::Rect onScreen = view.window()->convertRectToScreen(gfx::Rect(inWindow.x, inWindow.y, 1, 1));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
    return px.empty() ? 0xFFFFFFFF : px[0];
}

// Draws the view off the main thread, as the shared draw thread does; a draw the fence pacing
// skips (the previous frame still unfinished) is asked for again.
void drawNow(ui::Application& app, AAFFTGLView& view) {
    view.updateSpritesIfNeeded();
    EXPECT_TRUE(app.runUntil(
        [&] {
            auto drawn = std::async(std::launch::async, [&] { return view.performDrawing(view.backingBounds()); });
            return drawn.get();
        },
        20));
}

void mouse(ui::Window& window, const AAFFTGLView& view, ui::EventType type, double x, double y) {
    const double m = view.localToBackingBoundsMultiplier();
    window.sendEvent(ui::Event::mouseEvent(type, view.convertPointToView({x / m, y / m}, nullptr)));
}
}  // namespace

TEST(AudioAnalysisXvfbTest, NewAnalysisShowsTheToneAndFollowsAHandleDrag) {
    auto backend = NullAudioBackend::make();
    AudioDeviceInfo in;
    in.name = "Null Mic";
    in.uid = "null-mic";
    in.inputChannels = 2;
    const uint32_t mic = backend->addDevice(in);
    backend->setDefaultInputDevice(mic);
    AudioDeviceInfo out;
    out.name = "Null Speakers";
    out.uid = "null-speakers";
    out.outputChannels = 2;
    const uint32_t speakers = backend->addDevice(out);
    std::vector<float> played;
    backend->setOutputSink(
        speakers, [&](const float* s, uint32_t frames, double) { played.insert(played.end(), s, s + frames * 2); });
    std::vector<float> tone = audiolayer::ffmpegSignal("sine=frequency=1000:sample_rate=48000", 48000, 2, 1.0);
    ASSERT_GT(tone.size(), 8192u) << "ffmpeg";
    size_t at = 0;
    backend->setInputGenerator(mic, [&](float* s, uint32_t n, double) {
        for (uint32_t i = 0; i < n * 2; ++i) s[i] = tone[(at + i) % tone.size()];
        at += n * 2;
    });
    AudioDeviceBackend::setCurrent(backend);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    AudioAnalysisPlugin::setPassesRunOnClassLoop(false);
    KXAudioOutputNode::setRenderTimeSource([] { return 0.0; });  // no render over its budget here

    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    // Windows > Workspace Inspector, Plugins tab, new-plug-in menu: "Audio Analysis".
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Audio Analysis"));
    auto plugins = AudioAnalysisPlugin::livePlugins();
    ASSERT_EQ(plugins.size(), 1u);
    Ref<AudioAnalysisPlugin> plugin = plugins.front();
    EXPECT_EQ(plugin->pluginName(), "Audio Analysis 1");
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    auto view = std::dynamic_pointer_cast<AAFFTGLView>(plugin->fftView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(app->runUntil([&] { return view->initialized(); }, 10));
    ASSERT_TRUE(plugin->inputDevice());

    // The tone: cycles of the device and passes of the analysis.
    for (int i = 0; i < 8; ++i) {
        backend->runCycles(mic, 2);
        plugin->dsThreadProc();
    }
    auto results = plugin->results();
    ASSERT_TRUE(results);
    EXPECT_NEAR(results->peakFrequency(), 1000, 48000.0 / 1024);
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Audio Analysis 1/Peak Frequency");
    ASSERT_TRUE(node && node->lastReceivedValue());
    EXPECT_NEAR(node->lastReceivedValue()->floatValue(), results->peakFrequency() / 24000.0, 1e-6);
    auto bands = plugin->displayResults();
    ASSERT_TRUE(bands);
    EXPECT_EQ(bands->size(), 100u);
    // The taps carry the analysed samples and the spectrum as one-row images.
    auto wave = plugin->rawTap()->allocAndSafelyGetBuffer();
    auto spectrum = plugin->fftTap()->allocAndSafelyGetBuffer();
    ASSERT_TRUE(wave && spectrum);
    EXPECT_EQ(wave->size(), (gfx::Size{1024, 1}));
    EXPECT_EQ(spectrum->size(), (gfx::Size{256, 1}));

    drawNow(*app, *view);
    const gfx::Rect plot = view->spectrumRect();
    const double m = view->localToBackingBoundsMultiplier();
    const double markerX = plot.minX() + AAFFTGLView::xForFrequency(results->peakFrequency(), plot.width());
    struct Region {
        const char* what;
        double x, y;
        uint32_t rgb;
    } regions[] = {
        {"peak marker", markerX, 1.5 * m, 0xFF0000},
        {"peak strip", plot.minX() + AAFFTGLView::xForFrequency(100, plot.width()), 1.5 * m, 0x2A2A2A},
        {"level bar", 4 * m, plot.minY() + 2 * m, 0xFF0000},
        {"level strip above the bar", 4 * m, plot.maxY() - 3 * m, 0x2A2A2A},
        {"background left of the filters", plot.minX() + AAFFTGLView::xForFrequency(44, plot.width()),
         plot.maxY() - 10 * m, 0x8D8D8D},
    };
    for (const auto& r : regions) {
        EXPECT_TRUE(near(framePixel(*view, r.x, r.y), r.rgb))
            << r.what << std::hex << " 0x" << framePixel(*view, r.x, r.y);
        // A window mapped later (an output's) can lie over the view's: bring the view's to the front.
        EXPECT_TRUE(app->runUntil(
            [&] {
                if (near(screenPixel(*view, r.x, r.y), r.rgb)) return true;
                view->window()->orderFront();
                return false;
            },
            10))
            << r.what << " on screen" << std::hex << " 0x" << screenPixel(*view, r.x, r.y) << std::dec << "\n"
            << xshot::stacking();
    }
    // The first filter's name is drawn at the top of its handle: dark text pixels there.
    {
        const gfx::Rect h0 = view->handleRectForFilter(0);
        int dark = 0;
        for (double y = h0.maxY() - 20 * m; y < h0.maxY(); y += 1)
            for (double x = h0.midX() - 20 * m; x < h0.midX() + 20 * m; x += 1)
                dark += (framePixel(*view, x, y) & 0xE0E0E0) == 0;
        EXPECT_GT(dark, 5) << "no label text on the first handle";
    }
    // The display band nearest 1 kHz: the spectrum's fill reaches high there.
    const double bandX = plot.minX() + AAFFTGLView::xForFrequency(1000, plot.width());
    const uint32_t atTone = framePixel(*view, bandX, plot.minY() + plot.height() * 0.5);
    EXPECT_FALSE(near(atTone, 0x8D8D8D, 4)) << std::hex << "0x" << atTone;

    // A press on the second filter's handle selects it; a drag to the right moves it to 3 kHz
    // and a drag upwards of 100 points widens it by 1.
    auto filter = plugin->filterAtIndex(1);
    ASSERT_TRUE(filter);
    const float width = filter->width();
    // Pressed where its handle lies on the frame just drawn, as a user sees it: the front-most
    // of the filter's sprites (its curve lies behind).
    drawNow(*app, *view);
    gfx::Rect handle;
    for (const auto& s : view->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->NRUserInfo() == filter) {
            handle = s->rect();
            break;
        }
    ASSERT_FALSE(handle.isEmpty()) << "no handle sprite for the second filter";
    EXPECT_EQ(handle, view->handleRectForFilter(1)) << "the sprites are laid out for the current size";
    const double toX = plot.minX() + AAFFTGLView::xForFrequency(3000, plot.width());
    mouse(*window, *view, ui::EventType::LeftMouseDown, handle.midX(), handle.midY());
    EXPECT_EQ(plugin->selectedFilterIndex(), 1);
    EXPECT_EQ(plugin->optionsController()->latentFilterIndex(), 1);
    EXPECT_FLOAT_EQ(filter->frequency(), 1200);
    mouse(*window, *view, ui::EventType::LeftMouseDragged, toX, handle.midY() + 100 * m);
    mouse(*window, *view, ui::EventType::LeftMouseUp, toX, handle.midY() + 100 * m);
    EXPECT_NEAR(filter->frequency(), 3000, 3000 * 0.02);
    EXPECT_NEAR(filter->width(), std::min(4.0f, width + 1.0f), 0.05);
    drawNow(*app, *view);
    const gfx::Rect moved = view->handleRectForFilter(1);
    EXPECT_NEAR(moved.midX(), toX, 2 * m);
    // The selected handle is drawn over its curve near the top (above its level bar).
    EXPECT_TRUE(near(framePixel(*view, moved.midX(), plot.maxY() - 2 * m), 0x2A2A2A))
        << std::hex << "0x" << framePixel(*view, moved.midX(), plot.maxY() - 2 * m);
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Audio Analysis 1/Filter 2"));

    // Inspected, the plug-in shows its options in the workspace inspector: the filters table
    // selects the filter the handle press chose, and the filter's own inspector shows it.
    if (!plugin->inspected()) KXPlugin::inspectThisObject(plugin);
    auto options = AAOptionsControllerInspector::instance();
    auto bandpass = AABiquadDSInspector::instance();
    ASSERT_TRUE(app->runUntil([&] { return options->firstInspectedObject() == plugin->optionsController(); }, 10));
    ASSERT_TRUE(app->runUntil([&] { return options->objectView() && options->objectView()->window(); }, 10));
    ASSERT_TRUE(options->filtersTable);
    ASSERT_TRUE(app->runUntil([&] { return options->filtersTable->numberOfRows() == 3; }, 10));
    EXPECT_TRUE(app->runUntil([&] { return options->filtersTable->selectedRow() == 1; }, 10))
        << options->filtersTable->selectedRow();
    ASSERT_TRUE(app->runUntil([&] { return bandpass->inspectedFilter() == filter; }, 10));
    ASSERT_TRUE(app->runUntil([&] { return bandpass->objectView() && bandpass->objectView()->window(); }, 10));
    ASSERT_TRUE(bandpass->settingsTable);
    // A filter newly shown selects its first setting and shows that setting's receiver.
    EXPECT_TRUE(app->runUntil([&] { return bandpass->settingsTable->selectedRow() == 0; }, 10));
    EXPECT_EQ(FloatNodeReceiver::firstInspectedObject(), filter->frequencyReceiver());
    // Each pane's right-aligned title names what it shows; the inspectors keep their names.
    auto titleOf = [](const InspectorObject& inspector) -> std::string {
        auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector.objectView());
        return pane && pane->rightJustifiedString() ? pane->rightJustifiedString()->string() : "<none>";
    };
    EXPECT_TRUE(app->runUntil([&] { return titleOf(*options) == "(Audio Analysis 1)"; }, 10)) << titleOf(*options);
    EXPECT_TRUE(app->runUntil([&] { return titleOf(*bandpass) == "(" + filter->labelText() + ")"; }, 10))
        << titleOf(*bandpass);
    EXPECT_EQ(bandpass->name(), "Bandpass Filter Inspector");
    const auto& columns = bandpass->settingsTable->tableColumns();
    auto column = [&](const char* id) {
        return columns[size_t(bandpass->settingsTable->columnWithIdentifier(id))].get();
    };
    EXPECT_EQ(bandpass->objectValueForTableColumn(nullptr, column("name"), 0).toString(), "Frequency");
    struct Edit {
        long row;
        const char* typed;
        double expect;
    } edits[] = {{0, "30000", 21000}, {1, "-1", 0.01}, {2, "9", 4}, {3, "0.5", 0.5}};
    for (const auto& e : edits) {
        bandpass->setObjectValue(bandpass->settingsTable.get(), column("value"), e.row, Value(e.typed));
        EXPECT_NEAR(bandpass->objectValueForTableColumn(nullptr, column("value"), e.row).toDouble(), e.expect, 1e-4)
            << e.typed;
    }
    // Detect on the selected row: its receiver learns from the next OSC message.
    ASSERT_TRUE(bandpass->detectKindButton && bandpass->detectButton);
    bandpass->settingsTable->selectRowIndex(1);
    // The selected setting's receiver is shown in the receiver inspector.
    EXPECT_EQ(FloatNodeReceiver::firstInspectedObject(), filter->widthReceiver());
    bandpass->detectKindButton->selectItemAtIndex(2);
    bandpass->detectButton->toggle();  // an item control: it acts through the main queue
    EXPECT_TRUE(app->runUntil([&] { return filter->widthReceiver()->detectFlag(); }, 10));
    EXPECT_FALSE(filter->frequencyReceiver()->detectFlag());
    filter->widthReceiver()->stopAllDetects();
    // A click on the source cell's image picks the selected setting's source from the node menu.
    {
        ASSERT_TRUE(bandpass->sourceColumn);
        ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/AASrc/level", true));
        sourcemenuxvfb::Picker picker;
        picker.pick = {"AASrc", "level"};
        ASSERT_TRUE(
            sourcemenuxvfb::clickSourceImage(*bandpass->settingsTable, *bandpass->sourceColumn, "path", 1, picker));
        EXPECT_EQ(picker.shown.front(), "Clear Receiver");
        EXPECT_TRUE(app->runUntil([&] { return filter->widthReceiver()->srcString() == "/AASrc/level"; }, 10));
        EXPECT_TRUE(filter->widthReceiver()->enabled());
        EXPECT_EQ(bandpass->settingsTable->selectedRow(), -1) << "the menu leaves no row selected";
        bandpass->settingsTable->selectRowIndex(1);
        picker.pick = {"Clear Receiver"};
        ASSERT_TRUE(
            sourcemenuxvfb::clickSourceImage(*bandpass->settingsTable, *bandpass->sourceColumn, "path", 1, picker));
        EXPECT_TRUE(app->runUntil([&] { return !filter->widthReceiver()->enabled(); }, 10));
        EXPECT_EQ(filter->widthReceiver()->srcString(), kNoSrcChosen);
        bandpass->settingsTable->selectRowIndex(1);
    }
    bandpass->settingsTable->deselectAll();
    EXPECT_EQ(FloatNodeReceiver::firstInspectedObject(), nullptr);
    // Renames in the filters table: "a/b" is refused, "Kick" taken.
    auto nameColumn = options->filtersTable->tableColumns().front().get();
    options->setObjectValue(options->filtersTable.get(), nameColumn, 1, Value("a/b"));
    EXPECT_EQ(filter->nodeName(), "Filter 2");
    options->setObjectValue(options->filtersTable.get(), nameColumn, 1, Value("Kick"));
    EXPECT_EQ(filter->nodeName(), "Kick");
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Audio Analysis 1/Kick"));
    // A click on the background deselects.
    mouse(*window, *view, ui::EventType::LeftMouseDown, plot.minX() + 3 * m, plot.maxY() - 3 * m);
    mouse(*window, *view, ui::EventType::LeftMouseUp, plot.minX() + 3 * m, plot.maxY() - 3 * m);
    EXPECT_EQ(plugin->selectedFilterIndex(), -1);
    EXPECT_TRUE(app->runUntil([&] { return !bandpass->inspectedFilter(); }, 10));

    // The options' pop-ups list the registry's inputs, "No Play-Thru" and the outputs, and "All"
    // and the device's channels; choosing in them sets the plug-in's input, channel and
    // play-through, which then plays the tone to the speakers.
    ASSERT_TRUE(options->inputsPopUpButton && options->playThruPopUpButton && options->channelSelectionPopUpButton);
    using Titles = std::vector<std::string>;
    EXPECT_EQ(options->inputsPopUpButton->allItemNames(), (Titles{"<Default>", "Null Mic"}));
    EXPECT_EQ(options->playThruPopUpButton->allItemNames(),
              (Titles{"No Play-Thru", "<Default Output>", "Null Speakers"}));
    EXPECT_EQ(options->playThruPopUpButton->titleOfSelectedItem(), "No Play-Thru");
    EXPECT_EQ(options->channelSelectionPopUpButton->allItemNames(), (Titles{"All", "1", "2"}));
    // The choices reach the plug-in on the main thread.
    options->inputsPopUpButton->selectItemAtIndex(1, true);
    EXPECT_TRUE(app->runUntil([&] { return plugin->deviceID() == "Null Mic"; }, 10));
    EXPECT_TRUE(plugin->inputDevice());
    options->channelSelectionPopUpButton->selectItemAtIndex(2, true);
    EXPECT_TRUE(app->runUntil([&] { return plugin->activeChannel() == 1; }, 10));
    options->playThruPopUpButton->selectItemAtIndex(2, true);
    EXPECT_TRUE(app->runUntil([&] { return plugin->outputDeviceID() == "Null Speakers"; }, 10));
    auto playedPeak = [&] {
        played.clear();
        for (int i = 0; i < 60; ++i) {
            backend->runCycles(mic, 1);
            backend->runCycles(speakers, 1);
        }
        float peak = 0;
        for (size_t i = played.size() / 2; i < played.size(); ++i) peak = std::max(peak, std::fabs(played[i]));
        return peak;
    };
    float tonePeak = 0;
    for (float v : tone) tonePeak = std::max(tonePeak, std::fabs(v));
    EXPECT_NEAR(playedPeak(), tonePeak * plugin->gain(), 0.05f * tonePeak);
    options->playThruPopUpButton->selectItemAtIndex(0, true);
    EXPECT_TRUE(app->runUntil([&] { return !plugin->outputDeviceID(); }, 10));
    EXPECT_LT(playedPeak(), 1e-4f);

    // The window's preset strip keeps the filters: a recall brings back the filter removed since.
    auto strip = shellxvfb::findSubview<LocalPresetUIObjectControl>(plugin->contentView());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->list(), plugin->localPresetControl());
    const size_t filters = plugin->filtersArray()->lockCount();
    EXPECT_TRUE(shellxvfb::presetStripRecalls(
        *app, *window, *strip,
        [&] {
            plugin->setSelectedFilterIndex(0);
            plugin->removeSelectedBiquadDS();
        },
        [&] { return plugin->filtersArray()->lockCount() == filters; }));

    // JEXO5 > Preferences..., the colour pane on "Audio Analysis": the analysis colours.
    Ref<ColorManagerProtocol> manager = shellxvfb::openColorSection(*c, "Audio Analysis");
    ASSERT_TRUE(manager);
    EXPECT_GE(shellxvfb::colorWellCount(*manager->view()), 10);
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    prefs->window()->orderOut();

    c->tearDown();
    KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
    AudioDeviceBackend::setCurrent(nullptr);
    KXAudioOutputNode::setRenderTimeSource(nullptr);
}
