/*
 * Plays a web page as a media source: the text of a URL field or an archive file becomes a page
 * load, and the page's latest drawing becomes a frame. Loading, sizing and navigation go through
 * onMain to the main thread. renderUpkeep asks the page for a drawing, and allocAndRenderFrame
 * uploads one when its generation has changed. Slider positions and the player size reach the page
 * through verifySizing, which compares them with the cached layout_ and schedules mainThreadResize
 * when they differ. Separate locks guard the page, the layout, the field, the views and the
 * uploaded buffer.
 */
#include "app/players/sources/web/MediaPlayerWeb.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "app/library/items/KXFileTypes.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/web/KXFavIconDisplay.h"
#include "app/players/sources/web/MediaPlayerWebGLPreview.h"
#include "app/players/sources/web/MediaPlayerWebStripView.h"
#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerWeb, (SourceKindTraits{.type = SourceType::Web, .itemTypes = {kxfiletype::Web}}))

namespace {

// Halves away from zero, as the sizing rules ask.
double nearest(double v) { return std::round(v); }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The scheme a text names ("mailto" of "mailto:x"), or "" when it names none. "host:8080/x"
// names a port, not a scheme.
std::string schemeOf(const std::string& text) {
    // Just the text before the first colon is tested. It must start with a letter and go on with
    // letters, digits, '+', '-' or '.', so "example.com/a:b" names no scheme because of its slash.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha((unsigned char)text[0])) return "";
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    }
    const size_t after = colon + 1;
    // A digit right after the colon is read as a port, which lets "host:8080/x" pass as a host
    // name and reach the https case of webURLForText.
    if (after < text.size() && std::isdigit((unsigned char)text[after])) return "";
    return text.substr(0, colon);
}

// The page's icon (BGRA, premultiplied) as an image of straight RGBA; nullptr for none.
Ref<ui::Image> imageOfIcon(const webview::PageImage& icon) {
    if (!icon.valid()) return nullptr;
    std::vector<uint8_t> rgba(size_t(icon.width) * size_t(icon.height) * 4);
    for (int y = 0; y < icon.height; ++y) {
        // Source rows are stepped by bytesPerRow, which may be wider than the pixels; the output
        // rows are packed at width * 4.
        const uint8_t* in = icon.pixels + size_t(y) * icon.bytesPerRow;
        uint8_t* out = rgba.data() + size_t(y) * size_t(icon.width) * 4;
        for (int x = 0; x < icon.width; ++x, in += 4, out += 4) {
            const int a = in[3];
            // Undoes the premultiplication with rounding: colour 64 at alpha 128 gives (64 * 255 +
            // 64) / 128 = 128. Alpha 0 gives 0 instead of dividing by zero, and min keeps a colour
            // larger than its alpha from wrapping past 255.
            auto straight = [a](int c) { return uint8_t(a ? std::min(255, (c * 255 + a / 2) / a) : 0); };
            out[0] = straight(in[2]);
            out[1] = straight(in[1]);
            out[2] = straight(in[0]);
            out[3] = uint8_t(a);
        }
    }
    return ui::Image::makeWithRGBA(icon.width, icon.height, rgba.data());
}

}  // namespace

// Binding the buttons needs a reference to the finished object, which the constructor can't give,
// so finishInit runs as a second step here.
Ref<MediaPlayerWeb> MediaPlayerWeb::make() {
    Ref<MediaPlayerWeb> player = makeObject<MediaPlayerWeb>();
    player->finishInit();
    return player;
}

namespace {
Ref<SliderUIObject> scrollSlider(double defaultValue) {
    Ref<SliderUIObject> s = SliderUIObject::make();
    s->setDefaultValue(defaultValue);
    s->setDoubleValueAndOutput(defaultValue, false, true);
    return s;
}
}  // namespace

// The defaults show the top left of the page: horizontal 0 is the left edge, and vertical 1 is the
// top because desiredVisibleRect counts the vertical slider from the bottom.
MediaPlayerWeb::MediaPlayerWeb() : hScrollSlider_(scrollSlider(0)), vScrollSlider_(scrollSlider(1)) {
    sourceType_ = SourceType::Web;
}

