#pragma once
// GL text tests: the global pool doubles as the text-label pool, and a framebuffer with a
// pixel projection (y up) to draw labels into and read back.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace gltexttest {

using glkittest::Pixels;
using glkittest::RGBA;

class TextTest : public glkittest::GLKitTest {
protected:
    void SetUp() override {
        glkittest::GLKitTest::SetUp();
        setTextLabelBufferPool(pool);
    }
    void TearDown() override {
        dropTarget();
        glkittest::GLKitTest::TearDown();
    }
    void dropTarget() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colour) glDeleteTextures(1, &colour);
        fbo = colour = 0;
    }
    // A black w x h target, bound, with a projection in pixels.
    void target(int w, int h) {
        dropTarget();
        width = w;
        height = h;
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Rows from the bottom.
    Pixels readTarget() {
        glFinish();
        Pixels out(size_t(width) * size_t(height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    RGBA px(const Pixels& p, int x, int y) const { return p[size_t(y) * size_t(width) + size_t(x)]; }

    GLuint fbo = 0, colour = 0;
    int width = 0, height = 0;
};

}  // namespace gltexttest
