// The page engine on Qt WebEngine: the module the first WebPage loads (see PageEngine.h).

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/webview/PageEngine.h"

namespace webview {
namespace {

// Keeps a drawing's pixels alive while a caller holds its PageImage.
class ImageOwner : public Object {
public:
    explicit ImageOwner(QImage image) : image(std::move(image)) {}
    QImage image;
};

// Wraps a drawing for the caller without copying its pixels when they are already in one of the
// two 32-bit layouts tested here; another format is converted first. A null image gives an empty
// PageImage.
PageImage pageImageOf(QImage image, uint64_t generation) {
    if (image.isNull()) return {};
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The image moves into its owner before the pixel pointer is taken, so pixels points into the
    // buffer that owner holds. bytesPerRow is the image's own stride: a row of 100 pixels at 4
    // bytes each takes 400.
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
    // Built on the first call and returned by later ones, so the pages share one memory cache and
    // one set of cookies.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile();  // off the record
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        return p;
    }();
    return profile;
}

// The page's named keys are the engine's own codes.
constexpr bool sameKey(WebPage::NamedKey ours, Qt::Key engine) { return int(ours) == int(engine); }
// sendKey hands the caller's key number to QKeyEvent untranslated, so a named key whose value
// differed from Qt's would arrive as another key. A mismatch stops the build instead.
static_assert(sameKey(WebPage::kKeyEscape, Qt::Key_Escape) && sameKey(WebPage::kKeyTab, Qt::Key_Tab) &&
              sameKey(WebPage::kKeyBackspace, Qt::Key_Backspace) && sameKey(WebPage::kKeyReturn, Qt::Key_Return) &&
              sameKey(WebPage::kKeyDelete, Qt::Key_Delete) && sameKey(WebPage::kKeyHome, Qt::Key_Home) &&
              sameKey(WebPage::kKeyEnd, Qt::Key_End) && sameKey(WebPage::kKeyLeft, Qt::Key_Left) &&
              sameKey(WebPage::kKeyUp, Qt::Key_Up) && sameKey(WebPage::kKeyRight, Qt::Key_Right) &&
              sameKey(WebPage::kKeyDown, Qt::Key_Down) && sameKey(WebPage::kKeyPageUp, Qt::Key_PageUp) &&
              sameKey(WebPage::kKeyPageDown, Qt::Key_PageDown));

// Each of the four low bits stands for one modifier and higher bits are ignored: 5 (1 + 4) gives
// Shift and Alt.
Qt::KeyboardModifiers qtModifiers(uint32_t m) {
    Qt::KeyboardModifiers out;
    if (m & 1) out |= Qt::ShiftModifier;
    if (m & 2) out |= Qt::ControlModifier;
    if (m & 4) out |= Qt::AltModifier;
    if (m & 8) out |= Qt::MetaModifier;
    return out;
}

// Runs one web page in a view that is never put on screen. Requests go to the page, its signals
// come back as reports to client_, and draw() grabs the view into an image. loading_ is true from
// a request or start until the first of finish, time-out, stop or renderer end, and whichever
// comes first settles the load. The Qt objects sit behind QPointers, so methods test them before
// use.
class QtPageEngine : public PageEngine {
public:
    QtPageEngine(std::shared_ptr<PageEngineClient> client, int width, int height) : client_(std::move(client)) {
        auto* view = new QWebEngineView;
        auto* page = new QWebEnginePage(sharedProfile());
        QWebEngineSettings* settings = page->settings();
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        // Neither object has a parent and setPage does not take the page over, so the destructor
        // has to delete both.
        view->setPage(page);
        // The view must count as shown for the page to be laid out and rendered; this attribute,
        // set before show(), keeps its window off the screen.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(width, height);
        view->show();
        view_ = view;
        page_ = page;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        loadTimer_ = timer;

        // The page and timer connections capture a bare this and name no receiver that would end
        // them, so detach() has to break them before the engine goes.
        QObject::connect(timer, &QTimer::timeout, [this] {
            if (!page_ || !loading_) return;
            // Cleared before the Stop below, so the loadFinished that stopping can raise is
            // dropped and the client hears of one failure, not two.
            loading_ = false;
            KXLog("\t\terr: page did not finish loading in %g s, stopped: %s", loadTimeout_, pendingURL_.c_str());
            page_->triggerAction(QWebEnginePage::Stop);
            if (client_) client_->engineFinishedLoading(false);
        });
        QObject::connect(page, &QWebEnginePage::loadStarted, [this] {
            if (!page_) return;
            pendingURL_ = page_->requestedUrl().toString().toStdString();
            // A load the page starts itself is timed from here; a requested one from its request.
            if (loadTimer_ && loadTimer_->isActive()) {
                // The timer is already running from load() or loadHTML() and keeps its remaining
                // time: with a limit of 30 s and a start reported after 2 s, 28 s are left.
                loading_ = true;
            } else {
                // Also taken by a requested load when the limit is 0, since no timer runs then;
                // watchLoad() just marks the page as loading.
                watchLoad();
            }
            if (client_) client_->engineStartedLoading(pendingURL_);
        });
        // The same test also drops a finish that arrives after stopLoading() or after the renderer
        // ended, as both clear loading_.
        QObject::connect(page, &QWebEnginePage::loadFinished, [this](bool ok) {
            if (!loading_) return;  // already reported by the time-out
            loading_ = false;
            if (loadTimer_) loadTimer_->stop();
            if (client_) client_->engineFinishedLoading(ok);
        });
        QObject::connect(page, &QWebEnginePage::urlChanged, [this](const QUrl& url) {
            if (client_) client_->engineURLChanged(url.toString().toStdString());
        });
        // Size and scroll changes share one report that carries no values; the client reads
        // contentsSize() and scrollPosition() for the new state.
        auto layout = [this] {
            if (client_) client_->engineLayoutChanged();
        };
        QObject::connect(page, &QWebEnginePage::contentsSizeChanged, layout);
        QObject::connect(page, &QWebEnginePage::scrollPositionChanged, layout);
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             if (status == QWebEnginePage::NormalTerminationStatus) return;
                             // Indexed by Qt's status value, masked to 0..3 so it stays inside the
                             // array: status 2 with code 11 reads "crashed, code 11".
                             const char* kinds[] = {"normal", "abnormal", "crashed", "killed"};
                             const std::string reason =
                                 std::string(kinds[int(status) & 3]) + ", code " + std::to_string(code);
                             KXLog("\t\terr: the web page's renderer ended (%s): %s", reason.c_str(),
                                   page_ ? page_->url().toString().toStdString().c_str() : "");
                             // A load under way ends with the renderer: the timer can no longer
                             // report it, and a late loadFinished is ignored.
                             if (loadTimer_) loadTimer_->stop();
                             loading_ = false;
                             if (client_) client_->engineRendererEnded(reason);
                         });
    }

    // Detaching first keeps signals raised during the teardown from reaching the lambdas. A
    // QPointer whose object is already gone reads null, and deleting null does nothing.
    ~QtPageEngine() override {
        detach();
        // The page goes before the view that shows it.
        delete loadTimer_.data();
        if (view_) view_->setPage(nullptr);
        delete page_.data();
        delete view_.data();
    }

    // Can be called repeatedly: WebPage calls it before giving the engine up, and the destructor
    // calls it again.
    void detach() override {
        client_.reset();
        if (page_) page_->disconnect();
        if (loadTimer_) loadTimer_->disconnect();
    }

    void setSize(gfx::Size size) override {
        if (!view_) return;
        const QSize want(int(size.width), int(size.height));
        if (view_->size() != want) view_->resize(want);
    }
    gfx::Size size() const override {
        if (!view_) return {};
        return {double(view_->width()), double(view_->height())};
    }
    void load(const std::string& url) override {
        if (!page_) return;
        pendingURL_ = url;
        // Before the request itself, so that loadStarted finds the timer running and does not
        // start it afresh.
        watchLoad();
        page_->load(QUrl(QString::fromStdString(url)));
    }
    void loadHTML(const std::string& html, const std::string& baseURL) override {
        if (!page_) return;
        // The markup has no address of its own, so the base URL, against which its relative links
        // resolve, also names the load in the time-out message.
        pendingURL_ = baseURL;
        watchLoad();
        page_->setHtml(QString::fromStdString(html), QUrl(QString::fromStdString(baseURL)));
    }
    void stopLoading() override {
        if (!page_) return;
        if (loadTimer_) loadTimer_->stop();
        // The client gets no finish report for a load stopped here, because loadFinished returns
        // early once this is false.
        loading_ = false;
        page_->triggerAction(QWebEnginePage::Stop);
    }
    void goBack() override {
        if (page_) page_->triggerAction(QWebEnginePage::Back);
    }
    void goForward() override {
        if (page_) page_->triggerAction(QWebEnginePage::Forward);
    }
    // Qt enables and disables the action along with the page's history, so its state answers the
    // question.
    bool canGoBack() const override { return page_ && page_->action(QWebEnginePage::Back)->isEnabled(); }
    bool canGoForward() const override { return page_ && page_->action(QWebEnginePage::Forward)->isEnabled(); }
    bool isLoading() const override { return loading_; }
    std::string url() const override { return page_ ? page_->url().toString().toStdString() : std::string(); }
    std::string title() const override { return page_ ? page_->title().toStdString() : std::string(); }
    // Zero means no limit; negative, infinite and NaN values become zero too. A timer already
    // running keeps its old limit, as the value is read when a load is next timed.
    void setLoadTimeout(double seconds) override { loadTimeout_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0; }
    gfx::Size contentsSize() const override {
        if (!page_) return {};
        const QSizeF s = page_->contentsSize();
        return {s.width(), s.height()};
    }
    gfx::Point scrollPosition() const override {
        if (!page_) return {};
        const QPointF p = page_->scrollPosition();
        return {p.x(), p.y()};
    }
    // The script runs asynchronously, so scrollPosition() can still give the old place right after
    // this call. Non-finite values are refused because they would not print as usable numbers in
    // the script.
    void scrollTo(gfx::Point point) override {
        if (!page_ || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
        page_->runJavaScript(QStringLiteral("window.scrollTo(%1, %2);").arg(point.x).arg(point.y));
    }
    // An empty result also means that nothing changed since the last grab, and the caller keeps
    // its earlier picture. For example, after a grab at 800 by 600 a still page gives nothing, but
    // resizing it to 801 by 600 makes the next call grab again.
    PageImage draw(uint64_t generation) override {
        if (!view_ || view_->width() < 1 || view_->height() < 1) return {};
        // Drawn again only when the engine changed what the page shows, or its size changed:
        // a grab costs a full frame, and a still page left the engine's renderer no time.
        const bool watched = watchChanges();
        // watchChanges() has to run before this test, since it sets changed_ when it meets a new
        // window.
        if (watched && !changed_ && view_->size() == drawnSize_) return {};
        changed_ = false;
        drawnSize_ = view_->size();
        // Marks the frame that the grab itself renders; without it each grab would set changed_
        // and cause the next one.
        grabbing_ = true;
        QImage image = view_->grab().toImage();
        grabbing_ = false;
        return pageImageOf(std::move(image), generation);
    }
    PageImage icon() const override {
        if (!page_) return {};
        const QIcon icon = page_->icon();
        if (icon.isNull()) return {};
        // The size is a request, and the pixmap may be smaller. Icons are not numbered like
        // drawings, so the generation is 0.
        return pageImageOf(icon.pixmap(32, 32).toImage(), 0);
    }
    void sendMouse(WebPage::MouseKind kind, gfx::Point point, int button, uint32_t modifiers) override {
        if (!view_) return;
        // The engine takes input in a child widget that the view names as its focus proxy; the
        // view itself is used while there is none.
        QWidget* target = view_->focusProxy() ? view_->focusProxy() : view_.data();
        const Qt::MouseButton b = button == 1 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
        using Kind = WebPage::MouseKind;
        const QEvent::Type type = kind == Kind::Down ? QEvent::MouseButtonPress
                                  : kind == Kind::Up ? QEvent::MouseButtonRelease
                                                     : QEvent::MouseMove;
        const QPointF local(point.x, point.y);
        // Qt wants the button that changed apart from those held. A right press has right in both,
        // its release has right changed and none held, and a move has none changed but the given
        // button held.
        const Qt::MouseButton changed = kind == Kind::Moved ? Qt::NoButton : b;
        const Qt::MouseButtons held = kind == Kind::Up ? Qt::NoButton : Qt::MouseButtons(b);
        QMouseEvent event(type, local, target->mapToGlobal(local), changed, held, qtModifiers(modifiers));
        QApplication::sendEvent(target, &event);
    }
    void sendKey(bool down, int key, const std::string& text, uint32_t modifiers) override {
        if (!view_) return;
        QWidget* target = view_->focusProxy() ? view_->focusProxy() : view_.data();
        // The event can live on the stack because sendEvent delivers it before returning.
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, qtModifiers(modifiers),
                        QString::fromStdString(text));
        QApplication::sendEvent(target, &event);
    }
    void crashRenderer() override {
        // Chromium ends the renderer when asked for this address, so the outcome arrives through
        // renderProcessTerminated like a real crash.
        if (page_) page_->load(QUrl(QStringLiteral("chrome://crash")));
    }

