/*
 * Runs each picture through an ISF filter and shows the result centred on a black ground.
 * drawBuffer() renders into a pool buffer, stores it as the shown picture and asks for a redraw,
 * in which the background sprite's callback draws it as a textured quad. localISFSceneLock_ guards
 * the filter scene and its path, bufferLock_ the shown picture; the two are not nested here, so a
 * redraw can read the last picture while a filter pass runs.
 */
#include "app/assets/ISFKXBufferGLView.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Color.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// Larger pictures are filtered at this size at most (the view shows them scaled down anyway).
constexpr double kLargestSide = 8192;
}  // namespace

Ref<ISFKXBufferGLView> ISFKXBufferGLView::initWithFrame(const gfx::Rect& frame) {
    return KXSpriteView::makeView<ISFKXBufferGLView>(frame);
}

std::string ISFKXBufferGLView::checkerboardFilterPath() {
    return paths::resourcesFolder() + "/assets/" + kFilterName + ".fs";
}

void ISFKXBufferGLView::generalInit() {
    KXSpriteGLView::generalInit();
    setClearColor(ui::Color(0, 0, 0, 1));
    if (Ref<KXSpriteManager> m = spriteManager()) {
        // The 1 by 1 rectangle is a placeholder; updateSprites() stretches the sprite over the
        // whole backing area.
        bgSprite_ = m->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1));
        bgSprite_->setDelegate(selfRef<ISFKXBufferGLView>());
        bgSprite_->setDrawCallback(&ISFKXBufferGLView::drawBGSprite);
    }
    setSpritesNeedUpdate(true);
}

// Callers must hold localISFSceneLock_, as this may create and store the scene. A path set earlier
// through useFile() is loaded here, and a deleted view gets no new scene.
bool ISFKXBufferGLView::ensureScene() {
    if (localISFScene_) return true;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool || deleted()) return false;
    localISFScene_ = ISFGLScene::initWithSharedContext(pool->sharedContext(), GLScene::defaultPixelFormat(), {16, 16});
    if (!localISFScene_) return false;
    localISFScene_->setClearsBeforeRendering(false);
    if (!filePath_.empty()) localISFScene_->useFile(filePath_);
    return true;
}

bool ISFKXBufferGLView::useFile(const std::string& path) {
    std::lock_guard lock(localISFSceneLock_);
    filePath_ = path;
    // The scene (a GL context of its own and the compiled filter) is made for the first picture
    // shown: a view that shows none holds neither.
    if (!localISFScene_) return true;  // loaded when the filter is made
    return localISFScene_->useFile(path);
}

Ref<ISFGLScene> ISFKXBufferGLView::localISFScene() const {
    std::lock_guard lock(localISFSceneLock_);
    return localISFScene_;
}

Ref<KXBuffer> ISFKXBufferGLView::shownBuffer() const {
    std::lock_guard lock(bufferLock_);
    return shown_;
}

Ref<KXBuffer> ISFKXBufferGLView::renderThroughFilter(const Ref<KXBuffer>& buffer) {
    const gfx::Rect src = buffer->srcRect();
    // Each side is rounded, then clamped by itself, so a width of 0.3 rounds to 0 and becomes 1,
    // never an empty render target.
    const gfx::Size size{std::clamp(std::round(src.width()), 1.0, kLargestSide),
                         std::clamp(std::round(src.height()), 1.0, kLargestSide)};
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // Held until the pass ends, so useFile() cannot change the filter and prepareToBeDeleted()
    // cannot take the scene halfway through.
    std::lock_guard lock(localISFSceneLock_);
    if (!pool || !ensureScene() || buffer->name() == 0) return nullptr;
    Ref<KXBuffer> output = pool->allocBGRTexSized(size);
    if (!output) return nullptr;
    // The hook runs with localISFSceneLock_ held, which useFile() and localISFScene() also take,
    // so it is handed the scene directly.
    willRenderFilter(*localISFScene_);
    localISFScene_->setFilterInputImageBuffer(buffer);
    const bool rendered = localISFScene_->renderToBuffer(output, size);
    // Cleared before the result is tested, so a failed pass leaves no input picture set either.
    localISFScene_->setFilterInputImageBuffer(nullptr);
    if (!rendered) return nullptr;
    filterPasses_.fetch_add(1);
    return output;
}

