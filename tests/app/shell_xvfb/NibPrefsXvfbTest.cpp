// The MIDI preferences, opened from the application menu, are made of the panel button and
// pop-up controls: the 14-bit switch is a toggle drawn by the render pass in the theme's
// colours that a click turns on (stored and in effect), and the clock-source pop-up lists the
// MIDI sources and stores the one picked from its menu. The Files pane, its row highlighted in
// the list, lists the source library's text and image sources in its two source pop-ups, and
// its custom-size fields show and hide with their labels. Switching display-driven rendering
// in the Rendering pane rebuilds the workspace: the layers come back made anew, and so does
// "Restore Defaults", which writes the renderer's advanced defaults over the user's choices.
// The GPU pop-up lists what EGL offers and keeps a choice for the next start; a display output
// mode chosen there paces the output window that is open already.

#include <gtest/gtest.h>

#include <mutex>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/devices/Devices.h"
#include "app/devices/J5DMXManager.h"
#include "app/devices/J5LightingPrefsController.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/RenderSettings.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/shell/checks/KXStatChecker.h"
#include "app/shell/preferences/J5FilePrefsController.h"
#include "app/shell/preferences/J5MIDIPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/preferences/J5PrefsListController.h"
#include "app/shell/preferences/RenderingPrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Devices.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/render/TickingSource.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using shellxvfb::onScreen;
// These numbers go to displayPrefsForIndex, paneForIndex and viewForIndex, and the Files test also
// expects the list's selected row to equal kFilesPane. They therefore follow the order of the rows
// in the preferences list, and a pane moved there needs its number changed here.
constexpr long kMIDIPane = 4;
constexpr long kFilesPane = 3;
constexpr long kRenderingPane = 10;
constexpr long kLightingPane = 2;

// Both colours are compared as 0xRRGGBB: the wanted one is made opaque and its low alpha byte is
// shifted out, and the top byte of the grabbed pixel is never looked at. The tolerance holds for
// each channel by itself and is inclusive, so with 12 a channel of 0x80 matches 0x8C but not 0x8D.
bool nearRGB(uint32_t got, const ui::Color& want, int tolerance = 12) {
    const uint32_t w = want.withAlpha(1).rgba8() >> 8;
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// JEXO5 > Preferences... on the pane of that index, once its window is on screen (null, and the
// test told, otherwise).
template <class Pane>
Ref<Pane> openPreferencesPane(AppController& c, long index) {
    Ref<ui::MenuItem> appMenu = c.menu()->itemWithTitle("JEXO5");
    Ref<ui::MenuItem> prefsItem =
        appMenu && appMenu->submenu() ? appMenu->submenu()->itemWithTitle("Preferences...") : nullptr;
    // The item must be enabled as well as present, because a user could not open the window from a
    // greyed entry.
    if (!prefsItem || !prefsItem->isEnabled()) {
        ADD_FAILURE() << "no enabled JEXO5 > Preferences...";
        return nullptr;
    }
    prefsItem->performAction();
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    if (!prefs) return nullptr;
    // The pane is chosen before the wait, so once the window is exposed the caller can look for
    // that pane's controls in it.
    prefs->displayPrefsForIndex(index);
    Ref<ui::Window> window = prefs->window();
    if (!ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 20)) {
        ADD_FAILURE() << "the preferences window did not show";
        return nullptr;
    }
    // A pane of another class than the one asked for comes back as null, so callers assert the
    // result before they use it.
    return std::dynamic_pointer_cast<Pane>(prefs->paneForIndex(index));
}

// Output > New Test Pattern Layer on the empty canvas of a launch: the one layer.
Ref<Layer> newTestPatternLayer(AppController& c) {
    Ref<ui::MenuItem> output = c.menu()->itemWithTitle("Output");
    if (!output || !output->submenu()) return nullptr;
    output->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
    // The count is read straight after the action, so the menu item has to add its layer before
    // performAction returns. Exactly one layer is accepted: on a canvas that already held one the
    // result is null, which is why the callers launch with no layers.
    if (Canvas::mainCanvas()->layerArray()->count() != 1) return nullptr;
    return Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
}

bool isOn(const Ref<ui::Button>& b) { return b->state() == ui::ControlState::On; }
}  // namespace

