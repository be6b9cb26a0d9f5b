/*
 * Draws a composition recipe into a caller's texture inside the scene's own GL context. The
 * shorter renderRecipe forms fill in defaults and end in the seven-argument one. That one fetches
 * any multisampled buffers, takes the render lock and the context lock, puts the target names in
 * the scene's fields, then runs preparation, hook, recipe and clean-up. The fields are shared by
 * all renders of a scene, so they hold meaningful names only while both locks are held.
 */
#include "kits/glkit/GLKitCIGLScene.h"

#include <exception>

#include "kits/glkit/GLVirtualScreen.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"

Ref<GLKitCIGLScene> GLKitCIGLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size) {
    return initWithSharedContext(sharedContext, defaultPixelFormat(), size);
}

Ref<GLKitCIGLScene> GLKitCIGLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                          const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    Ref<gl::Context> share = sharedContext;
    // With neither a context nor a global pool, share stays null and goes to makeScene as it is.
    if (!share)
        if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) share = pool->sharedContext();
    Ref<GLKitCIGLScene> scene = makeScene<GLKitCIGLScene>(share, pixelFormat, size);
    if (scene) scene->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
    return scene;
}

gfx::Rect GLKitCIGLScene::sceneCanvas() const {
    const gfx::Size sz = size();
    return {0, 0, sz.width, sz.height};
}

bool GLKitCIGLScene::renderRecipeMSAA(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, bool msaa) {
    return renderRecipe(recipe, fbo, colorTex, GL_TEXTURE_RECTANGLE, sceneCanvas(), false, msaa);
}

bool GLKitCIGLScene::renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, GLenum target) {
    return renderRecipe(recipe, fbo, colorTex, target, sceneCanvas(), false, false);
}

void GLKitCIGLScene::setRecipeExecutionHook(std::function<void()> hook) {
    std::lock_guard lock(stateMutex_);
    executionHook_ = std::move(hook);
}

void GLKitCIGLScene::zeroRenderFields() {
    fbo_ = tex_ = depth_ = fboMSAA_ = colorMSAA_ = depthMSAA_ = 0;
    texTarget_ = 0;
}

bool GLKitCIGLScene::renderRecipe(const Ref<GLSLCompRecipe>& recipe, GLuint fbo, GLuint colorTex, GLenum target,
                                  gfx::Rect canvas, bool premultiplyOutput, bool msaa) {
    if (deleted()) return false;
    const gfx::Size sz = size();
    // Declared ahead of the locks, so the references last through _renderCleanup and are dropped
    // after both locks are released.
    Ref<KXBuffer> msaaFBO, msaaColor;
    if (msaa) {
        // Without a pool both references stay null, and the multisample names below become 0.
        if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) {
            msaaFBO = pool->allocFBO();
            msaaColor = pool->allocMSAAColorSized(sz, 0);
        }
    }
    {
        // The inner scope gives the lock up before it is taken again for the render. The delete
        // array is fetched anew only when the one held earlier has expired.
        std::lock_guard renderLock(renderThreadLock_);
        if (!renderThreadDeleteArray_.lock()) renderThreadDeleteArray_ = RenderThread::threadDeleteArray();
    }
    if (!context_) return false;

    bool drawn = false;
    std::lock_guard renderLock(renderThreadLock_);
    gl::ContextLock lock(context_);
    if (lock) {
        fbo_ = fbo;
        tex_ = colorTex;
        texTarget_ = target;
        depth_ = 0;
        fboMSAA_ = msaaFBO ? msaaFBO->name() : 0;
        colorMSAA_ = msaaColor ? msaaColor->name() : 0;
        depthMSAA_ = 0;
        bool prepared = false;
        try {
            // The tests run left to right, so _renderPrep is not reached without a texture or with
            // a side under 1.
            prepared = tex_ != 0 && sz.width >= 1 && sz.height >= 1 && _renderPrep();
            if (prepared && recipe) {
                std::function<void()> hook;
                {
                    // The hook is copied under the lock and called outside it, so a hook that
                    // itself calls setRecipeExecutionHook does not deadlock on stateMutex_.
                    std::lock_guard stateLock(stateMutex_);
                    hook = executionHook_;
                }
                if (hook) hook();
                drawn = recipe->executeInContext(context_, sz, canvas, premultiplyOutput);
            }
        } catch (const std::exception& e) {
            KXLog("\t\tERR: caught exception in %s", __func__);
            KXLog("\t\texception was %s", e.what());
            drawn = false;
        } catch (...) {
            KXLog("\t\tERR: caught exception in %s", __func__);
            KXLog("\t\texception was %s", "(unknown)");
            drawn = false;
        }
        if (tex_ != 0) {
            // Clean-up also follows a failed preparation or a throwing recipe. Its own try block
            // keeps an exception from skipping the reset below, and leaves the value of drawn
            // unchanged.
            try {
                _renderCleanup();
            } catch (...) {
                KXLog("\t\tERR: caught exception in %s", __func__);
            }
        }
        zeroRenderFields();
    }
    return drawn;
}

void GLKitCIGLScene::renderBlackFrame() {
    renderRecipe(nullptr, 0, 0, GL_TEXTURE_RECTANGLE, sceneCanvas(), false, false);
}
