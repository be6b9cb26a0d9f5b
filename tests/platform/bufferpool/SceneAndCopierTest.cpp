// Scenes rendering into pool buffers (plain and multisampled, read back exactly) and the copier.

#include <GL/gl.h>

#include <cstring>
#include <functional>

#include "platform/bufferpool/CIGLScene.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/coreimage/CIImage.h"
#include "platform/foundation/Log.h"
#include "tests/platform/bufferpool/BufferPoolTestSupport.h"
#include "tests/support/Afresh.h"

using bptest::PoolTest;
using bptest::readBuffer;
using bptest::rgba;

namespace {

// Draws a fixed pattern through a scene into pool buffers, reads the pixels back and compares them
// exactly with the same pattern worked out on the CPU. drawQuads makes the pattern and
// expectedQuads predicts it, so the two have to change together. SceneTest prepares an 8 by 6
// scene with that selector. CopierTest builds on it and renders the pattern once into source,
// which its tests then copy between textures and memory. The remaining tests cover refused input
// and the contexts shared by the image filter and composition scenes.
constexpr uint32_t kClear = rgba(0, 0, 51, 255);  // 0.2 blue
constexpr uint32_t kRed = rgba(255, 0, 0, 255);
constexpr uint32_t kGreen = rgba(0, 255, 0, 255);

// The count shows whether a scene really called its selector, which the pixels alone cannot tell
// for a refused render.
struct DrawTarget : Object {
    int calls = 0;
};

// Red over the left half, green over the top right quarter, in the scene's projection.
void drawQuads(Object& target, GLScene& scene) {
    // The cast is unchecked, so this selector may only be paired with a DrawTarget as render
    // target.
    static_cast<DrawTarget&>(target).calls++;
    const double w = scene.size().width, h = scene.size().height;
    // With texturing enabled on either target, a bound texture would alter the flat colours that
    // are compared exactly.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glBegin(GL_QUADS);
    glColor4f(1, 0, 0, 1);
    // For the 8 by 6 scene this covers x 0 to 4 over the full height, and the green quad x 4 to 8,
    // y 3 to 6. The edges lie on pixel boundaries, so multisampling blends nothing, and the
    // quarter left undrawn shows the clear colour.
    glVertex2d(0, 0), glVertex2d(w / 2, 0), glVertex2d(w / 2, h), glVertex2d(0, h);
    glColor4f(0, 1, 0, 1);
    glVertex2d(w / 2, h / 2), glVertex2d(w, h / 2), glVertex2d(w, h), glVertex2d(w / 2, h);
    glEnd();
}

// Row 0 is the scene's y = 0, with no flip. At 8 by 6, pixel (5, 2) is clear and (5, 3), at index
// 3 * 8 + 5 = 29, is green. Width and height should be even, or the halves here and in drawQuads
// no longer meet at the same pixels.
std::vector<uint32_t> expectedQuads(int w, int h) {
    std::vector<uint32_t> px(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = x < w / 2 ? kRed : (y >= h / 2 ? kGreen : kClear);
    return px;
}

class SceneTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        scene = GLScene::initWithSharedContext(pool->context(), {8, 6});
        ASSERT_TRUE(scene);
        scene->setFlushMode(GLScene::FlushMode_Finish);
        // Blue 0.2 becomes 0.2 * 255 = 51 in an 8-bit channel, the value in kClear.
        scene->setClearColors(0, 0, 0.2f, 1);
        target = makeObject<DrawTarget>();
        // The scene does not keep its target alive; the fixture's member does, and one test resets
        // it to see what happens then.
        scene->setRenderTarget(target);
        scene->setRenderSelector(drawQuads);
    }
    void TearDown() override {
        // The scene shares the pool's context, so it is let go before the base fixture takes the
        // pool down.
        scene.reset();
        PoolTest::TearDown();
    }
    Ref<GLScene> scene;
    Ref<DrawTarget> target;
};

}  // namespace

