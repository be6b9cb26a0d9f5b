// The context worker pool: jobs of one batch run at once, each on a worker's own context of the
// share group, what they drew is complete for the caller's context when run() returns, and the
// pool ends cleanly with a batch running.

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/gl/ContextLock.h"
#include "platform/gl/ContextWorkers.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

constexpr int kSize = 16;

// A texture of kSize x kSize filled in the current context with a pattern of `seed`: cleared,
// then a scissored quad of its own colour drawn over a corner.
GLuint drawPattern(size_t seed) {
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, kSize, kSize);
    glClearColor(float(seed % 4) / 3.0f, float(seed % 3) / 2.0f, float(seed) / 16.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, int(seed % 8) + 2, int(seed % 5) + 3);
    glClearColor(1.0f, 0.5f, float(seed % 2), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texture;
}

std::vector<uint8_t> readTexture(GLuint texture) { return gltest::readTexture(texture, kSize, kSize); }

using gltest::Gate;
using ContextWorkersTest = gltest::GLTest;

TEST_F(ContextWorkersTest, ABatchRunsAtOnceOnTheWorkersOwnContextsAndMatchesTheSerialPath) {
    constexpr size_t kWorkers = 4, kJobs = 4;
    gl::ContextWorkers workers(ctx, int(kWorkers));
    ASSERT_EQ(workers.threadCount(), kWorkers);
    for (int round = 0; round < 2; ++round) {
        Gate gate(kJobs);
        std::vector<gl::Context*> contexts(kJobs, nullptr);
        std::vector<GLuint> textures(kJobs, 0);
        std::atomic<int> together{0};
        workers.run(kJobs, [&](size_t i) {
            contexts[i] = gl::Context::current().get();
            if (gate.arriveAndWait()) ++together;
            if (contexts[i]) textures[i] = drawPattern(i);
        });
        EXPECT_EQ(together.load(), int(kJobs)) << "the jobs of one batch did not run at once";
        std::set<gl::Context*> distinct(contexts.begin(), contexts.end());
        EXPECT_EQ(distinct.size(), kJobs);
        EXPECT_FALSE(distinct.count(nullptr));
        EXPECT_FALSE(distinct.count(ctx.get())) << "a job ran on the caller's context";
        // Read in the caller's context with no wait of its own, against the same drawn here.
        ASSERT_TRUE(ctx->isCurrent());
        for (size_t i = 0; i < kJobs; ++i) {
            ASSERT_NE(textures[i], 0u);
            const GLuint serial = drawPattern(i);
            EXPECT_EQ(readTexture(textures[i]), readTexture(serial)) << "job " << i;
            glDeleteTextures(1, &serial);
            glDeleteTextures(1, &textures[i]);
        }
    }
}

TEST_F(ContextWorkersTest, MoreJobsThanWorkersAllRunOnceInABatch) {
    gl::ContextWorkers workers(ctx, 3);
    std::vector<std::atomic<int>> runs(17);
    for (int batch = 0; batch < 5; ++batch) workers.run(runs.size(), [&](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 5) << "job " << i;
}

TEST_F(ContextWorkersTest, EndingThePoolWhileABatchRunsLetsTheBatchFinishAndEndsItsContexts) {
    auto workers = std::make_unique<gl::ContextWorkers>(ctx, 2);
    std::vector<WeakRef<gl::Context>> contexts(2);
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, release = false;
    std::atomic<int> finished{0};
    std::thread caller([&] {
        workers->run(2, [&](size_t i) {
            contexts[i] = gl::Context::current();
            std::unique_lock g(lock);
            started = true;
            changed.notify_all();
            changed.wait_for(g, std::chrono::seconds(10), [&] { return release; });
            ++finished;
        });
    });
    {
        std::unique_lock g(lock);
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(10), [&] { return started; }));
    }
    std::thread ender([&] { workers.reset(); });
    {
        std::lock_guard g(lock);
        release = true;
    }
    changed.notify_all();
    caller.join();
    ender.join();
    EXPECT_EQ(finished.load(), 2);
    for (const WeakRef<gl::Context>& c : contexts) EXPECT_TRUE(c.expired()) << "a worker's context outlived the pool";
}

}  // namespace
