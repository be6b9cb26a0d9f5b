/*
 * Renders a scene into a caller's texture through a GL context of the scene's own. setUpScene must
 * succeed first; renderInMSAAFBO stores the targets, and both it and render take the render lock,
 * bind the context and call renderBound. That checks the texture and size, then runs _renderPrep,
 * renderContents and _renderCleanup: attach and clear, draw, resolve and detach. Subclasses change
 * the picture by overriding renderContents. renderThreadLock_ keeps renders and teardown apart,
 * while stateMutex_ covers settings such as the size, clear colour and selector.
 */
#include "platform/bufferpool/GLScene.h"

#include <cmath>

#include "platform/bufferpool/GLErrors.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"

namespace {
std::atomic<int> firstSceneNvidia{-1};  // -1 until the first scene is made
}  // namespace

Ref<GLPixelFormat> GLScene::defaultPixelFormat() {
    static const Ref<GLPixelFormat> format = GLPixelFormat::make(0, false);
    return format;
}

Ref<GLPixelFormat> GLScene::fsaaPixelFormat() {
    static const Ref<GLPixelFormat> format = GLPixelFormat::make(4, false);
    return format;
}

Ref<GLPixelFormat> GLScene::doubleBufferPixelFormat() {
    static const Ref<GLPixelFormat> format = GLPixelFormat::make(0, true);
    return format;
}

Ref<GLPixelFormat> GLScene::doubleBufferFSAAPixelFormat() {
    static const Ref<GLPixelFormat> format = GLPixelFormat::make(4, true);
    return format;
}

Ref<GLScene> GLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size) {
    return initWithSharedContext(sharedContext, defaultPixelFormat(), size);
}

Ref<GLScene> GLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                            const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    return makeScene<GLScene>(sharedContext, pixelFormat, size);
}

bool GLScene::setUpScene(const Ref<gl::Context>& sharedContext, const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    context_ = gl::Context::create(sharedContext);
    if (!context_) {
        KXLog("err: %s: no GL context could be made", className().c_str());
        return false;
    }
    sharedContext_ = sharedContext;
    customPixelFormat_ = pixelFormat ? pixelFormat : defaultPixelFormat();
    size_ = size;
    // Remembers the delete array of the thread that makes the scene; prepareToBeDeleted compares
    // it with that of the thread it runs on.
    renderThreadDeleteArray_ = RenderThread::threadDeleteArray();
    {
        // glGetString needs a current context. A null result becomes an empty string, which leaves
        // both GPU flags false. The software renderers llvmpipe and softpipe count as integrated.
        gl::ContextLock lock(context_);
        const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string v = vendor ? vendor : "", r = renderer ? renderer : "";
        auto has = [](const std::string& s, const char* what) { return s.find(what) != std::string::npos; };
        nvidiaGPU_ = has(v, "NVIDIA") || has(r, "NVIDIA");
        integratedGPU_ =
            has(v, "Intel") || has(r, "Intel") || has(r, "llvmpipe") || has(r, "softpipe") || has(r, "SVGA3D");
    }
    int unset = -1;
    // Succeeds only while the value is still -1, so the first scene to get here decides the global
    // flag and later ones leave it alone, even when several are set up at once.
    firstSceneNvidia.compare_exchange_strong(unset, nvidiaGPU_ ? 1 : 0);
    initialized_ = true;
    return true;
}

bool GLScene::globalNvidiaGPUFlag() { return firstSceneNvidia.load() == 1; }

