/*
 * Draws a texture made in a compatibility context from a core-profile context of the same share
 * group and compares the pixels byte for byte. The fixture's context uploads the texture, a first
 * core context is made from it and a second from the first, and the second does the drawing.
 * Drawing and reading back both happen under one lock, because framebuffer and vertex array
 * objects are not shared between contexts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gl/ContextLock.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/ShaderProgram.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using gltest::GLTest;

// Mesa's llvmpipe gives a 4.5 core profile: the context is core, shares the engine's textures
// (made in a compatibility context) and draws them with a GLSL 4.10 core shader, with no
// client-side arrays and no fixed function.
TEST_F(GLTest, CoreProfileContextSharesTheEngineTexturesAndDrawsWithCoreShaders) {
    const uint8_t texels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128};
    auto tex = gl::Texture::upload(GL_TEXTURE_2D, 2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_TRUE(tex);
    // The upload must be complete before another context samples the texture.
    glFinish();

    auto core = gl::createCoreProfileContext(ctx);
    ASSERT_TRUE(core) << "Mesa offers a core profile";
    EXPECT_FALSE(core->isCompatibilityProfile()) << core->description();
    EXPECT_GE(core->majorVersion() * 10 + core->minorVersion(), 41) << core->description();
    EXPECT_TRUE(gl::Context::current() == ctx) << "creation leaves the caller's binding as it was";
    EXPECT_NE(core->description().find("core"), std::string::npos);
    auto second = gl::createCoreProfileContext(core);  // a scene's context beside the back end's
    ASSERT_TRUE(second);

    std::vector<uint8_t> pixels;
    {
        gl::ContextLock bound(second);
        ASSERT_TRUE(bound.bound());
        ASSERT_TRUE(glIsTexture(tex->name()));
        std::string log;
        // The vertex shader builds the corners from the vertex number: 0 to 3 give (0,0), (1,0),
        // (0,1) and (1,1), stretched to the clip range -1 to 1. In the 2 x 2 target uv is 0.25 or
        // 0.75 at pixel centres; doubled and cut to an integer that is texel 0 or 1, so each pixel
        // fetches its own texel without filtering.
        auto program = gl::ShaderProgram::create(
            "#version 410 core\n"
            "out vec2 uv;\n"
            "void main() { vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1); uv = c;"
            " gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0); }\n",
            "#version 410 core\n"
            "uniform sampler2D tex;\nin vec2 uv;\nout vec4 color;\n"
            "void main() { color = texelFetch(tex, ivec2(uv * 2.0), 0).bgra; }\n",
            &log);
        ASSERT_TRUE(program) << log;
        auto fb = gl::Framebuffer::create(2, 2);
        ASSERT_TRUE(fb);
        fb->bind();
        glViewport(0, 0, 2, 2);
        // A core profile refuses to draw without a bound vertex array object, even when the shader
        // reads no attributes.
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        program->use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex->name());
        glUniform1i(program->uniformLocation("tex"), 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        pixels = fb->readPixels();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    std::vector<uint8_t> swizzled;
    // Expected bytes have red and blue swapped, as the shader's bgra does: 255 0 0 255 becomes 0 0
    // 255 255.
    for (size_t i = 0; i < sizeof texels; i += 4)
        swizzled.insert(swizzled.end(), {texels[i + 2], texels[i + 1], texels[i], texels[i + 3]});
    EXPECT_EQ(pixels, swizzled);
}

}  // namespace
