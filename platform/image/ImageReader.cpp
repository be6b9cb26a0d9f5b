/*
 * Turns PNG, JPEG, TIFF, WebP and GIF bytes held in memory into top-down RGBA with straight alpha,
 * or reports just their format and size. The public calls pick a decoder from the leading
 * signature bytes, never from a file name. The JPEG, TIFF, WebP and GIF decoders work in two
 * modes: without an output they stop after the header and leave `limits` untouched, so it may be
 * null; with one they need `limits` and check the declared size before allocating pixels. PNG
 * splits these modes between pngInfo and readPNG. Failures return false and put a reason in the
 * optional error string.
 */
#include "platform/image/ImageReader.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/foundation/RegularFile.h"

namespace image {
namespace {

// Returns false so that a caller can set the reason and leave in one statement; a null `error`
// drops the reason.
bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// Side and memory checks shared by every format, run on header sizes.
bool checkSize(int width, int height, const ReadLimits& limits, std::string* error) {
    if (width <= 0 || height <= 0)
        return fail(error, "image has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    if (width > limits.maxDimension || height > limits.maxDimension)
        return fail(error, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                               " exceeds the largest texture side " + std::to_string(limits.maxDimension));
    // Multiplied as size_t, since the product can pass the range of int. With the default limits a
    // 16384x16384 picture needs exactly 2^30 bytes and is still accepted, because only a larger
    // size is refused.
    if (size_t(width) * size_t(height) * 4 > limits.maxTotalBytes)
        return fail(error, "image of " + std::to_string(width) + "x" + std::to_string(height) + " is too large");
    return true;
}

// Sizes the buffer so that ImageData::valid() holds for positive sides. The callers run checkSize
// first, because the sides are multiplied here without any check.
void allocate(ImageData* out, int width, int height) {
    out->width = width;
    out->height = height;
    out->rgba.assign(size_t(width) * size_t(height) * 4, 0);
}

// ---- PNG ----

uint32_t bigEndian32(std::string_view bytes, size_t at) {
    // The caller guarantees four bytes at `at`; indexing does not check. The cast to unsigned char
    // keeps bytes above 127 from sign-extending into the higher bits. Bytes 00 00 01 02 give 258.
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// libpng allocates a chunk's declared length before it reads the chunk, so a few bytes could
// claim a gigabyte: a chunk that runs past the end of the bytes is refused first. Image data is
// streamed, not buffered, and a cut-off one is libpng's to report.
bool pngChunksFit(std::string_view bytes, std::string* error) {
    constexpr size_t kSignature = 8;
    for (size_t at = kSignature; at + 8 <= bytes.size();) {
        // Kept in 64 bits so that adding 12 to a length near 2^32 cannot wrap to a small number.
        const uint64_t length = bigEndian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "IEND") break;
        // The 12 covers the length, type and checksum fields, four bytes each. In a 100-byte file
        // whose second chunk starts at 33, a declared length of 1000 needs 1012 bytes where 67
        // remain, so it is refused. The subtraction cannot go below zero, as the loop condition
        // keeps `at` inside the bytes.
        if (length + 12 > bytes.size() - at && type != "IDAT")
            return fail(error, "png: a chunk declares " + std::to_string(length) + " bytes, more than the " +
                                   std::to_string(bytes.size()) + "-byte file holds");
        at += 12 + length;
    }
    return true;
}

// Reads the header only. After success `png` holds libpng state, which the caller must end with
// png_image_finish_read or png_image_free; when the chunk check fails, libpng has not been started
// and there is nothing to free.
bool pngInfo(std::string_view bytes, png_image* png, std::string* error) {
    // libpng's simplified API requires a zeroed structure with the version set before the read
    // begins.
    std::memset(png, 0, sizeof(*png));
    png->version = PNG_IMAGE_VERSION;
    if (!pngChunksFit(bytes, error)) return false;
    if (!png_image_begin_read_from_memory(png, bytes.data(), bytes.size()))
        return fail(error, std::string("png: ") + png->message);
    return true;
}

// Deflate codes a run of 258 bytes in two bits at best: image data shorter than this part of
// its rows cannot hold them.
constexpr uint64_t kDeflateMaxRatio = 1032;

// False when the image-data chunks present are too short for the rows the header declares, so
// that a header claiming a huge picture over a few bytes is refused before its pixels are
// allocated.
bool pngDataFitsHeader(std::string_view bytes, std::string* error) {
    constexpr size_t kSignature = 8;
    // A file too short for a header chunk, or one that starts with another chunk, is not judged
    // here: true leaves the verdict to libpng. The 13 is the length of the header chunk's data.
    if (bytes.size() < kSignature + 8 + 13 || bytes.substr(kSignature + 4, 4) != "IHDR") return true;
    const uint64_t width = bigEndian32(bytes, kSignature + 8), height = bigEndian32(bytes, kSignature + 12);
    const unsigned depth = static_cast<unsigned char>(bytes[kSignature + 16]);
    const unsigned colour = static_cast<unsigned char>(bytes[kSignature + 17]);
    // Samples per pixel by PNG colour type: RGB has 3, grey with alpha 2, RGB with alpha 4, and
    // grey or palette 1.
    const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    // Samples may be narrower than a byte, so the row's bits are rounded up to whole bytes: 10
    // pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const uint64_t rowBytes = (width * channels * depth + 7) / 8;
    uint64_t data = 0;
    for (size_t at = kSignature; at + 8 <= bytes.size();) {
        const uint64_t length = bigEndian32(bytes, at);
        // A cut-off chunk counts only for the bytes that are really there, not for the length it
        // declares, because pngChunksFit lets image data run past the end.
        if (bytes.substr(at + 4, 4) == "IDAT") data += std::min<uint64_t>(length, bytes.size() - at - 8);
        at += 12 + length;
    }
    // Each row carries one filter byte ahead of its pixels. A 1000x1000 picture of 8-bit RGBA
    // needs 1000 * 4001 = 4,001,000 bytes, so at a ratio of 1032 plus the slack of 64 at least
    // 3,877 bytes of image data must be present.
    const uint64_t need = height * (rowBytes + 1);
    if (data * kDeflateMaxRatio + 64 >= need) return true;
    return fail(error, "png: " + std::to_string(data) + " bytes of image data cannot hold the " +
                           std::to_string(width) + "x" + std::to_string(height) + " pixels the header declares");
}

// Decodes into a local picture and moves it out at the end, so a failed read leaves `*out` as it
// was.
bool readPNG(std::string_view bytes, const ReadLimits& limits, ImageData* out, std::string* error) {
    png_image png;
    if (!pngInfo(bytes, &png, error)) return false;
    // Sides are clamped before the cast so that a huge unsigned value cannot turn negative. The
    // order matters: checkSize bounds the sides first, which also keeps the products in
    // pngDataFitsHeader small.
    if (!checkSize(int(std::min<png_uint_32>(png.width, INT32_MAX)), int(std::min<png_uint_32>(png.height, INT32_MAX)),
                   limits, error) ||
        !pngDataFitsHeader(bytes, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    ImageData image;
    allocate(&image, int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), png_int_32(png.width * 4), nullptr)) {
        std::string reason = std::string("png: ") + png.message;
        png_image_free(&png);
        return fail(error, reason);
    }
    *out = std::move(image);
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg only knows a pointer to `mgr`, and jpegErrorExit casts
    // it back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect this handler to return, and its default one ends the process. The
// message is formatted into a plain array before the jump, since the jump runs no destructors.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Drops warnings and trace messages, which libjpeg would otherwise print; damage that only raises
// a warning does not stop the decoding.
void jpegSilent(j_common_ptr, int) {}

// No C++ object with a destructor may live between setjmp and longjmp here.
bool jpegDecode(std::string_view bytes, const ReadLimits* limits, ImageInfo* info, ImageData* out, std::string* error) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilent;
    err.message[0] = 0;
    uint8_t* rows = nullptr;
    // Reached twice: setjmp answers 0 at first, and 1 when jpegErrorExit jumps back from a later
    // libjpeg call. It has to be armed before jpeg_create_decompress, the first call that can
    // fail. A partly filled output is emptied here, so unlike readPNG a failure does not preserve
    // the old `*out`.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (out) *out = ImageData();
        return fail(error, std::string("jpeg: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    if (info) {
        info->format = "jpeg";
        info->width = int(cinfo.image_width);
        info->height = int(cinfo.image_height);
    }
    if (!out) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // libjpeg does not convert CMYK or YCCK to RGB, so these are taken as CMYK and converted
    // below. Either choice gives four bytes a pixel, which lets the rows be written straight into
    // the RGBA buffer.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (!checkSize(int(cinfo.image_width), int(cinfo.image_height), *limits, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    // The row stride below assumes four components; any other count would not match the buffer.
    if (cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, "jpeg: unexpected colour layout");
    }
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    out->rgba.assign(size_t(out->width) * size_t(out->height) * 4, 0);
    rows = out->rgba.data();
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline itself, so the row's place is worked out
        // afresh on each turn.
        JSAMPROW row = rows + size_t(cinfo.output_scanline) * size_t(out->width) * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Adobe writes CMYK inverted; the decoder hands it over as stored.
    const bool inverted = cinfo.saw_Adobe_marker;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (cmyk) {
        for (size_t i = 0; i + 3 < out->rgba.size(); i += 4) {
            int c = rows[i], m = rows[i + 1], y = rows[i + 2], k = rows[i + 3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            rows[i] = uint8_t(c * k / 255);
            rows[i + 1] = uint8_t(m * k / 255);
            rows[i + 2] = uint8_t(y * k / 255);
            rows[i + 3] = 255;
        }
    }
    return true;
}

// ---- TIFF ----

struct TiffMemory {
    // Only a view: the caller's bytes must outlive the open TIFF handle.
    std::string_view bytes;
    toff_t offset = 0;
};

// Copies what is left when fewer bytes remain than asked for, and answers 0 at or past the end;
// libtiff notices a short read by its count.
tsize_t tiffRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<TiffMemory*>(h);
    if (m->offset >= m->bytes.size() || size <= 0) return 0;
    const size_t n = std::min<size_t>(size_t(size), m->bytes.size() - m->offset);
    std::memcpy(buf, m->bytes.data() + m->offset, n);
    m->offset += n;
    return tsize_t(n);
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
// The position is not held to the data's end, since tiffRead answers 0 beyond it. toff_t is
// unsigned, so a negative offset from the end or the current position works by wrapping round.
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    toff_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->bytes.size() : 0;
    m->offset = base + off;
    return m->offset;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes.size(); }
// Answering 0 says that mapping is not available, so libtiff goes through tiffRead and tiffSeek.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

// Serves errors and warnings alike: `user` is the string that keeps the latest message, cut to 255
// characters, or null to drop it. Returning 1 tells libtiff the message is handled, so its global
// handler stays quiet.
int tiffQuietHandler(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    if (auto* message = static_cast<std::string*>(user)) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        *message = text;
    }
    return 1;
}

// Both arguments are kept by pointer in the handle, so they must live until TIFFClose. The options
// may be freed at once, as libtiff takes over their values when it opens.
TIFF* tiffOpen(TiffMemory* memory, std::string* lastError) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuietHandler, lastError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuietHandler, nullptr);
    TIFF* tif = TIFFClientOpenExt("memory", "rm", memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                  tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

bool tiffDecode(std::string_view bytes, const ReadLimits* limits, ImageInfo* info, ImageData* out, std::string* error) {
    TiffMemory memory{bytes};
    std::string lastError;
    TIFF* tif = tiffOpen(&memory, &lastError);
    if (!tif) return fail(error, "tiff: " + (lastError.empty() ? std::string("cannot open") : lastError));
    // A tag that is absent leaves its side at 0, which checkSize then refuses when pixels are
    // wanted.
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const int w = int(std::min<uint32_t>(width, INT32_MAX)), h = int(std::min<uint32_t>(height, INT32_MAX));
    if (info) *info = ImageInfo{"tiff", w, h};
    if (!out) {
        TIFFClose(tif);
        return true;
    }
    if (!checkSize(w, h, *limits, error)) {
        TIFFClose(tif);
        return false;
    }
    std::vector<uint32_t> raster(size_t(w) * size_t(h));
    // The last argument, 0, lets libtiff carry on after a read error where it can. The orientation
    // asks for the top row first, as ImageData expects.
    const int ok = TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    if (!ok) return fail(error, "tiff: " + (lastError.empty() ? std::string("cannot decode") : lastError));
    allocate(out, w, h);
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t p = raster[i];
        uint8_t* d = &out->rgba[i * 4];
        d[0] = uint8_t(TIFFGetR(p)), d[1] = uint8_t(TIFFGetG(p)), d[2] = uint8_t(TIFFGetB(p)),
        d[3] = uint8_t(TIFFGetA(p));
        // The RGBA interface premultiplies associated alpha; give straight alpha back.
        if (d[3] != 0 && d[3] != 255) {
            // Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. The cap handles a colour larger
            // than its alpha, which would pass 255; alpha 0 is skipped above to avoid dividing by
            // zero.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min(255, d[c] * 255 / d[3]));
        }
    }
    return true;
}

// ---- WebP ----

bool webpDecode(std::string_view bytes, const ReadLimits* limits, ImageInfo* info, ImageData* out, std::string* error) {
    WebPBitstreamFeatures features;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return fail(error, "webp: bad header");
    if (info) *info = ImageInfo{"webp", features.width, features.height};
    if (!out) return true;
    // Checked only when pixels are wanted, so readInfo still reports the size of an animated
    // picture.
    if (features.has_animation) return fail(error, "webp: animated pictures are not read");
    if (!checkSize(features.width, features.height, *limits, error)) return false;
    ImageData image;
    allocate(&image, features.width, features.height);
    if (!WebPDecodeRGBAInto(data, bytes.size(), image.rgba.data(), image.rgba.size(), image.width * 4))
        return fail(error, "webp: cannot decode");
    *out = std::move(image);
    return true;
}

// ---- GIF ----

struct GifMemory {
    std::string_view bytes;
    size_t offset = 0;
};

// giflib's read callback; its state comes from UserData, the pointer given to DGifOpen. A short
// count marks the end of the data.
int gifRead(GifFileType* gif, GifByteType* buf, int size) {
    auto* m = static_cast<GifMemory*>(gif->UserData);
    if (size <= 0 || m->offset >= m->bytes.size()) return 0;
    const size_t n = std::min<size_t>(size_t(size), m->bytes.size() - m->offset);
    std::memcpy(buf, m->bytes.data() + m->offset, n);
    m->offset += n;
    return int(n);
}

// Closes the handle on whichever path gifDecode returns. It is declared after the GifMemory there
// and so is destroyed before it.
struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return std::string("gif: ") + (text ? text : "cannot decode");
}

