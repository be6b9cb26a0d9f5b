// Hap movies made by ffmpeg: our parser and snappy stage feed compressed textures, and the
// pixels GL samples from them match FFmpeg's own Hap decoder.
#include "platform/hap/HapTexture.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/hap/ChunkWorkers.h"
#include "tests/platform/gl/GLTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The rgba vector stays empty when the file does not open or the frame does not decode. That is
// the sign of failure, since ffmpegFrame returns no error of its own.
struct Reference {
    std::vector<uint8_t> packet;
    std::vector<uint8_t> rgba;  // FFmpeg's decode, 4 bytes per pixel
    int width = 0, height = 0;
    bool alpha = false;
};

// Packet `index` of the file's video stream and FFmpeg's picture of it.
Reference ffmpegFrame(const std::string& path, int index) {
    Reference r;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return r;
    avformat_find_stream_info(fmt, nullptr);
    int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* dec = avcodec_find_decoder(fmt->streams[vs]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, fmt->streams[vs]->codecpar);
    // With frame threads a decoder may hold pictures back. With one thread the picture can be
    // fetched right after its packet is sent, as the loop below does.
    ctx->thread_count = 1;
    avcodec_open2(ctx, dec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int seen = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        // The counter moves only for packets of the video stream, because && skips it for the
        // others. Index 3 is therefore the fourth video packet, whatever audio lies between. Only
        // that packet goes to the decoder, which works because each Hap frame stands alone.
        if (pkt->stream_index == vs && seen++ == index) {
            r.packet.assign(pkt->data, pkt->data + pkt->size);
            if (avcodec_send_packet(ctx, pkt) >= 0 && avcodec_receive_frame(ctx, frame) >= 0) {
                r.width = frame->width;
                r.height = frame->height;
                // RGB0 leaves its fourth byte without meaning, so this flag later decides whether
                // three or four channels are compared.
                r.alpha = frame->format == AV_PIX_FMT_RGBA;
                EXPECT_TRUE(frame->format == AV_PIX_FMT_RGBA || frame->format == AV_PIX_FMT_RGB0);
                r.rgba.resize(size_t(r.width) * r.height * 4);
                // Copied row by row, because linesize may be larger than width * 4 while rgba
                // holds the rows without gaps.
                for (int y = 0; y < r.height; ++y)
                    std::copy_n(frame->data[0] + y * frame->linesize[0], r.width * 4, &r.rgba[size_t(y) * r.width * 4]);
            }
            // The break skips the unref at the loop's end, so the packet is released here.
            av_packet_unref(pkt);
            break;
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return r;
}

// What GL samples: the texture read back as RGBA8 (the driver decompresses the blocks).
std::vector<uint8_t> readBack(const gl::Texture& t) {
    // Sized by the texture, which can be larger than the picture. Callers must step through rows
    // by the texture's width.
    std::vector<uint8_t> px(size_t(t.width()) * t.height() * 4);
    glBindTexture(GL_TEXTURE_2D, t.name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

// The scaled YCoCg that Hap Q stores, to RGB, as the display shader does it.
void ycocgToRGB(const uint8_t* in, uint8_t* out) {
    // The channels hold Co, Cg, the scale and Y, in that order. A stored scale byte b means b / 8
    // + 1, so 0 gives 1 and 24 gives 4. The input {128, 128, 0, 255} has no chroma and comes out
    // as white.
    double x = in[0] / 255.0, y = in[1] / 255.0, z = in[2] / 255.0, w = in[3] / 255.0;
    double scale = z * (255.0 / 8.0) + 1.0;
    double co = (x - 128.0 / 255.0) / scale, cg = (y - 128.0 / 255.0) / scale;
    double rgb[3] = {w + co - cg, w + cg, w - co - cg};
    // Y plus or minus chroma can land outside 0 to 1, so the result is clamped before it is
    // narrowed to a byte.
    for (int i = 0; i < 3; ++i) out[i] = uint8_t(std::clamp(std::lround(rgb[i] * 255.0), 0L, 255L));
    out[3] = 255;
}

// Asks the driver what level 0 is really stored as, which shows whether the blocks went up still
// compressed.
GLint textureInternalFormat(const gl::Texture& t) {
    GLint f = 0;
    glBindTexture(GL_TEXTURE_2D, t.name());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
    glBindTexture(GL_TEXTURE_2D, 0);
    return f;
}

}  // namespace

class HapTextureTest : public gltest::GLTest {};

TEST_F(HapTextureTest, MatchesFFmpegsHapDecode) {
    struct Case {
        const char* file;
        GLint internalFormat;
        const char* code;
        // The HapY rows, whose pixels also pass through ycocgToRGB, are allowed 3, the others 2.
        int tolerance;  // per channel, out of 255
    };
    const Case cases[] = {
        {"hap_colour.mov", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "Hap1", 2},
        {"hapa_colour.mov", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "Hap5", 2},
        {"hapq_colour.mov", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "HapY", 3},
        {"hap_chunks.mov", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "Hap1", 2},
        {"hapq_chunks.mov", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "HapY", 3},
        {"hap_nosnappy.mov", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "Hap1", 2},
    };
    for (const Case& c : cases) {
        for (int index : {0, 3}) {
            SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(index));
            std::string path = mediafix::video(c.file);
            ASSERT_FALSE(path.empty());
            Reference ref = ffmpegFrame(path, index);
            ASSERT_FALSE(ref.rgba.empty());

            // The layout is parsed on its own only to check the variant code. decodeFrame starts
            // again from the raw packet.
            hap::FrameLayout layout;
            std::string error;
            ASSERT_TRUE(hap::parseFrame(ref.packet, ref.width, ref.height, layout, &error)) << error;
            EXPECT_EQ(hap::variantCode(layout), c.code);
            hap::DecodedFrame frame;
            ASSERT_TRUE(
                hap::decodeFrame(ref.packet, ref.width, ref.height, frame, &hap::ChunkWorkers::shared(), &error))
                << error;
            ASSERT_EQ(frame.planes.size(), 1u);
            Ref<gl::Texture> tex =
                hap::uploadPlane(frame.planes[0], frame.textureWidth(), frame.textureHeight(), &error);
            ASSERT_NE(tex, nullptr) << error;
            EXPECT_EQ(textureInternalFormat(*tex), c.internalFormat);
            std::vector<uint8_t> px = readBack(*tex);

            int worst = 0;
            for (int y = 0; y < ref.height; ++y)
                for (int x = 0; x < ref.width; ++x) {
                    // The two buffers have different strides. With a picture 10 wide in a texture
                    // 12 wide, the pixel at x 1, y 2 is number 21 in the reference and number 25
                    // in the texture. Texels beyond the picture are not compared.
                    const uint8_t* want = &ref.rgba[(size_t(y) * ref.width + x) * 4];
                    uint8_t got[4];
                    const uint8_t* raw = &px[(size_t(y) * tex->width() + x) * 4];
                    if (std::string(c.code) == "HapY")
                        ycocgToRGB(raw, got);
                    else
                        std::copy_n(raw, 4, got);
                    // Only the largest difference is kept, so a bad frame gives one failure with
                    // one number instead of one per pixel.
                    for (int ch = 0; ch < (ref.alpha ? 4 : 3); ++ch)
                        worst = std::max(worst, std::abs(got[ch] - want[ch]));
                }
            EXPECT_LE(worst, c.tolerance);
        }
    }
}

// Frames 2 and 9 are told apart by the code that frameCode reads from the first byte of the
// texture. Seeing 2 and then 9 in the same texture object shows that the update replaced its
// contents.
TEST_F(HapTextureTest, UpdatesInPlaceAndRefusesMismatches) {
    std::string path = mediafix::video("hap.mov");
    Reference a = ffmpegFrame(path, 2), b = ffmpegFrame(path, 9);
    hap::DecodedFrame fa, fb;
    // Both frames are decoded with a null worker pool and a null error string, so those arguments
    // are exercised too.
    ASSERT_TRUE(hap::decodeFrame(a.packet, a.width, a.height, fa, nullptr, nullptr));
    ASSERT_TRUE(hap::decodeFrame(b.packet, b.width, b.height, fb, nullptr, nullptr));
    Ref<gl::Texture> tex = hap::uploadPlane(fa.planes[0], fa.textureWidth(), fa.textureHeight());
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(mediafix::frameCode(readBack(*tex)[0]), 2);
    ASSERT_TRUE(hap::updatePlane(*tex, fb.planes[0]));
    EXPECT_EQ(mediafix::frameCode(readBack(*tex)[0]), 9);

    hap::DecodedPlane wrongSize = fb.planes[0];
    // Eight bytes is the size of one DXT1 block. The format still matches, which leaves the length
    // as the only reason to refuse.
    wrongSize.bytes.resize(wrongSize.bytes.size() - 8);
    hap::DecodedPlane wrongFormat = fb.planes[0];
    wrongFormat.format = hap::TextureFormat::rgbaDXT5;
    std::string error;
    EXPECT_FALSE(hap::updatePlane(*tex, wrongSize, &error));
    EXPECT_FALSE(hap::updatePlane(*tex, wrongFormat, &error));
    EXPECT_EQ(hap::uploadPlane(wrongSize, fa.textureWidth(), fa.textureHeight(), &error), nullptr);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The plane's bytes do not fit this size either, so the error text is checked to make sure the
    // size limit was the reason given. Adding 4 keeps the width on a block boundary when the limit
    // is on one.
    EXPECT_EQ(hap::uploadPlane(fa.planes[0], maxSize + 4, 4, &error), nullptr);
    EXPECT_NE(error.find("GL_MAX_TEXTURE_SIZE"), std::string::npos);
}

TEST_F(HapTextureTest, LeavesTheCallersTextureBindingAndUnpackStateAlone) {
    std::string path = mediafix::video("hap.mov");
    Reference a = ffmpegFrame(path, 2);
    hap::DecodedFrame fa;
    ASSERT_TRUE(hap::decodeFrame(a.packet, a.width, a.height, fa, nullptr, nullptr));
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    // GL starts with an alignment of 4, so 8 also exposes code that puts back the default instead
    // of the caller's value.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    Ref<gl::Texture> tex = hap::uploadPlane(fa.planes[0], fa.textureWidth(), fa.textureHeight());
    ASSERT_NE(tex, nullptr);
    // The state is read only after both the upload and the update, so a change left behind by
    // either one fails the test.
    ASSERT_TRUE(hap::updatePlane(*tex, fa.planes[0]));
    GLint bound = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLuint(bound), mine);
    EXPECT_EQ(alignment, 8);
    // Puts back GL's initial binding and alignment, so that later work in this context does not
    // inherit the values set here.
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDeleteTextures(1, &mine);
}
