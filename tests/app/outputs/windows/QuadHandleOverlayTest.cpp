// The quad-handle overlay drawn into a GL frame: nothing without an editor, outlines and
// handles of visible layers only, inspected corners and the quad under the pointer in their
// colours, and the resize handles.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "app/outputs/windows/QuadHandleOverlay.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "tests/app/outputs/editors/EditorTestSupport.h"

namespace {
struct Pixel {
    int r, g, b;
};

// A 64 x 48 frame in group pixels, cleared to black.
class Frame {
public:
    // Sets up a private context with a texture as its render target, so the tests need no window.
    // The frame is current from construction on, and drawing and reading both go to it.
    Frame() : context_(gl::Context::create()), lock_(context_) {
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
        glViewport(0, 0, 64, 48);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel with y pointing up, so the positions given to the editor can be
        // passed to at() unchanged.
        glOrtho(0, 64, 0, 48, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Gives blending a known state, so the first test can tell whether a call without an
        // editor touched it.
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The body runs before the members are destroyed, so the context is still locked while the GL
    // names are deleted.
    ~Frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &tex_);
    }
    bool bound() const { return lock_.bound(); }
    Pixel at(int x, int y) const {
        uint8_t p[4] = {};
        glFinish();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

private:
    // The order of declaration matters: the lock is built from the context and, as members go in
    // reverse, is released before it.
    Ref<gl::Context> context_;
    gl::ContextLock lock_;
    GLuint tex_ = 0, fbo_ = 0;
};

bool near(Pixel p, Pixel q, int tol = 12) {
    return std::abs(p.r - q.r) <= tol && std::abs(p.g - q.g) <= tol && std::abs(p.b - q.b) <= tol;
}
std::ostream& operator<<(std::ostream& os, Pixel p) { return os << "(" << p.r << "," << p.g << "," << p.b << ")"; }

constexpr Pixel kBlack{0, 0, 0}, kRed{255, 0, 0}, kInspected{250, 253, 255};

// A is 32 x 16 with its corners at (16, 16) and (48, 32), well inside the 64 x 48 frame, which
// leaves black margin around it for the checks.
struct Fixture {
    std::shared_ptr<editortest::FakeGroup> group = std::make_shared<editortest::FakeGroup>();
    Ref<CompositeeQuad> a = group->add("A", gfx::Rect(16, 16, 32, 16));
    Ref<LayerGroupSpriteManager> m = LayerGroupSpriteManager::make();
    Fixture() {
        CompositeeQuadVertex::uninspectAll();
        m->setTarget(group);
        // The size is given by hand, equal to the frame's, so group positions and frame pixels
        // coincide.
        m->setLastGroupSize({64, 48});
        m->updateSprites();
    }
    ~Fixture() {
        CompositeeQuadVertex::uninspectAll();
        m->prepareToBeDeleted();
    }
    // The selected corners are read at the time of the call, so a test has to select them first.
    // The second entry is visible but names a layer the group never had, so drawing has to cope
    // with a name that has no sprites.
    std::vector<quadoverlay::Input> inputs(bool visible) const {
        return {{"A", visible, quadoverlay::inspectedCorners(a)}, {"NoSprites", true, {}}};
    }
};
}  // namespace

TEST(QuadHandleOverlayTest, NothingWithoutAnEditorOrForInvisibleLayers) {
    Fixture f;
    Frame frame;
    ASSERT_TRUE(frame.bound()) << "no GL (Mesa surfaceless EGL required)";
    quadoverlay::drawQuadUI(nullptr, f.inputs(true));
    // Frame switched blending off, so finding it still off shows that the call without an editor
    // left this GL state alone.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    quadoverlay::drawQuadUI(f.m.get(), f.inputs(false));
    EXPECT_TRUE(near(frame.at(16, 16), kBlack)) << frame.at(16, 16);
    EXPECT_TRUE(near(frame.at(32, 24), kBlack));
}

TEST(QuadHandleOverlayTest, OutlineHandlesInspectedCornersAndTheQuadUnderThePointer) {
    Fixture f;
    CompositeeQuadVertex::inspectThisObject(f.a->botRight());
    f.m->updateMouseoverQuadNameWithPoint({32, 24});  // over A's body
    Frame frame;
    ASSERT_TRUE(frame.bound());
    quadoverlay::drawQuadUI(f.m.get(), f.inputs(true));
    EXPECT_TRUE(near(frame.at(16, 16), kRed)) << frame.at(16, 16);        // bottom-left handle
    EXPECT_TRUE(near(frame.at(48, 16), kInspected)) << frame.at(48, 16);  // inspected bottom-right
    // Half yellow fill, beside the name label drawn up and right from the pointer.
    EXPECT_TRUE(near(frame.at(24, 20), {128, 122, 0}, 16)) << frame.at(24, 20);
    // The edge at y 16 falls on the boundary between pixel rows 15 and 16, and either row may
    // receive the line, so red in one of them is enough.
    const Pixel edge15 = frame.at(32, 15), edge16 = frame.at(32, 16);
    EXPECT_TRUE(near(edge15, kRed) || near(edge16, kRed)) << edge15 << edge16;  // the bottom outline
    EXPECT_TRUE(near(frame.at(4, 4), kBlack));

    f.m->updateMouseoverQuadForExit();
    // A newly cleared frame, so the fill drawn before the pointer left cannot be mistaken for one
    // drawn now.
    Frame again;
    quadoverlay::drawQuadUI(f.m.get(), f.inputs(true));
    EXPECT_TRUE(near(again.at(32, 24), kBlack)) << again.at(32, 24);
}

TEST(QuadHandleOverlayTest, ResizeHandlesShowWhileThreeCornersAreSelected) {
    Fixture f;
    f.a->inspectAllVertices();
    // The resize box is worked out from the selected corners, here all four, before the sprites
    // are updated, so that the handles are there to be drawn.
    f.m->_updateResizeRect();
    f.m->updateSprites();
    ASSERT_TRUE(f.m->resizeSprites()[3]);
    Frame frame;
    ASSERT_TRUE(frame.bound());
    quadoverlay::drawQuadUI(f.m.get(), f.inputs(true));
    // The bottom-right bracket at (55, 2): its right and bottom halves drawn, the quarter facing
    // the box left empty.
    EXPECT_TRUE(near(frame.at(60, 3), kInspected)) << frame.at(60, 3);
    // Compared with (60, 3), this point is further left and higher, on the side towards the box.
    EXPECT_TRUE(near(frame.at(56, 8), kBlack)) << frame.at(56, 8);
}
