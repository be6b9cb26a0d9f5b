#pragma once
// The scene that renders images of the image-filter layer (platform/coreimage) into GL
// buffers, through a CIContext on the scene's own context. Anything that is no image gives a
// transparent frame, reported as not rendered.

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXBuffer.h"

class CIContext;
class CIImage;

class CIGLScene : public GLScene {
    friend struct ::ObjectFactory;

public:
    // Prepares the common back end: a context sharing with the given one, on which every scene
    // of initCommonBackendSceneSized renders, made with the first of them. nullptr context:
    // nothing happens.
    static void prepCommonCIBackendToRenderOnContext(const Ref<gl::Context>& context,
                                                     const Ref<GLPixelFormat>& pixelFormat);
    // The common back end's context (nullptr until its first scene is made).
    static Ref<gl::Context> globalCIContextGLContext();
    // A scene sharing with the common back end (or the engine root before it is prepared).
    static Ref<CIGLScene> initCommonBackendSceneSized(gfx::Size size);

    // Called after each render with the scene (held weakly).
    using CleanupCallback = std::function<void(Object& delegate, CIGLScene& scene)>;
    void setCleanupDelegate(const Ref<Object>& delegate, CleanupCallback callback);
    // The colour space name renders work in.
    std::string colorSpace() const { return "sRGB"; }
    // The image layer's context for this scene (made with the scene's context on first use).
    Ref<Object> ciContext() const;

    // Draws the image's rectangle {0, 0, size()} over the whole texture (unflipped); true when
    // it rendered. Anything that is no CIImage clears the texture to transparent (false).
    bool renderCIImage(const Ref<Object>& image, GLuint fbo, GLuint colorTex, GLenum target = GL_TEXTURE_RECTANGLE);
    // nullptr: this scene has no pool to take a buffer from.
    Ref<KXBuffer> renderCIImage(const Ref<Object>& image);
    // An opaque black frame into the texture; true when rendered.
    bool renderBlackFrameInFBO(GLuint fbo, GLuint colorTex, GLenum target);

protected:
    CIGLScene() = default;
    // The common back end's context, made on the first call after it was prepared.
    static Ref<gl::Context> commonCIBackendContext();
    void _renderCleanup() override;
    void renderContents() override;

private:
    enum class Fill { Transparent, Black, Image };
    bool renderFill(GLuint fbo, GLuint colorTex, GLenum target, Fill fill);

    WeakRef<Object> cleanupDelegate_;
    CleanupCallback cleanupCallback_;
    Fill fill_ = Fill::Transparent;
    // Guarded by the render lock.
    Ref<CIImage> image_;
    bool imageRendered_ = false;
    mutable Ref<CIContext> ciContext_;
};
