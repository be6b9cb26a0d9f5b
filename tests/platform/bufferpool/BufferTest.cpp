// Buffer views (crops, texture coordinates, content matching), surfaces and their text form,
// Hap plane buffers and wrapped shared frames.

#include <cstring>

#include "platform/bufferpool/H264andCIBugFlagObject.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Surface.h"
#include "platform/gl/Texture.h"
#include "tests/platform/bufferpool/BufferPoolTestSupport.h"

using bptest::PoolTest;
using bptest::readBuffer;
using bptest::rgba;

// Checks the buffers a pool hands out: rectangle arithmetic, content stamps, user info, the text
// form of surface buffers, and buffers that wrap surfaces, textures or shared frames made
// elsewhere. The tests run in the context the fixture has bound, with its pool set to finish on
// flush. Ownership tests drop their references in a chosen order, then look at weak references,
// texture names, backing IDs or the free count to see who still held the storage. Fakes in the
// unnamed namespace stand in for the decoder frame and the shared-frame client, so no real decoder
// or sender is needed.
TEST_F(PoolTest, SourceRectanglesCropAndConvertForGL) {
    Ref<KXBuffer> b = pool->allocBGR2DTexSized({200, 100});
    b->setSrcRect({20, 10, 100, 50});
    struct Case {
        gfx::Rect crop;
        bool flipped, takeFlip;
        gfx::Rect expected;
    };
    // Crops are fractions of the source rectangle, not of the texture. For {0.5, 0, 0.5, 0.2} on
    // {20, 10, 100, 50}, x is 20 + 0.5 * 100 = 70, the width 50 and the height 0.2 * 50 = 10. When
    // the buffer is flipped and the flip is taken into account, y is measured from the other end:
    // 10 + (1 - 0 - 0.2) * 50 = 50, and for the last case 10 + (1 - 0.25 - 0.5) * 50 = 22.5.
    const Case cases[] = {
        {{0, 0, 1, 1}, false, true, {20, 10, 100, 50}},
        {{0.5, 0, 0.5, 0.2}, false, true, {70, 10, 50, 10}},
        {{0.5, 0, 0.5, 0.2}, true, false, {70, 10, 50, 10}},
        {{0.5, 0, 0.5, 0.2}, true, true, {70, 50, 50, 10}},  // the bottom strip of the picture is the top rows
        {{0, 0.25, 1, 0.5}, true, true, {20, 22.5, 100, 25}},
    };
    for (const Case& c : cases) {
        b->setFlipped(c.flipped);
        EXPECT_EQ(b->srcRectCroppedWith(c.crop, c.takeFlip), c.expected)
            << c.crop.x() << "," << c.crop.y() << " flipped " << c.flipped << " take " << c.takeFlip;
    }
    // The 2D buffer gives coordinates divided by its size: 20/200, 10/100, 100/200 and 50/100. The
    // buffer from allocBGRTexSized below has the same source rectangle but returns it unscaled,
    // since rectangle textures are addressed in texels.
    EXPECT_EQ(b->glReadySrcRect(), gfx::Rect(0.1, 0.1, 0.5, 0.5));
    Ref<KXBuffer> rect = pool->allocBGRTexSized({200, 100});
    rect->setSrcRect({20, 10, 100, 50});
    EXPECT_EQ(rect->glReadySrcRect(), gfx::Rect(20, 10, 100, 50));
}

TEST_F(PoolTest, ContentMatchesNeedTheSameStorageAndTimeStamp) {
    Ref<KXBuffer> a = pool->allocBGRTexSized({4, 4});
    KXBufferPool::timestampThisBuffer(a);
    Ref<KXBuffer> copy = a->copy();
    EXPECT_TRUE(copy->isContentMatchToBuffer(a));
    KXBufferTimestamp stamp;
    a->getContentTimestamp(&stamp);
    // A stamp above zero shows that timestampThisBuffer really set one; the copy, made after the
    // stamping, has to carry the same value to match.
    EXPECT_GT(stamp.nanoseconds, 0);
    EXPECT_DOUBLE_EQ(a->contentTimestampInSeconds(), stamp.seconds());

    // One nanosecond is enough to break the match, so stamps are compared exactly even when the
    // storage is shared.
    copy->setContentTimestamp({stamp.nanoseconds + 1});  // the storage was drawn into again
    EXPECT_FALSE(copy->isContentMatchToBuffer(a));
    copy->setContentTimestampFromPtr(&stamp);
    EXPECT_TRUE(copy->isContentMatchToBuffer(a));

    // The reverse case: an equal stamp on different storage is no match either, and a null buffer
    // matches nothing.
    Ref<KXBuffer> other = pool->allocBGRTexSized({4, 4});
    other->setContentTimestampFromPtr(&stamp);
    EXPECT_FALSE(other->isContentMatchToBuffer(a));
    EXPECT_FALSE(a->isContentMatchToBuffer(nullptr));
}