TEST(NibPrefsXvfbTest, MIDIPreferencesUseThePanelButtonAndPopUp) {
    shell::installProviders();
    // Both settings are stored before the launch and differ from what the test ends with (false
    // becomes true, "Pad" becomes "Keys"), so a control that stored nothing could not pass.
    UserDefaults::standard().setObject("fourteenBitMIDI", Value(false));
    UserDefaults::standard().setObject("defaultMIDIClockSrc", Value("Pad"));
    devices::Options options = devices::Options::fromDefaults();
    // The loopback backend offers just the two sources added here, in this order, whatever MIDI
    // hardware the machine has. That lets the pop-up's titles be compared as an exact list further
    // down.
    auto backend = std::make_unique<midi::LoopbackMIDIBackend>();
    backend->addSource({"Pad", "Pad", "Pad"});
    backend->addSource({"Keys", "Keys", "Keys"});
    options.midiBackend = std::move(backend);
    // The devices start before the application controller is made, so the preferences find these
    // sources and not the machine's own. The options are moved from here and must not be used
    // afterwards.
    devices::startUp(std::move(options));
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    Ref<J5MIDIPrefsController> midi = openPreferencesPane<J5MIDIPrefsController>(*c, kMIDIPane);
    ASSERT_TRUE(midi);
    Ref<ui::Window> window = J5PrefsController::sharedController()->window();

    // The 14-bit switch: a toggle of its own model, drawn in the off fill, on after a click.
    const Ref<KXButton>& fourteen = midi->fourteenBitButton;
    ASSERT_TRUE(fourteen && fourteen->window() == window.get());
    Ref<ButtonUIObject> model = fourteen->buttonUIObject();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->buttonType(), ButtonUIObject::kToggle);
    EXPECT_EQ(model->title(), "14-bit controllers");
    EXPECT_FALSE(fourteen->boolValue());
    const Ref<ColorDict> colors = ButtonUIObject::_buttonColorDict();
    // Looks a fill up by its path in the button colours, here for a button that is neither
    // selected nor synced. The result is dereferenced at once, so the key has to exist.
    auto fill = [&](const char* key) { return *colors->colorAt({"unselected", "unsync", key}); };
    const int w = int(fourteen->bounds().width()), h = int(fourteen->bounds().height());
    std::vector<uint32_t> px;
    // Samples one pixel of the button's body, 6 from the left edge in the middle row. For a
    // control 100 wide and 20 high that is index 10 * 100 + 6 = 1006. A grab of any other size,
    // such as the empty one before the first poll, gives 0 and keeps the index within the vector.
    auto body = [&] { return px.size() == size_t(w * h) ? px[size_t(h / 2 * w + 6)] : 0u; };
    // Each poll grabs the screen anew and then judges the new pixels; the comma keeps that order.
    // Polling is needed because the control is drawn by a later render pass, not when the window
    // appears.
    EXPECT_TRUE(app->runUntil([&] { return px = onScreen(*fourteen), nearRGB(body(), fill("offFillColor")); }, 20))
        << std::hex << body();
    shellxvfb::click(*window, *fourteen, {6, double(h) / 2});
    EXPECT_TRUE(fourteen->boolValue());
    // The click has to reach three places: the control's own value, the flag read while running,
    // and the stored default. Each is checked, since any one could change without the others.
    EXPECT_TRUE(KXMIDIFourteenBitCCs.load());
    EXPECT_EQ(UserDefaults::standard().objectForKey("fourteenBitMIDI"), Value(true));
    EXPECT_FALSE(model->inspected()) << "a settings switch does not inspect";
    EXPECT_TRUE(app->runUntil([&] { return px = onScreen(*fourteen), nearRGB(body(), fill("onFillColor")); }, 20))
        << std::hex << body();

    // The clock source: the sources listed, the stored one selected, a pick stored.
    const Ref<KXPopUpButton>& clock = midi->defaultClockSourceButton;
    ASSERT_TRUE(clock && clock->window() == window.get());
    EXPECT_EQ(clock->allItemNames(), (std::vector<std::string>{"Pad", "Keys"}));
    EXPECT_EQ(clock->titleOfSelectedItem(), "Pad");
    const int cw = int(clock->bounds().width()), ch = int(clock->bounds().height());
    // The baseline is grabbed only after the control has rendered an image. Taken earlier it could
    // show an undrawn control, and the first drawing would then pass for the new title.
    ASSERT_TRUE(app->runUntil([&] { return clock->renderedImage() != nullptr; }, 20));
    std::vector<uint32_t> before;
    ASSERT_TRUE(app->runUntil([&] { return before = onScreen(*clock), before.size() == size_t(cw * ch); }, 20));
    std::vector<std::string> titles;
    // The handler takes the place of the user in the opened menu: it notes the titles offered and
    // returns the item to pick. It has to be installed before the click that opens the menu, and
    // it is removed right after because it refers to the local list of titles.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) titles.push_back(item->title());
        return menu.itemWithTitle("Keys");
    });
    shellxvfb::click(*window, *clock, {double(cw) / 3, double(ch) / 2});
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Pad", "Keys"}));
    EXPECT_EQ(clock->titleOfSelectedItem(), "Keys");
    EXPECT_EQ(UserDefaults::standard().stringForKey("defaultMIDIClockSrc"), "Keys");
    Ref<PopUpButtonUIObject> clockModel = clock->popUp();
    ASSERT_TRUE(clockModel);
    EXPECT_FALSE(clockModel->inspected());
    // Two conditions are needed: the pixels differ from the baseline, and the control has no
    // further redraw pending, so the change is not judged halfway through.
    EXPECT_TRUE(app->runUntil([&] { return onScreen(*clock) != before && !clock->needsExtraRedraw(); }, 20))
        << "the new title shows";

    window->orderOut();
    c->tearDown();
}

