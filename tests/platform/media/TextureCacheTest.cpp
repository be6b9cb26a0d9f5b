// The movie texture cache used from several threads at once, each with a context of its own:
// every fetch fills a texture no other held buffer uses, with its own frame's pixels, and
// textures come back for reuse once their buffers are released.

#include <GL/gl.h>

#include <mutex>
#include <set>
#include <vector>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/gl/ContextWorkers.h"
#include "platform/media/TextureCache.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

constexpr int kSize = 8;

media::VideoFrame solidFrame(uint8_t value) {
    media::VideoFrame frame;
    frame.width = frame.height = kSize;
    frame.rgba.assign(size_t(kSize) * kSize * 4, value);
    return frame;
}

std::vector<uint8_t> readTexture(GLuint texture) { return gltest::readTexture(texture, kSize, kSize); }

using TextureCacheTest = gltest::GLTest;

TEST_F(TextureCacheTest, FetchesOnSeveralContextsAtOnceEachFillATextureOfTheirOwn) {
    constexpr size_t kJobs = 4;
    Ref<KXBufferPool> pool = KXBufferPool::initWithSharedContext(ctx, {1, 1});
    ASSERT_TRUE(pool);
    Ref<media::TextureCache> cache = media::TextureCache::create(pool);
    ASSERT_TRUE(cache);
    gl::ContextWorkers workers(ctx, int(kJobs));
    // Job 0's buffer is held through every round; the others are released after each, so later
    // rounds reuse their textures while the held one must never be handed out again.
    Ref<KXBuffer> held;
    uint8_t heldValue = 0;
    for (int round = 0; round < 6; ++round) {
        std::vector<Ref<KXBuffer>> out(kJobs);
        gltest::Gate gate(kJobs);
        bool together = true;
        std::mutex togetherLock;
        workers.run(kJobs, [&](size_t i) {
            if (!gate.arriveAndWait()) {
                std::lock_guard g(togetherLock);
                together = false;
            }
            std::vector<Ref<KXBuffer>> planes = cache->createBuffersFromFrame(solidFrame(uint8_t(round * 16 + i + 1)));
            if (planes.size() == 1) out[i] = planes[0];
        });
        ASSERT_TRUE(together) << "round " << round;
        std::set<GLuint> names;
        if (held) names.insert(held->name());
        for (size_t i = 0; i < kJobs; ++i) {
            ASSERT_TRUE(out[i]) << "round " << round << " job " << i;
            EXPECT_TRUE(names.insert(out[i]->name()).second)
                << "round " << round << " job " << i << " shares a texture";
            EXPECT_EQ(readTexture(out[i]->name()), solidFrame(uint8_t(round * 16 + i + 1)).rgba)
                << "round " << round << " job " << i;
        }
        if (held) {
            EXPECT_EQ(readTexture(held->name()), solidFrame(heldValue).rgba) << "round " << round;
        } else {
            held = out[0];
            heldValue = 1;
        }
    }
    // Six rounds of four fetches with three released each round: the textures were reused.
    EXPECT_LE(cache->cachedTextureCount(), 2 * kJobs);
}

}  // namespace
