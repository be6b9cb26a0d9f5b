#include "platform/ui/Application.h"

#include <QtGui/qopenglcontext_platform.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gl/Context.h"
#include "platform/gl/Display.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/AlertPresenter.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
namespace {
const QEvent::Type kDrainMainQueue = static_cast<QEvent::Type>(QEvent::registerEventType());

// Runs the main dispatch queue from the event loop. The waker may be called on any thread.
class MainQueuePump : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kDrainMainQueue) return QObject::event(e);
        pending.store(false);
        dispatch::drainMainQueue();
        return true;
    }
    std::atomic<bool> pending{false};
};

struct PumpSlot {
    std::mutex lock;
    MainQueuePump* pump = nullptr;
};
PumpSlot& pumpSlot() {
    static PumpSlot* slot = new PumpSlot;  // outlives static destruction
    return *slot;
}

void wakeMainQueue() {
    PumpSlot& slot = pumpSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    if (slot.pump && !slot.pump->pending.exchange(true))
        QCoreApplication::postEvent(slot.pump, new QEvent(kDrainMainQueue));
}

// Hands Qt's EGL display and global share context to the engine, so windows can draw engine
// textures directly; true when the engine took them. Without EGL (the offscreen platform, GLX)
// the engine keeps its own display.
bool adoptWindowSystemGL() {
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share) return false;
    auto* egl = share->nativeInterface<QNativeInterface::QEGLContext>();
    if (!egl) {
        KXLog("the window system's GL is not EGL; views show read-back frames");
        return false;
    }
    return gl::Display::adopt(egl->display(), egl->nativeContext());
}

Ref<Application>& sharedSlot() {
    static Ref<Application> app;
    return app;
}
}  // namespace

struct Application::Impl {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<MainQueuePump> pump;
    QMetaObject::Connection focusConnection;
    QMetaObject::Connection stateConnection;
    bool terminating = false;
    bool running = false;  // in run()'s event loop
    bool engineAdoptedGL = false;
};

Ref<Application> Application::initialize(int& argc, char** argv) {
    Ref<Application>& slot = sharedSlot();
    if (!slot) {
        if (!dispatch::isMainThread()) KXLog("err: the application must be made on the main thread");
        slot = makeObject<Application>(argc, argv);
    }
    return slot;
}

Ref<Application> Application::sharedApplication() {
    if (sharedSlot()) return sharedSlot();
    static int argc = 1;
    static char name[] = "JEXO5";
    static char* argv[] = {name, nullptr};
    return initialize(argc, argv);
}

bool Application::exists() { return sharedSlot() != nullptr; }

namespace detail {
void ensureApplication() {
    if (!QCoreApplication::instance()) Application::sharedApplication();
}
}  // namespace detail

void Application::shutdown() {
    Ref<Application> app = sharedSlot();
    if (!app) return;
    app->prepareToBeDeleted();
    sharedSlot().reset();
}

Application::Application(int& argc, char** argv) : d_(std::make_unique<Impl>()) {
    // The GL layer adopts Qt's EGL display and share context, so both must exist from the start.
    setenv("QT_XCB_GL_INTEGRATION", "xcb_egl", 0);
    // Without a session bus Qt's accessibility bridge asks libdbus for one, which then forks a
    // launcher from this many-threaded process and can wait on the child forever; with no bus to
    // find, the lookup fails at once instead (a desktop session sets the address).
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    // Without this Qt asks EGL for a forward-compatible context, which Mesa answers with core.
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    QSurfaceFormat::setDefaultFormat(format);
    if (QCoreApplication::instance()) {
        KXLog("err: a Qt application already exists");
    } else {
        d_->app = std::make_unique<QApplication>(argc, argv);
        // Qt takes the user's locale for every category; numbers in files, messages and logs are
        // read and written with the C library, so they keep the point whatever the user's locale.
        setlocale(LC_NUMERIC, "C");
        QApplication::setQuitOnLastWindowClosed(false);
        d_->engineAdoptedGL = adoptWindowSystemGL();
    }
    d_->pump = std::make_unique<MainQueuePump>();
    {
        std::lock_guard<std::mutex> guard(pumpSlot().lock);
        pumpSlot().pump = d_->pump.get();
    }
    dispatch::setMainQueueWaker(wakeMainQueue);
    wakeMainQueue();  // blocks queued before the loop existed
    d_->stateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
        if (Application::exists()) sharedApplication()->noteActiveChanged(s == Qt::ApplicationActive);
    });
    d_->focusConnection = QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget()) {
            if (View* v = detail::viewForWidget(w)) {
                if (Window* win = v->window()) win->noteFocusChanged(v);
                return;
            }
        }
    });
    detail::installAlertPresenter();
}

