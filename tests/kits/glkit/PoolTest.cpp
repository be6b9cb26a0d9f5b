// The kit's pool: recycling, texture ranges, surfaces and where their textures are freed;
// the frame record; the global pool; the virtual-screen choice and the device it picks at start.

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "GLKitTestSupport.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "kits/glkit/KXFrame.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Surface.h"
#include "platform/gl/Texture.h"

namespace {
using namespace glkittest;

// Runs the buffer pool through its allocation paths and checks GL names, descriptors, pixels read
// back and logged messages, then covers the frame record, the replacement of the global pool and
// the choice of renderer. The pool tests use the fixture's pool and ctx, and drop references at
// chosen points, because dropping the last one is what recycles or frees a texture. The global
// pool, the user defaults and the environment variable belong to the whole process, so the order
// of clearing, setting and reading them matters.
TEST_F(GLKitTest, BuffersRecycleThroughThePool) {
    // Earlier tests leave buffers on the global pool's free list, a matching renderbuffer among them.
    pool->setClock([] { return 1e6; });
    // With the clock put far ahead, everything on the free list counts as old and is dropped here.
    // The counts of 1 and 0 further down hold only if the list starts empty.
    pool->housekeeping();
    pool->setClock(nullptr);
    ASSERT_EQ(pool->freeBufferCount(), 0u);
    Ref<KXBuffer> depth = pool->allocMSAAFBO();
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->target(), GLenum(GL_RENDERBUFFER));
    EXPECT_EQ(depth->size(), (gfx::Size{256, 256}));
    EXPECT_EQ(depth->descriptorPtr()->internalFormat, GLenum(GL_DEPTH_COMPONENT24));
    EXPECT_GE(depth->descriptorPtr()->msAmount, 1);
    // The GL name is kept as a plain number because the reference is dropped below, and it is the
    // only way to recognise the same renderbuffer later.
    const GLuint name = depth->name();
    EXPECT_TRUE(glIsRenderbuffer(name));
    // Dropping the last reference does not delete the renderbuffer but puts it on the free list:
    // the count goes from 0 to 1, and back to 0 when the next matching request takes it.
    depth.reset();
    EXPECT_EQ(pool->freeBufferCount(), 1u);
    Ref<KXBuffer> again = pool->allocMSAAFBO();
    EXPECT_EQ(again->name(), name) << "the free renderbuffer is handed out again";
    EXPECT_EQ(pool->freeBufferCount(), 0u);
}

TEST_F(GLKitTest, TextureRangesWrapTheCallersMemory) {
    // An odd width makes the halving in the 4:2:2 case round up: 1921 pixels need 961 texels, not
    // 960. The array has 1921 * 2 * 4 = 15368 bytes, enough for either case.
    std::vector<uint8_t> bgra(size_t(1921) * 2 * 4, 0);
    // Four different values in the order blue, green, red, alpha, so that a swapped channel shows:
    // the pixel read back as RGBA must be 30, 20, 10, 40.
    for (size_t i = 0; i < bgra.size(); i += 4) bgra[i] = 10, bgra[i + 1] = 20, bgra[i + 2] = 30, bgra[i + 3] = 40;
    const struct {
        const char* name;
        std::function<Ref<KXBuffer>()> alloc;
        gfx::Size size;
    } cases[] = {
        {"faux 4:2:2",
         [&] {
             // One four-byte texel stands for two pixels here, so only the first 961 * 2 * 4 =
             // 7688 bytes are needed.
             return pool->allocFauxYCbCrTexRangeForYCbCrBuffer(bgra.data(), {1921, 2});
         },
         {961, 2}},
        {"BGRA",
         [&] {
             return pool->allocTexRangeForBGRABuffer(bgra.data(), {1921, 2});
         },
         {1921, 2}},
    };
    for (const auto& tc : cases) {
        Ref<KXBuffer> buffer = tc.alloc();
        ASSERT_TRUE(buffer) << tc.name;
        EXPECT_EQ(buffer->size(), tc.size) << tc.name;
        EXPECT_EQ(buffer->target(), GLenum(GL_TEXTURE_RECTANGLE));
        EXPECT_EQ(buffer->backingID(), int32_t(KXBufferBacking_TexRange));
        // The release context is the caller's own pointer, which ties the buffer to that memory.
        // The array is declared outside the loop and so outlives each buffer made from it.
        EXPECT_EQ(buffer->backingReleaseCallbackContext(), bgra.data());
        EXPECT_TRUE(buffer->preferDeletion());
        EXPECT_TRUE(buffer->descriptorPtr()->texRangeFlag);
        EXPECT_EQ(at(read(buffer), int(tc.size.width), 5, 1), (RGBA{30, 20, 10, 40})) << tc.name << ": uploaded";
    }
    // Without pixels there is nothing to wrap, and the answer is a null reference.
    EXPECT_FALSE(pool->allocTexRangeForBGRABuffer(nullptr, {4, 4}));
}

