#include "platform/bufferpool/QCGLScene.h"

#include <mutex>

#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {

LockedValue<Ref<gl::Context>>& backendContext() {
    static LockedValue<Ref<gl::Context>> slot;
    return slot;
}

}  // namespace

void QCGLScene::prepCommonQCBackendToRenderOnContext(const Ref<gl::Context>& context, const Ref<GLPixelFormat>&) {
    if (context) backendContext().setIfEmpty([&] { return gl::Context::create(context); });
}

Ref<gl::Context> QCGLScene::globalQCContextGLContext() { return backendContext().get(); }

Ref<QCGLScene> QCGLScene::initCommonBackendSceneSized(gfx::Size size) {
    return makeScene<QCGLScene>(globalQCContextGLContext(), defaultPixelFormat(), size);
}

bool QCGLScene::renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex,
                                GLuint depthTex, GLenum target) {
    static std::once_flag once;
    std::call_once(once,
                   [] { KXLog("err: QCGLScene: compositions are not available; rendering a transparent frame"); });
    if (colorTex) GLScene::renderInMSAAFBO(msaaFBO, colorRB, depthRB, fbo, colorTex, depthTex, target);
    return false;
}

void QCGLScene::renderContents() { clearToColor(0, 0, 0, 0); }
