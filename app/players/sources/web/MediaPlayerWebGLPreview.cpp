/*
 * Draws sampled player buffers as one textured quad and turns mouse events on that quad back into
 * page coordinates. Drawing and hit testing use the same fitting rule,
 * KXSizingTool::rectThatFitsRect on the buffer's size, so a click lands on the part of the page
 * seen under it; change both together. renderLock_ guards the picture, its size and the record of
 * what was presented, while the view's GL lock guards the context. drawBuffer tries the GL lock
 * with renderLock_ held, whereas drawRect has released renderLock_ before it draws.
 */
#include "app/players/sources/web/MediaPlayerWebGLPreview.h"

#include "app/players/sources/web/MediaPlayerWeb.h"
#include "app/players/sources/web/WebPageInput.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/webview/WebPage.h"

Ref<MediaPlayerWebGLPreview> MediaPlayerWebGLPreview::initWithFrame(const gfx::Rect& frame) {
    return KXSpriteView::makeView<MediaPlayerWebGLPreview>(frame);
}

// The clear colour is set after the base's own setup, so nothing done there can replace it.
void MediaPlayerWebGLPreview::generalInit() {
    KXSpriteGLView::generalInit();
    setClearColor(ui::Color(0, 0, 0, 0));
}

// The link is weak because the player owns this view through its previewView_; a strong reference
// back would keep both alive for good.
void MediaPlayerWebGLPreview::setMediaPlayer(const Ref<MediaPlayerWeb>& player) {
    std::lock_guard lock(renderLock_);
    mediaPlayer_ = player;
}

// Keeps the buffer as picture_ even when the drawing then fails, so a later redraw and the hit
// test work with the newest sampled buffer. A null buffer on a counted turn leaves the old picture
// in place but still starts the count again.
void MediaPlayerWebGLPreview::drawBuffer(const Ref<KXBuffer>& buffer) {
    std::lock_guard lock(renderLock_);
    // The test reads the count before raising it: nine calls see 0 to 8 and return, the tenth sees
    // 9, passes and sets the count back to 0.
    if (frameCount_++ <= 8) return;
    frameCount_ = 0;
    if (!buffer) return;
    picture_ = buffer;
    lastBufferSize_ = buffer->size();
    // A still page is drawn once: each drawing costs the window a composition.
    if (shown_ && buffer->isContentMatchToBuffer(shown_) && shownSize_ == spriteBoundsSize()) return;
    // Only a presented picture is recorded. If the GL lock was busy at the 10th buffer, new
    // content is still unequal to shown_ at the 20th and gets drawn then, even on a page that has
    // stopped changing.
    if (drawPicture(buffer)) {
        shown_ = buffer->copy();  // keeps the content stamp it has now
        shownSize_ = spriteBoundsSize();
    }
}

// picture() hands out its own reference and releases renderLock_, so this drawing does not hold up
// drawBuffer at that lock.
void MediaPlayerWebGLPreview::drawRect(const gfx::Rect& r) {
    // A redraw the window system asks for shows the last picture again.
    if (Ref<KXBuffer> buffer = picture()) {
        drawPicture(buffer);
        return;
    }
    // Before the first sampled buffer there is nothing to repeat, and the base view does the
    // drawing.
    KXSpriteGLView::drawRect(r);
}

// Runs on the render thread from drawBuffer and for window redraws from drawRect. False means
// nothing was presented: the view is deleted, GL is not set up yet, or one of the locks was not
// obtained.
bool MediaPlayerWebGLPreview::drawPicture(const Ref<KXBuffer>& buffer) {
    if (deleted()) return false;
    const gfx::Size size = spriteBoundsSize();
    if (!initialized()) {
        // Off the main thread this only asks the main thread to set GL up.
        KXSpriteGLView::performDrawing(gfx::Rect(gfx::Point{}, size));
        return false;
    }
    std::unique_lock gl(glLock(), std::try_to_lock);
    if (!gl.owns_lock()) return false;  // the main thread is setting up or redrawing: the next one draws
    bool drawn = false;
    if (_lock()) {
        prepareFrame();
        const gfx::Size bs = buffer->size();
        // A buffer without a texture name or with an empty size skips the quad, but the frame is
        // still flushed and counts as drawn.
        if (buffer->name() != 0 && bs.width > 0 && bs.height > 0) {
            const gfx::Rect dst = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, bs.width, bs.height),
                                                                 gfx::Rect(0, 0, size.width, size.height), 0);
            const GLenum target = buffer->target();
            const gfx::Rect src = buffer->srcRect();
            double tx = src.x(), ty = src.y(), tw = src.width(), th = src.height();
            // GL_TEXTURE_2D takes coordinates from 0 to 1, other targets here take pixels. A
            // source part starting at x 160 and 320 wide in a 640 pixel buffer becomes 0.25 with a
            // width of 0.5.
            if (target == GL_TEXTURE_2D) {
                tx /= bs.width;
                tw /= bs.width;
                ty /= bs.height;
                th /= bs.height;
            }
            double t0 = ty, t1 = ty + th;
            // Exchanging the two vertical coordinates turns the picture over while the vertices
            // stay as they are.
            if (buffer->flipped()) std::swap(t0, t1);
            const GLfloat tex[] = {GLfloat(tx),      GLfloat(t0), GLfloat(tx + tw), GLfloat(t0),
                                   GLfloat(tx + tw), GLfloat(t1), GLfloat(tx),      GLfloat(t1)};
            const GLfloat verts[] = {
                GLfloat(dst.minX()), GLfloat(dst.minY()), 0, GLfloat(dst.maxX()), GLfloat(dst.minY()), 0,
                GLfloat(dst.maxX()), GLfloat(dst.maxY()), 0, GLfloat(dst.minX()), GLfloat(dst.maxY()), 0};
            // With blending off and GL_REPLACE the texels go into the view unchanged, alpha
            // included.
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnable(target);
            glBindTexture(target, buffer->name());
            glVertexPointer(3, GL_FLOAT, 0, verts);
            glTexCoordPointer(2, GL_FLOAT, 0, tex);
            glDrawArrays(GL_QUADS, 0, 4);
            // The binding, the target and both client arrays are switched off again, since the
            // arrays point at locals that end with this block.
            glBindTexture(target, 0);
            glDisable(target);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
        flushDrawable();
        drawn = true;
    }
    _unlock();
    return drawn;
}

