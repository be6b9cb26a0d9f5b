// 4:2:2 YCbCr pixels ("2vuy": Cb Y0 Cr Y1) turned into RGB textures by the kit's pool, from
// memory and from surfaces, checked against a BT.601 video-range reference.

#include <algorithm>
#include <cmath>

#include "GLKitTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "platform/gl/Texture.h"

namespace {
using namespace glkittest;

// Builds a small pattern of 4:2:2 pairs, lets the pool convert it to RGB on the GPU, and compares
// each pixel with a reference computed on the CPU. The pattern's bytes and the expected colours
// both come from pairAt, so the two sides can't disagree about the layout. The same bytes reach
// the pool either as plain memory or, through packedSurface, as the texture of a surface. The
// reference itself is checked against nominal colours in a test of its own.
struct Pair {
    uint8_t cb, y0, cr, y1;
};

// BT.601, video range (Y 16...235, Cb and Cr 16...240), clamped.
RGBA reference(uint8_t y, uint8_t cb, uint8_t cr) {
    // Luma spans 219 steps from 16, chroma 224 steps around 128. For the pair 90, 81, 240, 81 this
    // gives yn = 0.297, cbn = -0.170 and crn = 0.5, so red is 0.297 + 0.701 = 0.998, or 254, while
    // green and blue fall just below 0.
    const double yn = (y - 16) / 219.0, cbn = (cb - 128) / 224.0, crn = (cr - 128) / 224.0;
    // The clamp comes before the conversion, because codes outside the video range go past the
    // ends: a luma of 255 gives 1.09, which would not fit in a byte.
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {q(yn + 1.402 * crn), q(yn - 0.344136 * cbn - 0.714136 * crn), q(yn + 1.772 * cbn), 255};
}

// Black then white, the saturated primaries, a pair of unlike pixels, and codes outside the
// video range (clamped).
const Pair kPairs[] = {{128, 16, 128, 235}, {90, 81, 240, 81},  {54, 145, 34, 145},
                       {240, 41, 110, 41},  {180, 60, 70, 200}, {0, 0, 255, 255}};
constexpr int kPairCount = int(std::size(kPairs));
// Two pixels to a pair, so 12 pixels in a row.
constexpr int kWidth = 2 * kPairCount, kHeight = 3;

// Row r starts r pairs further on, so rows in the wrong order show.
const Pair& pairAt(int pair, int row) { return kPairs[(pair + row) % kPairCount]; }

// Rows follow each other without padding: 6 pairs * 4 bytes * 3 rows = 72 bytes. Row 1 begins with
// kPairs[1] and row 2 with kPairs[2].
std::vector<uint8_t> pattern() {
    std::vector<uint8_t> bytes;
    for (int row = 0; row < kHeight; ++row)
        for (int pair = 0; pair < kPairCount; ++pair) {
            const Pair& p = pairAt(pair, row);
            bytes.insert(bytes.end(), {p.cb, p.y0, p.cr, p.y1});
        }
    return bytes;
}

class YCbCrUploadTest : public GLKitTest {
protected:
    // Every pixel of the buffer against the reference of the pattern.
    void expectPattern(const Ref<KXBuffer>& buffer, const char* what) {
        ASSERT_TRUE(buffer) << what;
        // Checked before reading, since the loop below finds its pixels by kWidth and would pick
        // the wrong ones in a buffer of another width.
        ASSERT_EQ(buffer->size(), (gfx::Size{kWidth, kHeight})) << what;
        const Pixels pixels = read(buffer);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Pair& p = pairAt(x / 2, y);
                // Both pixels of a pair share its chroma and differ only in luma. Pixel 3 of row 1
                // belongs to pair 1, which is kPairs[2] there, and being odd it takes y1.
                const RGBA want = reference(x % 2 ? p.y1 : p.y0, p.cb, p.cr);
                const RGBA got = at(pixels, kWidth, x, y);
                // The counter goes up only for pixels that are off, and the first eight are
                // printed. The rest still count towards the check after the loop.
                if (!near(got, want, 2) && wrong++ < 8)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << got << ", want " << want;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
    // A surface claiming the format whose texture is the packed pattern (w / 2 x h texels).
    Ref<gl::Surface> packedSurface(GLenum claimed, int claimedWidth, int texels) {
        std::vector<uint8_t> bytes = pattern();
        // For 6 texels a row the 72 bytes stay as they are. For 12 the vector grows to 144 with
        // zeros, so the upload doesn't read past its end.
        bytes.resize(size_t(texels) * kHeight * 4);
        // With this format and type a little-endian machine takes the bytes as blue, green, red,
        // alpha, so Cb lands in blue, Y0 in green, Cr in red and Y1 in alpha.
        packedTexture = gl::Texture::upload(GL_TEXTURE_RECTANGLE, texels, kHeight, GL_RGBA8, GL_BGRA,
                                            GL_UNSIGNED_INT_8_8_8_8_REV, bytes.data());
        if (!packedTexture) return nullptr;
        glFinish();  // written here, read in the pool's context
        // The wrapper puts a claimed width and format on the uploaded texture's name, so a test
        // can make the claim and the real texels disagree. The member goes on holding the upload
        // itself while the surface is in use.
        return gl::Surface::createWithTexture(
            gl::Texture::wrap(packedTexture->name(), GL_TEXTURE_RECTANGLE, claimedWidth, kHeight, claimed, false));
    }
    Ref<gl::Texture> packedTexture;
};

TEST_F(YCbCrUploadTest, TheReferenceGivesTheNominalColours) {
    const struct {
        Pair pair;
        RGBA first, second;
    } cases[] = {{kPairs[0], {0, 0, 0, 255}, {255, 255, 255, 255}},
                 {kPairs[1], {255, 0, 0, 255}, {255, 0, 0, 255}},
                 {kPairs[2], {0, 255, 0, 255}, {0, 255, 0, 255}},
                 {kPairs[3], {0, 0, 255, 255}, {0, 0, 255, 255}}};
    for (const auto& tc : cases) {
        // Codes of 8 bits don't hit the primaries exactly: pure red comes out as 254, hence the
        // tolerance.
        EXPECT_TRUE(near(reference(tc.pair.y0, tc.pair.cb, tc.pair.cr), tc.first, 3)) << tc.first;
        EXPECT_TRUE(near(reference(tc.pair.y1, tc.pair.cb, tc.pair.cr), tc.second, 3)) << tc.second;
    }
}

TEST_F(YCbCrUploadTest, PixelsBecomeAnRGBPoolTexture) {
    std::vector<uint8_t> bytes = pattern();
    Ref<KXBuffer> buffer = pool->allocTexRangeForYCbCrBuffer(bytes.data(), false, {kWidth, kHeight});
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));  // read during the call only
    expectPattern(buffer, "from memory");
    const KXBufferDescriptor& d = *buffer->descriptorPtr();
    EXPECT_EQ(buffer->target(), GLenum(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(d.internalFormat, GLenum(GL_RGBA8));
    EXPECT_EQ(d.cpuBackingType, KXBufferCPUBack_None);
    EXPECT_EQ(buffer->backingReleaseCallbackContext(), nullptr) << "nothing points at the caller's memory";
    // Not being marked for deletion is what lets the texture go back to the pool and be found
    // again below.
    EXPECT_FALSE(buffer->preferDeletion());
    EXPECT_FALSE(buffer->flipped());

    const GLuint name = buffer->name();
    buffer.reset();
    // The bytes were zeroed above and have to be filled again before the second upload.
    bytes = pattern();
    // The flag is true this time and false in the first call; the rows must come out in the same
    // order both times.
    Ref<KXBuffer> again = pool->allocTexRangeForYCbCrBuffer(bytes.data(), true, {kWidth, kHeight});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name(), name) << "the released texture is recycled";
    expectPattern(again, "recycled");
}

TEST_F(YCbCrUploadTest, UnusablePixelsGiveNothing) {
    // 64 bytes are more than the 20 that 5 x 2 pixels at two bytes each would take, so these cases
    // are refused for their shape and not for want of memory.
    std::vector<uint8_t> bytes(64, 0x80);
    const struct {
        void* pixels;
        gfx::Size size;
        const char* logged;
    } cases[] = {
        {nullptr, {4, 2}, "\t\terr: no pixels in allocTexRangeForYCbCrBuffer"},
        {bytes.data(), {5, 2}, "\t\terr: odd width 5, 4:2:2 pixels need pairs, in allocTexRangeForYCbCrBuffer"},
        {bytes.data(), {1, 1}, "odd width 1,"},
        {bytes.data(), {0, 2}, "\t\terr: bad size 0 x 2 for 4:2:2 pixels in allocTexRangeForYCbCrBuffer"},
        {bytes.data(), {4, 0}, "bad size 4 x 0 "},
        {bytes.data(), {-4, 2}, "bad size -4 x 2 "},
        {bytes.data(), {4.5, 2}, "bad size 4.5 x 2 "}};
    for (const auto& tc : cases) {
        logging::Capture log;
        // A refusal is a null buffer plus a message giving the reason. Zero, negative and
        // fractional sizes are reported as bad, while 5 and 1 are whole and positive and fail only
        // for being odd.
        EXPECT_FALSE(pool->allocTexRangeForYCbCrBuffer(tc.pixels, false, tc.size)) << tc.logged;
        EXPECT_TRUE(log.contains(tc.logged)) << tc.logged;
    }
}

TEST_F(YCbCrUploadTest, PackedSurfacesBecomeRGBCopies) {
    const struct {
        const char* name;
        GLenum claimed;
    } cases[] = {{"GL_YCBCR_422_APPLE", GL_YCBCR_422_APPLE}, {"2vuy", 0x32767579}};
    for (const auto& tc : cases) {
        // 12 pixels packed two to a texel, so the real texture is 6 texels wide under a claimed
        // width of 12.
        Ref<gl::Surface> surface = packedSurface(tc.claimed, kWidth, kPairCount);
        ASSERT_TRUE(surface) << tc.name;
        logging::Capture log;
        Ref<KXBuffer> buffer = pool->allocBufferForIOSurfaceRef(surface);
        expectPattern(buffer, tc.name);
        EXPECT_FALSE(log.contains("ERR")) << tc.name << ": a known format";
        const KXBufferDescriptor& d = *buffer->descriptorPtr();
        // The buffer has a texture of its own with the converted pixels, yet still records the
        // surface it came from by ID and by reference.
        EXPECT_NE(buffer->name(), packedTexture->name()) << tc.name;
        EXPECT_EQ(d.pixelFormat, GLenum(GL_BGRA)) << tc.name;
        EXPECT_EQ(d.internalFormat, GLenum(GL_RGBA8)) << tc.name;
        EXPECT_EQ(d.localSurfaceID, surface->surfaceID()) << tc.name;
        EXPECT_EQ(buffer->remoteSurfaceRef(), surface) << tc.name;
        EXPECT_EQ(buffer->backingID(), int32_t(KXBufferBacking_SurfaceRef)) << tc.name;
        const GLuint name = buffer->name();
        buffer.reset();
        { gl::ContextLock bound(pool->context()); }  // its context's trash
        // The buffer was released while another context was current, so its texture waited in the
        // trash until the line above bound the pool's context. Unlike the textures made from
        // memory, this one is not recycled.
        EXPECT_FALSE(glIsTexture(name)) << tc.name << ": the copy goes with its buffer";
    }
}

TEST_F(YCbCrUploadTest, ConversionInTheCallersContextKeepsItsState) {
    Ref<gl::Surface> surface = packedSurface(GL_YCBCR_422_APPLE, kWidth, kPairCount);
    ASSERT_TRUE(surface);
    // A binding, a viewport and a blend switch that differ from the GL defaults, so a conversion
    // that merely reset the state would be noticed.
    GLuint marker = 0;
    glGenTextures(1, &marker);
    glBindTexture(GL_TEXTURE_RECTANGLE, marker);
    glViewport(1, 2, 3, 4);
    glEnable(GL_BLEND);
    // Given this context, the conversion draws where the test has just set its state, and has to
    // put back whatever it changes.
    Ref<KXBuffer> buffer = pool->allocBufferForIOSurfaceRef(surface, ctx);
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(GLuint(bound), marker);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Undone before the pixels are read, so neither the blending nor the marker texture plays a
    // part in that.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDeleteTextures(1, &marker);
    expectPattern(buffer, "in the given context");
}

TEST_F(YCbCrUploadTest, UnreadablePackedSurfacesAreRefused) {
    const struct {
        const char* name;
        int claimedWidth, texels;
        // In the first case 12 texels for 12 pixels can't be packed data, which would need 6. In
        // the second, 6 texels are enough for 11 pixels, so only the odd width is at fault.
        const char* logged;
    } cases[] = {
        {"full-width texture", kWidth, kWidth, "holds no packed 4:2:2 pixels in allocBufferForIOSurfaceRef"},
        {"odd width", kWidth - 1, kPairCount, "odd width 11, 4:2:2 pixels need pairs, in allocBufferForIOSurfaceRef"}};
    for (const auto& tc : cases) {
        Ref<gl::Surface> surface = packedSurface(GL_YCBCR_422_APPLE, tc.claimedWidth, tc.texels);
        ASSERT_TRUE(surface) << tc.name;
        logging::Capture log;
        EXPECT_FALSE(pool->allocBufferForIOSurfaceRef(surface)) << tc.name;
        EXPECT_TRUE(log.contains(tc.logged)) << tc.name;
    }
}

}  // namespace
