/*
 * These tests draw or upload known bytes and compare them with what a framebuffer reads back, then
 * feed bad input to framebuffers, textures and shader programs. The GLTest fixture gives each test
 * a new current context, so GL state set in one does not reach the next. For refusals,
 * logging::Capture checks the logged error beside the empty, null or false result, and where it
 * counts messages, its place in the test decides which calls are included.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/ShaderProgram.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using gltest::GLTest;

// Since 13 is odd, the values repeat only after 256 bytes, so a row read from the wrong offset
// shows up; the largest block used here is 40 * 3 = 120 bytes. Example: i = 20 gives 267, stored
// as 11.
std::vector<uint8_t> pattern(int width, int height, int bpp) {
    std::vector<uint8_t> p(size_t(width * height * bpp));
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 13 + 7);
    return p;
}

TEST_F(GLTest, RenderIntoFramebufferReadsBackExactly) {
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE)}) {
        SCOPED_TRACE(target);
        auto fb = gl::Framebuffer::create(5, 3, target, GL_RGBA8, true);
        ASSERT_TRUE(fb);
        fb->bind();
        glClearColor(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(4, 2, 1, 1);  // the top right pixel
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        gl::Framebuffer::unbind();

        std::vector<uint8_t> expected;
        for (int i = 0; i < 15; ++i) expected.insert(expected.end(), {10, 20, 30, 40});
        // The last of the 15 pixels is replaced: 60 bytes shrink to 56 and the scissored colour is
        // appended. The top right pixel comes last because rows are read from the bottom up.
        expected.resize(expected.size() - 4);
        expected.insert(expected.end(), {255, 0, 255, 255});
        EXPECT_EQ(fb->readPixels(), expected);
        EXPECT_EQ(fb->readPixels(4, 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE), (std::vector<uint8_t>{255, 0, 255, 255}));
        // Two RGB pixels make a 6-byte row, and the result must hold just those bytes, although
        // GL's default pack alignment of 4 would pad the row to 8.
        EXPECT_EQ(fb->readPixels(0, 0, 2, 1, GL_RGB, GL_UNSIGNED_BYTE), (std::vector<uint8_t>{10, 20, 30, 10, 20, 30}));
    }
}

TEST_F(GLTest, FramebufferRefusesBadReads) {
    auto fb = gl::Framebuffer::create(4, 4);
    ASSERT_TRUE(fb);
    logging::Capture capture;
    struct Region {
        int x, y, w, h;
        GLenum format;
    };
    // In turn: wider than the framebuffer, a negative origin, 3 + 2 = 5 past the right edge, an
    // empty width, and a format that is not accepted.
    for (Region r : {Region{0, 0, 5, 4, GL_RGBA}, Region{-1, 0, 1, 1, GL_RGBA}, Region{3, 3, 2, 1, GL_RGBA},
                     Region{0, 0, 0, 1, GL_RGBA}, Region{0, 0, 1, 1, 0x1234}}) {
        EXPECT_TRUE(fb->readPixels(r.x, r.y, r.w, r.h, r.format, GL_UNSIGNED_BYTE).empty());
    }
    EXPECT_EQ(capture.count("err: gl::Framebuffer::readPixels: bad region"), 5u);

    auto other = gltest::makeContext();
    ASSERT_TRUE(other);
    gl::ContextLock lock(other);  // framebuffers are not shared
    // The whole-framebuffer read is a valid region, so the only ground for refusing it is that
    // another context is current.
    EXPECT_TRUE(fb->readPixels().empty());
    EXPECT_TRUE(capture.contains("err: gl::Framebuffer::readPixels off the context"));
}

// Rows bytesPerRow apart upload as rows of the texture (first row = row 0).
TEST_F(GLTest, TextureUploadHonoursRowStride) {
    struct Case {
        const char* name;
        GLenum format;
        int bpp;
        int bytesPerRow;  // 0: tight
        bool ok;
    };
    // GL describes a stride as a row length in whole pixels plus an alignment. 40 bytes are 10
    // BGRA pixels, and 22 is 21 rounded up to a multiple of 2. 23 is neither a multiple of 3 nor
    // 21 rounded up to 2, 4 or 8 (22, 24, 24), and 20 is less than the 28 bytes of a row.
    const Case cases[] = {
        {"tight", GL_RGBA, 4, 0, true},
        {"padded whole pixels", GL_BGRA, 4, 7 * 4 + 12, true},
        {"RGB rows padded to an even length", GL_RGB, 3, 22, true},  // 7 * 3 = 21 -> 22
        {"RGB rows no alignment explains", GL_RGB, 3, 23, false},
        {"shorter than a row", GL_RGBA, 4, 20, false},
    };
    const int w = 7, h = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int stride = c.bytesPerRow ? c.bytesPerRow : w * c.bpp;
        // The block holds exactly stride * h bytes. In the short-row case that is 60, while three
        // 28-byte rows 20 apart would reach byte 68, so update must refuse before it reads.
        std::vector<uint8_t> memory = pattern(stride, h, 1);
        auto tex = gl::Texture::create(GL_TEXTURE_RECTANGLE, w, h);
        ASSERT_TRUE(tex);
        logging::Capture capture;
        EXPECT_EQ(tex->update(0, 0, w, h, c.format, GL_UNSIGNED_BYTE, memory.data(), c.bytesPerRow), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(capture.contains("err: gl::Texture::update:"));
            continue;
        }
        auto fb = gl::Framebuffer::createWithTexture(tex);
        ASSERT_TRUE(fb);
        std::vector<uint8_t> expected;
        for (int y = 0; y < h; ++y) {
            // Only the pixels of each row are expected back, without padding: with a stride of 40,
            // row 1 is bytes 40 to 67.
            expected.insert(expected.end(), memory.begin() + y * stride, memory.begin() + y * stride + w * c.bpp);
        }
        EXPECT_EQ(fb->readPixels(c.format, GL_UNSIGNED_BYTE), expected);
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "unpack state is restored";
}

TEST_F(GLTest, TextureRefusesBadInput) {
    logging::Capture capture;
    EXPECT_EQ(gl::Texture::create(GL_TEXTURE_3D, 4, 4), nullptr);
    EXPECT_EQ(gl::Texture::create(GL_TEXTURE_2D, 0, 4), nullptr);
    EXPECT_EQ(gl::Texture::create(GL_TEXTURE_2D, 1 << 30, 4), nullptr);
    EXPECT_EQ(gl::Texture::create(GL_TEXTURE_2D, 4, 4, 0x1234), nullptr);
    auto tex = gl::Texture::create(GL_TEXTURE_2D, 4, 4);
    ASSERT_TRUE(tex);
    const uint8_t px[4 * 4 * 4] = {};
    // Starting at x = 2, a width of 3 ends at 5, past the 4-pixel edge; the 2 x 2 update below
    // ends exactly on it and is accepted.
    EXPECT_FALSE(tex->update(2, 2, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, px));
    EXPECT_FALSE(tex->update(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
    EXPECT_TRUE(tex->update(2, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, px));
    // Four refused creations and two refused updates; the accepted calls log nothing under this
    // prefix. The attempt without a context comes after the count and is not part of it.
    EXPECT_EQ(capture.count("err: gl::Texture::"), 6u);
    gl::Context::clearCurrent();
    EXPECT_EQ(gl::Texture::create(GL_TEXTURE_2D, 4, 4), nullptr);
}

TEST_F(GLTest, ShaderFailuresCarryTheInfoLog) {
    const char* vs = "#version 450\nvoid main() { gl_Position = vec4(0); }\n";
    const char* fs = "#version 450\nout vec4 c;\nvoid main() { c = vec4(1); }\n";
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* logged;
    };
    // A function that is declared but never defined still compiles, so the third case gets past
    // both shaders and fails only at the link, with a different message.
    const Case cases[] = {
        {"vertex syntax", "#version 450\nvoid main() { gl_Position = ; }\n", fs, "err: shader compile failed"},
        {"fragment type", vs, "#version 450\nout vec4 c;\nvoid main() { c = 1.0 + true; }\n",
         "err: shader compile failed"},
        {"undefined function", vs, "#version 450\nout vec4 c;\nvec4 f();\nvoid main() { c = f(); }\n",
         "err: program link failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logging::Capture capture;
        std::string log;
        EXPECT_EQ(gl::ShaderProgram::create(c.vertex, c.fragment, &log), nullptr);
        EXPECT_FALSE(log.empty());
        EXPECT_TRUE(capture.contains(c.logged));
    }
    // The intact pair must link, which shows that the failures above come from the broken sources.
    EXPECT_TRUE(gl::ShaderProgram::create(vs, fs));
}

}  // namespace