private:
    // Follows the Qt Quick widget that shows the page (made with the page's first renderer, and
    // again with a new one): a frame it renders by itself means the engine changed what the page
    // shows; the frame a grab renders does not. False while there is none to follow, so every
    // draw grabs.
    bool watchChanges() {
        auto* widget = view_ ? view_->findChild<QQuickWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        QQuickWindow* window = widget ? widget->quickWindow() : nullptr;
        if (!window) return false;
        // A window is connected once, when first seen. The QPointer reads null after its window is
        // destroyed, so a new window at the same address is still noticed.
        if (window != watchedWindow_.data()) {
            watchedWindow_ = window;
            changed_ = true;
            // The view is the receiver, so this connection ends when the destructor deletes the
            // view, while the members it uses still exist. detach() does not break it.
            QObject::connect(window, &QQuickWindow::afterRendering, view_.data(), [this] {
                if (!grabbing_) changed_ = true;
            });
        }
        return true;
    }

    // Times a load from its request: the engine reports no new start for a request made
    // while an earlier load is still under way, it folds the two into one.
    void watchLoad() {
        loading_ = true;
        // Starting a running timer restarts it, so a second request gets the full time again: a
        // limit of 2.5 s gives 2500 ms from the latest request.
        if (loadTimer_ && loadTimeout_ > 0) loadTimer_->start(int(loadTimeout_ * 1000));
    }

    std::shared_ptr<PageEngineClient> client_;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    QPointer<QTimer> loadTimer_;
    QPointer<QQuickWindow> watchedWindow_;
    // True at first, so the first draw grabs whatever the watched window has reported.
    bool changed_ = true;
    bool grabbing_ = false;
    QSize drawnSize_;
    double loadTimeout_ = WebPage::kDefaultLoadTimeout;
    bool loading_ = false;
    std::string pendingURL_;
};

}  // namespace
}  // namespace webview

// The unmangled name and default visibility let the module lookup find this by
// kMakePageEngineSymbol, so name and signature must stay in step with PageEngine.h. The caller
// owns the returned engine.
extern "C" __attribute__((visibility("default"))) webview::PageEngine* jexo_webview_make_page_engine(
    std::shared_ptr<webview::PageEngineClient> client, int width, int height) {
    return new webview::QtPageEngine(std::move(client), width, height);
}
