#pragma once
// A web page laid out in an invisible window of a given size and drawn on request into a
// bitmap. The engine runs with background networking off and without GPU compositing (pages
// are read back as pixels anyway); its sandbox is switched off only when the process runs as
// root, where the engine refuses to start with it. The engine is a module of its own, loaded by
// the first page made (PageEngine.h).
//
// Threads: a page is made, driven and drawn on the main thread, with the application object
// existing. latestImage() may be called from any thread and never waits for a drawing: render()
// draws outside the image lock and takes it only to swap the new picture in. A page released
// on another thread hands its engine objects to the main queue to be destroyed there.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace webview {

// One drawing of the page: 8-bit BGRA pixels, rows from the top, alpha 255 where the page is
// opaque. `owner` keeps `pixels` valid; `generation` grows with every drawing of a page.
struct PageImage {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    const uint8_t* pixels = nullptr;
    Ref<Object> owner;
    uint64_t generation = 0;
    bool valid() const { return width > 0 && height > 0 && pixels; }
};

class WebPage;
class PageEngine;

// Told about the page's loads, layout and renderer (main thread). Held weakly.
class WebPageDelegate {
public:
    virtual ~WebPageDelegate() = default;
    virtual void webPageStartedLoading(WebPage&, const std::string& /*url*/) {}
    virtual void webPageFinishedLoading(WebPage&, bool /*ok*/) {}
    // The page's URL changed: a new load, a step through history, a move within the page.
    virtual void webPageURLChanged(WebPage&, const std::string& /*url*/) {}
    // The document size or the scroll position changed.
    virtual void webPageLayoutChanged(WebPage&) {}
    // The renderer process ended without being asked to (crash, kill, out of memory); the page
    // keeps its last drawing and the next load starts a new renderer.
    virtual void webPageRendererEnded(WebPage&, const std::string& /*reason*/) {}
};

class WebPage : public Object {
    friend struct ::ObjectFactory;

public:
    // The largest side a page window takes; sizes are clamped to 1 ... kMaxSide.
    static constexpr int kMaxSide = 16384;
    // A load that has not finished after this many seconds is stopped and reported as failed.
    static constexpr double kDefaultLoadTimeout = 30;

    // A page of that size (clamped), or nullptr (with a log line) off the main thread, without
    // the application object or when the engine module cannot be loaded.
    static Ref<WebPage> create(gfx::Size size);
    // Sets the engine's command-line switches; done once, before the first page. Any thread.
    static void configureEngine();

    void prepareToBeDeleted() override;
    ~WebPage() override;

    void setDelegate(const WeakRef<WebPageDelegate>& delegate);

    // Main thread from here on.
    void setSize(gfx::Size size);
    gfx::Size size() const;
    void load(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL);
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The page's current URL ("" for none) and the URL of the last finished load.
    std::string url() const;
    std::string title() const;
    void setLoadTimeout(double seconds);

    // The size of the document and the document point at the window's top left, in pixels
    // (one per CSS pixel), y growing down the document.
    gfx::Size contentsSize() const;
    gfx::Point scrollPosition() const;
    // Scrolls the document so the point is at the window's top left (the page clamps it).
    void scrollTo(gfx::Point point);

    // Draws the page into a new image; false when there is nothing to draw.
    bool render();

    // Input at a point of the window (pixels from its top left). button: 0 left, 1 right,
    // 2 middle. modifiers: bit 0 shift, 1 control, 2 alt, 3 meta.
    enum class MouseKind { Down, Up, Moved };
    void sendMouse(MouseKind kind, gfx::Point point, int button, uint32_t modifiers);
    // A key press or release; `text` is what the key types (may be empty), `key` an X keysym-
    // free code: the character's Unicode value, or one of the engine's named keys below.
    enum NamedKey : int {
        kKeyEscape = 0x01000000,
        kKeyTab = 0x01000001,
        kKeyBackspace = 0x01000003,
        kKeyReturn = 0x01000004,
        kKeyDelete = 0x01000007,
        kKeyHome = 0x01000010,
        kKeyEnd = 0x01000011,
        kKeyLeft = 0x01000012,
        kKeyUp = 0x01000013,
        kKeyRight = 0x01000014,
        kKeyDown = 0x01000015,
        kKeyPageUp = 0x01000016,
        kKeyPageDown = 0x01000017,
    };
    void sendKey(bool down, int key, const std::string& text, uint32_t modifiers);

    // The site icon as an image (invalid when the page has none).
    PageImage icon() const;

    // Any thread: the latest drawing (invalid before the first).
    PageImage latestImage() const;

    // Makes the renderer process crash, as a faulty page would (for tests of recovery).
    void crashRendererForTesting();

protected:
    explicit WebPage(gfx::Size size);

private:
    struct Link;
    std::shared_ptr<Link> link_;
    std::unique_ptr<PageEngine> d_;  // the engine module's page, made by create()
    WeakRef<WebPageDelegate> delegate_;
    mutable std::mutex imageLock_;
    PageImage latest_;
    uint64_t generation_ = 0;
};

// Clamps a requested page side to 1 ... WebPage::kMaxSide (non-finite sides become 1).
int clampPageSide(double side);

}  // namespace webview