TEST_F(SceneTest, RendersIntoPoolTexturesExactly) {
    struct Case {
        const char* label;
        bool twoD;
        bool msaa;
    };
    const Case cases[] = {
        {"rectangle", false, false}, {"2-D", true, false}, {"rectangle, MSAA", false, true}, {"2-D, MSAA", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const gfx::Size size{8, 6};
        // The texture's kind decides the target passed to the render below; tex->target() keeps
        // the two in step.
        Ref<KXBuffer> tex = c.twoD ? pool->allocBGR2DTexSized(size) : pool->allocBGRTexSized(size);
        Ref<KXBuffer> fbo = pool->allocFBO(), depth = pool->allocDepthSized(size);
        Ref<KXBuffer> msFBO, msColor, msDepth;
        if (c.msaa) {
            msFBO = pool->allocFBO();
            msColor = pool->allocMSAAColorSized(size, 4);
            msDepth = pool->allocMSAADepthSized(size, 4);
            ASSERT_TRUE(msFBO && msColor && msDepth);
        }
        ASSERT_TRUE(tex && fbo && depth);
        const int before = target->calls;
        // A name of 0 means no such buffer, so the plain cases go through the same entry point as
        // the multisampled ones.
        EXPECT_TRUE(scene->renderInMSAAFBO(msFBO ? msFBO->name() : 0, msColor ? msColor->name() : 0,
                                           msDepth ? msDepth->name() : 0, fbo->name(), tex->name(), depth->name(),
                                           tex->target()));
        // Multisampling must not draw the scene a second time: one render is one selector call.
        EXPECT_EQ(target->calls, before + 1);
        EXPECT_EQ(readBuffer(tex), expectedQuads(8, 6));
    }
}

TEST_F(SceneTest, RefusesWhatItCannotRenderInto) {
    Ref<KXBuffer> tex = pool->allocBGRTexSized({8, 6});
    // 4 by 4 against the scene's 8 by 6.
    Ref<KXBuffer> wrongSizedMSAA = pool->allocMSAAColorSized({4, 4}, 4);
    Ref<KXBuffer> fbo = pool->allocFBO();
    struct Case {
        const char* label;
        std::function<bool()> render;
    };
    const Case cases[] = {
        {"no colour texture", [&] { return scene->renderInFBO(fbo->name(), 0, 0); }},
        {"unknown target", [&] { return scene->renderInFBO(fbo->name(), tex->name(), 0, GL_TEXTURE_3D); }},
        {"multisample buffer of another size",
         [&] { return scene->renderInMSAAFBO(fbo->name(), wrongSizedMSAA->name(), 0, fbo->name(), tex->name(), 0); }},
        {"no size",
         [&] {
             // The size is put back before returning because the later render into tex uses the
             // same scene.
             scene->setSize({0, 0});
             const bool ok = scene->renderInFBO(fbo->name(), tex->name(), 0);
             scene->setSize({8, 6});
             return ok;
         }},
        {"deleted",
         [&] {
             // A scene of its own is used up here, so the fixture's scene stays usable for the
             // checks after the loop.
             auto other = GLScene::initWithSharedContext(nullptr, {8, 6});
             other->prepareToBeDeleted();
             return other->renderInFBO(fbo->name(), tex->name(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(c.render());
    }
    // Each refusal of the fixture's scene comes before its selector is called.
    EXPECT_EQ(target->calls, 0);
    // A render target that is gone is not called, but the frame is still cleared.
    target.reset();
    EXPECT_TRUE(scene->renderInFBO(fbo->name(), tex->name(), 0));
    // 48 is 8 * 6: every pixel has the clear colour and none of the quads is drawn.
    EXPECT_EQ(readBuffer(tex), std::vector<uint32_t>(48, kClear));
}

TEST_F(SceneTest, CoreImageAndCompositionScenesGiveTransparentFramesAndSayNotRendered) {
    Ref<KXBuffer> tex = pool->allocBGRTexSized({4, 4});
    Ref<KXBuffer> fbo = pool->allocFBO();
    EXPECT_TRUE(scene->renderInFBO(fbo->name(), tex->name(), 0));  // fill with something first

    auto ci = CIGLScene::initCommonBackendSceneSized({4, 4});
    ASSERT_TRUE(ci);
    ci->setFlushMode(GLScene::FlushMode_Finish);
    int cleanups = 0;
    auto delegate = makeObject<DrawTarget>();
    ci->setCleanupDelegate(delegate, [&](Object&, CIGLScene&) { ++cleanups; });
    EXPECT_FALSE(ci->renderCIImage(nullptr, fbo->name(), tex->name(), tex->target()));
    // The pattern was in the texture before, so zeros show that the frame was cleared although the
    // call returned false.
    EXPECT_EQ(readBuffer(tex), std::vector<uint32_t>(16, 0u));
    EXPECT_FALSE(ci->renderCIImage(nullptr));
    EXPECT_TRUE(ci->renderBlackFrameInFBO(fbo->name(), tex->name(), tex->target()));
    // Alpha tells the two results apart: a black frame is opaque, a frame without an image is
    // transparent.
    EXPECT_EQ(readBuffer(tex), std::vector<uint32_t>(16, rgba(0, 0, 0, 255)));
    // Three render calls were made but two cleanups are expected, so the delegate is not told once
    // for every call.
    EXPECT_EQ(cleanups, 2);

    auto qc = QCGLScene::initCommonBackendSceneSized({4, 4});
    ASSERT_TRUE(qc);
    qc->setFlushMode(GLScene::FlushMode_Finish);
    EXPECT_FALSE(qc->renderInFBO(fbo->name(), tex->name(), 0));
    // The texture held opaque black from the black frame, so these zeros were written by this
    // render.
    EXPECT_EQ(readBuffer(tex), std::vector<uint32_t>(16, 0u));
}

// The common back ends' contexts are made with their first scenes, not when prepared, and
// each serves every later scene of its kind.
TEST_F(SceneTest, CommonBackendContextsAreMadeWithTheirFirstScenes) {
    // The contexts are made once a process.
    if (CIGLScene::globalCIContextGLContext() || QCGLScene::globalQCContextGLContext())
        return testenv::expectPassesAfresh();
    CIGLScene::prepCommonCIBackendToRenderOnContext(ctx, GLScene::defaultPixelFormat());
    QCGLScene::prepCommonQCBackendToRenderOnContext(ctx, GLScene::defaultPixelFormat());
    // Pairs the getter of a common context with the factory whose first scene brings that context
    // into being.
    struct Kind {
        const char* name;
        std::function<Ref<gl::Context>()> backend;
        std::function<Ref<GLScene>()> scene;
    };
    const Kind kinds[] = {
        {"image filter", CIGLScene::globalCIContextGLContext,
         [] {
             return CIGLScene::initCommonBackendSceneSized({4, 4});
         }},
        {"composition", QCGLScene::globalQCContextGLContext,
         [] {
             return QCGLScene::initCommonBackendSceneSized({4, 4});
         }},
    };
    for (const Kind& kind : kinds) {
        // For the second kind this runs after scenes of the first were made, so it also shows that
        // one kind does not create the other's context.
        EXPECT_FALSE(kind.backend()) << kind.name << ": prepared only";
        // Two scenes, because only the second can show that the context is reused.
        Ref<GLScene> first = kind.scene(), second = kind.scene();
        ASSERT_TRUE(first && second) << kind.name;
        const Ref<gl::Context> backend = kind.backend();
        ASSERT_TRUE(backend) << kind.name;
        EXPECT_EQ(first->sharedContext(), backend) << kind.name;
        EXPECT_EQ(second->sharedContext(), backend) << kind.name;
        // ctx was given to the preparation only; the back end must not adopt it.
        EXPECT_NE(backend, ctx) << kind.name << ": a context of its own";
    }
    EXPECT_NE(CIGLScene::globalCIContextGLContext(), QCGLScene::globalQCContextGLContext());
}

TEST_F(SceneTest, CoreImageSceneDrawsImagesOverItsSize) {
    Ref<KXBuffer> tex = pool->allocBGRTexSized({4, 4});
    Ref<KXBuffer> fbo = pool->allocFBO();
    auto ci = CIGLScene::initCommonBackendSceneSized({4, 4});
    ASSERT_TRUE(ci);
    ci->setFlushMode(GLScene::FlushMode_Finish);
    // Red over the left half, the rest transparent: the image's own coordinates, unflipped.
    auto image = CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0, 1))->imageByCroppingToRect({0, 0, 2, 4});
    // Inside the loop target is the GL texture target and hides the fixture's DrawTarget of the
    // same name.
    for (GLenum target : {GLenum(GL_TEXTURE_RECTANGLE), GLenum(GL_TEXTURE_2D)}) {
        // The buffer has to be of the kind named by the target passed to the render.
        Ref<KXBuffer> out = target == GL_TEXTURE_2D ? pool->allocBGR2DTexSized({4, 4}) : tex;
        ASSERT_TRUE(ci->renderCIImage(image, fbo->name(), out->name(), target)) << target;
        std::vector<uint32_t> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) expected.push_back(x < 2 ? rgba(255, 0, 0, 255) : 0u);
        EXPECT_EQ(readBuffer(out), expected) << target;
    }
    EXPECT_TRUE(ci->ciContext());
}

class CopierTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        copier = KXBufferCopier::initWithSharedContext(pool->context());
        ASSERT_TRUE(copier);
        copier->setFlushMode(GLScene::FlushMode_Finish);
        source = pool->allocBGRTexSized({8, 6});
        Ref<KXBuffer> fbo = pool->allocFBO();
        // The framebuffer is needed only for this render; the pattern stays in source after it is
        // released.
        ASSERT_TRUE(scene->renderInFBO(fbo->name(), source->name(), 0));
    }
    void TearDown() override {
        // The buffer and the copier go first, while the pool and its context are still there.
        source.reset();
        copier.reset();
        SceneTest::TearDown();
    }
    Ref<KXBufferCopier> copier;
    Ref<KXBuffer> source;
};

