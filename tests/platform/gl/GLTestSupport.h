#pragma once
// Helpers shared by the GL tests: a fixture with a bound context on the headless display, a
// worker thread that runs tasks synchronously (bounded), a gate that holds jobs until they are
// all inside, and a read-back of a 2-D texture.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gl/Context.h"
#include "platform/gl/Display.h"

namespace gltest {

// No EGL is a failure, never a skip: CI has Mesa, so a missing display is a broken machine.
inline Ref<gl::Context> makeContext(const Ref<gl::Context>& shareWith = nullptr) {
    auto display = gl::Display::shared();
    EXPECT_TRUE(display) << "no usable EGL display (Mesa surfaceless platform or an EGL device required)";
    if (!display) return nullptr;
    auto ctx = gl::Context::create(shareWith);
    EXPECT_TRUE(ctx) << "no desktop OpenGL context on " << display->description();
    return ctx;
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = makeContext();
        ASSERT_TRUE(ctx);
        ASSERT_TRUE(ctx->makeCurrent());
    }
    void TearDown() override {
        gl::Context::clearCurrent();
        ctx.reset();
    }
    Ref<gl::Context> ctx;
};

class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs fn on the worker and waits (at most 10 s; a hang aborts the test binary loudly).
    template <class F>
    auto run(F fn) -> decltype(fn()) {
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back([&task] { task(); });
        }
        cv_.notify_all();
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "worker task did not finish within 10 s\n");
            std::abort();
        }
        return result.get();
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return done_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool done_ = false;
    std::thread thread_;
};

// Holds each job until `count` jobs are inside at once (false after 10 s without).
class Gate {
public:
    explicit Gate(size_t count) : count_(count) {}
    bool arriveAndWait() {
        std::unique_lock g(lock_);
        if (++inside_ >= count_) open_.notify_all();
        return open_.wait_for(g, std::chrono::seconds(10), [&] { return inside_ >= count_; });
    }

private:
    std::mutex lock_;
    std::condition_variable open_;
    size_t count_, inside_ = 0;
};

// The RGBA pixels of a width x height 2-D texture, read in the current context.
inline std::vector<uint8_t> readTexture(GLuint texture, int width, int height) {
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

}  // namespace gltest