void MediaPlayerWeb::finishInit() {
    const Ref<MediaPlayerWeb> self = selfRef<MediaPlayerWeb>();
    bindModelAction(backButton_, self, [](MediaPlayerWeb& p, ButtonUIObject&) { p.navButtonUsed(NavButton::Back); });
    bindModelAction(fwdButton_, self, [](MediaPlayerWeb& p, ButtonUIObject&) { p.navButtonUsed(NavButton::Forward); });
}

void MediaPlayerWeb::prepareToBeDeleted() {
    // A second call ends here, so the controls and the page are torn down once.
    if (objectDeleted()) return;
    MediaPlayer::prepareToBeDeleted();
    hScrollSlider_->prepareToBeDeleted();
    vScrollSlider_->prepareToBeDeleted();
    backButton_->prepareToBeDeleted();
    fwdButton_->prepareToBeDeleted();
    Ref<webview::WebPage> page;
    {
        // The page is taken out of the field under the lock and torn down after it is released, so
        // webWindow() callers get null from here on and aren't blocked by the teardown.
        std::lock_guard lock(pageLock_);
        page = std::move(webWindow_);
        webWindow_ = nullptr;
    }
    // The page hands its engine objects to the main thread itself when released elsewhere.
    if (page) page->prepareToBeDeleted();
    Ref<MediaPlayerWebGLPreview> preview;
    Ref<KXFavIconDisplay> icon;
    {
        std::lock_guard lock(previewViewLock_);
        preview = std::move(previewView_);
        icon = std::move(favIconView_);
        previewView_ = nullptr;
        favIconView_ = nullptr;
    }
    // Views go on the main thread.
    if ((preview || icon) && !dispatch::isMainThread()) dispatch::main()->async([preview, icon] {});
}

// ---- URL rule and sizing ----

std::optional<std::string> MediaPlayerWeb::webURLForText(const std::string& text, std::string* error) {
    if (text.empty()) {
        if (error) *error = "no URL";
        return std::nullopt;
    }
    if (text[0] == '/') return fileviewer::fileURLForPath(text);
    if (startsWith(text, "http://") || startsWith(text, "https://") || startsWith(text, "file://")) return text;
    std::string scheme = schemeOf(text);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A scheme in capitals is no scheme to the rule: the text goes to https like a host name.
    if (!scheme.empty() && scheme != "http" && scheme != "https" && scheme != "file") {
        if (error) *error = "only http, https and file URLs load, not " + scheme + ":";
        return std::nullopt;
    }
    return "https://" + text;
}

std::optional<MediaPlayerWeb::WebArchive> MediaPlayerWeb::webArchiveFromPlist(const Value& root, std::string* error) {
    const Value& main = root["WebMainResource"];
    const Value& data = main["WebResourceData"];
    const Value& url = main["WebResourceURL"];
    // A missing key ends here as well as a wrong type, so the conversions below run just on values
    // of the right kind.
    if (!data.isData() || !url.isString()) {
        if (error) *error = "no main resource";
        return std::nullopt;
    }
    const Value::Data& bytes = data.asData();
    return WebArchive{std::string(bytes.begin(), bytes.end()), url.asString()};
}

std::optional<MediaPlayerWeb::WebArchive> MediaPlayerWeb::webArchiveForPath(const std::string& path,
                                                                            std::string* error) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Returns without setting an error: loadFile tells "not an archive" (no error text) from "an
    // archive that can't be read" (error text) by this.
    if (ext != ".webarchive") return std::nullopt;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is checked before the file is read, so an oversized archive is never parsed. The
    // error code is tested first because the size means nothing when the call failed.
    if (ec || size > kMaxArchiveBytes) {
        if (error) *error = ec ? ec.message() : "larger than " + std::to_string(kMaxArchiveBytes >> 20) + " MB";
        return std::nullopt;
    }
    const std::optional<Value> root = plist::readFile(path, error);
    return root ? webArchiveFromPlist(*root, error) : std::nullopt;
}

