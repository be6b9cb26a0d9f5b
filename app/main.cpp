// JEXO5 entry point: sets up the platform core (logger, user folder, defaults), opens the
// main window and runs the event loop until the user quits, the window closes, or the
// process is asked to end (SIGINT, SIGTERM).

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/Seams.h"
#include "app/control/datasources/BuiltInDS.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/clocks/ClockPass.h"
#include "app/render/services/RenderServices.h"
#include "platform/basics/KXLogger.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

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
        dispatch::async(dispatch::main(), [] { ui::Application::sharedApplication()->terminate(); });
    }).detach();
}

// The seams (app/Seams.h) whose providers exist: lower layers reach them through these.
void installSeams(const gfx::Rect& mainScreenFrame) {
    appservices::setHardwareLearnFlagReader([] { return hardwarelearn::hardwareLearnFlag(); });
    const BuiltInDS::Rect display{mainScreenFrame.origin.x, mainScreenFrame.origin.y, mainScreenFrame.size.width,
                                  mainScreenFrame.size.height};
    BuiltInDS::setDisplayBoundsProvider([display] { return std::optional<BuiltInDS::Rect>(display); });
    ClockPassScheduler::installAsControlTick();
    renderservices::setStep(renderservices::UpkeepStep::SpriteDrawPass,
                            [] { ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread(); });
}

class MainWindowDelegate : public ui::WindowDelegate {
public:
    void windowWillClose(ui::Window*) override {
        dispatch::async(dispatch::main(), [] { ui::Application::sharedApplication()->terminate(); });
    }
};

Ref<ui::Menu> makeMainMenu(const Ref<ui::Application>& app) {
    auto mainMenu = ui::Menu::initWithTitle("JEXO5");
    auto appMenu = ui::Menu::initWithTitle("JEXO5");
    WeakRef<ui::Application> weakApp = app;
    appMenu->addItemWithTitle("Quit JEXO5", ui::Action([weakApp](Object*) {
        if (auto a = weakApp.lock()) a->terminate();
    }), "q");
    auto appItem = mainMenu->addItemWithTitle("JEXO5");
    appItem->setSubmenu(appMenu);
    return mainMenu;
}
}  // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    blockTerminationSignals(signals);

    if (!startLogger()) std::fprintf(stderr, "err: JEXO5 could not start its logger\n");
    if (!paths::ensureFolder(paths::userFolder()))
        KXLog("err: %s - could not create the user folder %s", __func__, paths::userFolder().c_str());
    UserDefaults& defaults = UserDefaults::standard();
    KXLog("JEXO5 5.0 starting, user folder %s", paths::userFolder().c_str());

    auto app = ui::Application::initialize(argc, argv);
    watchTerminationSignals(signals);
    app->setMainMenu(makeMainMenu(app));

    const Ref<ui::Screen> mainScreen = ui::Screen::mainScreen();
    installSeams(mainScreen ? mainScreen->frame() : gfx::Rect(0, 0, 1920, 1080));
    gfx::Rect screen = mainScreen ? mainScreen->visibleFrame() : gfx::Rect(0, 0, 1920, 1080);
    gfx::Size size{1024, 640};
    gfx::Rect frame(screen.origin.x + (screen.size.width - size.width) / 2,
                    screen.origin.y + (screen.size.height - size.height) / 2, size.width, size.height);
    auto window = ui::Window::initWithContentRect(
        frame, ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kMiniaturizableWindowMask |
                   ui::kResizableWindowMask);
    auto delegate = std::make_shared<MainWindowDelegate>();
    window->setTitle("JEXO5");
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront();
    app->finishLaunching();
    KXLog("JEXO5 main window shown on %s", app->platformName().c_str());

    int rc = app->run();

    ThreadedCallbackSpriteGLView::stopDrawThread();
    defaults.synchronize();
    window->setDelegate({});
    window.reset();
    ui::Application::shutdown();
    KXLog("JEXO5 finished");
    return rc;
}