TEST(NibPrefsXvfbTest, TheFilesPaneListsTheTextAndImageSources) {
    shell::installProviders();
    // The composition is written before the launch so that the launch's scan of the folders finds
    // it; it is the one text source the test later counts.
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
    AssetMgrTXTIMG::tearDownMainInstance();  // the launch scans the folders again
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<AssetMgrTXTIMG> library = assettest::scannedTXTIMG();
    // The scan and the builds are both waited for, otherwise the menu made from the library could
    // still lack the entry that the pop-up is compared with.
    library->waitForBuilds();

    Ref<J5FilePrefsController> files = openPreferencesPane<J5FilePrefsController>(*c, kFilesPane);
    ASSERT_TRUE(files);
    Ref<ui::Window> window = J5PrefsController::sharedController()->window();
    for (const Ref<ui::PopUpButton>& popUp : {files->textStylePopUpButton, files->imageStylePopUpButton}) {
        ASSERT_TRUE(popUp && popUp->window() == window.get());
        EXPECT_FALSE(popUp->isHiddenOrHasHiddenAncestor());
    }
    const std::vector<std::string> texts = library->createMenuRepForTXTAssets()->allItemNames();
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 tests for a leading "Crawl", so whatever the library adds after the
    // name does not matter.
    EXPECT_EQ(texts.front().rfind("Crawl", 0), 0u);
    // The pop-up is polled because it may take in the library's list later than the pane is shown.
    // It must show the same titles in the same order as the library's own menu.
    EXPECT_TRUE(app->runUntil([&] { return files->textStylePopUpButton->itemTitles() == texts; }, 20))
        << ::testing::PrintToString(files->textStylePopUpButton->itemTitles());
    EXPECT_EQ(files->imageStylePopUpButton->itemTitles(), library->createMenuRepForIMGAssets()->allItemNames());
    // Nothing was picked in the pane, so this is the style stored by default: the first entry of
    // the list.
    EXPECT_EQ(UserDefaults::standard().stringForKey("FileDefaultTextStyle"), texts.front());
    // The pane shown from code has its row highlighted in the list.
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    EXPECT_EQ(prefs->listController()->tableView->selectedRow(), kFilesPane);
    // The custom size's fields and their labels show only with the custom size chosen.
    files->renderSizePopUpButton->selectItemAtIndex(2);
    // The selection and its action are two separate calls. The fields are checked right after with
    // no wait, so the action must show or hide them before it returns.
    files->renderSizePopUpButton->sendAction();
    for (const Ref<ui::TextField>& v : {files->renderSizeWidthTextField, files->xTextField,
                                        files->renderSizeHeightTextField, files->fpsLabelTextField}) {
        // Being unhidden is not enough, as a field outside any window could also report that. Each
        // one has to sit in the preferences window too.
        EXPECT_EQ(v->window(), window.get());
        EXPECT_FALSE(v->isHiddenOrHasHiddenAncestor()) << v->stringValue();
    }
    files->renderSizePopUpButton->selectItemAtIndex(0);
    files->renderSizePopUpButton->sendAction();
    EXPECT_TRUE(files->xTextField->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(files->fpsLabelTextField->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(shellxvfb::saveScreenshot(*window->contentView(), "prefs-files-sources"));
    window->orderOut();
    c->tearDown();
}

TEST(NibPrefsXvfbTest, SwitchingDisplayDrivenRenderingRebuildsTheLayers) {
    shell::installProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    const Ref<Layer> before = newTestPatternLayer(*c);
    ASSERT_TRUE(before);
    const std::string name = before->layerNameString();
    Ref<RenderingPrefsController> rendering = openPreferencesPane<RenderingPrefsController>(*c, kRenderingPane);
    ASSERT_TRUE(rendering && rendering->displayDrivenButton);
    // The loop sets the opposite of the present value and then the value itself. Starting from
    // false it runs true, false: both directions are covered whatever the default is, and the
    // setting ends as it was found.
    const bool was = RenderSettings::displayDrivenRenderer();
    for (const bool on : {!was, was}) {
        SCOPED_TRACE(on);
        // The old layer is fetched anew on each pass because the pass before replaced it. Holding
        // the reference keeps the old object alive, so the new layer cannot take its address and
        // the comparison of pointers below is meaningful.
        const Ref<Layer> old = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
        rendering->displayDrivenButton->performClick();
        EXPECT_EQ(RenderSettings::displayDrivenRenderer(), on);
        EXPECT_EQ(UserDefaults::standard().objectForKey("displayDrivenRenderer"), Value(on));
        ASSERT_EQ(Canvas::mainCanvas()->layerArray()->count(), 1u) << "the layer is not back";
        const Ref<Layer> now = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
        EXPECT_NE(now, old) << "the layer was not rebuilt";
        EXPECT_EQ(now->layerNameString(), name);
    }
    J5PrefsController::sharedController()->window()->orderOut();
    c->tearDown();
}

namespace {
// Who rendered the last "Main Output" frame, by the delete array of its thread.
class RenderingThreads : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    void tapReceiveChanged(KXTapReceive&) override {}
    // Runs on the thread that delivers the frame and asks for that thread's delete array, which
    // serves as its identity. The test thread reads the result meanwhile, hence the lock.
    void tapReceivedNewFrame(KXTapReceive&) override {
        std::lock_guard lock(m);
        last = RenderThread::threadDeleteArray();
    }
    // Returns a counted reference copied under the lock, so the array stays valid for the caller
    // even if the next frame replaces it at once.
    Ref<MutLockArray<Object>> lastArray() {
        std::lock_guard lock(m);
        return last;
    }
    std::mutex m;
    Ref<MutLockArray<Object>> last;
};

// The delete array of the display that drives the canvas render, or nullptr.
Ref<MutLockArray<Object>> drivingDisplayArray() {
    Ref<MutLockArray<Object>> array;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& display) {
        // True goes on to the next display and false ends the walk, so the first display that
        // drives the render gives the answer. With none the array stays null.
        if (!display->drivesCanvasRender()) return true;
        array = display->deleteArray();
        return false;
    });
    return array;
}
}  // namespace

