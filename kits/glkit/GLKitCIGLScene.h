#pragma once
// The scene compositors execute composition recipes in: a context of its own sharing with the
// global pool, rendering into a texture the caller supplies, optionally through a temporary
// multisampled colour renderbuffer from the global pool. Renders of one scene from several
// threads take turns on its context lock.

#include "kits/glkit/GLSLCompRecipe.h"
#include "platform/bufferpool/CIGLScene.h"

class GLKitCIGLScene : public CIGLScene {
    friend struct ::ObjectFactory;

public:
    // A scene sharing with the context (nullptr: the global pool's shared context).
    static Ref<GLKitCIGLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size);
    static Ref<GLKitCIGLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                     const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);

    // Each form ends in the full one; the defaults are a rectangle texture, the canvas
    // (0, 0, scene size), no premultiplication and no multisampling. True when the recipe was
    // drawn into the texture.
    bool renderRecipe(const Ref<GLSLCompRecipe>& recipe) { return renderRecipe(recipe, 0, 0); }
    bool renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex) {
        return renderRecipe(recipe, fbo, colorTex, GLenum(GL_TEXTURE_RECTANGLE));
    }
    bool renderRecipeMSAA(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, bool msaa);
    bool renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, GLenum target);
    bool renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, GLenum target,
                      gfx::Rect glCanvasRect) {
        return renderRecipe(recipe, fbo, colorTex, target, glCanvasRect, false, false);
    }
    bool renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, GLenum target,
                      gfx::Rect glCanvasRect, bool premultiplyOutput) {
        return renderRecipe(recipe, fbo, colorTex, target, glCanvasRect, premultiplyOutput, false);
    }
    bool renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, GLenum target,
                      gfx::Rect glCanvasRect, bool premultiplyOutput, bool msaa);
    // The same pass without a recipe or target: only the scene's preparation and clean-up.
    void renderBlackFrame();

    // Runs inside the render, after preparation (test hook for failures inside the pass).
    void setRecipeExecutionHook(std::function<void()> hook);

protected:
    GLKitCIGLScene() = default;

private:
    gfx::Rect sceneCanvas() const;
    void zeroRenderFields();

    std::function<void()> executionHook_;
};
