#pragma once
// The scene that renders Core Image images into GL buffers. The image layer is not part of
// this build yet: renders of images log "not available" once and give a transparent frame
// (reported as not rendered); black frames render for real.

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXBuffer.h"

class CIGLScene : public GLScene {
    friend struct ::ObjectFactory;

public:
    // Prepares the common back end: a context sharing with the given one, on which every scene
    // of initCommonBackendSceneSized renders. nullptr context: nothing happens.
    static void prepCommonCIBackendToRenderOnContext(const Ref<gl::Context>& context,
                                                     const Ref<GLPixelFormat>& pixelFormat);
    // The common back end's context (nullptr until prepared).
    static Ref<gl::Context> globalCIContextGLContext();
    // A scene sharing with the common back end (or the engine root before it is prepared).
    static Ref<CIGLScene> initCommonBackendSceneSized(gfx::Size size);

    // Called after each render with the scene (held weakly).
    using CleanupCallback = std::function<void(Object& delegate, CIGLScene& scene)>;
    void setCleanupDelegate(const Ref<Object>& delegate, CleanupCallback callback);
    // The colour space name renders work in.
    std::string colorSpace() const { return "sRGB"; }
    // The image layer's context for this scene, once it exists (nullptr here).
    Ref<Object> ciContext() const { return nullptr; }

    // Clears the texture to transparent and answers false: images cannot be drawn yet.
    bool renderCIImage(const Ref<Object>& image, GLuint fbo, GLuint colorTex, GLenum target = GL_TEXTURE_RECTANGLE);
    // nullptr: images cannot be drawn yet.
    Ref<KXBuffer> renderCIImage(const Ref<Object>& image);
    // An opaque black frame into the texture; true when rendered.
    bool renderBlackFrameInFBO(GLuint fbo, GLuint colorTex, GLenum target);

protected:
    CIGLScene() = default;
    void _renderCleanup() override;
    void renderContents() override;

private:
    enum class Fill { Transparent, Black };
    bool renderFill(GLuint fbo, GLuint colorTex, GLenum target, Fill fill);

    WeakRef<Object> cleanupDelegate_;
    CleanupCallback cleanupCallback_;
    Fill fill_ = Fill::Transparent;
};
