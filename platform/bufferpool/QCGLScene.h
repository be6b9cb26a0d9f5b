#pragma once
// The scene that renders compositions. The composition runtime is not available on this
// platform: renders log "not available" once and give a transparent frame (reported as not
// rendered).

#include "platform/bufferpool/GLScene.h"

class QCGLScene : public GLScene {
    friend struct ::ObjectFactory;

public:
    // Prepares the common back end's context, sharing with the given one and made with the
    // first scene of initCommonBackendSceneSized. nullptr: nothing happens.
    static void prepCommonQCBackendToRenderOnContext(const Ref<gl::Context>& context,
                                                     const Ref<GLPixelFormat>& pixelFormat);
    // The common back end's context (nullptr until its first scene is made).
    static Ref<gl::Context> globalQCContextGLContext();
    // A scene sharing with the common back end (or the engine root before it is prepared).
    static Ref<QCGLScene> initCommonBackendSceneSized(gfx::Size size);

    // Clears the texture to transparent; false, as nothing of a composition was rendered.
    bool renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex,
                         GLenum target) override;
    using GLScene::renderInMSAAFBO;

protected:
    QCGLScene() = default;
    // The common back end's context, made on the first call after it was prepared.
    static Ref<gl::Context> commonQCBackendContext();
    void renderContents() override;
};