// The vertical slider runs from bottom to top while y runs down the page. For a document of 1200 x
// 1000 and a player of 800 x 600, v = 1 gives y = 1000 - 400 - 600 = 0 (top), v = 0 gives y = 400
// (bottom), and v = 0.25 gives 1000 - 100 - 600 = 300. Horizontally, h = 0.5 gives x = 400 * 0.5 =
// 200.
gfx::Rect MediaPlayerWeb::desiredVisibleRect(gfx::Size player, gfx::Size document, double h, double v) {
    const double x = nearest(document.width - player.width) * h;
    const double y = nearest(document.height - nearest(document.height - player.height) * v - player.height);
    return {x, y, player.width, player.height};
}

// Callers hold layoutLock_, since the layout passed in is the shared one. Without a file player
// the result is an empty rect.
gfx::Rect MediaPlayerWeb::desiredRectLocked(const Layout& layout) const {
    Ref<FilePlayer> fp = filePlayer();
    if (!fp) return {};
    return desiredVisibleRect(fp->playerSize(), layout.document, hScrollSlider_->value(), vScrollSlider_->value());
}

// Runs on every frame and so does little: it compares cached values and leaves work on the page to
// mainThreadResize.
void MediaPlayerWeb::verifySizing() {
    if (deleted() || !filePlayer()) return;
    {
        std::lock_guard lock(pageLock_);
        if (!webWindow_) return;
    }
    bool needed;
    {
        std::lock_guard lock(layoutLock_);
        const gfx::Rect want = desiredRectLocked(layout_);
        const gfx::Size size = filePlayer()->playerSize();
        // The player's sides go through clampPageSide first, so a side outside that range is
        // compared at its clamped value and not as the raw size.
        const gfx::Size window{double(webview::clampPageSide(size.width)), double(webview::clampPageSide(size.height))};
        // A position already requested counts as reached even if the page came to rest elsewhere;
        // otherwise a target the page can't reach would schedule a new resize on each frame.
        const bool scrolled = layout_.visible == want.origin || layout_.requested == want.origin;
        needed = !(window == layout_.window) || !scrolled;
    }
    // The exchange lets one resize wait at a time; calls made meanwhile add nothing, because the
    // waiting step reads the size and sliders when it runs.
    if (needed && !pendingResizeCall_.exchange(true)) onMain([](MediaPlayerWeb& self) { self.mainThreadResize(); });
}

void MediaPlayerWeb::mainThreadResize() {
    Ref<webview::WebPage> page = webWindow();
    Ref<FilePlayer> fp = filePlayer();
    if (deleted() || !page || !fp) {
        // The flag must be cleared on this exit too, or verifySizing would never schedule another
        // resize.
        pendingResizeCall_ = false;
        return;
    }
    const gfx::Size size = fp->playerSize();
    if (!(page->size() == size)) page->setSize(size);
    // A new window size can change the document's size, so the layout is read again before the
    // scroll target is computed from it.
    cacheLayout();
    {
        std::lock_guard lock(layoutLock_);
        const gfx::Rect want = desiredRectLocked(layout_);
        if (!(layout_.visible == want.origin) && !(layout_.requested == want.origin)) {
            page->scrollTo(want.origin);
            // Remembered so that the same target isn't sent again until cacheLayout sees the page
            // move or its document change.
            layout_.requested = want.origin;
        }
    }
    pendingResizeCall_ = false;
}

void MediaPlayerWeb::cacheLayout() {
    Ref<webview::WebPage> page = webWindow();
    if (!page) return;
    std::lock_guard lock(layoutLock_);
    const gfx::Point visible = page->scrollPosition();
    const gfx::Size document = page->contentsSize();
    // The page moved by itself, or its document changed: the last request no longer holds.
    if (!(visible == layout_.visible) || !(document == layout_.document)) layout_.requested.reset();
    layout_.window = page->size();
    layout_.document = document;
    layout_.visible = visible;
}

// ---- main-thread plumbing ----

void MediaPlayerWeb::onMain(std::function<void(MediaPlayerWeb&)> step) {
    // On the main thread the step runs at once, before onMain returns; elsewhere it is queued. The
    // queued step holds a weak reference, so it doesn't keep the player alive, and it is dropped
    // if the player is gone or deleted by then. Callers can't assume that the step has run when
    // this returns.
    if (deleted()) return;
    if (dispatch::isMainThread()) {
        step(*this);
        return;
    }
    WeakRef<MediaPlayerWeb> weak = selfRef<MediaPlayerWeb>();
    dispatch::main()->async([weak, step = std::move(step)] {
        if (Ref<MediaPlayerWeb> self = weak.lock(); self && !self->deleted()) step(*self);
    });
}

