/*
 * Keeps a sampled picture of what the web player renders and sends input on that picture to the
 * player's page. The render thread stores the picture and its size under renderLock_; mouse events
 * later use that size and the view's bounds to work out the matching page position. The player is
 * held weakly, so input is dropped once it or its page is gone.
 */
#include "app/players/fileplayer/MediaPlayerWebGLPreview.h"

#include "app/players/fileplayer/MediaPlayerWeb.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/webview/WebPage.h"

Ref<MediaPlayerWebGLPreview> MediaPlayerWebGLPreview::make() { return makeObject<MediaPlayerWebGLPreview>(); }

void MediaPlayerWebGLPreview::setMediaPlayer(const Ref<MediaPlayerWeb>& player) {
    std::lock_guard lock(renderLock_);
    mediaPlayer_ = player;
}

void MediaPlayerWebGLPreview::drawBuffer(const Ref<KXBuffer>& buffer) {
    std::lock_guard lock(renderLock_);
    // The count runs from 0 to 8 over nine skipped calls; the tenth sees 9, passes and starts
    // again at 0.
    if (frameCount_++ <= 8) return;
    frameCount_ = 0;
    // A null buffer in the tenth place keeps the old picture, and the next chance comes ten calls
    // later.
    if (!buffer) return;
    picture_ = buffer;
    lastBufferSize_ = buffer->size();
}

Ref<KXBuffer> MediaPlayerWebGLPreview::picture() const {
    std::lock_guard lock(renderLock_);
    return picture_;
}

gfx::Size MediaPlayerWebGLPreview::lastBufferSize() const {
    std::lock_guard lock(renderLock_);
    return lastBufferSize_;
}

void MediaPlayerWebGLPreview::setBounds(gfx::Size bounds, double backingScale) {
    std::lock_guard lock(renderLock_);
    bounds_ = bounds;
    // The scale multiplies into the mapping below, so zero or negative values become 1.
    backingScale_ = backingScale > 0 ? backingScale : 1;
}

// Example: view 100 x 100, scale 2, picture fitted at (0, 50) with size 200 x 100, page 800 x 600.
// The point (50, 30) becomes bx 100, by 140, then nx 0.5, ny 0.9, and lands at (400, 60) in the
// page.
std::optional<gfx::Point> MediaPlayerWebGLPreview::pagePointForViewPoint(gfx::Point p) const {
    gfx::Size drawn, bounds;
    double scale;
    Ref<MediaPlayerWeb> player;
    {
        // The shared values are copied under the lock, so the page is queried without holding up
        // drawBuffer.
        std::lock_guard lock(renderLock_);
        drawn = lastBufferSize_;
        bounds = bounds_;
        scale = backingScale_;
        player = mediaPlayer_.lock();
    }
    if (drawn.width < 1 || drawn.height < 1 || bounds.width <= 0 || bounds.height <= 0) return std::nullopt;
    const gfx::Rect backing(0, 0, bounds.width * scale, bounds.height * scale);
    const gfx::Rect picture = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, drawn.width, drawn.height), backing, 0);
    // Backing pixels measured from the bottom, as the picture is laid out.
    const double bx = p.x * scale, by = (bounds.height - p.y) * scale;
    if (bx < picture.origin.x || by < picture.origin.y || bx > picture.origin.x + picture.size.width ||
        by > picture.origin.y + picture.size.height || picture.size.width <= 0 || picture.size.height <= 0)
        return std::nullopt;
    const double nx = (bx - picture.origin.x) / picture.size.width;
    const double ny = (by - picture.origin.y) / picture.size.height;
    Ref<webview::WebPage> page = player ? player->webWindow() : nullptr;
    if (!page) return std::nullopt;
    const gfx::Size visible = page->size();
    // The page's window counts from its top.
    return gfx::Point{nx * visible.width, (1 - ny) * visible.height};
}

void MediaPlayerWebGLPreview::mouseEvent(Mouse kind, gfx::Point pointInView, int button, uint32_t modifiers) {
    const std::optional<gfx::Point> at = pagePointForViewPoint(pointInView);
    Ref<MediaPlayerWeb> player = mediaPlayer_.lock();
    Ref<webview::WebPage> page = player ? player->webWindow() : nullptr;
    if (!at || !page) return;
    using K = webview::WebPage::MouseKind;
    // Dragged has no kind of its own in the page and is sent as Moved.
    page->sendMouse(kind == Mouse::Down ? K::Down : kind == Mouse::Up ? K::Up : K::Moved, *at, button, modifiers);
}

void MediaPlayerWebGLPreview::keyEvent(bool down, int key, const std::string& text, uint32_t modifiers) {
    Ref<MediaPlayerWeb> player = mediaPlayer_.lock();
    // Keys need no position, so they reach the page even before a picture has been drawn.
    if (Ref<webview::WebPage> page = player ? player->webWindow() : nullptr) page->sendKey(down, key, text, modifiers);
}
