#pragma once
// Shared by the kit's GL tests: a global pool on the headless display, textures filled from
// and read back into RGBA bytes, and a bound context for GL calls in the test itself.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Display.h"

namespace glkittest {

struct RGBA {
    uint8_t r, g, b, a;
    bool operator==(const RGBA&) const = default;
};
using Pixels = std::vector<RGBA>;  // rows from the bottom

inline std::ostream& operator<<(std::ostream& os, const RGBA& p) {
    return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

// Every channel within tolerance.
inline bool near(const RGBA& a, const RGBA& b, int tolerance) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance && d(a.a, b.a) <= tolerance;
}

// The process's global pool, made once with the display.
inline Ref<KXGLKitBufferPool> globalPool() {
    static Ref<KXGLKitBufferPool> pool = [] {
        Ref<gl::Context> root = gl::Context::create();
        EXPECT_TRUE(root) << "no desktop OpenGL context (Mesa surfaceless EGL required)";
        KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(root);
        return std::dynamic_pointer_cast<KXGLKitBufferPool>(KXBufferPool::globalKXBufferPool());
    }();
    return pool;
}

// The global pool, and the fixture's context bound.
class GLKitTest : public ::testing::Test {
protected:
    static Ref<KXGLKitBufferPool> globalPool() { return glkittest::globalPool(); }
    void SetUp() override {
        pool = globalPool();
        ASSERT_TRUE(pool);
        ctx = gl::Context::create();
        ASSERT_TRUE(ctx);
        lock = std::make_unique<gl::ContextLock>(ctx);
        ASSERT_TRUE(lock->bound());
    }
    void TearDown() override {
        lock.reset();
        ctx.reset();
    }

    // A BGRA texture (rectangle or 2-D) holding the pixels.
    Ref<KXBuffer> texture(int w, int h, const Pixels& pixels, GLenum target = GL_TEXTURE_RECTANGLE) {
        Ref<KXBuffer> buffer = target == GL_TEXTURE_2D ? pool->allocBGR2DTexSized({double(w), double(h)})
                                                       : pool->allocBGRTexSized({double(w), double(h)});
        if (!buffer) return nullptr;
        glBindTexture(target, buffer->name());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(target, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(target, 0);
        glFinish();
        return buffer;
    }
    Ref<KXBuffer> solid(int w, int h, RGBA colour, GLenum target = GL_TEXTURE_RECTANGLE) {
        return texture(w, h, Pixels(size_t(w) * size_t(h), colour), target);
    }
    // The whole texture as RGBA bytes.
    Pixels read(const Ref<KXBuffer>& buffer) {
        glFinish();
        const gfx::Size size = buffer->size();
        Pixels out(size_t(size.width) * size_t(size.height));
        glBindTexture(buffer->target(), buffer->name());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(buffer->target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(buffer->target(), 0);
        return out;
    }
    static RGBA at(const Pixels& pixels, int width, int x, int y) {
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }

    Ref<KXGLKitBufferPool> pool;
    Ref<gl::Context> ctx;
    std::unique_ptr<gl::ContextLock> lock;
};

}  // namespace glkittest