TEST(NibPrefsXvfbTest, DisplaysDriveTheRenderFromLaunchUntilThePreferenceSaysOtherwise) {
    shell::installProviders();
    UserDefaults::standard().setObject("displayDrivenRenderer", true);
    RenderSettings::setDisplayDrivenRenderer(true);  // the canvas read its settings at an earlier launch
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    ASSERT_TRUE(newTestPatternLayer(*c));
    ASSERT_TRUE(RenderSettings::displayDrivenRenderer()) << "the launch keeps the setting";
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto threads = makeObject<RenderingThreads>();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
    receiver->setDelegate(threads);
    receiver->setWantsEveryFrame(true);
    // The same thread object is kept across both switches below and asked whether it is paused, so
    // the test also relies on the canvas keeping its render thread when the layers are rebuilt.
    const Ref<RenderThread> renderThread = Canvas::mainCanvas()->canvasRenderThread();
    auto renderedByTheDisplay = [&] {
        // The driving display is looked up again on every poll, since a switch may change which
        // display drives the render, or leave none.
        const Ref<MutLockArray<Object>> last = threads->lastArray(), driving = drivingDisplayArray();
        // The null check matters: before the first frame, with no driving display either, both
        // sides are null and would compare equal.
        return last && last == driving;
    };
    auto renderedByTheThread = [&] {
        const Ref<MutLockArray<Object>> last = threads->lastArray();
        return last && last == renderThread->deleteArray();
    };
    EXPECT_TRUE(app->runUntil(renderedByTheDisplay, 20)) << "the windowed tab's display renders the canvas";
    EXPECT_TRUE(renderThread->paused());

    Ref<RenderingPrefsController> rendering = openPreferencesPane<RenderingPrefsController>(*c, kRenderingPane);
    ASSERT_TRUE(rendering && rendering->displayDrivenButton);
    EXPECT_TRUE(isOn(rendering->displayDrivenButton));
    rendering->displayDrivenButton->performClick();
    ASSERT_FALSE(RenderSettings::displayDrivenRenderer());
    // The wait covers frames still coming from the former renderer: the recorded array names the
    // display until the canvas's own thread has delivered a frame.
    EXPECT_TRUE(app->runUntil(renderedByTheThread, 20)) << "off: the canvas's own thread renders";
    EXPECT_FALSE(renderThread->paused());
    rendering->displayDrivenButton->performClick();
    ASSERT_TRUE(RenderSettings::displayDrivenRenderer());
    EXPECT_TRUE(app->runUntil(renderedByTheDisplay, 20)) << "on again: the display renders";
    EXPECT_TRUE(renderThread->paused());

    // The receiver is shut down before the teardown, so that no late frame is reported to the
    // delegate while the canvas goes away.
    receiver->prepareToBeDeleted();
    J5PrefsController::sharedController()->window()->orderOut();
    c->tearDown();
}

