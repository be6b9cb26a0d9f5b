/*
 * Starts the application, connects its modules, owns the main menu and windows, and takes it all
 * down again. launch() shows the main window first and queues the rest: startUp() for the
 * services, startUpInterface() for menus and inspectors, then delayedLaunch() on a timer, which
 * opens the files asked for meanwhile. Until then finishedLaunching_ sends file requests to a
 * queue guarded by queueLock_. Modules reach the application through hooks set in installSeams(),
 * many of which tearDown() resets. Quitting passes through applicationShouldTerminate() and
 * applicationWillTerminate().
 */
#include "app/shell/startup/AppController.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <typeinfo>

#include "app/assets/AssetButtonController.h"
#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/CompModeButtonController.h"
#include "app/assets/SourceElements.h"
#include "app/audio/KXAudioManager.h"
#include "app/control/datasources/BuiltInDS.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/ControlInspectors.h"
#include "app/control/inspectors/WorkspaceDSOutlineViewCtrlr.h"
#include "app/control/inspectors/WorkspaceDSView.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/BoolTabReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/control/top/ControlTick.h"
#include "app/devices/ALinkShim.h"
#include "app/devices/DMXSenderInspector.h"
#include "app/devices/Devices.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/MIDISenderInspector.h"
#include "app/devices/OSCSenderInspector.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/effects/qc/QCCompHolder.h"
#include "app/effects/qc/QCUtils.h"
#include "app/effects/views/VidFXChainInspector.h"
#include "app/effects/vuo/KXVuoCompilingProgress.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/ColorItemInspector.h"
#include "app/elements/inspectors/LPInspector.h"
#include "app/elements/inspectors/MBGInspector.h"
#include "app/elements/inspectors/MSGInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/elements/inspectors/TextItemInspector.h"
#include "app/elements/position/PositionUI.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleUI.h"
#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserServices.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileInspector.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/filebrowser/FileRelinkingWindow.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileLayerItem.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXKQueueCenter.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/oscquery/ControlSurfaceNotices.h"
#include "app/oscquery/OSCQuery.h"
#include "app/oscquery/OSCQueryBrowserController.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/previews/AssetRefCompModeInspector.h"
#include "app/players/previews/FilePlayerPreviewSource.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/players/sources/movie/MovieQuantizer.h"
#include "app/players/sources/movie/PreloadedMovieHolder.h"
#include "app/players/sources/receiver/MediaPlayerReceiver.h"
#include "app/plugins/audioanalysis/AAInspectors.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockPass.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/plugins/composition/KXQCPlugin.h"
#include "app/plugins/composition/KXVuoPlugin.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/plugins/utility/VideoBufferPlugin.h"
#include "app/project/KXMasterPresetInspector.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileManager.h"
#include "app/project/TemplateFileManager.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerWinUIController.h"
#include "app/render/quads/CompositeeQuadVertex.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderServices.h"
#include "app/render/taps/SyphonController.h"
#include "app/shell/application/ProjectClosing.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/application/TheApplication.h"
#include "app/shell/checks/KXStatChecker.h"
#include "app/shell/checks/SystemChecks.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/panels/EasterEggGammaWave.h"
#include "app/shell/panels/JEXOPanel.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/reporting/KXBugReporter.h"
#include "app/shell/reporting/ReportingStartUp.h"
#include "app/shell/startup/DemoProject.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/OpenProbe.h"
#include "app/shell/startup/StartingPointWindow.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/inspectors/ButtonPresetInspector.h"
#include "app/uiobjects/inspectors/SliderPresetInspector.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/LowLevelInspection.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/numfx/NumFXObjectView.h"
#include "app/video_io/CaptureInput.h"
#include "app/video_io/CaptureInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/audio/AlsaAudioBackend.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/KXLogger.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/basics/ScanGuard.h"
#include "platform/capture/X11ScreenWatcher.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hid/PowerAssertion.h"
#include "platform/ui/Event.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowPlacement.h"

// Menu items for several of these hooks are enabled by installed() while makeMainMenu() runs, so
// an implementation installed later leaves its item disabled. openFileNow() also asks installed(),
// to tell a missing implementation from an opener that refused the file.
Hook<bool(const std::string&)> ShellProviders::openProject("ShellProviders::openProject", false);
Hook<bool(const std::string&)> ShellProviders::openProjectAsNew("ShellProviders::openProjectAsNew", false);
Hook<void()> ShellProviders::newProject("ShellProviders::newProject");
Hook<bool(const std::vector<std::string>&)> ShellProviders::appendFilesToFirstPage(
    "ShellProviders::appendFilesToFirstPage", false);
Hook<void()> ShellProviders::openProjectPanel("ShellProviders::openProjectPanel");
Hook<void()> ShellProviders::saveProject("ShellProviders::saveProject");
Hook<void()> ShellProviders::saveProjectAs("ShellProviders::saveProjectAs");
Hook<void()> ShellProviders::revertProject("ShellProviders::revertProject");
Hook<void()> ShellProviders::showPreferences("ShellProviders::showPreferences");
Hook<std::vector<std::string>()> ShellProviders::recentProjects("ShellProviders::recentProjects");
Hook<bool()> ShellProviders::projectHasUnsavedChanges("ShellProviders::projectHasUnsavedChanges", false);

namespace {
// A folder watch of the asset libraries, held by the library that asked for it.
class FolderWatch : public Object, public KXKQueueCenterDelegate {
    friend struct ::ObjectFactory;

public:
    // Returned as a plain Object, so a library can hold the watch without knowing its type.
    static Ref<Object> watch(const std::string& folder, std::function<void(const std::string&)> changed) {
        Ref<FolderWatch> w = makeObject<FolderWatch>(std::move(changed));
        KXKQueueCenter::addObserverForPath(w, folder);
        return w;
    }
    // Passes on the path alone; the other two values of the notice are dropped, so a library
    // cannot tell from the call what kind of change it was.
    void fileChanged(const std::string& path, uint32_t, const std::string&) override { changed_(path); }

protected:
    explicit FolderWatch(std::function<void(const std::string&)> changed) : changed_(std::move(changed)) {}

private:
    std::function<void(const std::string&)> changed_;
};

// Keys in the user defaults for the three window frames. saveWindowFrames() and
// restoreWindowFrames() share them, so renaming one forgets the places users have stored.
constexpr const char* kMainWindowFrameKey = "mainWindow";
constexpr const char* kWorkspaceFrameKey = "workspaceInspectorWindow";
constexpr const char* kInspectorFrameKey = "inspectorWindow";

// A function-local static is made at first use, so the lock is ready even for a caller that runs
// before this file's globals are initialised. It guards mainSlot().
std::mutex& mainLock() {
    static std::mutex m;
    return m;
}
// Weak, so that the slot does not keep the controller alive: mainInstance() gives null once the
// last owner has let go. Hold mainLock() while touching it.
WeakRef<AppController>& mainSlot() {
    static WeakRef<AppController> slot;
    return slot;
}

// The display-sleep assertion held from the launch to the termination, one a process (main
// thread). The take runs on the assertion's own thread: the bus round trips (authentication,
// hello, the call) would otherwise sit on the launch's path, up to the bound when the bus hangs.
Ref<PowerAssertion>& noDisplaySleepAssertionID() {
    static Ref<PowerAssertion> slot;
    return slot;
}

void takeNoDisplaySleepAssertion() {
    // The slot is filled before the take has succeeded, so a second call does nothing even while
    // the first is under way or after it has failed.
    if (noDisplaySleepAssertionID()) return;
    noDisplaySleepAssertionID() = PowerAssertion::make();
    noDisplaySleepAssertionID()->createInBackground(
        "JEXO5", "JEXO is running.", [](bool held, const std::string& error) {
            if (held)
                KXLog("JEXO5 keeps the display awake while it runs");
            else
                KXLog("\t\terr making no-sleep assertion in applicationDidFinishLaunching: %s", error.c_str());
        });
}

// Waits for a take still on its way; idempotent.
void releaseNoDisplaySleepAssertion() {
    // Moving the reference out empties the slot before release() is called. A second call then
    // finds nothing, and a shell started later in this process can take a new assertion.
    if (Ref<PowerAssertion> assertion = std::move(noDisplaySleepAssertionID())) assertion->release();
}

// Without a screen the frame is empty, and contains() then answers false for whatever window is
// tested against it.
gfx::Rect firstScreenFrame() {
    std::vector<Ref<ui::Screen>> screens = ui::Screen::screens();
    return screens.empty() ? gfx::Rect() : screens.front()->frame();
}

// Touching edges count as inside: on a screen 1920 wide, a window 320 wide at x 1600 ends at
// exactly 1920 and is contained, while at x 1601 it is not. An empty inner rectangle is not
// contained.
bool contains(const gfx::Rect& outer, const gfx::Rect& inner) {
    return inner.size.width > 0 && inner.size.height > 0 && inner.origin.x >= outer.origin.x &&
           inner.origin.y >= outer.origin.y && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

// Gives the extension without its dot and in lower case, so "Show.JEXO5" yields "jexo5". A name
// that is nothing but a dot and letters, such as ".jexo5", has no extension by the rules of
// std::filesystem and yields "".
std::string extensionOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // plain char can hold for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Why a path cannot be opened, or "" when it is a readable file.
std::string unreadableReason(const std::string& path) {
    // The error code selects the overloads that do not throw: a path whose parent cannot be
    // searched is then reported as missing instead of ending the call with an exception.
    std::error_code ec;
    if (path.empty()) return "no path was given";
    if (!std::filesystem::exists(path, ec)) return "no such file";
    // Asked before access(), because a folder can pass the read test and would otherwise count as
    // an openable file.
    if (std::filesystem::is_directory(path, ec)) return "it is a folder";
    if (access(path.c_str(), R_OK) != 0) return "it is not readable";
    return "";
}

std::string unopenableMessage(const std::string& path, const std::string& why) {
    return "JEXO5 cannot open \"" + path + "\": " + why + ".";
}

// A sender that is null or no menu item is ignored, so the menu actions can be called from code as
// well.
void flipState(Object* sender, bool on) {
    if (auto* item = dynamic_cast<ui::MenuItem*>(sender))
        item->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}
}  // namespace

// ---- construction and start-up ---------------------------------------------------------------

Ref<AppController> AppController::makeMainInstance() {
    auto self = makeObject<AppController>();
    // The controller is registered before any start-up work, so code reached from startUp()
    // already finds it through mainInstance().
    std::lock_guard<std::mutex> guard(mainLock());
    mainSlot() = self;
    return self;
}

// The direct way up, in one call: services, interface and preferences. It neither shows the main
// window nor starts the delayed launch; launch() is the way that does.
Ref<AppController> AppController::init() {
    Ref<AppController> self = makeMainInstance();
    self->startUp();
    self->startUpInterface();
    self->makePreferences();
    return self;
}

// Puts the main window on the screen before the slow work, which is queued on the main queue. The
// prefetch searches from the back because of several projects the last one wins: for a.jexo5,
// b.mov, c.jexo5 it reads c.jexo5, the same one applicationOpenFile() keeps for the launch.
Ref<AppController> AppController::launch(const std::vector<std::string>& files) {
    // The project the launch opens (the last one named) is read while the windows come up.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (extensionOf(*it) == kProjectExtension) {
            ProjectFileManager::prefetch(*it);
            break;
        }
    Ref<AppController> self = makeMainInstance();
    self->showMainWindow();
    WeakRef<AppController> weak = self;
    dispatch::async(dispatch::main(), [weak, files] {
        // The block holds the controller weakly: if the shell is let go before the queue gets
        // here, there is nothing left to start.
        Ref<AppController> c = weak.lock();
        if (!c) return;
        // A new user's panes store their fallbacks one by one: the file is written once, at the
        // end of launch finishing.
        UserDefaults::Batch batch(UserDefaults::standard());
        c->startUp();
        // Comes after startUp(), which clears finishedLaunching_, so these files are queued for
        // delayedLaunch() and not opened before the menus and inspectors exist.
        for (const std::string& file : files) c->applicationOpenFile(file);
        c->applicationDidFinishLaunching();
    });
    return self;
}

Ref<AppController> AppController::mainInstance() {
    std::lock_guard<std::mutex> guard(mainLock());
    return mainSlot().lock();
}

void AppController::installItemInspectors() {
    SliderInspector::install();
    ButtonInspector::install();
    TextItemInspector::install();
    ButtonPresetInspector::install();
    LPInspector::install();
    PUBInspector::install();
    MBGInspector::install();
    MSGInspector::install();
    ColorUIInspector::install();
    ColorWheelInspector::install();
    iteminspectors::installLearnFollowUp();
}