TEST_F(PoolTest, UserInfoMarksHardwareDecodedFrames) {
    Ref<KXBuffer> b = pool->allocBGRTexSized({4, 4});
    EXPECT_FALSE(b->HWDecompH264FrameButUsingDiscreteGPU());
    b->setUserInfo(H264andCIBugFlagObject::create());
    EXPECT_TRUE(b->HWDecompH264FrameButUsingDiscreteGPU());
    // The copy has to carry the user info along, or a copied frame would lose its mark.
    EXPECT_TRUE(b->copy()->HWDecompH264FrameButUsingDiscreteGPU());
    // The type of the user info decides, not its mere presence: an unrelated object replaces the
    // flag and the answer goes back to false.
    struct Other : Object {};
    b->setUserInfo(makeObject<Other>());
    EXPECT_FALSE(b->HWDecompH264FrameButUsingDiscreteGPU());
}

TEST_F(PoolTest, SurfaceBuffersCrossAsTextAndBack) {
    Ref<KXBuffer> b = pool->allocBufferForTexBackedIOSurfaceSized({16, 8});
    ASSERT_TRUE(b);
    b->setSrcRect({1, 2, 10, 5});
    b->setFlipped(true);
    const std::string text = b->stringForXPCComm();
    ASSERT_FALSE(text.empty());
    Ref<KXBuffer> back = pool->allocBufferFromStringForXPCComm(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), b->name());
    EXPECT_EQ(back->srcRect(), b->srcRect());
    EXPECT_TRUE(back->flipped());
    // The buffer rebuilt from text holds the surface as remote, while the producer holds the same
    // surface as local. The equal texture names above show that no second texture was made for it.
    EXPECT_EQ(back->remoteSurfaceRef(), b->localSurfaceRef());
    // A plain texture buffer has no surface to name, so its text is empty, and the empty string is
    // in turn refused by the parser below.
    EXPECT_TRUE(pool->allocBGRTexSized({4, 4})->stringForXPCComm().empty());

    // The ID of a live surface goes into most of the bad strings, so that these fail for their
    // syntax, size or values and not because the surface is unknown. The one ending in "trailing"
    // begins with a complete valid text, which shows that the whole string has to match.
    // 4000000000 fits in 32 unsigned bits but not in 32 signed ones.
    const std::string id = std::to_string(b->localSurfaceRef()->surfaceID());
    const std::string malformed[] = {
        "",
        "KXBuffer;surface=" + id,
        "KXBuffer;surface=" + id + ";size=16x8;src=1,2,10,5;flipped=1;trailing",
        "KXBuffer;surface=" + id + ";size=16x9;src=1,2,10,5;flipped=1",  // not the surface's size
        "KXBuffer;surface=" + id + ";size=16x8;src=1,2,10,5;flipped=7",
        "KXBuffer;surface=" + id + ";size=16x8;src=nan,2,10,5;flipped=0",
        "KXBuffer;surface=0;size=16x8;src=1,2,10,5;flipped=0",
        "KXBuffer;surface=4000000000;size=16x8;src=1,2,10,5;flipped=0",
        "KXBuffer;surface=%n%n;size=16x8",
    };
    for (const std::string& s : malformed) EXPECT_FALSE(pool->allocBufferFromStringForXPCComm(s)) << s;
}

