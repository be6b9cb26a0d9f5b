#include "app/shell/startup/ShellStartup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/filebrowser/FileBrowserServices.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/shell/application/HomeInstance.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/checks/KXStatChecker.h"
#include "app/shell/reporting/KXCrashReportController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainWindow.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/KXLogger.h"
#include "platform/basics/ScanGuard.h"
#include "platform/crash/CrashHandler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/DriverPreload.h"
#include "platform/ui/Application.h"

namespace shell {
namespace {
constexpr int kMaxNumLogs = 20;

bool startLogger() {
    auto logger = KXLogger::initWithFolderName(paths::executableName(), kMaxNumLogs);
    if (!logger) return false;
    // A terminal keeps the console output; otherwise it goes to the current log file.
    if (!isatty(STDERR_FILENO) && !std::getenv("JEXO_LOG_TO_STDERR")) logger->redirectLogs();
    return true;
}

// SIGINT and SIGTERM end the event loop on the main thread. They are blocked in every thread
// and taken by one waiting thread, so no handler runs in signal context.
void blockTerminationSignals(sigset_t& set) {
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void watchTerminationSignals(sigset_t set) {
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) return;
        KXLog("JEXO5 received signal %d, quitting", sig);
        scanguard::stop();  // the scans end at their next file, not after the folders
        dispatch::async(dispatch::main(), [] {
            if (Ref<AppController> c = AppController::mainInstance())
                c->quitWithoutAsking();
            else
                ui::Application::sharedApplication()->terminate();
        });
    }).detach();
}

// Command-line arguments that name files (Qt's own options are taken out by then).
std::vector<std::string> fileArguments(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.empty() || a[0] == '-') continue;
        files.push_back(a);
    }
    return files;
}
void startLogAndRecords() {
    if (!startLogger()) std::fprintf(stderr, "err: JEXO5 could not start its logger\n");
    // Before any other thread: a crash on any of them leaves its record and a last log line.
    if (!KXCrashReportController::recordCrashes())
        KXLog("\t\terr: crash records cannot be kept in %s", crash::defaultRecordsFolder().c_str());
    if (!paths::ensureFolder(paths::userFolder()))
        KXLog("err: %s - could not create the user folder %s", __func__, paths::userFolder().c_str());
    KXLog("JEXO5 5.0 starting, user folder %s", paths::userFolder().c_str());
}

// Files another launch on this home handed over: opened as dropped ones are (a project asks
// about unsaved changes first), the main window brought forward.
void openHandedFiles(const std::vector<std::string>& handed) {
    Ref<AppController> c = AppController::mainInstance();
    if (!c) return;
    if (c->mainWindow()) c->mainWindow()->makeKeyAndOrderFront();
    for (const std::string& path : handed) c->applicationOpenFile(path);
}
}  // namespace

void receiveHandedFiles(std::vector<std::string> paths) {
    dispatch::async(dispatch::main(), [paths = std::move(paths)] { openHandedFiles(paths); });
}

void installProviders() {
    ShellProviders::appendFilesToFirstPage.install(MediaBrowser::appendFilesToFirstPage);
    installProjectProviders();
}

void installProjectProviders() {
    using P = ShellProviders;
    using M = ProjectFileManager;
    ProjectFileManager::registerStandardSections();
    // The asset libraries and the thumbnail cache are written with every saved project.
    ProjectSection libraries;
    libraries.key = "asset libraries";
    libraries.stored = false;
    libraries.order = 100;
    libraries.saved = [] {
        // A library still in its first scan holds placeholders only: its file stays as it is.
        if (Ref<AssetMgrCompModes> modes = AssetMgrCompModes::mainInstance(); modes->scanned()) modes->saveLib();
        if (Ref<AssetMgrVidFX> effects = AssetMgrVidFX::mainInstance(); effects->scanned()) effects->saveLib();
        if (Ref<AssetMgrNumFX> numbers = AssetMgrNumFX::mainInstance()) numbers->saveLib();
        if (Ref<AssetMgrTXTIMG> sources = AssetMgrTXTIMG::existingInstance(); sources && sources->scanned())
            sources->saveLib();
        if (Ref<KXThumbnailCache> cache = KXThumbnailCache::globalCache()) cache->save();
    };
    ProjectFileManager::registerSection(std::move(libraries));
    filebrowserservices::startUp();
    P::newProject.install([] { M::mainInstance()->newProject(); });
    P::openProject.install([](const std::string& path) { return M::mainInstance()->openProject(path); });
    P::openProjectAsNew.install([](const std::string& path) { return M::mainInstance()->openProject(path, true); });
    P::openProjectPanel.install([] { M::mainInstance()->open(); });
    P::saveProject.install([] { M::mainInstance()->save(); });
    P::saveProjectAs.install([] { M::mainInstance()->saveAs(); });
    P::revertProject.install([] { M::mainInstance()->revert(); });
    P::recentProjects.install([] { return M::mainInstance()->existingRecentProjects(); });
    P::projectHasUnsavedChanges.install([] { return M::mainInstance()->hasUnsavedChanges(); });
    LayerFXController::openProjectPath.install([] { return M::mainInstance()->pathToOpenProject(); });
}

int runApplication(int argc, char** argv) {
    sigset_t signals;
    blockTerminationSignals(signals);

    // One application per home, decided before anything of this launch writes into the home.
    const std::string homeFolder = paths::stateFolder();
    std::unique_ptr<homeinstance::Owner> home = homeinstance::Owner::acquire(homeFolder);
    if (home) {
        startLogAndRecords();
        // The chosen GPU is read by Mesa when the window system opens its display.
        GLVirtualScreen::preferSavedDevice();
        // The window system's first GL context loads the driver, and with it its shader compiler.
        gl::preloadDriverCompiler();
    }

    auto app = ui::Application::initialize(argc, argv);
    const std::vector<std::string> files = fileArguments(argc, argv);
    if (!home) {
        // Another launch runs on this home: it gets the files (which asks, as for a drop).
        int handedOff = 0;
        home = homeinstance::handOffOrTakeOver(homeFolder, files, &handedOff);
        if (!home) {
            ui::Application::shutdown();
            return handedOff;
        }
        startLogAndRecords();  // that one ended meanwhile: this launch runs after all
    }
    home->serve(receiveHandedFiles);
    // The GPU's name, which the start-up's rendering defaults need, is read while the main
    // window comes up.
    KXStatChecker::readGPUStringsAhead();
    watchTerminationSignals(signals);
    installProviders();
    Ref<AppController> controller = AppController::launch(files);
    KXLog("JEXO5 main window shown on %s", app->platformName().c_str());

    int rc = app->run();
    // A launch from now on waits for the lock, which is kept until the defaults are written.
    home->stopServing();

    // What the teardown would free goes back with the process: running parts stop, the rest stays.
    basics::ProcessEnd processEnd;
    controller->tearDown();
    controller.reset();
    KXStatChecker::finishReadAhead();
    UserDefaults::standard().synchronize();
    ui::Application::shutdown();
    home.reset();
    KXLog("JEXO5 finished");
    return rc;
}
}  // namespace shell