TEST_F(GLKitTest, SurfacesBecomeRectangleTextures) {
    Ref<gl::Surface> rgba = gl::Surface::createTextureBacked(6, 4, GL_TEXTURE_RECTANGLE, GL_RGBA8);
    // GL_R8 is 33321 in decimal, the number in the message expected below. The pool has no pixel
    // format for it, yet still makes a buffer, falling back to GL_BGRA.
    Ref<gl::Surface> red = gl::Surface::createTextureBacked(6, 4, GL_TEXTURE_RECTANGLE, GL_R8);
    ASSERT_TRUE(rgba && red);
    const struct {
        Ref<gl::Surface> surface;
        GLenum pixelFormat;
        bool logged;
    } cases[] = {{rgba, GL_RGBA, false}, {red, GL_BGRA, true}};
    for (const auto& tc : cases) {
        // A new capture for each case keeps a message logged for one surface from counting for the
        // next.
        logging::Capture log;
        Ref<KXBuffer> buffer = pool->allocBufferForIOSurfaceRef(tc.surface);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->name(), tc.surface->textureName());
        EXPECT_EQ(buffer->descriptorPtr()->pixelFormat, tc.pixelFormat);
        EXPECT_EQ(buffer->descriptorPtr()->gpuBackingType, KXBufferGPUBack_External) << "the surface keeps its texture";
        EXPECT_EQ(buffer->descriptorPtr()->localSurfaceID, tc.surface->surfaceID());
        EXPECT_EQ(buffer->srcRect(), (gfx::Rect{0, 0, 6, 4}));
        EXPECT_EQ(buffer->backingID(), int32_t(KXBufferBacking_SurfaceRef));
        EXPECT_EQ(buffer->remoteSurfaceRef(), tc.surface);
        // Compared with a flag rather than just expected, so the known format must also stay
        // silent.
        EXPECT_EQ(log.contains("\t\tERR: unknown pixel format- 33321- in allocBufferForIOSurfaceRef"), tc.logged);
    }
    EXPECT_FALSE(pool->allocBufferForIOSurfaceRef(nullptr));
    EXPECT_FALSE(pool->allocBufferForIOSurfaceRef(rgba, nullptr)) << "no context, no GL work";
    // The buffers made from surfaces above are rectangle textures; a surface backed by a 2-D
    // texture can't be bound as one.
    Ref<gl::Surface> wrongTarget = gl::Surface::createTextureBacked(6, 4, GL_TEXTURE_2D, GL_RGBA8);
    logging::Capture log;
    EXPECT_FALSE(pool->allocBufferForIOSurfaceRef(wrongTarget)) << "a failed bind gives no buffer";
    EXPECT_TRUE(log.contains("at CGLTexImageIOSurface2D() in allocBufferForIOSurfaceRef"));
}