TEST_F(PoolTest, SurfaceStaysOffTheFreeListWhileAnotherBufferReadsIt) {
    Ref<KXBuffer> producer = pool->allocBufferForTexBackedIOSurfaceSized({8, 8});
    const uint32_t id = producer->localSurfaceRef()->surfaceID();
    // The backing ID serves as a tag: it stays with the pooled buffer, so finding 4242 on a later
    // allocation proves that this one was recycled.
    producer->setBackingID(4242);
    Ref<KXBuffer> reader = pool->allocBufferForIOSurfaceID(id);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(producer->localSurfaceRef()->isInUse());
    // The producer's buffer goes back while the reader still holds the surface, so the next
    // allocation of the same size must not receive it.
    producer.reset();
    Ref<KXBuffer> next = pool->allocBufferForTexBackedIOSurfaceSized({8, 8});
    EXPECT_NE(next->backingID(), 4242);  // a fresh surface: the old one is still being read
    reader.reset();                      // done reading: the surface is free for reuse
    next.reset();
    // Two buffers of this size were released, the tagged one and the fresh one, and the order in
    // which the pool returns them is left open. Both are taken again, so the tagged one has to be
    // among them and the free list ends empty.
    Ref<KXBuffer> first = pool->allocBufferForTexBackedIOSurfaceSized({8, 8});
    Ref<KXBuffer> second = pool->allocBufferForTexBackedIOSurfaceSized({8, 8});
    EXPECT_TRUE(first->backingID() == 4242 || second->backingID() == 4242);
    EXPECT_EQ(pool->freeBufferCount(), 0u);
}

TEST_F(PoolTest, SharedMemorySurfacesAreUploadedOrRefused) {
    Ref<gl::Surface> surface = gl::Surface::createSharedMemory(2, 2, 12);  // rows padded to 12 bytes
    ASSERT_TRUE(surface);
    // Two BGRA pixels take 8 bytes and the four 9s fill the row up to 12. An upload that ignored
    // the row length would start the second row with the 9s instead of blue. The expected values
    // are in RGBA order, so {0, 0, 255, 255} reads back as red.
    const uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9, 255, 0, 0, 255, 255, 255, 255, 128, 9, 9, 9, 9};
    std::memcpy(surface->baseAddress(), bgra, sizeof bgra);
    Ref<KXBuffer> b = pool->allocBufferForIOSurfaceID(surface->surfaceID());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), gfx::Size(2, 2));
    EXPECT_EQ(readBuffer(b), (std::vector<uint32_t>{rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(0, 0, 255, 255),
                                                    rgba(255, 255, 255, 128)}));
    // The name is saved before the reset because the buffer is gone afterwards; housekeeping runs
    // before GL is asked whether the texture still exists.
    const GLuint name = b->name();
    b.reset();  // its own texture goes with it
    pool->housekeeping();
    EXPECT_FALSE(glIsTexture(name));

    // A layout GL cannot read (rows not a whole number of pixels): no buffer, no texture left.
    Ref<gl::Surface> odd = gl::Surface::createSharedMemory(3, 2, 13);
    ASSERT_TRUE(odd);
    logging::Capture log;
    EXPECT_FALSE(pool->allocBufferForIOSurfaceID(odd->surfaceID()));
    EXPECT_TRUE(log.contains("binding surface"));
    // The descriptor is copied out by value, since the temporary buffer it belongs to is gone at
    // the end of this statement.
    KXBufferDescriptor d = *pool->allocBGRTexSized({1, 1})->descriptorPtr();
    // Both outputs start with values a failed call must not leave behind, so the zero name and the
    // false flag show that the failure path wrote them.
    GLuint texture = 99;
    bool owned = true;
    EXPECT_NE(KXBufferPool::bindSurfaceToTexture(odd, d, &texture, &owned), GLenum(GL_NO_ERROR));
    EXPECT_EQ(texture, 0u);
    EXPECT_FALSE(owned);
    d.pixelType = GL_UNSIGNED_SHORT_5_6_5;  // GL refuses BGRA with this type
    EXPECT_NE(KXBufferPool::bindSurfaceToTexture(surface, d, &texture, &owned), GLenum(GL_NO_ERROR));
    EXPECT_EQ(texture, 0u);

    EXPECT_FALSE(pool->allocBufferForIOSurfaceID(0));
    EXPECT_FALSE(pool->allocBufferForIOSurfaceID(0xFFFFFFFFu));
}

TEST_F(PoolTest, TextureCacheTexturesAreWrappedAndKeptAlive) {
    Ref<gl::Texture> texture = gl::Texture::create(GL_TEXTURE_RECTANGLE, 6, 4);
    ASSERT_TRUE(texture);
    WeakRef<gl::Texture> weak = texture;
    Ref<KXBuffer> b = pool->allocBufferForCVGLTex(texture);
    // With the test's own reference dropped, the buffer is what keeps the texture alive. Releasing
    // the buffer must then free the texture at once, and nothing goes to the free list, as
    // external storage is not kept for reuse.
    texture.reset();
    ASSERT_TRUE(b);
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(b->descriptorPtr()->gpuBackingType, KXBufferGPUBack_External);
    EXPECT_EQ(b->size(), gfx::Size(6, 4));
    b.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(pool->freeBufferCount(), 0u);
}