Application::~Application() { prepareToBeDeleted(); }

void Application::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    detail::removeAlertPresenter();
    QObject::disconnect(d_->focusConnection);
    QObject::disconnect(d_->stateConnection);
    dispatch::setMainQueueWaker(nullptr);
    {
        std::lock_guard<std::mutex> guard(pumpSlot().lock);
        pumpSlot().pump = nullptr;
    }
    d_->pump.reset();
    // Windows and views that outlive the application lose their widgets now, not after Qt is gone.
    std::vector<Window*> open = windows_;
    for (Window* w : open) w->prepareToBeDeleted();
    windows_.clear();
    detail::destroyAllViewWidgets();
    detail::forgetNativePointer();
    if (d_->app) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The engine's contexts live on the window system's display, which ends with Qt: closed
        // first, they refuse later bindings (statics released at exit) instead of failing them.
        if (d_->engineAdoptedGL) gl::Context::close();
        d_->app.reset();
    }
}

int Application::run() {
    if (!QCoreApplication::instance()) return 1;
    finishLaunching();
    d_->running = true;
    const int rc = QCoreApplication::exec();
    d_->running = false;
    return rc;
}

void Application::finishLaunching() {
    static bool done = false;
    if (done) return;
    done = true;
    if (Ref<ApplicationDelegate> d = delegate_.lock()) d->applicationDidFinishLaunching();
}

void Application::terminate() {
    if (d_->terminating) return;
    Ref<ApplicationDelegate> d = delegate_.lock();
    if (d && !d->applicationShouldTerminate()) return;
    d_->terminating = true;
    if (d) d->applicationWillTerminate();
    // Outside run() there is no loop to end, and Qt would instead make every later nested loop
    // (a modal session, runUntil) return at once.
    if (d_->running) QCoreApplication::exit(0);
    d_->terminating = false;
}

void Application::processEvents(double maxSeconds) {
    if (!QCoreApplication::instance()) return;
    if (maxSeconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The timer bounds the wait when nothing else arrives.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(int(maxSeconds * 1000));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Application::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    if (pred()) return true;
    if (!QCoreApplication::instance()) return false;
    QElapsedTimer clock;
    clock.start();
    qint64 limit = qint64(std::max(0.0, timeoutSeconds) * 1000);
    QEventLoop loop;
    bool result = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred()) {
            result = true;
            loop.quit();
        } else if (clock.elapsed() >= limit) {
            loop.quit();
        }
    });
    poll.start(2);
    loop.exec();
    return result || pred();
}

std::vector<Window*> Application::windows() const { return windows_; }

Window* Application::keyWindow() const {
    for (Window* w : windows_)
        if (w->isKeyWindow()) return w;
    return nullptr;
}

void Application::activateIgnoringOtherApps() {
    if (Window* w = keyWindow()) w->makeKeyAndOrderFront();
}

std::string Application::platformName() const {
    return QCoreApplication::instance() ? detail::ss(QGuiApplication::platformName()) : std::string();
}

bool Application::performKeyEquivalent(const Event& e) {
    Ref<Menu> menu = mainMenu_;
    return menu && menu->performKeyEquivalent(e);
}

Hook<bool(const Event&)> Application::eventFilter("ui::Application::eventFilter", false);

void Application::beep() { QApplication::beep(); }

void Application::addWindow(Window* w) {
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

void Application::removeWindow(Window* w) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    hiddenOnDeactivate_.erase(std::remove(hiddenOnDeactivate_.begin(), hiddenOnDeactivate_.end(), w),
                              hiddenOnDeactivate_.end());
}

void Application::noteActiveChanged(bool active) {
    if (active == active_ || objectDeleted()) return;
    active_ = active;
    NotificationCenter::defaultCenter().post(
        active ? kApplicationWillBecomeActiveNotification : kApplicationWillResignActiveNotification, nullptr);
    if (active) {
        std::vector<Window*> hidden;
        hidden.swap(hiddenOnDeactivate_);
        for (Window* w : hidden) w->orderFront();
        return;
    }
    for (Window* w : std::vector<Window*>(windows_))
        if (w->hidesOnDeactivate() && w->isVisible()) {
            hiddenOnDeactivate_.push_back(w);
            w->orderOut();
        }
}
}  // namespace ui
