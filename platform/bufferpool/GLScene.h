#pragma once
// A GL context of its own (sharing objects with a given context) that renders into textures.
// A render binds the scene's context under its lock, attaches the colour texture (and the depth
// renderbuffer, when the caller gives one: scenes whose draws test depth ask for it with
// setDepthAttachment) to the scene's framebuffer, or renders into a multisampled framebuffer of the
// given renderbuffers and resolves into the texture afterwards; sets the viewport and an
// orthographic projection from (0, 0) to size(), clears, calls the render target, cleans up
// and flushes.
//
// Framebuffer objects belong to one context, so the scene renders through framebuffers of its
// own and only uses the framebuffer names callers pass to know whether a target was given;
// textures and renderbuffers come from the share group.

#include <GL/gl.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/basics/MutLockArray.h"
#include "platform/bufferpool/GLPixelFormat.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace gl {
class Context;
}

class GLScene : public Object {
    friend struct ::ObjectFactory;

public:
    // Called inside each render with the scene's context current and its targets bound.
    using RenderSelector = std::function<void(Object& target, GLScene& scene)>;

    enum FlushMode : int32_t { FlushMode_None = 0, FlushMode_Flush = 1, FlushMode_Finish = 2 };

    static Ref<GLPixelFormat> defaultPixelFormat();
    static Ref<GLPixelFormat> fsaaPixelFormat();
    static Ref<GLPixelFormat> doubleBufferPixelFormat();
    static Ref<GLPixelFormat> doubleBufferFSAAPixelFormat();

    // A scene whose context shares with sharedContext (nullptr: with the engine's root).
    // nullptr (with an "err:" line) when no context can be made.
    static Ref<GLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size);
    static Ref<GLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                              const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);

    void prepareToBeDeleted() override;

    gfx::Size size() const;
    virtual void setSize(gfx::Size size);
    int32_t currentVirtualScreen() const { return currentVirtualScreen_; }
    void setCurrentVirtualScreen(int32_t screen) { currentVirtualScreen_ = screen; }
    void setClearColors(float r, float g, float b, float a);
    // On by default. A scene whose contents cover every pixel (a full-frame shader pass) skips
    // the clear of its colour before each render; it draws with blending off.
    void setClearsBeforeRendering(bool clears) { clearsBeforeRendering_ = clears; }
    // The render target is held weakly; no target, no call.
    void setRenderTarget(const Ref<Object>& target);
    void setRenderSelector(RenderSelector selector);
    // FlushMode_Flush by default.
    void setFlushMode(int32_t mode) { flushMode_ = mode; }
    int32_t flushMode() const { return flushMode_; }
    // Stored for drawables; surfaceless contexts have no swap.
    void setSwapInterval(int32_t interval) { swapInterval_ = interval; }
    int32_t swapInterval() const { return swapInterval_; }
    bool initialized() const { return initialized_; }
    void setInitialized(bool initialized) { initialized_ = initialized; }
    // Whether the scene's draws test depth, so its callers give it a depth renderbuffer with
    // each target (off by default: a colour texture alone, nothing cleared but colour).
    bool depthAttachment() const { return depthAttachment_.load(std::memory_order_relaxed); }
    void setDepthAttachment(bool depth) { depthAttachment_.store(depth, std::memory_order_relaxed); }

    const Ref<gl::Context>& context() const { return context_; }
    const Ref<gl::Context>& CGLContextObj() const { return context_; }
    const Ref<gl::Context>& sharedContext() const { return sharedContext_; }
    const Ref<GLPixelFormat>& customPixelFormat() const { return customPixelFormat_; }
    bool deleted() const { return deleted_.load(std::memory_order_acquire); }
    // What renders for the scene's context: an NVIDIA GPU, or an integrated (or software) one.
    bool nvidiaGPUFlag() const { return nvidiaGPU_; }
    bool integratedGPUFlag() const { return integratedGPU_; }
    // The NVIDIA flag of the first scene made in the process.
    static bool globalNvidiaGPUFlag();

    // The context lock (recursive): hold it around GL work in the scene's context.
    void _lock();
    void _unlock();

    // Renders into the colour texture of the given target (GL_TEXTURE_2D or
    // GL_TEXTURE_RECTANGLE) with the depth renderbuffer, if any. With all three multisample
    // names (framebuffer, colour and depth renderbuffers; 0 for none) the scene draws into the
    // multisampled colour renderbuffer and resolves into the texture. True when a frame was
    // rendered into the texture; false (with an "err:" line) when deleted, without a colour
    // texture or size, or when the framebuffer is incomplete.
    virtual bool renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex,
                                 GLuint depthTex, GLenum target);
    bool renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex) {
        return renderInMSAAFBO(msaaFBO, colorRB, depthRB, fbo, colorTex, depthTex, GL_TEXTURE_RECTANGLE);
    }
    bool renderInFBO(GLuint fbo, GLuint colorTex, GLuint depthTex, GLenum target = GL_TEXTURE_RECTANGLE) {
        return renderInMSAAFBO(0, 0, 0, fbo, colorTex, depthTex, target);
    }
    // Renders with the targets of the last render*In* call.
    virtual bool render();

    // The GL names of the current (or last) render.
    GLuint fbo() const { return fbo_; }
    GLuint tex() const { return tex_; }
    GLenum texTarget() const { return texTarget_; }
    GLuint depth() const { return depth_; }
    GLuint fboMSAA() const { return fboMSAA_; }
    GLuint colorMSAA() const { return colorMSAA_; }
    GLuint depthMSAA() const { return depthMSAA_; }
    // The render thread's delete array of the thread that made the scene (held weakly): the
    // scene's context is released there when the scene goes elsewhere.
    Ref<MutLockArray<Object>> renderThreadDeleteArray() const { return renderThreadDeleteArray_.lock(); }
    std::recursive_mutex& renderThreadLock() { return renderThreadLock_; }