// Brings up what works without the menus and inspectors. The order carries dependencies: hooks the
// asset libraries need come before the canvas that makes those libraries, the device managers
// before the OSCQuery server that sits on them, and the file manager before the note that
// prefetched projects may use the library.
void AppController::startUp() {
    TheApplication::initialize();
    KXStatChecker::initialize();
    KXStatChecker::computeMaxFileHandlerCount();
    // The asset libraries watch their folders from their first use, which the canvas makes: the
    // composition-mode library rescans when a GLSL mode is added to or changed in its folder, the
    // video-effect library when a shader or composition is added to its folders.
    AssetMgrCompModes::folderWatcher.install(FolderWatch::watch);
    AssetMgrVidFX::folderWatcher.install(FolderWatch::watch);
    VidFXChainManager::resourceLocator.install(AssetMgrVidFX::relocatedResource);
    AssetMgrTXTIMG::folderWatcher.install(FolderWatch::watch);
    // A composition mode chosen in the Assets tab shows in its inspector; the asset previews
    // play their sources in file players.
    AssetRefCompModeInspector::installAsInspector();
    FilePlayerPreviewSource::installAsMaker();
    // A slider's "Use Num FX Asset" lists the number-effect library's assets.
    SliderUIObjectControl::numFXAssetMenu.install([] { return AssetMgrNumFX::mainInstance()->createMenuForAssets(); });
    // Vuo compositions run from builds kept in the user folder's compile cache.
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder());
    // A shell torn down before in this process stopped the GL views' draw thread.
    ThreadedCallbackSpriteGLView::allowDrawThread();
    // Makes the asset libraries on the way, so the watcher and locator hooks above have to be
    // installed by now.
    canvascontrol::start();
    // From here until delayedLaunch() sets it, applicationOpenFile() queues its files. It is
    // cleared here as well as at construction, so each start-up begins in the queueing state.
    finishedLaunching_ = false;
    // Renames in the address space come back to this controller through nodeRenamed(). The main
    // address space outlives the shell, which is why tearDown() takes the delegate out again.
    OSCAddressSpace::mainAddressSpace()->setDelegate(
        std::static_pointer_cast<OSCAddressSpaceDelegateProtocol>(selfRef<AppController>()));
    installSeams();
    // The MIDI, OSC and DMX managers, then the OSCQuery server on the OSC manager.
    devices::startUp();
    oscquery::startUp();
    // The media library: the file manager makes and loads the root and its top level.
    KXFileManager::defaultManager();
    // A project read ahead of the launch's open may make its clips' movies now.
    ProjectFileManager::libraryReady();
}

// Reached directly from init() and from applicationDidFinishLaunching(); the flag lets the first
// call do the work, since a second pass would add a second menu and second observers.
void AppController::startUpInterface() {
    if (interfaceStarted_) return;
    interfaceStarted_ = true;
    // A new user's inspectors and panes store their fallbacks one by one: the file is written once.
    UserDefaults::Batch batch(UserDefaults::standard());
    MIDISenderInspector::install();
    OSCSenderInspector::install();
    DMXSenderInspector::install();
    controlinspectors::install();
    // The number-effect library fills the chain inspector's asset pop-up.
    AssetMgrNumFX::mainInstance()->refreshChainInspector();
    // The video-effect library fills the effect chain inspector's "Add Asset" pop-up.
    if (auto chains = std::dynamic_pointer_cast<VidFXChainInspector>(VidFXChain::classInspector())) {
        // Made after the item inspectors of the control modules and before the window of the
        // inspectors exists: the chain inspector gets a controller that fills its own pop-up
        // button.
        Ref<VidFXButtonController> assets = VidFXButtonController::make();
        assets->setPopUpButton(chains->assetFXPopUpButton());
        chains->setAssetFXButtonController(assets);
    }
    SliderPresetInspector::install();
    installItemInspectors();
    startAudio();
    ProjCanvas::mainInstance();
    // The control views' redraw loop runs from launch; the preferences set its rate.
    const double interval = itemRenderingInterval(UserDefaults::standard().objectForKey("itemRenderingFPS"));
    // What the redraw loop refers to: a small object with a plain pointer back to the controller.
    // The controller owns it through uiItemRenderTarget_ and the loop has it weakly. The pointer
    // stays valid during a tick because tearDown() stops the loop and waits for it.
    struct RenderTarget : Object {
        AppController* controller = nullptr;
    };
    auto target = makeObject<RenderTarget>();
    target->controller = this;
    uiItemRenderTarget_ = target;
    // The loop is made here but not started; applicationDidFinishLaunching() starts it after the
    // main window is up. The preferences get the same loop object, to change its rate.
    uiItemRenderLoop_ = KXThreadLoop::initWithTimeInterval(interval, WeakRef<RenderTarget>(target),
                                                           [](RenderTarget& t) { t.controller->_renderAllUIItems(); });
    // The preferences window controller is made at the end of the launch, once the main window
    // and its inspectors are up (makePreferences); its menu item may ask for it before.
    ShellProviders::showPreferences.install([weak = weakSelf<AppController>()] {
        Ref<AppController> self = weak.lock();
        if (!self) return;
        self->makePreferences();
        if (Ref<J5PrefsController> prefs = J5PrefsController::sharedController()) prefs->showWindow();
    });
    gammaWave_ = EasterEggGammaWave::init(EasterEggGammaWave::displayBackend());
    // Two orders matter here. The menu comes after the showPreferences hook, because
    // Preferences... is enabled by that hook being installed. It comes before makeWindows(),
    // because the main window takes menu_ when it is made.
    makeMainMenu();
    makeWindows();
    WeakRef<AppController> weak = weakSelf<AppController>();
    // The token keeps the observation alive, and tearDown() ends it by assigning an empty one. A
    // notice may be posted from another thread, so the change to the menu item is taken to the
    // main thread, with the controller looked up again there.
    hardwareLearnToken_ = NotificationCenter::defaultCenter().addObserver(
        "HardwareLearnFlagChangedNotification", nullptr, [weak](const Notification&) {
            Ref<AppController> self = weak.lock();
            if (!self) return;
            dispatch::asyncMainOrNow([weak] {
                if (Ref<AppController> s = weak.lock()) s->hardwareLearnFlagChanged();
            });
        });
    recentProjectsToken_ = NotificationCenter::defaultCenter().addObserver(
        ProjectFileManager::kRecentProjectsChangedNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (Ref<AppController> s = weak.lock()) s->populateRecentProjectsMenu();
            });
        });
    ui::Application::sharedApplication()->setDelegate(
        std::static_pointer_cast<ui::ApplicationDelegate>(selfRef<AppController>()));
    KXLog("JEXO5 services up: canvas %s", RenderContext::current() ? "made" : "missing");
}

// Asked for by init(), by the end of applicationDidFinishLaunching() and by the menu hook; the
// first caller makes the controller and the others return. The tornDown_ test keeps a late call
// from making one after tearDown() has removed it.
void AppController::makePreferences() {
    if (tornDown_ || J5PrefsController::sharedController()) return;
    const devices::Managers managers = devices::running();
    // Its panes store a new user's fallbacks one by one: the file is written once.
    UserDefaults::Batch batch(UserDefaults::standard());
    // The managers have to be running, so startUp() comes first, and startUpInterface() must have
    // made the redraw loop that is passed along.
    J5PrefsController::installShared(
        {managers.midi, managers.osc, managers.dmx, OSCAddressSpace::mainAddressSpace(), uiItemRenderLoop_});
}

// The backend is chosen before either audio manager is handed one, because both take whatever
// AudioDeviceBackend::current() returns at that moment.
void AppController::startAudio() {
    // The sound cards through ALSA; tests keep the clock-driven null devices.
    if (!paths::underTest()) AudioDeviceBackend::setCurrent(AlsaAudioBackend::make());
    if (Ref<KXSystemAudioManager> audio = KXSystemAudioManager::defaultManager()) {
        audio->useBackend(AudioDeviceBackend::current());  // a shell started again may bring another
        audio->setEnableSystemDevices(true);
    }
    // The application's device registry: every device registered before any window opens.
    KXBuiltInAudioDevicesController::defaultController()->useBackend(AudioDeviceBackend::current());
}

// Every key the windows and panels pass on becomes a message below /Key; Esc leaves full
// screen on the main screen.
void AppController::installKeyInput() {
    appservices::keyPressed.install(KXUIObjectControl::keyPressed);
    KXUIObjectControl::leaveMainScreenFullscreen.install([] {
        if (CanvasWindowGLView::mainScreenIsFullscreen()) CanvasWindowGLView::leaveMainScreenFullscreen();
    });
}

namespace {
// The inspectors of low-level items, every class's but except's (none when null).
void uninspectLowLevelItems(const std::type_info* except) {
    // The excluded class is passed to both calls, since they deal with different sets of classes:
    // leaving it out of one would uninspect the very item that was just selected.
    lowlevelinspection::uninspectLowLevelUIItemsExcept(except);
    lowlevelinspection::uninspectAllBut<CompositeeQuadVertex, ColorUI, ColorWheel, StringElementTextField>(except);
}

// Clocks follow MIDI sources by name, offer them in their settings and share their tempo
// through Ableton Link.
void installClockServices() {
    ClockDS::linkFactory.install([]() -> Ref<ClockLinkProtocol> { return ALinkShim::make(); });
    // A clock may have stored either form of a source's name. The full name is tried first because
    // it is the more specific one, then the plain name; without a manager or a match the result is
    // "".
    ClockDS::midiSourceFullName.install([](const std::string& name) {
        Ref<J5MIDIManager> midi = J5MIDIManager::mainManager();
        if (!midi) return std::string();
        auto found = midi->findSourceNodeWithFullName(name);
        if (!found) found = midi->findSourceNodeNamed(name);
        return found ? found->fullName : std::string();
    });
    ClockSettingsInspector::midiSources.install([] {
        std::vector<std::pair<std::string, std::string>> sources;
        if (Ref<J5MIDIManager> midi = J5MIDIManager::mainManager())
            for (const auto& source : midi->sourceArray()) sources.push_back({source.name, source.fullName});
        return sources;
    });
}

// Timecode plug-ins run in the clock pass and read the frame rate of a MIDI source's timecode.
void installTimecodeServices() {
    TimecodePlugin::installServices();
    // Gives 0.0 while there is no MIDI manager, so the receiver must treat 0 as no rate known.
    TimecodePluginReceiver::mtcFrameRate.install([](const std::string& fullName) {
        Ref<J5MIDIManager> midi = J5MIDIManager::mainManager();
        return midi ? midi->mtcFrameRate(fullName) : 0.0;
    });
}

// Capture recordings and stills go to the page the input's tab chose, else the first media page.
void installCaptureFilingServices() {
    CaptureInput::fileDidWrite.install([](const std::string& path, const std::string& chosen) {
        // Making the clips happens on a background queue, so whoever finished the recording is not
        // held up by it. Path and page name are captured by value, as the caller's strings may be
        // gone by then.
        dispatch::async(dispatch::global(), [path, chosen] {
            Ref<KXPageController> pages = KXPageController::defaultController();
            // The first media page with the chosen name wins. An entry of that name that is no
            // media page leaves page null, and the search goes on. With no name chosen or no
            // match, the first media page is taken; without a page controller the file stays on
            // disk and is not filed.
            Ref<KXMediaPage> page;
            for (const Ref<KXFile>& p : pages ? pages->contents() : std::vector<Ref<KXFile>>{})
                if (!chosen.empty() && p->name() == chosen && !page) page = std::dynamic_pointer_cast<KXMediaPage>(p);
            if (!page && pages) page = pages->firstPage();
            // The page's current count is used as the index, so the new clip lands after those
            // already there.
            if (page) page->doThreadedCreateClipsForPaths({path}, long(page->contentsCount()), false);
        });
    });
    CaptureInputController::mediaPageNames.install([] {
        std::vector<std::string> names;
        if (Ref<KXPageController> pages = KXPageController::defaultController())
            for (const Ref<KXFile>& p : pages->contents()) names.push_back(p->name());
        return names;
    });
}
}  // namespace