TEST_F(GLKitTest, SurfaceTexturesAreFreedInTheirContext) {
    // A row of 4 pixels at 4 bytes each is 16 bytes, so the two rows filled below take 32.
    Ref<gl::Surface> shared = gl::Surface::createSharedMemory(4, 2, 16);
    ASSERT_TRUE(shared);
    std::fill(shared->baseAddress(), shared->baseAddress() + 32, uint8_t(0x80));
    // The texture is made in this second context, while glIsTexture below asks from the test's
    // current one, so the test relies on the two sharing their names.
    Ref<gl::Context> other = gl::Context::create();
    Ref<KXBuffer> buffer = pool->allocBufferForIOSurfaceRef(shared, other);
    ASSERT_TRUE(buffer);
    const GLuint name = buffer->name();
    EXPECT_EQ(at(read(buffer), 4, 3, 1), (RGBA{128, 128, 128, 128}));
    // Moving the reference into the lambda leaves the thread with the last one, so the release
    // happens where the texture's context is not bound. The join makes sure it is over before the
    // trash is counted.
    std::thread([b = std::move(buffer)]() mutable { b.reset(); }).join();
    EXPECT_EQ(other->trashCount(), 1u) << "released elsewhere: queued for its own context";
    EXPECT_TRUE(glIsTexture(name));
    { gl::ContextLock bound(other); }
    // Binding the context for the empty block above was enough to empty its trash; only then does
    // the texture name die.
    EXPECT_EQ(other->trashCount(), 0u);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GLKitTest, FrameSlots) {
    auto frame = KXFrame::make();
    EXPECT_FALSE(frame->img() || frame->fbo() || frame->depth());
    Ref<KXBuffer> img = solid(2, 2, {1, 2, 3, 4});
    frame->setImg(img);
    frame->setFbo(pool->allocFBO());
    frame->setDepth(pool->allocMSAAFBO());
    // Counted after the first setImg, so the frame's own reference is included. Setting the same
    // image again must neither add nor lose one, and clearing the slot gives back exactly one.
    const long owners = img.use_count();
    frame->setImg(img);
    EXPECT_EQ(img.use_count(), owners);
    EXPECT_EQ(frame->img(), img);
    frame->setImg(nullptr);
    EXPECT_FALSE(frame->img());
    EXPECT_EQ(img.use_count(), owners - 1);
    // Clearing the image leaves the other two slots alone.
    EXPECT_TRUE(frame->fbo() && frame->depth());
}

TEST_F(GLKitTest, GlobalPoolReplacement) {
    // Held here because the next lines replace the global pool, which other tests go on using.
    Ref<KXBufferPool> saved = KXBufferPool::globalKXBufferPool();
    // Without a context no pool can be made, and the global one becomes null instead of staying as
    // it was.
    KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(nullptr);
    EXPECT_FALSE(KXBufferPool::globalKXBufferPool());
    KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(ctx);
    auto made = std::dynamic_pointer_cast<KXGLKitBufferPool>(KXBufferPool::globalKXBufferPool());
    ASSERT_TRUE(made);
    EXPECT_NE(made, saved);
    EXPECT_EQ(made->sharedContext(), ctx);
    EXPECT_EQ(made->size(), (gfx::Size{1, 1}));
    EXPECT_TRUE(KXBufferCopier::globalKXBufferCopier());
    KXBufferPool::setGlobalKXBufferPool(saved);
}

// The name decides and the index only separates renderers of equal name: "B" saved with 0 or 7
// still gives 1, while "X" with 1 picks the second twin. Both values must be there; if either is
// missing, or the name is unknown, the choice falls back to 0.
TEST(GLVirtualScreenTest, SavedChoice) {
    const std::vector<std::string> ab = {"A", "B"}, twins = {"X", "X"};
    const struct {
        std::vector<std::string> names;
        std::optional<std::string> name;
        std::optional<int64_t> index;
        int32_t chosen;
    } cases[] = {{ab, "B", 0, 1},
                 {ab, "B", 1, 1},
                 {ab, "C", 1, 0},
                 {ab, std::nullopt, 1, 0},
                 {ab, "B", std::nullopt, 0},
                 {ab, "A", kNotFound, 0},
                 {twins, "X", 1, 1},
                 {ab, "B", 7, 1}};
    for (const auto& tc : cases) {
        EXPECT_EQ(GLVirtualScreen::indexForSavedRenderer(tc.names, tc.name, tc.index), tc.chosen)
            << tc.name.value_or("-") << " @ " << tc.index.value_or(-99);
        // Only a saved name that a renderer has names one.
        const bool names = tc.name && tc.index && *tc.index != kNotFound &&
                           std::find(tc.names.begin(), tc.names.end(), *tc.name) != tc.names.end();
        // Unlike the call above, this one tells a fallback from a real match: for "C" saved with 1
        // the first returns 0 and this returns nothing.
        EXPECT_EQ(GLVirtualScreen::savedRendererIndex(tc.names, tc.name, tc.index),
                  names ? std::optional<int32_t>(tc.chosen) : std::nullopt)
            << tc.name.value_or("-") << " @ " << tc.index.value_or(-99);
    }
}