namespace {

// Packs a four-character code with its first character in the top byte, so "DXt1" becomes
// 0x44587431. The array length of 5 counts the terminating zero, so a literal of another length
// does not compile. The uint8_t casts keep a negative char from spreading its sign into the higher
// bytes.
constexpr uint32_t code(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// The list of formats also sets the plane count, so a test describes a frame by filling three
// fields. Asking for the format of a plane outside the list throws from at().
struct FakeHapFrame : KXHapDecoderFrameProtocol {
    gfx::Size dxt, img;
    std::vector<uint32_t> formats;
    int32_t dxtPlaneCount() const override { return int32_t(formats.size()); }
    gfx::Size dxtImgSize() const override { return dxt; }
    gfx::Size imgSize() const override { return img; }
    uint32_t dxtPixelFormat(int32_t plane) const override { return formats.at(size_t(plane)); }
    size_t dxtMinDataSize(int32_t plane) const override {
        // Compressed data comes in 4x4 blocks. A 1920x1080 frame has 480 * 270 = 129600 of them,
        // so plane 0 at 16 bytes a block takes 2073600 bytes and plane 1 at 8 bytes takes 1036800.
        // The sizes used here are multiples of 4, so no part block is cut off.
        const size_t blocks = size_t(dxt.width / 4) * size_t(dxt.height / 4);
        return blocks * (dxtPixelFormat(plane) == code("DXt1") || plane > 0 ? 8 : 16);
    }
};

struct FakeSharedImage : Object, KXSharedFrameImageProtocol {
    Ref<gl::Texture> texture;
    GLuint textureName() const override { return texture->name(); }
    gfx::Size textureSize() const override { return {double(texture->width()), double(texture->height())}; }
};

// Hands out the same image on every call, and null while none is set.
struct FakeSharedClient : KXSharedFrameClientProtocol {
    Ref<Object> image;
    Ref<Object> newFrameImage() override { return image; }
};

}  // namespace

TEST_F(PoolTest, HapPlanesGetPowerOfTwoTexturesOverTheirMemory) {
    FakeHapFrame frame;
    frame.dxt = {1920, 1080};
    frame.img = {1918, 1078};
    // Both planes report the same code, so the plane index has to choose the format: DXT5 for the
    // first, single-channel RGTC1 for the second.
    frame.formats = {code("DYtA"), code("DYtA")};
    std::vector<Ref<KXBuffer>> planes = pool->createBuffersForHapDecoderFrame(&frame);
    ASSERT_EQ(planes.size(), 2u);
    const GLenum formats[] = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RED_RGTC1};
    void* memory[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Ref<KXBuffer>& p = planes[i];
        const KXBufferDescriptor* d = p->descriptorPtr();
        EXPECT_EQ(d->internalFormat, formats[i]);
        EXPECT_EQ(d->target, GLenum(GL_TEXTURE_2D));
        EXPECT_EQ(d->cpuBackingType, KXBufferCPUBack_Internal);
        EXPECT_TRUE(d->texClientStorageFlag);
        // Three sizes are kept apart: the texture is rounded up to powers of two (1920 and 1080
        // both give 2048), the backing size is that of the compressed data, and the source
        // rectangle is the visible picture.
        EXPECT_EQ(p->size(), gfx::Size(2048, 2048));
        EXPECT_EQ(p->backingSize(), gfx::Size(1920, 1080));
        EXPECT_EQ(p->srcRect(), gfx::Rect(0, 0, 1918, 1078));
        EXPECT_TRUE(p->flipped());
        EXPECT_EQ(p->backingID(), KXBufferBacking_Pixels);
        EXPECT_FALSE(p->syphonImage());
        memory[i] = p->pixels();
        ASSERT_TRUE(memory[i]);
        // Writes exactly the size the frame asks for, so the plane's memory must hold at least
        // that much before it is pushed to the texture.
        std::memset(memory[i], 0x55, frame.dxtMinDataSize(int32_t(i)));
        EXPECT_TRUE(KXBufferPool::pushTexRangeBufferRAMtoVRAM(p));
    }
    // The planes must be released before the next request, or the pool would have to allocate new
    // ones. Their order on the free list is not fixed, so either pairing of the memory is
    // accepted.
    planes.clear();
    // The next frame of the same kind reuses the planes and their memory.
    std::vector<Ref<KXBuffer>> again = pool->createBuffersForHapDecoderFrame(&frame);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE((again[0]->pixels() == memory[0] && again[1]->pixels() == memory[1]) ||
                (again[0]->pixels() == memory[1] && again[1]->pixels() == memory[0]));
    EXPECT_EQ(again[1]->descriptorPtr()->internalFormat, GLenum(GL_COMPRESSED_RED_RGTC1));
}