// Connects hooks declared by other modules to the parts of the application that answer them. They
// are process-wide and outlive the controller, so a lambda that needs the controller captures it
// weakly. A hook added here may also need its reset in tearDown().
void AppController::installSeams() {
    installClockServices();
    installCaptureFilingServices();
    renderservices::inspectorRender.install([] {
        if (Ref<InspectorChainManager> m = InspectorChainManager::mainInstance()) m->inspectorRenderCallback();
    });
    installTimecodeServices();
    appservices::hardwareLearnFlag.install([] { return hardwarelearn::hardwareLearnFlag(); });
    // Sets the stored window lock before windows are made; applicationDidFinishLaunching() applies
    // it again together with the menu item's check mark.
    appservices::setWindowLock(UserDefaults::standard().boolForKey("windowLock"));
    ProjPresets::lockScreenActive.install([] { return LockScreenController::isLockScreenActive(); });
    // A section's hook clears the inspection of other sections and leaves out its own: this one
    // does not touch the master preset inspector, the one for assets does not touch assets, and
    // the one for video inputs does not touch those. Naming its own section here would clear what
    // the user has just selected.
    ProjPresets::uninspectOtherSections.install([] {
        TheApplication::uninspectNumFXChains();
        TheApplication::uninspectAssets();
        TheApplication::uninspectLayers();
        TheApplication::uninspectFiles();
        TheApplication::uninspectVideoInputs();
        TheApplication::uninspectPlugins();
    });
    AssetManagerView::uninspectOtherSections.install([] {
        appservices::uninspectLowLevelUIItems();
        TheApplication::uninspectNumFXChains();
        TheApplication::uninspectLayers();
        TheApplication::uninspectVideoInputs();
        TheApplication::uninspectPlugins();
        KXMasterPresetInspector::shared()->uninspectAll();
    });
    VidInputsListCtrlr::uninspectOtherSections.install([] {
        TheApplication::uninspectNumFXChains();
        TheApplication::uninspectAssets();
        TheApplication::uninspectLayers();
        KXMasterPresetInspector::shared()->uninspectAll();
        TheApplication::uninspectFiles();
        TheApplication::uninspectPlugins();
    });
    MediaBrowser::lockScreenActive.install([] { return LockScreenController::isLockScreenActive(); });
    MediaBrowser::inspectingFiles.install([](const std::vector<Ref<KXFile>>& clips) {
        Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
        // The tab is brought up before the test for clips, so an empty selection still shows the
        // Files tab but leaves the inspected plug-ins and files as they were.
        if (!workspace || !workspace->makeVisibleOnTab("Files") || clips.empty()) return;
        KXPlugin::uninspectAll();
        if (Ref<ProjFiles> files = ProjFiles::mainInstance()) files->inspectTheseFiles(clips);
    });
    MediaBrowser::openingFileBrowser.install([] { FileBrowser::shared()->window()->makeKeyAndOrderFront(); });
    FileBrowserTableViewController::lockScreenActive.install([] { return LockScreenController::isLockScreenActive(); });
    KXFile::fileInspectorMaker.install([] { return Ref<InspectorObject>(FileInspector::shared()); });
    // Both hooks report that a file's attributes were changed somewhere else, and get the same
    // answer: the file inspector is marked to reload them.
    for (Hook<void()>* changed : {&QCCompHolder::fileAttributesChanged, &MediaPlayerAVF::chaptersEditedInPreview})
        changed->install([] {
            if (Ref<FileInspector> inspector = FileInspector::shared()) inspector->setAttributesNeedRefresh(true);
        });
    appservices::uninspectLowLevelUIItems.install([] { uninspectLowLevelItems(nullptr); });
    appservices::uninspectLowLevelUIItemsExceptClass.install(
        [](const std::type_info& except) { uninspectLowLevelItems(&except); });
    WorkspaceDSView::uninspectEverything.install([] {
        appservices::uninspectLowLevelUIItems();
        TheApplication::uninspectLayers();
        TheApplication::uninspectFiles();
        TheApplication::uninspectVideoInputs();
        KXMasterPresetInspector::shared()->uninspectAll();
        TheApplication::uninspectNumFXChains();
        TheApplication::uninspectPlugins();
    });
    installKeyInput();
    const Ref<ui::Screen> screen = ui::Screen::mainScreen();
    // The bounds are taken once, while the hooks are installed, and copied into the lambda.
    // Without a screen, 1920 by 1080 stands in, so the data source still has a size to divide by.
    const gfx::Rect frame = screen ? screen->frame() : gfx::Rect(0, 0, 1920, 1080);
    const BuiltInDS::Rect display{frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    BuiltInDS::displayBounds.install([display] { return std::optional<BuiltInDS::Rect>(display); });
    // Passes a missing pointer position on as nullopt instead of a point at 0,0, which would look
    // like a real position in the corner.
    BuiltInDS::mouseLocation.install([]() -> std::optional<BuiltInDS::Point> {
        const std::optional<gfx::Point> at = ui::Event::mouseLocation();
        if (!at) return std::nullopt;
        return BuiltInDS::Point{at->x, at->y};
    });
    ClockPassScheduler::installAsControlTick();
    ClockPlugin::installServices();
    ControlSurface::installServices();
    oscquery::installControlSurfaceNotices();
    controltick::lfoPass.install([] { LFOPlugin::threadedLFODSCallback(); });
    controltick::ssPass.install([] { StepSequencer::threadedSSDSCallback(); });
    controltick::cueListPass.install([] { CuesPlugin::threadedCuesCallback(); });
    DataLooper::installServices();
    // Once per canvas frame: the composition plug-ins, then the video buffers.
    renderservices::compositionPlugins.install([] {
        KXVuoPlugin::renderAllVuoPlugins();
        KXQCPlugin::renderAllQCPlugins();
        VideoBufferPlugin::renderAllVBPlugins();
    });
    // The numeric filters' sliders and switches are item controls shown in their element views.
    NumFXObjectView::install();
    // Hardware selects panel tabs through boolean node receivers.
    BoolTabReceiver::installAsFactory();
    // Every layer plays through a file player; movie items pre-roll the players' holders.
    FilePlayer::installLayerPlayerMaker();
    // Panels place the library's source elements.
    SourceElement::installHostSeams();
    // The effects' mix pop-ups list the composition-mode library.
    CompModeButtonController::installEffectViewSeam();
    QCUtils::userFolder.install([] { return std::optional<std::string>(TheApplication::customUserPath()); });
    KXVuoCompilingProgress::fullscreenHidesModal.install([] { return RenderContext::willFullscreenHideAModal(); });
    layerservices::fileItemFor.install(KXFileLayerItem::forObject);
    PreloadedMovieHolder::installAsPreloadedHolderFactory();
    // Group controllers edit their layers' corner pins; compositors draw the handles.
    quadediting::install();
    renderservices::spriteDrawPass.install([] { ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread(); });
    // Quantised movie playback follows the clock plug-ins.
    MovieQuantizer::clockNamed.install([](const std::string& name) -> std::optional<QuantizeClock> {
        // An unknown clock name, or a clock that has no data source, gives nullopt and not a clock
        // with a measure of zero length.
        Ref<ClockPlugin> clock = ClockPlugin::findClockNamed(name);
        Ref<ClockDS> ds = clock ? clock->clockDS() : nullptr;
        if (!ds) return std::nullopt;
        return QuantizeClock{ds->measureDuration(), ds->beatsPerMeasure(), double(ds->measuresElapsed()),
                             ds->measurePosition()};
    });
    // The effects tabs show the video-effect assets in the workspace window.
    LayerFXController::presentVidFXAssets.install([] {
        Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
        return workspace && workspace->makeVisibleAndPresentVidFX();
    });
    MovieQuantizer::clockNames.install([] {
        std::vector<std::string> names;
        // The names are copied while the list is locked, so plug-ins made or deleted on other
        // threads cannot disturb the walk.
        ClockPlugin::clockList()->lockForEach(
            [&](const Ref<ClockPlugin>& clock) { names.push_back(clock->pluginName()); });
        return names;
    });
    // The tap source's show-input button brings the tap's origin into the workspace inspector.
    MediaPlayerReceiver::inspectTapOrigin.install([](MediaPlayerReceiver::TapOrigin origin, const std::string& name) {
        Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
        if (!w) return;
        using Origin = MediaPlayerReceiver::TapOrigin;
        switch (origin) {
            case Origin::Layer: w->makeVisibleAndInspectLayerNamed(name); break;
            case Origin::CaptureInput: w->makeVisibleAndInspectCaptureInputNamed(name); break;
            case Origin::Plugin: w->makeVisibleAndInspectPluginNamed(name); break;
            case Origin::BMVideoInput: w->makeVisibleAndInspectBMVideoInputNamed(name); break;
            case Origin::Display: w->makeVisibleAndInspectDisplayNamed(name); break;
            case Origin::Window: w->makeVisibleAndInspectWindowNamed(name); break;
            case Origin::NDI: w->makeVisibleAndInspectNDINamed(name); break;
            case Origin::None: break;
        }
    });
    // A Command-click on a media cue's value shows its library item in the Files tab.
    CuesPlugin::showLibraryItems.install([](const std::vector<Ref<KXFile>>& items) {
        Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
        Ref<ProjFiles> files = ProjFiles::mainInstance();
        // False tells the caller that nothing was shown. The tab has to come up first; the items
        // are handed to the Files list after that.
        if (!w || !files || !w->makeVisibleOnTab("Files")) return false;
        files->inspectTheseFiles(items);
        return true;
    });
    // Other windows keep clear of the main window's menu bar.
    appservices::menuBarFrame.install([weak = weakSelf<AppController>()] {
        Ref<AppController> self = weak.lock();
        const Ref<MainWindow> main = self ? self->mainWindow() : nullptr;
        if (!main) return gfx::Rect();
        const gfx::Rect f = main->frame();
        // Window frames have their origin at the bottom-left, so the bar lies at the top edge
        // minus its height: for a window at y 100 and 640 high, the top edge is 740 and the bar
        // starts kHeight below that. An empty rectangle means there is no bar to avoid.
        return gfx::Rect(f.x(), f.maxY() - MainMenuBarView::kHeight, f.width(), MainMenuBarView::kHeight);
    });
    // A drag-tab window's inspect button shows the selected panel's owner in the workspace
    // inspector (a layer selected in the Layers tab, a plug-in in the Plugins tab).
    DragTabWindow::selectedControllerInspector.install([](DragTabWindow&, DragTabViewController& panel) {
        Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
        if (!w || LockScreenController::isLockScreenActive()) return;
        // Plug-ins are recognised first, then layer panels; another kind of panel has no owner to
        // show and the click does nothing.
        if (auto* plugin = dynamic_cast<KXPlugin*>(&panel)) {
            w->makeVisibleAndInspectPluginNamed(plugin->pluginName());
            return;
        }
        auto* tab = dynamic_cast<LayerWinUIController*>(&panel);
        if (!tab) return;
        Ref<Layer> layer = tab->layer();
        // A layer panel without a layer is taken to belong to the canvas, so the canvas is
        // inspected instead.
        if (!layer) {
            w->makeVisibleAndInspectCanvas();
            return;
        }
        w->makeVisibleAndInspectLayerNamed(layer->layerNameString());
    });
    // The live inputs add their owners' names once they exist.
    MediaPlayerReceiver::tapOwnerName.install([](const Ref<Object>& owner) -> std::optional<std::string> {
        if (auto plugin = std::dynamic_pointer_cast<KXPlugin>(owner)) return plugin->pluginName();
        return std::nullopt;
    });
}

// The menu bar is empty at this point, because its items need the hooks that startUp() installs.
// makeMainMenu() later fills this same menu object, and makeWindows() asks the bar to redraw.
void AppController::showMainWindow() {
    makeEmptyMainMenu();
    makeMainWindow();
    // In installation mode the stored places are ignored and the window stays centred, as
    // makeMainWindow() put it.
    if (!UserDefaults::standard().boolForKey("installationMode")) restoreWindowFrames();
    mainWindow_->makeKeyAndOrderFront();
    // The map goes out to the X server before the start-up's work.
    ui::Application::sharedApplication()->processEvents();
}

void AppController::makeEmptyMainMenu() {
    menu_ = ui::Menu::initWithTitle("JEXO5");
    // With automatic enabling off, an item stays as setEnabled() left it; the items disabled for a
    // missing hook depend on that.
    menu_->setAutoenablesItems(false);
}

void AppController::makeMainWindow() {
    const Ref<ui::Screen> screen = ui::Screen::mainScreen();
    const gfx::Rect visible = screen ? screen->visibleFrame() : gfx::Rect(0, 0, 1920, 1080);
    const gfx::Size size{1024, 640};
    // Centres the window on the usable part of the screen: with 1920 by 1080 free, the origin is
    // (1920 - 1024) / 2 = 448 and (1080 - 640) / 2 = 220.
    const gfx::Rect frame(visible.origin.x + (visible.size.width - size.width) / 2,
                          visible.origin.y + (visible.size.height - size.height) / 2, size.width, size.height);
    WeakRef<AppController> weak = weakSelf<AppController>();
    // menu_ has to exist by now, since the window takes it at construction. Dropped files go
    // through applicationOpenFile() one by one, so they are queued during the launch and meet the
    // same checks as other requests.
    mainWindow_ = MainWindow::initWithFrame(frame, menu_, [weak](const std::vector<std::string>& paths) {
        if (Ref<AppController> self = weak.lock())
            for (const std::string& p : paths) self->applicationOpenFile(p);
    });
    mainWindow_->setDelegate(std::static_pointer_cast<ui::WindowDelegate>(selfRef<AppController>()));
}

// Runs after makeMainMenu(). By the launch() route the main window is already there and needs a
// redraw of its bar; by init() it is made here.
void AppController::makeWindows() {
    const Ref<ui::Screen> screen = ui::Screen::mainScreen();
    const gfx::Rect visible = screen ? screen->visibleFrame() : gfx::Rect(0, 0, 1920, 1080);
    if (!mainWindow_)
        makeMainWindow();
    else
        mainWindow_->menuBar()->setNeedsDisplay();  // the menu it shows has its items now

    // The two inspector windows of the inspector framework: panels, so keys typed on them
    // become key messages.
    auto makePanelWindow = [&](const std::string& title, gfx::Rect r) {
        Ref<JEXOPanel> w = JEXOPanel::initWithContentRect(
            r, ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
        w->awakeFromNib();
        w->setTitle(title);
        w->setContentView(ui::View::initWithFrame(gfx::Rect(0, 0, r.size.width, r.size.height)));
        return w;
    };
    Ref<InspectorChainManager> manager = InspectorChainManager::mainInstance();
    // A manager left from an earlier shell in this process is used again and given the new
    // windows.
    if (!manager) manager = InspectorChainManager::init();
    manager->setWorkspaceChainWindow(
        makePanelWindow("Workspace Inspector", gfx::Rect(visible.origin.x + 20, visible.origin.y + 40, 320, 480)));
    // The two inspectors start on opposite sides of the screen: with 1920 free from x 0, the
    // workspace window covers 20 to 340 and this one 1580 to 1900, each 20 from its edge.
    manager->setInspectorChainWindow(makePanelWindow(
        "Inspector", gfx::Rect(visible.origin.x + visible.size.width - 340, visible.origin.y + 40, 320, 480)));
    // Comes after both windows have been handed over, and before the workspace inspector is
    // initialised on top of them.
    manager->awakeFromNib();
    WorkspaceInspector::initialize();
}

// Null while no inspector manager exists. In a first launch, the early restoreWindowFrames() from
// showMainWindow() thus finds the main window alone and places just that.
Ref<ui::Window> AppController::workspaceWindow() const {
    Ref<InspectorChainManager> m = InspectorChainManager::mainInstance();
    return m ? m->workspaceChainWindow() : nullptr;
}

Ref<ui::Window> AppController::inspectorWindow() const {
    Ref<InspectorChainManager> m = InspectorChainManager::mainInstance();
    return m ? m->inspectorChainWindow() : nullptr;
}

// ---- launch ----------------------------------------------------------------------------------

double AppController::itemRenderingInterval(const Value& storedFPS) {
    double fps = kDefaultItemRenderingFPS;
    if (storedFPS.isNumber()) fps = storedFPS.toDouble();
    // Tested before the clamp, because std::clamp lets a NaN through: its comparisons are false
    // and the value comes back unchanged.
    if (!std::isfinite(fps)) fps = kDefaultItemRenderingFPS;
    // Keeps the loop between one tick a second and thirty: a stored 60 gives 1/30 s, and a stored
    // 0 gives 1 s instead of a division by zero.
    fps = std::clamp(fps, 1.0, 30.0);
    return 1.0 / fps;
}

// Turns a frame measured from the bottom of the first screen into one measured from its top: on a
// screen 1080 high, a window at y 40 and 480 high gets y 1080 - 40 - 480 = 560. Stored this way,
// the place keeps its distance from the top on a screen of another height.
gfx::Rect AppController::topBasedFrame(const gfx::Rect& frame, const gfx::Rect& firstScreen) {
    gfx::Rect r = frame;
    r.origin.y = firstScreen.size.height - frame.origin.y - frame.size.height;
    return r;
}

// The way back from topBasedFrame(), but with the window's present size. For a stored y of 560 on
// a screen 1080 high, a height of 480 gives y 40 and a height of 300 gives y 220: the top edge
// stays 560 down and the bottom edge moves.
gfx::Rect AppController::frameFromTopBased(const gfx::Rect& stored, gfx::Size currentSize,
                                           const gfx::Rect& firstScreen) {
    return gfx::Rect(stored.origin.x, firstScreen.size.height - stored.origin.y - currentSize.height, currentSize.width,
                     currentSize.height);
}

void AppController::applicationDidFinishLaunching() {
    // The steps below install a timer, a watcher and start a loop, so a second notice of the
    // launch must not repeat them.
    if (launched_) return;
    launched_ = true;
    WeakRef<AppController> weak = weakSelf<AppController>();
    dispatch::after(kDelayedLaunchSeconds, dispatch::main(), [weak] {
        if (Ref<AppController> self = weak.lock()) self->delayedLaunch();
    });
    // The timer counts from here: what a launch builds next is up before it fires.
    startUpInterface();
    UserDefaults& defaults = UserDefaults::standard();
    const bool installationMode = defaults.boolForKey("installationMode");
    // The main window maps first, in its restored place; the inspector windows, the redraw loop
    // and the watchers follow it, and it is made key again once they are up.
    if (!installationMode) restoreWindowFrames();
    mainWindow_->makeKeyAndOrderFront();
    if (uiItemRenderLoop_) uiItemRenderLoop_->start();
    // Frames other programs share become taps.
    SyphonController::mainController();
    // One post for the changes until the main thread takes it.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    // A burst of screen changes gives one notification: the exchange returns true while a post is
    // waiting, and the watcher leaves. The flag is cleared before the post, so a change that
    // arrives while observers work queues another. The lambda shares the flag and not the
    // controller, so a queued post does not depend on the controller's life.
    screenWatcher_ = std::make_unique<x11capture::ScreenWatcher>([pending] {
        if (pending->exchange(true)) return;
        dispatch::main()->async([pending] {
            pending->store(false);
            NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
        });
    });

    // Installation mode shows the main window by itself; otherwise the inspectors come forward
    // without taking the key focus from it.
    if (installationMode) {
        if (Ref<ui::Window> w = inspectorWindow()) w->orderOut();
        if (Ref<ui::Window> w = workspaceWindow()) w->orderOut();
    } else {
        if (Ref<ui::Window> w = workspaceWindow()) w->orderFront();
        if (Ref<ui::Window> w = inspectorWindow()) w->orderFront();
    }
    // The test for a boolean tells a stored choice from a setting that was never made, in which
    // case the menu item keeps its initial state. The item exists because startUpInterface() has
    // run above.
    if (defaults.objectForKey("lockWindowsToMainScreen").isBool())
        windowsOnMainScreenItem_->setState(defaults.boolForKey("lockWindowsToMainScreen") ? ui::ControlState::On
                                                                                          : ui::ControlState::Off);
    if (defaults.objectForKey("windowLock").isBool()) {
        appservices::setWindowLock(defaults.boolForKey("windowLock"));
        lockWindowsItem_->setState(appservices::windowLock() ? ui::ControlState::On : ui::ControlState::Off);
        // The windows are already on the screen, so they have to be told to redraw with the lock
        // applied.
        NotificationCenter::defaultCenter().post("KXRedrawWindowsNotification");
        NotificationCenter::defaultCenter().post("KXRedrawInspectorsNotification");
    }
    takeNoDisplaySleepAssertion();
    LockScreenController::setLockScreenEnabled(LockScreenController::lockScreenEnabled());
    if (Ref<InspectorChainManager> m = InspectorChainManager::mainInstance()) m->start();
    mainWindow_->makeKeyAndOrderFront();
    mainWindow_->startPreview();
    // While the delayed launch waits: the window's panes push the stored settings as they wake.
    makePreferences();
}

// The body of the redraw loop's tick, so its duration limits the rate that can be reached. A new
// class of control view needs its call here to be redrawn by the loop.
void AppController::_renderAllUIItems() {
    ButtonUIObject::_renderAllButtons();
    PopUpButtonUIObject::_renderAllPopUpButtons();
    SliderUIObject::_renderAllSliders();
    LocalPresetUIObject::_renderAllLocalPresetObjects();
    ColorWheel::_renderAllWheels();
    ColorUI::_renderAllColorUIs();
    RectangleUI::_renderAllRectangleUIs();
    PositionUI::_renderAllPositionUIs();
    if (gammaWave_) gammaWave_->update();
    // Either pool may be missing while the canvas is not up. The label pool is tended separately
    // only when it is another object, since the canvas may have given the labels this same pool
    // and two passes a tick would age its buffers twice as fast.
    Ref<KXBufferPool> itemPool;
    if (Ref<RenderContext> canvas = RenderContext::current()) itemPool = canvas->uiItemBufferPool();
    if (itemPool) itemPool->housekeeping();
    // The canvas gives the text labels the control views' pool.
    if (Ref<KXBufferPool> labelPool = textLabelBufferPool(); labelPool && labelPool != itemPool)
        labelPool->housekeeping();
}

void AppController::delayedLaunch() {
    // The exchange does two jobs: a second call returns at once, and from this point
    // applicationOpenFile() opens files itself and no longer queues them.
    if (finishedLaunching_.exchange(true)) return;
    openprobe::startIfAsked();
    // Alerts of the files opened here (a damaged project, missing media) come after the launch.
    alertpanel::hold();
    std::string project;
    std::vector<std::string> files, alerts;
    {
        // The requests are copied under the lock and opened without it: opening can end in
        // reportUnopenable(), which takes the same mutex and would wait for itself.
        std::lock_guard<std::mutex> guard(queueLock_);
        project = loadFileOnLaunch_;
        files = queuedFiles_;
        queuedFiles_.clear();
    }
    SystemChecks::runAtLaunch(TheApplication::customUserPath());
    // A queued request skips the starting-point window: an empty project, then the files.
    if (!project.empty() || !files.empty()) {
        UserDefaults& defaults = UserDefaults::standard();
        // Fills in the setting only where none is stored. A launch with files skips the window,
        // and a choice the user made before is left as it is.
        if (defaults.objectForKey("showStartingPointWindow").isNull()) {
            defaults.setObject("showStartingPointWindow", Value(1));
            defaults.synchronize();
        }
        StartingPointWindow::restoreOutputTab();
        ShellProviders::newProject();
    } else {
        startingPointWindow_ = StartingPointWindow::openStartingPointWindow();
    }
    // The project goes first because opening it replaces what is there; media files opened after
    // it are added to the pages of that project. In the other order they would be lost with the
    // empty project.
    if (!project.empty()) openFileNow(project);
    for (const std::string& f : files) openFileNow(f);
    reporting::startAfterLaunch();
    KXLog("JEXO5 launch finished");
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // Cleared under the same lock that takes the waiting messages, so a report from another
        // thread either joins this batch or shows its own panel, and none is left behind in the
        // list.
        alertsHeld_ = false;
        alerts = std::move(pendingAlerts_);
        // A moved-from vector is valid but its contents are unspecified, so it is emptied
        // explicitly.
        pendingAlerts_.clear();
    }
    const bool installationMode = UserDefaults::standard().boolForKey("installationMode");
    alertpanel::release(!installationMode);
    // In installation mode the messages get no panel. reportUnopenable() has already written them
    // to the log, so they are still on record.
    if (alerts.empty() || installationMode) return;
    std::string message;
    // The waiting messages share one panel, a line for each: two unreadable files give a single
    // "Cannot open files" with two lines, not two panels in a row.
    for (const std::string& line : alerts) message += (message.empty() ? "" : "\n") + line;
    KXRunAlertPanel(alerts.size() == 1 ? "Cannot open file" : "Cannot open files", message, "OK");
}

// ---- open-file requests ----------------------------------------------------------------------

bool AppController::applicationOpenFile(const std::string& path) {
    if (path.empty()) return false;
    // The path is checked when it is asked for, even if it is then queued. False is returned for
    // an empty or unreadable path; true means that the request was dealt with, which includes
    // being queued, being dropped by the lock screen or being declined by the user.
    const std::string why = unreadableReason(path);
    if (!why.empty()) {
        reportUnopenable(path, why);
        return false;
    }
    if (!finishedLaunching_) {
        std::lock_guard<std::mutex> guard(queueLock_);
        // There is one place for a project and a list for the rest: a.jexo5, x.mov, b.jexo5 leaves
        // b.jexo5 as the project and x.mov in the list, as a later project replaces an earlier
        // one.
        if (extensionOf(path) == kProjectExtension)
            loadFileOnLaunch_ = path;
        else
            queuedFiles_.push_back(path);
        return true;
    }
    // Behind the lock screen the request is dropped without an alert, and still counts as handled.
    if (locked()) return true;
    // A project replaces the open one (Open Recent, a drop, a path named to the running
    // application): unsaved changes are asked about first.
    if (extensionOf(path) == kProjectExtension && !projectclosing::mayCloseProject(projectclosing::WhenSaved::GoOn))
        return true;
    openFileNow(path);
    return true;
}

// The project comes first, in the order in which delayedLaunch() opens them and not the order in
// which they were asked for.
std::vector<std::string> AppController::queuedFiles() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    std::vector<std::string> out;
    if (!loadFileOnLaunch_.empty()) out.push_back(loadFileOnLaunch_);
    out.insert(out.end(), queuedFiles_.begin(), queuedFiles_.end());
    return out;
}

