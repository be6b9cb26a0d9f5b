// Controls a performer maps are item controls in the running application: a click on the LUT
// mixer's "LUT B" pop-up, its mix slider and its Wet/Dry slider, on the audio analysis gain and
// on the NDI® output's black-out button shows each one's inspector in the Inspector window; a
// receiver added there (an item's learned address, a row of the receive table) and fed by
// liblo's oscsend on 127.0.0.1 moves the control, and Main Output, the mix or the plug-in show it.
// A right-click on the movie recorder's record toggle inspects it, and OSC starts a recording.
// The LFO's tracks pop-up is inspected on click and OSC chooses its track; the "LFO Inspector"'s
// add button adds a track on a click, and, inspected by a right-click, over OSC.
// A Multiply number effect added to a slider receiver's chain from the Inspector shows its
// amount slider there; OSC moves that slider and the receiver hands on the multiplied value.
// The "Slider Inspector"'s mode pop-up is inspected by a right press, and OSC through its index
// receiver switches the inspected slider's curve; the Assets tab's asset-type pop-up, inspected
// the same way, shows the kind OSC chooses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/control/cues/CueValueDataSource.h"
#include "app/control/inspectors/CueValueDataSourceInspector.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/luts/KXLUT.h"
#include "app/effects/views/KXLUTObjectView.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/lfo/LFOInspector.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/plugins/ndioutput/NDIOutput.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "app/uiviews/numfx/NumFXObjectView.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/OSCFeedXvfb.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

// An inverting 3-D table of edge 2, written by Python into the user folder's "LUTs".
void writeInvertCube() {
    const std::string folder = paths::userFolder() + "/LUTs";
    fs::create_directories(folder);
    const std::string script = folder + "/../write-invert.py";
    std::ofstream(script) << "import sys\n"
                             "with open(sys.argv[1], 'w') as f:\n"
                             "    f.write('LUT_3D_SIZE 2\\n')\n"
                             "    for i in range(8):\n"
                             "        r, g, b = i & 1, (i >> 1) & 1, (i >> 2) & 1\n"
                             "        f.write('%d %d %d\\n' % (1 - r, 1 - g, 1 - b))\n";
    const std::string command = "python3 '" + script + "' '" + folder + "/Item Invert.cube'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3 failed";
}

using shellxvfb::OSCFeed;

// Clicks the control until the inspector shows the model, then waits for its pane there.
template <class Inspector>
bool clickInspects(ui::Application& app, ui::Window& window, const ui::View& control, Inspector& inspector,
                   const Ref<Object>& model, const Ref<ui::Window>& inspectorWindow, unsigned modifiers = 0) {
    const bool inspected = app.runUntil(
        [&] {
            const gfx::Point at =
                control.convertPointToView({control.bounds().midX(), control.bounds().midY()}, nullptr);
            window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, modifiers, 1));
            window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, modifiers, 1));
            return inspector.firstInspectedObject() == model;
        },
        10);
    return inspected && shellxvfb::shownIn(app, inspector, inspectorWindow);
}

// A receiver added from the inspector's receive table (its receivers page), listening to
// /OSC/items<path>.
template <class Inspector, class Model>
bool addReceiver(ui::Application& app, const Ref<ui::Window>& inspectorWindow, Inspector& inspector, Model& model,
                 const std::string& path) {
    if (!shellxvfb::choosePage(app, inspectorWindow, *inspector.tabView, Inspector::kReceivers)) return false;
    const size_t before = model.receiverArray()->lockCount();
    if (!shellxvfb::pressOnMain(app, *inspector.valueController->addButton)) return false;
    if (model.receiverArray()->lockCount() != before + 1) return false;
    Ref<KXNodeReceiver> receiver = model.receiverArray()->lockLastObject();
    shellxvfb::freshInputNode("/OSC/items" + path);
    receiver->setSrcString("/OSC/items" + path);
    receiver->setEnabled(true);
    return true;
}

// Right-clicks the button until the inspector shows its model (its menu dismissed).
bool rightClickInspects(ui::Application& app, ButtonUIObjectControl& control, ButtonInspector& inspector,
                        const Ref<ButtonUIObject>& model) {
    ui::Menu::setTestHandler([](ui::Menu&) -> Ref<ui::MenuItem> { return nullptr; });
    const bool inspected = app.runUntil(
        [&] {
            const gfx::Point at =
                control.convertPointToView({control.bounds().midX(), control.bounds().midY()}, nullptr);
            control.window()->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, at, 0, 1));
            control.window()->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, at, 0, 1));
            return inspector.firstInspectedObject() == model;
        },
        10);
    ui::Menu::setTestHandler(nullptr);
    return inspected;
}

// Right-presses the pop-up; once that inspects its model, points the model's index receiver at
// the source and leaves it uninspected.
bool rightPressSetsIndexReceiver(KXPopUpButton& control, const std::string& source) {
    Ref<PopUpButtonUIObject> model = control.popUpButtonUIObject();
    PopUpButtonUIObject::uninspectAll();
    shellxvfb::rightClickMenu(*control.window(),
                              control.convertPointToView({control.bounds().midX(), control.bounds().midY()}, nullptr));
    if (!model || PopUpButtonUIObject::firstInspectedObject() != model) return false;
    shellxvfb::freshInputNode(source);
    model->indexReceiver()->setSrcString(source);
    model->indexReceiver()->setEnabled(true);
    PopUpButtonUIObject::uninspectAll();
    return true;
}

// The application without layers, its Inspector window open, and OSC on 127.0.0.1.
struct Launched {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    OSCFeed osc;
    bool ready() { return inspectorWindow && osc.open(); }
};