// Walks the records, composing each frame onto the logical screen (disposal and transparency
// as viewers apply them). With `frames` nullptr only the first frame is kept in `first`.
bool gifDecode(std::string_view bytes, const ReadLimits* limits, ImageInfo* info, std::vector<ImageFrame>* frames,
               ImageData* first, std::string* error) {
    GifMemory memory{bytes};
    int err = 0;
    GifCloser closer{DGifOpen(&memory, gifRead, &err)};
    GifFileType* gif = closer.gif;
    if (!gif) return fail(error, gifError(err));
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (info) *info = ImageInfo{"gif", sw, sh};
    if (!frames && !first) return true;
    if (!checkSize(sw, sh, *limits, error)) return false;
    const size_t frameBytes = size_t(sw) * size_t(sh) * 4;

    // The canvas persists across frames and starts fully transparent; each kept picture is a copy
    // of it, so a frame that covers only part of the screen shows the earlier ones around it.
    std::vector<uint8_t> canvas(frameBytes, 0);
    std::vector<uint8_t> saved;
    std::vector<GifPixelType> line;
    int disposal = 0, transparent = -1;
    double delay = 0;
    size_t total = 0;
    bool haveFrame = false;

    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            if (haveFrame) break;  // a cut-off file keeps the frames read so far
            return fail(error, gifError(gif->Error));
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                if (haveFrame) break;
                return fail(error, gifError(gif->Error));
            }
            // The first byte of an extension block is its length, and the data follows it. These
            // values apply to the next image only, which is why they are reset at the end of the
            // loop.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
                    disposal = gcb.DisposalMode;
                    transparent = gcb.TransparentColor;
                    // GIF counts delays in hundredths of a second: 7 becomes 0.07.
                    delay = gcb.DelayTime / 100.0;
                }
            }
            // The remaining sub-blocks must be read through, or the next record would be looked
            // for in the middle of this one.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    ext = nullptr;
                    if (!haveFrame) return fail(error, gifError(gif->Error));
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            if (haveFrame) break;
            return fail(error, gifError(gif->Error));
        }
        const GifImageDesc& desc = gif->Image;
        // Each frame is checked on its own size, which may differ from the screen's.
        if (!checkSize(desc.Width, desc.Height, *limits, error)) return false;
        // A frame's own colour table takes precedence over the shared one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return fail(error, "gif: frame without colour table");
        if (frames) {
            // Each kept frame costs a full screen, however small its own area. At 1000x500 that is
            // 2,000,000 bytes, so the default limit of 2^30 admits 536 frames and refuses the
            // 537th, before it is decoded.
            total += frameBytes;
            if (total > limits->maxTotalBytes) return fail(error, "gif: frames exceed the memory limit");
        }
        // Saved before drawing, because this disposal brings back the canvas as it was without the
        // frame.
        if (disposal == DISPOSE_PREVIOUS) saved = canvas;

        std::vector<GifPixelType> pixels(size_t(desc.Width) * size_t(desc.Height));
        bool cut = false;
        // Stops at the first row that cannot be read. `cut` then ends both row loops; the frame is
        // still composed and kept, and reading stops after it.
        auto readRow = [&](int row) {
            if (DGifGetLine(gif, pixels.data() + size_t(row) * size_t(desc.Width), desc.Width) == GIF_ERROR) cut = true;
            return !cut;
        };
        if (desc.Interlace) {
            // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && !cut; ++pass)
                for (int row = start[pass]; row < desc.Height && readRow(row); row += step[pass]) {}
        } else {
            for (int row = 0; row < desc.Height && readRow(row); ++row) {}
        }
        for (int y = 0; y < desc.Height; ++y) {
            const int cy = desc.Top + y;
            // A frame may reach outside the logical screen; those rows and columns are skipped so
            // that the canvas index stays in range.
            if (cy < 0 || cy >= sh) continue;
            for (int x = 0; x < desc.Width; ++x) {
                const int cx = desc.Left + x;
                if (cx < 0 || cx >= sw) continue;
                const int index = pixels[size_t(y) * size_t(desc.Width) + size_t(x)];
                // Transparent pixels leave the canvas beneath untouched, and an index beyond the
                // colour table is skipped rather than looked up.
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                uint8_t* d = &canvas[(size_t(cy) * size_t(sw) + size_t(cx)) * 4];
                d[0] = c.Red, d[1] = c.Green, d[2] = c.Blue, d[3] = 255;
            }
        }
        haveFrame = true;
        if (first && !frames) {
            first->width = sw, first->height = sh, first->rgba = canvas;
            return true;
        }
        ImageFrame frame;
        frame.image.width = sw, frame.image.height = sh, frame.image.rgba = canvas;
        // Short delays, including the 0 of a frame without a control block, are raised to the
        // minimum.
        frame.delay = std::max(delay, ImageReader::kMinFrameDelay);
        frames->push_back(std::move(frame));
        if (cut) break;

        // Disposal of this frame before the next one.
        if (disposal == DISPOSE_BACKGROUND) {
            // Clears only the part of the frame's rectangle that lies on the screen, to
            // transparent rather than to the file's background colour.
            for (int y = std::max(0, desc.Top); y < std::min(sh, desc.Top + desc.Height); ++y)
                for (int x = std::max(0, desc.Left); x < std::min(sw, desc.Left + desc.Width); ++x)
                    std::memset(&canvas[(size_t(y) * size_t(sw) + size_t(x)) * 4], 0, 4);
        } else if (disposal == DISPOSE_PREVIOUS && saved.size() == canvas.size()) {
            canvas = saved;
        }
        disposal = 0, transparent = -1, delay = 0;
    }
    if (!haveFrame) return fail(error, "gif: no frames");
    if (first && frames && !frames->empty()) *first = frames->front().image;
    return true;
}

