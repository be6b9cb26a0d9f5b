#include "platform/webview/WebPage.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

namespace webview {

int clampPageSide(double side) {
    if (!std::isfinite(side) || side < 1) return 1;
    return side > WebPage::kMaxSide ? WebPage::kMaxSide : int(std::lround(side));
}

namespace {

// Keeps a drawing's pixels alive while a caller holds its PageImage.
class ImageOwner : public Object {
public:
    explicit ImageOwner(QImage image) : image(std::move(image)) {}
    QImage image;
};

PageImage pageImageOf(QImage image, uint64_t generation) {
    if (image.isNull()) return {};
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto owner = std::make_shared<ImageOwner>(std::move(image));
    PageImage out;
    out.width = owner->image.width();
    out.height = owner->image.height();
    out.bytesPerRow = size_t(owner->image.bytesPerLine());
    out.pixels = owner->image.constBits();
    out.generation = generation;
    out.owner = owner;
    return out;
}

// One profile for every page: nothing is kept on disk, no cookies outlive the process. Never
// destroyed, since pages may outlive any owner we could give it.
QWebEngineProfile* sharedProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile();  // off the record
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        return p;
    }();
    return profile;
}

Qt::KeyboardModifiers qtModifiers(uint32_t m) {
    Qt::KeyboardModifiers out;
    if (m & 1) out |= Qt::ShiftModifier;
    if (m & 2) out |= Qt::ControlModifier;
    if (m & 4) out |= Qt::AltModifier;
    if (m & 8) out |= Qt::MetaModifier;
    return out;
}

}  // namespace

struct WebPage::Impl {
    // The page object as the engine's callbacks reach it: cleared (under the lock) when it goes,
    // so a callback running on the main thread meanwhile finishes first and later ones see none.
    struct Link {
        std::recursive_mutex lock;
        WebPage* page = nullptr;
    };
    std::shared_ptr<Link> link = std::make_shared<Link>();
    QPointer<QWebEngineView> view;
    QPointer<QWebEnginePage> page;
    QPointer<QTimer> loadTimer;
    double loadTimeout = kDefaultLoadTimeout;
    bool loading = false;
    std::string pendingURL;

    // Times a load from its request: the engine reports no new start for a request made
    // while an earlier load is still under way, it folds the two into one.
    void watchLoad() {
        loading = true;
        if (loadTimer && loadTimeout > 0) loadTimer->start(int(loadTimeout * 1000));
    }

    // Calls the delegate of a live page (main thread).
    template <class F>
    void tell(F&& f) {
        std::lock_guard guard(link->lock);
        if (!link->page) return;
        if (auto del = link->page->delegate_.lock()) f(*del, *link->page);
    }

    ~Impl() {
        // The page goes before the view that shows it.
        delete loadTimer.data();
        if (view) view->setPage(nullptr);
        delete page.data();
        delete view.data();
    }
};

void WebPage::configureEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string flags;
        if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = given;
        auto add = [&](const char* flag) {
            if (flags.find(flag) == std::string::npos) flags += std::string(flags.empty() ? "" : " ") + flag;
        };
        add("--disable-background-networking");
        add("--disable-component-update");
        add("--disable-domain-reliability");
        add("--disable-sync");
        add("--no-pings");
        add("--disable-gpu");
        // The engine's sandbox cannot start as root; everyone else keeps it.
        if (geteuid() == 0) add("--no-sandbox");
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    });
}

Ref<WebPage> WebPage::create(gfx::Size size) {
    if (!dispatch::isMainThread()) {
        KXLog("\t\tERR: tried to init a WebView on non-main thread! %s", "+[WebPage create]");
        return nullptr;
    }
    if (!ui::Application::exists()) {
        KXLog("\t\terr: no application for a web page in %s", "+[WebPage create]");
        return nullptr;
    }
    configureEngine();
    return makeObject<WebPage>(size);
}