// A receiver added from the slider's receive table, its row selected: the decimal receiver's
// inspector shows it (nullptr when a step fails).
Ref<FloatNodeReceiver> showANewReceiver(ui::Application& app, const Ref<ui::Window>& inspectorWindow,
                                        SliderInspector& sliders, SliderUIObject& slider, const std::string& path) {
    if (!addReceiver(app, inspectorWindow, sliders, slider, path)) return nullptr;
    auto receiver = std::dynamic_pointer_cast<FloatNodeReceiver>(slider.receiverArray()->lockLastObject());
    if (!receiver) return nullptr;
    sliders.valueController->tableView->selectRowIndex(long(slider.receiverArray()->lockCount()) - 1);
    sliders.valueController->pushTableSelectionToInspector();
    Ref<FloatNodeReceiverInspector> inspector = FloatNodeReceiverInspector::install();
    return app.runUntil([&] { return inspector->firstInspectedObject() == receiver; }, 10) ? receiver : nullptr;
}

// The echo destination pop-up's index of an OSC output, once the receiver's inspector lists it
// (kNotFound when it does not).
int64_t echoDestIndex(ui::Application& app, FloatNodeReceiverInspector& inspector, KXPopUpButton& dest,
                      const std::string& title) {
    int64_t at = KXPopUpButton::kNotFound;
    app.runUntil(
        [&] {
            inspector.refresh();
            return (at = dest.indexOfItemWithTitle(title)) > 0;
        },
        10);
    return at;
}

// A new audio analysis plug-in from the Plugins tab and its gain control, once on screen.
Ref<KXSliderControl> analysisGain(AppController& c, ui::Application& app, Ref<AudioAnalysisPlugin>& analysis) {
    analysis =
        std::dynamic_pointer_cast<AudioAnalysisPlugin>(shellxvfb::newPluginFromThePluginsTab(c, "Audio Analysis"));
    if (!analysis || !analysis->contentView()) return nullptr;
    Ref<KXSliderControl> gain = shellxvfb::findSubview<KXSliderControl>(
        analysis->contentView(), [&](KXSliderControl& s) { return s.myObject() == analysis->gainSlider(); });
    if (!gain || !app.runUntil([&] { return gain->window() && gain->window()->isExposed(); }, 10)) return nullptr;
    return gain;
}

// The centre pixel of Main Output (RGBA), once a frame is there.
std::optional<std::array<uint8_t, 4>> mainOutputCentre() {
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Main Output");
    std::optional<readback::RGBAFrame> f = tap ? readback::uprightRGBA(tap->allocAndSafelyGetBuffer()) : std::nullopt;
    if (!f || f->width < 1 || f->height < 1) return std::nullopt;
    const uint8_t* p = f->pixels.data() + (size_t(f->height / 2) * size_t(f->width) + size_t(f->width / 2)) * 4;
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
}

bool near(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b, int tolerance = 6) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[size_t(i)]) - int(b[size_t(i)])) > tolerance) return false;
    return true;
}

std::string str(const std::optional<std::array<uint8_t, 4>>& p) {
    if (!p) return "none";
    return std::to_string((*p)[0]) + "," + std::to_string((*p)[1]) + "," + std::to_string((*p)[2]);
}

std::array<uint8_t, 4> inverted(const std::array<uint8_t, 4>& p) {
    return {uint8_t(255 - p[0]), uint8_t(255 - p[1]), uint8_t(255 - p[2]), p[3]};
}
}  // namespace

TEST(ItemControlsXvfbTest, TheLUTMixersControlsAreInspectedAndMovedOverOSC) {
    writeInvertCube();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(shellxvfb::chooseFromEffectMenu(tab, "LUT", "LUT Mixer"));
    ASSERT_TRUE(mixer);
    Ref<KXLUTObjectView> view;
    ASSERT_TRUE(app->runUntil(
        [&] {
            view = std::dynamic_pointer_cast<KXLUTObjectView>(mixer->objectView());
            return view && view->window() == tab.window.get() && view->lutPopUp(1) && view->mixSlider() &&
                   view->lutPopUp(1)->indexOfItemWithTitle(std::string("Item Invert")) > 0;
        },
        20));
    OSCFeed osc;
    ASSERT_TRUE(osc.open());

    // LUT B: a Shift-click inspects its pop-up; the "Item Invert" item learns an address from
    // oscsend, and the next message to it chooses that LUT.
    Ref<PUBInspector> pubs = PUBInspector::install();
    const Ref<KXPopUpButton> lutB = view->lutPopUp(1);
    ASSERT_TRUE(clickInspects(*app, *tab.window, *lutB, *pubs, mixer->lutPopUp(1), inspectorWindow, ui::kShiftKeyMask));
    KXNSOutlineView& items = *pubs->itemTable;
    const long row = long(lutB->indexOfItemWithTitle(std::string("Item Invert")));
    ASSERT_TRUE(app->runUntil([&] { return items.numberOfRows() > row; }, 5));
    PUBInspectorItemController& rows = *pubs->itemController;
    outlineviews::selectRowIndex(items, row);
    rows.detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::OSC));
    rows.detectButton->setBoolValueAndOutput(true, false);
    rows.detectButtonUsed(nullptr);
    auto invert = std::dynamic_pointer_cast<PUBMenuItem>(items.itemAtRow(row));
    ASSERT_TRUE(invert && invert->boolReceiver());
    ASSERT_TRUE(osc.send("/items/lutb/invert", "f 1"));
    ASSERT_TRUE(app->runUntil([&] { return invert->boolReceiver()->enabled(); }, 20));
    ASSERT_TRUE(osc.send("/items/lutb/invert", "f 1"));
    EXPECT_TRUE(app->runUntil(
        [&] { return mixer->lut(1) && mixer->lut(1)->path() == paths::userFolder() + "/LUTs/Item Invert.cube"; }, 20));
    EXPECT_EQ(lutB->titleOfSelectedItem(), "Item Invert");
    PopUpButtonUIObject::uninspectAll();

    // The mix: a click inspects its slider; a receiver from the receive table moves it, and
    // Main Output goes from the picture (LUT A, the identity) to its inverse (LUT B).
    Ref<SliderInspector> sliders = SliderInspector::install();
    const Ref<KXSliderControl> mix = view->mixSlider();
    ASSERT_TRUE(clickInspects(*app, *tab.window, *mix, *sliders, mixer->mixSlider(), inspectorWindow));
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *sliders, *mixer->mixSlider(), "/lut/mix"));
    ASSERT_TRUE(osc.send("/items/lut/mix", "f 0"));
    ASSERT_TRUE(app->runUntil([&] { return mixer->mix() == 0; }, 20)) << mixer->mix();
    std::optional<std::array<uint8_t, 4>> plain, shown;
    // The new mix has reached the output once two frames in a row agree and are not the mid grey
    // that the first mix, one half of the picture and one half of its inverse, gives.
    const std::array<uint8_t, 4> halfway{128, 128, 128, 255};
    ASSERT_TRUE(app->runUntil(
        [&] {
            std::optional<std::array<uint8_t, 4>> now = mainOutputCentre();
            const bool settled = now && plain && near(*now, *plain, 0) && !near(*now, halfway, 2);
            plain = now;
            return settled;
        },
        20))
        << str(plain);
    ASSERT_TRUE(osc.send("/items/lut/mix", "f 1"));
    ASSERT_TRUE(app->runUntil([&] { return mixer->mix() == 1; }, 20)) << mixer->mix();
    EXPECT_TRUE(app->runUntil([&] { return (shown = mainOutputCentre()) && near(*shown, inverted(*plain)); }, 20))
        << "the output through LUT B is the inverse: " << str(shown) << " of " << str(plain);

    // Wet/Dry: a click inspects the effect's slider; at 0 over OSC the effect leaves the picture.
    const Ref<SliderUIObjectControl>& wetDry = view->wetDrySlider();
    ASSERT_TRUE(wetDry);
    ASSERT_TRUE(clickInspects(*app, *tab.window, *wetDry, *sliders, mixer->wetDrySlider(), inspectorWindow));
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *sliders, *mixer->wetDrySlider(), "/lut/wetdry"));
    ASSERT_TRUE(osc.send("/items/lut/wetdry", "f 0"));
    ASSERT_TRUE(app->runUntil([&] { return mixer->opacity() == 0; }, 20)) << mixer->opacity();
    EXPECT_TRUE(app->runUntil([&] { return (shown = mainOutputCentre()) && near(*shown, *plain); }, 20))
        << "Wet/Dry at 0 shows the picture unchanged: " << str(shown) << " for " << str(plain);
    SliderUIObject::uninspectAll();
    c->tearDown();
}

