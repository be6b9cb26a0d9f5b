#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/assets/AssetRefBufferViewInspector.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/ui/Image.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {

class BufferViewInspectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        preview = AssetRefBufferViewInspector::mainInstance();
        ASSERT_TRUE(preview && preview->bufferView());
        preview->uninspectAll();
    }
    void TearDown() override { preview->uninspectAll(); }

    // A 16 x 16 buffer of one RGBA colour.
    static Ref<KXBuffer> solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        auto pixels = std::make_shared<std::vector<uint8_t>>();
        for (int i = 0; i < 16 * 16; ++i) pixels->insert(pixels->end(), {r, g, b, a});
        KXBitmapData bitmap;
        bitmap.width = bitmap.height = 16;
        bitmap.pixels = pixels->data();
        return KXBufferPool::globalKXBufferPool()->allocBufferForBitmapRep(bitmap);
    }
    static std::array<uint8_t, 4> at(const readback::RGBAFrame& f, int x, int y) {
        const uint8_t* p = f.pixels.data() + (size_t(y) * size_t(f.width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    Ref<AssetRefBufferViewInspector> preview;
};

// A client that feeds a buffer (the render pass through the workspace chain is driven in the
// shell's xvfb test of the video inputs).
class Feeder : public Object, public BufferPreviewSource {
    friend struct ::ObjectFactory;

public:
    static Ref<Feeder> make() { return makeObject<Feeder>(); }
    Ref<KXBuffer> buffer;
    Ref<KXBuffer> previewBuffer() override { return buffer; }

protected:
    Feeder() = default;
};

}  // namespace

TEST_F(BufferViewInspectorTest, TheCountFollowsItsClientsAndNeverGoesBelowZero) {
    Ref<Feeder> a = Feeder::make(), b = Feeder::make();
    struct Step {
        const char* what;
        void (AssetRefBufferViewInspector::*op)(const Ref<Object>&);
        Ref<Object> client;
        int count;
    };
    const Step steps[] = {
        {"too a", &AssetRefBufferViewInspector::inspectThisObjectToo, a, 1},
        {"too b", &AssetRefBufferViewInspector::inspectThisObjectToo, b, 2},
        {"un a", &AssetRefBufferViewInspector::uninspectThisObject, a, 1},
        {"this b", &AssetRefBufferViewInspector::inspectThisObject, b, 1},
        {"this a", &AssetRefBufferViewInspector::inspectThisObject, a, 1},
        {"un a", &AssetRefBufferViewInspector::uninspectThisObject, a, 0},
        {"un b", &AssetRefBufferViewInspector::uninspectThisObject, b, 0},
        {"nothing", &AssetRefBufferViewInspector::inspectThisObject, nullptr, 0},
    };
    for (const Step& s : steps) {
        ((*preview).*(s.op))(s.client);
        EXPECT_EQ(preview->inspectedItemCount(), s.count) << s.what;
    }
    EXPECT_EQ(preview->firstInspectedObject(), nullptr);
}

TEST_F(BufferViewInspectorTest, ABufferShowsOverTheCheckerboardAndNoneShowsBlack) {
    const uint64_t before = preview->drawnPasses();
    preview->drawBuffer(solid(255, 0, 0, 255));
    readback::RGBAFrame f = preview->lastDrawnFrame();
    ASSERT_EQ(f.width, 16);
    EXPECT_EQ(at(f, 3, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Half-transparent: the two checkerboard cells show through differently.
    {
        Ref<KXBuffer> half = solid(255, 0, 0, 128);
        preview->drawBuffer(half);
    }
    f = preview->lastDrawnFrame();
    const auto cellA = at(f, 2, 2), cellB = at(f, 10, 2);
    EXPECT_NE(cellA, cellB);
    EXPECT_NEAR(cellA[0], (255 * 128 + 0x66 * 127) / 255, 2);
    EXPECT_EQ(cellA[3], 255);
    preview->drawBuffer(nullptr);
    f = preview->lastDrawnFrame();
    ASSERT_GT(f.width, 0);
    EXPECT_EQ(at(f, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(preview->drawnPasses(), before + 3);
}

TEST_F(BufferViewInspectorTest, ACroppedBufferShowsItsSourceRectangle) {
    // Left half red, right half blue; the source rectangle picks the right half.
    auto pixels = std::make_shared<std::vector<uint8_t>>();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels->insert(pixels->end(), {uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255), 255});
    KXBitmapData bitmap;
    bitmap.width = bitmap.height = 16;
    bitmap.pixels = pixels->data();
    Ref<KXBuffer> halves = KXBufferPool::globalKXBufferPool()->allocBufferForBitmapRep(bitmap);
    ASSERT_TRUE(halves);
    halves->setSrcRect(gfx::Rect(8, 0, 8, 16));
    preview->drawBuffer(halves);
    const readback::RGBAFrame f = preview->lastDrawnFrame();
    ASSERT_EQ(f.width, 8);
    ASSERT_EQ(f.height, 16);
    EXPECT_EQ(at(f, 4, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

// The view's own surface: the filter's picture centred on black, with the checkerboard where
// the buffer is transparent and its colour where it is opaque. The picture is filtered on the
// GPU (each pass counts a filter pass) and drawn 1:1 into the larger view.
TEST_F(BufferViewInspectorTest, TheViewDrawsThePictureThroughTheFilterOnItsSurface) {
    // 16 x 16: the left half green with alpha 0, the right half opaque red.
    auto pixels = std::make_shared<std::vector<uint8_t>>();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels->insert(pixels->end(),
                           {uint8_t(x < 8 ? 0 : 255), uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255)});
    KXBitmapData bitmap;
    bitmap.width = bitmap.height = 16;
    bitmap.pixels = pixels->data();
    Ref<KXBuffer> halves = KXBufferPool::globalKXBufferPool()->allocBufferForBitmapRep(bitmap);
    ASSERT_TRUE(halves);
    const Ref<ISFKXBufferGLView>& view = preview->bufferView();
    const uint64_t passes = view->filterPasses();
    preview->drawBuffer(halves);
    preview->drawBuffer(halves);  // the first draw may only set the view's GL up
    EXPECT_EQ(view->filterPasses(), passes + 2);
    Ref<ui::Image> frame = view->lastFrame();
    ASSERT_TRUE(frame);
    const gfx::Size size = view->spriteBoundsSize();
    ASSERT_EQ(frame->width(), int(size.width));
    // The picture's top left in the frame (rows from the top).
    const int left = int(std::round((size.width - 16) / 2)),
              top = int(size.height) - int(std::round((size.height - 16) / 2)) - 16;
    struct Case {
        const char* what;
        int x, y;  // in the picture, from its top left
        uint32_t rgba;
    };
    const Case cases[] = {
        {"first cell, transparent", 3, 3, 0x666666FF},
        {"second cell, transparent", 3, 11, 0x999999FF},
        {"opaque", 12, 4, 0xFF0000FF},
        {"around the picture", -4, 8, 0x000000FF},
    };
    for (const Case& c : cases) {
        const uint32_t got = frame->rgbaAt(left + c.x, top + c.y);
        for (int shift : {8, 16, 24})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.rgba >> shift) & 0xFF), 3)
                << c.what << std::hex << ": 0x" << got;
    }
    // Nothing to show: black all over, and no filter pass.
    preview->drawBuffer(nullptr);
    EXPECT_EQ(view->filterPasses(), passes + 2);
    frame = view->lastFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rgbaAt(left + 12, top + 4), 0x000000FFu);
}

// A view that shows no picture holds no filter (its scene has a GL context of its own); the
// first picture makes it, with the file named before.
TEST_F(BufferViewInspectorTest, AViewMakesItsFilterForItsFirstPicture) {
    Ref<ISFKXBufferGLView> view = ISFKXBufferGLView::initWithFrame(gfx::Rect(0, 0, 40, 30));
    EXPECT_TRUE(view->useFile(ISFKXBufferGLView::checkerboardFilterPath()));
    EXPECT_FALSE(view->localISFScene()) << "no picture yet: no filter";
    view->drawBuffer(nullptr);
    EXPECT_FALSE(view->localISFScene()) << "black needs no filter";
    view->drawBuffer(solid(255, 0, 0, 255));
    EXPECT_TRUE(view->localISFScene());
    EXPECT_EQ(view->filterPasses(), 1u);
    Ref<KXBuffer> shown = view->shownBuffer();
    ASSERT_TRUE(shown);
    const std::optional<readback::RGBAFrame> frame = readback::uprightRGBA(KXBufferPool::globalKXBufferPool(), shown);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 16);
    const std::array<uint8_t, 4> opaque{255, 0, 0, 255};
    EXPECT_EQ(at(*frame, 8, 8), opaque) << "the filter named before the scene was made";
}

// Passes from several threads while the view is replaced: one pass at a time, none torn.
TEST_F(BufferViewInspectorTest, PassesFromSeveralThreadsWhileTheViewIsReplaced) {
    Ref<KXBuffer> red = solid(255, 0, 0, 255), blue = solid(0, 0, 255, 255);
    const Ref<ISFKXBufferGLView> original = preview->bufferView();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (const Ref<KXBuffer>& b : {red, blue, Ref<KXBuffer>()})
        threads.emplace_back([&, b] {
            for (int i = 0; i < 40 && !stop.load(); ++i) {
                preview->drawBuffer(b);
                const readback::RGBAFrame f = preview->lastDrawnFrame();
                if (f.width <= 0 || f.pixels.size() != size_t(f.width) * size_t(f.height) * 4) ++bad;
            }
        });
    for (int i = 0; i < 20; ++i) preview->setBufferView(ISFKXBufferGLView::initWithFrame(gfx::Rect(0, 0, 40, 30)));
    for (auto& t : threads) t.join();
    preview->setBufferView(original);
    EXPECT_EQ(bad.load(), 0);
}
