// Read-back of pool buffers into bitmaps: pixels and orientation, the stream's one-step delay,
// the output cap, and buffers it must refuse.

#include <cmath>
#include <limits>

#include "RenderTestSupport.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "platform/bufferpool/KXBufferPool.h"

namespace {
using namespace rendertest;

class GLtoCPUNodeTest : public CanvasTest {
protected:
    // The base set-up runs first; the pool is the global one, so its buffers and state are shared
    // with other tests.
    void SetUp() override {
        CanvasTest::SetUp();
        pool = KXBufferPool::globalKXBufferPool();
        ASSERT_TRUE(pool);
    }
    // A texture whose rows (from the bottom) hold the given RGBA bytes.
    Ref<KXBuffer> texture(int w, int h, const std::vector<uint8_t>& rgba) {
        // Made on the first call and kept for all later ones. It shares objects with the canvas
        // context, so textures filled here can be read by the node from its side.
        static Ref<gl::Context> context = gl::Context::create(Canvas::sharedContext());
        gl::ContextLock lock(context);
        EXPECT_TRUE(lock.bound());
        Ref<KXBuffer> buffer = pool->allocBGRTexSized({double(w), double(h)});
        if (!buffer) return nullptr;
        glBindTexture(buffer->target(), buffer->name());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Reads w * h * 4 bytes, so rgba must hold at least that many. OpenGL takes the first row
        // as the bottom one.
        glTexSubImage2D(buffer->target(), 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(buffer->target(), 0);
        // Waits until the upload is complete, since the read-back may happen in another context
        // that does not wait for this one's commands.
        glFinish();
        return buffer;
    }
    // Gives each pixel of the 5 x 3 picture its own colour, so a swapped row, column or channel
    // shows. Red wraps at x 4: 20 + 240 = 260 is stored as 4, still unlike 20, 80, 140 and 200.
    static std::vector<uint8_t> pattern(int w, int h) {
        std::vector<uint8_t> p;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (uint8_t v : {uint8_t(20 + 60 * x), uint8_t(40 + 70 * y), uint8_t(7 * x + 90 * y), uint8_t(255)})
                    p.push_back(v);
        return p;
    }
    Ref<KXBufferPool> pool;
};

TEST_F(GLtoCPUNodeTest, ABitmapHoldsTheTexturesPixelsUprightInBothOrientations) {
    const int w = 5, h = 3;
    const std::vector<uint8_t> rgba = pattern(w, h);
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "rows from the top" : "rows from the bottom");
        Ref<KXBuffer> tex = texture(w, h, rgba);
        ASSERT_TRUE(tex);
        // The uploaded bytes are the same in both rounds and only the flag changes. Unflipped,
        // bitmap row 0 must match uploaded row 2, with green 180; flipped, it must match row 0,
        // with green 40.
        tex->setFlipped(flipped);
        auto bitmap = GLtoCPUNode::make()->allocBitmapRepForTexBuffer(tex);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->width, w);
        ASSERT_EQ(bitmap->height, h);
        ASSERT_EQ(bitmap->bytesPerRow, size_t(w) * 4);
        for (int row = 0; row < h; ++row) {
            // The bitmap's first row is the top of the picture.
            const int texRow = flipped ? row : h - 1 - row;
            for (int i = 0; i < w * 4; ++i)
                EXPECT_NEAR(int(bitmap->pixels[size_t(row) * bitmap->bytesPerRow + size_t(i)]),
                            int(rgba[size_t(texRow) * size_t(w) * 4 + size_t(i)]), 1)
                    << "row " << row << " byte " << i;
        }
    }
}