TEST_F(PoolTest, HapFramesOfOtherShapesAndCodes) {
    struct Case {
        const char* label;
        std::vector<uint32_t> formats;
        size_t expectedBuffers;
        GLenum firstFormat;
    };
    const Case cases[] = {
        {"no planes", {}, 0, 0},
        {"DXT1", {code("DXt1")}, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"DXT5", {code("DXT5")}, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"scaled YCoCg", {code("DYt5")}, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"alpha only", {code("RGA1")}, 1, GL_COMPRESSED_RED_RGTC1},
        {"unknown code", {code("ABCD")}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHapFrame frame;
        frame.dxt = frame.img = {64, 32};
        frame.formats = c.formats;
        logging::Capture log;
        auto buffers = pool->createBuffersForHapDecoderFrame(&frame);
        // Stops here on a wrong count, so that the first buffer is looked at only when the
        // expected number came back.
        ASSERT_EQ(buffers.size(), c.expectedBuffers);
        if (!buffers.empty()) {
            EXPECT_EQ(buffers[0]->descriptorPtr()->internalFormat, c.firstFormat);
        }
        EXPECT_EQ(log.contains("ERR: unrecognized codecType (ABCD)"), c.formats == std::vector<uint32_t>{code("ABCD")});
        // The plane count is itself one past the last valid index, and 0 for the frame without
        // planes, so this and -1 test both ends of the range.
        EXPECT_FALSE(pool->allocBufferForPlane(int32_t(c.formats.size()), &frame));
        EXPECT_FALSE(pool->allocBufferForPlane(-1, &frame));
    }
    EXPECT_TRUE(pool->createBuffersForHapDecoderFrame(nullptr).empty());
    EXPECT_FALSE(pool->allocBufferForPlane(0, nullptr));
}

TEST_F(PoolTest, SharedFramesAreWrappedWithoutCopyAndKeepTheirImage) {
    auto image = makeObject<FakeSharedImage>();
    image->texture = gl::Texture::create(GL_TEXTURE_RECTANGLE, 32, 16);
    ASSERT_TRUE(image->texture);
    WeakRef<Object> weak = image;
    FakeSharedClient client;
    client.image = image;
    Ref<KXBuffer> b = pool->allocBufferForSyphonClient(&client);
    // Both the client's and the test's references go, which leaves the buffer as the owner of the
    // image. The later expiry on b.reset() then shows that the wrapped frame is let go at once and
    // not kept in the pool.
    client.image.reset();
    image.reset();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->syphonImage(), weak.lock());
    // The buffer uses the name of the image's own texture, which is what shows that nothing was
    // copied.
    EXPECT_EQ(b->name(), std::static_pointer_cast<FakeSharedImage>(weak.lock())->texture->name());
    EXPECT_EQ(b->size(), gfx::Size(32, 16));
    EXPECT_EQ(b->srcRect(), gfx::Rect(0, 0, 32, 16));
    EXPECT_EQ(b->backingID(), KXBufferBacking_SharedFrame);
    EXPECT_TRUE(b->preferDeletion());
    EXPECT_GT(b->contentTimestamp().nanoseconds, 0);
    b.reset();
    EXPECT_TRUE(weak.expired());

    logging::Capture log;
    EXPECT_FALSE(pool->allocBufferForSyphonClient(nullptr));
    EXPECT_TRUE(
        log.contains("\t\terr: passed nil img -[KXBufferPool(KXBufferPoolAdditions) allocBufferForSyphonClient:]"));
    // The client's image was reset above, so newFrameImage returns null here; the client itself is
    // valid, unlike in the nil case before.
    EXPECT_FALSE(pool->allocBufferForSyphonClient(&client));  // no frame yet
}