protected:
    GLScene() = default;
    // Makes the context; false when it cannot be made.
    bool setUpScene(const Ref<gl::Context>& sharedContext, const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);
    template <class T>
    static Ref<T> makeScene(const Ref<gl::Context>& sharedContext, const Ref<GLPixelFormat>& pixelFormat,
                            gfx::Size size) {
        auto scene = makeObject<T>();
        if (!scene->setUpScene(sharedContext, pixelFormat, size)) return nullptr;
        return scene;
    }

    // With the context current: binds the targets, sets viewport and projection, clears.
    // False when the framebuffer cannot be completed.
    virtual bool _renderPrep();
    // Resolves the multisampled render, unbinds and flushes.
    virtual void _renderCleanup();
    // Calls the render target.
    virtual void renderContents();
    void clearToColor(float r, float g, float b, float a);
    // glFlush, glFinish or nothing, by flushMode().
    void flushPerMode();

    mutable std::mutex stateMutex_;
    Ref<gl::Context> context_;
    Ref<gl::Context> sharedContext_;
    Ref<GLPixelFormat> customPixelFormat_;
    std::atomic<int32_t> currentVirtualScreen_{0};
    std::atomic<bool> deleted_{false};
    std::atomic<bool> initialized_{false};
    std::atomic<int32_t> flushMode_{FlushMode_Flush};
    std::atomic<int32_t> swapInterval_{0};
    std::atomic<bool> depthAttachment_{false};
    std::atomic<bool> clearsBeforeRendering_{true};
    bool nvidiaGPU_ = false;
    bool integratedGPU_ = false;
    gfx::Size size_;
    float clearColor_[4] = {0, 0, 0, 0};
    WeakRef<Object> renderTarget_;
    RenderSelector renderSelector_;

    // Guarded by the context lock.
    GLuint fbo_ = 0, tex_ = 0, depth_ = 0, fboMSAA_ = 0, colorMSAA_ = 0, depthMSAA_ = 0;
    GLenum texTarget_ = GL_TEXTURE_RECTANGLE;
    GLuint ownFBO_ = 0, ownMSAAFBO_ = 0;  // the scene's framebuffers, in its own context

    bool usingMSAA_ = false;

    std::recursive_mutex renderThreadLock_;
    WeakRef<MutLockArray<Object>> renderThreadDeleteArray_;

private:
    // With the context current and locked.
    bool renderBound();
};