// Opens without asking: the lock screen and the question about unsaved changes are the caller's
// business. applicationOpenFile() has dealt with both; delayedLaunch() opens into the fresh start
// of the session.
void AppController::openFileNow(const std::string& path) {
    const bool project = extensionOf(path) == kProjectExtension;
    if (project) {
        // The starting-point window goes before the project is read, so it is not left standing in
        // front of the project or its alerts.
        closeStartingPointWindow();
        if (!ShellProviders::openProject.installed())
            reportUnopenable(path, "projects cannot be opened in this build");
        else if (!ShellProviders::openProject(path))
            // The project's opener has said why (its alert waits for the launch's end).
            KXLog("\t\terr: JEXO5 cannot open %s: it is not a project JEXO5 can read", path.c_str());
        else {
            KXLog("JEXO5 opened project %s", path.c_str());
            openprobe::projectOpened();
        }
        return;
    }
    // Anything that is not a project is taken for media and added to the first page; there is no
    // check of the kind of file here.
    if (!ShellProviders::appendFilesToFirstPage.installed()) {
        reportUnopenable(path, "media pages are not available in this build");
        return;
    }
    if (!ShellProviders::appendFilesToFirstPage({path})) KXLog("\t\terr: no first media page for %s", path.c_str());
}

void AppController::reportUnopenable(const std::string& path, const std::string& why) {
    KXLog("\t\terr: JEXO5 cannot open %s: %s", path.c_str(), why.c_str());
    // Until the launch has finished the alert waits, so the launch is never held up by it.
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // The lock is held for the test and the entry in the list, and let go at the end of the
        // block. The panel below waits for the user, and holding the lock meanwhile would stop
        // other requests.
        if (alertsHeld_) {
            pendingAlerts_.push_back(unopenableMessage(path, why));
            return;
        }
    }
    KXRunAlertPanel("Cannot open file", unopenableMessage(path, why), "OK");
}