TEST_F(CopierTest, CopiesTexturesAndRegionsExactly) {
    source->setFlipped(true);
    // A 2-D destination for a rectangle source, so the copy also crosses texture kinds.
    Ref<KXBuffer> same = pool->allocBGR2DTexSized({8, 6});
    EXPECT_TRUE(copier->copyThisBuffer(source, same));
    EXPECT_EQ(readBuffer(same), expectedQuads(8, 6));
    // The flag travels with the copy while the rows stay in their order: the pixels above matched
    // the unflipped pattern.
    EXPECT_TRUE(same->flipped());

    // The top right quarter, through a source rectangle, into a new buffer of its size.
    source->setSrcRect({4, 3, 4, 3});
    Ref<KXBuffer> quarter = copier->copyToNewBuffer(source);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->size(), gfx::Size(4, 3));
    EXPECT_EQ(quarter->target(), source->target());
    // The rectangle spans x 4 to 7 and y 3 to 5, which is all green: 4 * 3 = 12 pixels.
    EXPECT_EQ(readBuffer(quarter), std::vector<uint32_t>(12, kGreen));
    EXPECT_TRUE(quarter->isContentMatchToBuffer(source) == false);  // other storage

    // Sizes differ: refused, unless the size is to be ignored (scaled into the whole target).
    source->setSrcRect({0, 0, 2, 3});  // inside the red half (with red around it, for linear filtering)
    Ref<KXBuffer> big = pool->allocBGRTexSized({16, 16});
    EXPECT_FALSE(copier->copyThisBuffer(source, big));
    EXPECT_TRUE(copier->ignoreSizeCopyThisBuffer(source, big));
    // The 2 by 3 region is stretched over all 16 * 16 = 256 pixels. Red reaches to x = 3 in the
    // source, so filtering at the region's right edge picks up no other colour.
    EXPECT_EQ(readBuffer(big), std::vector<uint32_t>(256, kRed));
}