TEST(ItemControlsXvfbTest, TheAnalysisGainAndTheOutputsBlackOutAreInspectedAndMovedOverOSC) {
    Launched l;
    ASSERT_TRUE(l.ready());
    const Ref<AppController>& c = l.c;
    const Ref<ui::Application>& app = l.app;
    const Ref<ui::Window>& inspectorWindow = l.inspectorWindow;
    OSCFeed& osc = l.osc;

    // The audio analysis gain: a logarithmic slider control, inspected on click; OSC moves it.
    Ref<AudioAnalysisPlugin> analysis;
    Ref<KXSliderControl> gain = analysisGain(*c, *app, analysis);
    ASSERT_TRUE(gain);
    Ref<SliderInspector> sliders = SliderInspector::install();
    ASSERT_TRUE(clickInspects(*app, *gain->window(), *gain, *sliders, analysis->gainSlider(), inspectorWindow));
    EXPECT_EQ(analysis->gainSlider()->sliderMode(), 1);
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *sliders, *analysis->gainSlider(), "/aa/gain"));
    ASSERT_TRUE(osc.send("/items/aa/gain", "f 1"));
    EXPECT_TRUE(app->runUntil([&] { return analysis->gain() == 4.0f; }, 20)) << analysis->gain();
    SliderUIObject::uninspectAll();

    // The NDI® output's black-out: a button control, inspected on click; OSC switches it on.
    auto output = std::dynamic_pointer_cast<NDIOutput>(shellxvfb::newPluginFromThePluginsTab(*c, "NDI\u00ae Output"));
    ASSERT_TRUE(output && output->contentView());
    Ref<KXButton> black = shellxvfb::findSubview<KXButton>(
        output->contentView(), [&](KXButton& b) { return b.myObject() == output->blackOutButton(); });
    ASSERT_TRUE(black);
    ASSERT_TRUE(app->runUntil([&] { return black->window() && black->window()->isExposed(); }, 10));
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    ASSERT_TRUE(clickInspects(*app, *black->window(), *black, *buttons, output->blackOutButton(), inspectorWindow));
    // The click toggled it; the receiver switches it back on.
    output->blackOutButtonUsed(false);
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *buttons, *output->blackOutButton(), "/ndi/black"));
    ASSERT_TRUE(
        std::dynamic_pointer_cast<BoolNodeReceiver>(output->blackOutButton()->receiverArray()->lockLastObject()));
    ASSERT_TRUE(osc.send("/items/ndi/black", "f 1"));
    EXPECT_TRUE(app->runUntil([&] { return output->blackOut(); }, 20));
    EXPECT_TRUE(output->sender() && output->sender()->blackFlag());
    ButtonUIObject::uninspectAll();
    c->tearDown();
}

