/*
 * Draws a filter image, plain black or transparency into a GL texture. The render calls pick a
 * fill, renderFill stores it and starts the base class's render, and renderContents then clears or
 * draws to match. The base result doesn't tell whether the image itself was drawn, so that comes
 * back through imageRendered_.
 */
#include "platform/bufferpool/CIGLScene.h"

#include <mutex>

#include "platform/bufferpool/CommonBackendContext.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIImage.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {

CommonBackendContext& backend() {
    static CommonBackendContext slot;
    return slot;
}

}  // namespace

void CIGLScene::prepCommonCIBackendToRenderOnContext(const Ref<gl::Context>& context, const Ref<GLPixelFormat>&) {
    backend().prepare(context);
}

Ref<gl::Context> CIGLScene::globalCIContextGLContext() { return backend().existing(); }

Ref<gl::Context> CIGLScene::commonCIBackendContext() { return backend().make(); }

Ref<CIGLScene> CIGLScene::initCommonBackendSceneSized(gfx::Size size) {
    return makeScene<CIGLScene>(commonCIBackendContext(), defaultPixelFormat(), size);
}

void CIGLScene::setCleanupDelegate(const Ref<Object>& delegate, CleanupCallback callback) {
    std::lock_guard lock(stateMutex_);
    cleanupDelegate_ = delegate;
    cleanupCallback_ = std::move(callback);
}

Ref<Object> CIGLScene::ciContext() const {
    std::lock_guard lock(stateMutex_);
    if (!ciContext_ && context_) ciContext_ = CIContext::contextWithGLContext(context_);
    return ciContext_;
}

bool CIGLScene::renderCIImage(const Ref<Object>& image, GLuint fbo, GLuint colorTex, GLenum target) {
    auto ciImage = std::dynamic_pointer_cast<CIImage>(image);
    if (!ciImage) {
        renderFill(fbo, colorTex, target, Fill::Transparent);
        return false;
    }
    // Held from storing the image until the result is read, so another thread's render cannot
    // replace either. renderFill takes the same lock again, so it must stay recursive.
    std::lock_guard renderLock(renderThreadLock_);
    image_ = ciImage;
    // Reset first because renderContents is skipped when preparation fails, and an earlier success
    // would otherwise remain.
    imageRendered_ = false;
    const bool rendered = renderFill(fbo, colorTex, target, Fill::Image) && imageRendered_;
    image_.reset();
    return rendered;
}

Ref<KXBuffer> CIGLScene::renderCIImage(const Ref<Object>&) { return nullptr; }

bool CIGLScene::renderBlackFrameInFBO(GLuint fbo, GLuint colorTex, GLenum target) {
    return renderFill(fbo, colorTex, target, Fill::Black);
}

bool CIGLScene::renderFill(GLuint fbo, GLuint colorTex, GLenum target, Fill fill) {
    std::lock_guard renderLock(renderThreadLock_);
    fill_ = fill;
    return renderInFBO(fbo, colorTex, 0, target);
}

void CIGLScene::renderContents() {
    if (fill_ != Fill::Image) {
        clearToColor(0, 0, 0, fill_ == Fill::Black ? 1.0f : 0.0f);
        return;
    }
    auto context = std::static_pointer_cast<CIContext>(ciContext());
    const gfx::Size s = size();
    const gfx::Rect all({0, 0}, s);
    imageRendered_ = context && image_ && context->drawImage(image_, all, all);
}

void CIGLScene::_renderCleanup() {
    Ref<Object> delegate;
    CleanupCallback callback;
    {
        // Copied out so the callback runs without stateMutex_ and may call setCleanupDelegate or
        // ciContext, which lock it.
        std::lock_guard lock(stateMutex_);
        delegate = cleanupDelegate_.lock();
        callback = cleanupCallback_;
    }
    // Runs before the base cleanup, while the scene's framebuffer attachments are still in place.
    if (delegate && callback) callback(*delegate, *this);
    GLScene::_renderCleanup();
}