TEST_F(CopierTest, MovesPixelsBetweenMemoryAndTextures) {
    Ref<KXBuffer> memory = pool->allocRGBACPUBufferSized({8, 6});
    ASSERT_TRUE(memory);
    EXPECT_TRUE(copier->copyThisBuffer(source, memory));
    std::vector<uint32_t> bytes(48);
    // The rows are read as tightly packed: 8 pixels * 4 bytes * 6 rows = 192 bytes.
    std::memcpy(bytes.data(), memory->pixels(), 48 * 4);
    EXPECT_EQ(bytes, expectedQuads(8, 6));

    Ref<KXBuffer> back = pool->allocBGRTexSized({8, 6});
    EXPECT_TRUE(copier->copyThisBuffer(memory, back));
    // The pattern has now gone to memory and back, so a change of row or channel order in the
    // upload would show here.
    EXPECT_EQ(readBuffer(back), expectedQuads(8, 6));

    Ref<KXBuffer> memoryCopy = copier->copyToNewBuffer(memory);
    ASSERT_TRUE(memoryCopy);
    EXPECT_EQ(std::memcmp(memoryCopy->pixels(), memory->pixels(), 48 * 4), 0);
}

TEST_F(CopierTest, ReportsFailureWhenNothingWasCopied) {
    Ref<KXBuffer> dest = pool->allocBGRTexSized({8, 6});
    // Has the destination's size, so a refusal cannot be put down to a size mismatch.
    Ref<KXBuffer> depth = pool->allocDepthSized({8, 6});
    Ref<KXBuffer> cpuSmall = pool->allocRGBACPUBufferSized({2, 2});
    struct Case {
        const char* label;
        std::function<bool()> copy;
    };
    const Case cases[] = {
        {"no source", [&] { return copier->copyThisBuffer(nullptr, dest); }},
        {"no destination", [&] { return copier->ignoreSizeCopyThisBuffer(source, nullptr); }},
        {"renderbuffer source", [&] { return copier->copyThisBuffer(depth, dest); }},
        {"source rectangle outside",
         [&] {
             // Reaches to x = 12 and y = 12 in an 8 by 6 buffer. The variant that ignores sizes is
             // used, so the rectangle itself is what gets refused.
             source->setSrcRect({4, 4, 8, 8});
             const bool ok = copier->ignoreSizeCopyThisBuffer(source, dest);
             // The rectangle stays set on the buffer, and the next case needs a valid one to test
             // the destination alone.
             source->setSrcRect({0, 0, 8, 6});
             return ok;
         }},
        {"memory of another size", [&] { return copier->ignoreSizeCopyThisBuffer(source, cpuSmall); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The last case differs from textures: ignoring the size scales into a texture, but memory
        // of another size is still refused.
        EXPECT_FALSE(c.copy());
    }
    EXPECT_FALSE(copier->copyToNewBuffer(depth));
}

TEST_F(CopierTest, GlobalCopierIsMadeFromAContext) {
    KXBufferCopier::createGlobalKXBufferCopierWithSharedContext(pool->context());
    Ref<KXBufferCopier> global = KXBufferCopier::globalKXBufferCopier();
    ASSERT_TRUE(global);
    global->setFlushMode(GLScene::FlushMode_Finish);
    Ref<KXBuffer> dest = pool->allocBGRTexSized({8, 6});
    EXPECT_TRUE(global->copyThisBuffer(source, dest));
    EXPECT_EQ(readBuffer(dest), expectedQuads(8, 6));
    // The global copier outlives a test unless cleared, and this one shares the context of a pool
    // that ends with the test. The local reference still holds it until the body returns.
    KXBufferCopier::setGlobalKXBufferCopier(nullptr);
    EXPECT_FALSE(KXBufferCopier::globalKXBufferCopier());
}