TEST(ItemControlsXvfbTest, TheRecordersToggleIsInspectedAndStartsARecordingOverOSC) {
    const fs::path dir = fs::temp_directory_path() / ("jexo-item-controls-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(dir.string()));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    shellxvfb::CompositionTab pattern;
    ASSERT_TRUE(shellxvfb::makeTestPatternLayer(*c, pattern));
    OSCFeed osc;
    ASSERT_TRUE(osc.open());
    auto recorder =
        std::dynamic_pointer_cast<VideoCapture>(shellxvfb::newPluginFromThePluginsTab(*c, "Movie Recorder"));
    ASSERT_TRUE(recorder && recorder->contentView());
    recorder->options()->setAudio(false);
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<KXTapSend> tap = KXTapSend::findTapNamed("Main Output");
            return tap && tap->allocAndSafelyGetBuffer();
        },
        20));
    Ref<KXButton> toggle = shellxvfb::findSubview<KXButton>(
        recorder->contentView(), [&](KXButton& b) { return b.myObject() == recorder->vidCapToggle(); });
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(app->runUntil([&] { return toggle->window() && toggle->window()->isExposed(); }, 10));

    // A right-click inspects the toggle without switching it (its menu is dismissed).
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    ASSERT_TRUE(rightClickInspects(*app, *toggle, *buttons, recorder->vidCapToggle()));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *buttons, inspectorWindow));
    EXPECT_EQ(recorder->status(), VideoCapture::kReady);
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *buttons, *recorder->vidCapToggle(), "/rec/record"));
    ASSERT_TRUE(osc.send("/items/rec/record", "f 1"));
    EXPECT_TRUE(app->runUntil([&] { return recorder->status() == VideoCapture::kRecording; }, 20))
        << recorder->statusString().value_or("");
    EXPECT_TRUE(app->runUntil([&] { return toggle->intValue() == 1; }, 10)) << "the toggle shows the recording";
    recorder->vidCapToggle()->setBoolValueAndOutput(false, true);
    EXPECT_TRUE(app->runUntil([&] { return recorder->status() == VideoCapture::kReady; }, 60))
        << recorder->statusString().value_or("");
    ButtonUIObject::uninspectAll();
    c->tearDown();
    UserDefaults::standard().removeObjectForKey("KXCaptureDefaultDestination");
    fs::remove_all(dir);
}

TEST(ItemControlsXvfbTest, TheLFOsTracksPopUpAndAddButtonAreItemControlsMovedOverOSC) {
    Launched l;
    ASSERT_TRUE(l.ready());
    auto plugin = std::dynamic_pointer_cast<LFOPlugin>(shellxvfb::newPluginFromThePluginsTab(*l.c, "LFO"));
    ASSERT_TRUE(plugin && plugin->contentView());
    if (!plugin->dragTabWindow()) plugin->openInNewWindow();
    const Ref<PopUpButtonUIObject>& model = plugin->tracksMenu();
    Ref<KXPopUpButton> tracks = shellxvfb::findSubview<KXPopUpButton>(
        plugin->contentView(), [&](KXPopUpButton& b) { return b.myObject() == model; });
    ASSERT_TRUE(tracks);
    ASSERT_TRUE(l.app->runUntil([&] { return tracks->window() && tracks->window()->isExposed(); }, 10));
    EXPECT_EQ(tracks->allItemNames(),
              (std::vector<std::string>{"View All", "-Tracks-", "Waveform", "Sine", "Cosine", "Ramp"}));

    // A click inspects the tracks pop-up (its menu dismissed); its item-name receiver, chosen on
    // the navigation page, takes a track's name from oscsend and shows that track alone.
    Ref<PUBInspector> pubs = PUBInspector::install();
    ui::Menu::setTestHandler([](ui::Menu&) -> Ref<ui::MenuItem> { return nullptr; });
    const bool inspected = clickInspects(*l.app, *tracks->window(), *tracks, *pubs, model, l.inspectorWindow);
    ui::Menu::setTestHandler(nullptr);
    ASSERT_TRUE(inspected);
    ASSERT_TRUE(shellxvfb::choosePage(*l.app, l.inspectorWindow, *pubs->tabView, PUBInspector::kNavigation));
    ASSERT_TRUE(l.app->runUntil([&] { return pubs->navTable->numberOfRows() == 6; }, 10));
    pubs->navTable->selectRowIndex(5);
    shellxvfb::freshInputNode("/OSC/items/lfo/track");
    model->itemNameReceiver()->setSrcString("/OSC/items/lfo/track");
    model->itemNameReceiver()->setEnabled(true);
    ASSERT_TRUE(l.osc.send("/items/lfo/track", "s Cosine"));
    ASSERT_TRUE(l.app->runUntil([&] { return model->titleOfSelectedItem() == "Cosine"; }, 20));
    Ref<LFOPluginWaveformDS> cosine = plugin->waveformDSWithNodeName("Cosine");
    ASSERT_TRUE(cosine);
    EXPECT_TRUE(l.app->runUntil([&] { return cosine->inspected(); }, 10));
    for (auto& t : plugin->tracks()) EXPECT_EQ(t->visible(), t == cosine) << t->trackName();
    PopUpButtonUIObject::uninspectAll();

    // Inspected, the plug-in shows the "LFO Inspector"; a click on its + adds a track (and does
    // not inspect the button).
    KXPlugin::inspectThisObject(plugin);
    auto settings = LFOSettingsControllerInspector::instance();
    ASSERT_TRUE(l.app->runUntil([&] { return settings->objectView() && settings->objectView()->window(); }, 10));
    Ref<KXButton> add = settings->addButton;
    ASSERT_TRUE(add && add->window());
    ASSERT_TRUE(l.app->runUntil([&] { return add->window()->isExposed(); }, 10));
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    shellxvfb::click(*add->window(), *add, {add->bounds().midX(), add->bounds().midY()});
    ASSERT_TRUE(l.app->runUntil([&] { return plugin->tracks().size() == 5; }, 10));
    EXPECT_EQ(model->allItemNames().back(), "Waveform 2");
    EXPECT_NE(buttons->firstInspectedObject(), add->buttonUIObject());

    // A right-click inspects it; a receiver from its receive table adds a track over OSC.
    ASSERT_TRUE(rightClickInspects(*l.app, *add, *buttons, add->buttonUIObject()));
    ASSERT_TRUE(shellxvfb::shownIn(*l.app, *buttons, l.inspectorWindow));
    EXPECT_EQ(plugin->tracks().size(), 5u);
    ASSERT_TRUE(addReceiver(*l.app, l.inspectorWindow, *buttons, *add->buttonUIObject(), "/lfo/add"));
    ASSERT_TRUE(l.osc.send("/items/lfo/add", "f 1"));
    EXPECT_TRUE(l.app->runUntil([&] { return plugin->tracks().size() == 6; }, 20)) << plugin->tracks().size();
    EXPECT_TRUE(l.app->runUntil([&] { return settings->waveformTableView->numberOfRows() == 6; }, 10));
    // The release adds none (and leaves the inspector's button, which outlives the shell, off).
    ASSERT_TRUE(l.osc.send("/items/lfo/add", "f 0"));
    EXPECT_TRUE(l.app->runUntil([&] { return !add->buttonUIObject()->boolValue(); }, 20));
    EXPECT_EQ(plugin->tracks().size(), 6u);
    ButtonUIObject::uninspectAll();
    l.c->tearDown();
}

