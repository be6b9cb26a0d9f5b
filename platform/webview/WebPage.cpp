/*
 * Gives callers a web page whose engine lives in a separately loaded module, passing their calls
 * on to it and its reports back to a weakly held delegate. create() prepares the engine's
 * environment, loads the module and joins page and engine through a shared Link, which the page
 * cuts before it lets the engine go. Once the engine is gone, calls do nothing and queries give
 * empty values. render() stores the newest picture under a lock, and latestImage() hands it out.
 */
#include "platform/webview/WebPage.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Modules.h"
#include "platform/ui/Application.h"
#include "platform/webview/PageEngine.h"

namespace webview {

// Rounds to the nearest whole pixel within 1..kMaxSide: 0.4 gives 1 and 100.5 gives 101. NaN and
// both infinities give 1, so an infinite side does not become the maximum.
int clampPageSide(double side) {
    if (!std::isfinite(side) || side < 1) return 1;
    return side > WebPage::kMaxSide ? WebPage::kMaxSide : int(std::lround(side));
}

// The page as the engine's reports reach it: cleared (under the lock) when the page goes, so a
// report running on the main thread meanwhile finishes first and later ones reach none.
struct WebPage::Link : PageEngineClient {
    std::recursive_mutex lock;
    WebPage* page = nullptr;

    // Runs f with the delegate held strongly for the call, or not at all when page or delegate is
    // gone. The lock stays held meanwhile and is recursive, because a delegate that ends the page
    // from inside its call takes it again on the same thread.
    template <class F>
    void tell(F&& f) {
        std::lock_guard guard(lock);
        if (!page) return;
        if (auto del = page->delegate_.lock()) f(*del, *page);
    }
    void engineStartedLoading(const std::string& url) override {
        tell([&](WebPageDelegate& del, WebPage& p) { del.webPageStartedLoading(p, url); });
    }
    void engineFinishedLoading(bool ok) override {
        tell([ok](WebPageDelegate& del, WebPage& p) { del.webPageFinishedLoading(p, ok); });
    }
    void engineURLChanged(const std::string& url) override {
        tell([&](WebPageDelegate& del, WebPage& p) { del.webPageURLChanged(p, url); });
    }
    void engineLayoutChanged() override {
        tell([](WebPageDelegate& del, WebPage& p) { del.webPageLayoutChanged(p); });
    }
    void engineRendererEnded(const std::string& reason) override {
        tell([&](WebPageDelegate& del, WebPage& p) { del.webPageRendererEnded(p, reason); });
    }
};

// Chromium's switches are read from the environment when the engine starts, so this has to run
// before the first engine is made; later calls change nothing.
void WebPage::configureEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string flags;
        if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = given;
        // Keeps what the user's environment already gives and appends the rest, with a space only
        // when something precedes it.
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
        // The last argument allows overwriting, needed when the variable was already set; its
        // earlier content is part of flags.
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    });
}

// Returns nullptr off the main thread, without an application, or when the module or its engine
// cannot be had.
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
    auto make = reinterpret_cast<MakePageEngine>(modules::symbol(kPageEngineModule, kMakePageEngineSymbol));
    if (!make) return nullptr;
    // The page comes first because the engine needs its link_ as client. If no engine results, the
    // page is dropped again on return.
    Ref<WebPage> page = makeObject<WebPage>(size);
    page->d_.reset(make(page->link_, clampPageSide(size.width), clampPageSide(size.height)));
    return page->d_ ? page : nullptr;
}

// The size is not used here; create() gives it to the engine.
WebPage::WebPage(gfx::Size) : link_(std::make_shared<Link>()) { link_->page = this; }

WebPage::~WebPage() { prepareToBeDeleted(); }

// The order matters: clearing the link waits for a report running on another thread and turns
// later ones away, and only then is the engine detached and released. A second call, such as the
// destructor's, returns at once.
void WebPage::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    {
        std::lock_guard guard(link_->lock);
        link_->page = nullptr;
    }
    if (!d_) return;
    d_->detach();
    if (dispatch::isMainThread()) {
        d_.reset();
    } else {
        // Engine objects belong to the main thread.
        std::shared_ptr<PageEngine> engine(d_.release());
        // The block is empty on purpose: it holds the last reference, so the engine is destroyed
        // when the main queue lets the block go.
        dispatch::main()->async([engine] {});
    }
}

void WebPage::setDelegate(const WeakRef<WebPageDelegate>& delegate) { delegate_ = delegate; }

void WebPage::setSize(gfx::Size size) {
    // Clamped as in create(), so 0 by 300.4 becomes 1 by 300.
    if (d_) d_->setSize({double(clampPageSide(size.width)), double(clampPageSide(size.height))});
}
gfx::Size WebPage::size() const { return d_ ? d_->size() : gfx::Size(); }
void WebPage::load(const std::string& url) {
    if (d_) d_->load(url);
}
void WebPage::loadHTML(const std::string& html, const std::string& baseURL) {
    if (d_) d_->loadHTML(html, baseURL);
}
void WebPage::stopLoading() {
    if (d_) d_->stopLoading();
}
void WebPage::goBack() {
    if (d_) d_->goBack();
}
void WebPage::goForward() {
    if (d_) d_->goForward();
}
bool WebPage::canGoBack() const { return d_ && d_->canGoBack(); }
bool WebPage::canGoForward() const { return d_ && d_->canGoForward(); }
bool WebPage::isLoading() const { return d_ && d_->isLoading(); }
std::string WebPage::url() const { return d_ ? d_->url() : std::string(); }
std::string WebPage::title() const { return d_ ? d_->title() : std::string(); }
void WebPage::setLoadTimeout(double seconds) {
    if (d_) d_->setLoadTimeout(seconds);
}
gfx::Size WebPage::contentsSize() const { return d_ ? d_->contentsSize() : gfx::Size(); }
gfx::Point WebPage::scrollPosition() const { return d_ ? d_->scrollPosition() : gfx::Point(); }
void WebPage::scrollTo(gfx::Point point) {
    if (d_) d_->scrollTo(point);
}

// Returns true only when a new picture was stored. An unchanged page yields an invalid image,
// which leaves latest_ and the number alone: after picture 7, draws ask for 8 until one succeeds.
bool WebPage::render() {
    if (!d_) return false;
    // Drawn outside the image lock: readers keep the previous picture meanwhile.
    PageImage image = d_->draw(generation_ + 1);
    if (!image.valid()) return false;
    std::lock_guard lock(imageLock_);
    ++generation_;
    latest_ = std::move(image);
    return true;
}

// The copy shares the pixels and their owner, so a reader can go on using it after render() has
// replaced latest_.
PageImage WebPage::latestImage() const {
    std::lock_guard lock(imageLock_);
    return latest_;
}

PageImage WebPage::icon() const { return d_ ? d_->icon() : PageImage(); }

void WebPage::sendMouse(MouseKind kind, gfx::Point point, int button, uint32_t modifiers) {
    if (d_) d_->sendMouse(kind, point, button, modifiers);
}

void WebPage::sendKey(bool down, int key, const std::string& text, uint32_t modifiers) {
    if (d_) d_->sendKey(down, key, text, modifiers);
}

void WebPage::crashRendererForTesting() {
    if (d_) d_->crashRenderer();
}

}  // namespace webview