void GLScene::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Raised before the render lock is requested, so the mark is already visible while a render on
    // another thread finishes. The lock then waits for that render before its framebuffers are
    // given up.
    deleted_.store(true, std::memory_order_release);
    if (context_) {
        std::lock_guard renderLock(renderThreadLock_);
        gl::Context::releaseObject(context_, gl::ObjectKind::Framebuffer, ownFBO_);
        gl::Context::releaseObject(context_, gl::ObjectKind::Framebuffer, ownMSAAFBO_);
        ownFBO_ = ownMSAAFBO_ = 0;
        // Made on a render thread and going elsewhere: the context is released there, after its frame.
        Ref<MutLockArray<Object>> deleteArray = renderThreadDeleteArray_.lock();
        if (deleteArray && deleteArray != RenderThread::threadDeleteArray()) deleteArray->lockAddObject(context_);
    }
    Object::prepareToBeDeleted();
}

gfx::Size GLScene::size() const {
    std::lock_guard lock(stateMutex_);
    return size_;
}

void GLScene::setSize(gfx::Size size) {
    std::lock_guard lock(stateMutex_);
    size_ = size;
}

void GLScene::setClearColors(float r, float g, float b, float a) {
    std::lock_guard lock(stateMutex_);
    clearColor_[0] = r;
    clearColor_[1] = g;
    clearColor_[2] = b;
    clearColor_[3] = a;
}

void GLScene::setRenderTarget(const Ref<Object>& target) {
    std::lock_guard lock(stateMutex_);
    renderTarget_ = target;
}

void GLScene::setRenderSelector(RenderSelector selector) {
    std::lock_guard lock(stateMutex_);
    renderSelector_ = std::move(selector);
}

void GLScene::_lock() {
    if (context_) context_->lock();
}

void GLScene::_unlock() {
    if (context_) context_->unlock();
}

bool GLScene::renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex,
                              GLuint depthTex, GLenum target) {
    if (deleted()) return false;
    std::lock_guard renderLock(renderThreadLock_);
    gl::ContextLock lock(context_);
    if (!lock) {
        KXLog("err: %s: its context could not be bound", className().c_str());
        return false;
    }
    // Stored under the render lock, so two threads rendering the same scene cannot mix their
    // targets.
    fboMSAA_ = msaaFBO;
    colorMSAA_ = colorRB;
    depthMSAA_ = depthRB;
    fbo_ = fbo;
    tex_ = colorTex;
    depth_ = depthTex;
    texTarget_ = target;
    return renderBound();
}

// Takes no targets of its own: it draws into those the members already hold, such as the ones from
// the last renderInMSAAFBO call.
bool GLScene::render() {
    if (deleted()) return false;
    std::lock_guard renderLock(renderThreadLock_);
    gl::ContextLock lock(context_);
    if (!lock) {
        KXLog("err: %s: its context could not be bound", className().c_str());
        return false;
    }
    return renderBound();
}

// Expects the render lock held and the context bound. Cleanup runs even when preparation fails, so
// the caller's texture does not stay attached. The result covers preparation only; a subclass
// whose drawing can fail has to report that itself.
bool GLScene::renderBound() {
    const gfx::Size sz = size();
    if (tex_ == 0 || (texTarget_ != GL_TEXTURE_2D && texTarget_ != GL_TEXTURE_RECTANGLE)) {
        KXLog("err: %s: no colour texture to render into", className().c_str());
        return false;
    }
    // Written as a negated comparison so that NaN is refused too. A size of 0.6 is also refused,
    // although it would round to 1.
    if (!(sz.width >= 1) || !(sz.height >= 1)) {
        KXLog("err: %s: nothing to render at %g x %g", className().c_str(), sz.width, sz.height);
        return false;
    }
    const bool prepared = _renderPrep();
    if (prepared) renderContents();
    _renderCleanup();
    return prepared;
}