// Before, the mode pop-up was a plain window-system pop-up: it showed no pop-up model to inspect
// and no receiver could switch the curve.
TEST(ItemControlsXvfbTest, TheSliderInspectorsModePopUpIsAnItemControlMovedOverOSC) {
    Launched l;
    ASSERT_TRUE(l.ready());
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*l.c);
    ASSERT_TRUE(tab.view);
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    Ref<SliderUIObject> slider = opacity ? opacity->slider() : nullptr;
    ASSERT_TRUE(slider);
    Ref<SliderInspector> inspector = SliderInspector::install();
    ASSERT_TRUE(clickInspects(*l.app, *tab.window, *opacity, *inspector, slider, l.inspectorWindow));
    Ref<KXPopUpButton> mode = inspector->sliderModePopUpButton;
    Ref<PopUpButtonUIObject> model = mode ? mode->popUpButtonUIObject() : nullptr;
    ASSERT_TRUE(model) << "the mode pop-up shows no pop-up model";
    EXPECT_EQ(model->allItemNames(), (std::vector<std::string>{"Linear", "Logarithmic"}));
    EXPECT_EQ(model->uiItemDescription().rfind(inspector->uiItemDescription() + " -> Slider Mode", 0), 0u)
        << model->uiItemDescription();
    ASSERT_TRUE(l.app->runUntil([&] { return mode->window() && mode->window()->isExposed(); }, 10));

    // A right press inspects the pop-up (which leaves the slider); its index receiver is set.
    ASSERT_TRUE(rightPressSetsIndexReceiver(*mode, "/OSC/items/slider/mode")) << "a right press inspects the pop-up";

    // With the slider inspected again, item 1 from oscsend makes its curve logarithmic.
    ASSERT_TRUE(clickInspects(*l.app, *tab.window, *opacity, *inspector, slider, l.inspectorWindow));
    ASSERT_EQ(slider->sliderMode(), 0);
    ASSERT_TRUE(l.app->runUntil([&] { return model->indexOfSelectedItem() == 0; }, 10));
    ASSERT_TRUE(l.osc.send("/items/slider/mode", "f 1"));
    EXPECT_TRUE(l.app->runUntil([&] { return slider->sliderMode() == 1; }, 20)) << "OSC left the curve linear";
    EXPECT_EQ(mode->titleOfSelectedItem(), "Logarithmic");
    inspector->uninspectAll();
    l.c->tearDown();
}

// Before, the asset-type pop-up was a plain window-system pop-up with no model to inspect.
TEST(ItemControlsXvfbTest, TheAssetTypePopUpIsAnItemControlMovedOverOSC) {
    Launched l;
    ASSERT_TRUE(l.ready());
    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*l.c, "Assets"));
    ASSERT_TRUE(assets);
    Ref<KXPopUpButton> type = assets->typeButton();
    Ref<PopUpButtonUIObject> model = type ? type->popUpButtonUIObject() : nullptr;
    ASSERT_TRUE(model) << "the asset-type pop-up shows no pop-up model";
    ASSERT_TRUE(l.app->runUntil([&] { return type->window() && type->window()->isExposed(); }, 10));
    EXPECT_EQ(model->uiItemDescription().rfind("Assets -> Asset Type", 0), 0u) << model->uiItemDescription();
    EXPECT_EQ(assets->shownType(), 3) << "the video effects first";

    ASSERT_TRUE(rightPressSetsIndexReceiver(*type, "/OSC/items/assets/type")) << "a right press inspects the pop-up";
    ASSERT_TRUE(l.osc.send("/items/assets/type", "f 0"));
    EXPECT_TRUE(l.app->runUntil([&] { return assets->shownType() == 0; }, 20)) << "OSC left the kind shown";
    EXPECT_EQ(assets->shownLibrary(), AssetMgrCompModes::mainInstance());
    model->indexReceiver()->setEnabled(false);
    l.c->tearDown();
}

