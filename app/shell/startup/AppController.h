#pragma once
// The application delegate: fixes the order in which the process-wide services come up, runs
// the UI-item render loop, restores and saves the window set, serves open-file requests (queued
// until the delayed launch), owns the main menu and its actions, asks before quitting and tears
// everything down in reverse order. Main thread unless noted.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

class EasterEggGammaWave;
class KXThreadLoop;
class KXBugReporter;
class Layer;
class MainWindow;
class WorkspaceDSOutlineViewCtrlr;
class OSCQueryBrowserController;
class StartingPointWindow;
class TemplateFileManager;

namespace x11capture {
class ScreenWatcher;
}
namespace ui {
class Screen;
}

class AppController : public Object,
                      public ui::ApplicationDelegate,
                      public ui::WindowDelegate,
                      public ui::MenuDelegate,
                      public OSCAddressSpaceDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kDefaultItemRenderingFPS = 20;
    static constexpr double kDelayedLaunchSeconds = 0.25;
    static constexpr const char* kProjectExtension = "jexo5";

    // The start-up order; becomes the main instance. Needs the ui::Application.
    static Ref<AppController> init();
    // The application's launch: the main window maps first (its menu bar fills in later); the
    // services, the files as open-file requests and applicationDidFinishLaunching follow on the
    // next main-loop turn, which schedules the delayed launch before it builds the rest of the
    // start-up. launched() tells when they have run.
    static Ref<AppController> launch(const std::vector<std::string>& files);
    static Ref<AppController> mainInstance();

    // The UI-item render loop's interval for a stored "itemRenderingFPS" (clamped to 1-30;
    // 20 when missing or not a number).
    static double itemRenderingInterval(const Value& storedFPS);
    // A frame as stored (y measured from the top of the first screen) and back.
    static gfx::Rect topBasedFrame(const gfx::Rect& frame, const gfx::Rect& firstScreen);
    static gfx::Rect frameFromTopBased(const gfx::Rect& stored, gfx::Size currentSize, const gfx::Rect& firstScreen);

    // Launch stages (the application calls the first; it schedules the second).
    void applicationDidFinishLaunching() override;
    void delayedLaunch();
    bool finishedLaunching() const { return finishedLaunching_; }
    bool launched() const { return launched_; }
    // One pass of the UI-item render loop (its own thread).
    void _renderAllUIItems();
    void installKeyInput();
    const Ref<KXThreadLoop>& uiItemRenderLoop() const { return uiItemRenderLoop_; }

    // Open-file requests. Before the delayed launch the path is queued (the last project wins,
    // other files all stay queued) and the answer is YES; afterwards a project file opens as a
    // project and anything else joins the first media page. A missing or unreadable file is
    // reported once and answers NO.
    bool applicationOpenFile(const std::string& path);
    std::vector<std::string> queuedFiles() const;

    // Quit: SIGINT, SIGTERM and closing the main window quit without asking; the menu asks.
    bool applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    void quitWithoutAsking();
    void quitUsed();
    // Reverse of init: stops the loops, closes the windows and resets the seams.
    void tearDown();

    // Windows.
    const Ref<MainWindow>& mainWindow() const { return mainWindow_; }
    const Ref<StartingPointWindow>& startingPointWindow() const { return startingPointWindow_; }
    Ref<ui::Window> workspaceWindow() const;
    Ref<ui::Window> inspectorWindow() const;
    // Workspace > Show OSCQuery Browser: shows or hides the browser (not while the lock screen
    // is up); the browser is made on first use (nullptr before).
    void showOSCQueryBrowserUsed();
    Ref<OSCQueryBrowserController> oscQueryBrowser() const { return oscQueryBrowser_; }
    // Workspace > Show Data Source Mappings: the same for the mappings window, whose state the
    // menu item shows.
    void showDataSourceMappingsUsed();
    Ref<WorkspaceDSOutlineViewCtrlr> dataSourceMappings() const { return mappings_; }
    bool windowShouldClose(ui::Window* window) override;
    void windowWillClose(ui::Window* window) override;

    // Main menu.
    const Ref<ui::Menu>& menu() const { return menu_; }
    const Ref<ui::Menu>& helpMenu() const { return helpMenu_; }
    void menuWillOpen(ui::Menu* menu) override;
    // With Option held the Help menu shows its hidden item; without, the item goes.
    void menuWillOpenWithModifiers(ui::Menu* menu, uint32_t modifiers);
    void hardwareLearnFlagChanged();
    // File > Open Recent: the recent projects whose files exist, newest first.
    const Ref<ui::Menu>& recentProjectsMenu() const { return recentMenu_; }
    void populateRecentProjectsMenu();

    // Menu actions (the sender is the menu item, or nullptr).
    void newUsed(Object* sender);
    void openUsed(Object* sender);
    // Opens the demo project shipped with the application (share/jexo5/Demo.jexo5) untitled.
    void openDemoUsed(Object* sender);
    static std::string demoProjectPath();
    void newMediaBinMenuUsed(Object* sender);
    void saveUsed(Object* sender);
    void saveAsUsed(Object* sender);
    void revertUsed(Object* sender);
    // The workspace presets' menu items.
    void createNewPresetUsed(Object* sender);
    void updatePresetUsed(Object* sender);
    void updatePresetAndSaveUsed(Object* sender);
    void updatePresetAndSaveAsUsed(Object* sender);
    void nextPresetUsed(Object* sender);
    void prevPresetUsed(Object* sender);
    void fileImportUsed(Object* sender);
    void copyUsed(Object* sender);
    void pasteUsed(Object* sender);
    void pasteLocalUsed(Object* sender);
    void workspaceHLM(Object* sender);
    void workspaceSingleShot(Object* sender);
    void workspaceManagerUsed(Object* sender);
    void inspectorUsed(Object* sender);
    void appMenuPrefs(Object* sender);
    void lockWindowsUsed(Object* sender);
    void keepWindowsOnMainScreenUsed(Object* sender);
    void closeHiddenWindowsUsed(Object* sender);
    void closeNonMainWindowsUsed(Object* sender);
    void helpLinkUsed(const std::string& settingKey, const std::string& path);
    void helpOpenAssets(Object* sender);
    void helpShrugDude(Object* sender);
    // A layer playing the test pattern at the canvas size, on top; its panels open in a window.
    void newTestPatternLayerUsed(Object* sender);
    // The layer's tabs in a drag-tab window.
    void openLayerPanels(const Ref<Layer>& layer);
    // The project templates behind File > Templates.
    const Ref<TemplateFileManager>& templateFileManager() const { return templateFileManager_; }

    // Closes every modular window that the predicate says no screen should keep. Each window
    // is closed at most once per call, so one that stays listed cannot keep the walk going.
    // Answers the number closed.
    size_t closeModularWindowsWhere(const std::function<bool(const gfx::Rect& frame)>& close);

    const Ref<EasterEggGammaWave>& gammaWave() const { return gammaWave_; }
    bool tornDown() const { return tornDown_; }

    // Main address-space delegate.
    void nodeRenamed(const Ref<OSCNode>& node) override;

    void prepareToBeDeleted() override;

