/*
 * These tests check that a GL fence orders drawing between contexts on different threads, which
 * context its calls need, and where its GL object goes once it is dropped. Work on other threads
 * goes through gltest::Worker, whose run() returns only after the task has ended, so the lambdas
 * share locals by reference without locks. A context stays current on a worker from one run() to
 * the next, so it must be cleared by a task on that same worker.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/Log.h"
#include "platform/gl/Fence.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/Surface.h"
#include "platform/gl/SurfaceRegistry.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using namespace std::chrono_literals;
using gltest::makeContext;
using gltest::Worker;

// Four quadrants of distinct colours, rows from the bottom.
std::vector<uint8_t> paintQuadrants(const gl::Framebuffer& fb) {
    const int w = fb.width(), h = fb.height();
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {17, 34, 51, 68}};
    fb.bind();
    glEnable(GL_SCISSOR_TEST);
    // q % 2 picks the column and q / 2 the row: at 64 x 32, q = 3 clears the 32 x 16 block at (32,
    // 16). Width and height must be even, since halves rounded down would leave a last column or
    // row uncleared.
    for (int q = 0; q < 4; ++q) {
        glScissor((q % 2) * w / 2, (q / 2) * h / 2, w / 2, h / 2);
        glClearColor(colours[q][0] / 255.0f, colours[q][1] / 255.0f, colours[q][2] / 255.0f, colours[q][3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    gl::Framebuffer::unbind();
    std::vector<uint8_t> expected;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // This is the same quadrant number computed from a pixel: at 64 x 32, (40, 20) gives 1
            // * 2 + 1 = 3. Rows run from y = 0 upwards, the order in which GL reads them back.
            const uint8_t* c = colours[(y >= h / 2) * 2 + (x >= w / 2)];
            expected.insert(expected.end(), c, c + 4);
        }
    }
    return expected;
}

// A producer thread renders into a registered surface and fences it; a consumer thread finds
// the surface by ID, waits on the fence and reads the exact pixels through its own FBO.
TEST(GLFence, TextureCrossesThreadsBehindAFence) {
    for (bool serverWait : {false, true}) {
        SCOPED_TRACE(serverWait ? "server wait" : "client wait");
        Worker producer, consumer;
        auto pctx = makeContext();
        auto cctx = makeContext();
        ASSERT_TRUE(pctx && cctx);
        Ref<gl::Surface> surface;
        std::vector<uint8_t> expected;
        const uint32_t id = producer.run([&]() -> uint32_t {
            if (!pctx->makeCurrent()) return 0;
            surface = gl::Surface::createTextureBacked(64, 32, GL_TEXTURE_RECTANGLE);
            if (!surface) return 0;
            auto fb = gl::Framebuffer::createWithTexture(surface->texture());
            if (!fb) return 0;
            expected = paintQuadrants(*fb);
            // The fence goes in after the clears, because it covers only commands issued before it
            // in this context.
            surface->setFence(gl::Fence::insert());
            return surface->surfaceID();
        });
        // The lambda reports failure as 0 and the check stands here, since a fatal assertion
        // inside the lambda would leave only the lambda.
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(surface->fence());

        auto pixels = consumer.run([&]() -> std::vector<uint8_t> {
            if (!cctx->makeCurrent()) return {};
            auto found = gl::SurfaceRegistry::shared()->lookup(id);
            if (!found || !found->fence()) return {};
            if (serverWait) {
                if (!found->fence()->waitOnServer()) return {};
            } else if (found->fence()->clientWait(5s) != gl::Fence::WaitResult::Signaled) {
                // An empty result stands for every failure on this thread; it cannot equal the 64
                // * 32 * 4 = 8192 expected bytes.
                return {};
            }
            auto fb = gl::Framebuffer::createWithTexture(found->texture());
            return fb ? fb->readPixels() : std::vector<uint8_t>{};
        });
        EXPECT_EQ(pixels, expected);

        // The consumer's own reference to the surface ended with its lambda, so the reset below
        // drops the last one. It runs on the producer while that context is still current.
        consumer.run([] { gl::Context::clearCurrent(); });
        producer.run([&] {
            surface.reset();
            gl::Context::clearCurrent();
        });
        // The registry must not keep a surface alive: once the last outside reference is gone, the
        // ID finds nothing.
        EXPECT_EQ(gl::SurfaceRegistry::shared()->lookup(id), nullptr);
    }
}

TEST(GLFence, NeedsACurrentContext) {
    logging::Capture capture;
    gl::Context::clearCurrent();
    EXPECT_EQ(gl::Fence::insert(), nullptr);
    EXPECT_TRUE(capture.contains("err: gl::Fence::insert without a current engine context"));

    auto ctx = makeContext();
    ASSERT_TRUE(ctx && ctx->makeCurrent());
    auto fence = gl::Fence::insert();
    ASSERT_TRUE(fence);
    // glFinish returns only when the earlier commands are complete, so the poll that follows needs
    // no retry.
    glFinish();
    EXPECT_TRUE(fence->isSignaled());
    EXPECT_EQ(fence->clientWait(24h), gl::Fence::WaitResult::Signaled);  // long timeouts are cut short
    gl::Context::clearCurrent();
    // The fence has already signaled, yet without a current context the wait reports Failed, not
    // its known state.
    EXPECT_EQ(fence->clientWait(1ms), gl::Fence::WaitResult::Failed);
    EXPECT_FALSE(fence->waitOnServer());
}

// A fence dropped on a thread without a context waits in the owner's trash; with any engine
// context current it goes at once.
TEST(GLFence, ReleaseGoesThroughTheOwnersTrash) {
    auto ctx = makeContext();
    auto other = makeContext();
    ASSERT_TRUE(ctx && other && ctx->makeCurrent());
    for (bool withContext : {false, true}) {
        SCOPED_TRACE(withContext ? "other context current" : "no context");
        auto fence = gl::Fence::insert();
        ASSERT_TRUE(fence);
        Worker worker;
        worker.run([&] {
            if (withContext) other->makeCurrent();
            fence.reset();
            gl::Context::clearCurrent();
        });
        // Only the worker without a context leaves an entry behind. Emptying the trash here, with
        // the owner current, starts the next round from zero.
        EXPECT_EQ(ctx->trashCount(), withContext ? 0u : 1u);
        ctx->emptyTrash();
        EXPECT_EQ(ctx->trashCount(), 0u);
    }
    gl::Context::clearCurrent();
}

}  // namespace
