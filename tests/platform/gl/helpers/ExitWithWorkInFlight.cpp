// Ends the process while engine threads still draw: each thread draws frames of heavy quads
// into a texture of its own context, each frame under the context lock and flushed, never
// waited for, until the process is gone. With "pool" as the first argument the frames are
// batches of a context worker pool instead, handed out by a thread that never stops.
#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/ContextWorkers.h"
#include "platform/gl/ShaderProgram.h"

namespace {
constexpr const char* kVertex =
    "#version 330\n"
    "const vec2 p[4] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, 1));\n"
    "void main() { gl_Position = vec4(p[gl_VertexID], 0, 1); }\n";
constexpr const char* kFragment =
    "#version 330\n"
    "out vec4 c;\n"
    "void main() {\n"
    "    vec4 a = vec4(gl_FragCoord.xyxy * 0.001);\n"
    "    for (int i = 0; i < 16; ++i) a = sin(a * 1.7 + float(i));\n"
    "    c = a;\n"
    "}\n";

std::atomic<int> drawing{0};

// The programs the threads draw with, kept for the life of the process as the engine keeps its
// programs (reachable, so the leak checker does not count them).
std::mutex keptLock;
std::vector<Ref<gl::ShaderProgram>>& keptPrograms() {
    static auto* kept = new std::vector<Ref<gl::ShaderProgram>>;
    return *kept;
}

// The context's framebuffer and program, bound for the frames that follow.
bool prepare(int size) {
    Ref<gl::ShaderProgram> program = gl::ShaderProgram::create(kVertex, kFragment);
    if (!program) return false;
    {
        std::lock_guard lock(keptLock);
        keptPrograms().push_back(program);
    }
    GLuint texture = 0, framebuffer = 0, vertexArray = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, size, size);
    program->use();
    return true;
}

void draw(int size) {
    Ref<gl::Context> context = gl::Context::create();
    if (!context) std::_Exit(3);
    {
        gl::ContextLock lock(context);
        if (!lock.bound() || !prepare(size)) std::_Exit(4);
    }
    ++drawing;
    for (;;) {
        gl::ContextLock frame(context);
        if (!frame.bound()) return;
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFlush();
    }
}
// Batches of one heavy quad per worker, each job in its worker's context, for ever; `drawing`
// counts the batches done.
void drawOnPool(int threads, int size) {
    auto* pool = new gl::ContextWorkers(nullptr, threads);  // left running, as at a quit
    std::thread([pool, threads, size] {
        for (;;) {
            pool->run(size_t(threads), [size](size_t) {
                if (!gl::Context::current()) return;  // the process is exiting
                thread_local bool prepared = false;   // one context per worker thread
                if (!prepared && !prepare(size)) std::_Exit(4);
                prepared = true;
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            });
            ++drawing;
        }
    }).detach();
}
}  // namespace

// Arguments: the number of drawing threads (default 2) and the texture size (default 1024).
int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "pool") {
        const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
        drawOnPool(threads, argc > 3 ? std::atoi(argv[3]) : 512);
        while (drawing.load() < 3) std::this_thread::yield();
        return 0;
    }
    const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
    const int size = argc > 2 ? std::atoi(argv[2]) : 1024;
    for (int i = 0; i < threads; ++i) std::thread(draw, size).detach();
    while (drawing.load() < threads) std::this_thread::yield();
    return 0;
}