void ISFKXBufferGLView::drawBuffer(const Ref<KXBuffer>& buffer) {
    if (deleted()) return;
    // Held for the whole pass, whatever the caller does with its reference.
    const Ref<KXBuffer> held = buffer;
    // A null buffer or a failed pass gives null, which replaces the previous picture and leaves
    // the ground black.
    Ref<KXBuffer> output = held ? renderThroughFilter(held) : nullptr;
    {
        std::lock_guard lock(bufferLock_);
        shown_ = std::move(output);
    }
    const gfx::Rect all(gfx::Point{}, spriteBoundsSize());
    if (dispatch::isMainThread()) {
        performDrawing(all);
        return;
    }
    // A render thread never waits for the main thread's redraw: that redraw shows the new
    // picture, or the next pass does.
    std::unique_lock gl(glLock(), std::try_to_lock);
    if (gl.owns_lock()) performDrawing(all);
}

void ISFKXBufferGLView::drawBGSprite(const Ref<KXSprite>&) {
    if (deleted()) return;
    // The local reference keeps this picture alive through the draw even if drawBuffer() replaces
    // shown_ meanwhile.
    Ref<KXBuffer> shown = shownBuffer();
    if (!shown || shown->name() == 0) return;  // the black ground stays
    const gfx::Size picture = shown->size();
    const gfx::Rect at = pictureRectInBacking(spriteBoundsSize(), picture);
    if (at.isEmpty()) return;
    const double x = at.x(), y = at.y(), w = at.width(), h = at.height();
    const GLenum target = shown->target();
    // GL_TEXTURE_2D takes coordinates from 0 to 1; other targets get them in pixels, as rectangle
    // textures need.
    GLfloat s1 = GLfloat(picture.width), t1 = GLfloat(picture.height);
    if (target == GL_TEXTURE_2D) s1 = t1 = 1;
    // Rows go up in the texture as in the view; a flipped view turns them over.
    GLfloat t0 = 0;
    // For a 480-row rectangle texture, t0 and t1 change from 0 and 480 to 480 and 0, so the edge
    // at y samples the last row.
    if (isFlipped()) std::swap(t0, t1);
    const GLfloat tex[] = {0, t0, s1, t0, s1, t1, 0, t1};
    // Corners must follow the same order as in tex, or the picture would be twisted.
    const GLfloat verts[] = {GLfloat(x),     GLfloat(y),     0, GLfloat(x + w), GLfloat(y),     0,
                             GLfloat(x + w), GLfloat(y + h), 0, GLfloat(x),     GLfloat(y + h), 0};
    // With blending off and GL_REPLACE set, the texture's colours are written as they are,
    // unaffected by its alpha or the current GL colour.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(target);
    glBindTexture(target, shown->name());
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, tex);
    glDrawArrays(GL_QUADS, 0, 4);
    glBindTexture(target, 0);
    glDisable(target);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// With a multiplier of 1, a 1600 by 900 picture in an 800 by 600 view gets scale min(1, 0.5, 0.67)
// = 0.5, so it is 800 by 450 at (0, 75). An empty view or picture gives an empty rectangle, which
// drawBGSprite() skips.
gfx::Rect ISFKXBufferGLView::pictureRectInBacking(gfx::Size view, gfx::Size picture) const {
    // Centred; scaled down to fit, never up (sizes in backing pixels).
    const double m = localToBackingBoundsMultiplier();
    double w = picture.width * m, h = picture.height * m;
    if (w <= 0 || h <= 0 || view.width <= 0 || view.height <= 0) return {};
    const double scale = std::min({1.0, view.width / w, view.height / h});
    w *= scale;
    h *= scale;
    return {std::round((view.width - w) / 2), std::round((view.height - h) / 2), w, h};
}

void ISFKXBufferGLView::updateSprites() {
    KXSpriteGLView::updateSprites();
    if (bgSprite_) bgSprite_->setRect(backingBounds());
}

void ISFKXBufferGLView::prepareToBeDeleted() {
    if (deleted()) return;
    KXSpriteGLView::prepareToBeDeleted();
    Ref<ISFGLScene> scene;
    {
        std::lock_guard lock(localISFSceneLock_);
        // Moved out under the lock, which waits for a running pass, then torn down after the lock
        // is released.
        scene = std::move(localISFScene_);
    }
    if (scene) scene->prepareToBeDeleted();
    std::lock_guard lock(bufferLock_);
    shown_.reset();
}