// Input shorter than the prefix simply does not match, because substr clips to what is there.
bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string ImageReader::formatOfBytes(std::string_view bytes) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "png";
    if (startsWith(bytes, "\xFF\xD8\xFF")) return "jpeg";
    // The length is given explicitly because these signatures contain a zero byte, at which a
    // plain literal would be cut: "MM\0*" would shrink to "MM" and match far too much. The forms
    // with '+' are BigTIFF.
    if (startsWith(bytes, std::string_view("II*\0", 4)) || startsWith(bytes, std::string_view("MM\0*", 4)) ||
        startsWith(bytes, std::string_view("II+\0", 4)) || startsWith(bytes, std::string_view("MM\0+", 4)))
        return "tiff";
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "gif";
    // The size test must come first: substr throws when its start lies past the end.
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "webp";
    return "";
}

bool ImageReader::readInfo(std::string_view bytes, ImageInfo* info, std::string* error) {
    ImageInfo local;
    // The decoders skip a null `info`, but the PNG branch writes through the pointer, so there is
    // always a target.
    ImageInfo* target = info ? info : &local;
    const std::string format = formatOfBytes(bytes);
    if (format == "png") {
        png_image png;
        if (!pngInfo(bytes, &png, error)) return false;
        *target = ImageInfo{"png", int(std::min<png_uint_32>(png.width, INT32_MAX)),
                            int(std::min<png_uint_32>(png.height, INT32_MAX))};
        png_image_free(&png);
        return true;
    }
    if (format == "jpeg") return jpegDecode(bytes, nullptr, target, nullptr, error);
    if (format == "tiff") return tiffDecode(bytes, nullptr, target, nullptr, error);
    if (format == "webp") return webpDecode(bytes, nullptr, target, nullptr, error);
    if (format == "gif") return gifDecode(bytes, nullptr, target, nullptr, nullptr, error);
    return fail(error, "unknown image format");
}