TEST(NibPrefsXvfbTest, RestoreDefaultsWritesTheRenderersDefaultsAndRebuildsTheLayers) {
    shell::installProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    const Ref<Layer> before = newTestPatternLayer(*c);
    ASSERT_TRUE(before);
    Ref<RenderingPrefsController> rendering = openPreferencesPane<RenderingPrefsController>(*c, kRenderingPane);
    ASSERT_TRUE(rendering && rendering->restoreDefaultsButton);
    Ref<ui::Window> window = J5PrefsController::sharedController()->window();
    EXPECT_EQ(rendering->restoreDefaultsButton->window(), window.get());
    EXPECT_FALSE(rendering->restoreDefaultsButton->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(rendering->restoreDefaultsButton->title(), "Restore Defaults");

    // Choices away from what this machine's renderer gives.
    const GPURenderingDefaults gpu = KXStatChecker::defaultsForRenderer(KXStatChecker::gpuRendererName());
    // Picks a mode that is certain to differ from the default: a default of 2 gives 1, and 0 or 1
    // gives 2. Without a difference, restoring the defaults could not be told from doing nothing.
    const long otherMode = gpu.displayOutputMode == 2 ? 1 : 2;
    rendering->fenceMatrix->clickRow(otherMode);
    ASSERT_EQ(UserDefaults::standard().integerForKey("displayOutputMode"), otherMode);
    // Clicks only if the button agrees with the default. With a default of true and the button on,
    // the click turns it off; if it is off already, a click would bring it back to the default.
    if (isOn(rendering->doubleBufferButton) == gpu.doubleBufferedOutputs) rendering->doubleBufferButton->performClick();
    ASSERT_NE(RenderSettings::doubleBufferedOutputs(), gpu.doubleBufferedOutputs);

    const Ref<Layer> old = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    rendering->restoreDefaultsButton->performClick();
    // One press must bring the stored values, the controls and the values in effect back together,
    // so the checks below cover each of them and not just the stored ones.
    EXPECT_EQ(UserDefaults::standard().integerForKey("displayOutputMode"), gpu.displayOutputMode);
    EXPECT_EQ(rendering->fenceMatrix->selectedRow(), gpu.displayOutputMode);
    EXPECT_EQ(UserDefaults::standard().objectForKey("doubleBufferedOutputs"), Value(gpu.doubleBufferedOutputs));
    EXPECT_EQ(RenderSettings::doubleBufferedOutputs(), gpu.doubleBufferedOutputs);
    EXPECT_EQ(isOn(rendering->doubleBufferButton), gpu.doubleBufferedOutputs);
    EXPECT_EQ(isOn(rendering->vblButton), gpu.vblSync);
    ASSERT_EQ(Canvas::mainCanvas()->layerArray()->count(), 1u) << "the layer is not back";
    const Ref<Layer> now = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    EXPECT_NE(now, old) << "the layer was not rebuilt";
    EXPECT_EQ(now->layerNameString(), before->layerNameString());
    window->orderOut();
    c->tearDown();
}

TEST(NibPrefsXvfbTest, TheGPUChoiceIsKeptAndTheOutputModeReachesAnOpenOutputWindow) {
    shell::installProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // A layer whose frames keep coming, for the window to draw frame after frame.
    Ref<Layer> ticking = Layer::create();
    // A source that keeps ticking is needed because the test counts drawn frames; a still picture
    // could leave the counter standing.
    ticking->srcController()->setFilePlayer(TickingSource::make({64, 48}, {0, 0, 255, 255}));
    ticking->setLayerSize({64, 48});
    ASSERT_TRUE(ticking->setLayerName("Ticking"));
    Canvas::mainCanvas()->insertLayers({ticking}, 0, nullptr);
    // Output > Output Setup > Windowed: an output window drawing.
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    Ref<ui::Button> windowed = shellxvfb::findSubview<ui::Button>(
        setup->window()->contentView(), [](ui::Button& b) { return b.title() == "Windowed"; });
    ASSERT_TRUE(windowed);
    windowed->performClick();
    Ref<CanvasWindowGLView> view;
    // Finds the output window's view afresh on each poll. Clearing it first means a view from an
    // earlier poll cannot stand in for a window that has since closed, and more than two frames
    // show that drawing goes on after the first.
    auto drawing = [&] {
        view.reset();
        Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
            if (auto w = d->windowArray()->lockFirstObject())
                if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window())) view = win->canvasView();
        });
        return view && view->framesDrawn() > 2;
    };
    ASSERT_TRUE(app->runUntil(drawing, 20)) << "no output window drawing";
    setup->window()->orderOut();

    Ref<RenderingPrefsController> rendering = openPreferencesPane<RenderingPrefsController>(*c, kRenderingPane);
    ASSERT_TRUE(rendering);
    Ref<ui::Window> window = J5PrefsController::sharedController()->window();

    // The GPU pop-up: EGL's devices when it offers several, else the one renderer; a choice is
    // kept for the next start, with the restart alert.
    const Ref<ui::PopUpButton>& gpu = rendering->gpuPickerPUB;
    ASSERT_TRUE(gpu && gpu->window() == window.get());
    EXPECT_FALSE(gpu->isHiddenOrHasHiddenAncestor());
    const std::vector<std::string> devices = gl::deviceNames();
    const std::vector<std::string> titles = gpu->itemTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles, GLVirtualScreen::rendererNames());
    // With fewer than two EGL devices the pop-up names the renderer instead, so the device names
    // are compared only when there are several to choose from.
    if (devices.size() > 1) {
        EXPECT_EQ(titles, devices);
    }
    EXPECT_EQ(gpu->indexOfSelectedItem(), GLVirtualScreen::currentVirtualScreenIndex());
    // The answer is set before the pick because the alert comes up within it, and would otherwise
    // wait for a user. It is cleared right after so that later alerts are not answered by it.
    setAlertTestAnswer(kAlertDefaultReturn);  // "OK" to the restart alert
    // The list was asserted not to be empty, so this is never -1. On a machine with one renderer
    // it is 0, and the pick then checks the storing alone.
    const int last = int(titles.size()) - 1;
    gpu->noteActivated(last);  // the widget's own report of a pick
    clearAlertTestAnswer();
    EXPECT_EQ(GLVirtualScreen::currentVirtualScreenIndex(), last);
    // The choice is stored by name and by index, and the two must denote the same entry.
    EXPECT_EQ(UserDefaults::standard().stringForKey(GLVirtualScreen::kRendererNameKey), titles.back());
    EXPECT_EQ(UserDefaults::standard().integerForKey(GLVirtualScreen::kRendererIndexKey), last);

    // The display output mode: the open window paces its frames by it and keeps drawing.
    const Ref<CanvasWindowGLView> open = view;
    for (const long row : {2L, 1L, 0L}) {
        SCOPED_TRACE(row);
        rendering->fenceMatrix->clickRow(row);
        EXPECT_EQ(UserDefaults::standard().integerForKey("displayOutputMode"), row);
        // The count is read after the mode was chosen, so only later frames count. From 10 drawn
        // the wait ends at 14 or more, and only once the view has taken the new mode over.
        const uint64_t drawn = open->framesDrawn();
        EXPECT_TRUE(app->runUntil([&] { return open->fenceMode() == row && open->framesDrawn() > drawn + 3; }, 20))
            << "mode " << open->fenceMode() << ", frames " << open->framesDrawn() - drawn;
    }
    // This poll also looks the view up again, which gives the comparison below something to test:
    // a window remade along the way would yield a different view.
    EXPECT_TRUE(app->runUntil(drawing, 20));
    EXPECT_EQ(view, open) << "the window was not remade";

    window->orderOut();
    // The outputs go first, then the layer they were drawing, then the application.
    Canvas::mainCanvas()->loadDisplayArray({});
    Canvas::mainCanvas()->deleteLayer(ticking);
    c->tearDown();
}