bool AppController::locked() const { return LockScreenController::isLockScreenActive(); }

// ---- quitting --------------------------------------------------------------------------------

bool AppController::applicationShouldTerminate() {
    // Set by quitWithoutAsking() for the time of its terminate() call, so that quit goes through
    // without a question.
    if (terminating_) return true;
    if (UserDefaults::standard().boolForKey("installationMode")) return true;
    // A question asked now would be covered by the full-screen output and could not be answered,
    // so the quit is refused instead.
    if (RenderContext::willFullscreenHideAModal()) return false;
    if (ShellProviders::projectHasUnsavedChanges()) {
        // The one question, telling of the changes: Save, Don't Save or Cancel.
        if (!projectclosing::mayCloseProject(projectclosing::WhenSaved::GoOn, "quitting")) return false;
    } else {
        // "Nope" is the default button, so the default answer keeps the application running. The
        // test is for that answer; any other result goes on with the quit.
        const int answer = KXRunAlertPanel("Hang on a second....", "Are you sure you want to quit?", "Nope", {}, "Yep");
        if (answer == kAlertDefaultReturn) return false;
    }
    KXLog("JEXO ready to quit at %s", Value::Date::now().isoString().c_str());
    return true;
}

// Closing the main window is one more way to quit: it asks as the menu does, and the window
// stays when the answer is no.
bool AppController::windowShouldClose(ui::Window* window) {
    // Other windows close freely. So does the main window once a quit has been agreed or the
    // teardown is running; asking again there would keep it from closing.
    if (window != mainWindow_.get() || tornDown_ || terminating_) return true;
    quitUsed();
    return false;
}

// The flag is cleared afterwards because terminate() may return, and a later quit by the menu
// should ask again.
void AppController::quitWithoutAsking() {
    terminating_ = true;
    ui::Application::sharedApplication()->terminate();
    terminating_ = false;
}

void AppController::quitUsed() { ui::Application::sharedApplication()->terminate(); }

// For a main window that closes without having gone through windowShouldClose(). The quit is
// queued, so the window finishes closing before the termination begins. During tearDown() the
// close is part of the shutdown and must not start another.
void AppController::windowWillClose(ui::Window* window) {
    if (window != mainWindow_.get() || tornDown_) return;
    WeakRef<AppController> weak = weakSelf<AppController>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<AppController> self = weak.lock()) self->quitWithoutAsking();
    });
}

// The order matters: work that reads or writes files is brought to an end first, then drawing
// stops, and then the settings are saved from a state that no longer changes under them.
// Recordings get a limit of 10, so a stuck one cannot hold the quit for good.
void AppController::applicationWillTerminate() {
    scanguard::stop();          // a scan of the folders ends at its next file
    exitwait::waitForHolds(5);  // and ends before the exit destroys what it reads
    // Running recordings are finished first, so each leaves a complete movie.
    VideoCapture::finishAllRecordings(10);
    ThreadedCallbackSpriteGLView::stopDrawThread();
    saveSettingsForQuit();
    KXLog("JEXO5 saved its window set and settings");
    releaseNoDisplaySleepAssertion();
}

// The settings the quit saves go to their files in a row: the user defaults once at the end,
// each folder synced once.
void AppController::saveSettingsForQuit() {
    // Declared before the batch, so it is destroyed after it: the defaults file that the batch
    // writes at its end still belongs to the shared round of folder syncs.
    plist::FolderSyncs folderSyncs;
    UserDefaults::Batch batch(UserDefaults::standard());
    saveWindowFrames();
    if (Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance())
        workspace->applicationWillTerminateNotification();
    KXPasteboard::_saveToDefaults();
    // The files the layers play carry their current settings into the saved collections.
    canvascontrol::updateFileAttributes();
    // Has to follow the update of the file attributes, or the saved library would hold the
    // settings from before the last changes on the layers.
    library::applicationWillTerminate();
    // The saved effect chains, favourites and asset settings of every asset kind; a library this
    // session never made has nothing new to save.
    // A library whose first scan the quit stopped holds its file's records as placeholders only:
    // its file stays as it was.
    if (Ref<AssetMgrVidFX> effects = AssetMgrVidFX::existingInstance()) {
        effects->waitForScans();  // none reads on past the exit
        if (effects->scanned()) effects->saveLib();
    }
    if (Ref<AssetMgrCompModes> modes = AssetMgrCompModes::existingInstance()) {
        modes->waitForScans();
        if (modes->scanned()) modes->saveLib();
    }
    if (Ref<AssetMgrNumFX> numbers = AssetMgrNumFX::existingInstance()) numbers->saveLib();
    if (Ref<AssetMgrTXTIMG> sources = AssetMgrTXTIMG::existingInstance()) {
        sources->waitForScans();
        sources->waitForBuilds();  // none runs on past the exit
        if (sources->scanned()) sources->saveLib();
    }
}

// A launch calls this twice: from showMainWindow(), when the inspectors do not exist yet, and from
// applicationDidFinishLaunching(), when they do. A window without a usable stored frame stays
// where it is.
void AppController::restoreWindowFrames() {
    UserDefaults& defaults = UserDefaults::standard();
    const gfx::Rect screen = firstScreenFrame();
    // The main window first: the others keep clear of its menu bar.
    const std::pair<const char*, Ref<ui::Window>> windows[] = {{kMainWindowFrameKey, mainWindow_},
                                                               {kWorkspaceFrameKey, workspaceWindow()},
                                                               {kInspectorFrameKey, inspectorWindow()}};
    for (const auto& [key, window] : windows) {
        Value stored = defaults.objectForKey(key);
        // mainWindowPlaced_ spares the main window the second pass, which would take it back from
        // wherever the user has dragged it in the meantime.
        if (!window || !stored.isString() || (window == mainWindow_ && mainWindowPlaced_)) continue;
        const gfx::Rect r = windowgeom::rectFromString(stored.toString());
        // The main window takes its stored size if that is positive. The inspectors keep the size
        // they have now, and so does a main window whose stored text gave an empty rectangle.
        const gfx::Size size = std::string(key) == kMainWindowFrameKey && r.size.width > 0 && r.size.height > 0
                                   ? r.size
                                   : window->frame().size;
        gfx::Rect frame = frameFromTopBased(r, size, screen);
        const std::optional<gfx::Rect> bounded = windowgeom::boundedFrame(frame);
        // Without a frame that fits the present screens, for instance after a display was
        // unplugged, the window keeps its current place.
        if (!bounded) continue;
        if (window == mainWindow_) {
            // Its title bar under the screen's top edge, where a user can drag it.
            gfx::Rect f = *bounded;
            const gfx::Rect visible = ui::placement::visibleFrameAround(f);
            // If the top edge is too high, the window is moved down as a whole and its size stays:
            // its new top is kTitleBarRoom below the top of the visible area.
            if (!visible.isEmpty() && f.maxY() > visible.maxY() - ui::placement::kTitleBarRoom)
                f.origin.y = visible.maxY() - ui::placement::kTitleBarRoom - f.height();
            window->setFrame(f, true);
            KXLog("JEXO5 restored the window set");
        } else {
            window->setFrame(*bounded, true);
            // Moves an inspector clear of the other windows, which is why the main window has to
            // have its final place already.
            InspectorChainManager::moveIntoFreeArea(*window);
        }
    }
    // Set even when no frame was stored: the default place then counts as the place, and a later
    // call leaves it alone.
    mainWindowPlaced_ = mainWindow_ != nullptr;
}

// Stores the frames measured from the top of the first screen, the form restoreWindowFrames()
// expects. A window that does not exist leaves its stored entry alone, so its last place is kept
// for the next launch.
void AppController::saveWindowFrames() {
    UserDefaults& defaults = UserDefaults::standard();
    const gfx::Rect screen = firstScreenFrame();
    const std::pair<const char*, Ref<ui::Window>> windows[] = {{kWorkspaceFrameKey, workspaceWindow()},
                                                               {kInspectorFrameKey, inspectorWindow()},
                                                               {kMainWindowFrameKey, mainWindow_}};
    for (const auto& [key, window] : windows)
        if (window) defaults.setObject(key, Value(windowgeom::stringFromRect(topBasedFrame(window->frame(), screen))));
    defaults.synchronize();
}

