/*
 * Encodes RGBA pixels to JPEG bytes in memory with libjpeg, holding just one converted RGB row
 * beside the output. A libjpeg error jumps back into encodeRGBA, which then returns an empty
 * vector.
 */
#include "app/library/thumbnails/KXJPEG.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace kxjpeg {
namespace {
// libjpeg hands back a pointer to base alone; onError casts it to the whole struct, so base must
// stay the first member.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};
void onError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
}  // namespace

std::vector<uint8_t> encodeRGBA(const uint8_t* rgba, size_t size, int width, int height, int quality) {
    // Dividing avoids an overflow of width × height × 4. For 10 × 10, 400 bytes give 10 rows and
    // pass; 399 give 99 / 10 = 9 and are refused.
    if (!rgba || width <= 0 || height <= 0 || size / 4 / size_t(width) < size_t(height)) return {};
    std::vector<uint8_t> rgb(size_t(width) * 3);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* row = rgba + size_t(cinfo.next_scanline) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            // A channel of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
            unsigned a = row[x * 4 + 3];
            for (int c = 0; c < 3; ++c) rgb[size_t(x) * 3 + size_t(c)] = uint8_t(row[x * 4 + c] * a / 255);
        }
        JSAMPROW line = rgb.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}
}  // namespace kxjpeg