TEST_F(GLtoCPUNodeTest, AStreamStepAnswersThePictureQueuedOneStepEarlier) {
    Ref<GLtoCPUNode> node = GLtoCPUNode::make();
    Ref<KXBuffer> first = texture(2, 2, std::vector<uint8_t>(16, 200));
    Ref<KXBuffer> second = texture(3, 1, std::vector<uint8_t>(12, 50));
    // Size and value both differ from the first picture, so the checks can tell which of the two
    // came out.
    node->setNextTexBufferForStream(first);
    EXPECT_FALSE(node->allocAndGetBitmapRepForStream());
    node->setNextTexBufferForStream(second);
    auto picture = node->allocAndGetBitmapRepForStream();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2);
    EXPECT_NEAR(int(picture->pixels[0]), 200, 1);
    // Nothing new was queued, yet this step still hands out the second picture; the step after it
    // finds the stream empty.
    picture = node->allocAndGetBitmapRepForStream();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3);
    EXPECT_NEAR(int(picture->pixels[0]), 50, 1);
    EXPECT_FALSE(node->allocAndGetBitmapRepForStream());
}

TEST_F(GLtoCPUNodeTest, TheCapKeepsTheAspectAndNonPositiveSidesMeanNone) {
    struct Case {
        gfx::Size texture, cap, expected;
    };
    // 1920 x 1080 under 256 x 256 scales by 256 / 1920, giving 256 x 144. A cap of 0 x 300 has one
    // non-positive side and leaves 64 x 36 alone. In the last case 9 wide from 3.5 ends at 12.5,
    // which covers pixels 3 to 13 and so makes 10.
    const Case cases[] = {
        {{1920, 1080}, {256, 256}, {256, 144}},
        {{1920, 1080}, {-1, -1}, {1920, 1080}},
        {{64, 36}, {0, 300}, {64, 36}},
        {{36, 64}, {16, 16}, {10, 16}},  // 9 x 16 centred at x 3.5, widened to whole pixels
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.texture.width);
        const int w = int(test.texture.width), h = int(test.texture.height);
        Ref<KXBuffer> tex = texture(w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 128));
        Ref<GLtoCPUNode> node = GLtoCPUNode::make();
        node->setMaxOutputSize(test.cap);
        auto bitmap = node->allocBitmapRepForTexBuffer(tex);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, int(test.expected.width));
        EXPECT_EQ(bitmap->height, int(test.expected.height));
    }
    EXPECT_EQ(GLtoCPUNode::iconMakerNode()->maxOutputSize(), (gfx::Size{256, 256}));
    // The two icon makers must be separate nodes, not one shared under two names.
    EXPECT_NE(GLtoCPUNode::iconMakerNode(), GLtoCPUNode::highPriorityIconMakerNode());
}

TEST_F(GLtoCPUNodeTest, CPUBuffersAreCopiedAndOtherKindsRefused) {
    Ref<GLtoCPUNode> node = GLtoCPUNode::make();
    Ref<KXBuffer> cpu = pool->allocRGBACPUBufferSized({2, 2});
    ASSERT_TRUE(cpu && cpu->pixels());
    auto* bytes = static_cast<uint8_t*>(cpu->pixels());
    for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i * 10);
    auto bitmap = node->allocBitmapRepForTexBuffer(cpu);
    ASSERT_TRUE(bitmap);
    // Compared exactly, without the tolerance of 1 used for textures, because these bytes are
    // copied as they are.
    EXPECT_EQ(bitmap->pixels, std::vector<uint8_t>(bytes, bytes + 16));

    EXPECT_FALSE(node->allocBitmapRepForTexBuffer(pool->allocDepthSized({4, 4})));
    EXPECT_FALSE(node->allocBitmapRepForTexBuffer(nullptr));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An empty rectangle, a NaN width and a width far beyond int. NaN makes every ordered
    // comparison false, so a test for "width <= 0" alone would let it through, and converting 1e12
    // to int is undefined.
    for (gfx::Rect bad : {gfx::Rect{0, 0, 0, 0}, gfx::Rect{0, 0, nan, 4}, gfx::Rect{0, 0, 1e12, 4}}) {
        Ref<KXBuffer> tex = texture(4, 4, std::vector<uint8_t>(64, 1));
        tex->setSrcRect(bad);
        EXPECT_FALSE(node->allocBitmapRepForTexBuffer(tex));
    }
    // Comes last because the node answers nothing from here on, even for a plain 2 x 2 texture.
    node->prepareToBeDeleted();
    EXPECT_FALSE(node->allocBitmapRepForTexBuffer(texture(2, 2, std::vector<uint8_t>(16, 9))));
}

}  // namespace