TEST(ItemControlsXvfbTest, AMultiplysAmountSliderIsInspectedAndMovedOverOSC) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    OSCFeed osc;
    ASSERT_TRUE(osc.open());

    // The host: the audio analysis gain with a receiver from its receive table.
    Ref<AudioAnalysisPlugin> analysis;
    Ref<KXSliderControl> gain = analysisGain(*c, *app, analysis);
    ASSERT_TRUE(gain);
    const Ref<SliderUIObject>& host = analysis->gainSlider();
    Ref<SliderInspector> sliders = SliderInspector::install();
    ASSERT_TRUE(clickInspects(*app, *gain->window(), *gain, *sliders, host, inspectorWindow));
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *sliders, *host, "/aa/numfx"));
    auto receiver = std::dynamic_pointer_cast<FloatNodeReceiver>(host->receiverArray()->lockLastObject());
    ASSERT_TRUE(receiver);

    // Its row shows the receiver's inspector; the number effects are switched on and edited.
    const long row = long(host->receiverArray()->lockCount()) - 1;
    sliders->valueController->tableView->selectRowIndex(row);
    sliders->valueController->pushTableSelectionToInspector();
    Ref<FloatNodeReceiverInspector> receivers = FloatNodeReceiverInspector::install();
    ASSERT_TRUE(app->runUntil([&] { return receivers->firstInspectedObject() == receiver; }, 10));
    receivers->numFXToggle->setState(ui::ControlState::On);
    receivers->numFXToggleUsed(nullptr);
    ASSERT_TRUE(receiver->useNumFX());
    auto* edit = dynamic_cast<KXButton*>(receivers->editNumFX.get());
    ASSERT_TRUE(edit);
    edit->performClick();
    Ref<NumFXChainInspector> chains = NumFXChainInspector::install();
    const Ref<NumFXChain> chain = receiver->numFXChain();
    ASSERT_TRUE(chain);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *chains, inspectorWindow));

    // "Multiply" from the chain inspector's pop-up joins the chain and shows its view there.
    const std::vector<std::string> titles =
        std::dynamic_pointer_cast<KXPopUpButton>(chains->assetFXPopUpButton)->allItemNames();
    const auto multiplyItem = std::find(titles.begin(), titles.end(), "Multiply");
    ASSERT_NE(multiplyItem, titles.end());
    std::dynamic_pointer_cast<KXPopUpButton>(chains->assetFXPopUpButton)
        ->selectItemAtIndex(int32_t(multiplyItem - titles.begin()));
    ASSERT_TRUE(app->runUntil([&] { return chain->count() == 1u; }, 10));
    auto multiply = std::dynamic_pointer_cast<NumFXObject>(chain->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(multiply);
    Ref<NumFXObjectView> view;
    Ref<KXSliderControl> amount;
    ASSERT_TRUE(app->runUntil(
        [&] {
            view = std::dynamic_pointer_cast<NumFXObjectView>(multiply->objectView());
            amount = view ? view->sliderControl("multiplySlider") : nullptr;
            return amount && amount->window() == inspectorWindow.get() && inspectorWindow->isExposed();
        },
        20));

    // A click inspects the amount slider; a receiver from its receive table takes it to x2.
    const Ref<SliderUIObject> amountModel = amount->slider();
    ASSERT_TRUE(amountModel);
    ASSERT_TRUE(clickInspects(*app, *inspectorWindow, *amount, *sliders, amountModel, inspectorWindow));
    ASSERT_TRUE(addReceiver(*app, inspectorWindow, *sliders, *amountModel, "/numfx/amount"));
    ASSERT_TRUE(osc.send("/items/numfx/amount", "f 0.75"));
    ASSERT_TRUE(app->runUntil([&] { return std::abs(amountModel->rangedValue() - 2) < 1e-6; }, 20))
        << amountModel->rangedValue();

    // The gain's receiver now hands on twice what it hears.
    ASSERT_TRUE(osc.send("/items/aa/numfx", "f 0.25"));
    EXPECT_TRUE(app->runUntil([&] { return std::abs(host->doubleValue() - 0.5) < 1e-6; }, 20)) << host->doubleValue();

    // The running filter's switch is lit and says "On"; a click bypasses it, and it says "Off".
    const Ref<KXButton> enable = view->enableButton;
    ASSERT_TRUE(enable);
    const auto says = [&] {
        const auto texts = enable->shownTexts();
        return texts.empty() ? std::string() : texts.front().text;
    };
    EXPECT_EQ(enable->state(), ui::ControlState::On);
    EXPECT_EQ(says(), "On");
    shellxvfb::click(*inspectorWindow, *enable, {enable->bounds().midX(), enable->bounds().midY()});
    ASSERT_TRUE(app->runUntil([&] { return !multiply->enabled(); }, 10)) << "the click left the filter running";
    EXPECT_EQ(says(), "Off");
    ASSERT_TRUE(osc.send("/items/aa/numfx", "f 0.3"));
    EXPECT_TRUE(app->runUntil([&] { return std::abs(host->doubleValue() - 0.3) < 1e-6; }, 20)) << host->doubleValue();
    SliderUIObject::uninspectAll();
    c->tearDown();
}

namespace {
// A right press on an inspector's item control: a button's item menu, a pop-up's model inspected.
::testing::AssertionResult rightPressIsAnItemControl(ui::Application& app, KXUIObjectControl& control) {
    if (!control.window()) return ::testing::AssertionFailure() << "not in a window";
    if (!sendtablemouse::reveal(control, control.bounds())) return ::testing::AssertionFailure() << "not in sight";
    const gfx::Point at = control.convertPointToView({control.bounds().midX(), control.bounds().midY()}, nullptr);
    if (auto* popUp = dynamic_cast<PopUpButtonUIObjectControl*>(&control)) {
        PopUpButtonUIObject::uninspectAll();
        shellxvfb::rightClickMenu(*control.window(), at);
        const bool inspected = app.runUntil(
            [&] { return popUp->popUp() && PopUpButtonUIObject::firstInspectedObject() == popUp->popUp(); }, 10);
        PopUpButtonUIObject::uninspectAll();
        return inspected ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "pop-up not inspected";
    }
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*control.window(), at);
    ButtonUIObject::uninspectAll();
    if (titles.empty() || titles.front() != "Use Data Source")
        return ::testing::AssertionFailure() << "no item menu (" << titles.size() << " items)";
    return ::testing::AssertionSuccess();
}
}  // namespace