Ref<webview::WebPage> MediaPlayerWeb::webWindow() const {
    std::lock_guard lock(pageLock_);
    return webWindow_;
}

void MediaPlayerWeb::prepareWebWindow() {
    // Can be called before any page work: an existing page is kept. A new one starts at 80 x 60
    // and gets its real size from mainThreadResize.
    if (deleted() || webWindow()) return;
    Ref<webview::WebPage> page = webview::WebPage::create({80, 60});
    if (!page) return;
    // The delegate is set before the page is published, so other threads never find a page that
    // has no delegate.
    page->setDelegate(selfRef<MediaPlayerWeb>());
    {
        std::lock_guard lock(pageLock_);
        webWindow_ = page;
    }
    cacheLayout();
}

void MediaPlayerWeb::mainThreadLoad(const std::string& url) {
    prepareWebWindow();
    Ref<webview::WebPage> page = webWindow();
    if (!page) return;
    // Cleared before the load, so the URL changes it causes reach the field through
    // webPageURLChanged.
    keepField_ = false;
    // The page gets the player's size before loading, so it needn't first lay out at its initial
    // small size.
    mainThreadResize();
    page->load(url);
    updateFavIcon();
}

void MediaPlayerWeb::updateFavIcon() {
    Ref<webview::WebPage> page = webWindow();
    if (deleted() || !page) return;
    webview::PageImage icon = page->icon();
    const std::string url = page->url();
    // The view may not exist yet or at all, so the icon and URL are also kept in fields. The icon
    // is replaced even when there is none, while an empty URL leaves the last one standing.
    if (Ref<KXFavIconDisplay> view = favIconView()) {
        view->setImage(imageOfIcon(icon));
        if (!url.empty()) view->setURL(url);
    }
    std::lock_guard lock(fieldLock_);
    favIcon_ = std::move(icon);
    if (!url.empty()) favIconURL_ = url;
}

Ref<KXFavIconDisplay> MediaPlayerWeb::favIconView() const {
    std::lock_guard lock(previewViewLock_);
    return favIconView_;
}

webview::PageImage MediaPlayerWeb::favIconImage() const {
    std::lock_guard lock(fieldLock_);
    return favIcon_;
}

std::string MediaPlayerWeb::favIconURL() const {
    std::lock_guard lock(fieldLock_);
    return favIconURL_;
}

Ref<MediaPlayerWebGLPreview> MediaPlayerWeb::previewView() const {
    std::lock_guard lock(previewViewLock_);
    return previewView_;
}

void MediaPlayerWeb::_loadWebPreview() {
    // Views need the application; without one (no window system) the player has no preview.
    if (!ui::Application::exists()) return;
    std::lock_guard lock(previewViewLock_);
    // Tested under the lock, so a second queued call finds the first one's views and makes no
    // others.
    if (previewView_ || deleted()) return;
    // The source panel's preview area, inset by 5 points on every side.
    previewView_ = MediaPlayerWebGLPreview::initWithFrame(gfx::Rect(5, 5, 150, 110));
    previewView_->setMediaPlayer(selfRef<MediaPlayerWeb>());
    favIconView_ = KXFavIconDisplay::initWithFrame(gfx::Rect(0, 0, 16, 16));
}

// ---- loading ----