WebPage::WebPage(gfx::Size size) : d_(std::make_unique<Impl>()) {
    d_->link->page = this;
    auto* view = new QWebEngineView;
    auto* page = new QWebEnginePage(sharedProfile());
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    view->setPage(page);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(clampPageSide(size.width), clampPageSide(size.height));
    view->show();
    d_->view = view;
    d_->page = page;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    d_->loadTimer = timer;

    Impl* d = d_.get();
    QObject::connect(timer, &QTimer::timeout, [d] {
        if (!d->page || !d->loading) return;
        d->loading = false;
        KXLog("\t\terr: page did not finish loading in %g s, stopped: %s", d->loadTimeout, d->pendingURL.c_str());
        d->page->triggerAction(QWebEnginePage::Stop);
        d->tell([](WebPageDelegate& del, WebPage& page) { del.webPageFinishedLoading(page, false); });
    });
    QObject::connect(page, &QWebEnginePage::loadStarted, [d] {
        if (!d->page) return;
        d->pendingURL = d->page->requestedUrl().toString().toStdString();
        // A load the page starts itself is timed from here; a requested one from its request.
        if (d->loadTimer && d->loadTimer->isActive()) {
            d->loading = true;
        } else {
            d->watchLoad();
        }
        d->tell([d](WebPageDelegate& del, WebPage& page) { del.webPageStartedLoading(page, d->pendingURL); });
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, [d](bool ok) {
        if (!d->loading) return;  // already reported by the time-out
        d->loading = false;
        if (d->loadTimer) d->loadTimer->stop();
        d->tell([ok](WebPageDelegate& del, WebPage& page) { del.webPageFinishedLoading(page, ok); });
    });
    QObject::connect(page, &QWebEnginePage::urlChanged, [d](const QUrl& url) {
        const std::string text = url.toString().toStdString();
        d->tell([&](WebPageDelegate& del, WebPage& page) { del.webPageURLChanged(page, text); });
    });
    auto layout = [d] { d->tell([](WebPageDelegate& del, WebPage& page) { del.webPageLayoutChanged(page); }); };
    QObject::connect(page, &QWebEnginePage::contentsSizeChanged, layout);
    QObject::connect(page, &QWebEnginePage::scrollPositionChanged, layout);
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated,
                     [d](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                         if (status == QWebEnginePage::NormalTerminationStatus) return;
                         const char* kinds[] = {"normal", "abnormal", "crashed", "killed"};
                         const std::string reason =
                             std::string(kinds[int(status) & 3]) + ", code " + std::to_string(code);
                         KXLog("\t\terr: the web page's renderer ended (%s): %s", reason.c_str(),
                               d->page ? d->page->url().toString().toStdString().c_str() : "");
                         if (d->loadTimer) d->loadTimer->stop();
                         d->loading = false;
                         d->tell([&](WebPageDelegate& del, WebPage& page) { del.webPageRendererEnded(page, reason); });
                     });
}

WebPage::~WebPage() { prepareToBeDeleted(); }

void WebPage::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    if (!d_) return;
    {
        std::lock_guard guard(d_->link->lock);
        d_->link->page = nullptr;
    }
    if (d_->page) d_->page->disconnect();
    if (d_->loadTimer) d_->loadTimer->disconnect();
    if (dispatch::isMainThread()) {
        d_.reset();
    } else {
        // Engine objects belong to the main thread.
        std::shared_ptr<Impl> impl(d_.release());
        dispatch::main()->async([impl] {});
    }
}

void WebPage::setDelegate(const WeakRef<WebPageDelegate>& delegate) { delegate_ = delegate; }

void WebPage::setSize(gfx::Size size) {
    if (!d_ || !d_->view) return;
    const QSize want(clampPageSide(size.width), clampPageSide(size.height));
    if (d_->view->size() != want) d_->view->resize(want);
}

gfx::Size WebPage::size() const {
    if (!d_ || !d_->view) return {};
    return {double(d_->view->width()), double(d_->view->height())};
}

void WebPage::load(const std::string& url) {
    if (!d_ || !d_->page) return;
    d_->pendingURL = url;
    d_->watchLoad();
    d_->page->load(QUrl(QString::fromStdString(url)));
}

void WebPage::loadHTML(const std::string& html, const std::string& baseURL) {
    if (!d_ || !d_->page) return;
    d_->pendingURL = baseURL;
    d_->watchLoad();
    d_->page->setHtml(QString::fromStdString(html), QUrl(QString::fromStdString(baseURL)));
}