// Before, Detect, the detect kind, the chain editor, the echo destination and the endless-mode
// pop-up were plain window controls: the casts below failed and a right press showed nothing.
TEST(ItemControlsXvfbTest, TheDecimalReceiverInspectorsLearnChainAndEchoControlsAreItemControls) {
    Launched l;
    ASSERT_TRUE(l.ready());
    Ref<AudioAnalysisPlugin> analysis;
    Ref<KXSliderControl> gain = analysisGain(*l.c, *l.app, analysis);
    ASSERT_TRUE(gain);
    const Ref<SliderUIObject>& host = analysis->gainSlider();
    Ref<SliderInspector> sliders = SliderInspector::install();
    ASSERT_TRUE(clickInspects(*l.app, *gain->window(), *gain, *sliders, host, l.inspectorWindow));
    Ref<FloatNodeReceiver> receiver = showANewReceiver(*l.app, l.inspectorWindow, *sliders, *host, "/aa/learn");
    ASSERT_TRUE(receiver);
    Ref<FloatNodeReceiverInspector> inspector = FloatNodeReceiverInspector::install();
    ASSERT_TRUE(shellxvfb::shownIn(*l.app, *inspector, l.inspectorWindow));

    auto* detect = dynamic_cast<KXButton*>(inspector->detectButton.get());
    auto* kinds = dynamic_cast<KXPopUpButton*>(inspector->detectKindButton.get());
    auto* edit = dynamic_cast<KXButton*>(inspector->editNumFX.get());
    auto* dest = dynamic_cast<KXPopUpButton*>(inspector->echoDestPUB.get());
    auto* endless = dynamic_cast<KXPopUpButton*>(inspector->endlessOSCPopUpButton.get());
    ASSERT_TRUE(detect && kinds && edit && dest && endless) << "a plain control in the receiver inspector";
    EXPECT_EQ(endless->uiItemDescription().rfind(inspector->uiItemDescription() + " -> Endless OSC", 0), 0u)
        << endless->uiItemDescription();
    for (KXUIObjectControl* c : {static_cast<KXUIObjectControl*>(detect), static_cast<KXUIObjectControl*>(kinds),
                                 static_cast<KXUIObjectControl*>(edit), static_cast<KXUIObjectControl*>(dest),
                                 static_cast<KXUIObjectControl*>(endless)}) {
        EXPECT_EQ(c->window(), l.inspectorWindow.get()) << c->uiItemDescription();
        EXPECT_TRUE(c->preventClickInspect()) << c->uiItemDescription();
    }
    EXPECT_EQ(kinds->allItemNames(),
              (std::vector<std::string>{std::begin(kReceiverDetectKindTitles), std::end(kReceiverDetectKindTitles)}));

    // The kind pop-up learns the kind it picks; Detect learns the kind shown. The inspector
    // outlives a shell, showing the kind an earlier case picked, which picked again is no
    // change: another is picked (its learn stopped) first.
    if (kinds->indexOfSelectedItem() == int(ReceiverDetectKind::OSC)) {
        kinds->noteActivated(int(ReceiverDetectKind::MIDI));
        ASSERT_TRUE(l.app->runUntil([&] { return receiver->detectFlag(); }, 10));
        receiver->stopAllDetects();
    }
    kinds->noteActivated(int(ReceiverDetectKind::OSC));
    EXPECT_TRUE(l.app->runUntil([&] { return receiver->detectFlag() && receiver->detectState() == 2; }, 10));
    EXPECT_EQ(kinds->indexOfSelectedItem(), int(ReceiverDetectKind::OSC));
    receiver->stopAllDetects();
    ASSERT_FALSE(receiver->detectFlag());
    detect->performClick();
    EXPECT_TRUE(l.app->runUntil([&] { return receiver->detectFlag() && receiver->detectState() == 2; }, 10));
    receiver->stopAllDetects();

    // The echo destination chosen goes to the receiver and turns echo on.
    Ref<J5OSCOutPort> out = J5OSCManager::mainManager()->createNewOutputToAddress("127.0.0.1", 53917, "Echo Here");
    ASSERT_TRUE(out);
    const int64_t at = echoDestIndex(*l.app, *inspector, *dest, "Echo Here");
    ASSERT_GT(at, 0);
    EXPECT_EQ(dest->allItemNames().front(), kNotSelectedTitle);
    receiver->setEchoEnabled(false);
    dest->noteActivated(int(at));
    EXPECT_TRUE(l.app->runUntil([&] { return receiver->echoEnabled(); }, 10));
    EXPECT_EQ(receiver->echoOutPortName(), "Echo Here");

    // A right press shows the item menu (each time with the receiver's inspector shown again).
    for (KXUIObjectControl* c : {static_cast<KXUIObjectControl*>(detect), static_cast<KXUIObjectControl*>(edit),
                                 static_cast<KXUIObjectControl*>(kinds), static_cast<KXUIObjectControl*>(dest),
                                 static_cast<KXUIObjectControl*>(endless)}) {
        FloatNodeReceiver::inspectThisObject(receiver);
        ASSERT_TRUE(shellxvfb::shownIn(*l.app, *inspector, l.inspectorWindow)) << c->uiItemDescription();
        EXPECT_TRUE(rightPressIsAnItemControl(*l.app, *c)) << c->uiItemDescription();
    }
    FloatNodeReceiver::inspectThisObject(receiver);
    ASSERT_TRUE(shellxvfb::shownIn(*l.app, *inspector, l.inspectorWindow));

    // The chain editor shows the receiver's chain, whose asset pop-up is an item pop-up with
    // the chain inspector's description (before, a plain pop-up no description reached).
    edit->performClick();
    EXPECT_TRUE(l.app->runUntil([&] { return receiver->numFXChain() && receiver->numFXChain()->inspected(); }, 10));
    Ref<NumFXChainInspector> chains = NumFXChainInspector::install();
    ASSERT_TRUE(shellxvfb::shownIn(*l.app, *chains, l.inspectorWindow));
    const Ref<KXPopUpButton>& assets = std::dynamic_pointer_cast<KXPopUpButton>(chains->assetFXPopUpButton);
    ASSERT_TRUE(assets && assets->window() == l.inspectorWindow.get());
    EXPECT_TRUE(assets->preventClickInspect());
    EXPECT_EQ(assets->uiItemDescription().rfind(chains->uiItemDescription() + " -> Add Asset", 0), 0u)
        << assets->uiItemDescription();
    EXPECT_TRUE(rightPressIsAnItemControl(*l.app, *assets)) << "no item menu on the asset pop-up";
    NumFXChain::uninspectAll();

    FloatNodeReceiver::uninspectAll();
    J5OSCManager::mainManager()->deleteOutput(out);
    l.c->tearDown();
}