Ref<KXBuffer> MediaPlayerWebGLPreview::picture() const {
    std::lock_guard lock(renderLock_);
    return picture_;
}

gfx::Size MediaPlayerWebGLPreview::lastBufferSize() const {
    std::lock_guard lock(renderLock_);
    return lastBufferSize_;
}

// Works in fractions of the picture, so the page's window may differ in size from the buffer
// drawn. With bounds of 200 x 100, scale 2 and a picture filling the 400 x 200 backing, the point
// (50, 25) gives bx 100 and by 150, thus 0.25 and 0.75; in an 800 x 400 window that is (200, 100).
std::optional<gfx::Point> MediaPlayerWebGLPreview::pagePoint(gfx::Point p, gfx::Size bounds, double scale,
                                                             gfx::Size drawn, gfx::Size visible) {
    // These sizes and the scale end up in divisions below, so empty ones are turned away first.
    if (drawn.width < 1 || drawn.height < 1 || bounds.width <= 0 || bounds.height <= 0 || scale <= 0)
        return std::nullopt;
    const gfx::Rect backing(0, 0, bounds.width * scale, bounds.height * scale);
    const gfx::Rect pic = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, drawn.width, drawn.height), backing, 0);
    if (pic.width() <= 0 || pic.height() <= 0) return std::nullopt;
    // Backing pixels measured from the bottom, as the picture is laid out.
    const double bx = p.x * scale, by = (bounds.height - p.y) * scale;
    if (bx < pic.minX() || bx > pic.maxX() || by < pic.minY() || by > pic.maxY()) return std::nullopt;
    const double nx = (bx - pic.minX()) / pic.width();
    const double ny = (by - pic.minY()) / pic.height();
    // The page's window counts from its top.
    return gfx::Point{nx * visible.width, (1 - ny) * visible.height};
}

// The weak link is read under renderLock_, which is released before the player and its page are
// asked for anything.
std::optional<gfx::Point> MediaPlayerWebGLPreview::pagePointForViewPoint(gfx::Point pointFromTop) const {
    Ref<MediaPlayerWeb> player;
    {
        std::lock_guard lock(renderLock_);
        player = mediaPlayer_.lock();
    }
    Ref<webview::WebPage> page = player ? player->webWindow() : nullptr;
    if (!page) return std::nullopt;
    return pagePoint(pointFromTop, bounds().size, localToBackingBoundsMultiplier(), lastBufferSize(), page->size());
}

// Kinds are 0 for down, 1 for a drag and 2 for up; a drag reaches the page as a move with its
// button number. The event is dropped when there is no page yet or the point is outside the
// picture.
void MediaPlayerWebGLPreview::forwardMouse(int kind, const ui::Event& e) {
    Ref<MediaPlayerWeb> player = mediaPlayer_.lock();
    Ref<webview::WebPage> page = player ? player->webWindow() : nullptr;
    if (!page) return;
    const gfx::Point local = convertPointFromView(e.locationInWindow, nullptr);
    // pagePoint measures from the top, so the height is turned round unless the view already
    // counts downwards.
    const gfx::Point fromTop = isFlipped() ? local : gfx::Point{local.x, bounds().height() - local.y};
    const std::optional<gfx::Point> at = pagePointForViewPoint(fromTop);
    if (!at) return;
    using K = webview::WebPage::MouseKind;
    page->sendMouse(kind == 0   ? K::Down
                    : kind == 2 ? K::Up
                                : K::Moved,
                    *at, e.buttonNumber, webinput::pageModifiers(e));
}

void MediaPlayerWebGLPreview::mouseDown(const ui::Event& e) { forwardMouse(0, e); }
void MediaPlayerWebGLPreview::mouseDragged(const ui::Event& e) { forwardMouse(1, e); }
void MediaPlayerWebGLPreview::mouseUp(const ui::Event& e) { forwardMouse(2, e); }

// Keys carry no position, so unlike clicks they need no drawn picture, only a page.
void MediaPlayerWebGLPreview::forwardKey(bool down, const ui::Event& e) {
    Ref<MediaPlayerWeb> player = mediaPlayer_.lock();
    Ref<webview::WebPage> page = player ? player->webWindow() : nullptr;
    if (!page) return;
    webinput::sendKey(*page, down, e);
}

void MediaPlayerWebGLPreview::keyDown(const ui::Event& e) { forwardKey(true, e); }
void MediaPlayerWebGLPreview::keyUp(const ui::Event& e) { forwardKey(false, e); }
