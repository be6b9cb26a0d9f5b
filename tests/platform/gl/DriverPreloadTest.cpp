#include "platform/gl/DriverPreload.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/gl/Framebuffer.h"
#include "platform/gl/ShaderProgram.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

bool isLoaded(const std::string& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A sanitizer or a preloaded heap profiler replaces the C library's allocator.
bool allocatorReplaced() {
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    const bool replaced = !libc || dlsym(RTLD_DEFAULT, "malloc") != dlsym(libc, "malloc");
    if (libc) dlclose(libc);
    return replaced;
}

// Opened ahead before any display exists (as the start-up does), the compiler is loaded where
// binding it first changes nothing, left alone where the allocator is replaced, and the driver's
// load that follows compiles and runs shaders with it.
TEST(DriverPreloadTest, TheCompilerOpenedAheadServesTheDriversShaders) {
    const std::string compiler = gl::driverCompilerLibrary();
    if (compiler.empty()) GTEST_SKIP() << "the GL driver links no shader compiler";
    const bool loadedBefore = isLoaded(compiler);
    const bool expected = loadedBefore || !allocatorReplaced();
    EXPECT_EQ(gl::preloadDriverCompiler(), expected);
    EXPECT_EQ(isLoaded(compiler), expected);
    EXPECT_EQ(gl::preloadDriverCompiler(), expected) << "a second call answers alike";

    Ref<gl::Context> context = gltest::makeContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->makeCurrent());
    EXPECT_TRUE(isLoaded(compiler)) << "the driver loads the same library";
    {
        const char* vs =
            "#version 450\nvoid main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0;\n"
            "gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fs =
            "#version 450\nout vec4 c;\nvoid main() { c = vec4(fract(gl_FragCoord.x * 0.25), 0.5, 0.25, 1.0); }\n";
        Ref<gl::ShaderProgram> program = gl::ShaderProgram::create(vs, fs);
        ASSERT_TRUE(program);
        auto fb = gl::Framebuffer::create(4, 1);
        ASSERT_TRUE(fb);
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        fb->bind();
        glViewport(0, 0, 4, 1);
        program->use();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        const std::vector<uint8_t> pixels = fb->readPixels();
        gl::Framebuffer::unbind();
        glDeleteVertexArrays(1, &vao);
        // x = 0.5, 1.5, 2.5, 3.5 give fract(x / 4) = 1/8, 3/8, 5/8, 7/8.
        const std::vector<uint8_t> expected = {32,  128, 64, 255, 96,  128, 64, 255,
                                               159, 128, 64, 255, 223, 128, 64, 255};
        ASSERT_EQ(pixels.size(), expected.size());
        for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(int(pixels[i]), int(expected[i]), 1) << "byte " << i;
    }
    gl::Context::clearCurrent();
}

}  // namespace
