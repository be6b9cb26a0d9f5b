/*
 * Hands a foreign EGL display and share context to the engine in a child process, and gives each
 * failed step its own exit code, so the code alone tells which one broke. The child builds raw EGL
 * objects and a texture, has them adopted, then takes the shared display and a new engine context
 * and looks the texture up through it. Exit code 0 means that the whole chain held.
 */
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

#include "platform/gl/ContextLock.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

// What the window system does: its own display and share context, with a texture in it, handed
// over before the engine made any context. Engine contexts then see that texture.
[[noreturn]] void adoptAndShare() {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) std::exit(10);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              4,
                              EGL_CONTEXT_MINOR_VERSION,
                              5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                              EGL_NONE};
    EGLContext share = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (share == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, share)) std::exit(11);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A name from glGenTextures counts as a texture for glIsTexture once it has been bound, so the
    // check behind code 5 depends on this bind.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFinish();
    // The lock further down gives back whatever was bound before it. Unbinding here makes that
    // nothing, which the check behind code 6 expects.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);

    // The refusal of a null display must leave adoption open, or the valid call on the next line
    // would fail too.
    if (gl::Display::adopt(nullptr, share)) std::exit(1);
    if (!gl::Display::adopt(display, share)) std::exit(2);
    auto engine = gl::Display::shared();
    if (!engine || !engine->isAdopted() || engine->eglDisplay() != display || engine->adoptedShareContext() != share)
        std::exit(3);
    auto ctx = gl::Context::create();
    if (!ctx) std::exit(4);
    {
        gl::ContextLock lock(ctx);
        if (!lock.bound() || !glIsTexture(texture)) std::exit(5);
    }
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) std::exit(6);
    std::exit(0);
}

TEST(GLDisplay, AdoptedDisplayAndShareContextBecomeTheRoot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: adopt precedes any engine display
    EXPECT_EXIT(adoptAndShare(), testing::ExitedWithCode(0), "");
}

}  // namespace
