/*
 * Checks the shared EGL display, the contexts made from it, the lock that binds a context to a
 * thread, and the way GL errors reach a handler or the log. The drawing test compares exact bytes
 * from a small framebuffer, so its filtering and projection must not blend texels. Tests on the
 * fixture work with its context ctx, while the plain ones make their own. Since a context can be
 * current on one thread at a time, the lock and worker tests are about who holds the binding and
 * when it is given up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/ShaderProgram.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using gltest::GLTest;
using gltest::makeContext;
using gltest::Worker;

TEST(GLDisplay, HeadlessDisplayGivesCompatibilityContexts) {
    auto display = gl::Display::shared();
    ASSERT_TRUE(display) << "no usable EGL display";
    EXPECT_TRUE(display->platformName() == "surfaceless" || display->platformName() == "device");
    EXPECT_FALSE(display->isAdopted());
    EXPECT_TRUE(display->hasExtension("EGL_KHR_surfaceless_context"));
    EXPECT_FALSE(display->hasExtension("EGL_KHR_surfaceless"));  // whole names only

    // The shared display already exists at this point, so even its own valid EGL handle must be
    // turned down.
    EXPECT_FALSE(gl::Display::adopt(display->eglDisplay(), nullptr)) << "adopt after first use must refuse";

    auto ctx = makeContext();
    ASSERT_TRUE(ctx);
    // Major and minor fold into one number for the comparison: 4.5 gives 45 and 4.6 gives 46.
    EXPECT_GE(ctx->majorVersion() * 10 + ctx->minorVersion(), 45) << ctx->description();
    EXPECT_TRUE(ctx->isCompatibilityProfile());
    EXPECT_FALSE(ctx->isCurrent()) << "create() leaves the caller's binding as it was";
    EXPECT_EQ(gl::Context::current(), nullptr);
}

// A rectangle texture drawn by the fixed-function pipeline and by a GLSL 4.50 shader in the
// same context gives the exact texels (swizzled by the shader).
TEST_F(GLTest, LegacyRectangleTexturingBesideGLSL450) {
    const uint8_t texels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128};
    auto tex = gl::Texture::upload(GL_TEXTURE_RECTANGLE, 2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_TRUE(tex);
    glBindTexture(GL_TEXTURE_RECTANGLE, tex->name());
    // Rectangle textures are addressed in texels. With nearest filtering each pixel takes one
    // texel unblended, which the byte comparison needs.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    auto fb = gl::Framebuffer::create(2, 2);
    ASSERT_TRUE(fb);
    fb->bind();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel here, so the centre of the first pixel, (0.5, 0.5), has the texture
    // coordinate (0.5, 0.5), the centre of the first texel.
    glOrtho(0, 2, 0, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto quad = [] {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(2, 0), glVertex2f(2, 0);
        glTexCoord2f(2, 2), glVertex2f(2, 2);
        glTexCoord2f(0, 2), glVertex2f(0, 2);
        glEnd();
    };

    // Fixed-function texturing multiplies the texel by the current colour under the default
    // environment, so white leaves the texel as it is.
    glEnable(GL_TEXTURE_RECTANGLE);
    glColor4f(1, 1, 1, 1);
    quad();
    glDisable(GL_TEXTURE_RECTANGLE);
    EXPECT_EQ(fb->readPixels(), std::vector<uint8_t>(std::begin(texels), std::end(texels)));

    std::string log;
    auto program = gl::ShaderProgram::create(
        "#version 450 compatibility\n"
        "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "#version 450 compatibility\n"
        "uniform sampler2DRect tex;\n"
        "layout(location = 0) out vec4 color;\n"
        "void main() { color = texture(tex, gl_TexCoord[0].st).bgra; }\n",
        &log);
    ASSERT_TRUE(program) << log;
    program->use();
    // Unit 0 still has the rectangle texture bound from the fixed-function pass; uniforms are set
    // on the program in use, hence after use().
    glUniform1i(program->uniformLocation("tex"), 0);
    quad();
    glUseProgram(0);
    std::vector<uint8_t> swizzled;
    // The shader's bgra swaps red and blue and keeps green and alpha: the last texel, 10 20 30
    // 128, must come back as 30 20 10 128.
    for (size_t i = 0; i < sizeof texels; i += 4) {
        swizzled.insert(swizzled.end(), {texels[i + 2], texels[i + 1], texels[i], texels[i + 3]});
    }
    EXPECT_EQ(fb->readPixels(), swizzled);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The third context is created from the second, not from the fixture's, yet it must see the
// texture too: sharing reaches the whole group, whichever member a context was made from.
TEST_F(GLTest, ContextsShareObjectsThroughTheRoot) {
    auto second = makeContext();
    auto third = makeContext(second);  // shares with a non-root context
    ASSERT_TRUE(second && third);
    auto tex = gl::Texture::create(GL_TEXTURE_2D, 4, 4);
    ASSERT_TRUE(tex);
    // Completes the commands that made the texture before other contexts look at it.
    glFinish();
    for (const auto& other : {second, third}) {
        gl::ContextLock lock(other);
        ASSERT_TRUE(lock.bound());
        EXPECT_TRUE(glIsTexture(tex->name()));
    }
}

// ContextLock binds its context and gives the thread back what it had before.
TEST_F(GLTest, ContextLockRestoresThePreviousBinding) {
    auto other = makeContext();
    ASSERT_TRUE(other);
    struct Case {
        const char* name;
        Ref<gl::Context> before;  // bound before the lock (nullptr: none)
        Ref<gl::Context> locked;
    };
    const std::vector<Case> cases = {
        {"from nothing", nullptr, other},
        {"from another context", ctx, other},
        {"same context", ctx, ctx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            ASSERT_TRUE(c.before->makeCurrent());
        } else {
            // Drops the binding that the thread still has, so that the lock really starts from
            // nothing.
            gl::Context::clearCurrent();
        }
        {
            gl::ContextLock outer(c.locked);
            ASSERT_TRUE(outer.bound());
            EXPECT_EQ(gl::Context::current(), c.locked);
            {
                gl::ContextLock inner(c.locked);  // nested on the same thread
                EXPECT_TRUE(inner.bound());
            }
            // The end of the inner lock must give back the outer lock's binding, not clear it.
            EXPECT_EQ(gl::Context::current(), c.locked);
        }
        EXPECT_EQ(gl::Context::current(), c.before);
    }
    // A lock on no context can be made and destroyed, and reports that it bound nothing.
    EXPECT_FALSE(gl::ContextLock(nullptr).bound());
}

// Two threads take turns with one context under its lock; every bind succeeds, which needs the
// unbind to happen before the unlock.
TEST(GLContextLock, SerialisesOneContextAcrossThreads) {
    auto ctx = makeContext();
    ASSERT_TRUE(ctx);
    std::atomic<int> failures{0};
    int inside = 0;  // guarded by the context lock
    auto body = [&] {
        for (int i = 0; i < 200; ++i) {
            gl::ContextLock lock(ctx);
            // A count other than 1 means that the other thread is between its increment and
            // decrement, so the lock let both in.
            if (!lock.bound() || ++inside != 1) ++failures;
            glClearColor(0, 0, 0, float(i) / 200.0f);
            --inside;
        }
        // The threads started with nothing bound, so the last lock must have left them that way.
        if (gl::Context::current()) ++failures;
    };
    std::thread a(body), b(body);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

// The worker's thread keeps the context current after its job returns, so binding it here must
// fail and log an error. Clearing acts on the calling thread's binding, so the release has to run
// on the worker as well; after that the same call succeeds.
TEST(GLContext, MakeCurrentFailsWhileBoundElsewhere) {
    auto ctx = makeContext();
    ASSERT_TRUE(ctx);
    Worker worker;
    ASSERT_TRUE(worker.run([&] { return ctx->makeCurrent(); }));
    logging::Capture capture;
    EXPECT_FALSE(ctx->makeCurrent());
    EXPECT_TRUE(capture.contains("err: could not make GL context"));
    worker.run([] { gl::Context::clearCurrent(); });
    EXPECT_TRUE(ctx->makeCurrent());
    gl::Context::clearCurrent();
}

TEST_F(GLTest, DebugOutputReachesTheHandler) {
    std::vector<GLenum> types;
    // The handler refers to the local vector, so it is taken out again before the test ends.
    gl::Context::setDebugHandler([&](const gl::DebugMessage& m) {
        types.push_back(m.type);
        EXPECT_FALSE(m.text.empty());
    });
    glEnable(0xFFFF);  // not a capability
    gl::Context::setDebugHandler(nullptr);
    // Reading the error also clears it, so the second bad call below starts from a clean state.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), GLenum(GL_DEBUG_TYPE_ERROR));

    logging::Capture capture;  // the default handler logs API errors
    glEnable(0xFFFF);
    EXPECT_TRUE(capture.contains("err: GL: "));
    // Takes the error that was raised on purpose, so that it is not left pending in the context.
    glGetError();
}

}  // namespace