// The Lighting pane's port tables reorder by dragging a row above another: the ports move in
// the DMX manager's list (their addresses with them); a drag's data from elsewhere moves nothing.
TEST(NibPrefsXvfbTest, LightingPortsReorderByDraggingRows) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<J5DMXManager> dmx = devices::running().dmx;
    ASSERT_TRUE(dmx);
    while (!dmx->dedicatedInputs().empty()) dmx->deletePort(dmx->dedicatedInputs().back());
    // Each port gets its own subnet, which acts as its label: the order of the list can then be
    // read as 1, 2, 3.
    for (int subNet : {1, 2, 3}) {
        Ref<J5DMXPort> port = dmx->createNewDedicatedInput();
        ASSERT_TRUE(port);
        port->setSubNet(subNet);
    }
    ASSERT_TRUE(openPreferencesPane<PrefsPane>(*c, kLightingPane));
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    // The first table of the pane is the inputs table.
    Ref<KXNSTableView> inputs = shellxvfb::findSubview<KXNSTableView>(prefs->viewForIndex(kLightingPane));
    ASSERT_TRUE(inputs && inputs->window());
    // The ports were made through the manager and not through the table, so the table is told to
    // read them again before its rows are counted and dragged.
    inputs->reloadData();
    ASSERT_EQ(inputs->numberOfRows(), 3);
    // Reads the order from the manager and not from the table, so a drag that only changed the
    // display would fail.
    auto subNets = [&] {
        std::vector<int> out;
        for (const Ref<J5DMXPort>& p : dmx->dedicatedInputs()) out.push_back(p->subNet());
        return out;
    };
    // Row 2 is dropped above row 0: the list 1, 2, 3 gives up its 3, which goes in front, and
    // becomes 3, 1, 2.
    ASSERT_TRUE(rowdrag::moveRow(*inputs, 2, 0));
    EXPECT_EQ(subNets(), (std::vector<int>{3, 1, 2}));
    // The target is a gap between rows, counted before the row is taken out. Three rows have gaps
    // 0 to 3, so 3 means the end, and 3, 1, 2 becomes 1, 2, 3 again.
    ASSERT_TRUE(rowdrag::moveRow(*inputs, 0, 3));  // below the last row
    EXPECT_EQ(subNets(), (std::vector<int>{1, 2, 3}));
    Ref<ui::Pasteboard> foreign = ui::Pasteboard::pasteboardWithUniqueName();
    // The pasteboard has the table's own drag type and a row that exists. If the data alone
    // decided, row 2 would move to the top and give 3, 1, 2; the drop must be refused because no
    // drag began in this table.
    foreign->declareTypes({J5LightingPrefsController::kInputDragType});
    foreign->setPropertyList(Value::dictionary({{"draggedRow", Value(int64_t(2))}}),
                             J5LightingPrefsController::kInputDragType);
    EXPECT_FALSE(rowdrag::dropAbove(*inputs, foreign, 0)) << "no drag of this table started";
    EXPECT_EQ(subNets(), (std::vector<int>{1, 2, 3}));
    while (!dmx->dedicatedInputs().empty()) dmx->deletePort(dmx->dedicatedInputs().back());
    c->tearDown();
}