namespace {
// A pop-up's choice that a receiver makes on its own thread, while the pop-up's inspector
// refreshes on the main thread before the choice's action runs there.
struct ChoiceCase {
    std::string name;
    Ref<PopUpButtonUIObject> model;
    long choice;
    std::function<void()> refresh;
    std::function<bool()> applied;
};

Ref<PopUpButtonUIObject> modelOf(const Ref<ui::View>& control) {
    auto* popUp = dynamic_cast<KXPopUpButton*>(control.get());
    return popUp ? popUp->popUp() : nullptr;
}
}  // namespace

// The refresh shows the old setting again before the choice is applied; the choice must reach
// the setting all the same, and the pop-up show it. Before, each of these handlers read the
// pop-up on the main thread after the refresh had put the old choice back, so the OSC choice
// was lost: the slider's curve, the media bin's voices and display, the cue data source's
// range or list mode and a receiver's echo destination.
TEST(ItemControlsXvfbTest, AChoiceAReceiverMakesSurvivesARefreshBeforeItIsApplied) {
    Launched l;
    ASSERT_TRUE(l.ready());
    // Each right after its inspector shows it: showing another may take the item out.
    auto check = [&](const ChoiceCase& c) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.model);
        // Shown first as the setting stands (the inspectors outlive a shell, on what an earlier
        // case chose).
        c.refresh();
        ASSERT_FALSE(c.applied()) << "the choice is the setting already";
        std::thread([&] { c.model->selectItemAtIndex(int32_t(c.choice), true); }).join();
        c.refresh();
        EXPECT_TRUE(l.app->runUntil([&] { return c.applied(); }, 5)) << "the refresh put back the old setting";
        c.refresh();
        EXPECT_EQ(c.model->indexOfSelectedItem(), c.choice) << "the pop-up shows the choice";
    };

    // The slider inspector of a layer's Opacity, and a receiver added from its receive table.
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*l.c);
    ASSERT_TRUE(tab.view && tab.view->alphaSlider());
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    const Ref<SliderUIObject> slider = opacity->slider();
    Ref<SliderInspector> sliders = SliderInspector::install();
    ASSERT_TRUE(clickInspects(*l.app, *tab.window, *opacity, *sliders, slider, l.inspectorWindow));
    check({"Slider Mode", modelOf(sliders->sliderModePopUpButton), 1, [&] { sliders->refresh(); },
           [&] { return slider->sliderMode() == 1; }});

    // The echo destination of a receiver of the Opacity slider.
    Ref<FloatNodeReceiver> receiver = showANewReceiver(*l.app, l.inspectorWindow, *sliders, *slider, "/choice/echo");
    ASSERT_TRUE(receiver);
    Ref<FloatNodeReceiverInspector> decimal = FloatNodeReceiverInspector::install();
    Ref<J5OSCOutPort> out = J5OSCManager::mainManager()->createNewOutputToAddress("127.0.0.1", 53918, "Choice Echo");
    ASSERT_TRUE(out);
    auto* dest = dynamic_cast<KXPopUpButton*>(decimal->echoDestPUB.get());
    ASSERT_TRUE(dest);
    const int64_t at = echoDestIndex(*l.app, *decimal, *dest, "Choice Echo");
    ASSERT_GT(at, 0);
    check({"Echo Dest.", dest->popUp(), long(at), [&] { decimal->refresh(); },
           [&] { return receiver->echoOutPortName() == "Choice Echo"; }});

    // The media bin's options, shown by its window's inspect button.
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*l.app, *l.c);
    ASSERT_TRUE(bin && bin->dragTabWindow());
    DragTabWindowContentView* content = bin->dragTabWindow()->dragTabContentView();
    ASSERT_TRUE(content && content->inspectSprite());
    shellxvfb::clickSprite(*bin->dragTabWindow(), *content, *content->inspectSprite());
    Ref<MediaBrowserInspector> options = MediaBrowserInspector::shared();
    const Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(l.app->runUntil([&] { return options->grid() == grid; }, 10));
    ASSERT_TRUE(options->layerController && options->displayController);
    const int32_t voices = grid->voiceMode() == 2 ? 1 : 2, display = grid->displayMode() == 2 ? 1 : 2;
    check({"Voices", options->layerController->voiceModePopUpButton->popUp(), voices,
           [&] { options->layerController->refresh(); }, [&] { return grid->voiceMode() == voices; }});
    check({"Show", options->displayController->displayModePopUpButton->popUp(), display,
           [&] { options->displayController->refresh(); }, [&] { return grid->displayMode() == display; }});

    // A decimal cue data source in its inspector: range or list.
    Ref<CueValueDataSourceInspector> cues = CueValueDataSourceInspector::install();
    Ref<CueValueDataSource> source = CueValueDataSource::createWithNode(
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Cues/choiceCase/Value", true), kCueTypeFloat);
    ASSERT_TRUE(source);
    CueValueDataSource::inspectThisObject(source);
    cues->refresh();
    ASSERT_TRUE(cues->valsController);
    check({"Cue Data Source Mode", modelOf(cues->valsController->modeButton), 1, [&] { cues->refresh(); },
           [&] { return source->usePossibleVals(); }});

    FloatNodeReceiver::uninspectAll();
    CueValueDataSource::uninspectAll();
    KXPlugin::uninspectThisObject(bin);
    SliderUIObject::uninspectAll();
    J5OSCManager::mainManager()->deleteOutput(out);
    ProjPlugins::singleton()->deleteAllPlugins();
    l.c->tearDown();
}
