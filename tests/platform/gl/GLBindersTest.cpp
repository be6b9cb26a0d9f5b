/*
 * These tests check that the scoped binders set GL state for one block and put the earlier state
 * back when the block ends. Each sets up unusual state with raw GL calls, opens binders, sometimes
 * nested, and asks GL itself for the values inside and after the block. The last two also check
 * that creating a framebuffer or updating a texture leaves the caller's state alone. The state
 * belongs to the context that the GLTest fixture makes for each test.
 */
#include <gtest/gtest.h>

#include "platform/gl/Framebuffer.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Texture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using gltest::GLTest;

// The value starts at -1 because a query that GL rejects writes nothing, and no binding or setting
// expected here is negative.
GLint integer(GLenum query) {
    GLint v = -1;
    glGetIntegerv(query, &v);
    return v;
}

// glGenTextures only reserves a name; the first bind creates the object and fixes its target for
// good. The second bind leaves the active unit with no texture on that target.
GLuint newTexture(GLenum target) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(target, t);
    glBindTexture(target, 0);
    return t;
}

// GL_FRAMEBUFFER covers both the draw and the read binding, so this leaves both at 0 and has to
// run before a test sets its own.
GLuint newFramebuffer() {
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return f;
}

TEST_F(GLTest, TextureBindingsNestAndComeBack) {
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE)}) {
        SCOPED_TRACE(target);
        const GLenum query = gl::ScopedTextureBinding::bindingQuery(target);
        const GLuint outer = newTexture(target), a = newTexture(target), b = newTexture(target);
        glBindTexture(target, outer);
        {
            gl::ScopedTextureBinding first(target, a);
            EXPECT_EQ(integer(query), GLint(a));
            {
                gl::ScopedTextureBinding second(target, b);
                EXPECT_EQ(integer(query), GLint(b));
            }
            // The inner binder restores what it found, a, and not the texture bound before the
            // outer one.
            EXPECT_EQ(integer(query), GLint(a));
        }
        EXPECT_EQ(integer(query), GLint(outer));

        // On another unit: that unit's binding and the active unit both come back.
        glActiveTexture(GL_TEXTURE2);
        {
            // The unit argument makes unit 0 active for the block, so the binding query inside
            // reads unit 0, where a takes the place of outer.
            gl::ScopedTextureBinding onZero(target, a, GL_TEXTURE0);
            EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
            EXPECT_EQ(integer(query), GLint(a));
        }
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
        EXPECT_EQ(integer(query), 0);  // unit 2 never changed
        // Binding queries answer for the active unit only, so unit 0 has to be selected again
        // before outer can be seen.
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(integer(query), GLint(outer));
        glBindTexture(target, 0);
        const GLuint names[] = {outer, a, b};
        glDeleteTextures(3, names);
    }
}

TEST_F(GLTest, FramebufferBindingsKeepDrawAndReadApart) {
    // Three different names let each query tell which framebuffer is bound at each point.
    const GLuint draw = newFramebuffer(), read = newFramebuffer(), mine = newFramebuffer();
    struct Case {
        GLenum target;
        GLint drawDuring, readDuring;
    };
    const Case cases[] = {
        {GL_FRAMEBUFFER, GLint(mine), GLint(mine)},
        {GL_DRAW_FRAMEBUFFER, GLint(mine), GLint(read)},
        {GL_READ_FRAMEBUFFER, GLint(draw), GLint(mine)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        {
            gl::ScopedFramebufferBinding bind(c.target, mine);
            EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), c.drawDuring);
            EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), c.readDuring);
            {
                // This rebinds both points at once, so it has to remember them separately: in the
                // GL_DRAW_FRAMEBUFFER case they hold mine and read, and one saved name could not
                // restore both.
                gl::ScopedFramebufferBinding inner(GL_FRAMEBUFFER, 0);
                EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
            }
            EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), c.drawDuring);
            EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), c.readDuring);
        }
        EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), GLint(draw));
        EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), GLint(read));
    }
    // Making a framebuffer leaves a separate read binding alone too.
    ASSERT_TRUE(gl::Framebuffer::create(4, 4, GL_TEXTURE_2D, GL_RGBA8, true));
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), GLint(draw));
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), GLint(read));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLuint names[] = {draw, read, mine};
    glDeleteFramebuffers(3, names);
}

TEST_F(GLTest, PixelStoreAndBufferBindingsComeBack) {
    // None of these values is a GL default (0 for row length and skips, 4 for alignment), so a
    // binder that merely reset the state would fail the checks after the block.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 17);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 5);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    GLuint pbo = 0;
    glGenBuffers(1, &pbo);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    {
        gl::ScopedUnpackState unpack(9, 1);
        gl::ScopedBufferBinding clientMemory(GL_PIXEL_UNPACK_BUFFER, 0);
        EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 9);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
        // The skips are not arguments of the binder, yet it must zero them, or an upload would
        // start 3 rows and 5 pixels into the caller's memory.
        EXPECT_EQ(integer(GL_UNPACK_SKIP_ROWS), 0);
        EXPECT_EQ(integer(GL_UNPACK_SKIP_PIXELS), 0);
        EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
        {
            gl::ScopedUnpackState inner;
            gl::ScopedPackState pack(0, 1);
            EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 0);
            // Without arguments the binder sets GL's defaults, row length 0 and alignment 4, not
            // the 9 and 1 around it.
            EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
            EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
        }
        EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 9);
        EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
    }
    EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 17);
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 2);
    EXPECT_EQ(integer(GL_UNPACK_SKIP_ROWS), 3);
    EXPECT_EQ(integer(GL_UNPACK_SKIP_PIXELS), 5);
    EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), GLint(pbo));

    // A texture update leaves the caller's unpack state and binding as they were.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Buffer 0 is bound by now, so the pointer given to update is client memory; with an unpack
    // buffer bound, GL would take it as an offset into that buffer.
    auto texture = gl::Texture::create(GL_TEXTURE_2D, 4, 2, GL_RGBA8);
    ASSERT_TRUE(texture);
    const uint8_t pixels[6 * 2 * 4] = {};
    // The rows are 24 bytes, 6 pixels, apart for a texture 4 wide, so the row length of 17 left by
    // the caller cannot serve the upload and has to come back afterwards.
    EXPECT_TRUE(texture->update(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels, 6 * 4));
    EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 17);
    EXPECT_EQ(integer(GL_UNPACK_SKIP_ROWS), 3);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    glDeleteBuffers(1, &pbo);
}

}  // namespace
