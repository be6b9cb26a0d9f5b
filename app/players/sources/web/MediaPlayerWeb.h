#pragma once
// The web source: plays a web page as a layer's source. The page lives in an off-screen window
// of the layer's render size (one pixel per point), is drawn at most once per render pass on
// the main thread and handed to the layer as a frame; two scroll sliders choose the part of
// the document that fills the frame, and a URL field, back and forward drive the page.
//
// Threads. Every page, window and URL-field step runs on the main thread. Steps asked for on
// another thread (the loader thread under the file player's render lock, the render thread)
// are queued there without waiting, in order, so no lock holder ever waits for the main
// thread. The main thread caches the window size, document size and scroll position after
// every resize, scroll and layout; the render thread only compares cached values and queues
// one resize at a time. renderLock_ (recursive) guards the uploaded buffer; the render pass
// never waits for a drawing.

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/players/fileplayer/MediaPlayer.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/webview/WebPage.h"

class KXFavIconDisplay;
class MediaPlayerWebGLPreview;

class MediaPlayerWeb : public MediaPlayer, public webview::WebPageDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerWeb> make();

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void resetToDefault() override;
    void setPlayerSize(gfx::Size size) override;
    Ref<KXFrame> allocAndRenderFrame() override;
    void renderUpkeep() override;
    std::vector<Ref<FileAttributeDescriptor>> fileAttributes() override;
    void setValueForAttributeKey(const Value& value, const std::string& key) override;
    void setUIItemDescription(const std::string& description) override;
    // The source's strip (MediaPlayerWebStripView).
    Ref<ui::View> makeStripView() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Controls (any thread).
    enum class NavButton { Back, Forward, Other };
    void navButtonUsed(NavButton sender);
    std::string urlText() const;
    void setURLText(const std::string& text);
    // Requests the URL field's page (by the rule of webURLForText).
    void urlTextFieldUsed();
    // The scroll sliders' models (normalised 0 ... 1; horizontal 0 and vertical 1 by default).
    const Ref<SliderUIObject>& hScrollSlider() const { return hScrollSlider_; }
    const Ref<SliderUIObject>& vScrollSlider() const { return vScrollSlider_; }
    // The back and forward buttons' models (momentary; a value arriving at one navigates), kept
    // with their receivers across strips and stored in the snapshot when not at their default.
    const Ref<ButtonUIObject>& backButton() const { return backButton_; }
    const Ref<ButtonUIObject>& fwdButton() const { return fwdButton_; }

    // The URL a text of the URL field loads, or nullopt (with *error set) when it is refused:
    // an absolute path becomes its file URL; a text that begins with "http://", "https://" or
    // "file://" (case-sensitive) loads as typed; a text naming any other scheme is refused;
    // anything else gets "https://" in front.
    static std::optional<std::string> webURLForText(const std::string& text, std::string* error = nullptr);

    // The main resource of a web archive (a property list with "WebMainResource" holding
    // "WebResourceData" and "WebResourceURL"), or nullopt with *error set. Sub-resources are not
    // kept: the page fetches what its base URL reaches.
    struct WebArchive {
        std::string html;
        std::string baseURL;
    };
    static std::optional<WebArchive> webArchiveFromPlist(const Value& root, std::string* error = nullptr);
    // The archive of a disk item whose file is one (".webarchive", at most kMaxArchiveBytes).
    static constexpr uintmax_t kMaxArchiveBytes = 64u << 20;
    static std::optional<WebArchive> webArchiveForPath(const std::string& path, std::string* error = nullptr);

    // The part of the document that fills a frame of size `player`: x from the horizontal
    // slider (0 left edge), y from the vertical one (1 the start, 0 the end), in document
    // pixels with y growing down; negative when the document is the smaller.
    static gfx::Rect desiredVisibleRect(gfx::Size player, gfx::Size document, double h, double v);

    // The page (main thread; nullptr before the first load or URL request).
    Ref<webview::WebPage> webWindow() const;
    Ref<MediaPlayerWebGLPreview> previewView() const;
    // The site-icon view (made with the preview; nullptr without the window system).
    Ref<KXFavIconDisplay> favIconView() const;
    // The site icon and the page's URL, as the icon view shows them (main thread).
    webview::PageImage favIconImage() const;
    std::string favIconURL() const;

    // Any thread: whether a resize is queued for the main thread.
    bool pendingResizeCall() const { return pendingResizeCall_.load(); }
    // Queues a resize or scroll when the cached window or visible part differs from the wanted.
    void verifySizing();

    // WebPageDelegate (main thread)
    void webPageStartedLoading(webview::WebPage& page, const std::string& url) override;
    void webPageFinishedLoading(webview::WebPage& page, bool ok) override;
    void webPageURLChanged(webview::WebPage& page, const std::string& url) override;
    void webPageLayoutChanged(webview::WebPage& page) override;
    void webPageRendererEnded(webview::WebPage& page, const std::string& reason) override;

protected:
    MediaPlayerWeb();
    void finishInit();
    Value valueAtKeyPath(const std::string& keyPath) override;
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath) override;
    Ref<Object> objectAtKeyPath(const std::string& keyPath) override;

private:
    // Main-thread steps.
    void prepareWebWindow();
    void mainThreadResize();
    void mainThreadLoad(const std::string& url);
    void updateFavIcon();
    void cacheLayout();
    void _loadWebPreview();
    // Runs the step on the main thread: at once there, else queued (never waited for).
    void onMain(std::function<void(MediaPlayerWeb&)> step);

    struct Layout {
        gfx::Size window;
        gfx::Size document;
        gfx::Point visible;
        std::optional<gfx::Point> requested;  // the last scroll asked for, until the page moves
    };
    gfx::Rect desiredRectLocked(const Layout& layout) const;
    // The controls the snapshot keeps, by key.
    std::array<std::pair<const char*, Ref<KXUIObject>>, 4> storedControls() const;

    mutable std::recursive_mutex renderLock_;
    Ref<KXBuffer> lastBuffer_;
    uint64_t lastGeneration_ = 0;

    mutable std::mutex pageLock_;
    Ref<webview::WebPage> webWindow_;
    std::atomic<bool> renderPending_{false};
    std::atomic<bool> pendingResizeCall_{false};
    std::atomic<bool> loadingAttributes_{false};
    bool keepField_ = false;  // main thread: the page shows a blank or an archive; the field keeps its text

    mutable std::mutex layoutLock_;
    Layout layout_;

    mutable std::mutex fieldLock_;
    std::string urlText_;
    webview::PageImage favIcon_;
    std::string favIconURL_;

    const Ref<SliderUIObject> hScrollSlider_;
    const Ref<SliderUIObject> vScrollSlider_;
    const Ref<ButtonUIObject> backButton_ = ButtonUIObject::make();
    const Ref<ButtonUIObject> fwdButton_ = ButtonUIObject::make();

    mutable std::mutex previewViewLock_;
    Ref<MediaPlayerWebGLPreview> previewView_;
    Ref<KXFavIconDisplay> favIconView_;
};