// Takes the shell down so that another can be started in the same process. The threads that draw
// controls stop first, then the layers and players go, then plug-ins, windows, servers and
// devices, and the hooks last. The window set is not saved here; that belongs to
// applicationWillTerminate().
void AppController::tearDown() {
    if (tornDown_) return;
    // Set before anything is closed: windowShouldClose(), windowWillClose() and makePreferences()
    // read it, so closing the main window below does not ask about quitting or start a second
    // quit.
    tornDown_ = true;
    // What is torn down from here on skips the bookkeeping only a running application reads.
    basics::FinalTeardown finalTeardown;
    if (mainWindow_) mainWindow_->stopPreview();
    // Waits until the current tick is over, because the loop's target carries a plain pointer to
    // this controller and the tick walks the control views that are about to go.
    if (Ref<KXThreadLoop> loop = std::move(uiItemRenderLoop_)) loop->stopAndWaitUntilDone();
    SliderUIObject::stopRenderWorkers();
    screenWatcher_.reset();
    // A run that ends without the ordered quit hands the assertion back here.
    releaseNoDisplaySleepAssertion();
    // The output displays' links stop and their windows close before the process ends.
    canvascontrol::stop();
    // From here on the process frees its object graph. Small chunks freed into the allocator's
    // fast bins would pile up and be coalesced in one pass over cold memory by a later large
    // allocation; without fast bins each is coalesced as it is freed, while still in cache.
    mallopt(M_MXFAST, 0);
    // The layers' players release what they hold (web pages, decoders, their threads) while the
    // windows and Qt they belong to are still there.
    canvascontrol::deleteAllLayers();
    FilePlayerPreviewSource::ejectAll();
    ProjCanvas::tearDown();
    ThreadedCallbackSpriteGLView::stopDrawThread();
    if (gammaWave_ && gammaWave_->isOn()) gammaWave_->disable();
    LockScreenController::deactivateLockScreen();
    // Assigning an empty token ends the observation, so no late notice reaches menus that are
    // being let go.
    hardwareLearnToken_ = NotificationToken();
    recentProjectsToken_ = NotificationToken();
    if (Ref<ProjPlugins> plugins = ProjPlugins::singleton()) plugins->deleteAllPlugins();
    AABiquadDSInspector::forgetSelectedRow();
    // Moved into a local first, so the member is already empty while the manager shuts down, and
    // the menu's weak references find nothing once this block ends.
    if (Ref<TemplateFileManager> templates = std::move(templateFileManager_)) templates->prepareToBeDeleted();
    TemplateFileManager::lockScreenActive.reset();
    TemplateFileManager::userFolder.reset();
    WorkspaceInspector::tearDown();
    filebrowserservices::tearDown();
    // The project's record (its path, what it held when last saved) goes with the shell: the
    // next shell's project starts untitled and unchanged.
    ProjectFileManager::tearDown();
    // The media pages are files of the file manager, which outlives the shell: a shell started
    // again begins with one empty page, as a new project does.
    if (auto pages = std::dynamic_pointer_cast<KXPageController>(
            KXFileManager::defaultManager()->registeredFileAtPath("/Pages")))
        pages->removeAllPages();
    ProjVideoInputs::tearDown();
    J5PrefsController::removeShared();
    if (Ref<InspectorChainManager> m = InspectorChainManager::mainInstance()) {
        m->applicationWillTerminateNotification();
        for (const Ref<ui::Window>& w : {m->workspaceChainWindow(), m->inspectorChainWindow()})
            if (w) w->close();
    }
    if (Ref<StartingPointWindow> start = std::move(startingPointWindow_)) start->close();
    if (mainWindow_) {
        // The delegate is taken out before the close, so the window does not call back into a
        // controller that is halfway down.
        mainWindow_->setDelegate({});
        mainWindow_->close();
        mainWindow_.reset();
    }
    // The browser ends its display while the OSCQuery service still runs; the shutdown follows
    // below.
    if (Ref<OSCQueryBrowserController> browser = std::move(oscQueryBrowser_)) {
        browser->endDisplaying();
        browser->prepareToBeDeleted();
    }
    // The reverse of startUp(): the OSCQuery server works on the OSC manager, so it stops before
    // the device managers do.
    oscquery::shutDown();
    devices::shutDown();
    // These hooks are process-wide, so without the resets modules that live on would keep calling
    // into a shell that is gone. A shell started later installs them again through startUp() and
    // startUpInterface().
    renderservices::spriteDrawPass.reset();
    renderservices::inspectorRender.reset();
    CaptureInput::fileDidWrite.reset();
    CaptureInputController::mediaPageNames.reset();
    renderservices::controlTick.reset();
    renderservices::compositionPlugins.reset();
    BuiltInDS::displayBounds.reset();
    BuiltInDS::mouseLocation.reset();
    appservices::hardwareLearnFlag.reset();
    appservices::uninspectLowLevelUIItems.reset();
    appservices::uninspectLowLevelUIItemsExceptClass.reset();
    WorkspaceDSView::uninspectEverything.reset();
    ProjPresets::uninspectOtherSections.reset();
    VidInputsListCtrlr::uninspectOtherSections.reset();
    AssetManagerView::uninspectOtherSections.reset();
    appservices::keyPressed.reset();
    KXUIObjectControl::leaveMainScreenFullscreen.reset();
    SliderUIObjectControl::contextualCommands.reset();
    ButtonUIObjectControl::contextualCommands.reset();
    KXUIObjectControl::learnFollowUp.reset();
    LayerFXController::presentVidFXAssets.reset();
    DragTabWindow::selectedControllerInspector.reset();
    appservices::menuBarFrame.reset();
    AssetMgrCompModes::folderWatcher.reset();
    AssetMgrVidFX::folderWatcher.reset();
    AssetMgrTXTIMG::folderWatcher.reset();
    SliderUIObjectControl::numFXAssetMenu.reset();
    ui::Application::eventFilter.reset();
    OSCAddressSpace::mainAddressSpace()->setDelegate(nullptr);
    if (ui::Application::exists()) ui::Application::sharedApplication()->setMainMenu(nullptr);
    std::lock_guard<std::mutex> guard(mainLock());
    // Clears the slot only if it still names this controller. Another shell may have registered
    // itself already, and its entry must survive the end of this one.
    if (mainSlot().lock().get() == this) mainSlot().reset();
}

void AppController::prepareToBeDeleted() {
    // Makes a repeated call harmless. tearDown() has a guard of its own, so it may also have run
    // earlier, by an ordered quit.
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    tearDown();
}

// A receiver refers to its node by address, so a rename can leave links behind that no longer lead
// anywhere; the receivers are asked to look through theirs.
void AppController::nodeRenamed(const Ref<OSCNode>& node) { KXNodeReceiver::checkForBrokenLinksToNode(node); }

// ---- main menu -------------------------------------------------------------------------------

namespace {
struct ItemSpec {
    const char* title;
    const char* key;
    uint32_t modifiers;
    std::function<void(AppController&, Object*)> action;
    // Asked once, when makeMainMenu() adds the item, and not each time the menu opens.
    std::function<bool()> available = nullptr;  // empty: always
};

bool always() { return true; }
}  // namespace

void AppController::showOSCQueryBrowserUsed() {
    if (locked()) return;
    // The browser is made at the first use and kept for the next ones. It is given its menu item
    // before it is first shown, so the item is known to it from the first toggle. The mappings
    // window below works the same way.
    if (!oscQueryBrowser_) {
        oscQueryBrowser_ = OSCQueryBrowserController::make();
        oscQueryBrowser_->browserMenuItem = oscQueryBrowserItem_;
    }
    oscQueryBrowser_->toggleDisplaying();
}

void AppController::showDataSourceMappingsUsed() {
    if (locked()) return;
    if (!mappings_) {
        mappings_ = WorkspaceDSOutlineViewCtrlr::make();
        mappings_->dataSourceMappingsWindowMenuItem = mappingsItem_;
    }
    mappings_->toggleDisplaying();
}

// Fills menu_ with its submenus and keeps the items whose state changes later. Calling it twice
// would add the submenus a second time; interfaceStarted_ in startUpInterface() prevents that.
// Actions check the lock screen themselves, since the items stay enabled while it is up.
void AppController::makeMainMenu() {
    using P = ShellProviders;
    WeakRef<AppController> weak = weakSelf<AppController>();
    // The action holds the controller weakly, because the controller owns the menu and a strong
    // reference back would keep both alive for good. The function is copied out of the spec, which
    // is gone once the item is made.
    auto add = [weak](const Ref<ui::Menu>& menu, const ItemSpec& spec) {
        auto fn = spec.action;
        auto item = menu->addItemWithTitle(spec.title, ui::Action([weak, fn](Object* sender) {
                                               if (Ref<AppController> self = weak.lock()) fn(*self, sender);
                                           }),
                                           spec.key);
        // A mask of 0 in the spec means that the item keeps whatever mask addItemWithTitle() gave
        // it.
        if (spec.modifiers) item->setKeyEquivalentModifierMask(spec.modifiers);
        item->setEnabled(!spec.available || spec.available());
        return item;
    };
    auto submenu = [](const Ref<ui::Menu>& main, const char* title) {
        auto m = ui::Menu::initWithTitle(title);
        m->setAutoenablesItems(false);
        main->addItemWithTitle(title)->setSubmenu(m);
        return m;
    };
    constexpr uint32_t cmd = ui::kCommandKeyMask;
    constexpr uint32_t cmdShift = ui::kCommandKeyMask | ui::kShiftKeyMask;
    constexpr uint32_t cmdOpt = ui::kCommandKeyMask | ui::kAlternateKeyMask;
    // The returned function refers to the hook itself and does not copy it, so it can be used for
    // hooks of static lifetime such as those of ShellProviders.
    auto has = [](const Hook<void()>& h) { return [&h] { return h.installed(); }; };

    // The launch shows the main window with the menu still empty.
    if (!menu_) makeEmptyMainMenu();

    auto app = submenu(menu_, "JEXO5");
    add(app, {"About JEXO5", "", 0,
              [](AppController&, Object*) { KXRunAlertPanel("JEXO5", "JEXO5 5.0, live video performance.", "OK"); }});
    add(app,
        {"Preferences...", ",", cmd, [](AppController& c, Object* s) { c.appMenuPrefs(s); }, has(P::showPreferences)});
    app->addSeparatorItem();
    add(app, {"Quit JEXO5", "q", cmd, [](AppController& c, Object*) { c.quitUsed(); }});

    auto file = submenu(menu_, "File");
    add(file, {"New", "n", cmd, [](AppController& c, Object* s) { c.newUsed(s); }, has(P::newProject)});
    add(file, {"Open...", "o", cmd, [](AppController& c, Object* s) { c.openUsed(s); }, has(P::openProjectPanel)});
    recentMenu_ = submenu(file, "Open Recent");
    recentMenu_->setDelegate(selfRef<AppController>());  // rebuilt as it opens: gone files drop out
    populateRecentProjectsMenu();
    add(file, {"Open Demo", "", 0, [](AppController& c, Object* s) { c.openDemoUsed(s); },
               [] { return P::openProjectAsNew.installed() && std::filesystem::is_regular_file(demoProjectPath()); }});
    file->addSeparatorItem();
    add(file, {"Save", "s", cmd, [](AppController& c, Object* s) { c.saveUsed(s); }, has(P::saveProject)});
    add(file,
        {"Save As...", "s", cmdShift, [](AppController& c, Object* s) { c.saveAsUsed(s); }, has(P::saveProjectAs)});
    // Has no availability test, unlike Save: the preset can be updated even when no save is
    // installed, and updatePresetAndSaveUsed() then skips the second half.
    add(file, {"Update Preset and Save", "", 0, [](AppController& c, Object* s) { c.updatePresetAndSaveUsed(s); }});
    add(file, {"Update Preset and Save As...", "", 0,
               [](AppController& c, Object* s) { c.updatePresetAndSaveAsUsed(s); }, has(P::saveProjectAs)});
    add(file, {"Revert", "", 0, [](AppController& c, Object* s) { c.revertUsed(s); }, has(P::revertProject)});
    makeTemplatesMenu(file);
    file->addSeparatorItem();
    add(file, {"Import Files...", "i", cmd, [](AppController& c, Object* s) { c.fileImportUsed(s); },
               [] { return P::appendFilesToFirstPage.installed(); }});
    add(file, {"File Browser", "b", cmdOpt, [](AppController&, Object*) { FileBrowser::toggle(); }});
    add(file, {"New Media Bin", "", 0, [](AppController& c, Object* s) { c.newMediaBinMenuUsed(s); }});
    add(file, {"File Relinker", "", 0, [](AppController&, Object*) { filerelinkwindow::show(); }});
    add(file, {"Fast File Relink", "", 0,
               [](AppController&, Object*) { FileRelinkingController::mainInstance()->fastRelinkAllClips(); }});

    auto edit = submenu(menu_, "Edit");
    add(edit, {"Copy", "", 0, [](AppController& c, Object* s) { c.copyUsed(s); }});
    add(edit, {"Paste", "", 0, [](AppController& c, Object* s) { c.pasteUsed(s); }});
    add(edit, {"Paste Local", "v", cmdOpt, [](AppController& c, Object* s) { c.pasteLocalUsed(s); }});

    workspaceMenu_ = submenu(menu_, "Workspace");
    // hardwareLearnFlagChanged() looks this item up by its title, so the two texts have to stay
    // the same.
    add(workspaceMenu_,
        {"Hardware Learn Toggle", "h", cmdShift, [](AppController& c, Object* s) { c.workspaceHLM(s); }});
    add(workspaceMenu_, {"Single Shot Learn", "", 0, [](AppController& c, Object* s) { c.workspaceSingleShot(s); }});
    mappingsItem_ = add(workspaceMenu_, {"Show Data Source Mappings", "", 0,
                                         [](AppController& c, Object*) { c.showDataSourceMappingsUsed(); }});
    oscQueryBrowserItem_ = add(workspaceMenu_, {"Show OSCQuery Browser", "", 0,
                                                [](AppController& c, Object*) { c.showOSCQueryBrowserUsed(); }});
    workspaceMenu_->addSeparatorItem();
    add(workspaceMenu_, {"Create New Preset", "", 0, [](AppController& c, Object* s) { c.createNewPresetUsed(s); }});
    add(workspaceMenu_, {"Update Preset", "", 0, [](AppController& c, Object* s) { c.updatePresetUsed(s); }});
    add(workspaceMenu_, {"Next Preset", "", 0, [](AppController& c, Object* s) { c.nextPresetUsed(s); }});
    add(workspaceMenu_, {"Previous Preset", "", 0, [](AppController& c, Object* s) { c.prevPresetUsed(s); }});
    add(workspaceMenu_, {"Inspect Canvas", "", 0, [](AppController& c, Object*) {
                             if (Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance(); w && !c.locked())
                                 w->makeVisibleAndInspectCanvas();
                         }});

    auto output = submenu(menu_, "Output");
    add(output, {"Output Setup", "f", cmdShift, [](AppController&, Object*) {
                     Ref<ProjCanvas> outputs = ProjCanvas::mainInstance();
                     if (!outputs) return;
                     Ref<ui::Window> w = outputs->window();
                     if (w && w->isVisible())
                         outputs->closeWindow();
                     else
                         outputs->openWindow();
                 }});
    add(output, {"Fullscreen Toggle", "f", cmd, [](AppController&, Object*) {
                     if (Ref<ProjCanvas> outputs = ProjCanvas::mainInstance()) outputs->fullscreenToggle();
                 }});
    output->addSeparatorItem();
    add(output,
        {"New Test Pattern Layer", "t", cmdOpt, [](AppController& c, Object* s) { c.newTestPatternLayerUsed(s); }});

    windowsMenu_ = submenu(menu_, "Windows");
    add(windowsMenu_,
        {"Workspace Inspector", "1", cmd, [](AppController& c, Object* s) { c.workspaceManagerUsed(s); }});
    add(windowsMenu_, {"Inspector", "2", cmd, [](AppController& c, Object* s) { c.inspectorUsed(s); }});
    windowsMenu_->addSeparatorItem();
    // Kept in a member, as is the item after it, because applicationDidFinishLaunching() sets
    // their check marks from the stored settings.
    lockWindowsItem_ =
        add(windowsMenu_, {"Lock Windows", "", 0, [](AppController& c, Object* s) { c.lockWindowsUsed(s); }});
    windowsOnMainScreenItem_ = add(
        windowsMenu_,
        {"Keep Windows on Main Screen", "", 0, [](AppController& c, Object* s) { c.keepWindowsOnMainScreenUsed(s); }});
    add(windowsMenu_,
        {"Close Hidden Windows", "", 0, [](AppController& c, Object* s) { c.closeHiddenWindowsUsed(s); }});
    add(windowsMenu_,
        {"Close Non-Main Windows", "", 0, [](AppController& c, Object* s) { c.closeNonMainWindowsUsed(s); }});

    helpMenu_ = submenu(menu_, "Help");
    helpMenu_->setDelegate(selfRef<AppController>());
    add(helpMenu_, {"Report a Bug", "", 0, [](AppController& c, Object*) {
                        // The reporter is made at the first bug report and kept by the controller.
                        if (!c.bugReporter_) c.bugReporter_ = KXBugReporter::make();
                        if (c.bugReporter_) c.bugReporter_->beginBugReport();
                    }});
    add(helpMenu_, {"Tutorials", "", 0, [](AppController& c, Object*) { c.helpLinkUsed("tutorialsURL", ""); }});
    add(helpMenu_, {"Documentation", "", 0, [](AppController& c, Object*) { c.helpLinkUsed("documentationURL", ""); }});
    add(helpMenu_, {"User Forums", "", 0, [](AppController& c, Object*) { c.helpLinkUsed("websiteURL", "/forums/"); }});
    add(helpMenu_, {"Sample Media", "", 0,
                    [](AppController& c, Object*) { c.helpLinkUsed("documentationURL", "/jexo_sample_media.html"); }});
    add(helpMenu_, {"Open Assets Folder", "", 0, [](AppController& c, Object* s) { c.helpOpenAssets(s); }});
    (void)always;

    ui::Application::sharedApplication()->setMainMenu(menu_);
}

