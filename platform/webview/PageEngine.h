#pragma once
// The web engine behind WebPage, in a module of its own (libplatform_webengine.so in the
// frameworks folder) that the first page loads: a session that shows no web page never loads the
// engine and its libraries. The module exports kMakePageEngineSymbol, a MakePageEngine.
//
// Threads: an engine is made, driven and destroyed on the main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/webview/WebPage.h"

namespace webview {

// What the engine reports about its page (main thread).
class PageEngineClient {
public:
    virtual ~PageEngineClient() = default;
    virtual void engineStartedLoading(const std::string& url) = 0;
    virtual void engineFinishedLoading(bool ok) = 0;
    virtual void engineURLChanged(const std::string& url) = 0;
    virtual void engineLayoutChanged() = 0;
    virtual void engineRendererEnded(const std::string& reason) = 0;
};

class PageEngine {
public:
    virtual ~PageEngine() = default;
    // No more reports to the client from here on.
    virtual void detach() = 0;
    virtual void setSize(gfx::Size size) = 0;
    virtual gfx::Size size() const = 0;
    virtual void load(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::string url() const = 0;
    virtual std::string title() const = 0;
    virtual void setLoadTimeout(double seconds) = 0;
    virtual gfx::Size contentsSize() const = 0;
    virtual gfx::Point scrollPosition() const = 0;
    virtual void scrollTo(gfx::Point point) = 0;
    // A new drawing of the page, numbered `generation`; invalid when there is nothing to draw.
    virtual PageImage draw(uint64_t generation) = 0;
    virtual PageImage icon() const = 0;
    virtual void sendMouse(WebPage::MouseKind kind, gfx::Point point, int button, uint32_t modifiers) = 0;
    virtual void sendKey(bool down, int key, const std::string& text, uint32_t modifiers) = 0;
    virtual void crashRenderer() = 0;
};

// A page window of that size (already clamped) reporting to `client`; nullptr when the engine
// cannot start.
using MakePageEngine = PageEngine* (*)(std::shared_ptr<PageEngineClient> client, int width, int height);
inline constexpr const char* kMakePageEngineSymbol = "jexo_webview_make_page_engine";
inline constexpr const char* kPageEngineModule = "libplatform_webengine.so";

}  // namespace webview
