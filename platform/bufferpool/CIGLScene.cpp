#include "platform/bufferpool/CIGLScene.h"

#include <mutex>

#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {

LockedValue<Ref<gl::Context>>& backendContext() {
    static LockedValue<Ref<gl::Context>> slot;
    return slot;
}

void logUnavailable() {
    static std::once_flag once;
    std::call_once(once,
                   [] { KXLog("err: CIGLScene: image rendering is not available; rendering a transparent frame"); });
}

}  // namespace

void CIGLScene::prepCommonCIBackendToRenderOnContext(const Ref<gl::Context>& context, const Ref<GLPixelFormat>&) {
    if (context) backendContext().setIfEmpty([&] { return gl::Context::create(context); });
}

Ref<gl::Context> CIGLScene::globalCIContextGLContext() { return backendContext().get(); }

Ref<CIGLScene> CIGLScene::initCommonBackendSceneSized(gfx::Size size) {
    return makeScene<CIGLScene>(globalCIContextGLContext(), defaultPixelFormat(), size);
}

void CIGLScene::setCleanupDelegate(const Ref<Object>& delegate, CleanupCallback callback) {
    std::lock_guard lock(stateMutex_);
    cleanupDelegate_ = delegate;
    cleanupCallback_ = std::move(callback);
}

bool CIGLScene::renderCIImage(const Ref<Object>&, GLuint fbo, GLuint colorTex, GLenum target) {
    logUnavailable();
    renderFill(fbo, colorTex, target, Fill::Transparent);
    return false;
}

Ref<KXBuffer> CIGLScene::renderCIImage(const Ref<Object>&) {
    logUnavailable();
    return nullptr;
}

bool CIGLScene::renderBlackFrameInFBO(GLuint fbo, GLuint colorTex, GLenum target) {
    return renderFill(fbo, colorTex, target, Fill::Black);
}

bool CIGLScene::renderFill(GLuint fbo, GLuint colorTex, GLenum target, Fill fill) {
    std::lock_guard renderLock(renderThreadLock_);
    fill_ = fill;
    return renderInFBO(fbo, colorTex, 0, target);
}

void CIGLScene::renderContents() { clearToColor(0, 0, 0, fill_ == Fill::Black ? 1.0f : 0.0f); }

void CIGLScene::_renderCleanup() {
    Ref<Object> delegate;
    CleanupCallback callback;
    {
        std::lock_guard lock(stateMutex_);
        delegate = cleanupDelegate_.lock();
        callback = cleanupCallback_;
    }
    if (delegate && callback) callback(*delegate, *this);
    GLScene::_renderCleanup();
}