// File > Templates: save the workspace as a template, the manager window, then the templates.
void AppController::makeTemplatesMenu(const Ref<ui::Menu>& file) {
    // Both hooks are in place before the manager is made, so it can ask for the lock state and the
    // user folder from its first call on. tearDown() resets them together with the manager.
    TemplateFileManager::lockScreenActive.install([] { return LockScreenController::isLockScreenActive(); });
    TemplateFileManager::userFolder.install([] { return TheApplication::customUserPath(); });
    if (!templateFileManager_) templateFileManager_ = TemplateFileManager::make();
    Ref<ui::Menu> menu = ui::Menu::initWithTitle("Templates");
    menu->setAutoenablesItems(false);
    file->addItemWithTitle("Templates")->setSubmenu(menu);
    WeakRef<TemplateFileManager> weak = templateFileManager_;
    menu->addItemWithTitle("Save Workspace as Template...", ui::Action([weak](Object* s) {
                               if (Ref<TemplateFileManager> t = weak.lock()) t->createTemplateItemChosen(s);
                           }));
    menu->addItemWithTitle("Manage Templates...", ui::Action([weak](Object* s) {
                               if (Ref<TemplateFileManager> t = weak.lock()) t->manageTemplatesItemChosen(s);
                           }));
    menu->addSeparatorItem();
    Ref<ui::MenuItem> load = menu->addItemWithTitle("Load Template:");
    // A heading, not a command. It is handed to the manager along with the menu, so the manager
    // knows where the templates belong.
    load->setEnabled(false);
    templateFileManager_->setTemplateMenu(menu, load);
}

void AppController::menuWillOpen(ui::Menu* menu) { menuWillOpenWithModifiers(menu, ui::Event::currentModifierFlags()); }

// Takes the modifiers as an argument instead of reading the keyboard, so the effect of the Option
// key can be had without a key held down. Menus other than Open Recent and Help are left alone.
void AppController::menuWillOpenWithModifiers(ui::Menu* menu, uint32_t modifiers) {
    if (menu && menu == recentMenu_.get()) {
        populateRecentProjectsMenu();
        return;
    }
    std::lock_guard<std::mutex> guard(menuLock_);
    if (menu != helpMenu_.get()) return;
    const bool option = modifiers & ui::kAlternateKeyMask;
    // The extra Help item is there while the menu is opened with Option held, and is taken out at
    // the next opening without it.
    if (option) {
        if (!shrugDudeItem_) {
            WeakRef<AppController> weak = weakSelf<AppController>();
            shrugDudeItem_ = ui::MenuItem::initWithTitle("\u00AF\\_(\u30C4)_/\u00AF", ui::Action([weak](Object* s) {
                                                             if (Ref<AppController> self = weak.lock())
                                                                 self->helpShrugDude(s);
                                                         }));
        }
        const auto& items = helpMenu_->items();
        // Opening the menu with Option twice in a row must not add the item twice, so it is looked
        // for first.
        if (std::find(items.begin(), items.end(), shrugDudeItem_) == items.end()) helpMenu_->addItem(shrugDudeItem_);
    } else if (shrugDudeItem_) {
        const auto& items = helpMenu_->items();
        if (std::find(items.begin(), items.end(), shrugDudeItem_) != items.end()) helpMenu_->removeItem(shrugDudeItem_);
        // Forgotten after its removal, so the next opening with Option makes a new one.
        shrugDudeItem_.reset();
    }
}

void AppController::hardwareLearnFlagChanged() {
    Ref<ui::MenuItem> item = workspaceMenu_ ? workspaceMenu_->itemWithTitle("Hardware Learn Toggle") : nullptr;
    if (item) item->setState(hardwarelearn::hardwareLearnFlag() ? ui::ControlState::On : ui::ControlState::Off);
}

// Rebuilds the list from scratch, both when the notice of a change arrives and when the menu
// opens.
void AppController::populateRecentProjectsMenu() {
    if (!recentMenu_) return;
    recentMenu_->removeAllItems();
    WeakRef<AppController> weak = weakSelf<AppController>();
    const std::vector<std::string> recent = ShellProviders::recentProjects();
    // Titles and paths are matched by index below, so recentProjectTitles() has to return one
    // title for each path, in the same order.
    const std::vector<std::string> titles = StartingPointWindow::recentProjectTitles(recent);
    for (size_t i = 0; i < recent.size(); ++i) {
        const std::string& path = recent[i];
        // The path is captured by value, since the list is gone when the item is chosen. Going
        // through applicationOpenFile() brings the check for a missing file and the question about
        // unsaved changes.
        auto item = recentMenu_->addItemWithTitle(titles[i], ui::Action([weak, path](Object*) {
                                                      if (Ref<AppController> self = weak.lock())
                                                          self->applicationOpenFile(path);
                                                  }));
        item->setRepresentedValue(Value(path));
    }
    if (recentMenu_->items().empty()) recentMenu_->addItemWithTitle("No Recent Projects")->setEnabled(false);
}

// ---- menu actions ----------------------------------------------------------------------------

void AppController::newUsed(Object* sender) {
    // Without an implementation to make a project, nothing is asked or closed: the user would
    // otherwise answer a question that leads nowhere.
    if (locked() || !ShellProviders::newProject.installed()) return;
    // From the starting-point window (no sender) only unsaved changes are asked about.
    if (!projectclosing::mayCloseProject(sender ? projectclosing::WhenSaved::AskToClose
                                                : projectclosing::WhenSaved::GoOn))
        return;
    // The starting-point window closes after the answer, so a cancelled question leaves it
    // standing.
    closeStartingPointWindow();
    ShellProviders::newProject();
}

void AppController::newMediaBinMenuUsed(Object*) {
    if (locked()) return;
    Ref<ProjPlugins> plugins = ProjPlugins::singleton();
    if (!plugins) {
        KXLog("\t\terr, wins nil %s", "-[AppController newMediaBinMenuUsed:]");
        return;
    }
    plugins->createPluginWithName("Media Bin");
}

void AppController::openUsed(Object*) {
    if (locked() || !ShellProviders::openProjectPanel.installed()) return;
    // Asked before the panel appears, so the user does not choose a file only to be stopped
    // afterwards.
    if (!projectclosing::mayCloseProject(projectclosing::WhenSaved::AskToClose)) return;
    closeStartingPointWindow();
    ShellProviders::openProjectPanel();
}

std::string AppController::demoProjectPath() { return paths::resourcesFolder() + "/Demo.jexo5"; }

void AppController::openDemoUsed(Object*) {
    const std::string path = demoProjectPath();
    if (locked() || !ShellProviders::openProjectAsNew.installed() || !std::filesystem::is_regular_file(path)) return;
    if (!projectclosing::mayCloseProject(projectclosing::WhenSaved::AskToClose)) return;
    closeStartingPointWindow();
    // The demo names its media by the folder it was written beside: a copy that names them where
    // they are now is what opens (the shipped file stays as it is).
    const std::string copy = paths::temporaryFolder() + "/Demo-" + std::to_string(getpid()) + ".jexo5";
    std::string error;
    const std::string media = paths::resourcesFolder() + "/" + demoproject::kMediaFolderName;
    // The copy's name holds the process ID, so two running instances do not write over each
    // other's file. If the copy cannot be made, the shipped project is opened all the same, with
    // its media named as they were.
    if (!demoproject::writeResolvedCopy(path, media, copy, &error)) {
        KXLog("\t\terr: the demo's media were not resolved (%s); it opens as shipped", error.c_str());
        ShellProviders::openProjectAsNew(path);
        return;
    }
    ShellProviders::openProjectAsNew(copy);
    std::error_code ignored;
    // The project was opened as new, so the copy is not the file it is saved to and can go once
    // the call has returned. A failed removal is ignored; it leaves a stray file in the temporary
    // folder.
    std::filesystem::remove(copy, ignored);
}

void AppController::closeStartingPointWindow() {
    // The local reference keeps the window alive through its own closing, even if the member is
    // changed on the way.
    if (Ref<StartingPointWindow> start = startingPointWindow_; start && start->isVisible())
        start->closeStartingPointWindow();
}

void AppController::saveUsed(Object*) {
    if (!locked()) ShellProviders::saveProject();
}