// The start-up step over a fake device list: only a saved choice among several devices tells
// Mesa anything, and the software renderer is found by its name wherever it moved.
TEST(GLVirtualScreenTest, TheSavedDeviceIsPreferredAtStartUp) {
    const gl::Device node{"/dev/dri/renderD128", "/dev/dri/renderD128", false}, soft{"Software renderer", "", true};
    // With no such directory no PCI path can be looked up, which is why the saved render node
    // gives no setting below.
    const std::string noSysfs = "/nonexistent";
    const gl::DeviceSetting software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    const struct {
        std::vector<gl::Device> devices;
        std::optional<std::string> name;
        std::optional<int64_t> index;
        std::optional<gl::DeviceSetting> setting;
    } cases[] = {
        {{node, soft}, std::nullopt, std::nullopt, std::nullopt},  // nothing saved: Mesa's own choice
        {{node, soft}, "Software renderer", 1, software},
        {{soft, node}, "Software renderer", 1, software},  // moved: found by name
        {{node, soft}, "Gone", 1, std::nullopt},
        {{node, soft}, "/dev/dri/renderD128", 0, std::nullopt},  // no PCI path to give
        {{soft}, "Software renderer", 0, std::nullopt},          // one device: nothing to choose
    };
    UserDefaults& defaults = UserDefaults::standard();
    const Value savedName = defaults.objectForKey(GLVirtualScreen::kRendererNameKey);
    const Value savedIndex = defaults.objectForKey(GLVirtualScreen::kRendererIndexKey);
    const char* before = std::getenv(software.variable.c_str());
    // Copied into a string, because the pointer from getenv need not stay valid once the loop
    // changes the variable.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    for (const auto& tc : cases) {
        // Every case starts with the variable and both keys gone. Otherwise the setting made by
        // the second and third cases would still be there in the fourth, which expects none.
        unsetenv(software.variable.c_str());
        defaults.removeObjectForKey(GLVirtualScreen::kRendererNameKey);
        defaults.removeObjectForKey(GLVirtualScreen::kRendererIndexKey);
        if (tc.name) defaults.setObject(GLVirtualScreen::kRendererNameKey, Value(*tc.name));
        if (tc.index) defaults.setObject(GLVirtualScreen::kRendererIndexKey, Value(static_cast<long long>(*tc.index)));
        EXPECT_EQ(GLVirtualScreen::preferSavedDevice(tc.devices, noSysfs), tc.setting) << tc.name.value_or("-");
        // The returned setting must also have reached the environment, and when nothing is
        // returned the variable must stay unset.
        EXPECT_EQ(std::getenv(software.variable.c_str()) != nullptr, tc.setting.has_value()) << tc.name.value_or("-");
    }
    // If the variable was not set before, it is removed rather than emptied, since getenv returns
    // a non-null pointer for an empty one too.
    if (kept)
        setenv(software.variable.c_str(), kept->c_str(), 1);
    else
        unsetenv(software.variable.c_str());
    defaults.setObject(GLVirtualScreen::kRendererNameKey, savedName);
    defaults.setObject(GLVirtualScreen::kRendererIndexKey, savedIndex);
}

TEST(GLVirtualScreenTest, SettingTheIndex) {
    const auto names = GLVirtualScreen::rendererNames();
    ASSERT_FALSE(names.empty()) << "the headless display has a renderer";
    UserDefaults& defaults = UserDefaults::standard();
    defaults.removeObjectForKey(GLVirtualScreen::kRendererNameKey);
    defaults.removeObjectForKey(GLVirtualScreen::kRendererIndexKey);
    // The nearest values outside the range on either side; with a single renderer they are -1 and
    // 1. Both are ignored, so with nothing saved the current index reads 0.
    for (int32_t bad : {-1, int32_t(names.size())}) {
        GLVirtualScreen::setCurrentVirtualScreenIndex(bad);
        EXPECT_EQ(GLVirtualScreen::currentVirtualScreenIndex(), 0);
        EXPECT_TRUE(defaults.objectForKey(GLVirtualScreen::kRendererNameKey).isNull()) << "nothing written";
    }
    // A valid index writes the name as well as the number, as reading the choice back needs both.
    GLVirtualScreen::setCurrentVirtualScreenIndex(0);
    EXPECT_EQ(defaults.stringForKey(GLVirtualScreen::kRendererNameKey), names[0]);
    EXPECT_EQ(defaults.integerForKey(GLVirtualScreen::kRendererIndexKey), 0);
}

}  // namespace