void WebPage::stopLoading() {
    if (!d_ || !d_->page) return;
    if (d_->loadTimer) d_->loadTimer->stop();
    d_->loading = false;
    d_->page->triggerAction(QWebEnginePage::Stop);
}

void WebPage::goBack() {
    if (d_ && d_->page) d_->page->triggerAction(QWebEnginePage::Back);
}
void WebPage::goForward() {
    if (d_ && d_->page) d_->page->triggerAction(QWebEnginePage::Forward);
}
bool WebPage::canGoBack() const { return d_ && d_->page && d_->page->action(QWebEnginePage::Back)->isEnabled(); }
bool WebPage::canGoForward() const { return d_ && d_->page && d_->page->action(QWebEnginePage::Forward)->isEnabled(); }
bool WebPage::isLoading() const { return d_ && d_->loading; }

std::string WebPage::url() const {
    if (!d_ || !d_->page) return {};
    return d_->page->url().toString().toStdString();
}
std::string WebPage::title() const {
    if (!d_ || !d_->page) return {};
    return d_->page->title().toStdString();
}
void WebPage::setLoadTimeout(double seconds) {
    if (d_) d_->loadTimeout = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

gfx::Size WebPage::contentsSize() const {
    if (!d_ || !d_->page) return {};
    const QSizeF s = d_->page->contentsSize();
    return {s.width(), s.height()};
}

gfx::Point WebPage::scrollPosition() const {
    if (!d_ || !d_->page) return {};
    const QPointF p = d_->page->scrollPosition();
    return {p.x(), p.y()};
}

void WebPage::scrollTo(gfx::Point point) {
    if (!d_ || !d_->page || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
    d_->page->runJavaScript(QStringLiteral("window.scrollTo(%1, %2);").arg(point.x).arg(point.y));
}

bool WebPage::render() {
    if (!d_ || !d_->view || d_->view->width() < 1 || d_->view->height() < 1) return false;
    // Drawn outside the image lock: readers keep the previous picture meanwhile.
    QImage image = d_->view->grab().toImage();
    if (image.isNull()) return false;
    std::lock_guard lock(imageLock_);
    latest_ = pageImageOf(std::move(image), ++generation_);
    return latest_.valid();
}

PageImage WebPage::latestImage() const {
    std::lock_guard lock(imageLock_);
    return latest_;
}

PageImage WebPage::icon() const {
    if (!d_ || !d_->page) return {};
    const QIcon icon = d_->page->icon();
    if (icon.isNull()) return {};
    return pageImageOf(icon.pixmap(32, 32).toImage(), 0);
}

void WebPage::sendMouse(MouseKind kind, gfx::Point point, int button, uint32_t modifiers) {
    if (!d_ || !d_->view) return;
    QWidget* target = d_->view->focusProxy() ? d_->view->focusProxy() : d_->view.data();
    const Qt::MouseButton b = button == 1 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
    const QEvent::Type type = kind == MouseKind::Down ? QEvent::MouseButtonPress
                              : kind == MouseKind::Up ? QEvent::MouseButtonRelease
                                                      : QEvent::MouseMove;
    const QPointF local(point.x, point.y);
    const Qt::MouseButton changed = kind == MouseKind::Moved ? Qt::NoButton : b;
    const Qt::MouseButtons held = kind == MouseKind::Up ? Qt::NoButton : Qt::MouseButtons(b);
    QMouseEvent event(type, local, target->mapToGlobal(local), changed, held, qtModifiers(modifiers));
    QApplication::sendEvent(target, &event);
}

void WebPage::sendKey(bool down, int key, const std::string& text, uint32_t modifiers) {
    if (!d_ || !d_->view) return;
    QWidget* target = d_->view->focusProxy() ? d_->view->focusProxy() : d_->view.data();
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, qtModifiers(modifiers),
                    QString::fromStdString(text));
    QApplication::sendEvent(target, &event);
}

void WebPage::crashRendererForTesting() {
    if (d_ && d_->page) d_->page->load(QUrl(QStringLiteral("chrome://crash")));
}

}  // namespace webview