void MediaPlayerWeb::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    if (!previewView()) onMain([](MediaPlayerWeb& self) { self._loadWebPreview(); });
    if (!item) {
        KXLog("\t\terr: fileClip was nil");
        return;
    }
    onMain([](MediaPlayerWeb& self) {
        self.prepareWebWindow();
        // The old page stops before the new item's text or archive is looked at, so it doesn't go
        // on loading if the new item turns out to be unreadable.
        if (Ref<webview::WebPage> page = self.webWindow()) page->stopLoading();
        self.updateFavIcon();
    });
    const std::string path = item->filePath();
    std::string archiveError;
    if (std::optional<WebArchive> archive = webArchiveForPath(path, &archiveError)) {
        // An archive loads without touching the URL field.
        onMain([archive = std::move(*archive)](MediaPlayerWeb& self) {
            self.prepareWebWindow();
            Ref<webview::WebPage> page = self.webWindow();
            if (!page) return;
            // Keeps the archive's base URL, reported by the page as its own, out of the URL field.
            self.keepField_ = true;
            self.mainThreadResize();
            page->loadHTML(archive.html, archive.baseURL);
        });
        resetFilePlayerForNewItem();
        return;
    }
    if (!archiveError.empty()) {
        KXLog("\t\terr: web archive %s not read: %s", path.c_str(), archiveError.c_str());
        resetFilePlayerForNewItem();
        return;
    }
    // A disk item reaches the field as its file URL, not as a bare path.
    setURLText(!path.empty() && path[0] == '/' ? fileviewer::fileURLForPath(path) : path);
    // A stored "url" only replaces the field's text here; the field's page is requested once.
    loadingAttributes_ = true;
    loadAttributesFromDictionary(attributes);
    loadingAttributes_ = false;
    // The field now holds either the item's path or the stored "url" that replaced it, so this
    // single call requests whichever applies.
    urlTextFieldUsed();
    resetFilePlayerForNewItem();
}

std::string MediaPlayerWeb::urlText() const {
    std::lock_guard lock(fieldLock_);
    return urlText_;
}

void MediaPlayerWeb::setURLText(const std::string& text) {
    std::lock_guard lock(fieldLock_);
    urlText_ = text;
}

// Loads whatever text the field holds. Empty or refused text requests nothing, so the current page
// stays.
void MediaPlayerWeb::urlTextFieldUsed() {
    if (deleted()) return;
    const std::string text = urlText();
    if (text.empty()) return;
    std::string error;
    const std::optional<std::string> url = webURLForText(text, &error);
    if (!url) {
        KXLog("\t\terr: refused URL \"%s\": %s", text.c_str(), error.c_str());
        return;
    }
    onMain([url = *url](MediaPlayerWeb& self) { self.mainThreadLoad(url); });
}

void MediaPlayerWeb::navButtonUsed(NavButton sender) {
    // Other stands for a sender that is neither button and does nothing.
    if (deleted() || sender == NavButton::Other) return;
    onMain([sender](MediaPlayerWeb& self) {
        Ref<webview::WebPage> page = self.webWindow();
        if (!page) return;
        // An archive or an ejected page may have set this; history moves should show their URL in
        // the field again.
        self.keepField_ = false;
        if (sender == NavButton::Forward)
            page->goForward();
        else
            page->goBack();
    });
}

void MediaPlayerWeb::eject() {
    if (deleted()) return;
    onMain([](MediaPlayerWeb& self) {
        if (Ref<webview::WebPage> page = self.webWindow()) {
            // The blank page must not replace the field's text, so this is set before it loads.
            // The next URL load or history move clears it.
            self.keepField_ = true;
            page->stopLoading();
            page->loadHTML(" ", "");
        }
    });
}

void MediaPlayerWeb::resetToDefault() {
    // Just the scroll position goes back, to the page's top left; the URL and the page stay.
    hScrollSlider_->resetToDefaultAndOutput(false);
    vScrollSlider_->resetToDefaultAndOutput(false);
}

void MediaPlayerWeb::setPlayerSize(gfx::Size size) {
    if (deleted()) return;
    onMain([size](MediaPlayerWeb& self) {
        if (Ref<webview::WebPage> page = self.webWindow()) {
            page->setSize(size);
            // Caches the new window size at once, so the next verifySizing doesn't take the old
            // one for a difference.
            self.cacheLayout();
        }
    });
}

// ---- page events ----

void MediaPlayerWeb::webPageStartedLoading(webview::WebPage&, const std::string&) {
    if (deleted()) return;
    // The cache is refreshed first because verifySizing compares against it, not against the page.
    cacheLayout();
    verifySizing();
    updateFavIcon();
}

void MediaPlayerWeb::webPageFinishedLoading(webview::WebPage&, bool) {
    if (deleted()) return;
    cacheLayout();
    updateFavIcon();
}

void MediaPlayerWeb::webPageURLChanged(webview::WebPage&, const std::string& url) {
    // keepField_ holds while an archive or the blank page is shown. Otherwise the field follows
    // links and redirects; setURLText just stores the text, so following them doesn't start
    // another load.
    if (deleted() || keepField_) return;
    if (!url.empty() && url != "http:/") setURLText(url);
    updateFavIcon();
}