bool GLScene::_renderPrep() {
    const gfx::Size sz = size();
    const GLsizei w = GLsizei(std::lround(sz.width)), h = GLsizei(std::lround(sz.height));
    drainGLErrors();
    // Framebuffer objects are not shared between contexts, unlike textures and renderbuffers, so
    // the scene attaches the targets to its own. It is made on the first render and reused until
    // teardown.
    if (!ownFBO_) glGenFramebuffers(1, &ownFBO_);
    glBindFramebuffer(GL_FRAMEBUFFER, ownFBO_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texTarget_, tex_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    usingMSAA_ = false;
    // The plain framebuffer is checked first because the resolve writes into it. Multisampling
    // needs both the caller's framebuffer name and a colour renderbuffer; otherwise drawing goes
    // straight to the texture.
    if (status == GL_FRAMEBUFFER_COMPLETE && fboMSAA_ && colorMSAA_) {
        // The resolve reads (0, 0, size): the multisampled buffer must cover it.
        GLint msWidth = 0, msHeight = 0;
        glBindRenderbuffer(GL_RENDERBUFFER, colorMSAA_);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &msWidth);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &msHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        // A larger buffer is accepted, but 640 x 480 for a render of 1280 x 720 ends here, with
        // usingMSAA_ still false so that cleanup does no resolve.
        if (msWidth < w || msHeight < h) {
            KXLog("err: %s: multisample buffer of %d x %d for a render of %d x %d", className().c_str(), msWidth,
                  msHeight, w, h);
            return false;
        }
        if (!ownMSAAFBO_) glGenFramebuffers(1, &ownMSAAFBO_);
        glBindFramebuffer(GL_FRAMEBUFFER, ownMSAAFBO_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorMSAA_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthMSAA_);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // Set before the status is tested, so cleanup detaches the multisample renderbuffers even
        // if this framebuffer is incomplete.
        usingMSAA_ = true;
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        KXLog("err: %s: framebuffer incomplete (0x%x)", className().c_str(), status);
        return false;
    }
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left: at 1920 x 1080, x runs from 0 to
    // 1920 and y from 0 up to 1080.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    float c[4];
    {
        std::lock_guard lock(stateMutex_);
        std::copy(std::begin(clearColor_), std::end(clearColor_), c);
    }
    const bool withDepth = usingMSAA_ ? depthMSAA_ != 0 : depth_ != 0;
    // Without a clear, the texture's old colours stay wherever the contents do not draw. Blending
    // is turned off so that what is drawn replaces them, and old depth values are still dropped.
    if (!clearsBeforeRendering_) {
        glDisable(GL_BLEND);
        if (withDepth) glClear(GL_DEPTH_BUFFER_BIT);
        return true;
    }
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT | (withDepth ? GL_DEPTH_BUFFER_BIT : 0));
    return true;
}

void GLScene::renderContents() {
    Ref<Object> target;
    RenderSelector selector;
    {
        // Copied out so the selector runs without stateMutex_ and may call size() or the setters,
        // which lock it. The strong reference keeps the target alive during the call.
        std::lock_guard lock(stateMutex_);
        target = renderTarget_.lock();
        selector = renderSelector_;
    }
    if (target && selector) selector(*target, *this);
}

void GLScene::clearToColor(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLScene::_renderCleanup() {
    // Resolves the samples into the texture by a blit between equal rectangles, as GL requires for
    // multisampled sources. This must come before the detaching below, while both colour
    // attachments are in place.
    if (usingMSAA_) {
        const gfx::Size sz = size();
        const GLint w = GLint(std::lround(sz.width)), h = GLint(std::lround(sz.height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ownMSAAFBO_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ownFBO_);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, ownMSAAFBO_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        usingMSAA_ = false;
    }
    // Detached, so the textures are not held by this context's framebuffer after the render.
    glBindFramebuffer(GL_FRAMEBUFFER, ownFBO_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texTarget_, 0, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Comes last, so that the resolve and the detaching are part of what is flushed.
    flushPerMode();
}

// Finish blocks until the GPU is done, and None issues nothing, leaving submission to the caller.
// Other values flush, which submits the commands without waiting for them.
void GLScene::flushPerMode() {
    switch (flushMode_.load()) {
        case FlushMode_None: break;
        case FlushMode_Finish: glFinish(); break;
        default: glFlush(); break;
    }
}