void AppController::saveAsUsed(Object*) {
    if (!locked()) ShellProviders::saveProjectAs();
}

void AppController::revertUsed(Object*) {
    // Without unsaved changes the revert goes ahead with no question.
    if (!locked() && projectclosing::mayCloseProject(projectclosing::WhenSaved::GoOn)) ShellProviders::revertProject();
}

namespace {
// Null until there is a workspace inspector; the callers treat that as nothing to do.
Ref<ProjPresets> workspacePresets() {
    Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
    return w ? w->projPresets() : nullptr;
}
}  // namespace

void AppController::createNewPresetUsed(Object* sender) {
    if (Ref<ProjPresets> presets = workspacePresets(); presets && !locked()) presets->createNewPreset(sender);
}

void AppController::updatePresetUsed(Object* sender) {
    if (Ref<ProjPresets> presets = workspacePresets(); presets && !locked()) presets->updateSelectedPreset(sender);
}

void AppController::updatePresetAndSaveUsed(Object* sender) {
    Ref<ProjPresets> presets = workspacePresets();
    if (!presets || locked()) return;
    // The preset is updated before the save, so the file holds the new version. Without presets,
    // or behind the lock screen, nothing is saved either.
    presets->updateSelectedPreset(sender);
    if (ShellProviders::saveProject.installed()) ShellProviders::saveProject();
}

void AppController::updatePresetAndSaveAsUsed(Object* sender) {
    Ref<ProjPresets> presets = workspacePresets();
    if (!presets || locked()) return;
    presets->updateSelectedPreset(sender);
    if (ShellProviders::saveProjectAs.installed()) ShellProviders::saveProjectAs();
}

void AppController::nextPresetUsed(Object*) {
    if (Ref<ProjPresets> presets = workspacePresets()) presets->triggerNextPreset();
}

void AppController::prevPresetUsed(Object*) {
    if (Ref<ProjPresets> presets = workspacePresets()) presets->triggerPrevPreset();
}

void AppController::fileImportUsed(Object*) {
    if (locked() || !ShellProviders::appendFilesToFirstPage.installed()) return;
    auto panel = ui::OpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseDirectories(true);
    panel->setTitle("Import Files");
    panel->setMessage("Select files to add to the first page");
    const std::string start = UserDefaults::standard().stringForKey("lastImportLocation");
    // Starts in the last import location, or on the desktop when none is stored; the tilde is
    // expanded because the panel is given a real path.
    panel->setDirectory(paths::expandTilde(start.empty() ? "~/Desktop" : start));
    if (panel->runModal() != ui::kModalResponseOK || panel->paths().empty()) return;
    // False means that there is no media page to take the files, which is logged and not shown.
    if (!ShellProviders::appendFilesToFirstPage(panel->paths())) {
        KXLog("\t\terr: %s - no first media page in /Pages for %zu files", __func__, panel->paths().size());
        return;
    }
    KXLog("JEXO5 added %zu files to the first media page in /Pages", panel->paths().size());
}

namespace {
// The head of the inspector chain, which Copy and Paste work on. Null when there is no manager, no
// chain or no inspector at its head.
Ref<InspectorObject> firstInspector() {
    Ref<InspectorChainManager> m = InspectorChainManager::mainInstance();
    Ref<ObjectChain> chain = m ? m->inspectorChain() : nullptr;
    return chain ? std::dynamic_pointer_cast<InspectorObject>(chain->firstObjectInChain()) : nullptr;
}
// Tells whether the keyboard focus is in a text view, in which case Copy and Paste belong to the
// text and not to the inspected object.
ui::TextView* focusedTextView() {
    ui::Window* key = ui::Application::exists() ? ui::Application::sharedApplication()->keyWindow() : nullptr;
    return key ? dynamic_cast<ui::TextView*>(key->firstResponder()) : nullptr;
}
}  // namespace

void AppController::copyUsed(Object*) {
    if (focusedTextView()) return;  // the text view's own shortcut copies
    if (Ref<InspectorObject> i = firstInspector()) i->copyFirstInspectedObject();
}

void AppController::pasteUsed(Object*) {
    // Going on here would paste into the inspected object while the user is typing in a text view.
    if (focusedTextView()) return;
    if (Ref<InspectorObject> i = firstInspector()) i->pasteFirstInspectedObject();
}

void AppController::pasteLocalUsed(Object*) {
    if (focusedTextView()) return;
    if (Ref<InspectorObject> i = firstInspector()) i->pasteLocalFirstInspectedObject();
}

void AppController::workspaceHLM(Object*) {
    if (locked()) return;
    TheApplication::setHardwareLearnFlag(!TheApplication::hardwareLearnFlag());
}

// Arms a learn for one thing, the first found in a fixed order: an inspected switch receiver, then
// a number receiver, then a slider, a button and a pop-up button. Receivers come first because
// inspecting one is the more precise choice than inspecting the item it belongs to.
void AppController::workspaceSingleShot(Object*) {
    if (locked()) return;
    for (const Ref<Object>& inspected :
         {BoolNodeReceiver::firstInspectedObject(), FloatNodeReceiver::firstInspectedObject()})
        if (auto receiver = std::dynamic_pointer_cast<KXNodeReceiver>(inspected)) {
            receiver->startAllDetects();
            return;
        }
    for (const Ref<Object>& inspected : {SliderUIObject::firstInspectedObject(), ButtonUIObject::firstInspectedObject(),
                                         PopUpButtonUIObject::firstInspectedObject()})
        if (auto item = std::dynamic_pointer_cast<KXUIObject>(inspected)) {
            // An item is not a receiver itself, so the learn goes to the first of its receivers.
            item->detectAllOnFirstReceiver();
            return;
        }
}

void AppController::toggleWindow(const Ref<ui::Window>& window) {
    if (!window) return;
    // The same command shows and hides. A window that is visible but covered by others is hidden
    // too, not brought to the front.
    if (window->isVisible()) {
        window->orderOut();
        return;
    }
    window->makeKeyAndOrderFront();
    // Off the screen: back onto it, clear of the other windows there.
    if (!contains(firstScreenFrame(), window->frame())) InspectorChainManager::moveIntoFreeArea(*window);
}

void AppController::workspaceManagerUsed(Object*) {
    if (!locked()) toggleWindow(workspaceWindow());
}

void AppController::inspectorUsed(Object*) {
    if (locked()) return;
    Ref<ui::Window> w = inspectorWindow();
    // Notes, before the window is hidden, that this close is the user's own and not an automatic
    // one.
    if (w && w->isVisible())
        if (Ref<InspectorChainManager> m = InspectorChainManager::mainInstance())
            m->setInspectorChainWindowClosedAutomatically(false);
    toggleWindow(w);
}

void AppController::appMenuPrefs(Object*) {
    if (!locked()) ShellProviders::showPreferences();
}

void AppController::lockWindowsUsed(Object* sender) {
    if (locked()) return;
    auto* item = dynamic_cast<ui::MenuItem*>(sender);
    // From a menu item, the new state is the opposite of that item's check mark; from another
    // sender, it is the opposite of the lock now in force.
    const bool on = item ? item->state() != ui::ControlState::On : !appservices::windowLock();
    flipState(sender, on);
    // When the call came from elsewhere, the item in the Windows menu is brought into line as
    // well.
    if (lockWindowsItem_ && lockWindowsItem_.get() != sender) flipState(lockWindowsItem_.get(), on);
    appservices::setWindowLock(on);
    UserDefaults::standard().setObject("windowLock", Value(on));
    UserDefaults::standard().synchronize();
    NotificationCenter::defaultCenter().post("KXRedrawWindowsNotification");
    NotificationCenter::defaultCenter().post("KXRedrawInspectorsNotification");
}

void AppController::keepWindowsOnMainScreenUsed(Object* sender) {
    if (locked()) return;
    auto* item = dynamic_cast<ui::MenuItem*>(sender);
    // Taken from the sender's check mark if it is a menu item, otherwise from the setting in
    // force. The check mark is set on the Windows menu's own item, whoever sent the call.
    const bool on = item ? item->state() != ui::ControlState::On : !ModularWindowContentView::lockWindowsToMainScreen();
    ModularWindowContentView::setLockWindowsToMainScreen(on);
    flipState(windowsOnMainScreenItem_.get(), on);
    UserDefaults::standard().setObject("lockWindowsToMainScreen", Value(on));
    UserDefaults::standard().synchronize();
}

// Closes the modular windows whose frame the test picks, one a pass, and returns how many. Closing
// changes the list of views, so the list is searched again from the start after each: three
// matches take four passes, the last of which finds none.
size_t AppController::closeModularWindowsWhere(const std::function<bool(const gfx::Rect&)>& close) {
    const auto& views = ModularWindowContentView::_modWinContentViewArray();
    std::set<const ui::Window*> closed;
    size_t count = 0;
    for (;;) {
        Ref<ui::Window> victim;
        views->rdlock();
        for (const auto& view : views->array()) {
            ui::Window* w = view ? view->window() : nullptr;
            // A window can still be in the list after its close, or be there with several views.
            // Those already dealt with are skipped, without which the loop might not end.
            if (!w || closed.count(w) || !close(w->frame())) continue;
            // A strong reference, so the window lives through the close even if the close drops
            // the last other one.
            victim = w->selfRef<ui::Window>();
            break;
        }
        // The read lock is given back before the window closes, because taking the view out of the
        // list needs the lock for writing and would wait for this reader.
        views->unlock();
        if (!victim) return count;
        closed.insert(victim.get());
        ++count;
        // A tab window has to give up its panels before it closes, so it has its own way out.
        if (auto modular = std::dynamic_pointer_cast<DragTabWindow>(victim))
            modular->removeAllControllersAndClose();
        else
            victim->close();
    }
}

void AppController::closeHiddenWindowsUsed(Object*) {
    std::vector<gfx::Rect> screens;
    for (const Ref<ui::Screen>& s : ui::Screen::screens()) screens.push_back(s->frame());
    closeModularWindowsWhere([&](const gfx::Rect& frame) {
        // Hidden means not lying wholly on one screen. With two screens 1920 wide side by side, a
        // window from x 1800 to 2200 lies across both, is contained in neither and is closed.
        return std::none_of(screens.begin(), screens.end(), [&](const gfx::Rect& s) { return contains(s, frame); });
    });
}

void AppController::closeNonMainWindowsUsed(Object*) {
    const gfx::Rect screen = firstScreenFrame();
    // Measures against the first screen alone, so a window that is fully visible on a second
    // screen is closed, and so is one that reaches over the edge.
    closeModularWindowsWhere([&](const gfx::Rect& frame) { return !contains(screen, frame); });
}

// The path is added to the stored address as it stands, and the paths passed in begin with a slash
// where they are not empty, so the setting should have none at its end.
void AppController::helpLinkUsed(const std::string& settingKey, const std::string& path) {
    if (locked()) return;
    const std::string base = UserDefaults::standard().stringForKey(settingKey);
    if (base.empty()) {
        KXLog("JEXO5 has no link set under \"%s\"", settingKey.c_str());
        KXRunAlertPanel("No link is set", "No address is set for this help item (the setting \"" + settingKey + "\").",
                        "OK");
        return;
    }
    // Asked after the setting, so a missing address is reported as such even without a network.
    if (!TheApplication::isInternetAvailable()) {
        KXRunAlertPanel(
            "The internet is unavailable...",
            "Either your computer isn't connected to the internet, or our server's down.  Until one of these "
            "situations is resolved, help is not available- sorry!",
            "OK");
        return;
    }
    desktop::open(base + path);
}

void AppController::helpOpenAssets(Object*) {
    if (locked()) return;
    std::string folder = TheApplication::customUserPath();
    // A trailing slash is taken off, so the folder is named as itself when it is passed to the
    // desktop.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    desktop::open(folder);
}

void AppController::newTestPatternLayerUsed(Object*) {
    if (locked()) return;
    Ref<Layer> layer = canvascontrol::addTestPatternLayer();
    // No layer came back, so there are no panels to open and nothing to log.
    if (!layer) return;
    KXLog("JEXO5 added the test pattern layer %s", layer->layerName().value_or("").c_str());
    openLayerPanels(layer);
}

void AppController::openLayerPanels(const Ref<Layer>& layer) {
    if (Ref<LayerPanels> panels = LayerPanels::panelsForLayer(layer)) panels->openInWindow();
}

// Does nothing when no gammaWave_ was made; tearDown() turns it off if it is still on.
void AppController::helpShrugDude(Object*) {
    if (gammaWave_) gammaWave_->toggle();
}
