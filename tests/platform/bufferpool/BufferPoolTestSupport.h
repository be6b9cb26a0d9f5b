#pragma once
// A fixture with a bound test context and a pool (contexts in one share group), and read-back
// of textures as 0xAABBGGRR words (bytes R, G, B, A in memory).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/gl/Context.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace bptest {

constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// The pixels of a texture region, rows from the bottom, read in the current context.
inline std::vector<uint32_t> readTexture(GLenum target, GLuint name, int x, int y, int w, int h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return out;
}

inline std::vector<uint32_t> readBuffer(const Ref<KXBuffer>& buffer) {
    const gfx::Size s = buffer->size();
    return readTexture(buffer->target(), buffer->name(), 0, 0, int(s.width), int(s.height));
}

class PoolTest : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        pool = KXBufferPool::initWithSharedContext(ctx, {1, 1});
        ASSERT_TRUE(pool);
        pool->setFlushMode(GLScene::FlushMode_Finish);
    }
    void TearDown() override {
        pool.reset();
        gltest::GLTest::TearDown();
    }
    Ref<KXBufferPool> pool;
};

}  // namespace bptest