bool ImageReader::read(std::string_view bytes, const ReadLimits& limits, ImageData* out, std::string* error) {
    if (!out) return fail(error, "no output");
    const std::string format = formatOfBytes(bytes);
    if (format == "png") return readPNG(bytes, limits, out, error);
    if (format == "jpeg") return jpegDecode(bytes, &limits, nullptr, out, error);
    if (format == "tiff") return tiffDecode(bytes, &limits, nullptr, out, error);
    if (format == "webp") return webpDecode(bytes, &limits, nullptr, out, error);
    // Without a frame list gifDecode returns as soon as the first frame is composed, so later
    // frames are neither read nor checked.
    if (format == "gif") return gifDecode(bytes, &limits, nullptr, nullptr, out, error);
    return fail(error, "unknown image format");
}

bool ImageReader::readGIFFrames(std::string_view bytes, const ReadLimits& limits, std::vector<ImageFrame>* frames,
                                std::string* error) {
    if (!frames) return fail(error, "no output");
    frames->clear();
    if (formatOfBytes(bytes) != "gif") return fail(error, "not a gif");
    ImageData first;
    if (!gifDecode(bytes, &limits, nullptr, frames, &first, error)) {
        // A failure part-way, such as passing the memory limit, discards the frames already
        // decoded; a file merely cut off after its first frame still succeeds with those it has.
        frames->clear();
        return false;
    }
    return true;
}

bool ImageReader::readWholeFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error) {
    // An empty result means failure, with the reason left to regularfile::read; `*bytes` is only
    // replaced on success.
    std::optional<std::string> text = regularfile::read(path, maxBytes, error);
    if (!text) return false;
    *bytes = std::move(*text);
    return true;
}

bool ImageReader::readFile(const std::string& path, const ReadLimits& limits, ImageData* out, std::string* error) {
    std::string bytes;
    // The limit for decoded pixels also serves as the largest file size accepted.
    if (!readWholeFile(path, limits.maxTotalBytes, &bytes, error)) return false;
    return read(bytes, limits, out, error);
}

}  // namespace image