void MediaPlayerWeb::webPageLayoutChanged(webview::WebPage&) {
    if (deleted()) return;
    cacheLayout();
}

void MediaPlayerWeb::webPageRendererEnded(webview::WebPage&, const std::string&) {
    // The last drawing stays; the next load or URL request starts a new renderer.
}

// ---- render pass ----

void MediaPlayerWeb::renderUpkeep() {
    if (deleted() || !webWindow()) return;
    // One drawing per pass: a request still waiting for the main thread takes the next ones.
    if (renderPending_.exchange(true)) return;
    WeakRef<MediaPlayerWeb> weak = selfRef<MediaPlayerWeb>();
    dispatch::main()->async([weak] {
        Ref<MediaPlayerWeb> self = weak.lock();
        if (!self) return;
        if (!self->deleted())
            if (Ref<webview::WebPage> page = self->webWindow()) page->render();
        self->renderPending_ = false;
    });
}

Ref<KXFrame> MediaPlayerWeb::allocAndRenderFrame() {
    if (deleted()) return nullptr;
    // Sizing is checked before the page is asked for its drawing, but off the main thread the
    // change is just queued, so this frame can still show the old size or position.
    verifySizing();
    Ref<webview::WebPage> page = webWindow();
    if (!page) return nullptr;
    Ref<KXBuffer> buffer;
    {
        std::lock_guard lock(renderLock_);
        const webview::PageImage image = page->latestImage();
        // An unchanged generation skips the upload and reuses lastBuffer_, so a still page costs
        // one upload, however many frames are drawn.
        if (image.valid() && image.generation != lastGeneration_ && bufferPool_) {
            KXBitmapData bitmap;
            bitmap.width = image.width;
            bitmap.height = image.height;
            bitmap.bytesPerRow = image.bytesPerRow;
            bitmap.pixelFormat = GL_BGRA;
            bitmap.topRowFirst = true;
            bitmap.pixels = image.pixels;
            bitmap.owner = image.owner;
            if (Ref<KXBuffer> uploaded = bufferPool_->allocBufferForBitmapRep(bitmap)) {
                lastBuffer_ = uploaded;
                // Recorded only after a successful upload; after a failed one the same drawing is
                // tried again on the next frame, and the previous buffer is shown meanwhile.
                lastGeneration_ = image.generation;
            }
        }
        // Each frame gets its own copy, so the flip flag and the timestamp set below go on the
        // copy and not directly on lastBuffer_.
        if (lastBuffer_) buffer = lastBuffer_->copy();
    }
    // Nothing has been drawn and uploaded yet, so there is no frame to give.
    if (!buffer) return nullptr;
    buffer->setFlipped(true);
    if (Ref<MediaPlayerWebGLPreview> preview = previewView()) preview->drawBuffer(buffer);
    Ref<KXFrame> frame = KXFrame::make();
    Ref<KXBuffer> fbo = bufferPool_ ? bufferPool_->allocFBO() : nullptr;
    Ref<KXBuffer> depth = bufferPool_ ? bufferPool_->allocDepthSized(buffer->size()) : nullptr;
    // A frame is returned complete or not at all: colour image, framebuffer and depth must all be
    // there, and without a pool the last two are null.
    if (!frame || !fbo || !depth) return nullptr;
    frame->setImg(buffer);
    frame->setFbo(fbo);
    frame->setDepth(depth);
    KXBufferPool::timestampThisBuffer(buffer);
    return frame;
}

