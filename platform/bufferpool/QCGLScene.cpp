#include "platform/bufferpool/QCGLScene.h"

#include <mutex>

#include "platform/bufferpool/CommonBackendContext.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {

CommonBackendContext& backend() {
    static CommonBackendContext slot;
    return slot;
}

}  // namespace

void QCGLScene::prepCommonQCBackendToRenderOnContext(const Ref<gl::Context>& context, const Ref<GLPixelFormat>&) {
    backend().prepare(context);
}

Ref<gl::Context> QCGLScene::globalQCContextGLContext() { return backend().existing(); }

Ref<gl::Context> QCGLScene::commonQCBackendContext() { return backend().make(); }

Ref<QCGLScene> QCGLScene::initCommonBackendSceneSized(gfx::Size size) {
    return makeScene<QCGLScene>(commonQCBackendContext(), defaultPixelFormat(), size);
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