protected:
    AppController() = default;

private:
    // The services: the canvas, the seams, the MIDI, OSC and DMX managers, the OSCQuery server and
    // the media library.
    void startUp();
    // The rest of the start-up, once, after startUp: the sender, control and item inspectors, the
    // audio devices, the output setup, the redraw loop, the main menu and the inspector windows.
    // A launch runs it in launch finishing, once the delayed launch is scheduled.
    void startUpInterface();
    // The slider, button, button preset and local preset list inspectors.
    static void installItemInspectors();
    void installSeams();
    // The system audio devices (ALSA outside tests), enabled for the audio kit.
    void startAudio();
    // The preferences window controller, made once (its panes awake then); nothing after the
    // tear-down.
    void makePreferences();
    // A new controller, made the main instance.
    static Ref<AppController> makeMainInstance();
    // An empty main menu and the main window in its restored place, shown.
    void showMainWindow();
    void makeEmptyMainMenu();
    void makeMainWindow();
    void makeWindows();
    void makeMainMenu();
    void makeTemplatesMenu(const Ref<ui::Menu>& file);
    void restoreWindowFrames();
    void saveWindowFrames();
    void saveSettingsForQuit();
    void openFileNow(const std::string& path);
    // A project started or opened from the menus ends a starting-point window still up, as its
    // own buttons do (which selects the saved output tab).
    void closeStartingPointWindow();
    // Logs it; until the delayed launch has finished the message waits, and the launch then
    // shows all of them in one alert (none in installation mode, which starts unattended).
    void reportUnopenable(const std::string& path, const std::string& why);
    void toggleWindow(const Ref<ui::Window>& window);

public:
    bool locked() const;

private:
    std::atomic<bool> finishedLaunching_{false};
    bool launched_ = false;
    bool interfaceStarted_ = false;
    bool mainWindowPlaced_ = false;  // its stored frame is restored once, before it first shows
    bool tornDown_ = false;
    bool terminating_ = false;
    mutable std::mutex queueLock_;
    std::string loadFileOnLaunch_;
    std::vector<std::string> queuedFiles_;
    std::vector<std::string> pendingAlerts_;
    bool alertsHeld_ = true;  // under queueLock_: until the delayed launch has finished
    Ref<KXThreadLoop> uiItemRenderLoop_;
    // The X server's screen changes, posted as the screen-parameters notification on main.
    std::unique_ptr<x11capture::ScreenWatcher> screenWatcher_;
    // What the render loop holds while it calls: never the controller itself, whose last
    // release there would tear the windows down off the main thread. The loop is stopped (and
    // waited for) before anything of the controller goes.
    Ref<Object> uiItemRenderTarget_;
    Ref<MainWindow> mainWindow_;
    Ref<StartingPointWindow> startingPointWindow_;
    Ref<ui::Menu> menu_, helpMenu_, windowsMenu_, workspaceMenu_, recentMenu_;
    Ref<ui::MenuItem> lockWindowsItem_, windowsOnMainScreenItem_, shrugDudeItem_;
    Ref<EasterEggGammaWave> gammaWave_;
    Ref<WorkspaceDSOutlineViewCtrlr> mappings_;
    Ref<OSCQueryBrowserController> oscQueryBrowser_;
    Ref<ui::MenuItem> oscQueryBrowserItem_, mappingsItem_;
    Ref<TemplateFileManager> templateFileManager_;
    Ref<KXBugReporter> bugReporter_;  // made when a bug is first reported
    NotificationToken hardwareLearnToken_, recentProjectsToken_;
    std::mutex menuLock_;
};