// ---- attributes and snapshot ----

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerWeb::fileAttributes() {
    using D = FileAttributeDescriptor;
    // Each scroll group pairs two views of one slider: "rangedValue" paths carry the number and
    // are served by valueAtKeyPath and setValueAtKeyPath, while the bare slider path gives the
    // control itself through objectAtKeyPath. A renamed path must change in all of these.
    auto group = [](const char* key, const char* path, const char* name, Ref<D> pos, Ref<D> control) {
        return D::attributeWithKey(key, path, name, 1, {std::move(pos), std::move(control)}, 1);
    };
    return {D::attributeWithKey("url", "urlTextField.stringValue", "URL", 2, {}, 6),
            group("HPosGroup", "hScrollSlider", "H Scroll",
                  D::attributeWithKey("hPos", "hScrollSlider.rangedValue", "Horizontal Scroll", 2, {}, 0),
                  D::attributeWithKey("hPosControl", "hScrollSlider", "Horizontal Slider", 3, {}, 0)),
            group("VPosGroup", "vScrollSlider", "V Scroll",
                  D::attributeWithKey("vPos", "vScrollSlider.rangedValue", "Vertical Scroll", 2, {}, 0),
                  D::attributeWithKey("vPosControl", "vScrollSlider", "Vertical Scroll Slider", 3, {}, 0))};
}

Value MediaPlayerWeb::valueAtKeyPath(const std::string& keyPath) {
    if (keyPath == "urlTextField.stringValue") return Value(urlText());
    if (keyPath == "hScrollSlider.rangedValue") return Value(hScrollSlider_->value());
    if (keyPath == "vScrollSlider.rangedValue") return Value(vScrollSlider_->value());
    return Value();
}

bool MediaPlayerWeb::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    if (keyPath == "urlTextField.stringValue") {
        if (!value.isString()) return false;
        setURLText(value.asString());
        return true;
    }
    Ref<SliderUIObject> slider = keyPath == "hScrollSlider.rangedValue"   ? hScrollSlider_
                                 : keyPath == "vScrollSlider.rangedValue" ? vScrollSlider_
                                                                          : nullptr;
    if (!slider) return true;
    // NaN and infinities are refused here because they would pass through desiredVisibleRect into
    // the scroll position.
    if (!value.isNumber() || !std::isfinite(value.toDouble(NAN))) return false;
    slider->setDoubleValueAndOutput(value.toDouble(), false, true);
    return true;
}

Ref<Object> MediaPlayerWeb::objectAtKeyPath(const std::string& keyPath) {
    if (keyPath == "hScrollSlider") return hScrollSlider_;
    if (keyPath == "vScrollSlider") return vScrollSlider_;
    return nullptr;
}

void MediaPlayerWeb::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    MediaPlayer::setUIItemDescription(description);
    hScrollSlider_->setUIItemDescription(description + ", H Scroll");
    vScrollSlider_->setUIItemDescription(description + ", V Scroll");
    backButton_->setUIItemDescription(description + ", Back");
    fwdButton_->setUIItemDescription(description + ", Forward");
}

Ref<ui::View> MediaPlayerWeb::makeStripView() {
    return deleted() ? nullptr : MediaPlayerWebStripView::initWithPlayer(selfRef<MediaPlayerWeb>());
}

void MediaPlayerWeb::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (key.empty()) return;
    MediaPlayer::setValueForAttributeKey(value, key);
    // The base class gets the value first, as urlTextFieldUsed takes its text from the field and
    // not from this argument. While loadFile applies stored attributes the request is held back,
    // since loadFile makes it itself afterwards.
    if (key == "url" && !loadingAttributes_) urlTextFieldUsed();
}

Value MediaPlayerWeb::createSnapshot() {
    Value snap = MediaPlayer::createSnapshot();
    // Controls at their default are left out; loadSnapshot resets a control without an entry, so
    // the pair restores the same state.
    for (const auto& [key, control] : storedControls())
        if (!control->defaultState()) snap.set(key, control->createSnapshot());
    return snap;
}

void MediaPlayerWeb::loadSnapshot(const Value& snap) {
    // Quietly: a stored button's value must not navigate.
    for (const auto& [key, control] : storedControls()) {
        const Value& entry = snap[key];
        if (entry.isDictionary())
            control->loadSnapshotAndOutput(entry, false);
        else
            control->resetToDefaultAndOutput(false);
    }
    MediaPlayer::loadSnapshot(snap);
}

// The one list that both snapshot methods walk. Its keys are the stored names, so changing one
// makes older snapshots lose that control's value.
std::array<std::pair<const char*, Ref<KXUIObject>>, 4> MediaPlayerWeb::storedControls() const {
    return {{{"hScrollSlider", hScrollSlider_},
             {"vScrollSlider", vScrollSlider_},
             {"backButton", backButton_},
             {"fwdButton", fwdButton_}}};
}
